// Readers, writers and type rules of VexoCode's value texts.
#include "uVcTypes.h"

#include "uVcRound.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__GLIBC__)
#include <locale.h>
#endif

namespace vexo {

const std::array<std::string_view, TypeCount> TypeNames = {"void", "bool", "int", "float", "string", "key"};
const std::array<std::string_view, TypeCount> TypeRanges = {
    "", "TRUE, FALSE", "-2.147.483.648 .. 2.147.483.647", "5.0 x 10^-324 .. 1.7 x 10^308",
    "Zeichenkette mit \" geklammert", "kNone, kLeft, kRight, kDown, kRotate"};

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equalsLower(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (lowerAscii(text[i]) != lowerWord[i]) return false;
    return true;
}

std::string_view trimControls(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- type rules -------------------------------------------------------------------------------

bool IsTypeCompatible(TType src, TType dst) {
    return src == dst || (src == TType::int_ && dst == TType::vexofloat) || dst == TType::vexostr;
}

bool ConvertValue(TType src, TType dst, std::string& text) {
    if (!IsTypeCompatible(src, dst)) return false;
    if (dst == TType::vexostr && src != TType::vexostr) text = QuoteString(text);
    if (src == TType::int_ && dst == TType::vexofloat && text.find_first_of("xX$") != std::string::npos) {
        // An int in hexadecimal is no float text: it becomes its value, so that it keeps it.
        bool notFloat = false, notInt = false;
        ValueToFloat(text, notFloat);
        std::int32_t v = ValueToInt(text, notInt);
        if (notFloat && !notInt) text = IntToValue(v);
    }
    return true;
}

void NormalizeConstant(TType t, std::string& text) {
    if (t == TType::bool_) text = BoolToValue(ValueToBool(text));
    else if (t == TType::key) text = KeyToValue(ValueToKey(text));
}

TType TypeFromName(std::string_view name, bool& failed) {
    std::string_view n = trimControls(name);
    for (int i = 0; i < TypeCount; ++i) {
        if (equalsLower(n, TypeNames[i])) {
            failed = false;
            return static_cast<TType>(i);
        }
    }
    failed = true;
    return TType::void_;
}

TType TypeOfLiteral(std::string_view text, bool& failed) {
    if (text.empty()) return TType::void_;
    bool f = false;
    ValueToBool(text, f);
    if (!f) { failed = false; return TType::bool_; }
    f = false;
    ValueToKey(text, f);
    if (!f) { failed = false; return TType::key; }
    f = false;
    std::string scratch;
    if (UnquoteStringTo(text, scratch)) { failed = false; return TType::vexostr; }
    if (text[0] == '-' || isDigit(text[0])) {
        f = false;
        ValueToInt(text, f);
        if (!f) { failed = false; return TType::int_; }
        f = false;
        ValueToFloat(text, f);
        if (!f) { failed = false; return TType::vexofloat; }
    }
    failed = true;
    return TType::void_;
}

// ---- bool and key -----------------------------------------------------------------------------

bool ValueToBool(std::string_view text, bool& failed) {
    if (equalsLower(text, "true")) { failed = false; return true; }
    if (equalsLower(text, "false")) { failed = false; return false; }
    failed = true;
    return false;
}

const std::string& BoolToValue(bool b) {
    static const std::string t = "true", f = "false";
    return b ? t : f;
}

namespace {
const std::array<std::string, 5> keyNames = {"kNone", "kLeft", "kRight", "kDown", "kRotate"};
const std::array<std::string_view, 5> keyLower = {"knone", "kleft", "kright", "kdown", "krotate"};
}  // namespace

TKey ValueToKey(std::string_view text, bool& failed) {
    for (size_t i = 0; i < keyLower.size(); ++i) {
        if (equalsLower(text, keyLower[i])) {
            failed = false;
            return static_cast<TKey>(i);
        }
    }
    failed = true;
    return kNone;
}

const std::string& KeyToValue(int k) {
    if (k < 0 || k > 4) return keyNames[0];
    return keyNames[static_cast<size_t>(k)];
}

// ---- numbers ----------------------------------------------------------------------------------

namespace {

// The C++ library's exact conversions of floating point where it has them; elsewhere (the
// WebAssembly build's library) the C library's, which are exact as well. The rounding tests hold
// each build to the same digits.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define VEXO_FLOAT_CHARCONV 1
#endif

// strtod as the C locale reads, whatever the process's locale: a window toolkit sets the user's,
// and a German one takes "1.5" for 1 followed by a stray ".5". The C library of the WebAssembly
// build knows no other decimal point.
double strtodC(const char* text) {
#if defined(__GLIBC__)
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c) return strtod_l(text, nullptr, c);
#endif
    return std::strtod(text, nullptr);
}

// x as d.dddddddddddddde±x, rounded to 15 significant digits by the book; returns the end.
char* writeScientific14(double x, char* buf, std::size_t size) {
#if VEXO_FLOAT_CHARCONV
    return std::to_chars(buf, buf + size, x, std::chars_format::scientific, 14).ptr;
#else
    const int n = std::snprintf(buf, size, "%.14e", x);
    return buf + std::clamp(n, 0, static_cast<int>(size) - 1);
#endif
}

}  // namespace

double ValueToFloat(std::string_view text, bool& failed) {
    // Optional sign, digits with an optional "." or "," separator, optional exponent; nothing else.
    char buf[400];
    size_t n = 0;
    size_t i = 0;
    const size_t len = text.size();
    auto fail = [&]() { failed = true; return 0.0; };
    if (len == 0 || len >= sizeof(buf) - 1) return fail();
    if (text[i] == '+') ++i;
    else if (text[i] == '-') buf[n++] = text[i++];
    size_t digits = 0;
    while (i < len && isDigit(text[i])) { buf[n++] = text[i++]; ++digits; }
    if (i < len && (text[i] == '.' || text[i] == ',')) {
        buf[n++] = '.';
        ++i;
        while (i < len && isDigit(text[i])) { buf[n++] = text[i++]; ++digits; }
    }
    if (digits == 0) return fail();
    if (i < len && (text[i] == 'e' || text[i] == 'E')) {
        buf[n++] = 'e';
        ++i;
        if (i < len && text[i] == '+') ++i;
        else if (i < len && text[i] == '-') buf[n++] = text[i++];
        size_t expDigits = 0;
        while (i < len && isDigit(text[i])) { buf[n++] = text[i++]; ++expDigits; }
        if (expDigits == 0) return fail();
    }
    if (i != len) return fail();
    double v = 0;
    buf[n] = '\0';
#if VEXO_FLOAT_CHARCONV
    auto r = std::from_chars(buf, buf + n, v);
    // Rare: an overflow (not a value of the type) or an underflow (rounds towards zero), told apart
    // by strtod.
    if (r.ec == std::errc::result_out_of_range) v = strtodC(buf);
    else if (r.ec != std::errc() || r.ptr != buf + n) return fail();
#else
    v = strtodC(buf);  // the text is checked above: strtod reads all of it
#endif
    if (std::isinf(v)) return fail();
    failed = false;
    return v;
}

namespace {

// |x| = 0.d1d2…dn × 10^E with n <= 15 and no trailing zeros: the 15-digit rounding, by the book.
void digits15Exact(double ax, char* digits, int& nd, int& E) {
    char buf[64];
    const char* end = writeScientific14(ax, buf, sizeof buf);
    const char* p = buf;
    nd = 0;
    for (; p < end && *p != 'e'; ++p)
        if (isDigit(*p)) digits[nd++] = *p;
    int e10 = 0;
    std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, end, e10);
    E = e10 + 1;
    while (nd > 1 && digits[nd - 1] == '0') --nd;
}

using round15::maxExactPow10;
using round15::pow10d;
using round15::roundingErrorSign;

// The scaled value y = ax × 10^k, rounded, lies in [10^14, 10^15], where a double's step is 1/64 to
// 1/8: every whole number and every half there is a double. So the rounded y tells on which side of
// them the exact value lies, except where it hits a half itself; only then does the exact error of
// the scaling decide.
// Gives the rounded digits as a whole double n, 10^14 <= n <= 10^15, with ax ≈ n × 10^-k.
inline bool roundScaled(double ax, double& n, int& k) {
    if constexpr (FLT_EVAL_METHOD != 0) return false;  // wider intermediates would round twice
    std::uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int b = static_cast<int>(bits >> 52) - 1023;  // 2^b <= ax < 2^(b+1) for normal ax
    // 14 - floor(b × log10(2)) is the scale or one more; from the ends of the range the steps below
    // lead out of it.
    k = std::clamp(14 - ((b * 315653) >> 20), -maxExactPow10, maxExactPow10);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (k > maxExactPow10 || k < -maxExactPow10) return false;
        const double y = k >= 0 ? ax * pow10d[k] : ax / pow10d[-k];
        // The rounded y on an end, 10^14 or 10^15, is as good as inside: the digits come out the same.
        if (y > 1e15) { --k; continue; }
        if (y < 1e14) { ++k; continue; }
        n = round15::roundToWhole(y);
        if (std::fabs(y - n) == 0.5) {  // on a half: the exact value may lie just above or below it
            const int errSign = roundingErrorSign(ax, k, y);
            if (errSign != 0) n = y + 0.5 * errSign;
        }
        return true;
    }
    return false;
}

}  // namespace

