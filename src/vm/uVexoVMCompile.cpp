// The compiler from the checked program tree to the compiled engine's program image.
//
// Programs may chain tens of thousands of operators and nest blocks ten thousand deep, and the
// engine must also run where the native stack is small (WebAssembly in a browser worker): so the
// compiler walks the tree with work stacks of its own and never recurses along it.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "uVexoVMImage.h"

namespace vexo::vm {

namespace {

// Thrown for a tree the compiler does not take.
struct TNotCompiled {};

// A piece of work left for later: the part of a statement or an expression that follows once the
// work pushed above it is done.
struct TTask {
    enum Kind : std::uint8_t {
        // statements
        Block,       // node: the block; i: its next statement; x: where its made variables begin
        LoopEnd,     // x: the loop's line instruction; y: the exit jumps (a jump list)
        IfElse,      // node: the conditional; x: the jumps to its else part (a jump list)
        IfEnd,       // x: the jump over the else part
        // expressions; each leaves one slot on the value stack, a condition its jumps in a list
        Eval,        // node: the expression
        Condition,   // node: the expression; flag: jump when it is this; x: the jump list
        ConditionJump,  // flag: jump when the value on the stack is this; x: the jump list
        NotDone,
        BoolSecond,  // node: the and / or; x: the slot of its value
        BoolDone,    // node: the and / or; x: its slot; y: the jump that settles it early
        Second,      // node: the operation whose first operand is on the stack; i: TUse; for
                     // a jump flag and x as Condition
        BinaryDone,  // node: the operation whose operands are on the stack; i, flag, x as Second
        CallStart,   // node: the call, standing alone as a statement; x: its line
        CallArgs,    // the innermost pending call goes on with its next argument
        ArgDone,     // its argument's value is on the stack
    };
    Kind kind;
    std::uint8_t flag = 0;
    void* node = nullptr;
    int i = 0, x = 0, y = 0;
};

// What a binary operation's value is used for.
enum TUse : int { UseMath, UseRelation, UseJump };

// A call whose arguments are being compiled.
struct TPendingCall {
    TFunctionValue* fv;
    TFunction* f;
    TCallSite site;
    int next = 0;  // the argument to compile next
};

class TCompiler {
public:
    TCompiler(TProgram& p, TVmImage& image) : prog(p), img(image) {}

    void compile() {
        // Scopes and their variables first: every name has its slot before any code refers to it.
        img.scopeOwner.push_back(nullptr);
        addScopeSlots(prog.Declarations(), 0, {});
        TFunctionList& list = prog.FunctionList();
        for (int i = 0; i < list.Count(); ++i) {
            auto* code = dynamic_cast<TFunctionCode*>(list.GetItems(i));
            if (!code) continue;
            TFunctionInfo f;
            f.fn = code;
            f.scope = static_cast<int>(img.scopeOwner.size());
            img.scopeOwner.push_back(code);
            std::vector<TDeclaration*> own;
            own.push_back(code->Return());
            for (int p = 0; p < code->Parameter().Count(); ++p) own.push_back(code->Parameter().GetDeclaration(p));
            const std::size_t firstSlot = img.slots.size();
            addScopeSlots(code->Declarations(), f.scope, own);
            f.result = slotOf.at(code->Return());
            for (int p = 0; p < code->Parameter().Count(); ++p) {
                TDeclaration* d = code->Parameter().GetDeclaration(p);
                f.params.push_back(slotOf.at(d));
                f.isRef.push_back(d->IsReference());
            }
            for (std::size_t s = firstSlot; s < img.slots.size(); ++s) f.slots.push_back(static_cast<int>(s));
            fnOf[code] = static_cast<int>(img.fns.size());
            img.fns.push_back(std::move(f));
        }
        img.initial.reserve(img.slots.size());
        for (TType t : slotTypes) img.initial.emplace_back(t);

        known.assign(img.slots.size(), 0);
        body(*prog.CodeBlock());
        emit({Op::End});
        for (std::size_t i = 0; i < img.fns.size(); ++i) {
            TFunctionInfo& f = img.fns[i];
            f.entry = here();
            known.assign(img.slots.size(), 0);
            known[static_cast<std::size_t>(f.result)] = 1;
            for (int p : f.params) known[static_cast<std::size_t>(p)] = 1;
            body(*f.fn->CodeBlock());
            TInstr ret{Op::Ret};
            ret.a = static_cast<int>(i);
            emit(ret);
        }
    }

private:
    void addScopeSlots(TDeclarationList& decls, int scope, const std::vector<TDeclaration*>& own) {
        std::unordered_set<std::string> names;
        auto add = [&](TDeclaration* d) {
            // The tree finds a scope's variables by name: two declarations of one name would share one.
            if (!names.insert(d->Name()).second) throw TNotCompiled{};
            slotOf[d] = static_cast<int>(img.slots.size());
            img.slots.push_back(TSlotInfo{d->Name(), d->LineNumber(), scope});
            slotTypes.push_back(d->ValueType());
        };
        for (TDeclaration* d : own) add(d);
        for (int i = 0; i < decls.Count(); ++i) add(decls.GetDeclaration(i));
    }

