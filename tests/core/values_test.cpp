// Value texts: literal classification, readers, writers, conversions.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "uVcTypes.h"

using namespace vexo;

// Pins down how value texts are classified, read, written, quoted, converted and ordered. Tables
// pair an input with its expected result and failure flag, since a failed call still returns a
// value. The later tests send the float writer's text back through the reader and compare the
// numbers exactly, then check that a value object's readings agree with its text.
TEST(Values, TypeOfLiteral) {
    struct Case { const char* text; TType type; bool failed; };
    // An integer too large for 32 bits turns into a float: 2147483647 is still int, 2147483648 is
    // not. A number too large for a double, such as 1e999, fails.
    const Case cases[] = {
        {"TRUE", TType::bool_, false},      {"false", TType::bool_, false},
        {"kLEFT", TType::key, false},       {"krotate", TType::key, false},
        {"\"\"", TType::vexostr, false},    {"\"a\\\"b\"", TType::vexostr, false},
        {"-", TType::void_, true},          {"-5", TType::int_, false},
        {"007", TType::int_, false},        {"0x1F", TType::int_, false},
        {"2147483647", TType::int_, false}, {"2147483648", TType::vexofloat, false},
        {"1.5", TType::vexofloat, false},   {"1,5", TType::vexofloat, false},
        {"-2.5", TType::vexofloat, false},  {"1e3", TType::vexofloat, false},
        {".5", TType::void_, true},         {"+5", TType::void_, true},
        {"abc", TType::void_, true},        {"\"ab\"cd\"", TType::void_, true},
        {"1e", TType::void_, true},         {"inf", TType::void_, true},
        {"1e999", TType::void_, true},
    };
    for (const auto& c : cases) {
        bool failed = false;
        EXPECT_EQ(TypeOfLiteral(c.text, failed), c.type) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
    }
    bool failed = true;  // the empty text leaves the flag alone
    EXPECT_EQ(TypeOfLiteral("", failed), TType::void_);
    EXPECT_TRUE(failed);
}

TEST(Values, IntReader) {
    struct Case { const char* text; std::int32_t value; bool failed; };
    // A failed read gives 0, so only the flag tells "abc" from a real zero. Blanks are accepted
    // before the number but not after it, and "$", "0x" and "X" introduce hexadecimal: "$10" is
    // 16.
    const Case cases[] = {
        {"", 0, true},           {"abc", 0, true},        {"2147483648", 0, true},
        {"-2147483648", INT32_MIN, false}, {"$10", 16, false}, {"0x1f", 31, false},
        {"X10", 16, false},      {"  42", 42, false},     {"42 ", 0, true},
        {"-7", -7, false},       {"007", 7, false},       {"1.5", 0, true},
    };
    for (const auto& c : cases) {
        bool failed = false;
        EXPECT_EQ(ValueToInt(c.text, failed), c.value) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
    }
    EXPECT_THROW(StrToInt("x"), EVexoFault);
}