bool Round15Digits(double ax, std::uint64_t& r, int& k) {
    double n = 0;
    if (!roundScaled(ax, n, k)) return false;
    r = static_cast<std::uint64_t>(n);
    if (r == 1000000000000000ULL) {  // 999…9.5 and above carry into a new digit
        r /= 10;
        --k;
    }
    return true;
}

namespace {

// Digits of r without trailing zeros, and E with r × 10^-k = 0.digits × 10^E.
void roundedDigits(std::uint64_t r, int k, char* digits, int& nd, int& E) {
    auto res = std::to_chars(digits, digits + 20, r);
    const int n = static_cast<int>(res.ptr - digits);
    E = n - k;
    nd = n;
    while (nd > 1 && digits[nd - 1] == '0') --nd;
}

// The double that the digits read back as.
double digitsValue(bool neg, const char* digits, int nd, int E) {
    std::uint64_t m = 0;
    for (int i = 0; i < nd; ++i) m = m * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    const int k = E - nd;
    double v;
    if (k >= 0 && k <= 22) {
        v = static_cast<double>(m) * pow10d[k];  // exact operands, one rounding: correctly rounded
    } else if (k < 0 && k >= -22) {
        v = static_cast<double>(m) / pow10d[-k];
    } else {
        char buf[48];
        char* p = std::to_chars(buf, buf + 24, m).ptr;
        *p++ = 'e';
        p = std::to_chars(p, buf + sizeof buf - 1, k).ptr;
        *p = '\0';
        // Not from_chars: it leaves v unset where the digits lie beyond the largest double (the
        // 15 digits of a value near it round up past it); strtod reads those as infinite, as
        // ValueToFloat does.
        v = strtodC(buf);
    }
    return neg ? -v : v;
}

void writeDigits(bool neg, const char* digits, int nd, int E, std::string& out) {
    if (neg) out.push_back('-');
    if (E >= -3 && E <= 15) {
        if (E <= 0) {
            out.push_back('0');
            out.push_back('.');
            out.append(static_cast<size_t>(-E), '0');
            out.append(digits, static_cast<size_t>(nd));
        } else {
            for (int k = 0; k < E; ++k) out.push_back(k < nd ? digits[k] : '0');
            if (nd > E) {
                out.push_back('.');
                out.append(digits + E, static_cast<size_t>(nd - E));
            }
        }
    } else {
        out.push_back(digits[0]);
        if (nd > 1) {
            out.push_back('.');
            out.append(digits + 1, static_cast<size_t>(nd - 1));
        }
        out.push_back('E');
        char eb[8];
        auto er = std::to_chars(eb, eb + sizeof eb, E - 1);
        out.append(eb, er.ptr);
    }
}

}  // namespace

