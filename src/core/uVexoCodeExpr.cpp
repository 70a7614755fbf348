// Expressions: constants, variable values and the operators with their first-operand caches.
#include <algorithm>
#include <cmath>
#include <limits>

#include "uValueLimits.h"
#include "uVexoCode.h"
#include "uVexoOps.h"

namespace vexo {

namespace {

// Stands in wherever a reference must be returned but no value exists: a halted evaluation, or a
// variable without storage. It lives as long as the program, so the reference stays valid after
// the call.
const TValue emptyValue;
const TValue zeroValue("0");
TValue makeBool(bool b) {
    TValue v;
    v.assignBool(b);
    return v;
}
// Logical results are handed out as references to these two shared constants, so nodes that yield
// a bool need no result storage of their own.
const TValue trueValue = makeBool(true);
const TValue falseValue = makeBool(false);
inline const TValue& boolValue(bool b) { return b ? trueValue : falseValue; }

// Appends the content of an operand in its escaped form (the quoted text without its quotes). `out`
// begins with the opening quote; each piece is measured before it goes in (ops::AppendContent).
void appendContent(bool isString, const TValue& value, std::string& out, std::string& content1) {
    ops::AppendContent(isString, value.text(), isString && value.isCanonicalString(), out, content1);
}

}  // namespace

namespace ops {

// If either side is a string the two are joined: the string "ab" and the int 5 give "ab5", with
// one pair of quotes around the whole. Otherwise two ints stay in integer arithmetic, and any
// other pair is read as floats.
void MathValue(TOpCode code, TType ta, const TValue& first, TType tb, const TValue& second, TValue& result,
               TOpScratch& s) {
    if (ta == TType::vexostr || tb == TType::vexostr) {
        // Concatenation, whatever the operator: both sides as string contents.
        s.s1.clear();
        // s1 may still hold text from an earlier operation, so it is emptied first. The opening
        // quote has to be there before any content, because AppendContent subtracts it when it
        // measures the length.
        s.s1.push_back('"');
        appendContent(ta == TType::vexostr, first, s.s1, s.content);
        appendContent(tb == TType::vexostr, second, s.s1, s.content);
        s.s1.push_back('"');
        result.swapText(s.s1);
        result.markCanonicalString();  // every piece went in escaped
        return;
    }
    const TType rt = MathResultType(code, ta, tb);
    // Each operand is read in its own type: an int widened to float keeps its integer value,
    // also when it is written in hexadecimal, which the float reader does not know.
    if (ta == TType::int_ && tb == TType::int_) {
        // Two ints go through MathInt even where rt is another type; the operator code and rt
        // together decide the form of the result.
        MathInt(code, first.asInt(), second.asInt(), rt, result);
        return;
    }
    MathFloat(code, ReadNumber(ta, first), ReadNumber(tb, second), rt, result);
}

// Appends one operand to a string under construction. The length check counts content without
// quotes: with `"ab` in out (3 characters) and the canonical text `"cd"` (4), it tests 3 - 1 + 4 -
// 2 = 4. A canonical string must therefore have both its quotes, or the subtraction of 2 goes
// wrong.
void AppendContent(bool isString, const std::string& text, bool canonical, std::string& out, std::string& scratch) {
    std::string_view content = text;
    if (isString) {
        if (canonical) {  // already in the form quoting gives: splice it
            CheckTextLength(out.size() - 1 + text.size() - 2);
            out.append(text, 1, text.size() - 2);
            return;
        }
        // A string that is not canonical is decoded first and escaped again below, so that the
        // joined text ends up in one uniform form. From here on content is a view into scratch,
        // which must stay unchanged until the append is done.
        UnquoteStringTo(text, scratch);
        content = scratch;
    }
    // Content without a backslash, quote or line break is appended as it is, which saves building
    // a temporary string.
    if (content.find_first_of("\\\"\r\n") == std::string_view::npos) {
        CheckTextLength(out.size() - 1 + content.size());
        out.append(content);
        return;
    }
    // Escaping can lengthen the content, so the check uses the escaped size. QuoteString adds
    // outer quotes, and these are cut off again because out already has its own opening quote.
    std::string quoted = QuoteString(content);
    CheckTextLength(out.size() - 1 + quoted.size() - 2);
    out.append(quoted, 1, quoted.size() - 2);
}

// Numbers are compared as numbers, so the spelling of a literal does not matter. As soon as one
// side is not numeric, the texts decide.
bool RelationValue(TOpCode code, TType ta, const TValue& first, TType tb, const TValue& second, TOpScratch& s) {
    if (IsNumeric(ta) && IsNumeric(tb)) {
        if (ta == TType::int_ && tb == TType::int_) return RelationInt(code, first.asInt(), second.asInt());
        return RelationFloat(code, ReadNumber(ta, first), ReadNumber(tb, second));
    }
    return RelationText(code, ta, first.text(), tb, second.text(), s);
}

// Compares by text, after bringing operands of different types to one type. The pointers a and b
// move to a scratch copy only when a conversion succeeds; if none does, the original texts are
// compared as they stand.
bool RelationText(TOpCode code, TType ta, const std::string& first, TType tb, const std::string& second,
                  TOpScratch& s) {
    const std::string* a = &first;
    const std::string* b = &second;
    if (ta != tb) {
        // The non-string side takes the other's form; the first conversion that works wins.
        s.s1.assign(*a);
        s.s2.assign(*b);
        // ConvertValue takes the source type, then the target type, and rewrites the text in
        // place, hence the copies. With a string and an int, the string is tried as an int first;
        // only if that fails does the int become a string. With no string involved, the second
        // operand is first converted to the type of the first.
        if (ta != TType::vexostr && ConvertValue(tb, ta, s.s2)) b = &s.s2;
        else if (tb != TType::vexostr && ConvertValue(ta, tb, s.s1)) a = &s.s1;
        else if (ConvertValue(tb, ta, s.s2)) b = &s.s2;
        else if (ConvertValue(ta, tb, s.s1)) a = &s.s1;
    }
    // Equality needs identical text, so it is settled without working out an order; the remaining
    // operators use the sign of a UTF-16 order comparison.
    if (code == TOpCode::eq) return *a == *b;
    if (code == TOpCode::ne) return *a != *b;
    return RelationOf(code, CompareUtf16Order(*a, *b));
}

}  // namespace ops

// ---- walking and freeing trees ----------------------------------------------------------------

namespace {

// Calls f on `root` and every expression below it, in no particular order.
template <class F>
void forEachInTree(TExpression* root, bool withArguments, F f) {
    thread_local std::vector<TExpression*> todo;
    // The list is shared by all walks of this instantiation on the thread. Entries below base
    // belong to a walk that is still running further out, so this one stops when it is back at
    // base and leaves them alone.
    const size_t base = todo.size();
    todo.push_back(root);
    while (todo.size() > base) {
        TExpression* e = todo.back();
        todo.pop_back();
        // The children are read from e after f has run, so f must leave the node alive.
        f(e);
        e->appendChildren(todo, withArguments);
    }
}

}  // namespace

void TExpression::setLineNumber(int line) {
    // Passing true also reaches the arguments of calls, which a walk over operands alone would
    // leave out.
    forEachInTree(this, true, [line](TExpression* e) { e->iLineNumber = line; });
}

void TExpression::Init() {
    forEachInTree(this, true, [](TExpression* e) { e->resetSelf(); });
}

// Lists this node first and then its operands from left to right: a + b * c gives +, a, *, b, c. A
// call is listed, but its arguments are not, since appendChildren is asked without them.
std::vector<TExpression*> TExpression::IncludedExpressions() {
    std::vector<TExpression*> out{this};
    collectOperands(out);
    return out;
}

void TExpression::collectOperands(std::vector<TExpression*>& out) {
    // Pre-order: each operand's children go on the work list backwards, so the first comes off first.
    std::vector<TExpression*> todo;
    auto pushChildren = [&todo](TExpression* e) {
        const size_t at = todo.size();
        e->appendChildren(todo, false);
        // Only the part just added is reversed; the entries before it are operands of outer nodes,
        // already in their right order.
        std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(at), todo.end());
    };
    pushChildren(this);
    while (!todo.empty()) {
        TExpression* e = todo.back();
        todo.pop_back();
        out.push_back(e);
        pushChildren(e);
    }
}

