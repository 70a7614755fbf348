// Functions and calls: resolution, passing by value and by reference, the two-phase call of a user
// function across steps.
#include <unordered_set>

#include "uVexoCode.h"

namespace vexo {

namespace {
const std::string emptyText;
const std::string resultName = "result";
}  // namespace

// ---- TFunction --------------------------------------------------------------------------------

TFunction::TFunction() : iReturn(std::make_unique<TDeclaration>(TType::void_, resultName)) {
    iReturn->Parent = CodeBlock();
}

TFunction::~TFunction() = default;

TType TFunction::ReturnType() const { return iReturn->ValueType(); }
void TFunction::setReturnType(TType t) { iReturn->setValueType(t); }

// The return value comes first, then the parameters, then the lookup in TCode. A name found early
// hides the same name further on, so a parameter called like the return value is not reached by
// name.
TDeclaration* TFunction::FindDeclaration(std::string_view name) {
    if (name == iReturn->Name()) return iReturn.get();
    if (TDeclaration* p = iParameter.Find(name)) return p;
    return TCode::FindDeclaration(name);
}

// The function offers itself before asking its parent, so code in its body can resolve a call to
// itself; such a call is then refused at run time in TFunctionValue::call. If nothing matches and
// there is no parent, found is null.
bool TFunction::FindFunction(std::string_view name, const std::vector<TTypInfo>& types, TFunction*& found) {
    if (Match(name, types, true)) {
        found = this;
        return true;
    }
    found = nullptr;
    return Parent ? Parent->FindFunction(name, types, found) : false;
}

bool TFunction::FunctionExists(std::string_view name) {
    if (name == iName) return true;
    return Parent ? Parent->FunctionExists(name) : false;
}

// Checks this function's own name and iDeclarations without asking the parent, unlike
// FunctionExists.
bool TFunction::IdentifierExists(std::string_view name) {
    return name == iName || iDeclarations.Find(name) != nullptr;
}

bool TFunction::Match(std::string_view name, const std::vector<TTypInfo>& types, bool allowConversion) const {
    if (name != iName || static_cast<int>(types.size()) != iParameter.Count()) return false;
    for (int i = 0; i < iParameter.Count(); ++i) {
        const TDeclaration* p = iParameter.GetDeclaration(i);
        const TTypInfo& a = types[static_cast<size_t>(i)];
        // Passing by reference must agree even when the types are equal, since it decides whether
        // a value is written back.
        if (p->IsReference() != a.isReference) return false;
        if (p->ValueType() == a.t) continue;
        if (!allowConversion) return false;
        if (!p->IsReference() && IsTypeCompatible(a.t, p->ValueType())) continue;
        // A reference is converted twice, to the parameter type on entry and back to the
        // variable's type at the end, so both directions must be possible. By value, the way in is
        // enough.
        if (p->IsReference() && IsTypeCompatible(a.t, p->ValueType()) && IsTypeCompatible(p->ValueType(), a.t))
            continue;
        return false;
    }
    return true;
}

std::string TFunction::Caption() const {
    std::string s = iName;
    s += iParameter.Caption();
    s += ": ";
    s += TypeName(ReturnType());
    return s;
}

// May return null, for instance when the function's parent is not a program, so callers test the
// result before they report or schedule anything.
TProgram* TFunction::OwnerProgram() const {
    if (iProgram && Parent == iProgram) return iProgram;
    return dynamic_cast<TProgram*>(Parent);
}

void TFunction::checkParamCount(size_t count) {
    if (static_cast<int>(count) != iParameter.Count())
        if (TProgram* prog = OwnerProgram()) prog->Error(0, "Anzahl der Parameter nicht korrekt");
}

std::string TFunction::Execute(TStringList& params, bool& halted) {
    halted = false;
    checkParamCount(params.size());
    return std::string();
}

void TFunction::ExecuteValues(std::vector<TValue>& params, bool& halted, TValue& result) {
    // Built-ins speak texts: hand them the texts and take back what they changed.
    TStringList& texts = textScratch;
    texts.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) texts[i].assign(params[i].text());
    std::string r = Execute(texts, halted);
    // A built-in may change the number of entries. The new count is passed on, and
    // TFunctionValue::call compares it with the number of arguments before writing anything back.
    if (texts.size() != params.size()) params.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] != params[i].text()) params[i].assign(texts[i]);
    // The result takes over the text instead of copying it; r is not needed afterwards.
    result.swapText(r);
}

