// The VexoCode parser: logical lines, blocks and statements, declarations, function headers and
// expressions, with the German error and warning lines that go with them.
#include "uVexoParser.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "uVexoParserIntern.h"

namespace vexo {

namespace {

// One logical line as the line reader delivers it: trimmed, without comment.
struct TLogicalLine {
    std::string text;
    std::string word;
    int index = -1;
    int col = 0;  // where the trimmed text starts in its source line
};

// The operator levels of an expression, loosest first. Each relation is a level of its own and
// splits at its leftmost occurrence (so a chain groups to the right), as do "or" and "and"; the
// additive and the multiplicative level split at their rightmost operator and so group to the left.
enum class TFold { right, left };
enum class TNodeKind { relation, math, logic };

struct TOpText {
    std::string_view searched;  // what the scan looks for
    std::string_view stored;    // the operator text the node is made with
};

struct TLevel {
    TFold fold;
    TNodeKind kind;
    std::vector<TOpText> ops;
};

const std::vector<TLevel>& Levels() {
    static const std::vector<TLevel> levels = {
        {TFold::right, TNodeKind::relation, {{"<=", "<="}}},
        {TFold::right, TNodeKind::relation, {{">=", ">="}}},
        {TFold::right, TNodeKind::relation, {{"==", "=="}}},
        {TFold::right, TNodeKind::relation, {{"!=", "!="}}},
        // "<>" is the inequality the help page promises; it must be looked for before "<" and ">".
        {TFold::right, TNodeKind::relation, {{"<>", "!="}}},
        {TFold::right, TNodeKind::relation, {{"<", "<"}}},
        {TFold::right, TNodeKind::relation, {{">", ">"}}},
        {TFold::left, TNodeKind::math, {{"+", "+"}, {"-", "-"}}},
        {TFold::left, TNodeKind::math, {{"*", "*"}, {"/", "/"}, {" div ", "div"}, {"%", "%"}}},
        {TFold::right, TNodeKind::logic, {{" or ", "or"}}},
        {TFold::right, TNodeKind::logic, {{" and ", "and"}}},
    };
    return levels;
}

// A found operator: where it starts, where the text behind it starts, which one of its level.
struct TFoundOp {
    std::size_t start;
    std::size_t behind;
    std::size_t op;
};

// Whether the minus at `pos` is a sign: at the start of the text, or where the text before it,
// trimmed, ends with an operator. Word operators count only as whole words.
bool isSignMinus(std::string_view text, std::size_t pos) {
    std::string_view before = trimView(text.substr(0, pos));
    if (before.empty()) return true;
    char last = before.back();
    if (std::string_view("+-*/%<>=").find(last) != std::string_view::npos) return true;
    for (std::string_view w : {"div", "and", "or", "not"}) {
        if (before.size() < w.size() || before.compare(before.size() - w.size(), w.size(), w) != 0) continue;
        if (before.size() == w.size() || isCtl(before[before.size() - w.size() - 1])) return true;
    }
    return false;
}

// Every operator of `level` outside strings at bracket depth 0, left to right, in one pass.
std::vector<TFoundOp> scanLevel(std::string_view text, const TLevel& level) {
    std::vector<TFoundOp> found;
    TQuoteTracker q;
    int depth = 0;
    std::size_t skipUntil = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i >= skipUntil && !q.inString && depth == 0 && c != '"' && c != '(' && c != ')') {
            for (std::size_t k = 0; k < level.ops.size(); ++k) {
                std::string_view op = level.ops[k].searched;
                if (text.compare(i, op.size(), op) != 0) continue;
                if (op == "-" && isSignMinus(text, i)) continue;
                found.push_back({i, i + op.size(), k});
                skipUntil = i + op.size();
                break;
            }
        }
        if (!q.inString) {
            if (c == '(') ++depth;
            else if (c == ')') --depth;
        }
        q.feed(c);
    }
    return found;
}

std::unique_ptr<TOpBianry> makeNode(TNodeKind kind, std::string_view op) {
    switch (kind) {
        case TNodeKind::relation: return std::make_unique<TOpRelation>(op);
        case TNodeKind::math: return std::make_unique<TOpMath>(op);
        case TNodeKind::logic: break;
    }
    return std::make_unique<TOpBool>(op);
}

std::string lineMessage(const char* kind, int line, const std::string& msg) {
    std::string s = kind;
    s += std::to_string(line);
    s += " : ";
    s += msg;
    return s;
}

// Counts one level of parse recursion for as long as it lives.
struct TDepthGuard {
    int& depth;
    explicit TDepthGuard(int& d) : depth(d) { ++depth; }
    ~TDepthGuard() { --depth; }
};

}  // namespace

// One run of the parser over one source: the state that lives only while `parse` works.
struct TVexoParser::Impl {
    Impl(TVexoParser& parser, const std::vector<std::string>& lines, TProgram& program)
        : P(parser), code(lines), prog(program), curCode(&program), curBlock(program.CodeBlock()) {
        // The program tree answers name lookups by linear search; large sources would make the
        // parse quadratic, so the parser keeps its own index of what it has added.
        for (int i = 0; i < prog.FunctionList().Count(); ++i) addFunctionName(prog.FunctionList().GetItems(i));
        for (int i = 0; i < prog.Declarations().Count(); ++i) {
            TDeclaration* d = prog.Declarations().GetDeclaration(i);
            declsOf(&prog).emplace(d->Name(), d);
        }
    }

    TVexoParser& P;
    const std::vector<std::string>& code;
    TProgram& prog;
    TCode* curCode;
    TCodeBlock* curBlock;
    int lineIndex = -1;
    int curLineNr = 0;
    int exprDepth = 0;
    // Depth of the expression tree the last successful parse step gave back.
    int builtDepth = 0;
    // Conditionals and loops around the current block (an elseif counts as one more).
    int blockDepth = 0;
    std::vector<TFunctionValue*> builtBinCalls;

    std::unordered_map<std::string, std::vector<TFunction*>> functionsByName;
    std::unordered_map<const TCode*, std::unordered_map<std::string, TDeclaration*>> declarations;
    std::unordered_map<const TFunction*, std::unordered_map<std::string, TDeclaration*>> parameters;

    // ---- messages ---------------------------------------------------------------------------

    void addError(const std::string& msg) {
        P.iErrorLog.push_back({lineMessage("Fehler: Zeile ", curLineNr + 1, msg), curLineNr + 1});
    }
    void addWarning(const std::string& msg) { addWarningAt(curLineNr, msg); }
    TMessageLine& addWarningAt(int lineNr, const std::string& msg) {
        P.iWarnings.push_back({lineMessage("Warnung: Zeile ", lineNr + 1, msg), lineNr + 1});
        return P.iWarnings.back();
    }

    // ---- hints: what the learner probably meant, beside the message lines ----------------------

    // A source with many faults gets hints for the first of them only; nobody reads further, and
    // the search for near names must not make a long list slow.
    static constexpr int MaxHints = 300;
    int hintsLeft = MaxHints;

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

    void startLogicalLine(const TLogicalLine& line) {
        joined = line.text;
        pieces.assign(1, {0, line.index, line.col, line.text.size()});
        errorsBefore = P.iErrorLog.size();
    }
    // Appends the next source line to the logical line, with one blank between.
    void join(const TLogicalLine& next) {
        joined += ' ';
        pieces.push_back({joined.size(), next.index, next.col, next.text.size()});
        joined += next.text;
    }

    TSourceRange rangeInJoined(std::size_t off, std::size_t len) const {
        if (pieces.empty() || len == 0) return {};
        auto it = std::upper_bound(pieces.begin(), pieces.end(), off,
                                   [](std::size_t o, const TPiece& p) { return o < p.at; });
        const TPiece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
        std::size_t inPiece = off >= p.at ? off - p.at : 0;
        if (inPiece >= p.len) return {};
        len = std::min(len, p.len - inPiece);
        return {p.index + 1, p.col + static_cast<int>(inPiece), p.col + static_cast<int>(inPiece + len)};
    }

    // Where `len` characters from `off` inside `context` stand in the source. `context` is a view
    // into the logical line or a copy of a part of it; a copy is found again by its text.
    TSourceRange locate(std::string_view context, std::size_t off, std::size_t len) const {
        const char* base = joined.data();
        if (context.data() >= base && context.data() + context.size() <= base + joined.size())
            return rangeInJoined(static_cast<std::size_t>(context.data() - base) + off, len);
        std::size_t at = joined.find(context);
        if (at != std::string::npos) return rangeInJoined(at + off, len);
        std::string_view word = context.substr(std::min(off, context.size()), len);
        at = word.empty() ? std::string::npos : joined.find(word);
        return at == std::string::npos ? TSourceRange{} : rangeInJoined(at, word.size());
    }
    // The first whole word `word` inside `context`.
    TSourceRange locateWord(std::string_view context, std::string_view word) const {
        std::size_t from = 0;
        while (!word.empty()) {
            std::size_t p = context.find(word, from);
            if (p == std::string_view::npos) break;
            bool before = p > 0 && isIdentifierWord(context.substr(p - 1, 1)) && isIdentifierWord(word.substr(0, 1));
            bool after = p + word.size() < context.size() && isIdentifierWord(context.substr(p + word.size(), 1)) &&
                         isIdentifierWord(word.substr(word.size() - 1));
            if (!before && !after) return locate(context, p, word.size());
            from = p + 1;
        }
        return {};
    }