    int here() const { return static_cast<int>(img.code.size()); }
    int emit(const TInstr& in) {
        img.code.push_back(in);
        return here() - 1;
    }
    void patch(int at) { img.code[static_cast<std::size_t>(at)].c = here(); }
    // Jumps that go to one place, which is not known yet.
    int newJumpList() {
        jumpLists.emplace_back();
        return static_cast<int>(jumpLists.size()) - 1;
    }
    void patchAll(int list) {
        for (int at : jumpLists[static_cast<std::size_t>(list)]) patch(at);
    }

    int slot(const TDeclaration* d) const {
        auto it = slotOf.find(d);
        if (it == slotOf.end()) throw TNotCompiled{};
        return it->second;
    }
    int temp(TType t) {
        img.initial.emplace_back(t);
        temps.resize(img.initial.size());
        temps.back() = 1;
        return static_cast<int>(img.initial.size()) - 1;
    }
    bool isTemp(int slot) const { return slot < static_cast<int>(temps.size()) && temps[static_cast<std::size_t>(slot)]; }
    int constant(const std::string& text, TType t) {
        TSlot k(t);
        k.setText(text);
        // A float literal written the way the value is written (0.5, not 0.50 or 5e-1) is that value.
        if (t == TType::vexofloat && !k.isMachine() && FloatToValue(k.d) == text) k.setFloat(k.d);
        img.initial.push_back(k);
        return static_cast<int>(img.initial.size()) - 1;
    }

    // ---- statements ----

    // Compiles a body and every block nested in it.
    void body(TCodeBlock& root) {
        blocks.push_back({TTask::Block, 0, &root, 0, static_cast<int>(made.size())});
        while (!blocks.empty()) {
            const TTask t = blocks.back();
            blocks.pop_back();
            switch (t.kind) {
                case TTask::Block: {
                    auto& b = *static_cast<TCodeBlock*>(t.node);
                    if (t.i < b.Count()) {
                        TTask rest = t;
                        ++rest.i;
                        blocks.push_back(rest);
                        statement(b.GetStatement(t.i));
                    } else {
                        // The block's declarations no longer run for certain after it.
                        for (std::size_t k = static_cast<std::size_t>(t.x); k < made.size(); ++k)
                            known[static_cast<std::size_t>(made[k])] = 0;
                        made.resize(static_cast<std::size_t>(t.x));
                    }
                    break;
                }
                case TTask::LoopEnd: {
                    TInstr back{Op::Jmp};
                    back.c = t.x;
                    emit(back);
                    patchAll(t.y);
                    break;
                }
                case TTask::IfElse: {
                    auto& c = *static_cast<TConditional*>(t.node);
                    if (c.ElseCodeBlock()->Count() > 0) {
                        const int toEnd = emit({Op::Jmp});
                        patchAll(t.x);
                        blocks.push_back({TTask::IfEnd, 0, nullptr, 0, toEnd});
                        pushBlock(*c.ElseCodeBlock());
                    } else {
                        patchAll(t.x);
                    }
                    break;
                }
                case TTask::IfEnd: patch(t.x); break;
                default: throw TNotCompiled{};
            }
        }
    }

