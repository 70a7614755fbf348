// Value types of VexoCode: every run-time value is a text in the canonical form of its type.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexo {

// The six value types. The C++ keywords get a trailing underscore.
enum class TType : std::uint8_t { void_ = 0, bool_ = 1, int_ = 2, vexofloat = 3, vexostr = 4, key = 5 };

// The last game key the player pressed.
enum TKey : std::uint8_t { kNone = 0, kLeft = 1, kRight = 2, kDown = 3, kRotate = 4 };

inline constexpr int TypeCount = 6;

// Display names, the only form of a type name users ever see.
extern const std::array<std::string_view, TypeCount> TypeNames;
// Value ranges, shown by the help window.
extern const std::array<std::string_view, TypeCount> TypeRanges;

inline std::string_view TypeName(TType t) { return TypeNames[static_cast<int>(t)]; }

// The one fault the interpreter raises (arithmetic faults, a text that is not an integer).
// It carries the German text the user sees.
class EVexoFault : public std::runtime_error {
public:
    explicit EVexoFault(const std::string& msg) : std::runtime_error(msg) {}
};

// ---- type rules -------------------------------------------------------------------------------

// Same type, int to float, anything to string.
bool IsTypeCompatible(TType src, TType dst);
// Returns IsTypeCompatible(src, dst); quotes the text when it becomes a string.
bool ConvertValue(TType src, TType dst, std::string& text);
// Canonical spelling of bool and key constants.
void NormalizeConstant(TType t, std::string& text);
TType TypeFromName(std::string_view name, bool& failed);
// Classifies a source token as a literal; `failed` is left alone for the empty text.
TType TypeOfLiteral(std::string_view text, bool& failed);

// ---- readers and writers ----------------------------------------------------------------------

bool ValueToBool(std::string_view text, bool& failed);
inline bool ValueToBool(std::string_view text) { bool f = false; return ValueToBool(text, f); }
const std::string& BoolToValue(bool b);

TKey ValueToKey(std::string_view text, bool& failed);
inline TKey ValueToKey(std::string_view text) { bool f = false; return ValueToKey(text, f); }
const std::string& KeyToValue(int k);

double ValueToFloat(std::string_view text, bool& failed);
inline double ValueToFloat(std::string_view text) { bool f = false; return ValueToFloat(text, f); }
std::string FloatToValue(double x);
// Writes into `out`, reusing its buffer.
void FloatToValue(double x, std::string& out);
// Also gives the double that the written text reads back as (ValueToFloat of it).
void FloatToValue(double x, std::string& out, double& readBack);
// Only the double that FloatToValue(x) reads back as: x rounded to 15 significant digits.
double FloatReadBack(double x);
// The same rounding as digits, for 0 < ax: ax = r × 10^-k rounded, with 10^14 <= r < 10^15. Decides
// in plain double arithmetic for about 1e-8 <= ax < 1e37; false elsewhere (FloatToValue then
// rounds the slow exact way).
bool Round15Digits(double ax, std::uint64_t& r, int& k);

std::string UnquoteString(std::string_view text, bool& failed);
inline std::string UnquoteString(std::string_view text) { bool f = false; return UnquoteString(text, f); }
// Decodes into `out` (cleared first); returns false where UnquoteString would fail.
bool UnquoteStringTo(std::string_view text, std::string& out);
std::string QuoteString(std::string_view content);
// True when `text` is exactly what QuoteString gives for its content.
bool IsCanonicalString(std::string_view text);
// Appends the quoted form of `content` to `out`.
void QuoteStringTo(std::string_view content, std::string& out);

// The standard integer reader: optional leading blanks, optional sign, decimal digits, or hex digits
// after "0x", "0X", "x", "X" or "$". Must fit 32 bits signed; a failure reads as 0.
std::int32_t ValueToInt(std::string_view text, bool& failed);
inline std::int32_t ValueToInt(std::string_view text) { bool f = false; return ValueToInt(text, f); }
// Same reader, but a failure raises EVexoFault with the platform's German conversion text.
std::int32_t StrToInt(std::string_view text);
std::string IntToValue(std::int64_t v);
void IntToValue(std::int64_t v, std::string& out);

