// Decoding and encoding of source files: byte-order marks, UTF-8, UTF-16 and Windows-1252.
#include "uTextCodec.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vexo {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1 control of the same value.
const char32_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Performs no check of its own: callers pass only values up to 0x10FFFF that are no surrogates, or
// the replacement 0xFFFD.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC gives E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at i; false for an invalid one (i is then left unchanged).
bool nextUtf8(std::string_view s, size_t& i, char32_t& cp) {
    // The caller guarantees i < s.size(). The cast matters because a plain char may be signed, and
    // bytes from 0x80 up would then compare as negative.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { cp = c; ++i; return true; }
    int extra;
    // The smallest code point that needs this length; anything below it is an overlong form.
    char32_t min;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return false;
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before it is read.
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        // By now cp holds partial bits, so after a false result callers must set it themselves
        // before using it.
        if ((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms (C0 AF would give 0x2F, below 0x80), values past the end of Unicode,
    // and surrogates, which belong to UTF-16 only.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(extra) + 1;
    return true;
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    char32_t cp;
    while (i < s.size())
        if (!nextUtf8(s, i, cp)) return false;
    return true;
}

std::string utf8Lenient(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    char32_t cp;
    while (i < s.size()) {
        // A failed decode leaves i in place, so the else branch must step on itself. It skips one
        // byte only: a sequence cut short after E2 82 becomes two replacement characters, and a
        // valid character right after a bad byte survives.
        if (nextUtf8(s, i, cp)) appendUtf8(out, cp);
        else { appendUtf8(out, 0xFFFD); ++i; }
    }
    return out;
}

std::string fromUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    out.reserve(s.size());
    // Reads s[i] and s[i + 1]; each call is guarded by a check that i + 1 lies inside the text.
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
    };
    size_t i = 0;
    while (i + 1 < s.size()) {
        char32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
            char32_t u2 = unit(i);
            if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                i += 2;
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD. The unit after an unpaired high one has
        // not been consumed, so the next round reads it as a character of its own.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    if (i < s.size()) appendUtf8(out, 0xFFFD);  // a dangling odd byte
    return out;
}

std::string fromCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // From 0xA0 up, Windows-1252 bytes equal their code points, so only 0x80..0x9F need the
        // table.
        if (c >= 0x80 && c < 0xA0) appendUtf8(out, cp1252High[c - 0x80]);
        else appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes, TTextEncoding& enc) {
    // The marks come before the validity test: EF BB BF is itself valid UTF-8, and the mark would
    // otherwise stay in the text as a character.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        enc = TTextEncoding::utf8Bom;
        return utf8Lenient(bytes.substr(3));
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        enc = TTextEncoding::utf16le;
        return fromUtf16(bytes.substr(2), false);
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        enc = TTextEncoding::utf16be;
        return fromUtf16(bytes.substr(2), true);
    }
    // A single invalid sequence sends the whole file to Windows-1252. Pure ASCII and empty input
    // pass and count as UTF-8 without a mark.
    if (isValidUtf8(bytes)) {
        enc = TTextEncoding::utf8;
        return std::string(bytes);
    }
    enc = TTextEncoding::ansi;
    return fromCp1252(bytes);
}

std::string EncodeText(std::string_view utf8, TTextEncoding enc) {
    std::string out;
    size_t i = 0;
    char32_t cp;
    switch (enc) {
        case TTextEncoding::utf8: return std::string(utf8);
        case TTextEncoding::utf8Bom: return "\xEF\xBB\xBF" + std::string(utf8);
        case TTextEncoding::utf16le:
        case TTextEncoding::utf16be: {
            const bool be = enc == TTextEncoding::utf16be;
            out.append(be ? "\xFE\xFF" : "\xFF\xFE", 2);
            // Writes one 16-bit unit, so larger code points must be split before the call.
            auto put = [&](char32_t u) {
                const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
                if (be) { out.push_back(hi); out.push_back(lo); }
                else { out.push_back(lo); out.push_back(hi); }
            };
            while (i < utf8.size()) {
                if (!nextUtf8(utf8, i, cp)) { cp = 0xFFFD; ++i; }
                if (cp >= 0x10000) {
                    // The reverse of the pairing in fromUtf16: 0x1F600 leaves 0xF600, whose upper
                    // bits 0x3D give D83D and lower bits 0x200 give DE00.
                    put(0xD800 + ((cp - 0x10000) >> 10));
                    put(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    put(cp);
                }
            }
            return out;
        }
        case TTextEncoding::ansi:
            while (i < utf8.size()) {
                if (!nextUtf8(utf8, i, cp)) { cp = '?'; ++i; }
                // Code points 0x80..0x9F are left to the table search, since those bytes mostly
                // stand for other characters. U+20AC is found at index 0 and becomes byte 0x80;
                // what the table lacks becomes '?', so this encoding can lose characters.
                if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out.push_back(static_cast<char>(cp)); continue; }
                char byte = '?';
                for (int k = 0; k < 32; ++k)
                    if (cp1252High[k] == cp) byte = static_cast<char>(0x80 + k);
                out.push_back(byte);
            }
            return out;
    }
    return std::string(utf8);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Skips the LF of a CR LF pair, which would otherwise count as a second break and add
            // an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Only text after the last break is added here: "a\n" gives one line, "a\n\n" gives "a" and an
    // empty one, and empty text gives none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

bool ReadTextFile(const std::string& path, std::vector<std::string>& lines, TTextEncoding& enc, std::string& error) {
    // Binary mode keeps the platform from translating line ends, which would damage UTF-16 data;
    // SplitLines handles each kind of break itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Die Datei " + path + " kann nicht gelesen werden: " + std::strerror(errno);
        return false;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "Fehler beim Lesen der Datei " + path;
        return false;
    }
    // Reached only after the error returns, so a failed read leaves lines and enc as the caller
    // had them.
    lines = SplitLines(DecodeText(bytes, enc));
    return true;
}

}  // namespace vexo