    void pushBlock(TCodeBlock& b) { blocks.push_back({TTask::Block, 0, &b, 0, static_cast<int>(made.size())}); }

    void line(const TStatement* s) {
        TInstr in{Op::Line};
        in.a = s->LineNumber();
        emit(in);
    }

    // Compiles a statement; the blocks it holds are left on the block stack.
    void statement(TStatement* s) {
        if (dynamic_cast<TExitCall*>(s)) {
            emit({Op::Exit});
            return;
        }
        line(s);
        if (auto* d = dynamic_cast<TDeclaration*>(s)) {
            const int var = slot(d);
            TInstr in{Op::Decl};
            in.a = var;
            emit(in);
            if (!known[static_cast<std::size_t>(var)]) {
                known[static_cast<std::size_t>(var)] = 1;
                made.push_back(var);
            }
            if (d->Assignment()) assignment(*d->Assignment(), s->LineNumber());
        } else if (auto* a = dynamic_cast<TAssignment*>(s)) {
            assignment(*a, s->LineNumber());
        } else if (auto* c = dynamic_cast<TFunctionCall*>(s)) {
            if (c->FunctionValue()) {
                workOff({TTask::CallStart, 0, c->FunctionValue(), 0, s->LineNumber()});
                pop();  // its value is not used
            }
        } else if (auto* l = dynamic_cast<TLoop*>(s)) {
            if (!l->Expression()) return;
            const int top = here() - 1;  // the loop's own line
            const int exit = condition(l->Expression(), false);
            blocks.push_back({TTask::LoopEnd, 0, nullptr, 0, top, exit});
            pushBlock(*l->CodeBlock());
        } else if (auto* c = dynamic_cast<TConditional*>(s)) {
            if (!c->Expression()) return;
            const int toElse = condition(c->Expression(), false);
            blocks.push_back({TTask::IfElse, 0, c, 0, toElse});
            pushBlock(*c->IfCodeBlock());
        } else {
            throw TNotCompiled{};
        }
    }

    void assignment(TAssignment& a, int lineNumber) {
        if (!a.Expression() || !a.Declaration()) return;
        const int value = expression(a.Expression());
        const int var = slot(a.Declaration());
        const TType et = a.Expression()->Resulttype(), dt = a.Declaration()->ValueType();
        if (et == dt && known[static_cast<std::size_t>(var)] && writesOnly(value)) {
            // The operation that made the value writes it straight into the variable: every
            // operation reads its operands before it writes, and raises its faults before that.
            img.code.back().a = var;
            return;
        }
        TInstr in{et == dt ? Op::Store : Op::StoreConv};
        in.a = var;
        in.b = value;
        in.t1 = et;
        in.t2 = dt;
        in.c = lineNumber;
        in.flag = isTemp(value);
        emit(in);
    }

    // True when the last instruction is the only one that writes `value`, a temporary.
    bool writesOnly(int value) const {
        if (img.isVariable(value) || img.code.empty()) return false;
        const TInstr& last = img.code.back();
        return KindOf(last.op) == TOpKind::Result && last.a == value;
    }

    // ---- expressions: each leaves the slot its value stands in ----

    int expression(TExpression* e) {
        workOff({TTask::Eval, 0, e});
        return pop();
    }

    // Evaluates a condition and jumps when it is `when`; returns the list of its jumps, to be
    // patched where they go.
    int condition(TExpression* e, bool when) {
        const int list = newJumpList();
        workOff({TTask::Condition, when, e, 0, list});
        return list;
    }

    // Works off `root` and what it leads to.
    void workOff(const TTask& root) {
        const std::size_t base = work.size();
        work.push_back(root);
        while (work.size() > base) {
            const TTask t = work.back();
            work.pop_back();
            step(t);
        }
    }

    int pop() {
        const int v = values.back();
        values.pop_back();
        return v;
    }

    static TOpBianry& binary(const TTask& t) { return *static_cast<TOpBianry*>(t.node); }

