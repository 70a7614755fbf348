// Message points: parsed in the scope of their line, evaluated on the replay's values and game.
//
// The expression is parsed as the argument of a message statement put before its line in a copy of
// the program text, so that it sees exactly the variables that line sees and is checked as the
// program's own expressions are. It is then turned into a short list of stack operations (no
// recursion along the expression, however long) that reads the replay's slots and game without
// changing either.
#include "uMessagePoints.h"

#include <algorithm>
#include <exception>

#include "uRunReplay.h"
#include "uRunSession.h"
#include "uValueLimits.h"
#include "uVexoOps.h"
#include "uVexoParser.h"

namespace vexo {

namespace {

// The game's built-ins a message point may call: they only read.
enum class TReader : std::uint8_t { field, stone, zWidth, zHeight, zPosX, zPosY, kLast };

// Looks a built-in up by its exact, case-sensitive name. On false, out is left untouched, so a
// caller may use it only after true. Translate relies on this table as its allow list: a built-in
// missing here is refused, and a new entry also needs a case in Evaluate.
bool ReaderOf(const std::string& name, TReader& out) {
    static const std::pair<const char*, TReader> readers[] = {
        {"field", TReader::field}, {"stone", TReader::stone}, {"zWidth", TReader::zWidth}, {"zHeight", TReader::zHeight},
        {"zPosX", TReader::zPosX}, {"zPosY", TReader::zPosY}, {"kLast", TReader::kLast}};
    for (const auto& [n, r] : readers)
        if (name == n) {
            out = r;
            return true;
        }
    return false;
}

// One operation of a translated expression, run by Evaluate on a value stack. Which fields count
// depends on kind: constant uses value, variable uses slot and name, math and relation use code,
// t1 and t2, the two skips use target, and call uses reader and argc. The remaining fields keep
// their defaults.
struct TOpStep {
    enum TKind : std::uint8_t { constant, variable, negate, math, relation, andSkip, orSkip, toBool, call };
    explicit TOpStep(TKind k) : kind(k) {}
    TKind kind;
    TValue value;     // constant
    int slot = -1;    // variable
    std::string name; // variable
    TOpCode code = TOpCode::other;
    TType t1 = TType::void_, t2 = TType::void_;
    // Index into the same list of operations. It may equal the list's size, which ends the
    // evaluation.
    int target = -1;  // andSkip, orSkip: where the settled value goes on
    TReader reader = TReader::zWidth;
    int argc = 0;
};

}  // namespace

// A message point as collected during the replay. The operations hold values, slots and codes
// rather than pointers into the parsed copy, so that copy can go once Add returns.
struct TMessagePoints::TPoint {
    int line = -1;
    // Where the line's statement starts in the compiled program; the observer compares it with the
    // start of each replayed step.
    int pc = -1;
    std::string expression;
    std::vector<TOpStep> ops;
    // Counts every hit since the last restart, including those already dropped from the front of
    // the hits list.
    std::uint64_t count = 0;
};

namespace {

// Finds the call statement on `line` in a parsed program, with the function whose body holds it
// (null: the program's own code).
TFunctionCall* FindCall(TProgram& prog, int line, TFunctionCode*& owner) {
    // Blocks still to search, each with the function it belongs to. An explicit list replaces
    // recursion, so deep nesting does not use up the call stack. Nested blocks inherit the
    // function of the block around them, which is how owner comes out right for a call inside a
    // loop in a function.
    std::vector<std::pair<TCodeBlock*, TFunctionCode*>> blocks{{prog.CodeBlock(), nullptr}};
    TFunctionList& list = prog.FunctionList();
    for (int i = 0; i < list.Count(); ++i)
        if (auto* f = dynamic_cast<TFunctionCode*>(list.GetItems(i))) blocks.emplace_back(f->CodeBlock(), f);
    while (!blocks.empty()) {
        auto [b, f] = blocks.back();
        blocks.pop_back();
        // A missing block, such as an absent else part, is simply passed over.
        if (!b) continue;
        for (int i = 0; i < b->Count(); ++i) {
            TStatement* s = b->GetStatement(i);
            if (auto* call = dynamic_cast<TFunctionCall*>(s); call && s->LineNumber() == line) {
                owner = f;
                return call;
            }
            if (auto* c = dynamic_cast<TConditional*>(s)) {
                blocks.emplace_back(c->IfCodeBlock(), f);
                blocks.emplace_back(c->ElseCodeBlock(), f);
            } else if (auto* l = dynamic_cast<TLoop*>(s)) {
                blocks.emplace_back(l->CodeBlock(), f);
            }
        }
    }
    return nullptr;
}

// Compares declarations by address, not by name, so a function's local variable and a global one
// with the same name stay distinct.
bool Holds(TDeclarationList& list, const TDeclaration* d) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetDeclaration(i) == d) return true;
    return false;
}