// Destroys trees without recursing into them, so that a very deep expression cannot exhaust the
// call stack. Each node hands its children to pending before it dies. The list must hold no null
// pointers, because every entry is dereferenced.
void FreeExpressions(std::vector<std::unique_ptr<TExpression>>& pending) {
    while (!pending.empty()) {
        // The node is taken out before its children are added: releaseChildren appends to the same
        // vector, which may then move its elements.
        std::unique_ptr<TExpression> e = std::move(pending.back());
        pending.pop_back();
        e->releaseChildren(pending);
    }  // each one goes with nothing left below it
}

TExpressionList::~TExpressionList() { FreeExpressions(items); }

void TExpressionList::releaseAll(std::vector<std::unique_ptr<TExpression>>& out) {
    for (auto& e : items) out.push_back(std::move(e));
    // Moving leaves null pointers behind in items. They have to go, because the destructor passes
    // items to FreeExpressions, which dereferences each entry.
    items.clear();
}

// ---- evaluation -------------------------------------------------------------------------------

TExpression* TExpression::evalStep(TEvalFrame&, const TValue*, const TValue*& out, bool& halted) {
    // The contract of a step: return null with out set when the value is ready, or return the
    // operand that is needed next. When halted is set, neither result may be used. This default
    // suits expressions that give their value in one go.
    out = &getValue(halted);
    return nullptr;
}