std::string TFunctionBin::Execute(TStringList& params, bool& halted) {
    // Called for its check of the parameter count; the text it returns is not used.
    TFunction::Execute(params, halted);
    halted = false;
    // The name is passed along, so one handler can serve several functions. Without a handler the
    // result is an empty text.
    return call ? call(Name(), params) : std::string();
}

// Has to be called twice for one call of the function. The first time it sets up the variables,
// queues the body and returns with halted set. Once the body has run, the caller calls again with
// the same params; started is then true, and the result is collected.
void TFunctionCode::ExecuteValues(std::vector<TValue>& params, bool& halted, TValue& result) {
    halted = false;
    checkParamCount(params.size());
    if (!started) {
        // Start an activation: result and parameters become variables, the body goes on the stack.
        started = true;
        halted = true;
        Return()->instantiate(*this);
        for (int i = 0; i < Parameter().Count(); ++i) {
            TVariable* v = Parameter().GetDeclaration(i)->instantiate(*this);
            // The parameter gets its own copy, so changes made by the body reach params only at
            // completion. With too few arguments, the remaining parameters keep the value
            // instantiate gave them.
            if (static_cast<size_t>(i) < params.size()) v->ValueRef().assign(params[static_cast<size_t>(i)]);
        }
        if (TProgram* prog = OwnerProgram()) prog->AddCodeBlock(CodeBlock());
        result.clear();
        return;
    }
    // Complete the activation: hand out the result and the final values of reference parameters.
    started = false;
    if (TVariable* rv = Return()->linkedVariable()) result.assign(rv->TypedValue());
    else result.clear();
    for (int i = 0; i < Parameter().Count() && static_cast<size_t>(i) < params.size(); ++i) {
        TDeclaration* p = Parameter().GetDeclaration(i);
        // Entries passed by value keep what the caller put in, whatever the body did to the
        // parameter.
        if (!p->IsReference()) continue;
        if (TVariable* v = p->linkedVariable()) params[static_cast<size_t>(i)].assign(v->TypedValue());
    }
    // Comes last, after the result and the reference values have been copied out of the
    // activation's variables.
    Finish();
}

// The same two-phase call for callers that work with texts: the first call returns an empty text
// with halted set, and the second one the result.
std::string TFunctionCode::Execute(TStringList& params, bool& halted) {
    std::vector<TValue> values(params.size());
    for (size_t i = 0; i < params.size(); ++i) values[i].assign(params[i]);
    TValue result;
    ExecuteValues(values, halted, result);
    for (size_t i = 0; i < params.size(); ++i) params[i] = values[i].text();
    return result.text();
}

void TFunctionCode::Finish() {
    TCode::Finish();
    // Also resets the flag when the function is finished from elsewhere, so that the next call
    // starts a new activation instead of trying to complete the old one.
    started = false;
}

// ---- TFunctionValue ---------------------------------------------------------------------------

TFunctionValue::TFunctionValue(TFunction* func) : iFunction(func) {}
TFunctionValue::~TFunctionValue() = default;

TType TFunctionValue::Resulttype() const { return iFunction ? iFunction->ReturnType() : TType::void_; }

// Drops the arguments and the ownership left by an interrupted call. The caller is forgotten too
// and has to be set again before errors can be reported with its line.
void TFunctionValue::resetSelf() {
    TExpression::resetSelf();
    paramStack.clear();
    iCaller = nullptr;
    activationOwner = false;
}

void TFunctionValue::appendChildren(std::vector<TExpression*>& out, bool withArguments) {
    // Walks that reset nodes or set line numbers ask for the arguments. The enumeration of
    // operands does not; TCodeBlock::Expressions adds them itself.
    if (!withArguments) return;
    for (int i = 0; i < iExpressionList.Count(); ++i) out.push_back(iExpressionList.GetExpression(i));
}

void TFunctionValue::releaseChildren(std::vector<std::unique_ptr<TExpression>>& out) { iExpressionList.releaseAll(out); }

// A non-null result implies that iCaller is set, which is why the error reports below use
// iCaller->LineNumber() without a further test.
TProgram* TFunctionValue::callerProgram() const {
    TProgram* prog = nullptr;
    if (iCaller && iCaller->GetProgram(prog)) return prog;
    return nullptr;
}

