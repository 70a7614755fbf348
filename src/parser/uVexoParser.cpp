// The VexoCode parser: logical lines, blocks and statements, declarations, function headers and
// expressions, with the German error and warning lines that go with them.
#include "uVexoParser.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "uVexoParserHints.h"

namespace vexo {

namespace {

// The operator levels of an expression, loosest first. Each relation is a level of its own and
// splits at its leftmost occurrence (so a chain groups to the right), as do "or" and "and"; the
// additive and the multiplicative level split at their rightmost operator and so group to the left.
enum class TFold { right, left };

// The two texts differ where the scan needs more than the operator itself. " div " is searched
// with its blanks, so a name such as "divisor" is not split, while the node is made with "div";
// "<>" is searched as written but gives a "!=" node.
struct TOpText {
    std::string_view searched;  // what the scan looks for
    std::string_view stored;    // the operator text the node is made with
};

// One row of the precedence table. The operators in a row bind equally strongly; scanLevel tries
// them in the order given and takes the first that fits at a position.
struct TLevel {
    TFold fold;
    TNodeKind kind;
    std::vector<TOpText> ops;
};

// The position in this table is the precedence: a fold reads its operands from its own index plus
// one. Two-character relations must stand before "<" and ">", which would otherwise match inside
// them. Since the logic rows come last, they bind tightest: "a == b and c" is read as a == (b and
// c).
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
    // Index into the level's ops, from which the folds fetch the stored operator text.
    std::size_t op;
};

// Whether the minus at `pos` is a sign: at the start of the text, or where the text before it,
// trimmed, ends with an operator. Word operators count only as whole words.
bool isSignMinus(std::string_view text, std::size_t pos) {
    std::string_view before = trimView(text.substr(0, pos));
    if (before.empty()) return true;
    char last = before.back();
    // In "3 * -2" the text before the minus is "3 *" and ends with an operator, so the minus
    // belongs to the 2. In "3 - 2" it ends with a digit and the minus subtracts.
    if (std::string_view("+-*/%<>=").find(last) != std::string_view::npos) return true;
    for (std::string_view w : {"div", "and", "or", "not"}) {
        // The word has to match the end of the text, and the character before it decides whether
        // it stands alone: "x and -1" has a sign, whereas in "brand - 1" the "and" is part of a
        // name and the minus subtracts.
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
    // Positions before this one belong to an operator already found, so that two matches cannot
    // overlap and the operand texts between them keep a length of zero or more.
    std::size_t skipUntil = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A depth below zero, left by a surplus closing bracket, also fails this test, so
        // operators behind such a bracket are not reported.
        if (i >= skipUntil && !q.inString && depth == 0 && c != '"' && c != '(' && c != ')') {
            for (std::size_t k = 0; k < level.ops.size(); ++k) {
                std::string_view op = level.ops[k].searched;
                if (text.compare(i, op.size(), op) != 0) continue;
                // A sign stays in the operand: "a * -b" gives no hit for the additive level, and
                // the multiplicative level later hands over " -b" as one piece.
                if (op == "-" && isSignMinus(text, i)) continue;
                found.push_back({i, i + op.size(), k});
                skipUntil = i + op.size();
                break;
            }
        }
        // Depth and quote state are updated after the match test, so both describe the text before
        // the current character. Brackets inside a string leave the depth alone.
        if (!q.inString) {
            if (c == '(') ++depth;
            else if (c == ')') --depth;
        }
        q.feed(c);
    }
    return found;
}

// Makes an operator node without operands; the caller owns it and has to set both before using it.
// The logic case leaves the switch so that the last return serves it.
std::unique_ptr<TOpBianry> makeNode(TNodeKind kind, std::string_view op) {
    switch (kind) {
        case TNodeKind::relation: return std::make_unique<TOpRelation>(op);
        case TNodeKind::math: return std::make_unique<TOpMath>(op);
        case TNodeKind::logic: break;
    }
    return std::make_unique<TOpBool>(op);
}

}  // namespace

// One run of the parser over one source: the state that lives only while `parse` works.
struct TVexoParser::Impl : TParseHints {
    // Binds the run to the parser's own message lists and starts at the top level of the program.
    // Functions and declarations that the program already holds are indexed first, so the source
    // can use them like its own.
    Impl(TVexoParser& parser, const std::vector<std::string>& lines, TProgram& program)
        : TParseHints(lines, parser.iErrorLog, parser.iWarnings), P(parser), prog(program), curCode(&program),
          curBlock(program.CodeBlock()) {
        // The program tree answers name lookups by linear search; large sources would make the
        // parse quadratic, so the parser keeps its own index of what it has added.
        for (int i = 0; i < prog.FunctionList().Count(); ++i) addFunctionName(prog.FunctionList().GetItems(i));
        for (int i = 0; i < prog.Declarations().Count(); ++i) {
            TDeclaration* d = prog.Declarations().GetDeclaration(i);
            declsOf(&prog).emplace(d->Name(), d);
        }
    }

    TVexoParser& P;
    TProgram& prog;
    // The scope being filled: the program or one function. It decides where declarations are
    // registered and which names are visible, and has to change together with curBlock.
    TCode* curCode;
    // The block that receives the next statement. Opening a block moves it inwards, closing one
    // moves it back along the Parent links, so no separate stack of blocks is kept.
    TCodeBlock* curBlock;
    // Index of the line read last. It starts at -1 because nextLine advances before it reads;
    // setting it to one less than a line makes that line come again.
    int lineIndex = -1;
    // Number of expression tasks alive at the moment. A value of 1 marks the outermost expression,
    // where stepExpr checks the bracket nesting for the whole text.
    int exprDepth = 0;
    // Depth of the expression tree the last successful parse step gave back.
    int builtDepth = 0;
    // Conditionals and loops around the current block (an elseif counts as one more).
    int blockDepth = 0;
    // Addresses of built-in calls in the order they were built, collected when the caller asked
    // for them. Some may belong to nodes freed since, so they must not be dereferenced before
    // deliverBinCalls has compared them with the tree.
    std::vector<TFunctionValue*> builtBinCalls;