    bool hintWanted() const { return hintsLeft > 0; }
    void giveHint(TMessageLine& m, std::string text, TSourceRange where) {
        if (hintsLeft <= 0 || !m.hint.empty()) return;
        m.hint = std::move(text);
        m.word = where;
        --hintsLeft;
    }
    void hintLastError(std::string text, TSourceRange where) {
        if (!P.iErrorLog.empty()) giveHint(P.iErrorLog.back(), std::move(text), where);
    }
    bool statementHasHint() const {
        for (std::size_t i = errorsBefore; i < P.iErrorLog.size(); ++i)
            if (!P.iErrorLog[i].hint.empty()) return true;
        return false;
    }

    // The names a misspelt word may have meant here: the variables in scope, every function,
    // the keywords, type names and literal words.
    std::vector<std::string_view> knownNames(bool withVariables = true) {
        std::vector<std::string_view> names;
        for (const auto& [name, list] : functionsByName) names.push_back(name);
        if (TFunction* f = scopeFunction()) {
            names.push_back(f->Name());
            if (withVariables) {
                names.push_back(f->Return()->Name());
                for (const auto& [name, d] : parameters[f]) names.push_back(name);
                for (const auto& [name, d] : declsOf(f)) names.push_back(name);
            }
        }
        if (withVariables)
            for (const auto& [name, d] : declsOf(&prog)) names.push_back(name);
        for (std::string_view w : {"if", "elseif", "else", "endif", "while", "endwhile", "function", "endfunction",
                                   "div", "or", "and", "not", "ref", "true", "false", "kNone", "kLeft", "kRight",
                                   "kDown", "kRotate"})
            names.push_back(w);
        return names;
    }

    // User functions by the line of their header, found by a look over the whole source: a call
    // above its function is a common slip.
    std::unordered_map<std::string, int> functionHeaders;
    bool functionHeadersRead = false;
    int functionHeaderLine(const std::string& name) {
        if (!functionHeadersRead) {
            functionHeadersRead = true;
            for (std::size_t i = 0; i < code.size(); ++i) {
                std::string_view t = trimView(code[i]);
                if (t.size() < 10 || lowerAscii(t.substr(0, 9)) != "function ") continue;
                std::string_view rest = trimView(t.substr(9));
                std::string_view n = trimView(rest.substr(0, rest.find_first_of("(:")));
                functionHeaders.emplace(std::string(n), static_cast<int>(i) + 1);
            }
        }
        auto it = functionHeaders.find(name);
        return it == functionHeaders.end() ? 0 : it->second;
    }

    // "„x“ ist nicht bekannt – meintest du „y“?" for a name that is neither variable nor function.
    std::string unknownNameHint(const std::string& name, bool call) {
        if (int line = functionHeaderLine(name); line > curLineNr + 1)
            return Quoted(name) + " steht erst in Zeile " + std::to_string(line) +
                   " – eine Funktion muss über ihrem ersten Aufruf stehen.";
        std::vector<std::string> near = NearestNames(name, knownNames(true));
        if (!near.empty()) {
            std::string h = Quoted(name) + " ist nicht bekannt – meintest du " + QuoteList(near) + "?";
            if (near.size() == 1 && lowerAscii(near[0]) == lowerAscii(name))
                h += " Groß- und Kleinschreibung zählt.";
            return h;
        }
        if (call) return Quoted(name) + " ist nicht bekannt – keine Funktion heißt so.";
        return Quoted(name) + " ist nicht bekannt – eine Variable muss vorher deklariert werden, z. B. " +
               Quoted("int " + name + " = 0;") + ".";
    }

    // Type names and the words other languages use for them.
    static std::string nearestTypeName(std::string_view word) {
        static const std::vector<std::pair<std::string_view, std::string_view>> others = {
            {"integer", "int"}, {"long", "int"},      {"double", "float"}, {"real", "float"},
            {"boolean", "bool"}, {"str", "string"},   {"char", "string"},  {"text", "string"},
        };
        std::string lower = lowerAscii(word);
        for (const auto& [other, ours] : others)
            if (lower == other) return std::string(ours);
        std::vector<std::string> near = NearestNames(lower, {"void", "bool", "int", "float", "string", "key"});
        return near.size() == 1 ? near[0] : std::string();
    }

    // The display name of a type, for hints.
    static std::string typeText(TType t) { return std::string(TypeName(t)); }