void FloatToValue(double x, std::string& out, double& readBack) {
    out.clear();
    readBack = x;
    if (std::isnan(x)) { out = "NAN"; return; }
    if (std::isinf(x)) { out = x < 0 ? "-INF" : "INF"; return; }
    if (x == 0) { out.assign(1, '0'); readBack = 0; return; }
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {  // whole numbers are written in full
        IntToValue(static_cast<std::int64_t>(x), out);
        return;
    }
    const bool neg = x < 0;
    const double ax = neg ? -x : x;
    char digits[24];
    int nd = 0, E = 0;
    std::uint64_t r = 0;
    int k = 0;
    if (Round15Digits(ax, r, k)) roundedDigits(r, k, digits, nd, E);
    else digits15Exact(ax, digits, nd, E);
    if (nd == 1 && digits[0] == '0') { out.assign(1, '0'); readBack = 0; return; }
    writeDigits(neg, digits, nd, E, out);
    readBack = digitsValue(neg, digits, nd, E);
}

void FloatToValue(double x, std::string& out) {
    double readBack;
    FloatToValue(x, out, readBack);
}

double FloatReadBack(double x) {
    double r;
    if (round15::readBackFast(x, r)) return r;
    if (!std::isfinite(x) || x == 0) return x == 0 ? 0.0 : x;
    const double ax = std::fabs(x);
    if (ax < 1e15 && ax == static_cast<double>(static_cast<std::int64_t>(ax))) return x;
    double n = 0;
    int k = 0;
    if (roundScaled(ax, n, k)) {  // n and 10^|k| exact: one correctly rounded operation
        const double v = k >= 0 ? n / pow10d[k] : n * pow10d[-k];
        return x < 0 ? -v : v;
    }
    std::string text;
    double readBack;
    FloatToValue(x, text, readBack);
    return readBack;
}

std::string FloatToValue(double x) {
    std::string s;
    FloatToValue(x, s);
    return s;
}

