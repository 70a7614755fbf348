// The part of a parse run that writes the message lines and the hints beside them; not part of the
// parser's public interface.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uVexoParserIntern.h"

namespace vexo {

// One logical line as the line reader delivers it: trimmed, without comment.
struct TLogicalLine {
    std::string text;
    std::string word;
    int index = -1;
    int col = 0;  // where the trimmed text starts in its source line
};

// The node an infix operator makes.
enum class TNodeKind { relation, math, logic };

// Writes the error and warning lines of one parse run, and beside them what the learner probably
// meant: the hint and the place of the wrong word. It keeps the logical line being parsed and the
// source lines it was joined from; what the program declares it asks the run through the hooks.
class TParseHints {
public:
    TParseHints(const std::vector<std::string>& source, TMessageLines& errors, TMessageLines& warnings)
        : code(source), errorLog(errors), warningLog(warnings) {}
    virtual ~TParseHints() = default;
    TParseHints(const TParseHints&) = delete;
    TParseHints& operator=(const TParseHints&) = delete;

protected:
    // ---- what the hints ask of the run ----
    virtual bool functionExists(const std::string& name) = 0;
    virtual TDeclaration* findDeclaration(const std::string& name) = 0;
    // Every function of the program, and the scope's own.
    virtual std::vector<std::string_view> functionNames() = 0;
    // The variables in scope: a function's result, parameters and own, then the program's.
    virtual std::vector<std::string_view> variableNames() = 0;
    virtual std::vector<TFunction*> overloadsOf(const std::string& name) = 0;
    // The type of an expression, parsed without leaving a message; false when it does not parse.
    virtual bool typeOf(std::string_view expression, TType& type) = 0;

    // ---- message lines, for curLineNr ----
    void addError(const std::string& msg);
    void addWarning(const std::string& msg);
    TMessageLine& addWarningAt(int lineNr, const std::string& msg);

    // ---- the logical line and the places of its words ----
    void startLogicalLine(const TLogicalLine& line);
    // Appends the next source line to the logical line, with one blank between.
    void join(const TLogicalLine& next);
    TSourceRange rangeInJoined(std::size_t off, std::size_t len) const;
    // Where `len` characters from `off` inside `context` stand in the source. `context` is a view
    // into the logical line or a copy of a part of it; a copy is found again by its text.
    TSourceRange locate(std::string_view context, std::size_t off, std::size_t len) const;
    // The first whole word `word` inside `context`.
    TSourceRange locateWord(std::string_view context, std::string_view word) const;
    // The first `length` characters of the logical line: its keyword.
    TSourceRange keywordRange(std::size_t length) const;
    // The last word of a piece of the logical line, a call with its brackets as a whole.
    TSourceRange lastWordRange(std::string_view piece) const;

    // ---- giving hints ----
    bool hintWanted() const;
    void giveHint(TMessageLine& m, std::string text, TSourceRange where);
    void hintLastError(std::string text, TSourceRange where);
    bool statementHasHint() const;
    // The hint of the whole statement replaces whatever its parts guessed.
    void hintWholeStatement(std::string text, TSourceRange where);

    // ---- the hints, by the mistake they are about ----
    static std::string missingSemicolonHint(int lineIndex);
    // "„x“ ist nicht bekannt – meintest du „y“?" for a name that is neither variable nor function.
    std::string unknownNameHint(const std::string& name, bool call);
    // Hints that only the statement as a whole can give: a misspelt block word, a missing
    // semicolon that let the next line run into this one, an unknown name called.
    void hintStatement(bool failed);
    // "Variable nicht definiert": a misspelt variable, a declaration without its type, or a type
    // word that is none of ours.
    void hintUndeclared(std::string_view text, const std::string& name, std::string_view exprText);
    void hintAssignmentTypes(std::string_view text, const std::string& name, TType target, TType value);
    void hintInfixTypes(TNodeKind kind, std::string_view op, TType a, TType b, std::string_view levelText,
                        std::size_t opAt, std::size_t opLen);
    // "unbekannter Ausdruck": "=" for "==", an operator word in the wrong case or without its
    // blanks, a misspelt or undeclared name, a text without its closing quote.
    void hintUnknownExpression(std::string_view t);
    // "Parameter stimmen nicht …": what the function takes against what it was given.
    void hintArguments(std::string_view callText, const std::string& name, const std::vector<TTypInfo>& given);

    // Type names and the words other languages use for them.
    static std::string nearestTypeName(std::string_view word);
    static std::string typeText(TType t);
    // Whether `text` holds a single "=" outside strings and brackets that is no part of "==",
    // "<=", ">=", "!="; its position.
    static bool loneEquals(std::string_view text, std::size_t& pos);

    // ---- blocks left open ----
    struct TOpenBlock {
        enum { conditional, loop, function } kind;
        int line;
        TSourceRange word;
    };
    enum class TCloser { endOfSource, endFunction, function };
    // A warning on the opening line of every block that is ended by something else than its own
    // end line: the program means something else than it says.
    void warnOpenBlocks(const std::vector<TOpenBlock>& open, TCloser closer);

    const std::vector<std::string>& code;
    // Zero-based index of the first line of the logical line being parsed; every message refers to it.
    int curLineNr = 0;

    // The logical line being parsed as one text, and the source lines it was joined from: the
    // place of a word in `joined` leads back to its line and column in the source.
    struct TPiece {
        std::size_t at;  // where the piece starts in `joined`
        int index;       // its source line, 0-based
        int col;         // where it starts in that line
        std::size_t len;
    };
    std::string joined;
    std::vector<TPiece> pieces;
    // The message lines written before the current logical line.
    std::size_t errorsBefore = 0;

private:
    std::vector<std::string_view> knownNames(bool withVariables);
    // The line of a user function's header, found by a look over the whole source: a call above
    // its function is a common slip. 0 when there is none.
    int functionHeaderLine(const std::string& name);
    static bool looksLikeStatementStart(std::string_view piece);
    static bool continuesOnNextLine(std::string_view piece);

    TMessageLines& errorLog;
    TMessageLines& warningLog;
    // A source with many faults gets hints for the first of them only; nobody reads further, and
    // the search for near names must not make a long list slow.
    static constexpr int MaxHints = 300;
    int hintsLeft = MaxHints;
    std::unordered_map<std::string, int> functionHeaders;
    bool functionHeadersRead = false;
};

}  // namespace vexo
