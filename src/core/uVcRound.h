// The rounding of a float result to 15 significant digits, inline, so that an engine's arithmetic
// pays for one scaling, one rounding to a whole number and one scaling back, and no call.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vexo::round15 {

// Exact powers of ten: 10^22 is the largest that a double holds exactly.
inline constexpr int maxExactPow10 = 22;
inline constexpr double pow10d[maxExactPow10 + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Per exponent field of a double: the k with 10^14 <= ax × 10^k < 2 × 10^15 for every ax of that
// binade, that is 14 - floor(e × log10(2)) for 2^e <= ax < 2^(e+1). Where the upper part of the
// binade needs k - 1 instead, both are exact powers of ten and both scale up (1 <= k - 1, k <= 22):
// about 1e-8 <= ax < 1e14. 0 elsewhere (zero, subnormal, large, infinite, NaN).
inline constexpr std::array<std::int8_t, 2048> scaleOfExponent = [] {
    std::array<std::int8_t, 2048> t{};
    for (int field = 1; field < 2047; ++field) {
        const int e = field - 1023;
        // floor(e × log10(2)) for |e| < 1100 (the arithmetic shift floors negative products too)
        const int k = 14 - ((e * 315653) >> 20);
        if (k - 1 >= 1 && k <= maxExactPow10) t[static_cast<std::size_t>(field)] = static_cast<std::int8_t>(k);
    }
    return t;
}();

// The usual case, by table: y = ax × 10^k with 10^14 <= y <= 10^15 for ax = |x| (the rounded y on
// 10^15 is as good as inside: the digits come out the same). Whether the upper part
// of a binade needs one power less is a coin toss for the branch predictor: both products are made
// and one is taken. False where the table has no scale.
inline bool scaleByTable(double x, double& y, int& k) {
    if constexpr (FLT_EVAL_METHOD != 0) return false;  // wider intermediates would round twice
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    k = scaleOfExponent[(bits >> 52) & 0x7FF];
    if (k == 0) return false;
    const double ax = std::fabs(x);
    const double hi = ax * pow10d[k], lo = ax * pow10d[k - 1];
    const bool over = hi > 1e15;
    y = over ? lo : hi;
    k -= over;
    return true;
}

// The exact error a × 10^k - hi of the rounded product hi = a × 10^k. A fused multiply-add gives it
// in one instruction. The baseline x86-64 target has none, and std::fma there is a library call
// (done in software on processors without the instruction); instead both factors are split into
// halves of at most 26 bits, whose partial products are all exact (the halves of the powers of ten
// are worked out at compile time). The split must not be built where the instruction exists: the
// compiler may fuse its multiplications and additions, and then the error comes out wrong.
#if defined(__FMA__) || defined(__aarch64__)
inline double productError(double a, int k, double hi) { return std::fma(a, pow10d[k], -hi); }
#else
struct Halves {
    double hi, lo;
};
constexpr Halves split(double a) {
    const double t = a * 134217729.0;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}
inline constexpr std::array<Halves, maxExactPow10 + 1> pow10Halves = [] {
    std::array<Halves, maxExactPow10 + 1> h{};
    for (int k = 0; k <= maxExactPow10; ++k) h[static_cast<std::size_t>(k)] = split(pow10d[k]);
    return h;
}();
inline double productError(double a, int k, double hi) {
    const Halves x = split(a), y = pow10Halves[static_cast<std::size_t>(k)];
    return ((x.hi * y.hi - hi) + x.lo * y.hi + x.hi * y.lo) + x.lo * y.lo;
}
#endif

// The sign (-1, 0 or +1) of what the rounding left out of y = ax × 10^k, for |k| <= 22 and y in
// 10^14..10^15, where nothing under- or overflows. For k < 0 it is the sign of the exact remainder
// of the division: ax = y × 10^-k + rest.
inline int roundingErrorSign(double ax, int k, double y) {
    double err;
    if (k >= 0) {
        err = productError(ax, k, y);
    } else {
        const double hi = y * pow10d[-k];
        err = (ax - hi) - productError(y, -k, hi);  // ax - hi is exact: they are so close
    }
    return (err > 0) - (err < 0);
}

// y rounded to a whole number, to nearest, on a half of the rounded y to even: adding 2^52 leaves
// no bits below the point, so the hardware rounds. Where y is a half, the exact ax × 10^k may lie
// just above or below it; the caller decides that case apart.
inline double roundToWhole(double y) {
    constexpr double shift = 4503599627370496.0;  // 2^52
    return (y + shift) - shift;
}

// FloatReadBack(x), that is x rounded to 15 significant digits and read back, for most x (whole
// numbers below 10^15, and about 1e-8 <= |x| < 1e14): one correctly rounded scaling up, one rounding to a whole number, one
// correctly rounded scaling back; no text. False (r untouched) for the rest, which FloatReadBack
// decides the general way.
inline bool readBackFast(double x, double& r) {
    // A whole number below 10^15 is written in full: it is its own rounding (and a zero is +0, as
    // the text "0" reads back). Counters and halves of them are often whole.
    if (const double ax = std::fabs(x); ax < 1e15 && roundToWhole(ax) == ax) {
        r = x + 0.0;
        return true;
    }
    double y;
    int k;
    if (!scaleByTable(x, y, k)) return false;
    double n = roundToWhole(y);
    // On a half: the exact product decides (a result halved, as in (a + b) / 2, lands here often).
    // An exact half rounds to even, as roundToWhole did.
    if (std::fabs(y - n) == 0.5) [[unlikely]] {
        const int errSign = roundingErrorSign(std::fabs(x), k, y);
        if (errSign != 0) n = y + 0.5 * errSign;
    }
    r = std::copysign(n / pow10d[k], x);
    return true;
}

}  // namespace vexo::round15
