// The operators of VexoCode on values: one definition that every engine evaluates with, so that the
// tree walker and the compiled program cannot disagree on a single result or fault.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "uVcTypes.h"

namespace vexo {

// The binary operators, decoded once from their source text.
enum class TOpCode : std::uint8_t { other, add, sub, mul, fdiv, idiv, mod, and_, or_, eq, ne, lt, gt, le, ge };

namespace ops {

[[noreturn]] inline void Fault(const char* msg) { throw EVexoFault(msg); }

inline bool IsNumeric(TType t) { return t == TType::int_ || t == TType::vexofloat; }

// An operand read as a number: int texts as 32-bit integers, every other type as a double.
inline double ReadNumber(TType t, const TValue& v) { return t == TType::int_ ? v.asInt() : v.asFloat(); }

// Float operands of "div" and "%": rounded half to even, and they must fit 32 bits.
inline std::int32_t RoundToInt32(double x) {
    double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) Fault("Fehler bei Bereichsprüfung");
    return static_cast<std::int32_t>(r);
}

inline void CheckDivisor(std::int32_t a, std::int32_t b) {
    if (b == 0) Fault("Division durch Null");
    if (a == std::numeric_limits<std::int32_t>::min() && b == -1) Fault("Integerüberlauf");
}

inline double CheckedFloat(double r) {
    if (std::isinf(r)) Fault("Gleitkommaüberlauf");
    return r;
}

// The result type of + - * / div % on the operand types.
inline TType MathResultType(TOpCode code, TType a, TType b) {
    if (code == TOpCode::add && (a == TType::vexostr || b == TType::vexostr)) return TType::vexostr;
    if (code == TOpCode::fdiv || a == TType::vexofloat || b == TType::vexofloat) return TType::vexofloat;
    return TType::int_;
}

// + - * div % on two ints, exactly ("/" is a float operation, see FloatArith). Beyond 32 bits a
// product is taken in double precision, as the language defines it.
inline std::int64_t IntArith(TOpCode code, std::int32_t a, std::int32_t b) {
    switch (code) {
        case TOpCode::add: return std::int64_t{a} + b;
        case TOpCode::sub: return std::int64_t{a} - b;
        case TOpCode::mul: {
            const std::int64_t r = std::int64_t{a} * b;
            if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
                return std::llround(static_cast<double>(a) * static_cast<double>(b));
            return r;
        }
        case TOpCode::idiv: CheckDivisor(a, b); return a / b;
        case TOpCode::mod: CheckDivisor(a, b); return a % b;
        default: return 0;
    }
}

inline double FloatDivide(double a, double b) {
    if (b == 0) Fault(a == 0 ? "Ungültige Gleitkommaoperation" : "Gleitkommadivision durch Null");
    return CheckedFloat(a / b);
}

// Float operands of "div" and "%": each rounded to a 32-bit integer first.
inline double FloatIntDivision(TOpCode code, double a, double b) {
    const std::int32_t ia = RoundToInt32(a), ib = RoundToInt32(b);
    CheckDivisor(ia, ib);
    return code == TOpCode::idiv ? ia / ib : ia % ib;
}

// + - * / div % with at least one float operand (each read in its own type), not yet rounded to
// the 15 digits of a float value.
inline double FloatArith(TOpCode code, double a, double b) {
    switch (code) {
        case TOpCode::add: return CheckedFloat(a + b);
        case TOpCode::sub: return CheckedFloat(a - b);
        case TOpCode::mul: return CheckedFloat(a * b);
        case TOpCode::fdiv: return FloatDivide(a, b);
        case TOpCode::idiv:
        case TOpCode::mod: return FloatIntDivision(code, a, b);
        default: return 0;
    }
}

// Both operands int.
inline void MathInt(TOpCode code, std::int32_t a, std::int32_t b, TType rt, TValue& result) {
    if (code == TOpCode::fdiv) {
        result.assignFloat(FloatDivide(a, b));
        return;
    }
    const std::int64_t r = IntArith(code, a, b);
    if (rt == TType::int_) result.assignInt(r);
    else result.assignFloat(static_cast<double>(r));
}

// At least one operand float (each already read in its own type).
inline void MathFloat(TOpCode code, double a, double b, TType rt, TValue& result) {
    const double r = FloatArith(code, a, b);
    if (rt == TType::int_) result.assignInt(static_cast<std::int64_t>(r));
    else result.assignFloat(r);
}

// Buffers an evaluation keeps between calls, so that a concatenation in a loop does not allocate.
struct TOpScratch {
    std::string s1, s2, content;
};

// Any operand types the parser accepts: arithmetic, or concatenation where a string takes part.
void MathValue(TOpCode code, TType ta, const TValue& a, TType tb, const TValue& b, TValue& result, TOpScratch& s);

// The comparison outcome for a three-way result.
inline bool RelationOf(TOpCode code, int cmp) {
    switch (code) {
        case TOpCode::eq: return cmp == 0;
        case TOpCode::ne: return cmp != 0;
        case TOpCode::lt: return cmp < 0;
        case TOpCode::gt: return cmp > 0;
        case TOpCode::le: return cmp <= 0;
        case TOpCode::ge: return cmp >= 0;
        default: return false;
    }
}

inline bool RelationInt(TOpCode code, std::int32_t a, std::int32_t b) {
    return RelationOf(code, a < b ? -1 : a > b ? 1 : 0);
}

inline bool RelationFloat(TOpCode code, double a, double b) {
    if (a == b) return RelationOf(code, 0);
    if (a < b) return RelationOf(code, -1);
    if (a > b) return RelationOf(code, 1);
    return code == TOpCode::ne;  // unordered (not reachable with readable texts)
}

// Any operand types: numbers by value, everything else by text.
bool RelationValue(TOpCode code, TType ta, const TValue& a, TType tb, const TValue& b, TOpScratch& s);
// The comparison by text of two operands that are not both numbers.
bool RelationText(TOpCode code, TType ta, const std::string& a, TType tb, const std::string& b, TOpScratch& s);

// Appends an operand of a concatenation in its escaped form (the quoted text without its quotes):
// a string's content as it stands in its text (`canonical`: the text is known to be in the form
// quoting gives, so it is spliced in), any other operand's text as content. `out` begins with the
// opening quote; a piece that would take its content past the longest text raises the fault first.
void AppendContent(bool isString, const std::string& text, bool canonical, std::string& out, std::string& scratch);

}  // namespace ops
}  // namespace vexo
