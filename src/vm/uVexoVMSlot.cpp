// The compiled engine's values: their texts, and texts read back into them.
#include "uVexoVMSlot.h"

#include <cmath>

#include "uVexoOps.h"

namespace vexo::vm {

void TSlot::writeText() const {
    switch (type) {
        case TType::int_: IntToValue(i, s); break;
        case TType::vexofloat: FloatToValue(d, s); break;
        case TType::bool_: s = BoolToValue(b); break;
        default: s.clear(); break;  // not reached: other types always hold their text
    }
    form |= kWritten;
}

void TSlot::setWideInt(std::int64_t r) {
    // Written in full, it reads as 0 in every later operation.
    IntToValue(r, s);
    i = 0;
    form = kText;
}

void TSlot::setFloatSlow(double x) {
    if (std::isinf(x)) ops::Fault("Gleitkommaüberlauf");
    double readBack = 0;
    FloatToValue(x, s, readBack);
    if (std::isfinite(readBack)) {
        d = readBack;
        form = kWritten;
    } else {
        // Rounded to 15 digits a value next to the largest double lies beyond it: the text stays,
        // and reads as what the float reader makes of it.
        form = kText;
        readText();
    }
}

void TSlot::readText() {
    switch (type) {
        case TType::int_: {
            bool failed = false;
            i = ValueToInt(s, failed);
            // The canonical writing of the number it reads as is that number.
            if (!failed) {
                std::string w;
                IntToValue(i, w);
                if (w == s) form = kWritten;
            }
            break;
        }
        case TType::vexofloat: d = ValueToFloat(s); break;
        case TType::bool_: {
            bool failed = false;
            b = ValueToBool(s, failed);
            if (!failed && s == BoolToValue(b)) form = kWritten;
            break;
        }
        default: break;
    }
}

void TSlot::setText(std::string_view t) {
    s.assign(t.data(), t.size());
    form = kText;
    readText();
}

void TSlot::setText(std::string&& t) {
    s = std::move(t);
    form = kText;
    readText();
}

bool TSlot::isCanonicalString() const {
    if (!(form & kChecked)) form |= IsCanonicalString(s) ? kChecked | kCanonical : kChecked;
    return form & kCanonical;
}

bool ConvertSlot(const TSlot& src, TType from, TSlot& dst, TType to) {
    if (from == to) {
        dst.assign(src);
        return true;
    }
    if (!IsTypeCompatible(from, to)) {
        dst.setText(src.text());
        return false;
    }
    if (to == TType::vexostr) {
        const std::string& text = src.text();
        dst.s.clear();
        QuoteStringTo(text, dst.s);
        dst.markCanonicalString();
        return true;
    }
    // int to float: the text stays (5 stays 5), so the number does.
    if (src.isMachine()) {
        dst.d = src.i;
        dst.form = 0;
        return true;
    }
    std::string text = src.s;
    ConvertValue(from, to, text);
    dst.setText(std::move(text));
    return true;
}

}  // namespace vexo::vm
