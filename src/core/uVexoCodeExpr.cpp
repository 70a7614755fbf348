// Expressions: constants, variable values and the operators with their first-operand caches.
#include <cmath>
#include <limits>

#include "uVexoCode.h"

namespace vexo {

namespace {

const std::string emptyText;
const std::string zeroText = "0";

[[noreturn]] void fault(const char* msg) { throw EVexoFault(msg); }

// An operand read as a number: int texts as 32-bit integers, every other type as a double.
double readNumber(TType t, const std::string& text) {
    if (t == TType::int_) return ValueToInt(text);
    return ValueToFloat(text);
}

// Float operands of "div" and "%": rounded half to even, and they must fit 32 bits.
std::int32_t roundToInt32(double x) {
    double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) fault("Fehler bei Bereichsprüfung");
    return static_cast<std::int32_t>(r);
}

void checkDivisor(std::int32_t a, std::int32_t b) {
    if (b == 0) fault("Division durch Null");
    if (a == std::numeric_limits<std::int32_t>::min() && b == -1) fault("Integerüberlauf");
}

double checkedFloat(double r) {
    if (std::isinf(r)) fault("Gleitkommaüberlauf");
    return r;
}

}  // namespace

// ---- TExpression ------------------------------------------------------------------------------

std::vector<TExpression*> TExpression::IncludedExpressions() {
    std::vector<TExpression*> out{this};
    collectOperands(out);
    return out;
}

TConstant::TConstant(std::string value, TType t) : iType(t), iValue(std::move(value)) {
    NormalizeConstant(t, iValue);
}

const std::string& TConstant::getValue(bool& halted) {
    halted = false;
    return iValue;
}

TVarValue::TVarValue(TDeclaration* declaration) : iDeclaration(declaration) {}

TType TVarValue::Resulttype() const { return iDeclaration ? iDeclaration->ValueType() : TType::void_; }

const std::string& TVarValue::getValue(bool& halted) {
    halted = false;
    TVariable* v = nullptr;
    if (iDeclaration && iDeclaration->getVariable(v)) return v->Value();
    return emptyText;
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

void TOperation::collectOperands(std::vector<TExpression*>& out) {
    if (!iFirstOperand) return;
    out.push_back(iFirstOperand.get());
    iFirstOperand->collectOperands(out);
}

bool TOpNot::isTypeMatch() const { return iFirstOperand && iFirstOperand->Resulttype() == TType::bool_; }

const std::string& TOpNot::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand) return BoolToValue(true);
    const std::string& v = iFirstOperand->getValue(halted);
    return BoolToValue(!ValueToBool(v));
}

TOpBianry::TOpBianry(std::string_view o) : op(o) {
    for (char& c : op)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    static const std::pair<std::string_view, OpCode> table[] = {
        {"+", OpCode::add},  {"-", OpCode::sub},   {"*", OpCode::mul},  {"/", OpCode::fdiv},
        {"div", OpCode::idiv}, {"%", OpCode::mod}, {"and", OpCode::and_}, {"or", OpCode::or_},
        {"==", OpCode::eq},  {"!=", OpCode::ne},   {"<", OpCode::lt},   {">", OpCode::gt},
        {"<=", OpCode::le},  {">=", OpCode::ge},   {"<>", OpCode::ne}};
    code = OpCode::other;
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

const std::string& TOpBool::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return BoolToValue(false);
    if (!chached) {
        const std::string& a = iFirstOperand->getValue(halted);
        v1 = ValueToBool(a);
        chached = !halted;
        if (halted) return BoolToValue(false);
    }
    const bool needSecond = (code == OpCode::and_ && v1) || (code == OpCode::or_ && !v1);
    if (!needSecond) {
        chached = false;
        return BoolToValue(code == OpCode::or_);  // "or" with a true first operand; "and" with a false one
    }
    const std::string& b = iSecondOperand->getValue(halted);
    if (halted) return BoolToValue(false);
    chached = false;
    return BoolToValue(ValueToBool(b));
}

// ---- arithmetic and concatenation -------------------------------------------------------------

TType TOpMath::Resulttype() const {
    TType a = iFirstOperand ? iFirstOperand->Resulttype() : TType::void_;
    TType b = iSecondOperand ? iSecondOperand->Resulttype() : TType::void_;
    if (code == OpCode::add && (a == TType::vexostr || b == TType::vexostr)) return TType::vexostr;
    if (code == OpCode::fdiv || a == TType::vexofloat || b == TType::vexofloat) return TType::vexofloat;
    return TType::int_;
}

bool TOpMath::isTypeMatch() const {
    if (!iFirstOperand || !iSecondOperand) return false;
    TType a = iFirstOperand->Resulttype(), b = iSecondOperand->Resulttype();
    auto numeric = [](TType t) { return t == TType::int_ || t == TType::vexofloat; };
    if (TOpBianry::isTypeMatch() && numeric(a) && numeric(b)) return true;
    return code == OpCode::add && (a == TType::vexostr || b == TType::vexostr);
}

