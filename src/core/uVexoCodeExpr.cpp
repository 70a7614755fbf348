// Expressions: constants, variable values and the operators with their first-operand caches.
#include <cmath>
#include <limits>

#include "uValueLimits.h"
#include "uVexoCode.h"
#include "uVexoOps.h"

namespace vexo {

namespace {

const TValue emptyValue;
const TValue zeroValue("0");
TValue makeBool(bool b) {
    TValue v;
    v.assignBool(b);
    return v;
}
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

void MathValue(TOpCode code, TType ta, const TValue& first, TType tb, const TValue& second, TValue& result,
               TOpScratch& s) {
    if (ta == TType::vexostr || tb == TType::vexostr) {
        // Concatenation, whatever the operator: both sides as string contents.
        s.s1.clear();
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
        MathInt(code, first.asInt(), second.asInt(), rt, result);
        return;
    }
    MathFloat(code, ReadNumber(ta, first), ReadNumber(tb, second), rt, result);
}

void AppendContent(bool isString, const std::string& text, bool canonical, std::string& out, std::string& scratch) {
    std::string_view content = text;
    if (isString) {
        if (canonical) {  // already in the form quoting gives: splice it
            CheckTextLength(out.size() - 1 + text.size() - 2);
            out.append(text, 1, text.size() - 2);
            return;
        }
        UnquoteStringTo(text, scratch);
        content = scratch;
    }
    if (content.find_first_of("\\\"\r\n") == std::string_view::npos) {
        CheckTextLength(out.size() - 1 + content.size());
        out.append(content);
        return;
    }
    std::string quoted = QuoteString(content);
    CheckTextLength(out.size() - 1 + quoted.size() - 2);
    out.append(quoted, 1, quoted.size() - 2);
}

bool RelationValue(TOpCode code, TType ta, const TValue& first, TType tb, const TValue& second, TOpScratch& s) {
    if (IsNumeric(ta) && IsNumeric(tb)) {
        if (ta == TType::int_ && tb == TType::int_) return RelationInt(code, first.asInt(), second.asInt());
        return RelationFloat(code, ReadNumber(ta, first), ReadNumber(tb, second));
    }
    return RelationText(code, ta, first.text(), tb, second.text(), s);
}

bool RelationText(TOpCode code, TType ta, const std::string& first, TType tb, const std::string& second,
                  TOpScratch& s) {
    const std::string* a = &first;
    const std::string* b = &second;
    if (ta != tb) {
        // The non-string side takes the other's form; the first conversion that works wins.
        s.s1.assign(*a);
        s.s2.assign(*b);
        if (ta != TType::vexostr && ConvertValue(tb, ta, s.s2)) b = &s.s2;
        else if (tb != TType::vexostr && ConvertValue(ta, tb, s.s1)) a = &s.s1;
        else if (ConvertValue(tb, ta, s.s2)) b = &s.s2;
        else if (ConvertValue(ta, tb, s.s1)) a = &s.s1;
    }
    if (code == TOpCode::eq) return *a == *b;
    if (code == TOpCode::ne) return *a != *b;
    return RelationOf(code, CompareUtf16Order(*a, *b));
}

}  // namespace ops

// ---- TExpression ------------------------------------------------------------------------------

std::vector<TExpression*> TExpression::IncludedExpressions() {
    std::vector<TExpression*> out{this};
    collectOperands(out);
    return out;
}

TConstant::TConstant(std::string value, TType t) : iType(t) {
    leaf = Leaf::constant;
    NormalizeConstant(t, value);
    iValue.assign(value);
}

const TValue& TConstant::getValue(bool& halted) {
    halted = false;
    return iValue;
}

TVarValue::TVarValue(TDeclaration* declaration) : iDeclaration(declaration) { leaf = Leaf::variable; }

TType TVarValue::Resulttype() const { return iDeclaration ? iDeclaration->ValueType() : TType::void_; }

const TValue& TVarValue::getValue(bool& halted) {
    halted = false;
    TVariable* v = nullptr;
    if (iDeclaration && iDeclaration->getVariable(v)) return v->TypedValue();
    return emptyValue;
}

// ---- operations -------------------------------------------------------------------------------

void TOperation::setLineNumber(int line) {
    TExpression::setLineNumber(line);
    if (iFirstOperand) iFirstOperand->setLineNumber(line);
}

void TOperation::Init() {
    TExpression::Init();
    if (iFirstOperand) iFirstOperand->Init();
}

void TOperation::cacheTypes() const {
    if (typesKnown) return;
    t1 = iFirstOperand ? iFirstOperand->Resulttype() : TType::void_;
    const TExpression* second = secondOperandPtr();
    t2 = second ? second->Resulttype() : TType::void_;
    secondPure = true;
    if (second)
        for (TExpression* e : const_cast<TExpression*>(second)->IncludedExpressions())
            if (dynamic_cast<TFunctionValue*>(e)) secondPure = false;
    typesKnown = true;
}

void TOperation::collectOperands(std::vector<TExpression*>& out) {
    if (!iFirstOperand) return;
    out.push_back(iFirstOperand.get());
    iFirstOperand->collectOperands(out);
}

bool TOpNot::isTypeMatch() const { return iFirstOperand && iFirstOperand->Resulttype() == TType::bool_; }

const TValue& TOpNot::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand) return boolValue(true);
    return boolValue(!iFirstOperand->getValue(halted).asBool());
}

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

