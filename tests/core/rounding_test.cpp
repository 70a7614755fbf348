// The fast 15-digit rounding against the rounding by the book, on millions of values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "uVcTypes.h"

using namespace vexo;

namespace {

// AddressSanitizer makes every value many times dearer, and so does the reference of the
// WebAssembly build (its C library's exact conversion); the smaller share still sees every kind.
#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
constexpr int randomRounds = 100000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int randomRounds = 100000;
#else
constexpr int randomRounds = 600000;
#endif
#else
constexpr int randomRounds = 600000;
#endif

// |x| rounded to 15 significant digits by the library's exact conversion: the digits as a whole
// number 10^14 <= digits < 10^15 and the power of ten of the first one.
struct Rounded {
    std::uint64_t digits;
    int exponent;
    std::string text;  // d.dddddddddddddde±x
};

Rounded byTheBook(double ax) {
    char buf[64];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    const char* end = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, 14).ptr;
#else
    // The WebAssembly build's C++ library converts no floats; its C library does, exactly.
    const char* end = buf + std::snprintf(buf, sizeof buf, "%.14e", ax);
#endif
    Rounded r{0, 0, std::string(buf, static_cast<std::size_t>(end - buf))};
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.') r.digits = r.digits * 10 + static_cast<std::uint64_t>(*p - '0');
    std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, r.exponent);
    return r;
}

// Infinite where the digits lie beyond the largest double.
double readBack(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

double bitsToDouble(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace

// Every value the fast way decides must get the digits of the exact rounding, and in its range
// (about 1e-8 up to 1e37) it must decide every one; FloatReadBack and the written text must then
// read back as the rounded digits, also outside that range and for whole numbers.
TEST(FloatRounding, FastWayAgreesWithTheBookOnRandomTiesCarriesAndRangeEnds) {
    std::mt19937_64 gen(20261215);
    long checked = 0, decided = 0;
    std::string text;

    auto check = [&](double x) {
        if (!std::isfinite(x) || x == 0) return;
        const double ax = std::fabs(x);
        const Rounded ref = byTheBook(ax);
        std::uint64_t r = 0;
        int k = 0;
        const bool fast = Round15Digits(ax, r, k);
        if (ax >= 1e-8 && ax < 1e37) {
            ASSERT_TRUE(fast) << ref.text;
        }
        if (fast) {
            ++decided;
            ASSERT_EQ(r, ref.digits) << "x = " << ref.text;
            ASSERT_EQ(14 - k, ref.exponent) << "x = " << ref.text;
        }
        const double expected = x < 0 ? -readBack(ref.text) : readBack(ref.text);
        ASSERT_EQ(FloatReadBack(x), expected) << ref.text;
        ++checked;
        if (checked % 8 == 0) {  // the writer is slower; a share of the values is plenty
            double written = 0;
            FloatToValue(x, text, written);
            bool failed = false;
            ASSERT_EQ(written, expected) << ref.text << " written as " << text;
            const double parsed = ValueToFloat(text, failed);
            if (std::isinf(expected)) ASSERT_TRUE(failed) << text;  // as with every too large text
            else ASSERT_EQ(parsed, expected) << ref.text << " written as " << text;
        }
    };
    // A value and its neighbours a few steps up and down.
    auto around = [&](double x, int steps) {
        check(x);
        double up = x, down = x;
        for (int s = 0; s < steps; ++s) {
            up = std::nextafter(up, std::numeric_limits<double>::infinity());
            down = std::nextafter(down, 0.0);
            check(up);
            check(down);
        }
    };

    // Exact ties: y + 1/2 at scale 10^k, that is x = m × 2^-(k+1) with m × 5^k odd and of 16 digits.
    // Only some k have room for such an m below 2^53; the rest fall back to smaller ties.
    for (int k = -2; k <= 21; ++k) {
        for (int n = 0; n < randomRounds / 200; ++n) {
            double x;
            if (k >= 0) {
                std::uint64_t p5 = 1;
                for (int i = 0; i < k; ++i) p5 *= 5;
                const std::uint64_t lo = 200000000000000ULL / p5 + 1, hi = 2000000000000000ULL / p5;
                if (hi <= lo) break;
                std::uint64_t m = lo + gen() % (hi - lo);
                m |= 1;
                x = std::ldexp(static_cast<double>(m), -(k + 1));
            } else {
                // x = (2j + 1) × 10^-k / 2: a 16-digit integer ending in 5 times 10^(-k-1)
                // (the odd part must stay below 2^53 for x to be exact)
                const std::uint64_t span = k == -1 ? 800000000000000ULL : 80000000000000ULL;
                const std::uint64_t j = 100000000000000ULL + gen() % span;
                x = static_cast<double>(2 * j + 1) * 5.0 * (k == -2 ? 10.0 : 1.0);
            }
            around(x, 2);
            around(-x, 1);
        }
    }
    // 999…9.5 carries into a new digit at every scale, and the powers of ten, each with neighbours.
    for (int e = -330; e <= 308; ++e) {
        const std::string nines = "999999999999999.5e" + std::to_string(e - 14);
        const double c = std::strtod(nines.c_str(), nullptr);
        around(c, 3);
        around(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr), 3);
        around(std::strtod(("5e" + std::to_string(e)).c_str(), nullptr), 2);
    }
    // The ends of the fast range and of the doubles.
    for (double x : {1e-8, 1e-7, 1e15, 1e37, std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), -0.0,
                     0.1, 0.3, 1.0 / 3, 2.0 / 3, 123456789012345.6, 4503599627370495.5})
        around(x, 20);
    // Random bit patterns over the whole range, random values in and around the fast range with
    // all 53 bits in use, and short decimals such as arithmetic on money gives.
    std::uniform_int_distribution<int> scale(-10, 38);
    for (int n = 0; n < randomRounds; ++n) {
        check(bitsToDouble(gen()));
        const double unit = std::ldexp(static_cast<double>(gen() >> 11), -53);  // [0, 1)
        check((unit + 0.1) * std::pow(10.0, scale(gen)));
        const double cents = static_cast<double>(static_cast<std::int64_t>(gen() % 2000000) - 1000000);
        check(cents / 100.0 * (n % 2 ? 1.1 : 0.3));
    }
    EXPECT_GT(decided, checked / 2);
}