    // Whether `text` holds a single "=" outside strings and brackets that is no part of "==",
    // "<=", ">=", "!="; its position.
    static bool loneEquals(std::string_view text, std::size_t& pos) {
        TQuoteTracker q;
        int depth = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (!q.inString) {
                if (c == '(') ++depth;
                else if (c == ')') --depth;
                else if (c == '=' && depth == 0) {
                    char before = i > 0 ? text[i - 1] : ' ';
                    char after = i + 1 < text.size() ? text[i + 1] : ' ';
                    if (after == '=') {
                        ++i;
                        continue;
                    }
                    if (before != '<' && before != '>' && before != '!' && before != '=') {
                        pos = i;
                        return true;
                    }
                }
            }
            q.feed(c);
        }
        return false;
    }

    // ---- blocks left open -------------------------------------------------------------------

    // Where the keyword of each if and while stands, for the warning when it is left open.
    std::unordered_map<const TStatement*, TSourceRange> blockKeywords;
    int functionLine = -1;
    TSourceRange functionKeyword;

    TSourceRange keywordRange(std::size_t length) const { return rangeInJoined(0, length); }

    struct TOpenBlock {
        enum { conditional, loop, function } kind;
        int line;
        TSourceRange word;
    };

    // The blocks open around the current one up to the top of the scope, outermost first; the
    // function itself when `withFunction` and the scope is one.
    std::vector<TOpenBlock> openBlocks(bool withFunction) {
        std::vector<TOpenBlock> open;
        TCodeBlock* b = curBlock;
        while (b) {
            auto* s = dynamic_cast<TStatement*>(b->Parent);
            if (auto* c = dynamic_cast<TConditional*>(s)) {
                // An elseif chain is one block, opened by its if.
                TConditional* head = c;
                for (;;) {
                    TCodeBlock* holder = head->Parent;
                    auto* outer = holder ? dynamic_cast<TConditional*>(holder->Parent) : nullptr;
                    if (!outer || !outer->IsElseif() || outer->ElseCodeBlock() != holder) break;
                    head = outer;
                }
                open.push_back({TOpenBlock::conditional, head->LineNumber(), blockKeywords[head]});
                b = head->Parent;
            } else if (auto* l = dynamic_cast<TLoop*>(s)) {
                open.push_back({TOpenBlock::loop, l->LineNumber(), blockKeywords[l]});
                b = l->Parent;
            } else {
                break;
            }
        }
        if (withFunction && scopeFunction()) open.push_back({TOpenBlock::function, functionLine, functionKeyword});
        std::reverse(open.begin(), open.end());
        return open;
    }

    enum class TCloser { endOfSource, endFunction, function };

    // A warning on the opening line of every block that is ended by something else than its own
    // end line: the program means something else than it says.
    void warnOpenBlocks(const std::vector<TOpenBlock>& open, TCloser closer) {
        for (const TOpenBlock& b : open) {
            static const char* const messages[] = {"if ohne endif", "while ohne endwhile", "function ohne endfunction"};
            static const char* const ends[] = {"endif", "endwhile", "endfunction"};
            static const char* const subjects[] = {"Der if-Block", "Die Schleife", "Die Funktion"};
            static const char* const objects[] = {"den if-Block", "die Schleife", "die Funktion"};
            static const std::string inner[] = {"der if-Block", "die Schleife", "diese Funktion"};
            TMessageLine& w = addWarningAt(b.line, messages[b.kind]);
            w.classic = false;
            if (!hintWanted()) continue;
            std::string missing = Quoted(ends[b.kind]);
            std::string here = std::to_string(curLineNr + 1);
            std::string text;
            switch (closer) {
                case TCloser::endOfSource:
                    text = std::string(subjects[b.kind]) + " reicht bis zum Ende des Programms – fehlt ein " + missing + "?";
                    break;
                case TCloser::endFunction:
                    text = "Das " + Quoted("endfunction") + " in Zeile " + here + " beendet auch " + objects[b.kind] +
                           " – fehlt davor ein " + missing + "?";
                    break;
                case TCloser::function:
                    text = "In Zeile " + here + " beginnt eine neue Funktion, bevor " + inner[b.kind] +
                           " endet – fehlt davor ein " + missing + "?";
                    break;
            }
            giveHint(w, std::move(text), b.word);
        }
    }

    // ---- scope lookups, the same answers as the tree's own, without linear searches -----------

    std::unordered_map<std::string, TDeclaration*>& declsOf(const TCode* scope) { return declarations[scope]; }

    void addFunctionName(TFunction* f) { functionsByName[f->Name()].push_back(f); }

    void registerDeclaration(TDeclaration* d) {
        curCode->AddDeclaration(d);
        declsOf(curCode).emplace(d->Name(), d);  // the first declaration of a name wins lookups
    }

    void addUserFunction(std::unique_ptr<TFunctionCode> f) {
        TFunction* added = prog.AddFunction(std::move(f));
        addFunctionName(added);
        auto& params = parameters[added];
        for (int i = 0; i < added->Parameter().Count(); ++i) {
            TDeclaration* d = added->Parameter().GetDeclaration(i);
            params.emplace(d->Name(), d);
        }
        curCode = added;
        curBlock = added->CodeBlock();
        blockDepth = 0;
    }

    TFunction* scopeFunction() const { return dynamic_cast<TFunction*>(curCode); }

    TDeclaration* findDeclaration(const std::string& name) {
        if (TFunction* f = scopeFunction()) {
            if (name == f->Return()->Name()) return f->Return();
            auto& params = parameters[f];
            if (auto it = params.find(name); it != params.end()) return it->second;
            auto& own = declsOf(f);
            if (auto it = own.find(name); it != own.end()) return it->second;
        }
        auto& global = declsOf(&prog);
        auto it = global.find(name);
        return it == global.end() ? nullptr : it->second;
    }

    bool identifierExists(const std::string& name) {
        if (TFunction* f = scopeFunction()) return name == f->Name() || declsOf(f).count(name) > 0;
        return functionsByName.count(name) > 0 || declsOf(&prog).count(name) > 0;
    }

    bool functionExists(const std::string& name) {
        if (TFunction* f = scopeFunction(); f && name == f->Name()) return true;
        return functionsByName.count(name) > 0;
    }

    TFunction* findFunction(const std::string& name, const std::vector<TTypInfo>& types) {
        if (TFunction* f = scopeFunction(); f && f->Match(name, types, true)) return f;
        auto it = functionsByName.find(name);
        if (it == functionsByName.end()) return nullptr;
        // Exact matches win over conversions; among equals the earlier function wins.
        for (bool conversion : {false, true})
            for (TFunction* f : it->second)
                if (f->Match(name, types, conversion)) return f;
        return nullptr;
    }

    // ---- line reader ------------------------------------------------------------------------

    bool nextLine(TLogicalLine& out) {
        for (;;) {
            ++lineIndex;
            if (lineIndex >= static_cast<int>(code.size())) return false;
            std::string_view t = trimView(code[static_cast<std::size_t>(lineIndex)]);
            if (t.empty() || parseDirective(t, P.iSoftmode) || isCommentLine(t)) continue;
            out.text.assign(t.data(), t.size());
            stripComment(out.text);
            out.word = firstWord(out.text);
            out.index = lineIndex;
            out.col = static_cast<int>(t.data() - code[static_cast<std::size_t>(lineIndex)].data());
            return true;
        }
    }

    // ---- block parser -----------------------------------------------------------------------

    bool run() {
        prog.StateCount = 0;
        TLogicalLine line;
        while (nextLine(line)) {
            curLineNr = line.index;
            ++prog.StateCount;
            startLogicalLine(line);
            std::string word = lowerAscii(line.word);
            bool more = line.text != line.word;  // the line holds more than its keyword
            if (word == "function") onFunction();
            else if (word == "endfunction") onEndFunction(more);
            else if (word == "if") onIf();
            else if (word == "elseif") onElseIf();
            else if (word == "else") onElse(more);
            else if (word == "endif") onEndIf(more);
            else if (word == "while") onWhile();
            else if (word == "endwhile") onEndWhile(more);
            else onStatement();
        }
        warnOpenBlocks(openBlocks(true), TCloser::endOfSource);
        return P.iErrorLog.empty();
    }

    void record(TStatement& s) { P.iLineNumbers.push_back(s.LineNumber()); }

    // A function header goes on over further lines until its colon has text behind it.
    void onFunction() {
        std::string& header = joined;
        auto colonState = [](std::string_view text) {  // 0: no colon, 1: colon last, 2: complete
            std::size_t p = text.find(':');
            if (p == std::string_view::npos) return 0;
            return p + 1 == text.size() ? 1 : 2;
        };
        int state = colonState(header.size() > 9 ? std::string_view(header).substr(9) : std::string_view());
        TLogicalLine next;
        while (state != 2 && nextLine(next)) {
            join(next);
            state = state == 1 ? 2 : colonState(next.text);
        }
        std::unique_ptr<TFunctionCode> f;
        if (state == 2) f = parseFunctionHeader(header);
        if (f) {
            // The new function takes over from every block still open, and from the function
            // being parsed.
            warnOpenBlocks(openBlocks(true), TCloser::function);
            functionLine = curLineNr;
            functionKeyword = keywordRange(8);
            addUserFunction(std::move(f));
        } else {
            addError("Fehler in Funktionsdeklaration");
        }
    }

    void onEndFunction(bool more) {
        if (TFunction* f = scopeFunction()) {
            warnOpenBlocks(openBlocks(false), TCloser::endFunction);
            curCode = f->Parent;
            curBlock = curCode->CodeBlock();
            blockDepth = 0;
            if (more) addWarning("code nach endfunction Schlüsselwort wird ignoriert");
        } else {
            addError("unerwartetes Funktionsende");
        }
    }

    // The header of if, elseif and while goes on over further lines until its first bracket group
    // is closed. The bracket scan carries over from line to line, so joining stays linear.
    std::string readConditionHeader() {
        const std::string& header = joined;
        TQuoteTracker q;
        bool open = false;
        int depth = 0;
        auto scan = [&](std::string_view text) {  // true once the first group is closed
            for (char c : text) {
                if (!q.inString) {
                    if (c == '(') {
                        open = true;
                        ++depth;
                    } else if (c == ')' && open && --depth == 0) {
                        return true;
                    }
                }
                q.feed(c);
            }
            return !open;
        };
        bool complete = scan(header);
        TLogicalLine next;
        while (!complete && nextLine(next)) {
            join(next);
            complete = scan(" ") || scan(next.text);
        }
        return complete ? header : std::string();
    }

    // Condition of an if, elseif or while header; messages written, null on failure.
    std::unique_ptr<TExpression> parseCondition(const std::string& headerText, bool loop) {
        if (headerText.empty()) return nullptr;  // brackets never closed
        std::string header = headerText, contents;
        bool followsNothing = true;
        extractBrackets(header, contents, false, &followsNothing);
        if (contents.empty()) {
            addError(loop ? "leere Schleifenbedingung" : "leere Bedingung");
            if (hintWanted()) {
                std::string_view keyword = firstWordView(header);
                std::string_view rest = trimView(std::string_view(header).substr(keyword.size()));
                if (!rest.empty() && firstOpenBracket(rest) == std::string_view::npos)
                    hintLastError("Die Bedingung steht in runden Klammern: " +
                                      Quoted(lowerAscii(keyword) + " (" + std::string(rest) + ")") + ".",
                                  locate(joined, static_cast<std::size_t>(rest.data() - header.data()), rest.size()));
            }
            return nullptr;
        }
        if (!followsNothing)
            addWarning(loop ? "code nach den Klammern der Schleifenbedingung wird ignoriert"
                            : "code nach den Klammern der Bedingung wird ignoriert");
        auto e = parseExpression(contents);
        if (!e) return nullptr;
        if (e->Resulttype() != TType::bool_) {
            addError(loop ? "Typ von Schleifenbedingung muss bool sein" : "Typ von bedingter Anweisung muss bool sein");
            if (hintWanted())
                hintLastError("Die Bedingung ist vom Typ " + typeText(e->Resulttype()) +
                                  ", sie muss aber wahr oder falsch sein (bool) – etwa ein Vergleich wie " +
                                  Quoted("x > 0") + ".",
                              locate(contents, 0, contents.size()));
            return nullptr;
        }
        return e;
    }

    TConditional* enclosingIfPart() const {
        auto* c = dynamic_cast<TConditional*>(curBlock->Parent);
        return c && c->IfCodeBlock() == curBlock ? c : nullptr;
    }

    // Blocks are freed by recursive code, so their nesting is bounded.
    bool blockAllowed() {
        if (blockDepth < MaxBlockNesting) return true;
        addError("Blöcke zu tief verschachtelt: mehr als " + std::to_string(MaxBlockNesting) + " Ebenen");
        return false;
    }

    void onIf() {
        std::string header = readConditionHeader();
        auto cond = blockAllowed() ? parseCondition(header, false) : nullptr;
        if (!cond) {
            addError("Fehler in bedingter Anweisung");
            return;
        }
        auto c = std::make_unique<TConditional>();
        c->setExpression(std::move(cond));
        TConditional* added = c.get();
        curBlock->Add(std::move(c));
        blockKeywords[added] = keywordRange(2);
        added->setLineNumber(curLineNr);
        record(*added);
        curBlock = added->IfCodeBlock();
        ++blockDepth;
    }

    void onElseIf() {
        TConditional* outer = enclosingIfPart();
        if (!outer) {
            addError("unerwarteter ElseIf-Block");
            return;
        }
        std::string header = readConditionHeader();
        auto cond = blockAllowed() ? parseCondition(header, false) : nullptr;
        if (!cond) {
            addError("Fehler in bedingter Anweisung");
            return;
        }
        auto c = std::make_unique<TConditional>();
        c->setExpression(std::move(cond));
        TConditional* added = c.get();
        outer->ElseCodeBlock()->Add(std::move(c));
        outer->setIsElseif(true);
        added->setLineNumber(curLineNr);
        record(*added);
        curBlock = added->IfCodeBlock();
        ++blockDepth;
    }

    void onElse(bool more) {
        TConditional* outer = enclosingIfPart();
        if (!outer) {
            addError("unerwarteter Else-Block");
            return;
        }
        curBlock = outer->ElseCodeBlock();
        if (more) {
            addWarning("code nach else Schlüsselwort wird ignoriert");
            std::string_view rest = trimView(std::string_view(joined).substr(4));
            if (hintWanted() && lowerAscii(firstWordView(rest)).rfind("if", 0) == 0)
                giveHint(P.iWarnings.back(),
                         Quoted("elseif") + " wird zusammengeschrieben; so steht hier ein " + Quoted("else") +
                             " und der Rest der Zeile zählt nicht.",
                         rangeInJoined(0, static_cast<std::size_t>(rest.data() - joined.data()) + 2));
        }
    }

    void onEndIf(bool more) {
        auto* c = dynamic_cast<TConditional*>(curBlock->Parent);
        if (!c) {
            addError("unerwartetes Ende von bedingter Anweisung");
            return;
        }
        if (more) addWarning("code nach endif Schlüsselwort wird ignoriert");
        curBlock = c->Parent;
        --blockDepth;
        // One endif closes a whole elseif chain.
        while (curBlock) {
            auto* chain = dynamic_cast<TConditional*>(curBlock->Parent);
            if (!chain || !chain->IsElseif()) break;
            curBlock = chain->Parent;
            --blockDepth;
        }
    }

    void onWhile() {
        std::string header = readConditionHeader();
        auto cond = blockAllowed() ? parseCondition(header, true) : nullptr;
        if (!cond) {
            addError("Fehler in Schleifendeklaration");
            return;
        }
        auto l = std::make_unique<TLoop>();
        l->setExpression(std::move(cond));
        TLoop* added = l.get();
        curBlock->Add(std::move(l));
        blockKeywords[added] = keywordRange(5);
        added->setLineNumber(curLineNr);
        record(*added);
        curBlock = added->CodeBlock();
        ++blockDepth;
    }

    void onEndWhile(bool more) {
        auto* l = dynamic_cast<TLoop*>(curBlock->Parent);
        if (!l) {
            addError("unerwartetes Ende von Schleife");
            return;
        }
        curBlock = l->Parent;
        --blockDepth;
        if (more) addWarning("code nach endwhile Schlüsselwort wird ignoriert");
    }

    void onStatement() {
        const std::string& text = joined;
        TLogicalLine next;
        while (text.back() != ';' && nextLine(next)) {
            if (isBlockKeyword(next.word)) {
                addWarning("; erwartet, aber " + next.word + " gefunden");
                // "if(x > 0)" is a block line without its blank, not a statement without its end.
                if (hintWanted() && !isBlockKeyword(leadingIdentifier(text))) {
                    const TPiece& last = pieces.back();
                    giveHint(P.iWarnings.back(), missingSemicolonHint(last.index),
                             lastWordRange(std::string_view(joined).substr(last.at, last.len)));
                }
                lineIndex = next.index - 1;  // the keyword line is read again
                break;
            }
            join(next);
        }
        std::unique_ptr<TStatement> s = parseDeclaration(text);
        if (!s) s = parseFunctionCall(text);
        if (!s) s = parseAssignment(text, true, false);
        if (!s) addError("ungültige Anweisung");
        if (hintWanted() && P.iErrorLog.size() > errorsBefore) hintStatement(!s);
        if (!s) return;
        TStatement* added = s.get();
        curBlock->Add(std::move(s));
        added->setLineNumber(curLineNr);
        record(*added);
    }

    static std::string missingSemicolonHint(int lineIndex) {
        return "Fehlt am Ende von Zeile " + std::to_string(lineIndex + 1) + " ein " + Quoted(";") + "?";
    }

    // The last word of a piece of the logical line, a call with its brackets as a whole.
    TSourceRange lastWordRange(std::string_view piece) const {
        std::size_t end = piece.size();
        while (end > 0 && (piece[end - 1] == ' ' || piece[end - 1] == ';')) --end;
        std::size_t from = end;
        if (from > 0 && piece[from - 1] == ')') {
            int depth = 0;
            while (from > 0) {
                char c = piece[--from];
                if (c == ')') ++depth;
                else if (c == '(' && --depth == 0) break;
            }
            while (from > 0 && isIdentifierWord(piece.substr(from - 1, 1))) --from;
        } else {
            while (from > 0 && piece[from - 1] != ' ') --from;
        }
        return locate(piece, from, end - from);
    }

    // A line that starts a statement of its own: a declaration, or a name followed by a call's
    // bracket, an assignment or the semicolon.
    static bool looksLikeStatementStart(std::string_view piece) {
        bool failed = false;
        std::string_view w = firstWordView(piece);
        TypeFromName(w, failed);
        if (!failed && w.size() < piece.size()) return true;
        std::string_view id = leadingIdentifier(piece);
        if (id.empty() || (id[0] >= '0' && id[0] <= '9') || isReservedWord(id)) return false;
        std::string_view rest = trimView(piece.substr(id.size()));
        if (rest.empty()) return false;
        if (rest[0] == '(' || rest[0] == ';') return true;
        return rest[0] == '=' && (rest.size() < 2 || rest[1] != '=');
    }

    // A line that asks for more: it ends with an operator, a comma or an open bracket.
    static bool continuesOnNextLine(std::string_view piece) {
        piece = trimView(piece);
        if (piece.empty()) return true;
        if (std::string_view("+-*/%<>=!,(").find(piece.back()) != std::string_view::npos) return true;
        for (std::string_view w : {"and", "or", "not", "div"}) {
            if (piece.size() < w.size() || piece.substr(piece.size() - w.size()) != w) continue;
            if (piece.size() == w.size() || piece[piece.size() - w.size() - 1] == ' ') return true;
        }
        return false;
    }

    // The hint of the whole statement replaces whatever its parts guessed.
    void hintWholeStatement(std::string text, TSourceRange where) {
        for (std::size_t i = errorsBefore; i < P.iErrorLog.size(); ++i) {
            if (P.iErrorLog[i].hint.empty()) continue;
            P.iErrorLog[i].hint.clear();
            P.iErrorLog[i].word = {};
            ++hintsLeft;
        }
        giveHint(P.iErrorLog[errorsBefore], std::move(text), where);
    }

    // Hints that only the statement as a whole can give: a misspelt block word, a missing
    // semicolon that let the next line run into this one, an unknown name called.
    void hintStatement(bool failed) {
        std::string_view text = joined;
        std::string_view head = leadingIdentifier(text);
        std::string_view rest = trimView(text.substr(head.size()));
        std::string lowHead = lowerAscii(head);
        if (failed && !head.empty() && !functionExists(std::string(head)) && !findDeclaration(std::string(head))) {
            TSourceRange where = locate(text, 0, head.size());
            if (isBlockKeyword(head)) {
                bool opens = lowHead == "if" || lowHead == "elseif" || lowHead == "while";
                if (opens && !rest.empty() && rest.front() == '(' && rest.data() == head.data() + head.size()) {
                    hintWholeStatement("Nach " + Quoted(lowHead) + " gehört ein Leerzeichen vor die Klammer: " +
                                           Quoted(lowHead + " (…)") + ".",
                                       where);
                    return;
                }
                if (!rest.empty() && rest.front() == ';') {
                    hintWholeStatement("Hinter " + Quoted(lowHead) + " steht kein " + Quoted(";") +
                                           " – Wörter wie " + Quoted(lowHead) + " stehen allein in ihrer Zeile.",
                                       locate(text, 0, head.size() + 1));
                    return;
                }
            }
            std::string_view second = leadingIdentifier(rest);
            if (lowHead == "end" && second.size() == rest.size() &&
                (lowerAscii(second) == "if" || lowerAscii(second) == "while" || lowerAscii(second) == "function")) {
                hintWholeStatement(Quoted("end" + lowerAscii(second)) + " wird zusammengeschrieben.",
                                   locate(text, 0, static_cast<std::size_t>(second.data() - text.data()) + second.size()));
                return;
            }
            bool keywordLike = (rest.empty() || rest.front() == '(' || rest.front() == ';' ||
                                rest.data() != head.data() + head.size()) &&
                               (rest.empty() || rest.front() != '=');
            if (keywordLike && !isReservedWord(head)) {
                std::vector<std::string> near = NearestNames(
                    lowHead, {"if", "elseif", "else", "endif", "while", "endwhile", "function", "endfunction"});
                if (!near.empty()) {
                    hintWholeStatement(Quoted(head) + " ist kein Schlüsselwort – meintest du " + QuoteList(near) + "?",
                                       where);
                    return;
                }
            }
        }
        for (std::size_t k = 1; k < pieces.size(); ++k) {
            std::string_view piece = text.substr(pieces[k].at, pieces[k].len);
            std::string_view before = text.substr(pieces[k - 1].at, pieces[k - 1].len);
            if (!looksLikeStatementStart(piece) || continuesOnNextLine(before)) continue;
            hintWholeStatement(missingSemicolonHint(pieces[k - 1].index), lastWordRange(before));
            return;
        }
        if (failed && !statementHasHint() && isIdentifierWord(head) && !functionExists(std::string(head)) &&
            !findDeclaration(std::string(head)) && (rest.empty() || rest.front() == '(' || rest.front() == ';'))
            hintWholeStatement(unknownNameHint(std::string(head), true), locate(text, 0, head.size()));
    }

    // ---- declarations, assignments, calls, function headers ----------------------------------

    // "Variable nicht definiert": a misspelt variable, a declaration without its type, or a
    // type word that is none of ours.
    void hintUndeclared(std::string_view text, const std::string& name, std::string_view exprText) {
        std::size_t blank = name.find(' ');
        if (blank != std::string::npos) {
            std::string_view typeWord = std::string_view(name).substr(0, blank);
            bool notType = false;
            TypeFromName(typeWord, notType);
            if (!notType) return;  // a declaration that failed for its own reasons, told above
            std::string_view varName = trimView(std::string_view(name).substr(blank));
            std::string near = nearestTypeName(typeWord);
            std::string example = (near.empty() ? std::string("int") : near) + " " + std::string(varName) + " = …;";
            hintLastError(near.empty() ? Quoted(typeWord) + " ist kein Typ – eine Variable wird mit ihrem Typ " +
                                             "deklariert, z. B. " + Quoted(example) + "."
                                       : Quoted(typeWord) + " ist kein Typ – meintest du " + Quoted(near) + "?",
                          locateWord(text, typeWord));
            return;
        }
        std::vector<std::string_view> variables;
        if (TFunction* f = scopeFunction()) {
            variables.push_back(f->Return()->Name());
            for (const auto& [n, d] : parameters[f]) variables.push_back(n);
            for (const auto& [n, d] : declsOf(f)) variables.push_back(n);
        }
        for (const auto& [n, d] : declsOf(&prog)) variables.push_back(n);
        std::vector<std::string> near = NearestNames(name, variables);
        if (!near.empty()) {
            hintLastError(Quoted(name) + " ist nicht bekannt – meintest du " + QuoteList(near) + "?",
                          locateWord(text, name));
            return;
        }
        // A declaration without its type: the value shows which type fits.
        std::string typeName = "int";
        std::size_t errors = P.iErrorLog.size(), warnings = P.iWarnings.size();
        int left = hintsLeft;
        hintsLeft = 0;
        if (auto e = parseExpression(exprText)) typeName = typeText(e->Resulttype());
        P.iErrorLog.resize(errors);
        P.iWarnings.resize(warnings);
        hintsLeft = left;
        std::string shown = exprText.size() <= 20 ? std::string(exprText) : std::string("…");
        hintLastError(Quoted(name) + " ist noch nicht deklariert – eine neue Variable braucht ihren Typ davor: " +
                          Quoted(typeName + " " + name + " = " + shown + ";") + ".",
                      locateWord(text, name));
    }

    void hintAssignmentTypes(std::string_view text, const std::string& name, TType target, TType value) {
        std::string h = Quoted(name) + " ist vom Typ " + typeText(target) + ", der Wert aber vom Typ " +
                        typeText(value) + ".";
        if (target == TType::int_ && value == TType::vexofloat)
            h += " Ein float passt nicht in ein int; " + Quoted("/") + " gibt immer ein float, " + Quoted("div") +
                 " ein int.";
        hintLastError(h, locateWord(text, name));
    }

    // One "[ref] type name" piece.
    bool parseVarDeclaration(std::string_view piece, std::string& name, bool& isRef, TType& type) {
        name.clear();
        isRef = false;
        std::string t = Trim(piece);
        if (t.empty()) {
            addError("Fehler in Variablendeklaration: " + t);
            return false;
        }
        std::vector<std::string_view> words;
        std::string_view rest = t;
        while (!rest.empty()) {
            std::size_t p = rest.find(' ');
            std::string_view w = rest.substr(0, p);
            if (!w.empty()) words.push_back(w);
            if (p == std::string_view::npos) break;
            rest.remove_prefix(p + 1);
        }
        if (words.size() != 2 && words.size() != 3) {
            addError("Fehler in Variablendeklaration: " + t);
            if (hintWanted() && words.size() == 1 && isIdentifierWord(words[0]))
                hintLastError("Vor " + Quoted(words[0]) + " fehlt der Typ, z. B. " +
                                  Quoted("int " + std::string(words[0])) + ".",
                              locateWord(piece, words[0]));
            return false;
        }
        bool ok = true;
        std::string_view typeWord = words[0], nameWord = words[1];
        if (words.size() == 3) {
            if (lowerAscii(words[0]) == "ref") {
                isRef = true;
            } else {
                addError("Fehler in Variablendeklaration: ref erwartet " + std::string(words[0]) + " gefunden");
                // "int a, b": two variables at once.
                if (words[1].size() > 1 && words[1].back() == ',') {
                    std::string type(words[0]), first(words[1].substr(0, words[1].size() - 1));
                    if (hintWanted())
                        hintLastError("Je Deklaration nur eine Variable: " + Quoted(type + " " + first + ";") +
                                          " und " + Quoted(type + " " + std::string(words[2]) + ";") + ".",
                                      locateWord(piece, words[1]));
                    bool failed = false;
                    TypeFromName(words[1], failed);
                    if (failed) {
                        addError("ungültiger Variablentyp: " + std::string(words[1]));
                        return false;
                    }
                }
                ok = false;
            }
            typeWord = words[1];
            nameWord = words[2];
        }
        name.assign(nameWord);
        bool failed = false;
        type = TypeFromName(typeWord, failed);
        if (failed) {
            addError("ungültiger Variablentyp: " + std::string(typeWord));
            if (hintWanted()) {
                std::string near = nearestTypeName(typeWord);
                hintLastError(near.empty() ? Quoted(typeWord) + " ist kein Typ – die Typen heißen int, float, string, "
                                                                 "bool, key und void."
                                           : Quoted(typeWord) + " ist kein Typ – meintest du " + Quoted(near) + "?",
                              locateWord(piece, typeWord));
            }
            return false;
        }
        if (!isValidIdentifier(name)) {
            addError("Variablenname ungültig: " + name);
            if (hintWanted()) {
                std::string why;
                if (name.find(',') != std::string::npos) why = "Je Deklaration nur eine Variable, ohne Komma.";
                else if (isReservedWord(name)) why = Quoted(name) + " ist ein Wort der Sprache und kein Name.";
                else why = Quoted(name) + " ist kein Name – ein Name beginnt mit einem Buchstaben.";
                hintLastError(why, locateWord(piece, name));
            }
            return false;
        }
        return ok;
    }

    // "name = expression;". An initialiser has no target yet: it is checked against the new
    // declaration only, never against an older variable of the same name.
    std::unique_ptr<TAssignment> parseAssignment(std::string_view text, bool mustExist, bool initialiser) {
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || eq == 0 || (eq + 1 < text.size() && text[eq + 1] == '=')) return nullptr;
        std::string name = Trim(text.substr(0, eq));
        std::string_view exprText = trimView(text.substr(eq + 1));
        if (!exprText.empty() && exprText.back() == ';') exprText.remove_suffix(1);
        TDeclaration* target = initialiser ? nullptr : findDeclaration(name);
        if (mustExist && !target) {
            addError("Variable nicht definiert: " + name);
            if (hintWanted()) hintUndeclared(text, name, exprText);
            return nullptr;
        }
        auto e = parseExpression(exprText);
        if (!e) return nullptr;
        auto a = std::make_unique<TAssignment>();
        a->setDeclaration(target);
        a->setExpression(std::move(e));
        if (!a->isTypeMatch()) {
            addError("Typen von Zuweisung stimmen nicht überein");
            if (hintWanted()) hintAssignmentTypes(text, name, target ? target->ValueType() : TType::void_,
                                                  a->Expression()->Resulttype());
        }
        return a;
    }

    std::unique_ptr<TDeclaration> parseDeclaration(std::string_view statement) {
        std::string_view text = trimView(statement);
        bool failed = false;
        TypeFromName(firstWordView(text), failed);
        if (failed) return nullptr;
        std::unique_ptr<TAssignment> init;
        std::string_view piece;
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            piece = text;
            if (!piece.empty() && piece.back() == ';') piece.remove_suffix(1);
        } else {
            piece = trimView(text.substr(0, eq));
            std::size_t blank = text.find(' ');
            std::string_view initText = blank == std::string_view::npos ? std::string_view() : trimView(text.substr(blank));
            init = parseAssignment(initText, false, true);
            if (!init) addError("Fehler in Initialisierung");
        }
        std::string name;
        bool isRef = false;
        TType type = TType::void_;
        if (!parseVarDeclaration(piece, name, isRef, type)) return nullptr;
        if (identifierExists(name)) {
            addError("Bezeichner wird schon verwendet: " + name);
            if (hintWanted()) {
                std::string_view rest = eq == std::string_view::npos ? std::string_view() : trimView(text.substr(eq + 1));
                if (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
                hintLastError(functionExists(name)
                                  ? Quoted(name) + " ist schon der Name einer Funktion – wähle einen anderen Namen."
                                  : Quoted(name) + " ist schon deklariert – für einen neuen Wert genügt " +
                                        Quoted(name + " = " + (rest.empty() ? std::string("…") : std::string(rest)) +
                                               ";") + ".",
                              locateWord(text, name));
            }
            return nullptr;
        }
        auto d = std::make_unique<TDeclaration>(type);
        d->setName(name);
        d->setIsReference(isRef);
        registerDeclaration(d.get());
        if (init) {
            init->setDeclaration(d.get());
            bool match = init->isTypeMatch();
            TType valueType = init->Expression()->Resulttype();
            d->setAssignment(std::move(init));
            if (!match) {
                addError("Typen von Zuweisung stimmen nicht überein");
                if (hintWanted()) hintAssignmentTypes(text, name, type, valueType);
            }
        }
        return d;
    }

    std::unique_ptr<TFunctionCall> parseFunctionCall(std::string_view text) {
        auto v = parseFunctionValue(text);
        if (!v) return nullptr;
        auto c = std::make_unique<TFunctionCall>();
        c->setFunctionValue(std::move(v));
        return c;
    }

    // "function name(params): type", complete (its colon has text behind it).
    std::unique_ptr<TFunctionCode> parseFunctionHeader(std::string_view header) {
        std::string rest(header.size() > 9 ? header.substr(9) : std::string_view());
        std::size_t colon = rest.find(':');
        bool failed = false;
        TType returnType = TypeFromName(trimView(std::string_view(rest).substr(colon + 1)), failed);
        if (failed) {
            addError("Rückgabetyp ungültig");
            if (hintWanted()) {
                std::string_view typeWord = trimView(std::string_view(rest).substr(colon + 1));
                std::string near = nearestTypeName(typeWord);
                hintLastError(near.empty() ? Quoted(typeWord) + " ist kein Typ – hinter dem Doppelpunkt steht der Typ "
                                                                "des Ergebnisses, " + Quoted("void") + " für keines."
                                           : Quoted(typeWord) + " ist kein Typ – meintest du " + Quoted(near) + "?",
                              locateWord(header, typeWord));
            }
            return nullptr;
        }
        rest.erase(colon);
        std::string params;
        if (!extractBrackets(rest, params, true)) {
            addError("unvollstädige Parameterliste");
            return nullptr;
        }
        std::string name = Trim(rest);
        if (name.empty()) {
            addError("Funktionname konnte nicht ermittelt werden");
            return nullptr;
        }
        if (!isValidIdentifier(name)) {
            addError("Funktionsname ungültig");
            return nullptr;
        }
        if (identifierExists(name)) {
            addError("Funktionsname schon verwendet: " + name);
            return nullptr;
        }
        auto f = std::make_unique<TFunctionCode>();
        f->setName(name);
        f->setReturnType(returnType);
        std::string_view list = params;
        while (!list.empty()) {
            std::size_t p = list.find_first_of(",;");
            std::string_view piece = list.substr(0, p);
            if (!piece.empty()) {
                std::string pname;
                bool isRef = false;
                TType ptype = TType::void_;
                if (parseVarDeclaration(piece, pname, isRef, ptype)) {
                    auto d = std::make_unique<TDeclaration>(ptype);
                    d->setName(pname);
                    d->setIsReference(isRef);
                    d->Parent = f->CodeBlock();
                    f->Parameter().Add(std::move(d));
                }
            }
            if (p == std::string_view::npos) break;
            list.remove_prefix(p + 1);
        }
        return f;
    }

    // ---- expressions ------------------------------------------------------------------------

    // The tree is evaluated, typed and freed by recursive code, so its depth is bounded.
    bool depthAllowed(int depth) {
        if (depth <= MaxExprDepth) return true;
        addError("Ausdruck zu lang: mehr als " + std::to_string(MaxExprDepth) + " Operatoren in einer Kette");
        return false;
    }

    std::unique_ptr<TExpression> parseExpression(std::string_view text) { return parseExpr(text, 0); }

    // Parses `text` trying the operator levels from `firstLevel` on; an operand of a level holds no
    // operator of that level or a looser one, unless it is wrapped in brackets as a whole.
    std::unique_ptr<TExpression> parseExpr(std::string_view text, std::size_t firstLevel) {
        TDepthGuard guard(exprDepth);
        std::string_view t = trimView(text);
        if (t.empty()) {
            addError("leerer Ausdruck");
            return nullptr;
        }
        // The nesting is checked once for a whole expression; with it bounded, so is the recursion.
        if (exprDepth == 1 && maxBracketDepth(t) > static_cast<std::size_t>(MaxNesting)) {
            addError("Ausdruck zu tief verschachtelt: mehr als " + std::to_string(MaxNesting) + " Klammerebenen");
            return nullptr;
        }
        while (t.front() == '(' && t.back() == ')') {
            std::size_t close = 0;
            if (!matchingBracket(t, 0, close)) {
                addError("unvollständiger Ausdruck: " + std::string(t));
                return nullptr;
            }
            if (close + 1 != t.size()) break;
            t = trimView(t.substr(1, t.size() - 2));
            if (t.empty()) {
                addError("leerer Ausdruck");
                return nullptr;
            }
            firstLevel = 0;
        }
        const auto& levels = Levels();
        for (std::size_t l = firstLevel; l < levels.size(); ++l) {
            std::vector<TFoundOp> ops = scanLevel(t, levels[l]);
            if (ops.empty()) continue;
            return levels[l].fold == TFold::left ? foldLeft(t, l, ops) : foldRight(t, l, ops);
        }
        return parseUnary(t);
    }

    // The operand texts between the operators found.
    static std::vector<std::string_view> operandTexts(std::string_view t, const std::vector<TFoundOp>& ops) {
        std::vector<std::string_view> parts;
        parts.reserve(ops.size() + 1);
        std::size_t from = 0;
        for (const TFoundOp& op : ops) {
            parts.push_back(t.substr(from, op.start - from));
            from = op.behind;
        }
        parts.push_back(t.substr(from));
        return parts;
    }

    // The type check of an infix node and its result type, from the operand types alone. The
    // node kinds' own rules answer, asked once per combination on a stand-in with constant
    // operands: asking the real node would walk the whole chain below it again for every link.
    std::map<std::tuple<std::string_view, TType, TType>, std::pair<bool, TType>> infixTypes;

    bool checkInfix(TNodeKind kind, std::string_view op, TType a, TType b, TType& result,
                    std::string_view levelText, std::size_t opAt, std::size_t opLen) {
        auto [it, fresh] = infixTypes.try_emplace({op, a, b});
        if (fresh) {
            auto probe = makeNode(kind, op);
            probe->setFirstOperand(std::make_unique<TConstant>(std::string(), a));
            probe->setSecondOperand(std::make_unique<TConstant>(std::string(), b));
            it->second = {probe->isTypeMatch(), probe->Resulttype()};
        }
        result = it->second.second;
        if (it->second.first) return true;
        addError("Typen stimmen nicht überein: " + std::string(trimView(levelText)));
        if (hintWanted()) hintInfixTypes(kind, op, a, b, levelText, opAt, opLen);
        return false;
    }

    void hintInfixTypes(TNodeKind kind, std::string_view op, TType a, TType b, std::string_view levelText,
                        std::size_t opAt, std::size_t opLen) {
        std::string shown = Quoted(op);
        std::string pair = typeText(a) + " und " + typeText(b);
        std::string h;
        if (kind == TNodeKind::math && (a == TType::vexostr || b == TType::vexostr))
            h = "Texte werden mit " + Quoted("+") + " verbunden; " + shown + " rechnet nur mit Zahlen (hier " + pair + ").";
        else if (kind == TNodeKind::logic)
            h = shown + " verbindet nur bool-Werte, hier aber " + pair +
                " – setze jeden Vergleich in eigene Klammern: " + Quoted("(a > 0) " + std::string(op) + " (b > 0)") + ".";
        else if (kind == TNodeKind::relation)
            h = shown + " vergleicht hier " + pair + " – beide Seiten brauchen passende Typen.";
        else if (op == "+")
            h = shown + " addiert Zahlen oder verbindet Texte – " + pair + " passen so nicht zusammen.";
        else
            h = shown + " rechnet nur mit int und float, hier stehen " + pair + ".";
        // Word operators are searched with their blanks; the underline is the word alone.
        while (opLen > 0 && levelText[opAt] == ' ') ++opAt, --opLen;
        while (opLen > 0 && levelText[opAt + opLen - 1] == ' ') --opLen;
        hintLastError(std::move(h), locate(levelText, opAt, opLen));
    }

    // a - b - c as (a - b) - c, built in a loop: long chains need no deep recursion.
    std::unique_ptr<TExpression> foldLeft(std::string_view t, std::size_t l, const std::vector<TFoundOp>& ops) {
        const TLevel& level = Levels()[l];
        std::vector<std::string_view> parts = operandTexts(t, ops);
        std::unique_ptr<TExpression> acc = parseExpr(parts[0], l + 1);
        if (!acc) return nullptr;
        int accDepth = builtDepth;
        TType accType = acc->Resulttype();
        for (std::size_t k = 0; k < ops.size(); ++k) {
            std::unique_ptr<TExpression> rhs = parseExpr(parts[k + 1], l + 1);
            if (!rhs) return nullptr;
            accDepth = std::max(accDepth, builtDepth) + 1;
            if (!depthAllowed(accDepth)) return nullptr;
            std::string_view op = level.ops[ops[k].op].stored;
            std::size_t end = k + 1 < ops.size() ? ops[k + 1].start : t.size();
            if (!checkInfix(level.kind, op, accType, rhs->Resulttype(), accType, t.substr(0, end), ops[k].start,
                            ops[k].behind - ops[k].start))
                return nullptr;
            auto node = makeNode(level.kind, op);
            node->setFirstOperand(std::move(acc));
            node->setSecondOperand(std::move(rhs));
            acc = std::move(node);
        }
        builtDepth = accDepth;
        return acc;
    }

    // a == b == c as a == (b == c): operands left to right, nodes from the innermost outwards.
    std::unique_ptr<TExpression> foldRight(std::string_view t, std::size_t l, const std::vector<TFoundOp>& ops) {
        const TLevel& level = Levels()[l];
        std::vector<std::string_view> parts = operandTexts(t, ops);
        std::vector<std::unique_ptr<TExpression>> operands;
        std::vector<int> depths;
        operands.reserve(parts.size());
        depths.reserve(parts.size());
        for (std::string_view part : parts) {
            operands.push_back(parseExpr(part, l + 1));
            if (!operands.back()) return nullptr;
            depths.push_back(builtDepth);
        }
        std::unique_ptr<TExpression> acc = std::move(operands.back());
        int accDepth = depths.back();
        TType accType = acc->Resulttype();
        for (std::size_t k = ops.size(); k-- > 0;) {
            accDepth = std::max(accDepth, depths[k]) + 1;
            if (!depthAllowed(accDepth)) return nullptr;
            std::string_view op = level.ops[ops[k].op].stored;
            std::size_t from = k == 0 ? 0 : ops[k - 1].behind;
            if (!checkInfix(level.kind, op, operands[k]->Resulttype(), accType, accType, t.substr(from),
                            ops[k].start - from, ops[k].behind - ops[k].start))
                return nullptr;
            auto node = makeNode(level.kind, op);
            node->setFirstOperand(std::move(operands[k]));
            node->setSecondOperand(std::move(acc));
            acc = std::move(node);
        }
        builtDepth = accDepth;
        return acc;
    }

    // No operator on the top level: "not", a call, a variable or a literal. A run of "not"s is
    // read in a loop.
    std::unique_ptr<TExpression> parseUnary(std::string_view t) {
        std::vector<std::string_view> notTexts;
        std::unique_ptr<TExpression> acc;
        while (firstWordView(t) == "not") {
            notTexts.push_back(t);
            t = trimView(t.substr(std::min<std::size_t>(4, t.size())));
            if (t.empty() || (t.front() == '(' && t.back() == ')')) {
                acc = parseExpr(t, 0);
                if (!acc) return nullptr;
                break;
            }
        }
        if (!acc) acc = parseOperand(t);
        if (!acc) return nullptr;
        if (!depthAllowed(builtDepth + static_cast<int>(notTexts.size()))) return nullptr;
        builtDepth += static_cast<int>(notTexts.size());
        for (std::size_t k = notTexts.size(); k-- > 0;) {
            auto node = std::make_unique<TOpNot>();
            node->setFirstOperand(std::move(acc));
            if (!node->isTypeMatch()) {
                addError("Ausdruck muss vom Typ bool sein: " + std::string(notTexts[k]));
                if (hintWanted())
                    hintLastError(Quoted("not") + " kehrt nur bool-Werte um, hier steht aber ein Wert vom Typ " +
                                      typeText(node->FirstOperand()->Resulttype()) + ".",
                                  locate(notTexts[k], 0, 3));
                return nullptr;
            }
            acc = std::move(node);
        }
        return acc;
    }

    std::unique_ptr<TExpression> parseOperand(std::string_view t) {
        if (auto v = parseFunctionValue(t)) return v;
        builtDepth = 0;
        if (auto v = parseVarValue(t)) return v;
        bool failed = false;
        TType type = TypeOfLiteral(t, failed);
        if (!failed) return std::make_unique<TConstant>(std::string(t), type);
        if (P.iSoftmode) return std::make_unique<TConstant>(QuoteString(t), TType::vexostr);
        addError("unbekannter Ausdruck: " + std::string(t));
        if (hintWanted()) hintUnknownExpression(t);
        return nullptr;
    }

    // "unbekannter Ausdruck": "=" for "==", an operator word in the wrong case or without its
    // blanks, a misspelt or undeclared name, a text without its closing quote.
    void hintUnknownExpression(std::string_view t) {
        std::size_t eq = 0;
        if (loneEquals(t, eq)) {
            std::string fixed(t);
            fixed.insert(eq, "=");
            hintLastError("Zum Vergleichen schreibe " + Quoted("==") + "; ein einzelnes " + Quoted("=") +
                              " weist nur zu. Meintest du " + Quoted(fixed) + "?",
                          locate(t, eq, 1));
            return;
        }
        // Operator words stand in lower case with a blank on each side; "not" is followed by one.
        std::size_t pos = 0;
        while (pos < t.size()) {
            while (pos < t.size() && !isIdentifierWord(t.substr(pos, 1))) {
                if (t[pos] == '"') break;
                ++pos;
            }
            if (pos < t.size() && t[pos] == '"') break;  // words inside strings are text
            std::string_view w = leadingIdentifier(t.substr(pos));
            if (w.empty()) break;
            std::string low = lowerAscii(w);
            bool opWord = low == "and" || low == "or" || low == "not" || low == "div";
            if (opWord && w != low) {
                hintLastError(Quoted(w) + " wird kleingeschrieben: " + Quoted(low) + ".", locate(t, pos, w.size()));
                return;
            }
            if (low == "not" && pos + 3 < t.size() && t[pos + 3] == '(' && pos == 0) {
                hintLastError("Nach " + Quoted("not") + " gehört ein Leerzeichen: " + Quoted("not (…)") + ".",
                              locate(t, pos, 3));
                return;
            }
            pos += w.size();
        }
        for (std::string_view op : {"div", "and", "or"}) {
            std::size_t p = t.find(op);
            if (p == std::string_view::npos || p == 0 || p + op.size() >= t.size()) continue;
            bool glued = (t[p - 1] >= '0' && t[p - 1] <= '9') || t[p - 1] == ')' ||
                         (t[p + op.size()] >= '0' && t[p + op.size()] <= '9') || t[p + op.size()] == '(';
            if (glued && (t[p - 1] != ' ' || t[p + op.size()] != ' ')) {
                hintLastError(Quoted(op) + " braucht auf beiden Seiten ein Leerzeichen: " +
                                  Quoted("a " + std::string(op) + " b") + ".",
                              locate(t, p, op.size()));
                return;
            }
        }
        if (t.size() > 1 && t[0] == '-' && isIdentifierWord(t.substr(1))) {
            hintLastError("Ein Minuszeichen davor gibt es nur bei Zahlen – schreibe " +
                              Quoted("0 - " + std::string(t.substr(1))) + ".",
                          locate(t, 0, t.size()));
            return;
        }
        if (t.front() == '"') {
            TQuoteTracker q;
            for (char c : t) q.feed(c);
            if (q.inString) {
                hintLastError("Dem Text fehlt das schließende " + Quoted("\"") + ".", locate(t, 0, t.size()));
                return;
            }
        }
        std::string_view operand = t;
        if (operand.size() > 4 && lowerAscii(operand.substr(0, 4)) == "ref ") operand = trimView(operand.substr(4));
        std::string_view name = leadingIdentifier(operand);
        std::string_view rest = trimView(operand.substr(name.size()));
        bool call = !rest.empty() && rest.front() == '(';
        // A known function here failed for its arguments, which have their own message.
        if (name.empty() || (name[0] >= '0' && name[0] <= '9') || !(rest.empty() || call) ||
            functionExists(std::string(name)) || findDeclaration(std::string(name)))
            return;
        hintLastError(unknownNameHint(std::string(name), call), locate(operand, 0, name.size()));
    }

    std::unique_ptr<TFunctionValue> parseFunctionValue(std::string_view text) {
        std::string_view shown = trimView(text);
        if (!shown.empty() && shown.back() == ';') shown.remove_suffix(1);
        std::string name(shown), argText;
        if (!extractBrackets(name, argText, true)) {
            addError("unvollständiger Ausdruck: " + std::string(shown));
            return nullptr;
        }
        if (!functionExists(name)) return nullptr;
        std::vector<std::unique_ptr<TExpression>> args;
        int depth = 0;
        if (!argText.empty()) {
            std::vector<TFoundOp> commas = scanLevel(argText, TLevel{TFold::left, TNodeKind::math, {{",", ","}}});
            for (std::string_view piece : operandTexts(argText, commas)) {
                if (auto e = parseExpression(piece)) {
                    args.push_back(std::move(e));
                    depth = std::max(depth, builtDepth);
                }
            }
        }
        if (!depthAllowed(depth + 1)) return nullptr;
        std::vector<TTypInfo> types;
        types.reserve(args.size());
        for (const auto& a : args) {
            auto* v = dynamic_cast<TVarValue*>(a.get());
            types.push_back({a->Resulttype(), v && v->IsReference()});
        }
        TFunction* f = findFunction(name, types);
        if (!f) {
            addError("Parameter stimmen nicht mir Funktionsdeklaration überein: " + name);
            // An argument that did not parse has its own message; what is left would mislead.
            std::size_t given = argText.empty() ? 0 : scanLevel(argText, TLevel{TFold::left, TNodeKind::math, {{",", ","}}}).size() + 1;
            if (hintWanted() && given == args.size()) hintArguments(shown, name, types);
            return nullptr;
        }
        auto fv = std::make_unique<TFunctionValue>(f);
        for (auto& a : args) fv->ExpressionList().Add(std::move(a));
        if (P.iBinCalls && dynamic_cast<TFunctionBin*>(f)) builtBinCalls.push_back(fv.get());
        builtDepth = depth + 1;
        return fv;
    }

    // "Parameter stimmen nicht …": what the function takes against what it was given.
    void hintArguments(std::string_view callText, const std::string& name, const std::vector<TTypInfo>& given) {
        std::vector<TFunction*> overloads;
        if (TFunction* f = scopeFunction(); f && f->Name() == name) overloads.push_back(f);
        if (auto it = functionsByName.find(name); it != functionsByName.end())
            for (TFunction* f : it->second)
                if (std::find(overloads.begin(), overloads.end(), f) == overloads.end()) overloads.push_back(f);
        auto signature = [](const TFunction* f) {
            std::string s = "(";
            for (int i = 0; i < f->Parameter().Count(); ++i) {
                const TDeclaration* d = f->Parameter().GetDeclaration(i);
                if (i > 0) s += ", ";
                if (d->IsReference()) s += "ref ";
                s += typeText(d->ValueType()) + " " + d->Name();
            }
            return s + ")";
        };
        std::string expected;
        for (std::size_t i = 0; i < overloads.size() && i < 4; ++i) {
            if (i > 0) expected += " oder ";
            expected += signature(overloads[i]);
        }
        std::string got = "(";
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (i > 0) got += ", ";
            if (given[i].isReference) got += "ref ";
            got += typeText(given[i].t);
        }
        got += ")";
        std::string h = Quoted(name) + " erwartet " + expected + ", bekommt hier aber " + got + ".";
        bool countFits = false, refOnly = false;
        for (const TFunction* f : overloads) {
            if (f->Parameter().Count() != static_cast<int>(given.size())) continue;
            countFits = true;
            bool typesFit = true;
            for (std::size_t i = 0; i < given.size(); ++i) {
                const TDeclaration* d = f->Parameter().GetDeclaration(static_cast<int>(i));
                if (!IsTypeCompatible(given[i].t, d->ValueType()) && given[i].t != d->ValueType()) typesFit = false;
            }
            if (typesFit) refOnly = true;
        }
        if (!countFits) h += " Die Zahl der Argumente stimmt nicht.";
        else if (refOnly) h += " Ein " + Quoted("ref") + "-Parameter bekommt beim Aufruf " + Quoted("ref") +
                               " vor die Variable, ein Wertparameter nicht.";
        hintLastError(std::move(h), locateWord(callText, name));
    }

    std::unique_ptr<TVarValue> parseVarValue(std::string_view text) {
        std::string_view t = trimView(text);
        bool isRef = false;
        if (t.size() >= 4 && lowerAscii(t.substr(0, 4)) == "ref ") {
            isRef = true;
            t = trimView(t.substr(4));
        }
        TDeclaration* d = findDeclaration(std::string(t));
        if (!d) return nullptr;
        auto v = std::make_unique<TVarValue>(d);
        v->setIsReference(isRef);
        return v;
    }

    // ---- built-in call nodes ----------------------------------------------------------------

    // Hands over the call nodes of built-ins that are still in the tree. Nodes of expressions
    // that failed were freed with them; an address may since have been reused by a later node, so
    // only the last record of an address that is still in the tree counts.
    void deliverBinCalls() {
        std::unordered_set<const TFunctionValue*> live;
        std::vector<TCodeBlock*> blocks{prog.CodeBlock()};
        for (int i = 0; i < prog.FunctionList().Count(); ++i)
            if (auto* f = dynamic_cast<TFunctionCode*>(prog.FunctionList().GetItems(i))) blocks.push_back(f->CodeBlock());
        std::vector<TExpression*> exprs;
        while (!blocks.empty()) {
            TCodeBlock* b = blocks.back();
            blocks.pop_back();
            for (int i = 0; i < b->Count(); ++i) {
                TStatement* s = b->GetStatement(i);
                if (auto* d = dynamic_cast<TDeclaration*>(s)) {
                    if (d->Assignment()) exprs.push_back(d->Assignment()->Expression());
                } else if (auto* a = dynamic_cast<TAssignment*>(s)) {
                    exprs.push_back(a->Expression());
                } else if (auto* c = dynamic_cast<TFunctionCall*>(s)) {
                    exprs.push_back(c->FunctionValue());
                } else if (auto* m = dynamic_cast<TMultiLiner*>(s)) {
                    exprs.push_back(m->Expression());
                    if (auto* l = dynamic_cast<TLoop*>(s)) blocks.push_back(l->CodeBlock());
                    if (auto* c2 = dynamic_cast<TConditional*>(s)) {
                        blocks.push_back(c2->IfCodeBlock());
                        blocks.push_back(c2->ElseCodeBlock());
                    }
                }
            }
        }
        while (!exprs.empty()) {
            TExpression* e = exprs.back();
            exprs.pop_back();
            if (!e) continue;
            if (auto* fv = dynamic_cast<TFunctionValue*>(e)) {
                live.insert(fv);
                for (int i = 0; i < fv->ExpressionList().Count(); ++i) exprs.push_back(fv->ExpressionList().GetExpression(i));
            } else if (auto* op = dynamic_cast<TOperation*>(e)) {
                exprs.push_back(op->FirstOperand());
                if (auto* bin = dynamic_cast<TOpBianry*>(e)) exprs.push_back(bin->SecondOperand());
            }
        }
        std::unordered_set<const TFunctionValue*> taken;
        std::vector<TFunctionValue*> result;
        for (std::size_t i = builtBinCalls.size(); i-- > 0;) {
            TFunctionValue* fv = builtBinCalls[i];
            if (live.count(fv) && taken.insert(fv).second) result.push_back(fv);
        }
        std::reverse(result.begin(), result.end());
        P.iBinCalls->insert(P.iBinCalls->end(), result.begin(), result.end());
    }
};