    void step(const TTask& t) {
        switch (t.kind) {
            case TTask::Eval: eval(static_cast<TExpression*>(t.node)); break;
            case TTask::Condition: condition(t); break;
            case TTask::ConditionJump: {
                TInstr in{Op::JmpIf};
                in.a = pop();
                in.flag = t.flag;
                jumpLists[static_cast<std::size_t>(t.x)].push_back(emit(in));
                break;
            }
            case TTask::NotDone: {
                TInstr in{Op::Not};
                in.b = pop();
                in.a = temp(TType::bool_);
                emit(in);
                values.push_back(in.a);
                break;
            }
            case TTask::BoolSecond: {
                const bool isOr = binary(t).Code() == TOpCode::or_;
                TInstr skip{Op::JmpIf};
                skip.a = pop();
                skip.flag = isOr;  // "or" is settled by a true first operand, "and" by a false one
                work.push_back({TTask::BoolDone, 0, t.node, 0, t.x, emit(skip)});
                work.push_back({TTask::Eval, 0, binary(t).SecondOperand()});
                break;
            }
            case TTask::BoolDone: {
                const bool isOr = binary(t).Code() == TOpCode::or_;
                TInstr take{Op::BoolOf};
                take.a = t.x;
                take.b = pop();
                emit(take);
                const int toEnd = emit({Op::Jmp});
                patch(t.y);
                TInstr set{Op::SetBool};
                set.a = t.x;
                set.b = isOr;
                emit(set);
                patch(toEnd);
                values.push_back(t.x);
                break;
            }
            case TTask::Second: second(t); break;
            case TTask::BinaryDone: binaryDone(t); break;
            case TTask::CallStart:
                startCall(*static_cast<TFunctionValue*>(t.node), true, t.x);
                break;
            case TTask::CallArgs: nextArgument(); break;
            case TTask::ArgDone: argumentDone(); break;
            default: throw TNotCompiled{};
        }
    }

    void eval(TExpression* e) {
        if (!e) throw TNotCompiled{};
        if (auto* k = dynamic_cast<TConstant*>(e)) {
            values.push_back(constant(k->TypedValue().text(), k->Resulttype()));
        } else if (auto* r = dynamic_cast<TVarValue*>(e)) {
            const int var = slot(r->Declaration());
            if (!known[static_cast<std::size_t>(var)]) {
                TInstr in{Op::Check};
                in.a = var;
                emit(in);
            }
            values.push_back(var);
        } else if (auto* f = dynamic_cast<TFunctionValue*>(e)) {
            startCall(*f, false, e->LineNumber());
        } else if (auto* n = dynamic_cast<TOpNot*>(e)) {
            work.push_back({TTask::NotDone});
            work.push_back({TTask::Eval, 0, n->FirstOperand()});
        } else if (auto* b = dynamic_cast<TOpBool*>(e)) {
            if (!b->FirstOperand() || !b->SecondOperand()) throw TNotCompiled{};
            if (b->Code() != TOpCode::and_ && b->Code() != TOpCode::or_) throw TNotCompiled{};
            work.push_back({TTask::BoolSecond, 0, b, 0, temp(TType::bool_)});
            work.push_back({TTask::Eval, 0, b->FirstOperand()});
        } else if (auto* m = dynamic_cast<TOpMath*>(e)) {
            if (!m->FirstOperand() || !m->SecondOperand()) throw TNotCompiled{};
            work.push_back({TTask::Second, 0, m, UseMath});
            work.push_back({TTask::Eval, 0, m->FirstOperand()});
        } else if (auto* r = dynamic_cast<TOpRelation*>(e)) {
            if (!r->FirstOperand() || !r->SecondOperand()) throw TNotCompiled{};
            work.push_back({TTask::Second, 0, r, UseRelation});
            work.push_back({TTask::Eval, 0, r->FirstOperand()});
        } else {
            throw TNotCompiled{};
        }
    }

    // A comparison as a condition jumps by itself; any other condition is evaluated and then
    // tested. Either way a condition ends in one jump, whose operands hold what it tested (the
    // questions about a run's past read them there).
    void condition(const TTask& t) {
        auto* e = static_cast<TExpression*>(t.node);
        if (!e) throw TNotCompiled{};
        if (auto* r = dynamic_cast<TOpRelation*>(e); r && r->FirstOperand() && r->SecondOperand()) {
            work.push_back({TTask::Second, t.flag, r, UseJump, t.x});
            work.push_back({TTask::Eval, 0, r->FirstOperand()});
        } else {
            work.push_back({TTask::ConditionJump, t.flag, nullptr, 0, t.x});
            work.push_back({TTask::Eval, 0, e});
        }
    }

