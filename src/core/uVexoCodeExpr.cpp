// Expressions: constants, variable values and the operators with their first-operand caches.
#include <cmath>
#include <limits>

#include "uVexoCode.h"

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

[[noreturn]] void fault(const char* msg) { throw EVexoFault(msg); }

// An operand read as a number: int texts as 32-bit integers, every other type as a double.
double readNumber(TType t, const TValue& v) { return t == TType::int_ ? v.asInt() : v.asFloat(); }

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
    const bool needSecond = (code == OpCode::and_ && v1) || (code == OpCode::or_ && !v1);
    if (!needSecond) {
        chached = false;
        return boolValue(code == OpCode::or_);  // "or" with a true first operand; "and" with a false one
    }
    const bool b = iSecondOperand->getValue(halted).asBool();
    if (halted) return boolValue(false);
    chached = false;
    return boolValue(b);
}

// ---- arithmetic and concatenation -------------------------------------------------------------

TType TOpMath::Resulttype() const { return resultType(firstType(), secondType()); }

TType TOpMath::resultType(TType a, TType b) const {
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

// Appends the content of an operand in its escaped form (the quoted text without its quotes). A
// non-string operand is quoted first, so its content is its text as it stands.
void TOpMath::appendContent(bool isString, const std::string& text, std::string& out) {
    std::string_view content = text;
    if (isString) {
        if (IsCanonicalString(text)) {  // already in the form quoting gives: splice it
            out.append(text, 1, text.size() - 2);
            return;
        }
        UnquoteStringTo(text, content1);
        content = content1;
    }
    if (content.find_first_of("\\\"\r\n") == std::string_view::npos) {
        out.append(content);
        return;
    }
    std::string quoted = QuoteString(content);
    out.append(quoted, 1, quoted.size() - 2);
}

const TValue& TOpMath::getValue(bool& halted) {
    halted = false;
    if (!iFirstOperand || !iSecondOperand) return zeroValue;
    const TValue* firstValue = evalFirst(v1, halted);
    if (halted) return zeroValue;
    const TValue& second = EvalOperand(iSecondOperand.get(), halted);
    if (halted) return zeroValue;
    chached = false;
    const TValue& first = *firstValue;

    TType ta = firstType(), tb = secondType();
    const TType rt = resultType(ta, tb);

    if (ta == TType::vexostr || tb == TType::vexostr) {
        // Concatenation, whatever the operator: both sides as string contents.
        scratch1.clear();
        scratch1.push_back('"');
        appendContent(ta == TType::vexostr, first.text(), scratch1);
        appendContent(tb == TType::vexostr, second.text(), scratch1);
        scratch1.push_back('"');
        result.swapText(scratch1);
        return result;
    }

    // Each operand is read in its own type: an int widened to float keeps its integer value,
    // also when it is written in hexadecimal, which the float reader does not know.
    const TType readA = ta, readB = tb;
    if (ta != tb) {
        if (IsTypeCompatible(ta, tb)) ta = tb;
        else if (IsTypeCompatible(tb, ta)) tb = ta;
    }

    if (ta == TType::int_ && tb == TType::int_) {
        const std::int32_t a = first.asInt(), b = second.asInt();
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
            case OpCode::fdiv:
                if (b == 0) fault(a == 0 ? "Ungültige Gleitkommaoperation" : "Gleitkommadivision durch Null");
                result.assignFloat(checkedFloat(static_cast<double>(a) / static_cast<double>(b)));
                return result;
            case OpCode::idiv: checkDivisor(a, b); r = a / b; break;
            case OpCode::mod: checkDivisor(a, b); r = a % b; break;
            default: r = 0;
        }
        if (rt == TType::int_) result.assignInt(r);
        else result.assignFloat(static_cast<double>(r));
        return result;
    }

    const double a = readNumber(readA, first), b = readNumber(readB, second);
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
    if (rt == TType::int_) result.assignInt(static_cast<std::int64_t>(r));
    else result.assignFloat(r);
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
    const TValue& first = *firstValue;

    const TType ta = firstType(), tb = secondType();
    auto numeric = [](TType t) { return t == TType::int_ || t == TType::vexofloat; };
    int cmp = 0;
    if (numeric(ta) && numeric(tb)) {
        if (ta == TType::int_ && tb == TType::int_) {
            const std::int32_t a = first.asInt(), b = second.asInt();
            cmp = a < b ? -1 : a > b ? 1 : 0;
        } else {
            const double a = readNumber(ta, first), b = readNumber(tb, second);
            if (a == b) cmp = 0;
            else if (a < b) cmp = -1;
            else if (a > b) cmp = 1;
            else return boolValue(code == OpCode::ne);  // unordered (not reachable with readable texts)
        }
    } else {
        const std::string* a = &first.text();
        const std::string* b = &second.text();
        if (ta != tb) {
            // The non-string side takes the other's form; the first conversion that works wins.
            scratch1.assign(*a);
            scratch2.assign(*b);
            if (ta != TType::vexostr && ConvertValue(tb, ta, scratch2)) b = &scratch2;
            else if (tb != TType::vexostr && ConvertValue(ta, tb, scratch1)) a = &scratch1;
            else if (ConvertValue(tb, ta, scratch2)) b = &scratch2;
            else if (ConvertValue(ta, tb, scratch1)) a = &scratch1;
        }
        if (code == OpCode::eq) return boolValue(*a == *b);
        if (code == OpCode::ne) return boolValue(*a != *b);
        cmp = CompareUtf16Order(*a, *b);
    }
    switch (code) {
        case OpCode::eq: return boolValue(cmp == 0);
        case OpCode::ne: return boolValue(cmp != 0);
        case OpCode::lt: return boolValue(cmp < 0);
        case OpCode::gt: return boolValue(cmp > 0);
        case OpCode::le: return boolValue(cmp <= 0);
        case OpCode::ge: return boolValue(cmp >= 0);
        default: return boolValue(false);
    }
}

}  // namespace vexo