TVexoParser::TVexoParser() = default;
TVexoParser::~TVexoParser() = default;

void TVexoParser::Init() { iLineNumbers.clear(); }

bool TVexoParser::parse(const std::vector<std::string>& code, TProgram& prog) {
    iErrorLog.clear();
    iWarnings.clear();
    // A program means the same whatever was parsed before it: soft mode starts off every time.
    iSoftmode = false;
    Impl run(*this, code, prog);
    bool ok = run.run();
    if (iBinCalls) run.deliverBinCalls();
    return ok;
}

bool TVexoParser::parseBinCalls(const std::vector<std::string>& code, TProgram& prog,
                                std::vector<TFunctionValue*>& binCalls) {
    iBinCalls = &binCalls;
    bool ok = parse(code, prog);
    iBinCalls = nullptr;
    return ok;
}

bool ParseProgram(const std::vector<std::string>& code, TProgram& prog, TMessageLines& errors,
                  TMessageLines& warnings, std::vector<int>* lineNumbers,
                  std::vector<TFunctionValue*>* binCalls) {
    // A parser per call: nothing carries over from one parse to the next.
    TVexoParser parser;
    bool ok = binCalls ? parser.parseBinCalls(code, prog, *binCalls) : parser.parse(code, prog);
    errors.clear();
    if (!ok) errors = parser.ErrorLog();
    warnings = parser.Warnings();
    if (lineNumbers)
        lineNumbers->insert(lineNumbers->end(), parser.LineNumbers().begin(), parser.LineNumbers().end());
    return ok;
}

}  // namespace vexo