// Collects what does not change from call to call: whether the function has a code body, and which
// arguments are variables to be written back, with their positions. The argument list must be
// complete before the first evaluation, since later additions would be missing from refArgs.
void TFunctionValue::prepare() {
    codeFunction = dynamic_cast<TFunctionCode*>(iFunction);
    refArgs.clear();
    for (int i = 0; i < iExpressionList.Count(); ++i) {
        auto* vv = dynamic_cast<TVarValue*>(iExpressionList.GetExpression(i));
        if (vv && vv->IsReference() && vv->Declaration()) refArgs.emplace_back(i, vv);
    }
    paramStack.reserve(static_cast<size_t>(iExpressionList.Count()));
    prepared = true;
}

const TValue& TFunctionValue::getValue(bool& halted) { return evaluateTop(this, halted); }

TExpression* TFunctionValue::evalStep(TEvalFrame& frame, const TValue* operand, const TValue*& out, bool& halted) {
    if (frame.phase == 0) {
        // Emptied at the start of each attempt, so that a call refused in call() gives an empty
        // result and not that of the previous call.
        result.clear();
        if (!prepared) prepare();
        frame.phase = 1;
    } else {
        acceptArgument(*operand);
    }
    // Arguments evaluated in an earlier, interrupted attempt are not evaluated again.
    for (int i = static_cast<int>(paramStack.size()); i < iExpressionList.Count(); ++i) {
        TExpression* arg = iExpressionList.GetExpression(i);
        const TValue* value = operandNow(frame, arg, halted);
        if (halted) return nullptr;
        if (!value) return arg;
        acceptArgument(*value);
    }
    call(halted);
    out = &result;
    return nullptr;
}

// Stores a copy, so a later argument that changes a variable does not affect this one. The value
// is then converted to the parameter's type; arguments beyond the parameter list are kept
// unconverted.
void TFunctionValue::acceptArgument(const TValue& value) {
    const int i = static_cast<int>(paramStack.size());
    const int paramCount = iFunction ? iFunction->Parameter().Count() : 0;
    paramStack.emplace_back();
    TValue& entry = paramStack.back();
    entry.assign(value);
    if (!iFunction || i >= paramCount) return;
    const TType at = iExpressionList.GetExpression(i)->Resulttype();
    const TType pt = iFunction->Parameter().GetDeclaration(i)->ValueType();
    if (at == pt) return;
    // The conversion works on a copy, so after a failure the entry still has its original text,
    // which the error message quotes.
    scratch.assign(entry.text());
    if (!ConvertValue(at, pt, scratch)) {
        if (TProgram* prog = callerProgram())
            prog->Error(iCaller->LineNumber(), ConversionError("in Funktionsaufruf", at, pt, entry.text()));
    } else if (scratch != entry.text()) {
        entry.assign(scratch);
    }
}

void TFunctionValue::call(bool& halted) {
    halted = false;
    if (!iFunction) {
        paramStack.clear();
        return;
    }
    const int argCount = iExpressionList.Count();
    const int paramCount = iFunction->Parameter().Count();

    // A function has one activation at a time: a call of a function that is already running
    // (recursion, direct or through another function) is reported instead of corrupting it.
    if (codeFunction && codeFunction->isStarted() && !activationOwner) {
        if (TProgram* prog = codeFunction->OwnerProgram())
            prog->Error(iCaller ? iCaller->LineNumber() : iLineNumber,
                        "Rekursiver Aufruf der Funktion " + codeFunction->Name() + " wird nicht unterstützt");
        paramStack.clear();
        return;
    }

    iFunction->ExecuteValues(paramStack, halted, result);
    if (halted) {
        // paramStack is kept on purpose: the second phase writes the final reference values into
        // it, and its size keeps the arguments from being evaluated again.
        activationOwner = true;
        return;
    }
    activationOwner = false;

    if (static_cast<int>(paramStack.size()) == argCount) {
        // The variables are written in argument order. If one variable is passed for two reference
        // parameters that end as 1 and 2, it holds 2 afterwards.
        for (const auto& [i, vv] : refArgs) {
            TVariable* var = nullptr;
            if (!vv->Declaration()->getVariable(var)) continue;
            TValue& entry = paramStack[static_cast<size_t>(i)];
            const TType at = vv->Resulttype();
            // An argument without a matching parameter was never converted on the way in, so its
            // own type is used and no conversion back takes place.
            const TType pt = i < paramCount ? iFunction->Parameter().GetDeclaration(i)->ValueType() : at;
            if (at != pt) {
                scratch.assign(entry.text());
                if (!ConvertValue(pt, at, scratch)) {
                    if (TProgram* prog = callerProgram())
                        prog->Error(iCaller->LineNumber(), ConversionError("bei Funktionsende", pt, at, scratch));
                }
                entry.assign(scratch);
            }
            var->ValueRef().assign(entry);
        }
    } else if (TProgram* prog = callerProgram()) {
        prog->Error(iCaller->LineNumber(), "Funktion " + iFunction->Name() +
                                               ": Anzahl der Rückgabeparameter unterscheidet sich von Anzahl der "
                                               "Funktionsparameter.");
    }
    // An empty list makes the next evaluation of this node start again with its first argument.
    paramStack.clear();
}