// Runs the steps of the expressions; a friend of theirs.
class TEvaluator {
public:
    // Evaluates e by a direct call and falls back on finish when the step asks for an operand. out
    // may still be null after a halt, so it is dereferenced only when the step was completed.
    static const TValue& nested(TExpression* e, int depth, bool& halted) {
        TEvalFrame frame{e, depth};
        const TValue* out = nullptr;
        TExpression* next = e->evalStep(frame, nullptr, out, halted);
        if (next && !halted) return finish(frame, next, halted);
        return halted ? emptyValue : *out;
    }

    // The evaluation at `frame` asked for the operand `next`, which is evaluated from the work list;
    // so is everything below it.
    static const TValue& finish(TEvalFrame& frame, TExpression* next, bool& halted) {
        for (;;) {
            const TValue& operand = byWorkList(next, halted);
            if (halted) return emptyValue;
            const TValue* out = nullptr;
            // The phase in the frame tells the node which operand is being delivered, so the same
            // frame has to be passed in every round.
            next = frame.node->evalStep(frame, &operand, out, halted);
            if (halted) return emptyValue;
            if (!next) return *out;
        }
    }

    // Replaces recursion by a stack of frames: a node that asks for an operand stays on the stack
    // while the operand is evaluated above it. When the operand's frame is popped, its value goes
    // to the frame below, until the root itself is finished.
    static const TValue& byWorkList(TExpression* root, bool& halted) {
        // The frames of every evaluation under way here; one started inside another works above
        // the outer one's.
        thread_local std::vector<TEvalFrame> stack;
        const size_t base = stack.size();
        stack.push_back({root});
        const TValue* operand = nullptr;
        for (;;) {
            const TValue* out = nullptr;
            // Fetched anew in every round, since a push may move the frames in memory.
            TEvalFrame& frame = stack.back();
            TExpression* next = frame.node->evalStep(frame, operand, out, halted);
            if (halted) {
                // The frames of this evaluation are dropped, those of an outer one stay. What has
                // to survive a halt is kept in the nodes, not here.
                stack.resize(base);
                return emptyValue;
            }
            if (next) {
                stack.push_back({next});
                // The new frame has not asked for anything yet, so it must not receive the value
                // last delivered to its parent.
                operand = nullptr;
                continue;
            }
            stack.pop_back();
            if (stack.size() == base) return *out;
            operand = out;
        }
    }
};

const TValue& EmptyValue() { return emptyValue; }

const TValue& TExpression::nestedValue(TExpression* e, int depth, bool& halted) {
    return TEvaluator::nested(e, depth, halted);
}

const TValue& TExpression::finishByWorkList(TEvalFrame& frame, TExpression* next, bool& halted) {
    return TEvaluator::finish(frame, next, halted);
}

// A halted evaluation leaves the nodes with what they evaluated so far: the next attempt goes on
// from there.
const TValue& EvaluateTree(TExpression* root, bool& halted) {
    // Cleared here because steps such as those of the operators set halted only through their
    // operands; a leftover true from the caller would look like a halt.
    halted = false;
    return TEvaluator::nested(root, EvalNestedLevels, halted);
}