// The expression as stack operations, in the order they run; false with the German reason.
bool Translate(TExpression* root, TProgram& copy, TFunctionCode* owner, TCodeFacts& facts, std::vector<TOpStep>& ops,
               std::string& why) {
    // The function's number among the program's own functions, -1 for code outside them. Only
    // TFunctionCode entries are counted: in a list of built-in, A, built-in, B, the function B
    // gets number 1, not 3.
    int function = -1;
    if (owner) {
        TFunctionList& list = copy.FunctionList();
        int k = 0;
        for (int i = 0; i < list.Count(); ++i) {
            auto* code = dynamic_cast<TFunctionCode*>(list.GetItems(i));
            if (!code) continue;
            if (code == owner) function = k;
            ++k;
        }
    }
    // A node waiting to be handled. Stage 0 means its operands have not been queued yet; later
    // stages emit the operation once the operands' own operations are in the list. The skip field
    // remembers the index of an and/or step whose target is still open.
    struct TWork {
        TExpression* e;
        int stage;
        int skip;
    };
    // The list is worked from its back, so whatever must run first is pushed last. For a - b * 2
    // the result is a, b, 2, multiply, subtract: operands first, then their operation.
    std::vector<TWork> work{{root, 0, -1}};
    while (!work.empty()) {
        TWork w = work.back();
        work.pop_back();
        TExpression* e = w.e;
        if (!e) {
            why = "Der Ausdruck ist unvollständig.";
            return false;
        }
        if (auto* k = dynamic_cast<TConstant*>(e)) {
            TOpStep op(TOpStep::constant);
            op.value = k->TypedValue();
            ops.push_back(std::move(op));
        } else if (auto* v = dynamic_cast<TVarValue*>(e)) {
            const TDeclaration* d = v->Declaration();
            // A variable belongs to the function if it is its return variable, a parameter or a
            // local declaration; otherwise it is looked up among the program's own variables.
            // Without this distinction a name used in both places could read the wrong slot.
            const bool own = owner && d && (d == owner->Return() || Holds(owner->Parameter(), d) || Holds(owner->Declarations(), d));
            TOpStep op(TOpStep::variable);
            op.name = d ? d->Name() : std::string();
            op.slot = facts.SlotOf(own ? function : -1, op.name);
            if (op.slot < 0) {
                why = "Die Variable " + op.name + " ist hier nicht sichtbar.";
                return false;
            }
            ops.push_back(std::move(op));
        } else if (auto* n = dynamic_cast<TOpNot*>(e)) {
            if (w.stage == 0) {
                work.push_back({e, 1, -1});
                work.push_back({n->FirstOperand(), 0, -1});
            } else {
                ops.push_back(TOpStep(TOpStep::negate));
            }
        } else if (auto* b = dynamic_cast<TOpBool*>(e)) {
            if (w.stage == 0) {
                work.push_back({e, 1, -1});
                work.push_back({b->FirstOperand(), 0, -1});
            } else if (w.stage == 1) {
                // The skip is emitted between the operands, when the first one's value is on top
                // of the stack. Its target is not known until the second operand has been
                // translated, so stage 2 gets the index of this step to fill it in.
                ops.push_back(TOpStep(b->Code() == TOpCode::or_ ? TOpStep::orSkip : TOpStep::andSkip));
                work.push_back({e, 2, static_cast<int>(ops.size()) - 1});
                work.push_back({b->SecondOperand(), 0, -1});
            } else {
                // Turns the second operand into a truth value, so that both ways through the
                // expression leave a boolean. For a and b the list is a, andSkip, b, toBool, and
                // the target becomes 4, just behind toBool.
                ops.push_back(TOpStep(TOpStep::toBool));
                ops[static_cast<std::size_t>(w.skip)].target = static_cast<int>(ops.size());
            }
        } else if (auto* o = dynamic_cast<TOpBianry*>(e)) {
            // Pushing the second operand before the first makes the first one's operations come
            // out first, which is the order Evaluate expects when it pops.
            if (w.stage == 0) {
                work.push_back({e, 1, -1});
                work.push_back({o->SecondOperand(), 0, -1});
                work.push_back({o->FirstOperand(), 0, -1});
            } else {
                TOpStep op(dynamic_cast<TOpRelation*>(e) ? TOpStep::relation : TOpStep::math);
                op.code = o->Code();
                // Variables arrive on the stack as text, so the operand types the parser worked
                // out travel with the step and are handed to the arithmetic and the comparison.
                op.t1 = o->FirstOperand()->Resulttype();
                op.t2 = o->SecondOperand()->Resulttype();
                ops.push_back(std::move(op));
            }
        } else if (auto* c = dynamic_cast<TFunctionValue*>(e)) {
            TFunction* f = c->FunctionRef();
            const std::string name = f ? f->Name() : std::string();
            TReader reader;
            // Functions of the program are refused before the name is looked up, so one that
            // shares its name with a permitted built-in is not mistaken for it.
            if (dynamic_cast<TFunctionCode*>(f)) {
                why = "Ein Meldepunkt darf keine Funktion des Programms aufrufen; " + name + " ist hier nicht erlaubt.";
                return false;
            }
            if (!ReaderOf(name, reader)) {
                // Reading the clock or drawing a number would use up the recorded readings and the
                // generator the run goes on with, so the replay would part from the run.
                const std::string what = name == "zTicks"   ? "darf die Spieluhr nicht ablesen"
                                         : name == "random" ? "darf keine Zufallszahl ziehen"
                                                            : "darf das Spiel nicht verändern";
                why = "Ein Meldepunkt " + what + "; " + name +
                      " ist hier nicht erlaubt (erlaubt sind field, stone, zWidth, zHeight, zPosX, zPosY und kLast).";
                return false;
            }
            if (w.stage == 0) {
                work.push_back({e, 1, -1});
                // Arguments are pushed last to first and therefore translated first to last. For
                // field(zPosX(), 3) the steps are call zPosX with 0 arguments, constant 3, call
                // field with 2 arguments.
                for (int i = c->ExpressionList().Count(); i-- > 0;) work.push_back({c->ExpressionList().GetExpression(i), 0, -1});
            } else {
                TOpStep op(TOpStep::call);
                op.reader = reader;
                op.argc = c->ExpressionList().Count();
                ops.push_back(std::move(op));
            }
        } else {
            why = "Der Ausdruck lässt sich nicht auswerten.";
            return false;
        }
    }
    return true;
}

