// A value of the compiled engine: a slot of fixed type that holds an int, a float or a bool as the
// machine value for as long as its text is the canonical writing of that value, and the text only
// where it is anything else or of another type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "uVcRound.h"
#include "uVcTypes.h"

namespace vexo::vm {

// The language's values are texts (a literal keeps its written form, an overflowing int result is
// written in full, a declared variable holds the empty text), but nearly every int, float and bool
// a program computes is the canonical text of a number or truth value. Such a value lives here as
// that number alone; its text is written only where somebody looks at it (concatenation, a message,
// the variable view). Any other value keeps its text, and beside it what the text reads as in the
// slot's type, so that arithmetic never parses.
struct TSlot {
    // The value read in the slot's type: an int as the 32-bit integer reader reads its text (0 where
    // that fails), a float as the float reader does (0 where that fails), a bool as true or false.
    // Nothing for strings, keys and void.
    union {
        std::int32_t i;
        double d;
        bool b;
        std::uint64_t bits = 0;
    };
    TType type = TType::void_;
    // What s holds (kText / kWritten) and, for strings, what is known of its form.
    mutable std::uint8_t form = kText;
    // A variable has come to be (its declaration ran, or it is a running function's parameter).
    std::uint8_t live = 0;
    // kText: the value's text. kWritten: the canonical text of the machine value, written for
    // somebody who asked. Otherwise left over (its buffer is reused).
    mutable std::string s;

    enum : std::uint8_t {
        kText = 1,       // s is the value; the union holds its reading
        kWritten = 2,    // the machine value, and s already holds its text
        kChecked = 4,    // a string: whether s is in canonical quoted form has been looked at
        kCanonical = 8,  // a string: s is exactly what quoting its content gives
    };

    TSlot() = default;
    explicit TSlot(TType t) : type(t) {}
    // A copy takes the text only where it is the value.
    TSlot(const TSlot& o) : bits(o.bits), type(o.type), form(o.form & ~kWritten), live(o.live) {
        if (o.form & kText) s = o.s;
    }
    TSlot& operator=(const TSlot& o) {
        if (this == &o) return *this;
        bits = o.bits;
        type = o.type;
        live = o.live;
        form = o.form & ~kWritten;
        if (o.form & kText) s = o.s;
        return *this;
    }

    bool isMachine() const { return !(form & kText); }
    // The value's text (for a machine value written now, once).
    const std::string& text() const {
        if (!(form & (kText | kWritten))) writeText();
        return s;
    }
    // The value of `o`, a slot of the same type.
    void assign(const TSlot& o) {
        bits = o.bits;
        if (o.form & kText) {
            if (this != &o) s = o.s;
            form = o.form & ~kWritten;
        } else {
            form = 0;
        }
    }
    // Takes o's text where it is the value, leaving o's unspecified (o is a temporary read once).
    void take(TSlot& o) {
        bits = o.bits;
        if (o.form & kText) {
            if (o.s.empty()) s.clear();  // the empty text of a declared value, or void
            else if (this != &o) s.swap(o.s);
            form = o.form & ~kWritten;
        } else {
            form = 0;
        }
    }

    void setInt(std::int64_t r) {
        if (r >= INT32_MIN && r <= INT32_MAX) [[likely]] {
            i = static_cast<std::int32_t>(r);
            form = 0;
        } else {
            setWideInt(r);
        }
    }
    // x is a float result, not yet rounded; an infinite one raises the overflow fault (before
    // anything is written), as every float operator does.
    void setFloat(double x) {
        if (round15::readBackFast(x, d)) [[likely]]
            form = 0;
        else
            setFloatSlow(x);
    }
    void setBool(bool v) {
        b = v;
        form = 0;
    }
    // Any text, read in the slot's type.
    void setText(std::string_view t);
    void setText(std::string&& t);
    // The empty text, which every declared variable holds until it is assigned.
    void clear() {
        bits = 0;
        s.clear();
        form = kText;
    }
    // A string built in canonical quoted form: `s` already holds it.
    void markCanonicalString() { form = kText | kChecked | kCanonical; }
    // True when a string's text is exactly what quoting its content gives (looked at once).
    bool isCanonicalString() const;

private:
    void writeText() const;
    void setWideInt(std::int64_t r);
    void setFloatSlow(double x);
    void readText();
};

// Converts `src`'s value from type `from` to the type `to` of `dst` as ConvertValue does; false
// (dst holding src's text unconverted) where the types are not compatible.
bool ConvertSlot(const TSlot& src, TType from, TSlot& dst, TType to);

}  // namespace vexo::vm