bool TOpBianry::isTypeMatch() const {
    if (!iFirstOperand || !iSecondOperand) return false;
    TType a = iFirstOperand->Resulttype(), b = iSecondOperand->Resulttype();
    return a == b || IsTypeCompatible(a, b) || IsTypeCompatible(b, a);
}

void TOpBianry::setLineNumber(int line) {
    TOperation::setLineNumber(line);
    if (iSecondOperand) iSecondOperand->setLineNumber(line);
}

void TOpBianry::Init() {
    TOperation::Init();
    if (iSecondOperand) iSecondOperand->Init();
}

const TValue* TOpBianry::evalFirst(TValue& cache, bool& halted) {
    cacheTypes();
    if (secondPure) {
        // The second operand can neither halt nor change a variable, so the first operand's value
        // can be used where it stands.
        return &EvalOperand(iFirstOperand.get(), halted);
    }
    if (!chached) {
        cache.assign(EvalOperand(iFirstOperand.get(), halted));
        chached = !halted;
    }
    return &cache;
}

void TOpBianry::collectOperands(std::vector<TExpression*>& out) {
    TOperation::collectOperands(out);
    if (!iSecondOperand) return;
    out.push_back(iSecondOperand.get());
    iSecondOperand->collectOperands(out);
}

// ---- and, or ----------------------------------------------------------------------------------

bool TOpBool::isTypeMatch() const {
    return iFirstOperand && iSecondOperand && iFirstOperand->Resulttype() == TType::bool_ &&
           iSecondOperand->Resulttype() == TType::bool_;
}

const TValue& TOpBool::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return boolValue(false);
    if (!chached) {
        v1 = iFirstOperand->getValue(halted).asBool();
        chached = !halted;
        if (halted) return boolValue(false);
    }
    const bool needSecond = (code == TOpCode::and_ && v1) || (code == TOpCode::or_ && !v1);
    if (!needSecond) {
        chached = false;
        return boolValue(code == TOpCode::or_);  // "or" with a true first operand; "and" with a false one
    }
    const bool b = iSecondOperand->getValue(halted).asBool();
    if (halted) return boolValue(false);
    chached = false;
    return boolValue(b);
}

// ---- arithmetic and concatenation -------------------------------------------------------------

TType TOpMath::Resulttype() const { return resultType(firstType(), secondType()); }

TType TOpMath::resultType(TType a, TType b) const { return ops::MathResultType(code, a, b); }

bool TOpMath::isTypeMatch() const {
    if (!iFirstOperand || !iSecondOperand) return false;
    TType a = iFirstOperand->Resulttype(), b = iSecondOperand->Resulttype();
    auto numeric = [](TType t) { return t == TType::int_ || t == TType::vexofloat; };
    if (TOpBianry::isTypeMatch() && numeric(a) && numeric(b)) return true;
    return code == TOpCode::add && (a == TType::vexostr || b == TType::vexostr);
}

const TValue& TOpMath::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return zeroValue;
    const TValue* firstValue = evalFirst(v1, halted);
    if (halted) return zeroValue;
    const TValue& second = EvalOperand(iSecondOperand.get(), halted);
    if (halted) return zeroValue;
    chached = false;
    ops::MathValue(code, firstType(), *firstValue, secondType(), second, result, scratch);
    return result;
}

// ---- comparisons ------------------------------------------------------------------------------

const TValue& TOpRelation::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return boolValue(false);
    const TValue* firstValue = evalFirst(v, halted);
    if (halted) return boolValue(false);
    const TValue& second = EvalOperand(iSecondOperand.get(), halted);
    if (halted) return boolValue(false);
    chached = false;
    return boolValue(ops::RelationValue(code, firstType(), *firstValue, secondType(), second, scratch));
}

}  // namespace vexo