// The value of a message point on the replay's state; "Fehler: ..." where there is none.
std::string Evaluate(const std::vector<TOpStep>& ops, const TCompiledEngine& vm, const TSandboxBrixel& world,
                     std::vector<TValue>& stack, ops::TOpScratch& scratch) {
    // Stack and scratch belong to the caller and are reused from hit to hit. The stack must be
    // emptied first, because an evaluation that ended in an error can leave values behind.
    stack.clear();
    std::string text;
    try {
        for (std::size_t pc = 0; pc < ops.size(); ++pc) {
            const TOpStep& op = ops[pc];
            switch (op.kind) {
                case TOpStep::constant: stack.push_back(op.value); break;
                case TOpStep::variable:
                    if (!vm.SlotText(op.slot, text)) return "Fehler: Die Variable " + op.name + " gibt es hier nicht.";
                    stack.emplace_back(text);
                    break;
                case TOpStep::negate: stack.back().assignBool(!stack.back().asBool()); break;
                case TOpStep::math: {
                    // The second operand was pushed last and so comes off first; the first stays
                    // in place and is overwritten by the result.
                    TValue b = std::move(stack.back());
                    stack.pop_back();
                    TValue r;
                    ops::MathValue(op.code, op.t1, stack.back(), op.t2, b, r, scratch);
                    stack.back() = std::move(r);
                    break;
                }
                case TOpStep::relation: {
                    TValue b = std::move(stack.back());
                    stack.pop_back();
                    const bool r = ops::RelationValue(op.code, op.t1, stack.back(), op.t2, b, scratch);
                    stack.back().assignBool(r);
                    break;
                }
                case TOpStep::andSkip:
                case TOpStep::orSkip: {
                    const bool first = stack.back().asBool();
                    // An or is settled by a true first operand, an and by a false one. With a
                    // false in a and b, the value becomes false and the loop goes on at index 4,
                    // so b is not evaluated and cannot raise an error.
                    if (first == (op.kind == TOpStep::orSkip)) {
                        stack.back().assignBool(first);
                        // One less than the target, because the loop's own increment follows.
                        pc = static_cast<std::size_t>(op.target) - 1;
                    } else {
                        // Undecided: the first value is dropped and the second operand alone gives
                        // the result.
                        stack.pop_back();
                    }
                    break;
                }
                case TOpStep::toBool: stack.back().assignBool(stack.back().asBool()); break;
                case TOpStep::call: {
                    // The arguments are the topmost argc values, with argument 0 at base. They are
                    // cut off and replaced by the one result; a call without arguments just adds
                    // its result.
                    const std::size_t base = stack.size() - static_cast<std::size_t>(op.argc);
                    auto arg = [&](int i) { return stack[base + static_cast<std::size_t>(i)].asInt(); };
                    TValue r;
                    switch (op.reader) {
                        case TReader::field: r.assignBool(world.getField(arg(0), arg(1))); break;
                        case TReader::stone: r.assignBool(world.getStone(arg(0), arg(1))); break;
                        case TReader::zWidth: r.assignInt(world.zWidth()); break;
                        case TReader::zHeight: r.assignInt(world.zHeight()); break;
                        case TReader::zPosX: r.assignInt(world.zPosX()); break;
                        case TReader::zPosY: r.assignInt(world.zPosY()); break;
                        case TReader::kLast: r.assign(KeyToValue(world.LastKey())); break;
                    }
                    stack.resize(base);
                    stack.push_back(std::move(r));
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        // An error while evaluating becomes the text of this hit instead of ending the replay, so
        // later hits are still collected.
        return "Fehler: " + FaultText(e);
    }
    return stack.empty() ? std::string() : stack.back().text();
}

}  // namespace

// Evaluates the message points before each step whose statement is on their line.
class TMessagePoints::TObserver final : public TReplayObserver {
public:
    TObserver(TMessagePoints& o, TRunReplay& r) : owner(o), replay(r) {}
    bool Before(long long step, const TStepPoint&, TStepStart start) override {
        if (start.site >= 0) return true;  // the rest of a statement after a call: its line ran before
        // Several points may share a statement; each gets its own hit, in the order the points
        // were added.
        for (std::size_t i = 0; i < owner.points.size(); ++i) {
            TPoint& p = *owner.points[i];
            if (p.pc != start.pc) continue;
            TMessagePointHit hit{step, static_cast<int>(i), Evaluate(p.ops, replay.Engine(), replay.World(), stack, scratch)};
            ++p.count;
            // The callback sees the hit before it is moved into the list, and so it also gets
            // those that are later dropped when the list exceeds kMaxHits.
            if (owner.OnHit) owner.OnHit(hit);
            owner.hits.push_back(std::move(hit));
            if (owner.hits.size() > kMaxHits) owner.hits.pop_front();
        }
        return true;
    }

private:
    TMessagePoints& owner;
    TRunReplay& replay;
    std::vector<TValue> stack;
    ops::TOpScratch scratch;
};

TMessagePoints::TMessagePoints(const TRunSession& s) : session(s) {}
TMessagePoints::~TMessagePoints() = default;

std::size_t TMessagePoints::Count() const { return points.size(); }
int TMessagePoints::Line(std::size_t point) const { return points[point]->line; }
const std::string& TMessagePoints::Expression(std::size_t point) const { return points[point]->expression; }
std::uint64_t TMessagePoints::HitCount(std::size_t point) const { return points[point]->count; }
long long TMessagePoints::Position() const { return replay ? replay->Position() : 0; }
long long TMessagePoints::End() const { return session.HistoryEnd(); }

// Makes sure there is a usable replay, building one on first use or when the old one is no longer
// current. A new replay starts the collection over, because hits and counts of the former one do
// not belong to it. Add and Advance call this before they touch the replay.
bool TMessagePoints::ready(std::string& why) {
    if (!replay || !replay->Current()) {
        if (!session.History() || !session.CompiledEngine()) {
            why = "Meldepunkte brauchen einen Lauf auf der übersetzten Engine (vm) mit seinem Verlauf.";
            return false;
        }
        replay = std::make_unique<TRunReplay>(session);
        restart();
    }
    if (!replay->Ok()) {
        why = replay->Why();
        return false;
    }
    return true;
}

// Hits, counts and the replay's position are reset together; resetting only some of them would
// count steps twice or miss them. It is also called without a replay, by Clear, and then only
// empties the collection.
void TMessagePoints::restart() {
    hits.clear();
    for (auto& p : points) p->count = 0;
    done = false;
    if (replay && replay->Ok()) replay->GoTo(0);
}

void TMessagePoints::Clear() {
    points.clear();
    restart();
}

// Works in three stages: find the line's compiled statement, parse the expression in a copy of the
// program, and translate it. The point is stored only after all three succeed, so a refused
// expression leaves the existing points in place.
bool TMessagePoints::Add(int line, const std::string& expression, std::string& why) {
    if (!ready(why)) return false;
    TCodeFacts& facts = replay->Facts();
    const std::vector<std::string>& source = session.Source();
    // Taken from the program that ran, not from the copy, since the replay reports its steps in
    // those terms. It also makes sure the line has a statement before the text is inserted in
    // front of it.
    const int pc = facts.LinePc(line);
    if (pc < 0) {
        why = "In Zeile " + std::to_string(line + 1) + " steht keine Anweisung.";
        return false;
    }
    if (Trim(expression).empty()) {
        why = "Der Meldepunkt hat keinen Ausdruck.";
        return false;
    }
    // It goes into a copy of the text as one line; a line break would move the lines below it.
    if (expression.find_first_of("\r\n") != std::string::npos) {
        why = "Der Ausdruck eines Meldepunkts muss in einer Zeile stehen.";
        return false;
    }
    // A copy of the text with the expression handed to message() just before the line: the parser
    // checks it with the variables visible there.
    std::vector<std::string> copy = source;
    // The new statement takes index line and pushes the original one down by one, so FindCall
    // looks for it at line itself.
    copy.insert(copy.begin() + line, "message(" + expression + ");");
    // A sandbox of its own that supplies the built-in functions to the parser; neither the run's
    // game nor the replay's is involved. Declared before prog, it also outlives it.
    TSandboxBrixel parseWorld;
    TProgram prog;
    parseWorld.AddFunctions(prog);
    TMessageLines errors, warnings;
    bool parsed = false;
    try {
        parsed = ParseProgram(copy, prog, errors, warnings);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) {
        std::string text = "er passt nicht zu message()";
        // Errors are matched against line + 1 here, while statements carry the 0-based number. The
        // first error on that line is shown, without its prefix up to the first " : "; if there is
        // none, the general text stays.
        for (const TMessageLine& e : errors)
            if (e.line == line + 1) {
                text = e.text;
                if (const std::size_t colon = text.find(" : "); colon != std::string::npos) text = text.substr(colon + 3);
                break;
            }
        why = "Der Ausdruck lässt sich in Zeile " + std::to_string(line + 1) + " nicht übersetzen: " + text;
        return false;
    }
    TFunctionCode* owner = nullptr;
    TFunctionCall* call = FindCall(prog, line, owner);
    // The message must have exactly one argument, since only the first is translated.
    if (!call || !call->FunctionValue() || call->FunctionValue()->ExpressionList().Count() != 1) {
        why = "Der Ausdruck lässt sich in Zeile " + std::to_string(line + 1) + " nicht übersetzen.";
        return false;
    }
    auto point = std::make_unique<TPoint>();
    point->line = line;
    point->pc = pc;
    point->expression = Trim(expression);
    if (!Translate(call->FunctionValue()->ExpressionList().GetExpression(0), prog, owner, facts, point->ops, why)) return false;
    points.push_back(std::move(point));
    // Steps already replayed were not checked for the new point, so the replay goes back to the
    // start for all points.
    restart();
    return true;
}

// Replays in slices that end at snapshots, passing over stretches without hits. False means
// finished or failed: why is set on failure and left untouched at a normal end. After either, done
// stays set until the next restart.
bool TMessagePoints::Advance(long long maxSteps, std::string& why) {
    if (!ready(why)) {
        done = true;
        return false;
    }
    if (done) return false;
    TRunReplay& r = *replay;
    TCodeFacts& facts = r.Facts();
    const long long last = r.Last();
    TObserver observer(*this, r);
    // At least one step, so that a zero or negative maxSteps still makes progress.
    long long budget = std::max(1LL, maxSteps);
    while (budget > 0) {
        const long long pos = r.Position();
        if (pos >= last) {
            // The step that ended the run (an error, a fault, the end) cannot be stood after, but
            // the values just before it are what a learner asks about most.
            if (pos == last && session.State() == TRunState::ended && session.End().step == last + 1) {
                const TStepPoint point = r.Engine().NextStep();
                // The observer is called by hand because this step is not replayed. It happens
                // once, since done is set right after.
                observer.Before(last + 1, point, facts.StartOf(point));
            }
            done = true;
            break;
        }
        const std::size_t i = r.SnapshotBefore(pos);
        const bool more = i + 1 < r.Snapshots();
        // A stretch in which no message point's statement can run is passed over.
        if (more && pos == r.SnapshotStep(i) && r.SnapshotStep(i + 1) <= last) {
            bool runs = false;
            for (const auto& p : points) {
                const int fn = facts.FunctionOf(p->pc);
                const int top = fn < 0 ? r.TopOf(p->pc) : 0;
                runs = runs || r.MayRun(i, fn, top, top);
            }
            if (!runs) {
                // The jump costs no budget: a call may move much further than maxSteps, but it
                // replays no more than that many steps.
                r.GoTo(r.SnapshotStep(i + 1));
                continue;
            }
            // MayRun may have put a snapshot back; the replay goes on from where it stood.
            r.GoTo(pos);
        }
        long long target = std::min(last, pos + budget);
        // Stopping at the next snapshot lets the following round test the next stretch. With pos
        // 100, the next snapshot at 4000 and a budget of 10000, the target is 4000 and 6100 steps
        // remain.
        if (more) target = std::min(target, std::max(pos + 1, r.SnapshotStep(i + 1)));
        if (!r.Run(target, observer)) {
            why = "Der Lauf ließ sich für die Meldepunkte nicht genau wiederholen.";
            done = true;
            return false;
        }
        budget -= r.Position() - pos;
    }
    // When the budget runs out exactly at the last step this is still true; the next call then
    // handles the end and sets done.
    return !done;
}

std::string TMessagePoints::Format(const TMessagePointHit& hit) const {
    const TPoint& p = *points[static_cast<std::size_t>(hit.point)];
    return "Schritt " + std::to_string(hit.step) + ", Zeile " + std::to_string(p.line + 1) + ": " + p.expression + " = " +
           hit.value;
}

}  // namespace vexo
