// Scanning routines of the parser: trimming, comments and directives, words, brackets, operators.
#include <algorithm>
#include <array>
#include <cctype>

#include "uVexoParserIntern.h"

namespace vexo {

namespace {

// Both keyword lists, upper case; words are compared without regard to case.
constexpr std::array<std::string_view, 8> BlockKeywords = {
    "ELSE", "ELSEIF", "ENDFUNCTION", "ENDIF", "ENDWHILE", "FUNCTION", "IF", "WHILE"};
// Both arrays must stay in ascending order, because inList searches them by bisection: a word
// added out of place may not be found, or may hide others. Every block keyword stands in this list
// too.
constexpr std::array<std::string_view, 13> ReservedWords = {
    "AND", "DIV", "ELSE", "ELSEIF", "ENDFUNCTION", "ENDIF", "ENDWHILE",
    "FUNCTION", "IF", "NOT", "OR", "REF", "WHILE"};

template <std::size_t N>
bool inList(const std::array<std::string_view, N>& list, std::string_view word) {
    // The search needs a case-folded copy, since the lists are upper case and the comparison is
    // exact. The word is not trimmed here, so a blank at either end makes it unknown.
    std::string up(word);
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::binary_search(list.begin(), list.end(), std::string_view(up));
}

// Tests ASCII ranges directly, independent of the locale; a byte of a multi-byte UTF-8 character
// therefore ends a name.
bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The result points into the caller's text and lives no longer than that. For a text of blanks
// alone, b runs up to e, the second loop does nothing, and the view is empty.
std::string_view trimView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isCtl(text[b])) ++b;
    while (e > b && isCtl(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(trimView(text)); }

std::string lowerAscii(std::string_view text) {
    std::string s(text);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a byte
    // above 127 has where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t findComment(std::string_view text) {
    TQuoteTracker q;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test comes before feed, so it sees the quote state left by the characters before i.
        // In a "//" // b the slashes at 3 and 4 are inside the string and the result is 7.
        if (!q.inString && text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') return i;
        q.feed(text[i]);
    }
    return std::string_view::npos;
}

// Trims the text even when it holds no comment; the result says only whether one was cut off.
bool stripComment(std::string& text) {
    std::size_t p = findComment(text);
    if (p != std::string::npos) text.erase(p);
    text = Trim(text);
    return p != std::string::npos;
}

bool isCommentLine(std::string_view line) {
    std::string_view t = trimView(line);
    return t.size() >= 2 && t[0] == '/' && t[1] == '/';
}

bool parseDirective(std::string_view line, bool& softmode) {
    // Only a comment can hold a directive, so "//!" inside a string literal is plain text.
    std::size_t p = findComment(line);
    if (p == std::string_view::npos) return false;
    std::string_view comment = line.substr(p);
    if (comment.find("//!") == std::string_view::npos) return false;
    // softmode keeps its value unless the comment names soft: "//!soft=1" sets it, "//!soft=0"
    // clears it, and another "//!" comment returns true without touching it.
    if (comment.find("//!soft=") != std::string_view::npos)
        softmode = comment.find("//!soft=1") != std::string_view::npos;
    return true;
}

// Cuts at the first space and trims afterwards, so the text has to come without leading spaces: "
// if x" gives an empty word.
std::string_view firstWordView(std::string_view text) {
    std::size_t p = text.find(' ');
    return trimView(p == std::string_view::npos ? text : text.substr(0, p));
}

std::string firstWord(std::string_view text) { return std::string(firstWordView(text)); }

bool isBlockKeyword(std::string_view word) { return inList(BlockKeywords, word); }

bool isReservedWord(std::string_view word) { return inList(ReservedWords, word); }

// Decides by exclusion: a name is valid when it is no reserved word, holds no space or comma, and
// is refused both as a type name and as a literal. Failure of the two lookups is thus the wanted
// outcome.
bool isValidIdentifier(std::string_view name) {
    std::string_view t = trimView(name);
    if (isReservedWord(t)) return false;
    if (t.find(' ') != std::string_view::npos || t.find(',') != std::string_view::npos) return false;
    bool failed = false;
    TypeFromName(t, failed);
    if (!failed) return false;
    // Reset so that the failure of the type lookup just made is not mistaken for one of the
    // literal check.
    failed = false;
    TypeOfLiteral(t, failed);
    return failed;
}

// Finds the leftmost op outside strings and brackets; for "+" in (a+b)+c it gives start 5 and
// behind 6. The match is plain text, so a word operator is also found inside a longer word unless
// op carries its own delimiters. Without a match, start and behind stay unchanged.
bool findOperator(std::string_view text, std::string_view op, std::size_t& start, std::size_t& behind) {
    TQuoteTracker q;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An opening quote is still seen with inString false, so quotes and brackets are excluded
        // by hand. Near the end compare takes only the characters left, so a partial operator does
        // not match.
        if (!q.inString && depth == 0 && c != '"' && c != '(' && c != ')' &&
            text.compare(i, op.size(), op) == 0) {
            start = i;
            behind = i + op.size();
            return true;
        }
        if (!q.inString) {
            if (c == '(') ++depth;
            else if (c == ')') --depth;
        }
        q.feed(c);
    }
    return false;
}

// The index open must be that of a bracket outside any string, because the quote tracker starts
// afresh behind it. For f(a(b)c) with open 1, the inner pair takes depth to 2 and back, and close
// becomes 7.
bool matchingBracket(std::string_view text, std::size_t open, std::size_t& close) {
    TQuoteTracker q;
    int depth = 1;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (!q.inString) {
            if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) {
                close = i;
                return true;
            }
        }
        q.feed(c);
    }
    return false;
}

