// The VexoCode parser: source lines in, program tree plus German error and warning lines out.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uVexoCode.h"

namespace vexo {

// A stretch of one source line: the 1-based line and the byte columns [from, to) in that line
// as the caller handed it over (UTF-8). line 0: no place.
struct TSourceRange {
    int line = 0;
    int from = 0;
    int to = 0;
    bool empty() const { return line <= 0 || to <= from; }
    bool operator==(const TSourceRange&) const = default;
};

// One line of the parser's error or warning list, "Fehler: Zeile 7 : ..." with line = 7 (1-based).
struct TMessageLine {
    TMessageLine() = default;
    TMessageLine(std::string t, int l) : text(std::move(t)), line(l) {}

    std::string text;
    int line = 0;
    // A German sentence beside the line that names the wrong word and what was probably meant;
    // empty when the parser has no better idea than the line itself.
    std::string hint;
    // Where that wrong word stands; empty when the hint points at no single word.
    TSourceRange word;
    // False for the warnings about blocks left open. Scripts that read vexo's output know only the
    // other lines, so vexo prints these only when hints are asked for.
    bool classic = true;
};
using TMessageLines = std::vector<TMessageLine>;

// The single entry point for every host. `prog` is a fresh program into which the sandbox has
// already added its built-ins. errors: empty when the parse succeeded; warnings: all warning lines.
// lineNumbers receives the 0-based lines of the executable statements; binCalls every call node of a
// built-in function that is part of the finished tree, in the order the nodes were built.
bool ParseProgram(const std::vector<std::string>& code, TProgram& prog, TMessageLines& errors,
                  TMessageLines& warnings, std::vector<int>* lineNumbers = nullptr,
                  std::vector<TFunctionValue*>* binCalls = nullptr);

// Parameter-hint scan: the name of the innermost unclosed call before the caret and the 0-based
// index of the argument being typed. False when the caret stands in no call.
bool findCallContext(std::string_view textUpToCaret, std::string& name, int& argIndex);

// ---- scanning routines ------------------------------------------------------------------------
// Positions count from 0. Strings are double-quoted with backslash escapes; brackets are "(" and ")".

// Removes every character of code 32 or below from both ends.
std::string Trim(std::string_view text);
// Position of the first "//" outside string literals, or npos.
std::size_t findComment(std::string_view text);
// Cuts off the comment (outside strings) and trims; true when a comment was cut off.
bool stripComment(std::string& text);
// The trimmed line begins with two slashes.
bool isCommentLine(std::string_view line);
// A directive line holds "//!" in its comment; `softmode` is changed by "//!soft=".
bool parseDirective(std::string_view line, bool& softmode);
// The characters before the first blank, trimmed; the whole text, trimmed, without a blank.
std::string firstWord(std::string_view text);
// One of the eight words that open or close blocks (any letter case).
bool isBlockKeyword(std::string_view word);
// One of the thirteen reserved words (any letter case).
bool isReservedWord(std::string_view word);
// Whether `name` may be declared as a variable or function.
bool isValidIdentifier(std::string_view name);
// Leftmost occurrence of `op` outside strings at bracket depth 0: its start and the position behind.
bool findOperator(std::string_view text, std::string_view op, std::size_t& start, std::size_t& behind);
// The first bracket group: true when it balances (a text without brackets does, with empty contents).
// deleteGroup removes the group from `text`; followsNothing (when given) tells whether only blanks
// follow the group. `text` is trimmed on success and left alone on failure.
bool extractBrackets(std::string& text, std::string& contents, bool deleteGroup,
                     bool* followsNothing = nullptr);
// Whether `text` ends with one of `tails`, compared exactly; an empty text ends with none.
bool endsWithAny(std::string_view text, const std::vector<std::string_view>& tails);

// ---- the parser object --------------------------------------------------------------------------

class TVexoParser {
public:
    TVexoParser();
    ~TVexoParser();
    TVexoParser(const TVexoParser&) = delete;
    TVexoParser& operator=(const TVexoParser&) = delete;

    // Empties LineNumbers.
    void Init();
    // Parses all lines into `prog`; true when no error line was written. Soft mode starts off.
    bool parse(const std::vector<std::string>& code, TProgram& prog);
    // As parse, and collects the call nodes of built-ins into `binCalls` (not owned by the list).
    bool parseBinCalls(const std::vector<std::string>& code, TProgram& prog,
                       std::vector<TFunctionValue*>& binCalls);

    const TMessageLines& ErrorLog() const { return iErrorLog; }
    const TMessageLines& Warnings() const { return iWarnings; }
    const std::vector<int>& LineNumbers() const { return iLineNumbers; }
    bool Softmode() const { return iSoftmode; }

    // Limits that hold on every build, the browser's small stack included, so that a program that
    // runs in one runs in all; sources beyond them get an error line. Deepest bracket nesting of an
    // expression:
    static constexpr int MaxNesting = 200;
    // Longest chain of operations inside one another (a - b - c ... is one per operator):
    static constexpr int MaxExprDepth = 25000;
    // Deepest nesting of if, elseif and while blocks:
    static constexpr int MaxBlockNesting = 10000;

private:
    struct Impl;
    TMessageLines iErrorLog;
    TMessageLines iWarnings;
    std::vector<int> iLineNumbers;
    bool iSoftmode = false;
    std::vector<TFunctionValue*>* iBinCalls = nullptr;
};

}  // namespace vexo