const std::string& TOpMath::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return zeroText;
    if (!chached) {
        const std::string& a = iFirstOperand->getValue(halted);
        v1.assign(a);
        chached = !halted;
        if (halted) return zeroText;
    }
    const std::string& second = iSecondOperand->getValue(halted);
    if (halted) return zeroText;
    chached = false;

    TType t1 = iFirstOperand->Resulttype(), t2 = iSecondOperand->Resulttype();

    if (t1 == TType::vexostr || t2 == TType::vexostr) {
        // Concatenation, whatever the operator: both sides as string contents.
        const std::string* a = &v1;
        const std::string* b = &second;
        if (t1 != TType::vexostr) { scratch1.clear(); QuoteStringTo(v1, scratch1); a = &scratch1; }
        if (t2 != TType::vexostr) { scratch2.clear(); QuoteStringTo(second, scratch2); b = &scratch2; }
        UnquoteStringTo(*a, content1);
        UnquoteStringTo(*b, content2);
        content1 += content2;
        result.clear();
        QuoteStringTo(content1, result);
        return result;
    }

    if (t1 != t2) {
        if (IsTypeCompatible(t1, t2)) t1 = t2;
        else if (IsTypeCompatible(t2, t1)) t2 = t1;
    }
    const TType rt = Resulttype();

    if (t1 == TType::int_ && t2 == TType::int_) {
        const std::int32_t a = ValueToInt(v1), b = ValueToInt(second);
        std::int64_t r = 0;
        switch (code) {
            case OpCode::add: r = std::int64_t{a} + b; break;
            case OpCode::sub: r = std::int64_t{a} - b; break;
            case OpCode::mul: {
                r = std::int64_t{a} * b;
                // Beyond 32 bits the product is taken in double precision, as the language defines it.
                if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
                    r = std::llround(static_cast<double>(a) * static_cast<double>(b));
                break;
            }
            case OpCode::fdiv: {
                if (b == 0) fault(a == 0 ? "Ungültige Gleitkommaoperation" : "Gleitkommadivision durch Null");
                FloatToValue(checkedFloat(static_cast<double>(a) / static_cast<double>(b)), result);
                return result;
            }
            case OpCode::idiv: checkDivisor(a, b); r = a / b; break;
            case OpCode::mod: checkDivisor(a, b); r = a % b; break;
            default: r = 0;
        }
        if (rt == TType::int_) IntToValue(r, result);
        else FloatToValue(static_cast<double>(r), result);
        return result;
    }

    const double a = readNumber(t1, v1), b = readNumber(t2, second);
    double r = 0;
    switch (code) {
        case OpCode::add: r = checkedFloat(a + b); break;
        case OpCode::sub: r = checkedFloat(a - b); break;
        case OpCode::mul: r = checkedFloat(a * b); break;
        case OpCode::fdiv:
            if (b == 0) fault(a == 0 ? "Ungültige Gleitkommaoperation" : "Gleitkommadivision durch Null");
            r = checkedFloat(a / b);
            break;
        case OpCode::idiv:
        case OpCode::mod: {
            const std::int32_t ia = roundToInt32(a), ib = roundToInt32(b);
            checkDivisor(ia, ib);
            r = code == OpCode::idiv ? ia / ib : ia % ib;
            break;
        }
        default: r = 0;
    }
    if (rt == TType::int_) IntToValue(static_cast<std::int64_t>(r), result);
    else FloatToValue(r, result);
    return result;
}

// ---- comparisons ------------------------------------------------------------------------------

const std::string& TOpRelation::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return BoolToValue(false);
    if (!chached) {
        const std::string& a = iFirstOperand->getValue(halted);
        v.assign(a);
        chached = !halted;
        if (halted) return BoolToValue(false);
    }
    const std::string& second = iSecondOperand->getValue(halted);
    if (halted) return BoolToValue(false);
    chached = false;

    TType t1 = iFirstOperand->Resulttype(), t2 = iSecondOperand->Resulttype();
    auto numeric = [](TType t) { return t == TType::int_ || t == TType::vexofloat; };
    int cmp = 0;
    if (numeric(t1) && numeric(t2)) {
        if (t1 == TType::int_ && t2 == TType::int_) {
            const std::int32_t a = ValueToInt(v), b = ValueToInt(second);
            cmp = a < b ? -1 : a > b ? 1 : 0;
        } else {
            const double a = readNumber(t1, v), b = readNumber(t2, second);
            if (a == b) cmp = 0;
            else if (a < b) cmp = -1;
            else if (a > b) cmp = 1;
            else return BoolToValue(code == OpCode::ne);  // unordered (not reachable with readable texts)
        }
    } else {
        const std::string* a = &v;
        const std::string* b = &second;
        if (t1 != t2) {
            // The non-string side takes the other's form; the first conversion that works wins.
            scratch1.assign(v);
            scratch2.assign(second);
            if (t1 != TType::vexostr && ConvertValue(t2, t1, scratch2)) b = &scratch2;
            else if (t2 != TType::vexostr && ConvertValue(t1, t2, scratch1)) a = &scratch1;
            else if (ConvertValue(t2, t1, scratch2)) b = &scratch2;
            else if (ConvertValue(t1, t2, scratch1)) a = &scratch1;
        }
        if (code == OpCode::eq) return BoolToValue(*a == *b);
        if (code == OpCode::ne) return BoolToValue(*a != *b);
        cmp = CompareUtf16Order(*a, *b);
    }
    switch (code) {
        case OpCode::eq: return BoolToValue(cmp == 0);
        case OpCode::ne: return BoolToValue(cmp != 0);
        case OpCode::lt: return BoolToValue(cmp < 0);
        case OpCode::gt: return BoolToValue(cmp > 0);
        case OpCode::le: return BoolToValue(cmp <= 0);
        case OpCode::ge: return BoolToValue(cmp >= 0);
        default: return BoolToValue(false);
    }
}

}  // namespace vexo