std::size_t firstOpenBracket(std::string_view text) {
    TQuoteTracker q;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!q.inString && text[i] == '(') return i;
        q.feed(text[i]);
    }
    return std::string_view::npos;
}

// Takes the first bracket group out of text: "foo(1, 2)" gives contents "1, 2" and, with
// deleteGroup, leaves "foo". It returns false only for a group that is never closed; text and
// followsNothing are then left as they were.
bool extractBrackets(std::string& text, std::string& contents, bool deleteGroup, bool* followsNothing) {
    std::size_t open = firstOpenBracket(text);
    // No bracket at all counts as success with empty contents; followsNothing then tells whether
    // the whole text is blank.
    if (open == std::string::npos) {
        contents.clear();
        if (followsNothing) *followsNothing = trimView(text).empty();
        text = Trim(text);
        return true;
    }
    std::size_t close = 0;
    if (!matchingBracket(text, open, close)) {
        contents.clear();
        return false;
    }
    contents = Trim(std::string_view(text).substr(open + 1, close - open - 1));
    // Must run before the erase, since close is an index into the unshortened text.
    if (followsNothing) *followsNothing = trimView(std::string_view(text).substr(close + 1)).empty();
    if (deleteGroup) text.erase(open, close - open + 1);
    text = Trim(text);
    return true;
}

bool endsWithAny(std::string_view text, const std::vector<std::string_view>& tails) {
    if (text.empty()) return false;
    for (std::string_view t : tails)
        if (text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0) return true;
    return false;
}

std::size_t maxBracketDepth(std::string_view text) {
    TQuoteTracker q;
    std::size_t depth = 0, deepest = 0;
    for (char c : text) {
        if (!q.inString) {
            // A surplus closing bracket is ignored at depth 0, where the unsigned counter would
            // otherwise wrap round.
            if (c == '(') deepest = std::max(deepest, ++depth);
            else if (c == ')' && depth > 0) --depth;
        }
        q.feed(c);
    }
    return deepest;
}

// Walks back from the caret to the bracket still open there, counting commas on its own level. For
// "foo(a, bar(1, 2), " the group of bar is skipped, two commas remain, and the result is foo with
// the zero-based argIndex 2.
bool findCallContext(std::string_view textUpToCaret, std::string& name, int& argIndex) {
    std::string s(textUpToCaret);
    stripComment(s);
    // Strings masked, so that their commas and brackets do not count.
    TQuoteTracker q;
    for (char& c : s) {
        bool wasIn = q.inString;
        q.feed(c);
        // Looking at the state before and after feed masks both quotes as well as the text between
        // them; a string still open at the caret is masked to its end.
        if (wasIn || q.inString) c = 's';
    }
    int counter = 0;
    for (std::size_t i = s.size(); i-- > 0;) {
        char c = s[i];
        if (c == ',') {
            ++counter;
        } else if (c == ')') {
            int depth = 1;
            // Shares i with the outer loop, which then goes on to the left of the matching
            // bracket. If none is found, i has wrapped below zero, so the function must return
            // before using it again.
            while (depth > 0 && i-- > 0) {
                if (s[i] == ')') ++depth;
                else if (s[i] == '(') --depth;
            }
            if (depth > 0) return false;
        } else if (c == '(') {
            std::size_t e = i;
            while (e > 0 && isCtl(s[e - 1])) --e;
            std::size_t b = e;
            while (b > 0 && isIdentChar(s[b - 1])) --b;
            // A bracket with no name before it, as in "foo((a", ends the search; an outer call is
            // not looked for.
            if (b == e) return false;
            name = s.substr(b, e - b);
            argIndex = counter;
            return true;
        }
    }
    return false;
}

}  // namespace vexo