// ---- TFunctionCall ----------------------------------------------------------------------------

TFunctionCall::TFunctionCall() = default;
TFunctionCall::~TFunctionCall() = default;

void TFunctionCall::setFunctionValue(std::unique_ptr<TFunctionValue> v) { iFunctionValue = std::move(v); }

void TFunctionCall::setLineNumber(int line) {
    TStatement::setLineNumber(line);
    if (iFunctionValue) iFunctionValue->setLineNumber(line);
}

void TFunctionCall::Init() {
    if (iFunctionValue) iFunctionValue->Init();
}

// Returns false while the called function still has to run; the statement must then be executed
// again to complete the call. The caller is set before the evaluation, because errors are reported
// with its line number.
bool TFunctionCall::Execute() {
    if (!iFunctionValue) return true;
    iFunctionValue->setCaller(this);
    bool halted = false;
    iFunctionValue->getValue(halted);
    return !halted;
}

// ---- enumeration of a block's expressions -----------------------------------------------------

std::vector<TExpression*> TCodeBlock::Expressions() const {
    // Work lists, not recursion: blocks nest 10,000 deep and calls chain through as many functions.
    std::vector<TExpression*> out;
    // Functions whose body has been queued already. Without it, functions that call each other
    // would be queued for ever.
    std::unordered_set<const TFunction*> seen;
    std::vector<const TCodeBlock*> blocks{this};
    std::vector<TExpression*> roots;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const TCodeBlock& block = *blocks[b];
        // Inner blocks are held back until all statements of this block have been read, so the
        // bodies of functions called here come before them in the list.
        std::vector<const TCodeBlock*> nested;
        for (int i = 0; i < block.Count(); ++i) {
            TStatement* s = block.GetStatement(i);
            roots.clear();
            if (auto* a = dynamic_cast<TAssignment*>(s)) roots.push_back(a->Expression());
            else if (auto* d = dynamic_cast<TDeclaration*>(s)) {
                if (d->Assignment()) roots.push_back(d->Assignment()->Expression());
            } else if (auto* c = dynamic_cast<TFunctionCall*>(s)) roots.push_back(c->FunctionValue());
            else if (auto* m = dynamic_cast<TMultiLiner*>(s)) roots.push_back(m->Expression());
            // Each expression, its operands depth-first, and after each call the expressions of its
            // arguments and then of the function it calls, when that is met for the first time.
            while (!roots.empty()) {
                TExpression* e = roots.back();
                roots.pop_back();
                if (!e) continue;
                std::vector<TExpression*> more;
                for (TExpression* x : e->IncludedExpressions()) {
                    out.push_back(x);
                    auto* call = dynamic_cast<TFunctionValue*>(x);
                    if (!call) continue;
                    for (int k = 0; k < call->ExpressionList().Count(); ++k) more.push_back(call->ExpressionList().GetExpression(k));
                    // The body is only queued here. Its expressions are listed when the outer loop
                    // gets to that block, after the blocks queued before it.
                    if (auto* code = dynamic_cast<TFunctionCode*>(call->FunctionRef()); code && seen.insert(code).second)
                        blocks.push_back(code->CodeBlock());
                }
                // Added in reverse, so the first argument comes off first: x + f(1, g(2)) is
                // listed as +, x, f, 1, g, 2.
                roots.insert(roots.end(), more.rbegin(), more.rend());
            }
            if (auto* l = dynamic_cast<TLoop*>(s)) nested.push_back(l->CodeBlock());
            if (auto* c = dynamic_cast<TConditional*>(s)) {
                nested.push_back(c->IfCodeBlock());
                nested.push_back(c->ElseCodeBlock());
            }
        }
        blocks.insert(blocks.end(), nested.begin(), nested.end());
    }
    return out;
}

}  // namespace vexo
