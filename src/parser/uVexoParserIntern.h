// Helpers shared by the parser's source files; not part of its public interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "uVexoParser.h"

namespace vexo {

// Blank, tab, line breaks and every other character of code 32 or below.
inline bool isCtl(char c) { return static_cast<unsigned char>(c) <= 32; }

// Follows double-quoted strings while a text is walked from left to right. Inside a string a
// backslash escapes the next character; outside strings a backslash is an ordinary character.
struct TQuoteTracker {
    bool inString = false;
    bool escaped = false;
    void feed(char c) {
        if (inString && c == '\\' && !escaped) {
            escaped = true;
            return;
        }
        if (c == '"' && !escaped) {
            inString = !inString;
            return;
        }
        escaped = false;
    }
};

std::string_view trimView(std::string_view text);
std::string lowerAscii(std::string_view text);
std::string_view firstWordView(std::string_view text);
// The bracket that closes the one at `open` (strings skipped); false when it is never closed.
bool matchingBracket(std::string_view text, std::size_t open, std::size_t& close);
// The first opening bracket outside strings, or npos.
std::size_t firstOpenBracket(std::string_view text);
// The deepest bracket nesting outside strings.
std::size_t maxBracketDepth(std::string_view text);

// ---- what hints are made of ---------------------------------------------------------------------

// Edits (insert, delete, change, swap of two neighbours) from a to b, letter case ignored; limit + 1
// as soon as more than limit are needed.
int EditDistance(std::string_view a, std::string_view b, int limit);
// The one or two candidates nearest to `word` when they are near enough to be what was meant; a
// candidate that differs only in letter case comes alone. Empty when nothing is close.
std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string_view>& candidates);
// The word in German quotation marks.
std::string Quoted(std::string_view word);
// "„a“", "„a“ oder „b“".
std::string QuoteList(const std::vector<std::string>& names);
// Letters, digits and underscores only, at least one.
bool isIdentifierWord(std::string_view word);
// The run of letters, digits and underscores the text begins with.
std::string_view leadingIdentifier(std::string_view text);

}  // namespace vexo