    // Does the expression hold a call (not looking into the arguments of one)?
    bool holdsCall(TExpression* e) {
        scan.assign(1, e);
        while (!scan.empty()) {
            TExpression* x = scan.back();
            scan.pop_back();
            if (dynamic_cast<TFunctionValue*>(x)) return true;
            if (auto* op = dynamic_cast<TOperation*>(x)) {
                if (op->FirstOperand()) scan.push_back(op->FirstOperand());
                if (auto* b = dynamic_cast<TOpBianry*>(x); b && b->SecondOperand()) scan.push_back(b->SecondOperand());
            }
        }
        return false;
    }

    // The first operand of a binary operation is on the stack. When the second can run a call,
    // which may change the variable, the value is kept aside first, as the tree caches it.
    void second(const TTask& t) {
        TOpBianry& op = binary(t);
        int a = pop();
        if (img.isVariable(a) && holdsCall(op.SecondOperand())) {
            TInstr in{Op::Move};
            in.a = temp(op.FirstOperand()->Resulttype());
            in.b = a;
            emit(in);
            a = in.a;
        }
        values.push_back(a);
        work.push_back({TTask::BinaryDone, t.flag, t.node, t.i, t.x});
        work.push_back({TTask::Eval, 0, op.SecondOperand()});
    }

    static Op relationOp(TType ta, TType tb, Op generic, Op ii, Op ff, Op mixed) {
        if (ta == TType::int_ && tb == TType::int_) return ii;
        if (ta == TType::vexofloat && tb == TType::vexofloat) return ff;
        if (ops::IsNumeric(ta) && ops::IsNumeric(tb)) return mixed;
        return generic;
    }

    // The instruction for b code c on operands of these types: typed where the types allow.
    static Op mathOp(TOpCode code, TType ta, TType tb) {
        const bool strings = ta == TType::vexostr || tb == TType::vexostr;
        if (strings) return code == TOpCode::add ? Op::Concat : Op::Math;
        if (ta == TType::int_ && tb == TType::int_) {
            switch (code) {
                case TOpCode::add: return Op::AddII;
                case TOpCode::sub: return Op::SubII;
                case TOpCode::mul: return Op::MulII;
                case TOpCode::mod: return Op::ModII;
                default: return Op::MathII;
            }
        }
        if (ta == TType::vexofloat && tb == TType::vexofloat) {
            switch (code) {
                case TOpCode::add: return Op::AddFF;
                case TOpCode::sub: return Op::SubFF;
                case TOpCode::mul: return Op::MulFF;
                case TOpCode::fdiv: return Op::DivFF;
                default: return Op::MathFF;
            }
        }
        if (ta == TType::vexofloat && tb == TType::int_) return Op::MathFI;
        if (ta == TType::int_ && tb == TType::vexofloat) return Op::MathIF;
        return Op::Math;
    }

    void binaryDone(const TTask& t) {
        TOpBianry& op = binary(t);
        const int b = pop();
        const int a = pop();
        const TType ta = op.FirstOperand()->Resulttype(), tb = op.SecondOperand()->Resulttype();
        TInstr in{Op::Math};
        in.code = op.Code();
        in.t1 = ta;
        in.t2 = tb;
        TType rt = TType::bool_;
        switch (t.i) {
            case UseJump:
                in.op = relationOp(ta, tb, Op::JRel, Op::JRelII, Op::JRelFF, Op::JRelNum);
                in.a = a;
                in.b = b;
                in.flag = t.flag;
                jumpLists[static_cast<std::size_t>(t.x)].push_back(emit(in));
                return;
            case UseRelation: in.op = relationOp(ta, tb, Op::Rel, Op::RelII, Op::RelFF, Op::RelNum); break;
            default:
                rt = ops::MathResultType(in.code, ta, tb);
                in.op = mathOp(in.code, ta, tb);
                if (in.op == Op::MathII) in.t1 = rt;
                if (in.op == Op::Concat) in.flag = isTemp(a);
                break;
        }
        in.a = temp(rt);
        in.b = a;
        in.c = b;
        emit(in);
        values.push_back(in.a);
    }