const TValue& TOpNot::getValue(bool& halted) { return evaluateTop(this, halted); }
const TValue& TOpBool::getValue(bool& halted) { return evaluateTop(this, halted); }
const TValue& TOpMath::getValue(bool& halted) { return evaluateTop(this, halted); }
const TValue& TOpRelation::getValue(bool& halted) { return evaluateTop(this, halted); }

TConstant::TConstant(std::string value, TType t) : iType(t) {
    leaf = Leaf::constant;
    // Normalised once at construction, so that each later read can hand out the same stored value.
    NormalizeConstant(t, value);
    iValue.assign(value);
}

const TValue& TConstant::getValue(bool& halted) {
    halted = false;
    return iValue;
}

TVarValue::TVarValue(TDeclaration* declaration) : iDeclaration(declaration) { leaf = Leaf::variable; }

TType TVarValue::Resulttype() const { return iDeclaration ? iDeclaration->ValueType() : TType::void_; }

// Returns a reference to the variable's current value, not a snapshot. An operation that still has
// to run a call must therefore copy it first, as takeFirst does. Without a declaration or storage
// the result is the empty value.
const TValue& TVarValue::getValue(bool& halted) {
    halted = false;
    TVariable* v = nullptr;
    if (iDeclaration && iDeclaration->getVariable(v)) return v->TypedValue();
    return emptyValue;
}

// ---- operations -------------------------------------------------------------------------------

TOperation::~TOperation() {
    // Left to the unique_ptr, destruction would recurse once per level of the tree; the work list
    // keeps the depth constant.
    if (!iFirstOperand) return;
    std::vector<std::unique_ptr<TExpression>> pending;
    pending.push_back(std::move(iFirstOperand));
    FreeExpressions(pending);
}

void TOperation::appendChildren(std::vector<TExpression*>& out, bool) {
    if (iFirstOperand) out.push_back(iFirstOperand.get());
}

void TOperation::releaseChildren(std::vector<std::unique_ptr<TExpression>>& out) {
    if (iFirstOperand) out.push_back(std::move(iFirstOperand));
}