TEST(Values, FloatWriterAndReader) {
    struct Case { double x; const char* text; };
    // At most 15 significant digits are written and trailing zeros dropped, so 0.1 + 0.2, stored
    // as 0.30000000000000004, becomes "0.3". Plain notation holds for 0.0001 and 999999999999999;
    // 0.00001 and 1e15 switch to an exponent without plus sign or padding.
    const Case cases[] = {
        {100, "100"},   {1e15, "1E15"},        {0.0001, "0.0001"},     {0.00001, "1E-5"},
        {2.0, "2"},     {0.5, "0.5"},          {1.0 / 3, "0.333333333333333"},
        {1.5e-7, "1.5E-7"}, {-2.5e20, "-2.5E20"}, {0.1 + 0.2, "0.3"},  {0, "0"},
        {999999999999999.0, "999999999999999"}, {-0.25, "-0.25"},     {123.456, "123.456"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToValue(c.x), c.text) << c.x;
    bool failed = false;
    EXPECT_DOUBLE_EQ(ValueToFloat("1,25", failed), 1.25);
    EXPECT_FALSE(failed);
    EXPECT_DOUBLE_EQ(ValueToFloat("-1.5E+2", failed), -150);
    // Unlike the int reader, the float reader refuses a leading blank, and returns 0.
    EXPECT_EQ(ValueToFloat(" 1", failed), 0);
    EXPECT_TRUE(failed);
}

#if defined(__GLIBC__)
// A window toolkit sets the user's locale, and a German one writes a decimal comma: the out-of-range
// texts that go through the C library's reader must still read as in the C locale (with the comma,
// "1.5e-400" read as 1 and "1.5e400" as 1 instead of a value too large).
TEST(Values, FloatTextsIgnoreADecimalCommaLocale) {
    const std::string dir = testing::TempDir() + "vexo-komma-locale";
    std::system(("mkdir -p " + dir).c_str());
    std::ofstream(dir + "/komma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    std::system(("localedef -c -i " + dir + "/komma.src " + dir + "/komma >/dev/null 2>&1").c_str());
    // glibc looks for locales under LOCPATH, so it has to be set before setlocale asks for
    // "komma".
    setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "komma")) GTEST_SKIP() << "localedef made no locale with a decimal comma";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    bool failed = true;
    // Too small a number reads as 0 without failing, whereas the one too large below sets the
    // flag.
    EXPECT_EQ(ValueToFloat("1.5e-400", failed), 0.0);
    EXPECT_FALSE(failed);
    ValueToFloat("1.5e400", failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ValueToFloat("2.5e-320", failed), 2.5e-320);
    EXPECT_EQ(FloatToValue(1.5e-300), "1.5E-300");
    EXPECT_EQ(FloatToValue(1.7976931348623157e308), "1.79769313486232E308");
    // The locale belongs to the whole process; left in place, it would change number formatting in
    // the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}
#endif

TEST(Values, QuoteUnquote) {
    for (std::string s : {"", "a\"b", "\\", "x\r\ny", "tab\there", "ümlaut", "\"\\\"\\"}) {
        const std::string q = QuoteString(s);
        // A quoted value has to stay on one line, so line breaks may appear in it only in escaped
        // form.
        EXPECT_EQ(q.find('\r'), std::string::npos);
        EXPECT_EQ(q.find('\n'), std::string::npos);
        bool failed = true;
        EXPECT_EQ(UnquoteString(q, failed), s);
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(QuoteString("\\"), "\"\\\\\"");
    bool failed = false;
    EXPECT_EQ(UnquoteString("\"a\\\"b\"", failed), "a\"b");
    EXPECT_FALSE(failed);
    UnquoteString("\"ab\\\"", failed);  // the escaped quote does not close
    EXPECT_TRUE(failed);
    EXPECT_EQ(UnquoteString("ab\"", failed), "");
    EXPECT_TRUE(failed);
    EXPECT_EQ(UnquoteString("\"ab\"cd\"", failed), "ab");  // late failure keeps what was decoded
    EXPECT_TRUE(failed);
}

TEST(Values, CompatibilityMatrix) {
    // Rows: source; columns: destination; order void bool int float string key.
    const char* rows[] = {"100010", "010010", "001110", "000110", "000010", "000011"};
    // The loop numbers are cast to TType, so the rows depend on the enum's order and must grow
    // with TypeCount. Row 2, "001110", lets an int become int, float or string, but not bool.
    for (int s = 0; s < TypeCount; ++s)
        for (int d = 0; d < TypeCount; ++d)
            EXPECT_EQ(IsTypeCompatible(TType(s), TType(d)), rows[s][d] == '1') << s << "->" << d;
}

TEST(Values, ConvertNormalizeAndNames) {
    std::string t = "5";
    EXPECT_TRUE(ConvertValue(TType::int_, TType::vexofloat, t));
    EXPECT_EQ(t, "5");
    t = "1.5";
    // A refused conversion leaves the text as it was.
    EXPECT_FALSE(ConvertValue(TType::vexofloat, TType::int_, t));
    EXPECT_EQ(t, "1.5");
    t = "true";
    EXPECT_TRUE(ConvertValue(TType::bool_, TType::vexostr, t));
    EXPECT_EQ(t, "\"true\"");
    // A string stays as it is; only other types gain quotes on the way to string.
    t = "\"x\"";
    EXPECT_TRUE(ConvertValue(TType::vexostr, TType::vexostr, t));
    EXPECT_EQ(t, "\"x\"");

    t = "True";
    NormalizeConstant(TType::bool_, t);
    EXPECT_EQ(t, "true");
    t = "KROTATE";
    NormalizeConstant(TType::key, t);
    EXPECT_EQ(t, "kRotate");
    t = "nonsense";
    NormalizeConstant(TType::key, t);
    EXPECT_EQ(t, "kNone");

    bool failed = true;
    EXPECT_EQ(TypeFromName(" Float ", failed), TType::vexofloat);
    EXPECT_FALSE(failed);
    TypeFromName("double", failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(TypeFromName("void", failed), TType::void_);
    EXPECT_FALSE(failed);
    EXPECT_EQ(KeyToValue(9), "kNone");
}

TEST(Values, Utf16Order) {
    EXPECT_LT(CompareUtf16Order("\"a\"", "\"ab\""), 0);   // the closing quote sorts before letters
    // "!" is 0x21 and the quote 0x22, so here the longer text comes first.
    EXPECT_LT(CompareUtf16Order("\"a!\"", "\"a\""), 0);
    EXPECT_LT(CompareUtf16Order("kDown", "kLeft"), 0);
    // U+FF5E (one unit 0xFF5E) sorts above U+1F600 (surrogates 0xD83D 0xDE00) in UTF-16 order,
    // although its code point is lower.
    EXPECT_GT(CompareUtf16Order("\xEF\xBD\x9E", "\xF0\x9F\x98\x80"), 0);
    EXPECT_EQ(CompareUtf16Order("äb", "äb"), 0);
}

// The fast way of writing floats must agree with the rounding to 15 digits done by the book, and the
// reading it reports must be what the text reads back as.
TEST(Values, FloatTextsAgreeWithExactRounding) {
    // "%.14e" prints one digit before the point and 14 after it, 15 in all.
    auto reference = [](double x) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14e", x);
        double r = std::strtod(buf, nullptr);  // the 15-digit rounding of x
        return r;
    };
    // The fixed start repeats the same numbers in every run. It must not be zero, because shifts
    // and xors would then yield nothing but zeros.
    std::uint64_t state = 12345;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int checked = 0;
    for (int k = 0; k < 200000; ++k) {
        double x;
        // Four kinds of number take turns: fractions below 1 scaled by 1e-20 to 1e19, reciprocals,
        // sevenths of both signs, and raw bit patterns covering the whole double range. Patterns
        // that are infinite or not a number skip the round and are not counted.
        switch (k % 4) {
            case 0: x = std::ldexp(static_cast<double>(next() >> 11), -53) * std::pow(10.0, static_cast<int>(next() % 40) - 20); break;
            case 1: x = 1.0 / static_cast<double>((next() % 100000) + 1); break;
            case 2: x = static_cast<double>(static_cast<std::int64_t>(next() % 2000001) - 1000000) / 7.0; break;
            default: {
                std::uint64_t bits = next();
                std::memcpy(&x, &bits, sizeof x);
                if (!std::isfinite(x)) continue;
            }
        }
        std::string text;
        double readBack = 0;
        FloatToValue(x, text, readBack);
        bool failed = false;
        const double parsed = ValueToFloat(text, failed);
        ASSERT_FALSE(failed) << text;
        ASSERT_EQ(parsed, readBack) << text;
        ASSERT_EQ(parsed, reference(x)) << x << " written as " << text;
        ++checked;
    }
    // The first three kinds alone give exactly 150000 checks, so passing this bound needs raw bit
    // patterns among them.
    EXPECT_GT(checked, 150000);
}

// Results keep their numbers and write their texts late; copies and readings must not notice.
TEST(Values, ValueReadingsMatchTheirTexts) {
    TValue f;
    f.assignFloat(1.0 / 3);
    TValue copy;
    copy.assign(f);
    EXPECT_EQ(copy.text(), "0.333333333333333");
    // The reading must equal what the 15-digit text gives, not the slightly different 1.0 / 3 that
    // was assigned.
    EXPECT_EQ(copy.asFloat(), ValueToFloat("0.333333333333333"));
    EXPECT_EQ(copy.asInt(), 0);
    EXPECT_FALSE(copy.asBool());

    TValue whole;
    whole.assignFloat(42.0);
    EXPECT_EQ(whole.asInt(), 42);  // the text "42" reads as an int too
    EXPECT_EQ(whole.text(), "42");

    TValue big;
    // One past the largest 32-bit int: asInt gives 0, as the reader does for that text, while the
    // float reading and the text keep the full number.
    big.assignInt(2147483648LL);
    EXPECT_EQ(big.asInt(), 0);
    EXPECT_EQ(big.asFloat(), 2147483648.0);
    EXPECT_EQ(big.text(), "2147483648");
    big.assign("true");
    EXPECT_TRUE(big.asBool());
    EXPECT_EQ(big.asInt(), 0);
}
