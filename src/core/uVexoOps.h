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

// Both operands int.
inline void MathInt(TOpCode code, std::int32_t a, std::int32_t b, TType rt, TValue& result) {
    std::int64_t r = 0;
    switch (code) {
        case TOpCode::add: r = std::int64_t{a} + b; break;
        case TOpCode::sub: r = std::int64_t{a} - b; break;
        case TOpCode::mul: {
            r = std::int64_t{a} * b;
            // Beyond 32 bits the product is taken in double precision, as the language defines it.
            if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min())
                r = std::llround(static_cast<double>(a) * static_cast<double>(b));
            break;
        }
        case TOpCode::fdiv:
            if (b == 0) Fault(a == 0 ? "Ungültige Gleitkommaoperation" : "Gleitkommadivision durch Null");
            result.assignFloat(CheckedFloat(static_cast<double>(a) / static_cast<double>(b)));
            return;
        case TOpCode::idiv: CheckDivisor(a, b); r = a / b; break;
        case TOpCode::mod: CheckDivisor(a, b); r = a % b; break;
        default: r = 0;
    }
    if (rt == TType::int_) result.assignInt(r);
    else result.assignFloat(static_cast<double>(r));
}

// At least one operand float (each already read in its own type).
inline void MathFloat(TOpCode code, double a, double b, TType rt, TValue& result) {
    double r = 0;
    switch (code) {
        case TOpCode::add: r = CheckedFloat(a + b); break;
        case TOpCode::sub: r = CheckedFloat(a - b); break;
        case TOpCode::mul: r = CheckedFloat(a * b); break;
        case TOpCode::fdiv:
            if (b == 0) Fault(a == 0 ? "Ungültige Gleitkommaoperation" : "Gleitkommadivision durch Null");
            r = CheckedFloat(a / b);
            break;
        case TOpCode::idiv:
        case TOpCode::mod: {
            const std::int32_t ia = RoundToInt32(a), ib = RoundToInt32(b);
            CheckDivisor(ia, ib);
            r = code == TOpCode::idiv ? ia / ib : ia % ib;
            break;
        }
        default: r = 0;
    }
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

}  // namespace ops
}  // namespace vexo