void TOperation::cacheTypesBelow() const {
    // The operations below that are not typed yet, parents before children; typed backwards, each
    // finds its operands' types already known.
    std::vector<const TOperation*> order{this};
    // An index is used because order grows inside the loop, which would invalidate iterators. For
    // (a + b) * c it becomes *, + and the types are then set for + before *.
    for (size_t i = 0; i < order.size(); ++i) {
        const TExpression* operands[] = {order[i]->iFirstOperand.get(), order[i]->secondOperandPtr()};
        for (const TExpression* e : operands) {
            auto* op = dynamic_cast<const TOperation*>(e);
            if (op && !op->typesKnown) order.push_back(op);
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->cacheOwnTypes();
}

// Works out the operand types and where calls sit. Operations among the operands must have been
// through this already, since their holdsCall is read here. In x + f() the second operand is not
// pure; in (x + f()) * 2 it is, yet holdsCall is true in both, so an enclosing operation learns of
// the call.
void TOperation::cacheOwnTypes() const {
    const TExpression* first = iFirstOperand.get();
    const TExpression* second = secondOperandPtr();
    auto callIn = [](const TExpression* e) {
        if (!e) return false;
        if (dynamic_cast<const TFunctionValue*>(e)) return true;
        auto* op = dynamic_cast<const TOperation*>(e);
        return op && op->holdsCall;
    };
    t1 = first ? first->Resulttype() : TType::void_;
    t2 = second ? second->Resulttype() : TType::void_;
    secondPure = !callIn(second);
    holdsCall = callIn(first) || !secondPure;
    typesKnown = true;
}

bool TOpNot::isTypeMatch() const { return iFirstOperand && iFirstOperand->Resulttype() == TType::bool_; }

// A missing operand gives true. Nothing is kept in the node across a halt: with a single operand
// there is no finished part to save, and the next attempt asks for it again.
TExpression* TOpNot::evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) {
    if (!iFirstOperand) {
        out = &boolValue(true);
        return nullptr;
    }
    if (frame.phase == 0) {
        operand = operandNow(frame, iFirstOperand.get(), halted);
        if (halted) return nullptr;
        if (!operand) {
            frame.phase = 1;
            return iFirstOperand.get();
        }
    }
    out = &boolValue(!operand->asBool());
    return nullptr;
}

// Letters are lowered in place (A, 65, becomes a, 97), so AND and and mean the same. Both != and
// <> map to ne, and a text that is not in the table leaves the code at other.
TOpBianry::TOpBianry(std::string_view o) : op(o) {
    for (char& c : op)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    static const std::pair<std::string_view, TOpCode> table[] = {
        {"+", TOpCode::add},  {"-", TOpCode::sub},   {"*", TOpCode::mul},  {"/", TOpCode::fdiv},
        {"div", TOpCode::idiv}, {"%", TOpCode::mod}, {"and", TOpCode::and_}, {"or", TOpCode::or_},
        {"==", TOpCode::eq},  {"!=", TOpCode::ne},   {"<", TOpCode::lt},   {">", TOpCode::gt},
        {"<=", TOpCode::le},  {">=", TOpCode::ge},   {"<>", TOpCode::ne}};
    code = TOpCode::other;
    for (const auto& [text, c] : table)
        if (op == text) code = c;
}

// The second operand goes here and the first in the base destructor, which runs afterwards.
TOpBianry::~TOpBianry() {
    if (!iSecondOperand) return;
    std::vector<std::unique_ptr<TExpression>> pending;
    pending.push_back(std::move(iSecondOperand));
    FreeExpressions(pending);
}

bool TOpBianry::isTypeMatch() const {
    if (!iFirstOperand || !iSecondOperand) return false;
    TType a = iFirstOperand->Resulttype(), b = iSecondOperand->Resulttype();
    // Compatibility in one direction is enough, whichever side would have to be converted.
    return a == b || IsTypeCompatible(a, b) || IsTypeCompatible(b, a);
}

void TOpBianry::appendChildren(std::vector<TExpression*>& out, bool withArguments) {
    TOperation::appendChildren(out, withArguments);
    // The second operand is added after the first; collectOperands relies on this to list them
    // from left to right.
    if (iSecondOperand) out.push_back(iSecondOperand.get());
}

void TOpBianry::releaseChildren(std::vector<std::unique_ptr<TExpression>>& out) {
    TOperation::releaseChildren(out);
    if (iSecondOperand) out.push_back(std::move(iSecondOperand));
}

// Fixes the first operand before the second is evaluated. Take x + f() with x = 1, where f sets x
// to 5 and returns 2: the copy makes the sum 3, while a reference to the variable would give 7.
// The copy lies in the node, so it also outlives the frame when the second operand halts.
void TOpBianry::takeFirst(TEvalFrame& frame, const TValue* value, TValue& cache) {
    if (secondPure) {
        // The second operand can neither halt nor change a variable, so the first operand's value
        // can be used where it stands.
        frame.first = value;
    } else {
        cache.assign(*value);
        chached = true;
        frame.first = &cache;
    }
}

// Gets both operands for arithmetic and comparisons. A null return without a halt means that
// frame.first and second are ready; otherwise the returned operand is to be evaluated and
// delivered. Phase 0 has received nothing, phase 1 receives the first operand and phase 2 the
// second.
[[gnu::always_inline]] inline TExpression* TOpBianry::bothOperands(TEvalFrame& frame, const TValue* operand, TValue& cache, const TValue*& second,
                                     bool& halted) {
    if (frame.phase == 0) {
        cacheTypes();
        if (frame.depth > 0) {
            // The usual case, in one go: both operands by nested calls (or in place).
            const TValue* first = &cache;
            // If an earlier attempt halted in the second operand, neither branch below runs and
            // first keeps pointing at the saved copy, so a call in the first operand is not
            // repeated.
            if (secondPure) {
                first = operandNow(frame, iFirstOperand.get(), halted);
            } else if (!chached) {
                cache.assign(*operandNow(frame, iFirstOperand.get(), halted));
                chached = !halted;
            }
            if (halted) return nullptr;
            frame.first = first;
            second = operandNow(frame, iSecondOperand.get(), halted);
            if (halted) return nullptr;
            // Cleared only once the second operand is there; a halt before this point keeps the
            // copy for the next attempt, and a completed evaluation makes the next one read the
            // first operand afresh.
            chached = false;
            return nullptr;
        }
        if (!secondPure && chached) {
            frame.first = &cache;  // an attempt that halted in the second operand got this far
        } else {
            const TValue* first = operandNow(frame, iFirstOperand.get(), halted);
            if (!first) {
                frame.phase = 1;
                return iFirstOperand.get();
            }
            takeFirst(frame, first, cache);
        }
    } else if (frame.phase == 1) {
        takeFirst(frame, operand, cache);
    } else {
        chached = false;
        // frame.first was set in an earlier round and is still in the frame, so only the second
        // operand has to be taken over.
        second = operand;
        return nullptr;
    }
    second = operandNow(frame, iSecondOperand.get(), halted);
    if (!second) {
        frame.phase = 2;
        return iSecondOperand.get();
    }
    chached = false;
    return nullptr;
}

// ---- and, or ----------------------------------------------------------------------------------

bool TOpBool::isTypeMatch() const {
    return iFirstOperand && iSecondOperand && iFirstOperand->Resulttype() == TType::bool_ &&
           iSecondOperand->Resulttype() == TType::bool_;
}

// Does not use bothOperands, because the second operand may have to stay unevaluated. The first is
// reduced to a plain bool in v1; if the second halts, the next attempt finds chached set in phase
// 0 and goes straight to the decision with that bool.
TExpression* TOpBool::evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) {
    if (!iFirstOperand || !iSecondOperand) {
        out = &boolValue(false);
        return nullptr;
    }
    if (frame.phase == 0 && !chached) {
        operand = operandNow(frame, iFirstOperand.get(), halted);
        if (halted) return nullptr;
        if (!operand) {
            frame.phase = 1;
            return iFirstOperand.get();
        }
        // The value came at once, so the code goes on as if it had just been delivered in phase 1.
        frame.phase = 1;
    }
    if (frame.phase == 1) {
        v1 = operand->asBool();
        chached = true;
    }
    if (frame.phase != 2) {
        const bool needSecond = (code == TOpCode::and_ && v1) || (code == TOpCode::or_ && !v1);
        if (!needSecond) {
            chached = false;
            out = &boolValue(code == TOpCode::or_);  // "or" with a true first operand; "and" with a false one
            return nullptr;
        }
        operand = operandNow(frame, iSecondOperand.get(), halted);
        if (halted) return nullptr;
        if (!operand) {
            frame.phase = 2;
            return iSecondOperand.get();
        }
    }
    // The second operand alone decides here: true and x is x, and so is false or x.
    chached = false;
    out = &boolValue(operand->asBool());
    return nullptr;
}