// A value text together with what it reads as, remembered so that a loop does not parse the same
// text again and again. The text is the value; the numbers are only a cache of its readings. The
// text of an int result is written only when somebody asks for it.
class TValue {
public:
    TValue() = default;
    explicit TValue(std::string text) : s(std::move(text)) {}

    const std::string& text() const {
        if (intPending) writePendingInt();
        else if (floatPending) writePendingFloat();
        return s;
    }
    void assign(std::string_view t) {
        s.assign(t.data(), t.size());
        intPending = floatPending = false;
        known = 0;
    }
    void assign(const TValue& v) {
        if (this == &v) return;
        if (v.intPending) pending = v.pending;
        else if (v.floatPending) pendingFloat = v.pendingFloat;
        else s.assign(v.s);
        intPending = v.intPending;
        floatPending = v.floatPending;
        known = v.known; i = v.i; d = v.d; bv = v.bv;
    }
    // The empty text.
    void clear() {
        s.clear();
        intPending = floatPending = false;
        known = 0;
    }
    // Takes the text from `t`; `t` receives scratch.
    void swapText(std::string& t) {
        s.swap(t);
        intPending = floatPending = false;
        known = 0;
    }
    // The int result of arithmetic, written in full (it may lie outside 32 bits and then reads as 0).
    void assignInt(std::int64_t r) {
        pending = r;
        intPending = true;
        floatPending = false;
        const bool fits = r >= INT32_MIN && r <= INT32_MAX;
        i = fits ? static_cast<std::int32_t>(r) : 0;
        d = static_cast<double>(r);  // the nearest double, as reading the decimal text gives
        bv = false;
        known = kInt | kFloat | kBool;
    }
    void assignFloat(double x);
    void assignBool(bool b) {
        s = BoolToValue(b);
        intPending = floatPending = false;
        known = kBool;
        bv = b;
    }

    // ValueToInt, ValueToFloat and ValueToBool of the text, failures reading as 0 and false.
    std::int32_t asInt() const {
        if (!(known & kInt)) { i = ValueToInt(text()); known |= kInt; }
        return i;
    }
    double asFloat() const {
        if (!(known & kFloat)) { d = ValueToFloat(text()); known |= kFloat; }
        return d;
    }
    bool asBool() const {
        if (!(known & kBool)) { bv = ValueToBool(text()); known |= kBool; }
        return bv;
    }
    // The value as the standard integer reader reads its text; false where that reader fails.
    bool readInt(std::int32_t& v) const {
        if (intPending) {
            if (pending < INT32_MIN || pending > INT32_MAX) return false;
            v = static_cast<std::int32_t>(pending);
            return true;
        }
        bool failed = false;
        v = ValueToInt(text(), failed);
        return !failed;
    }
    // IsCanonicalString of the text, remembered; a text built in canonical form is marked so.
    bool isCanonicalString() const {
        if (!(known & kStrChecked)) known |= IsCanonicalString(text()) ? kStrChecked | kStrCanonical : kStrChecked;
        return known & kStrCanonical;
    }
    void markCanonicalString() { known |= kStrChecked | kStrCanonical; }

private:
    void writePendingInt() const;
    void writePendingFloat() const;
    enum : std::uint8_t { kInt = 1, kFloat = 2, kBool = 4, kStrChecked = 8, kStrCanonical = 16 };
    mutable std::string s;
    mutable bool intPending = false;
    mutable bool floatPending = false;
    mutable std::uint8_t known = 0;
    mutable bool bv = false;
    mutable std::int32_t i = 0;
    mutable double d = 0;
    std::int64_t pending = 0;
    double pendingFloat = 0;
};

// Ordinal comparison of two UTF-8 texts in the order of their UTF-16 code units (<0, 0, >0).
int CompareUtf16Order(std::string_view a, std::string_view b);

}  // namespace vexo