std::int32_t ValueToInt(std::string_view text, bool& failed) {
    size_t i = 0;
    const size_t len = text.size();
    while (i < len && text[i] == ' ') ++i;
    bool neg = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) { neg = text[i] == '-'; ++i; }
    int base = 10;
    if (i < len && text[i] == '$') { base = 16; ++i; }
    else if (i < len && (text[i] == 'x' || text[i] == 'X')) { base = 16; ++i; }
    else if (i + 1 < len && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) { base = 16; i += 2; }
    if (i >= len) { failed = true; return 0; }
    std::int64_t v = 0;
    for (; i < len; ++i) {
        char c = text[i];
        int d;
        if (isDigit(c)) d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else { failed = true; return 0; }
        v = v * base + d;
        if (v > 0x80000000LL) { failed = true; return 0; }
    }
    if (neg) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) {
        failed = true;
        return 0;
    }
    failed = false;
    return static_cast<std::int32_t>(v);
}

std::int32_t StrToInt(std::string_view text) {
    bool failed = false;
    std::int32_t v = ValueToInt(text, failed);
    if (failed) throw EVexoFault("'" + std::string(text) + "' ist kein gültiger Integerwert");
    return v;
}

void IntToValue(std::int64_t v, std::string& out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.assign(buf, r.ptr);
}

std::string IntToValue(std::int64_t v) {
    std::string s;
    IntToValue(v, s);
    return s;
}

void TValue::writePendingInt() const {
    IntToValue(pending, s);
    intPending = false;
}

void TValue::assignFloat(double x) {
    pendingFloat = x;
    floatPending = true;
    intPending = false;
    d = FloatReadBack(x);
    known = std::isfinite(d) ? kFloat : 0;
}

void TValue::writePendingFloat() const {
    FloatToValue(pendingFloat, s);
    floatPending = false;
}

// ---- strings ----------------------------------------------------------------------------------

bool UnquoteStringTo(std::string_view text, std::string& out) {
    out.clear();
    const size_t n = text.size();
    if (n < 2 || text.front() != '"' || text.back() != '"') return false;
    size_t i = 1;  // 0-based position of the character after the opening quote
    bool closed = false;
    while (!closed && i < n) {
        char c = text[i];
        if (c == '\\') {
            ++i;
            if (i < n) {
                char e = text[i];
                out.push_back(e == 'r' ? '\r' : e == 'n' ? '\n' : e);
            }
        } else if (c == '"') {
            closed = true;
        } else {
            out.push_back(c);
        }
        if (!closed) ++i;
    }
    return closed && i >= n - 1;
}

std::string UnquoteString(std::string_view text, bool& failed) {
    std::string out;
    const size_t n = text.size();
    if (n < 2 || text.front() != '"' || text.back() != '"') {
        failed = true;
        return std::string();
    }
    failed = !UnquoteStringTo(text, out);
    return out;
}

void QuoteStringTo(std::string_view content, std::string& out) {
    out.push_back('"');
    for (char c : content) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out.push_back(c);
        }
    }
    out.push_back('"');
}

bool IsCanonicalString(std::string_view text) {
    const size_t n = text.size();
    if (n < 2 || text.front() != '"' || text.back() != '"') return false;
    for (size_t i = 1; i + 1 < n; ++i) {
        const char c = text[i];
        if (c == '"' || c == '\r' || c == '\n') return false;
        if (c == '\\') {
            if (i + 2 >= n) return false;  // the escape would swallow the closing quote
            const char e = text[++i];
            if (e != '\\' && e != '"' && e != 'r' && e != 'n') return false;
        }
    }
    return true;
}

std::string QuoteString(std::string_view content) {
    std::string out;
    out.reserve(content.size() + 2);
    QuoteStringTo(content, out);
    return out;
}

// ---- ordinal comparison -----------------------------------------------------------------------

namespace {
// Decodes one code point; invalid bytes count as themselves (as the decoder maps them 1:1).
std::uint32_t nextCodePoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra <= 0 || i + static_cast<size_t>(extra) >= s.size()) { ++i; return c; }
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) { ++i; return c; }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}
// The first UTF-16 unit of a code point: supplementary planes sort as surrogates (D800..DBFF).
std::uint32_t utf16Key(std::uint32_t cp, std::uint32_t& second) {
    if (cp >= 0x10000) {
        std::uint32_t v = cp - 0x10000;
        second = 0xDC00 + (v & 0x3FF);
        return 0xD800 + (v >> 10);
    }
    second = 0;
    return cp;
}
}  // namespace

int CompareUtf16Order(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {  // the common case: plain ASCII
            if (ca != cb) return ca < cb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        std::uint32_t sa, sb;
        std::uint32_t ka = utf16Key(nextCodePoint(a, i), sa);
        std::uint32_t kb = utf16Key(nextCodePoint(b, j), sb);
        if (ka != kb) return ka < kb ? -1 : 1;
        if (sa != sb) return sa < sb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace vexo