    // Functions by name, each list in the order of adding. findFunction depends on that order when
    // several overloads fit equally well.
    std::unordered_map<std::string, std::vector<TFunction*>> functionsByName;
    std::unordered_map<const TCode*, std::unordered_map<std::string, TDeclaration*>> declarations;
    std::unordered_map<const TFunction*, std::unordered_map<std::string, TDeclaration*>> parameters;

    // ---- blocks left open -------------------------------------------------------------------

    // Where the keyword of each if and while stands, for the warning when it is left open.
    std::unordered_map<const TStatement*, TSourceRange> blockKeywords;
    // Line and keyword of the function being parsed, used when its end is missing. onFunction must
    // issue the warnings for the previous function before it overwrites them.
    int functionLine = -1;
    TSourceRange functionKeyword;

    // The blocks open around the current one up to the top of the scope, outermost first; the
    // function itself when `withFunction` and the scope is one.
    std::vector<TOpenBlock> openBlocks(bool withFunction) {
        std::vector<TOpenBlock> open;
        // Follows the Parent links from the innermost block outwards, which yields the blocks in
        // reverse; the list is turned round at the end. The walk stops at a block whose parent is
        // neither a conditional nor a loop, that is, at the top of the scope.
        TCodeBlock* b = curBlock;
        while (b) {
            auto* s = dynamic_cast<TStatement*>(b->Parent);
            if (auto* c = dynamic_cast<TConditional*>(s)) {
                // An elseif chain is one block, opened by its if.
                TConditional* head = c;
                // Each elseif sits in the else block of the conditional before it. The climb goes
                // on while the holder is the else block of a conditional marked as such, so an
                // "if" with two "elseif" parts is reported once, at the line of the "if".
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
        // Added last because the reversal below puts it first, as the outermost block.
        if (withFunction && scopeFunction()) open.push_back({TOpenBlock::function, functionLine, functionKeyword});
        std::reverse(open.begin(), open.end());
        return open;
    }

    // ---- scope lookups, the same answers as the tree's own, without linear searches -----------

    std::unordered_map<std::string, TDeclaration*>& declsOf(const TCode* scope) { return declarations[scope]; }

    void addFunctionName(TFunction* f) { functionsByName[f->Name()].push_back(f); }

    // Enters the declaration in the tree's list and in the index, both by raw pointer. The node
    // itself is still held by parseDeclaration, which must not fail after this call, or both would
    // point to a freed node.
    void registerDeclaration(TDeclaration* d) {
        curCode->AddDeclaration(d);
        declsOf(curCode).emplace(d->Name(), d);  // the first declaration of a name wins lookups
    }

    // Adds the function before its body is read, so the body can call it recursively. Scope and
    // block then switch to the new function, and the nesting count starts again because its body
    // is a block tree of its own.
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

    // Null while the top level is being parsed; callers use this to tell the two scopes apart.
    TFunction* scopeFunction() const { return dynamic_cast<TFunction*>(curCode); }

    // Looks from the inside outwards: the result variable, the parameters, the function's own
    // declarations, then the global ones. A local name therefore hides a global one. Unknown names
    // give null without a message, since some callers merely try.
    TDeclaration* findDeclaration(const std::string& name) override {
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

    // Answers for new names, and more narrowly than findDeclaration: inside a function, its own
    // name and its own declarations count as taken, so a local variable may reuse a global name.
    // At the top level, function names and global variables share one set of names.
    bool identifierExists(const std::string& name) {
        if (TFunction* f = scopeFunction()) return name == f->Name() || declsOf(f).count(name) > 0;
        return functionsByName.count(name) > 0 || declsOf(&prog).count(name) > 0;
    }

    bool functionExists(const std::string& name) override {
        if (TFunction* f = scopeFunction(); f && name == f->Name()) return true;
        return functionsByName.count(name) > 0;
    }

    // The order is that of the hash map and thus unspecified. The function being parsed is in the
    // index too, so its name comes twice.
    std::vector<std::string_view> functionNames() override {
        std::vector<std::string_view> names;
        for (const auto& [name, list] : functionsByName) names.push_back(name);
        if (TFunction* f = scopeFunction()) names.push_back(f->Name());
        return names;
    }

    std::vector<std::string_view> variableNames() override {
        std::vector<std::string_view> names;
        if (TFunction* f = scopeFunction()) {
            names.push_back(f->Return()->Name());
            for (const auto& [name, d] : parameters[f]) names.push_back(name);
            for (const auto& [name, d] : declsOf(f)) names.push_back(name);
        }
        for (const auto& [name, d] : declsOf(&prog)) names.push_back(name);
        return names;
    }

    // Puts the current function first, as findFunction does, and leaves out its second appearance
    // from the index.
    std::vector<TFunction*> overloadsOf(const std::string& name) override {
        std::vector<TFunction*> overloads;
        if (TFunction* f = scopeFunction(); f && f->Name() == name) overloads.push_back(f);
        if (auto it = functionsByName.find(name); it != functionsByName.end())
            for (TFunction* f : it->second)
                if (std::find(overloads.begin(), overloads.end(), f) == overloads.end()) overloads.push_back(f);
        return overloads;
    }

    // A trial parse for the hints: the sizes of both message lists are noted and restored, so it
    // leaves no message behind. The tree is freed on return, while addresses it added to
    // builtBinCalls remain; deliverBinCalls sorts those out. On failure `type` keeps its value.
    bool typeOf(std::string_view expression, TType& type) override {
        std::size_t errors = P.iErrorLog.size(), warnings = P.iWarnings.size();
        auto e = parseExpression(expression);
        P.iErrorLog.resize(errors);
        P.iWarnings.resize(warnings);
        if (e) type = e->Resulttype();
        return e != nullptr;
    }

    TFunction* findFunction(const std::string& name, const std::vector<TTypInfo>& types) {
        // Inside a function the function itself is tried first and with conversions allowed, so a
        // recursive call prefers it even where another overload would match exactly.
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
            // The index may run past the end when a handler and then the main loop both ask for
            // more; further calls go on answering false.
            if (lineIndex >= static_cast<int>(code.size())) return false;
            std::string_view t = trimView(code[static_cast<std::size_t>(lineIndex)]);
            // Blank, comment and directive lines are consumed here, so they may also stand between
            // the lines of one continued statement or header.
            if (t.empty() || parseDirective(t, P.iSoftmode) || isCommentLine(t)) continue;
            out.text.assign(t.data(), t.size());
            stripComment(out.text);
            out.word = firstWord(out.text);
            out.index = lineIndex;
            // The trimmed view still points into the source line, so the distance between the two
            // pointers is the number of characters cut off in front: 2 for "  x = 1;".
            out.col = static_cast<int>(t.data() - code[static_cast<std::size_t>(lineIndex)].data());
            return true;
        }
    }

    // ---- block parser -----------------------------------------------------------------------

    bool run() {
        // Counts the logical lines. Further lines that a handler joins to the first do not count,
        // and neither does a keyword line that onStatement puts back until it is read again here.
        prog.StateCount = 0;
        TLogicalLine line;
        while (nextLine(line)) {
            // Set once per logical line, so messages and statement line numbers name the line on
            // which a statement begins, even if it ends several lines later.
            curLineNr = line.index;
            ++prog.StateCount;
            startLogicalLine(line);
            // Keywords are recognised in upper and lower case alike. Everything that begins with
            // no keyword goes to onStatement, including "if(x > 0)", whose first word is not "if".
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
        // Warnings do not make a parse fail; a single error line does, although reading goes on to
        // the end to collect the rest.
        return P.iErrorLog.empty();
    }

    // Appends one entry per statement as it is added to the tree. Lines that make no statement,
    // such as "else" or "endif", leave none.
    void record(TStatement& s) { P.iLineNumbers.push_back(s.LineNumber()); }

    // A function header goes on over further lines until its colon has text behind it.
    void onFunction() {
        std::string& header = joined;
        auto colonState = [](std::string_view text) {  // 0: no colon, 1: colon last, 2: complete
            std::size_t p = text.find(':');
            if (p == std::string_view::npos) return 0;
            return p + 1 == text.size() ? 1 : 2;
        };
        // The first 9 characters are "function" and the blank behind it. A shorter header has no
        // text after the keyword yet and counts as having no colon.
        int state = colonState(header.size() > 9 ? std::string_view(header).substr(9) : std::string_view());
        TLogicalLine next;
        while (state != 2 && nextLine(next)) {
            join(next);
            // After a colon at the end of a line, the next line completes the header whatever it
            // holds. Before that, each new line is searched for its own colon: "function f(int
            // a)", then ":", then "int" goes through the states 0, 1 and 2.
            state = state == 1 ? 2 : colonState(next.text);
        }
        std::unique_ptr<TFunctionCode> f;
        if (state == 2) f = parseFunctionHeader(header);
        if (f) {
            // The new function takes over from every block still open, and from the function
            // being parsed.
            warnOpenBlocks(openBlocks(true), TCloser::function);
            // Has to follow the warnings above, which still name the previous function by the old
            // line and keyword.
            functionLine = curLineNr;
            functionKeyword = keywordRange(8);
            addUserFunction(std::move(f));
        } else {
            // A failed header leaves scope and block as they were, so the lines of its body are
            // read as part of the surrounding code.
            addError("Fehler in Funktionsdeklaration");
        }
    }

    void onEndFunction(bool more) {
        if (TFunction* f = scopeFunction()) {
            // The function is left out of the list because this line closes it properly; just the
            // blocks inside it are reported as open.
            warnOpenBlocks(openBlocks(false), TCloser::endFunction);
            curCode = f->Parent;
            // Goes back to the outermost block of the parent, not to a block that was open when
            // the function began. The nesting count is therefore 0 again.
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
        // Brackets within strings do not count, and a closing bracket before the first opening one
        // is ignored. "if ((a) == b)" reaches depth 2, falls to 1 after "a" and completes at the
        // last bracket.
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
            // A line without an opening bracket counts as complete, so "if x > 0" does not swallow
            // the lines after it; parseCondition then reports the empty condition.
            return !open;
        };
        bool complete = scan(header);
        TLogicalLine next;
        while (!complete && nextLine(next)) {
            join(next);
            // The loop runs only while a bracket is open, so scanning the blank returns false and
            // merely moves the quote tracker across the gap between the two lines.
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
        // True both for "()" and for a header without brackets. The hint is meant for the second
        // case: "if x > 0" leads to the proposal "if (x > 0)".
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

    // The conditional whose if part is the current block. Null in an else part, in a loop and at
    // the top of a scope, which is why a second "else", or an "elseif" after "else", is reported
    // as unexpected.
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
        // The header is read before the nesting limit is checked, so its continuation lines are
        // consumed even when the block is refused. After a failure no block is opened, and a later
        // "endif" is matched against the block around it.
        std::string header = readConditionHeader();
        auto cond = blockAllowed() ? parseCondition(header, false) : nullptr;
        if (!cond) {
            addError("Fehler in bedingter Anweisung");
            return;
        }
        auto c = std::make_unique<TConditional>();
        c->setExpression(std::move(cond));
        // The plain pointer is taken before the node moves into the tree, which owns it from then
        // on.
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
        // An "elseif" becomes a conditional of its own inside the else block of the one before, so
        // a chain grows deeper in the tree with every part.
        outer->ElseCodeBlock()->Add(std::move(c));
        // The mark goes on the outer conditional, not the new one. It tells onEndIf and openBlocks
        // that its else block merely holds the rest of the chain. They reach the opening "if" this
        // way, so no keyword position is stored for an "elseif".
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
        // Stays within the same conditional, so blockDepth does not change.
        curBlock = outer->ElseCodeBlock();
        if (more) {
            addWarning("code nach else Schlüsselwort wird ignoriert");
            std::string_view rest = trimView(std::string_view(joined).substr(4));
            // Catches "else if (...)", where the condition is dropped with the rest of the line.
            // The marked range runs from the keyword to two characters into the rest, so it covers
            // "else if".
            if (hintWanted() && lowerAscii(firstWordView(rest)).rfind("if", 0) == 0)
                giveHint(P.iWarnings.back(),
                         Quoted("elseif") + " wird zusammengeschrieben; so steht hier ein " + Quoted("else") +
                             " und der Rest der Zeile zählt nicht.",
                         rangeInJoined(0, static_cast<std::size_t>(rest.data() - joined.data()) + 2));
        }
    }

    void onEndIf(bool more) {
        // Both parts of a conditional have it as their parent, so this works from the if part and
        // from the else part. If the innermost open block is a loop, the line is an error and
        // closes nothing.
        auto* c = dynamic_cast<TConditional*>(curBlock->Parent);
        if (!c) {
            addError("unerwartetes Ende von bedingter Anweisung");
            return;
        }
        if (more) addWarning("code nach endif Schlüsselwort wird ignoriert");
        curBlock = c->Parent;
        // The count must fall by as much as the chain raised it. An "if" with two "elseif" parts
        // adds 3: one is taken off here and two in the loop, which stops at the first parent not
        // marked as part of a chain.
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
        // An "endwhile" closes the innermost open block and no other: with an "if" still open
        // inside the loop it is an error, and the position stays in the "if".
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
        // A statement goes on until a line ends with a semicolon. `text` refers to `joined`, so it
        // grows with every join. The test needs text that is not empty; nextLine skips blank and
        // comment lines.
        while (text.back() != ';' && nextLine(next)) {
            if (isBlockKeyword(next.word)) {
                addWarning("; erwartet, aber " + next.word + " gefunden");
                // "if(x > 0)" is a block line without its blank, not a statement without its end.
                if (hintWanted() && !isBlockKeyword(leadingIdentifier(text))) {
                    const TPiece& last = pieces.back();
                    giveHint(P.iWarnings.back(), missingSemicolonHint(last.index),
                             lastWordRange(std::string_view(joined).substr(last.at, last.len)));
                }
                // Because nextLine advances first, the index is set one below the keyword line.
                // The unfinished statement is then parsed as it stands.
                lineIndex = next.index - 1;  // the keyword line is read again
                break;
            }
            join(next);
        }
        // The three readers are tried in turn. The first word settles whether a declaration is
        // meant; a call whose name is no function is turned down silently, so "x = f(1);" gets
        // through to the assignment. Messages of a reader that failed stay in the log, and the
        // next ones are tried nevertheless.
        std::unique_ptr<TStatement> s = parseDeclaration(text);
        if (!s) s = parseFunctionCall(text);
        if (!s) s = parseAssignment(text, true, false);
        if (!s) addError("ungültige Anweisung");
        if (hintWanted() && P.iErrorLog.size() > errorsBefore) hintStatement(!s);
        // A null here already has its error. Statements whose types do not match do arrive, and
        // they enter the tree like correct ones.
        if (!s) return;
        TStatement* added = s.get();
        curBlock->Add(std::move(s));
        added->setLineNumber(curLineNr);
        record(*added);
    }

    // ---- declarations, assignments, calls, function headers ----------------------------------

    // One "[ref] type name" piece.
    bool parseVarDeclaration(std::string_view piece, std::string& name, bool& isRef, TType& type) {
        name.clear();
        isRef = false;
        std::string t = Trim(piece);
        if (t.empty()) {
            addError("Fehler in Variablendeklaration: " + t);
            return false;
        }
        // Splits at blanks and drops the empty pieces, so extra blanks between type and name do no
        // harm. The words are views into `t`, which has to outlive them.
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
                    // For "int a, b" the words are "int", "a," and "b", so the second word is
                    // tested as a type here. When it is none, the function ends with the plain
                    // message, because the hint about one variable per declaration has been given
                    // already.
                    bool failed = false;
                    TypeFromName(words[1], failed);
                    if (failed) {
                        addError("ungültiger Variablentyp: " + std::string(words[1]));
                        return false;
                    }
                }
                // The checks of type and name below still run, so that their messages appear in
                // the same pass; the result is false in any case.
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
                // "int a,b" without a blank splits into just two words and gets this far with the
                // name "a,b"; the comma then explains more than a remark about valid names would.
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
        // The first equals sign decides, and a second one right behind it means a comparison: "a
        // == b" is no assignment, while "a = b == c" assigns the comparison. Null without a
        // message lets the caller report the line.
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
        // Null for an initialiser; parseDeclaration sets the target and checks the types once the
        // new declaration exists.
        a->setDeclaration(target);
        a->setExpression(std::move(e));
        if (!a->isTypeMatch()) {
            addError("Typen von Zuweisung stimmen nicht überein");
            if (hintWanted()) hintAssignmentTypes(text, name, target ? target->ValueType() : TType::void_,
                                                  a->Expression()->Resulttype());
        }
        // Returned even when the types differ: the error is logged, and a null would make
        // onStatement call the same line an invalid statement as well.
        return a;
    }

    std::unique_ptr<TDeclaration> parseDeclaration(std::string_view statement) {
        std::string_view text = trimView(statement);
        bool failed = false;
        TypeFromName(firstWordView(text), failed);
        // No type at the start means no declaration, so nothing is reported and onStatement tries
        // the next reader.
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
            // Everything from the first blank on is read as an assignment: "int x = 5;" gives "x =
            // 5;".
            std::string_view initText = blank == std::string_view::npos ? std::string_view() : trimView(text.substr(blank));
            // Runs before the new name is registered, so the expression sees the older names: with
            // a global x, a function's "int x = x + 1;" adds to the global one.
            init = parseAssignment(initText, false, true);
            // The declaration is carried on without its value, so that later uses of the name are
            // not reported as undefined too.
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
            // The match and the value's type are read before the initialiser moves into the
            // declaration, since `init` is empty afterwards.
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
        // Cuts off the keyword and its blank. What remains is taken apart from the end: first the
        // type behind the colon, then the bracket group, until the name is left.
        std::string rest(header.size() > 9 ? header.substr(9) : std::string_view());
        // Found for certain, because onFunction calls this only when the header has a colon with
        // text behind it.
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
        // At the top level this refuses a name that a function or global variable already has,
        // including functions that were in the program before the parse.
        if (identifierExists(name)) {
            addError("Funktionsname schon verwendet: " + name);
            return nullptr;
        }
        auto f = std::make_unique<TFunctionCode>();
        f->setName(name);
        f->setReturnType(returnType);
        std::string_view list = params;
        while (!list.empty()) {
            // Parameters may be separated by commas or semicolons, and empty pieces are passed
            // over: "int a,,int b" gives two parameters. A piece made up of blanks does reach
            // parseVarDeclaration and is reported there.
            std::size_t p = list.find_first_of(",;");
            std::string_view piece = list.substr(0, p);
            if (!piece.empty()) {
                std::string pname;
                bool isRef = false;
                TType ptype = TType::void_;
                // A faulty parameter has its message and is left out, but the header still counts.
                // The body is thus read in its own scope and not as part of the surrounding code.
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

    // The depth of a tree, bounded alike on every build (see MaxExprDepth).
    bool depthAllowed(int depth) {
        if (depth <= MaxExprDepth) return true;
        addError("Ausdruck zu lang: mehr als " + std::to_string(MaxExprDepth) + " Operatoren in einer Kette");
        return false;
    }

    std::unique_ptr<TExpression> parseExpression(std::string_view text) { return parseWith(exprTask(text, 0)); }

    std::unique_ptr<TFunctionValue> parseFunctionValue(std::string_view text) {
        auto e = parseWith(callTask(text));
        // The cast holds because stepCall finishes with a TFunctionValue or null; releasing a null
        // pointer and wrapping it again is harmless.
        return std::unique_ptr<TFunctionValue>(static_cast<TFunctionValue*>(e.release()));
    }

    // Expressions are read by tasks on a work list rather than by functions calling one another:
    // every bracket holds up to eleven operator levels, each a task inside the one before, and 200
    // brackets of that would take more stack than a browser gives WebAssembly. A task asks for an
    // operand by handing back a new task and goes on when its result comes; the order of the
    // steps, and so of the messages, is that of the grammar read from left to right.
    enum class TTaskKind : std::uint8_t { expr, foldLeft, foldRight, unary, operand, call };

    // Working state of one task; which fields are used depends on the kind. Tasks live on the heap
    // because a growing stack may move its pointers, while references to a task and views into its
    // argText must stay valid.
    struct TTask {
        TTaskKind kind;
        int state = 0;
        // Counts in exprDepth while it lives (an expression task, also after it became its fold).
        bool countsAsExpr = false;
        std::string_view text;
        // For an expression, the first level to try; for a fold, the level it is folding.
        std::size_t level = 0;
        std::vector<TFoundOp> ops;
        std::vector<std::string_view> parts;
        // The next operator of a left fold, or the argument a call is waiting for.
        std::size_t k = 0;
        std::unique_ptr<TExpression> acc;
        int accDepth = 0;
        TType accType = TType::void_;
        std::vector<std::unique_ptr<TExpression>> operands;
        // Tree depth of each entry in `operands`, kept because builtDepth is overwritten by the
        // next operand.
        std::vector<int> depths;
        // One text per leading "not", each starting at that word, so that a type error can show
        // the part it belongs to.
        std::vector<std::string_view> notTexts;
        // A call: the name, the text in its brackets (the argument texts point into it).
        std::string name, argText;
    };
    using TTaskPtr = std::unique_ptr<TTask>;

    static TTaskPtr exprTask(std::string_view text, std::size_t firstLevel) {
        auto t = std::make_unique<TTask>();
        t->kind = TTaskKind::expr;
        t->text = text;
        t->level = firstLevel;
        return t;
    }
    static TTaskPtr task(TTaskKind kind, std::string_view text) {
        auto t = std::make_unique<TTask>();
        t->kind = kind;
        t->text = text;
        return t;
    }
    static TTaskPtr callTask(std::string_view text) { return task(TTaskKind::call, text); }

    // What a step gives back: a task for an operand, or (with `done`) its result, null on failure.
    struct TStep {
        TTaskPtr next;
        bool done = false;
        std::unique_ptr<TExpression> result;
    };
    static TStep ask(TTaskPtr next) { return TStep{std::move(next), false, nullptr}; }
    static TStep give(std::unique_ptr<TExpression> e) { return TStep{nullptr, true, std::move(e)}; }
    static TStep fail() { return TStep{nullptr, true, nullptr}; }

    // Runs `first` and every task it asks for; builtDepth is left as the first task leaves it.
    std::unique_ptr<TExpression> parseWith(TTaskPtr first) {
        std::vector<TTaskPtr> stack;
        auto push = [&](TTaskPtr t) {
            if (t->kind == TTaskKind::expr) {
                // The flag is needed because stepExpr changes the task's kind, after which the
                // kind no longer shows that exprDepth was raised for it.
                t->countsAsExpr = true;
                ++exprDepth;
            }
            stack.push_back(std::move(t));
        };
        push(std::move(first));
        std::unique_ptr<TExpression> returned;
        bool hasReturned = false;
        for (;;) {
            TTask& t = *stack.back();
            // `hasReturned` separates a first visit from the return of a failed operand, since
            // `returned` is null in both cases. The folds and the operand task tell this by their
            // own state instead.
            TStep s = step(t, hasReturned, returned);
            hasReturned = false;
            if (!s.done) {
                push(std::move(s.next));
                continue;
            }
            // Must come before the pop, which destroys the task that `t` refers to.
            if (t.countsAsExpr) --exprDepth;
            stack.pop_back();
            if (stack.empty()) return std::move(s.result);
            returned = std::move(s.result);
            hasReturned = true;
        }
    }

    TStep step(TTask& t, bool hasReturned, std::unique_ptr<TExpression>& returned) {
        switch (t.kind) {
            case TTaskKind::expr: return stepExpr(t);
            case TTaskKind::foldLeft: return stepFoldLeft(t, returned);
            case TTaskKind::foldRight: return stepFoldRight(t, returned);
            case TTaskKind::unary: return stepUnary(t, hasReturned, returned);
            case TTaskKind::operand: return stepOperand(t, returned);
            case TTaskKind::call: return stepCall(t, hasReturned, returned);
        }
        return fail();
    }

    // `text` trying the operator levels from `level` on; an operand of a level holds no operator of
    // that level or a looser one, unless it is wrapped in brackets as a whole. The task becomes the
    // fold of the first level with operators, or the unary read.
    TStep stepExpr(TTask& t) {
        std::string_view text = trimView(t.text);
        if (text.empty()) {
            addError("leerer Ausdruck");
            return fail();
        }
        // The nesting is checked once for a whole expression; with it bounded, so is the work.
        if (exprDepth == 1 && maxBracketDepth(text) > static_cast<std::size_t>(MaxNesting)) {
            addError("Ausdruck zu tief verschachtelt: mehr als " + std::to_string(MaxNesting) + " Klammerebenen");
            return fail();
        }
        std::size_t firstLevel = t.level;
        // Peels off brackets that enclose the whole text, one pair at a time. In "(a) + (b)" the
        // first bracket closes before the end, so nothing is removed and the text is searched for
        // operators.
        while (text.front() == '(' && text.back() == ')') {
            std::size_t close = 0;
            if (!matchingBracket(text, 0, close)) {
                addError("unvollständiger Ausdruck: " + std::string(text));
                return fail();
            }
            if (close + 1 != text.size()) break;
            text = trimView(text.substr(1, text.size() - 2));
            if (text.empty()) {
                addError("leerer Ausdruck");
                return fail();
            }
            // Inside brackets the precedence starts afresh: the bracket in "2 * (1 + 3)" is handed
            // over for a tighter level and would otherwise not be searched for the plus.
            firstLevel = 0;
        }
        t.text = text;
        const auto& levels = Levels();
        for (std::size_t l = firstLevel; l < levels.size(); ++l) {
            std::vector<TFoundOp> ops = scanLevel(text, levels[l]);
            if (ops.empty()) continue;
            t.kind = levels[l].fold == TFold::left ? TTaskKind::foldLeft : TTaskKind::foldRight;
            t.level = l;
            t.ops = std::move(ops);
            t.parts = operandTexts(text, t.ops);
            // The task changes into the fold and takes its first step at once. `t.acc` merely
            // fills the parameter; the first step of a fold does not read it.
            return t.kind == TTaskKind::foldLeft ? stepFoldLeft(t, t.acc) : stepFoldRight(t, t.acc);
        }
        t.kind = TTaskKind::unary;
        return stepUnary(t, false, t.acc);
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
        // The text behind the last operator, so n operators give n + 1 parts. A part may be empty
        // or blank, as in "a +"; reading it then reports an empty expression.
        parts.push_back(t.substr(from));
        return parts;
    }

    // The type check of an infix node and its result type, from the operand types alone. The
    // node kinds' own rules answer, asked once per combination on a stand-in with constant
    // operands: asking the real node would walk the whole chain below it again for every link.
    std::map<std::tuple<std::string_view, TType, TType>, std::pair<bool, TType>> infixTypes;

    bool checkInfix(TNodeKind kind, std::string_view op, TType a, TType b, TType& result,
                    std::string_view levelText, std::size_t opAt, std::size_t opLen) {
        // The keys hold views of operator texts, which stay valid because they point to literals
        // in the static level table.
        auto [it, fresh] = infixTypes.try_emplace({op, a, b});
        if (fresh) {
            auto probe = makeNode(kind, op);
            probe->setFirstOperand(std::make_unique<TConstant>(std::string(), a));
            probe->setSecondOperand(std::make_unique<TConstant>(std::string(), b));
            it->second = {probe->isTypeMatch(), probe->Resulttype()};
        }
        // Written on failure as well. Both folds pass one variable as an operand type and as the
        // result; that works because the operand types arrive as copies.
        result = it->second.second;
        if (it->second.first) return true;
        addError("Typen stimmen nicht überein: " + std::string(trimView(levelText)));
        if (hintWanted()) hintInfixTypes(kind, op, a, b, levelText, opAt, opLen);
        return false;
    }

    // a - b - c as (a - b) - c, built in a loop: long chains need no deep recursion.
    TStep stepFoldLeft(TTask& t, std::unique_ptr<TExpression>& returned) {
        // For "7 - 2 - 1" the first step asks for 7 and the second keeps it and asks for 2. The
        // third builds 7 - 2 and asks for 1; the fourth builds (7 - 2) - 1 and hands it back.
        const TLevel& level = Levels()[t.level];
        switch (t.state) {
            case 0:
                t.state = 1;
                return ask(exprTask(t.parts[0], t.level + 1));
            case 1:
                if (!returned) return fail();
                t.acc = std::move(returned);
                // Has to be read right away, since builtDepth describes the operand that has just
                // come back and the next one replaces it.
                t.accDepth = builtDepth;
                t.accType = t.acc->Resulttype();
                break;
            default: {
                std::unique_ptr<TExpression> rhs = std::move(returned);
                if (!rhs) return fail();
                const std::size_t k = t.k;
                // One more than the deeper side. With plain numbers, "7 - 2 - 1" goes from 0 to 1
                // to 2, so a long chain reaches the limit even without brackets.
                t.accDepth = std::max(t.accDepth, builtDepth) + 1;
                if (!depthAllowed(t.accDepth)) return fail();
                std::string_view op = level.ops[t.ops[k].op].stored;
                // The text shown in a type error ends before the next operator and so covers just
                // what has been folded up to this link.
                std::size_t end = k + 1 < t.ops.size() ? t.ops[k + 1].start : t.text.size();
                if (!checkInfix(level.kind, op, t.accType, rhs->Resulttype(), t.accType, t.text.substr(0, end),
                                t.ops[k].start, t.ops[k].behind - t.ops[k].start))
                    return fail();
                auto node = makeNode(level.kind, op);
                node->setFirstOperand(std::move(t.acc));
                node->setSecondOperand(std::move(rhs));
                t.acc = std::move(node);
                ++t.k;
            }
        }
        if (t.k < t.ops.size()) {
            t.state = 2;
            return ask(exprTask(t.parts[t.k + 1], t.level + 1));
        }
        builtDepth = t.accDepth;
        return give(std::move(t.acc));
    }

    // a == b == c as a == (b == c): operands left to right, nodes from the innermost outwards.
    TStep stepFoldRight(TTask& t, std::unique_ptr<TExpression>& returned) {
        const TLevel& level = Levels()[t.level];
        if (t.state == 0) {
            t.operands.reserve(t.parts.size());
            t.depths.reserve(t.parts.size());
            t.state = 1;
        } else {
            if (!returned) return fail();
            t.operands.push_back(std::move(returned));
            t.depths.push_back(builtDepth);
        }
        // All operands are read first, from left to right, before any node is built; this keeps
        // their messages in reading order although the nodes are made from the right.
        if (t.operands.size() < t.parts.size()) return ask(exprTask(t.parts[t.operands.size()], t.level + 1));
        std::unique_ptr<TExpression> acc = std::move(t.operands.back());
        int accDepth = t.depths.back();
        TType accType = acc->Resulttype();
        // For "a == b == c" the loop first joins b and c, then a with that result. The type of the
        // part built so far is the right operand type of the next check.
        for (std::size_t k = t.ops.size(); k-- > 0;) {
            accDepth = std::max(accDepth, t.depths[k]) + 1;
            if (!depthAllowed(accDepth)) return fail();
            std::string_view op = level.ops[t.ops[k].op].stored;
            // The text for a type error begins behind the operator before, so the operator's
            // position is given relative to that point.
            std::size_t from = k == 0 ? 0 : t.ops[k - 1].behind;
            if (!checkInfix(level.kind, op, t.operands[k]->Resulttype(), accType, accType, t.text.substr(from),
                            t.ops[k].start - from, t.ops[k].behind - t.ops[k].start))
                return fail();
            auto node = makeNode(level.kind, op);
            node->setFirstOperand(std::move(t.operands[k]));
            node->setSecondOperand(std::move(acc));
            acc = std::move(node);
        }
        builtDepth = accDepth;
        return give(std::move(acc));
    }

    // No operator on the top level: "not", a call, a variable or a literal. A run of "not"s is
    // read in a loop.
    TStep stepUnary(TTask& t, bool hasReturned, std::unique_ptr<TExpression>& returned) {
        if (!hasReturned) {
            std::string_view text = t.text;
            while (firstWordView(text) == "not") {
                t.notTexts.push_back(text);
                // Skips the word and the character behind it; the minimum covers a text that is
                // just "not". What is left is then empty and goes to stepExpr, which reports an
                // empty expression.
                text = trimView(text.substr(std::min<std::size_t>(4, text.size())));
                if (text.empty() || (text.front() == '(' && text.back() == ')')) return ask(exprTask(text, 0));
            }
            return ask(task(TTaskKind::operand, text));
        }
        std::unique_ptr<TExpression> acc = std::move(returned);
        if (!acc) return fail();
        // Each "not" adds a node above the operand, so the whole run counts towards the depth
        // limit before any of them is built.
        if (!depthAllowed(builtDepth + static_cast<int>(t.notTexts.size()))) return fail();
        builtDepth += static_cast<int>(t.notTexts.size());
        // Works backwards, as the last "not" stands closest to the operand and has to become the
        // innermost node.
        for (std::size_t k = t.notTexts.size(); k-- > 0;) {
            auto node = std::make_unique<TOpNot>();
            node->setFirstOperand(std::move(acc));
            if (!node->isTypeMatch()) {
                addError("Ausdruck muss vom Typ bool sein: " + std::string(t.notTexts[k]));
                if (hintWanted())
                    hintLastError(Quoted("not") + " kehrt nur bool-Werte um, hier steht aber ein Wert vom Typ " +
                                      typeText(node->FirstOperand()->Resulttype()) + ".",
                                  locate(t.notTexts[k], 0, 3));
                return fail();
            }
            acc = std::move(node);
        }
        return give(std::move(acc));
    }

    // A call, else a variable, else a literal.
    TStep stepOperand(TTask& t, std::unique_ptr<TExpression>& returned) {
        if (t.state == 0) {
            t.state = 1;
            return ask(callTask(t.text));
        }
        // A null means no call or a failed one. In both cases the text is still tried as a
        // variable and a literal; a message from the call stays in the log.
        if (returned) return give(std::move(returned));
        // A failed call may have left the depth of its arguments here, whereas a variable or a
        // constant has none.
        builtDepth = 0;
        if (auto v = parseVarValue(t.text)) return give(std::move(v));
        bool failed = false;
        TType type = TypeOfLiteral(t.text, failed);
        if (!failed) return give(std::make_unique<TConstant>(std::string(t.text), type));
        // In soft mode a text that is nothing else stands for itself: it becomes a string constant
        // instead of an error.
        if (P.iSoftmode) return give(std::make_unique<TConstant>(QuoteString(t.text), TType::vexostr));
        addError("unbekannter Ausdruck: " + std::string(t.text));
        if (hintWanted()) hintUnknownExpression(t.text);
        return fail();
    }

    // "name(arguments)" of a known function; null without a message when the name is none. An
    // argument that does not parse leaves the others to be read.
    TStep stepCall(TTask& t, bool hasReturned, std::unique_ptr<TExpression>& returned) {
        // Lets scanLevel split the arguments as well, so commas in strings or inner brackets do
        // not separate: "g(1,2), 3" gives "g(1,2)" and " 3".
        static const TLevel commaLevel{TFold::left, TNodeKind::math, {{",", ","}}};
        if (!hasReturned) {
            std::string_view shown = trimView(t.text);
            if (!shown.empty() && shown.back() == ';') shown.remove_suffix(1);
            t.text = shown;
            t.name.assign(shown);
            if (!extractBrackets(t.name, t.argText, true)) {
                addError("unvollständiger Ausdruck: " + std::string(shown));
                return fail();
            }
            if (!functionExists(t.name)) return fail();
            // Empty brackets are left without parts; splitting an empty text would give one empty
            // part, which would be reported as an empty expression.
            if (!t.argText.empty()) t.parts = operandTexts(t.argText, scanLevel(t.argText, commaLevel));
            t.accDepth = 0;
        } else {
            if (returned) {
                t.operands.push_back(std::move(returned));
                t.accDepth = std::max(t.accDepth, builtDepth);
            }
            ++t.k;
        }
        // Comes back here once per argument, in order; after the last one the call itself is
        // resolved.
        if (t.k < t.parts.size()) return ask(exprTask(t.parts[t.k], 0));

        std::vector<std::unique_ptr<TExpression>>& args = t.operands;
        const int depth = t.accDepth;
        if (!depthAllowed(depth + 1)) return fail();
        std::vector<TTypInfo> types;
        types.reserve(args.size());
        for (const auto& a : args) {
            // Whether an argument was written with "ref" is passed on beside its type, so that
            // matching an overload can take it into account.
            auto* v = dynamic_cast<TVarValue*>(a.get());
            types.push_back({a->Resulttype(), v && v->IsReference()});
        }
        TFunction* f = findFunction(t.name, types);
        if (!f) {
            addError("Parameter stimmen nicht mir Funktionsdeklaration überein: " + t.name);
            // An argument that did not parse has its own message; what is left would mislead.
            if (hintWanted() && t.parts.size() == args.size()) hintArguments(t.text, t.name, types);
            return fail();
        }
        auto fv = std::make_unique<TFunctionValue>(f);
        for (auto& a : args) fv->ExpressionList().Add(std::move(a));
        if (P.iBinCalls && dynamic_cast<TFunctionBin*>(f)) builtBinCalls.push_back(fv.get());
        // The call node lies one above its deepest argument, and one above nothing when it has
        // none.
        builtDepth = depth + 1;
        return give(std::move(fv));
    }

    std::unique_ptr<TVarValue> parseVarValue(std::string_view text) {
        std::string_view t = trimView(text);
        bool isRef = false;
        // The blank belongs to the keyword, so a variable called "reference" is looked up under
        // its full name.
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
        // Starts with the program's block and the bodies of the functions written in source; the
        // cast passes over the others. The work lists replace recursion, so deep trees need no
        // deep call stack.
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
                    // Loops and conditionals share the condition handled here; their inner blocks
                    // are queued separately below.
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
        // Goes backwards so that the last record of an address is the one kept: the records p, q,
        // p give p, q here and q, p once reversed.
        for (std::size_t i = builtBinCalls.size(); i-- > 0;) {
            TFunctionValue* fv = builtBinCalls[i];
            if (live.count(fv) && taken.insert(fv).second) result.push_back(fv);
        }
        std::reverse(result.begin(), result.end());
        // Appends to the caller's list without clearing it. The nodes belong to the program tree,
        // so the pointers last no longer than the tree does.
        P.iBinCalls->insert(P.iBinCalls->end(), result.begin(), result.end());
    }
};

TVexoParser::TVexoParser() = default;
TVexoParser::~TVexoParser() = default;

// The line numbers are cleared here and not in parse, so without a call in between they add up
// over several parses.
void TVexoParser::Init() { iLineNumbers.clear(); }

bool TVexoParser::parse(const std::vector<std::string>& code, TProgram& prog) {
    iErrorLog.clear();
    iWarnings.clear();
    // A program means the same whatever was parsed before it: soft mode starts off every time.
    iSoftmode = false;
    Impl run(*this, code, prog);
    bool ok = run.run();
    // Also done after a failed parse, for the calls in statements that did reach the tree.
    if (iBinCalls) run.deliverBinCalls();
    return ok;
}

bool TVexoParser::parseBinCalls(const std::vector<std::string>& code, TProgram& prog,
                                std::vector<TFunctionValue*>& binCalls) {
    iBinCalls = &binCalls;
    bool ok = parse(code, prog);
    // Reset so that a later plain parse neither collects calls nor writes to a list that may be
    // gone by then.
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
    // Both message lists of the caller are replaced, and warnings are handed over even when the
    // parse failed. Line numbers and built-in calls, by contrast, are appended to what the
    // caller's lists hold.
    if (!ok) errors = parser.ErrorLog();
    warnings = parser.Warnings();
    if (lineNumbers)
        lineNumbers->insert(lineNumbers->end(), parser.LineNumbers().begin(), parser.LineNumbers().end());
    return ok;
}

}  // namespace vexo