// ---- arithmetic and concatenation -------------------------------------------------------------

TType TOpMath::Resulttype() const { return resultType(firstType(), secondType()); }

TType TOpMath::resultType(TType a, TType b) const { return ops::MathResultType(code, a, b); }

bool TOpMath::isTypeMatch() const {
    if (!iFirstOperand || !iSecondOperand) return false;
    TType a = iFirstOperand->Resulttype(), b = iSecondOperand->Resulttype();
    auto numeric = [](TType t) { return t == TType::int_ || t == TType::vexofloat; };
    if (TOpBianry::isTypeMatch() && numeric(a) && numeric(b)) return true;
    // A string operand is accepted for + alone. This check is what makes the distinction, as
    // MathValue joins strings whatever the operator.
    return code == TOpCode::add && (a == TType::vexostr || b == TType::vexostr);
}

// A missing operand gives zero. The value is kept in the node, so the returned reference holds
// until this node is evaluated again; whoever needs it longer must copy it.
TExpression* TOpMath::evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) {
    if (!iFirstOperand || !iSecondOperand) {
        out = &zeroValue;
        return nullptr;
    }
    const TValue* second = nullptr;
    TExpression* next = bothOperands(frame, operand, v1, second, halted);
    if (next || halted) return next;
    ops::MathValue(code, firstType(), *frame.first, secondType(), *second, result, scratch);
    out = &result;
    return nullptr;
}

// ---- comparisons ------------------------------------------------------------------------------

TExpression* TOpRelation::evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) {
    if (!iFirstOperand || !iSecondOperand) {
        out = &boolValue(false);
        return nullptr;
    }
    const TValue* second = nullptr;
    TExpression* next = bothOperands(frame, operand, v, second, halted);
    if (next || halted) return next;
    // The types were cached by bothOperands in phase 0, before either operand was read, so they
    // can be used here without walking the tree again.
    out = &boolValue(ops::RelationValue(code, firstType(), *frame.first, secondType(), *second, scratch));
    return nullptr;
}

}  // namespace vexo