    // ---- calls: the arguments into the call's own slots in order, then the call ----

    // `statement`: the call stands alone, and reports its conversion errors at `lineNumber`.
    void startCall(TFunctionValue& fv, bool statement, int lineNumber) {
        TPendingCall p{&fv, fv.FunctionRef(), {}};
        if (!p.f) throw TNotCompiled{};
        const int argc = fv.ExpressionList().Count();
        p.site.argc = argc;
        p.site.line = lineNumber;
        p.site.reportLine = statement ? lineNumber : -1;
        for (int i = 0; i < argc; ++i) {
            // Each argument in the type of its parameter.
            const TType at = fv.ExpressionList().GetExpression(i)->Resulttype();
            const int s = temp(i < p.f->Parameter().Count() ? p.f->Parameter().GetDeclaration(i)->ValueType() : at);
            if (i == 0) p.site.args = s;
        }
        calls.push_back(std::move(p));
        work.push_back({TTask::CallArgs});
    }

    void nextArgument() {
        TPendingCall& p = calls.back();
        if (p.next < p.site.argc) {
            work.push_back({TTask::ArgDone});
            work.push_back({TTask::Eval, 0, p.fv->ExpressionList().GetExpression(p.next)});
            return;
        }
        TCallSite& site = p.site;
        site.result = temp(p.f->ReturnType());
        TInstr in{Op::CallBin};
        if (auto* code = dynamic_cast<TFunctionCode*>(p.f)) {
            auto it = fnOf.find(code);
            if (it == fnOf.end()) throw TNotCompiled{};
            site.fn = it->second;
            in.op = Op::CallUser;
        } else {
            site.bin = p.f;
            if (auto* b = dynamic_cast<TFunctionBin*>(p.f); b && b->fast) site.fast = &b->fast;
        }
        in.a = static_cast<int>(img.sites.size());
        values.push_back(site.result);
        img.sites.push_back(std::move(site));
        calls.pop_back();
        emit(in);
    }

    void argumentDone() {
        TPendingCall& p = calls.back();
        const int i = p.next++;
        TExpression* arg = p.fv->ExpressionList().GetExpression(i);
        const TType at = arg->Resulttype();
        const TType pt = i < p.f->Parameter().Count() ? p.f->Parameter().GetDeclaration(i)->ValueType() : at;
        TInstr in{at == pt ? Op::Move : Op::ArgConv};
        in.a = p.site.args + i;
        in.b = pop();
        in.t1 = at;
        in.t2 = pt;
        in.c = p.site.reportLine;
        if (in.op == Op::Move) in.flag = isTemp(in.b);
        emit(in);
        auto* vv = dynamic_cast<TVarValue*>(arg);
        if (vv && vv->IsReference() && vv->Declaration())
            p.site.refs.push_back(TRefArg{i, slot(vv->Declaration()), vv->Resulttype(), pt});
        work.push_back({TTask::CallArgs});
    }

    TProgram& prog;
    TVmImage& img;
    std::unordered_map<const TDeclaration*, int> slotOf;
    std::unordered_map<const TFunctionCode*, int> fnOf;
    // Per variable slot: made for certain wherever the code being compiled runs (a parameter, or a
    // declaration of the same scope that always runs before it).
    std::vector<std::uint8_t> known;
    // The variables made for certain by the blocks under way, innermost last.
    std::vector<int> made;
    std::vector<TTask> blocks;  // statements
    std::vector<TTask> work;    // expressions
    std::vector<int> values;    // the slots expressions left
    std::vector<std::vector<int>> jumpLists;
    std::vector<TType> slotTypes;        // of the variables
    std::vector<std::uint8_t> temps;     // per slot: a temporary, written once and read once
    std::vector<TPendingCall> calls;
    std::vector<TExpression*> scan;
};

}  // namespace

bool CompileProgram(TProgram& prog, TVmImage& image) {
    image = TVmImage{};
    try {
        TCompiler(prog, image).compile();
    } catch (const TNotCompiled&) {
        return false;
    }
    return true;
}

}  // namespace vexo::vm
