// Tests of the VexoCode parser: scanning routines, message lines, tree shape and the meaning of
// parsed programs, run through the stepping engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "uVexoParser.h"

namespace vexo {
namespace {

// Splits at line feeds only, so a CR stays at the end of its line. There is one line more than
// there are line feeds: an empty source gives one empty line, and "a\n" gives "a" and an empty
// line.
std::vector<std::string> Lines(std::string_view src) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = src.find('\n', from);
        lines.emplace_back(src.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }
    return lines;
}

std::string Repeat(std::string_view s, int n) {
    std::string r;
    // n must not be negative, since the cast would turn it into a huge size here.
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// A program with a few built-ins, parsed from a source; optionally with variables declared up front
// (bool a, b, c; int x, n; string s), as the message tables assume.
struct TParsed {
    // The built-in "message" added by Parse and the handler set in run() hold this object's
    // address, so a TParsed has to stay where it is. Parse hands it out in a unique_ptr, which
    // keeps it in place.
    TProgram prog;
    bool ok = false;
    TMessageLines errors, warnings;
    // One entry for each executable statement, counted from 0, while the message texts count lines
    // from 1.
    std::vector<int> lineNumbers;
    // Points into the tree of prog, which owns the nodes; stays empty unless Parse is asked to
    // collect.
    std::vector<TFunctionValue*> binCalls;
    // Filled in running order by the built-in "message" and by run-time errors; run() appends and
    // does not clear it.
    std::vector<std::string> out;

    // Errors first, then warnings, as every host lists them: the long-standing lines, which vexo
    // prints without hints. The warnings about blocks left open have tests of their own.
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& e : errors) m.push_back(e.text);
        for (const auto& w : warnings)
            if (w.classic) m.push_back(w.text);
        return m;
    }

    // Runs the program to its end; message texts and run-time errors go to `out`.
    std::vector<std::string> run(int maxSteps = 200000) {
        prog.OnCodeError = [this](TProgram*, int line, const std::string& msg) {
            // The engine counts lines from 0, so 1 is added for the reader.
            out.push_back("Fehler in Zeile " + std::to_string(line + 1) + ": " + msg);
        };
        prog.Run();
        // The limit ends programs that loop for ever; what they have put out by then is returned
        // just the same.
        for (int i = 0; i < maxSteps && prog.Next(); ++i) {}
        return out;
    }
};

void AddBin(TProgram& prog, const std::string& name, TType ret, std::vector<std::pair<std::string, TType>> params,
            TFunctionBinCall call) {
    auto f = std::make_unique<TFunctionBin>();
    f->setName(name);
    f->setReturnType(ret);
    for (auto& [pname, ptype] : params) {
        auto d = std::make_unique<TDeclaration>(ptype, pname);
        // The function becomes the owner of each parameter. Parent is set while d still holds the
        // declaration, since d is null after the move.
        d->Parent = f->CodeBlock();
        f->Parameter().Add(std::move(d));
    }
    // The call must be set before the function is handed over: f is null once the program owns it.
    f->call = std::move(call);
    prog.AddFunction(std::move(f));
}

// The order matters: built-ins and variables go into the program before the source is parsed,
// because the parser knows a name only once it is declared. The result owns the program, so keep
// it as long as anything from its tree is used.
std::unique_ptr<TParsed> Parse(std::string_view src, bool withVars = false, bool collectBinCalls = false) {
    auto p = std::make_unique<TParsed>();
    // The lambda keeps this raw pointer. Moving the unique_ptr out on return does not move the
    // object, so the pointer stays valid.
    TParsed* raw = p.get();
    AddBin(p->prog, "message", TType::void_, {{"msg", TType::vexostr}}, [raw](const std::string&, TStringList& a) {
        // The argument arrives as a quoted literal; the tests compare the bare text.
        raw->out.push_back(UnquoteString(a.at(0)));
        return std::string();
    });
    // Overloads: the float one comes first, so an int argument shows that exact matches win.
    AddBin(p->prog, "g", TType::vexostr, {{"v", TType::vexofloat}}, [](auto&, auto&) { return QuoteString("float"); });
    AddBin(p->prog, "g", TType::vexostr, {{"v", TType::int_}}, [](auto&, auto&) { return QuoteString("int"); });
    AddBin(p->prog, "h", TType::vexostr, {{"v", TType::vexofloat}}, [](auto&, auto&) { return QuoteString("float"); });
    if (withVars) {
        for (auto [name, type] : std::vector<std::pair<const char*, TType>>{
                 {"a", TType::bool_}, {"b", TType::bool_}, {"c", TType::bool_},
                 {"x", TType::int_}, {"n", TType::int_}, {"s", TType::vexostr}}) {
            auto d = std::make_unique<TDeclaration>(type, name);
            // Registered through the raw pointer first, since the move into the code block empties
            // d. The code block is the owner from then on.
            p->prog.AddDeclaration(d.get());
            p->prog.CodeBlock()->Add(std::move(d));
        }
    }
    p->ok = ParseProgram(Lines(src), p->prog, p->errors, p->warnings, &p->lineNumbers,
                         collectBinCalls ? &p->binCalls : nullptr);
    return p;
}

// ---- scanning routines --------------------------------------------------------------------------

TEST(Scanning, CommentsAreCutOutsideStringsOnly) {
    struct Case { const char* in; const char* out; bool cut; };
    // The result tells only whether a comment was cut: blanks at both ends go either way, as the
    // last row shows. An escaped quote does not close the string, so the "//" behind it is still
    // text.
    for (const Case& c : std::vector<Case>{
             {"x = 1; // Kommentar", "x = 1;", true},
             {"message(\"a // b\");", "message(\"a // b\");", false},
             {"message(\"a \\\" // b\"); // c", "message(\"a \\\" // b\");", true},
             {"\tx = 1;  ", "x = 1;", false},
         }) {
        std::string text = c.in;
        EXPECT_EQ(stripComment(text), c.cut) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
    // A comment line holds nothing but the comment; code before it makes the answer false.
    EXPECT_TRUE(isCommentLine("  // nur Kommentar"));
    EXPECT_FALSE(isCommentLine("x = 1; // Kommentar"));
}

TEST(Scanning, DirectiveLinesAndSoftMode) {
    // An empty value and 0 switch soft mode off, 1 and 10 switch it on. With a blank after "//!"
    // the line still counts as a directive, but soft mode stays off. Inside a string the same text
    // is no directive, and a line without one leaves the flag as it was.
    struct Case { const char* line; bool directive; bool softBefore; bool softAfter; };
    for (const Case& c : std::vector<Case>{
             {"x = 1; //!soft=1", true, false, true},
             {"//!soft=0", true, true, false},
             {"//!soft=", true, true, false},
             {"//!soft=10", true, false, true},
             {"//! soft=1", true, false, false},
             {"x = 1; // Hinweis //!soft=1", true, false, true},
             {"message(\"//!soft=1\");", false, false, false},
             {"x = 1; // kein Direktiv", false, true, true},
         }) {
        bool soft = c.softBefore;
        EXPECT_EQ(parseDirective(c.line, soft), c.directive) << c.line;
        EXPECT_EQ(soft, c.softAfter) << c.line;
    }
}

TEST(Scanning, FirstWordAndIdentifiers) {
    // firstWord cuts at blanks only, so "if" directly followed by its bracket does not come out as
    // the keyword. The row with "if(x > 0)" among the hints shows what the user is told then.
    EXPECT_EQ(firstWord("if(x>0)"), "if(x>0)");
    EXPECT_EQ(firstWord("while  (a)"), "while");
    // A name may begin with a digit or hold a minus as long as the whole is not a number: "1x" and
    // "a-b" pass, "42", "-5" and "0x1F" do not. Keywords are refused in upper and lower case, "Or"
    // and "endIF" too.
    for (const char* valid : {"x1", "_a", "1x", "a-b", "a1", "ediv"}) EXPECT_TRUE(isValidIdentifier(valid)) << valid;
    for (const char* invalid : {"Or", "endIF", "ref", "int", "String", "kLeft", "true", "42", "a,b", "a b", "-5", "0x1F"})
        EXPECT_FALSE(isValidIdentifier(invalid)) << invalid;
}

TEST(Scanning, FindOperatorSkipsStringsAndBrackets) {
    std::size_t start = 0, behind = 0;
    ASSERT_TRUE(findOperator("f(a+b)+c", "+", start, behind));
    // The plus at 3 lies inside the brackets and is skipped; the one at 6 counts, and behind is
    // the position after the operator.
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(behind, 7u);
    EXPECT_FALSE(findOperator("\"a+b\"", "+", start, behind));
    EXPECT_FALSE(findOperator("\"a\\\"+b\"", "+", start, behind));  // escaped quote keeps the string open
    ASSERT_TRUE(findOperator("a\\\"+b\"+c", "+", start, behind));  // outside strings "\" escapes nothing
    // The quote at 2 opens a string that ends at 5, so the plus at 3 is text and the one at 6 is
    // found.
    EXPECT_EQ(start, 6u);
}

TEST(Scanning, ExtractBrackets) {
    // The contents are those of the first bracket up to its partner, inner brackets included; a
    // bracket in a string is no partner. del cuts the pair out of the text, and follows says that
    // only blanks come after it. A bracket left unclosed fails and leaves the text as it was,
    // while no bracket at all is no failure.
    struct Case { const char* in; bool del; bool ok; const char* contents; const char* text; bool follows; };
    for (const Case& c : std::vector<Case>{
             {"foo(1, (2))", true, true, "1, (2)", "foo", true},
             {"foo", true, true, "", "foo", false},
             {"foo(1", true, false, "", "foo(1", false},
             {"if (a and (b)", false, false, "", "if (a and (b)", false},
             {"if x > 0", false, true, "", "if x > 0", false},
             {"if (a) then", false, true, "a", "if (a) then", false},
             {"f(\")\", x)  ", false, true, "\")\", x", "f(\")\", x)", true},
         }) {
        // contents starts with a value that no row expects, so an extraction that fails to clear
        // it is noticed.
        std::string text = c.in, contents = "alt";
        bool follows = false;
        EXPECT_EQ(extractBrackets(text, contents, c.del, &follows), c.ok) << c.in;
        EXPECT_EQ(contents, c.contents) << c.in;
        EXPECT_EQ(text, c.text) << c.in;
        EXPECT_EQ(follows, c.follows) << c.in;
    }
}

TEST(Scanning, CallContext) {
    // Asked is which call is still open at the end of the text and which argument, counted from 0,
    // is being written. "move(a, g(1), " has two commas of its own, so the index is 2; the closed
    // g(1) does not count. Commas and brackets in strings or comments are skipped, and a bracket
    // with no name before it is no call.
    struct Case { const char* text; bool found; const char* name; int index; };
    for (const Case& c : std::vector<Case>{
             {"x = move(a, g(1), ", true, "move", 2},
             {"print(\"a,(b\", ", true, "print", 1},
             {"f((a), ", true, "f", 1},
             {"f (", true, "f", 0},
             {"x = (a, ", false, "", 0},
             {"x = 1", false, "", 0},
             {"g(1) // f(", false, "", 0},
         }) {
        std::string name;
        int index = -1;
        EXPECT_EQ(findCallContext(c.text, name, index), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
}

// ---- message lines --------------------------------------------------------------------------------

struct MessageCase {
    const char* source;
    std::vector<std::string> messages;  // errors, then warnings
};

void ExpectMessages(const std::vector<MessageCase>& cases) {
    for (const MessageCase& c : cases) {
        // true declares a, b, c, x, n and s up front, so the tables can use them without a
        // declaration.
        auto p = Parse(c.source, true);
        EXPECT_EQ(p->messages(), c.messages) << c.source;
        // messages() lists errors first, so the first line alone tells whether there are any.
        // rfind with position 0 looks only at the start of the text. Warnings leave ok true.
        bool hasError = !c.messages.empty() && c.messages.front().rfind("Fehler", 0) == 0;
        EXPECT_EQ(p->ok, !hasError) << c.source;
    }
}

TEST(Messages, BlocksAndStatements) {
    ExpectMessages({
        {"", {}},
        {"// nur Kommentar\n\t\n", {}},
        {"x = 1", {}},
        {"x = 1\nIF (x > 0)\nendif", {"Warnung: Zeile 1 : ; erwartet, aber IF gefunden"}},
        {"if (a)\nelse\nelse\nendif", {"Fehler: Zeile 3 : unerwarteter Else-Block"}},
        {"if (a)\nelse\nelseif (b)\nendif", {"Fehler: Zeile 3 : unerwarteter ElseIf-Block"}},
        {"endif\nendwhile\nendfunction",
         {"Fehler: Zeile 1 : unerwartetes Ende von bedingter Anweisung", "Fehler: Zeile 2 : unerwartetes Ende von Schleife",
          "Fehler: Zeile 3 : unerwartetes Funktionsende"}},
        {"while x > 0\nx = 1;\nendwhile",
         {"Fehler: Zeile 1 : leere Schleifenbedingung", "Fehler: Zeile 1 : Fehler in Schleifendeklaration",
          "Fehler: Zeile 3 : unerwartetes Ende von Schleife"}},
        {"if ()\n", {"Fehler: Zeile 1 : leere Bedingung", "Fehler: Zeile 1 : Fehler in bedingter Anweisung"}},
        {"if (5)\nendif",
         {"Fehler: Zeile 1 : Typ von bedingter Anweisung muss bool sein", "Fehler: Zeile 1 : Fehler in bedingter Anweisung",
          "Fehler: Zeile 2 : unerwartetes Ende von bedingter Anweisung"}},
        {"while (1)", {"Fehler: Zeile 1 : Typ von Schleifenbedingung muss bool sein",
                       "Fehler: Zeile 1 : Fehler in Schleifendeklaration"}},
        {"if (a) then\nelse x\nendif x",
         {"Warnung: Zeile 1 : code nach den Klammern der Bedingung wird ignoriert",
          "Warnung: Zeile 2 : code nach else Schlüsselwort wird ignoriert",
          "Warnung: Zeile 3 : code nach endif Schlüsselwort wird ignoriert"}},
        {"while (a) x\nendwhile // Kommentar\nendwhile x",
         {"Fehler: Zeile 3 : unerwartetes Ende von Schleife",
          "Warnung: Zeile 1 : code nach den Klammern der Schleifenbedingung wird ignoriert"}},
        {"while (a)\nendwhile x\nfunction f: void\nendfunction f",
         {"Warnung: Zeile 2 : code nach endwhile Schlüsselwort wird ignoriert",
          "Warnung: Zeile 4 : code nach endfunction Schlüsselwort wird ignoriert"}},
        {"5;", {"Fehler: Zeile 1 : ungültige Anweisung"}},
        {"if (a)\nwhile (b)\nfunction f: void", {}},
        {"function f(int a)\nx = 1;\nif (a)", {"Fehler: Zeile 1 : Fehler in Funktionsdeklaration"}},
        {"if (a\n\n// Kommentar\nand b)\nendif", {}},
        {"if (a)\nfunction w: void\nendfunction\nendif", {"Fehler: Zeile 4 : unerwartetes Ende von bedingter Anweisung"}},
        {"function f: void\nfunction g: void\nendfunction\nendfunction", {"Fehler: Zeile 4 : unerwartetes Funktionsende"}},
        {"while (a)\nendif\nendwhile", {"Fehler: Zeile 2 : unerwartetes Ende von bedingter Anweisung"}},
    });
}

TEST(Messages, DeclarationsAssignmentsAndHeaders) {
    ExpectMessages({
        {"y = 1;", {"Fehler: Zeile 1 : Variable nicht definiert: y", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"int p, q;",
         {"Fehler: Zeile 1 : Fehler in Variablendeklaration: ref erwartet int gefunden",
          "Fehler: Zeile 1 : ungültiger Variablentyp: p,", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"int p,q;", {"Fehler: Zeile 1 : Variablenname ungültig: p,q", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"ref int r;", {"Fehler: Zeile 1 : ungültige Anweisung"}},
        {"int 5 = 3;",
         {"Fehler: Zeile 1 : Variablenname ungültig: 5", "Fehler: Zeile 1 : Variable nicht definiert: int 5",
          "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"int i = \"a\";\nstring t = 5;\nvoid v;\nint w=5;", {"Fehler: Zeile 1 : Typen von Zuweisung stimmen nicht überein"}},
        {"x = \"a\";", {"Fehler: Zeile 1 : Typen von Zuweisung stimmen nicht überein"}},
        {"int q = ;", {"Fehler: Zeile 1 : leerer Ausdruck", "Fehler: Zeile 1 : Fehler in Initialisierung"}},
        {"if (a)\nint k;\nendif\nint k;",
         {"Fehler: Zeile 4 : Bezeichner wird schon verwendet: k", "Fehler: Zeile 4 : ungültige Anweisung"}},
        {"int message;\nint exit;",
         {"Fehler: Zeile 1 : Bezeichner wird schon verwendet: message", "Fehler: Zeile 1 : ungültige Anweisung",
          "Fehler: Zeile 2 : Bezeichner wird schon verwendet: exit", "Fehler: Zeile 2 : ungültige Anweisung"}},
        {"function f(int a): number",
         {"Fehler: Zeile 1 : Rückgabetyp ungültig", "Fehler: Zeile 1 : Fehler in Funktionsdeklaration"}},
        {"function (int a): int",
         {"Fehler: Zeile 1 : Funktionname konnte nicht ermittelt werden", "Fehler: Zeile 1 : Fehler in Funktionsdeklaration"}},
        {"function f() g: int",
         {"Fehler: Zeile 1 : Funktionsname ungültig", "Fehler: Zeile 1 : Fehler in Funktionsdeklaration"}},
        {"function f(int a: int",
         {"Fehler: Zeile 1 : unvollstädige Parameterliste", "Fehler: Zeile 1 : Fehler in Funktionsdeklaration"}},
        {"function f(int a, sring b): int\nendfunction", {"Fehler: Zeile 1 : ungültiger Variablentyp: sring"}},
        {"function f: void\nendfunction\nfunction f: int\nendfunction",
         {"Fehler: Zeile 3 : Funktionsname schon verwendet: f", "Fehler: Zeile 3 : Fehler in Funktionsdeklaration",
          "Fehler: Zeile 4 : unerwartetes Funktionsende"}},
        // An initialiser is checked against the new variable only, not an older one of that name.
        {"function f: void\nstring x = \"lokal\";\nendfunction", {}},
    });
}

TEST(Messages, Expressions) {
    ExpectMessages({
        {"a = ((a));", {}},
        {"a = ();", {"Fehler: Zeile 1 : leerer Ausdruck", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"a = ((a);",
         {"Fehler: Zeile 1 : unvollständiger Ausdruck: a = ((a)", "Fehler: Zeile 1 : unvollständiger Ausdruck: ((a)",
          "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"a = (a;",
         {"Fehler: Zeile 1 : unvollständiger Ausdruck: a = (a", "Fehler: Zeile 1 : unvollständiger Ausdruck: (a",
          "Fehler: Zeile 1 : unbekannter Ausdruck: (a", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"a = a OR b;", {"Fehler: Zeile 1 : unbekannter Ausdruck: a OR b", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"n = 5div2;", {"Fehler: Zeile 1 : unbekannter Ausdruck: 5div2", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"a = not(a);", {"Fehler: Zeile 1 : unbekannter Ausdruck: not(a)", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"a = not a;\na = not not (a or b);", {}},
        {"a = not x;", {"Fehler: Zeile 1 : Ausdruck muss vom Typ bool sein: not x", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"if (a = b)", {"Fehler: Zeile 1 : unbekannter Ausdruck: a = b", "Fehler: Zeile 1 : Fehler in bedingter Anweisung"}},
        {"a = x > 0 and n > 0;",
         {"Fehler: Zeile 1 : Typen stimmen nicht überein: 0 and n", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"a = (x > 0) and (n > 0);\na = x <> n;", {}},
        {"n = 1 + \"a\" - 2;",
         {"Fehler: Zeile 1 : Typen stimmen nicht überein: 1 + \"a\" - 2", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"n = -x;", {"Fehler: Zeile 1 : unbekannter Ausdruck: -x", "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"n = spaeter(1);\nspaeter(1);\nfunction spaeter(int i): int\nendfunction",
         {"Fehler: Zeile 1 : unbekannter Ausdruck: spaeter(1)", "Fehler: Zeile 1 : ungültige Anweisung",
          "Fehler: Zeile 2 : ungültige Anweisung"}},
        {"message(1, 2);",
         {"Fehler: Zeile 1 : Parameter stimmen nicht mir Funktionsdeklaration überein: message",
          "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"message(1,);", {"Fehler: Zeile 1 : leerer Ausdruck"}},
        {"message(\"a,b\", 1);",
         {"Fehler: Zeile 1 : Parameter stimmen nicht mir Funktionsdeklaration überein: message",
          "Fehler: Zeile 1 : ungültige Anweisung"}},
        {"function inc(ref int v): void\nendfunction\ninc(n);\ninc(ref n);\nmessage(ref s);",
         {"Fehler: Zeile 3 : Parameter stimmen nicht mir Funktionsdeklaration überein: inc",
          "Fehler: Zeile 3 : ungültige Anweisung",
          "Fehler: Zeile 5 : Parameter stimmen nicht mir Funktionsdeklaration überein: message",
          "Fehler: Zeile 5 : ungültige Anweisung"}},
        {"//!soft=1\ns = hello world;\nn = hello;", {"Fehler: Zeile 3 : Typen von Zuweisung stimmen nicht überein"}},
        {"s = hello world;", {"Fehler: Zeile 1 : unbekannter Ausdruck: hello world", "Fehler: Zeile 1 : ungültige Anweisung"}},
    });
}

// ---- hints beside the message lines --------------------------------------------------------------

struct HintCase {
    const char* source;
    std::vector<std::string> messages;  // the lines as they always were
    std::size_t hinted;                 // which of them carries the hint
    const char* hint;
    TSourceRange word;                  // the underlined stretch
};

// The mistakes beginners make most: the message lines stay as they are, one of them gets a hint that
// names the wrong word, and the word's place in the source is where the editor underlines it.
TEST(Hints, BeginnerMistakes) {
    const std::vector<HintCase> cases = {
        // unknown names: the nearest known one is offered, none when nothing is close
        {"int zahl = 1;\n  mesage(\"Hallo\");", {"Fehler: Zeile 2 : ungültige Anweisung"}, 0,
         "„mesage“ ist nicht bekannt – meintest du „message“?", {2, 2, 8}},
        {"int zahl = 1;\nzahll = 2;", {"Fehler: Zeile 2 : Variable nicht definiert: zahll", "Fehler: Zeile 2 : ungültige Anweisung"},
         0, "„zahll“ ist nicht bekannt – meintest du „zahl“?", {2, 0, 5}},
        {"int Zahl = 1;\nmessage(zahl);",
         {"Fehler: Zeile 2 : unbekannter Ausdruck: zahl",
          "Fehler: Zeile 2 : Parameter stimmen nicht mir Funktionsdeklaration überein: message",
          "Fehler: Zeile 2 : ungültige Anweisung"},
         0, "„zahl“ ist nicht bekannt – meintest du „Zahl“? Groß- und Kleinschreibung zählt.", {2, 8, 12}},
        {"int q = wertxyz;", {"Fehler: Zeile 1 : unbekannter Ausdruck: wertxyz", "Fehler: Zeile 1 : Fehler in Initialisierung"}, 0,
         "„wertxyz“ ist nicht bekannt – eine Variable muss vorher deklariert werden, z. B. „int wertxyz = 0;“.",
         {1, 8, 15}},
        {"hallo();\nfunction hallo: void\nendfunction", {"Fehler: Zeile 1 : ungültige Anweisung"}, 0,
         "„hallo“ steht erst in Zeile 2 – eine Funktion muss über ihrem ersten Aufruf stehen.", {1, 0, 5}},
        // a statement that runs into the next one
        {"int x = 2\nmessage(x);",
         {"Fehler: Zeile 1 : unbekannter Ausdruck: 2 message(x)", "Fehler: Zeile 1 : Fehler in Initialisierung"}, 0,
         "Fehlt am Ende von Zeile 1 ein „;“?", {1, 8, 9}},
        {"message(\"a\")\n\n  message(\"b\");", {"Fehler: Zeile 1 : ungültige Anweisung"}, 0,
         "Fehlt am Ende von Zeile 1 ein „;“?", {1, 0, 12}},
        {"int x = 1\nif (x > 0)\nendif", {"Warnung: Zeile 1 : ; erwartet, aber if gefunden"}, 0,
         "Fehlt am Ende von Zeile 1 ein „;“?", {1, 8, 9}},
        // "=" where a condition compares
        {"int x = 1;\nif (x = 1)\nendif",
         {"Fehler: Zeile 2 : unbekannter Ausdruck: x = 1", "Fehler: Zeile 2 : Fehler in bedingter Anweisung",
          "Fehler: Zeile 3 : unerwartetes Ende von bedingter Anweisung"},
         0, "Zum Vergleichen schreibe „==“; ein einzelnes „=“ weist nur zu. Meintest du „x == 1“?", {2, 6, 7}},
        // a string and a number joined by "-"
        {"string s = \"Punkte: \" - 5;",
         {"Fehler: Zeile 1 : Typen stimmen nicht überein: \"Punkte: \" - 5", "Fehler: Zeile 1 : Fehler in Initialisierung"},
         0, "Texte werden mit „+“ verbunden; „-“ rechnet nur mit Zahlen (hier string und int).", {1, 22, 23}},
        // calls: expected and given, overloads and ref included
        {"message(1, 2);",
         {"Fehler: Zeile 1 : Parameter stimmen nicht mir Funktionsdeklaration überein: message",
          "Fehler: Zeile 1 : ungültige Anweisung"},
         0, "„message“ erwartet (string msg), bekommt hier aber (int, int). Die Zahl der Argumente stimmt nicht.",
         {1, 0, 7}},
        {"string t = g(\"a\");", {"Fehler: Zeile 1 : Parameter stimmen nicht mir Funktionsdeklaration überein: g",
                                  "Fehler: Zeile 1 : unbekannter Ausdruck: g(\"a\")",
                                  "Fehler: Zeile 1 : Fehler in Initialisierung"},
         0, "„g“ erwartet (float v) oder (int v), bekommt hier aber (string).", {1, 11, 12}},
        {"function inc(ref int v): void\nendfunction\nint k = 0;\ninc(k);",
         {"Fehler: Zeile 4 : Parameter stimmen nicht mir Funktionsdeklaration überein: inc",
          "Fehler: Zeile 4 : ungültige Anweisung"},
         0,
         "„inc“ erwartet (ref int v), bekommt hier aber (int). Ein „ref“-Parameter bekommt beim Aufruf „ref“ vor die "
         "Variable, ein Wertparameter nicht.",
         {4, 0, 3}},
        // type mismatches name both types
        {"int n = \"a\";", {"Fehler: Zeile 1 : Typen von Zuweisung stimmen nicht überein"}, 0,
         "„n“ ist vom Typ int, der Wert aber vom Typ string.", {1, 4, 5}},
        {"bool b = 1 + true;",
         {"Fehler: Zeile 1 : Typen stimmen nicht überein: 1 + true", "Fehler: Zeile 1 : Fehler in Initialisierung"}, 0,
         "„+“ addiert Zahlen oder verbindet Texte – int und bool passen so nicht zusammen.", {1, 11, 12}},
        {"int x = 5;\nif (x > 0 and x < 10)\nendif",
         {"Fehler: Zeile 2 : Typen stimmen nicht überein: 0 and x", "Fehler: Zeile 2 : Fehler in bedingter Anweisung",
          "Fehler: Zeile 3 : unerwartetes Ende von bedingter Anweisung"},
         0,
         "„and“ verbindet nur bool-Werte, hier aber int und int – setze jeden Vergleich in eigene Klammern: "
         "„(a > 0) and (b > 0)“.",
         {2, 10, 13}},
        {"int x = 1;\nwhile (x + 1)\nendwhile",
         {"Fehler: Zeile 2 : Typ von Schleifenbedingung muss bool sein", "Fehler: Zeile 2 : Fehler in Schleifendeklaration",
          "Fehler: Zeile 3 : unerwartetes Ende von Schleife"},
         0, "Die Bedingung ist vom Typ int, sie muss aber wahr oder falsch sein (bool) – etwa ein Vergleich wie „x > 0“.",
         {2, 7, 12}},
        // misspelt keywords
        {"int i = 0;\nwhile (i < 3)\n  i = i + 1;\nendwhlie\nmessage(\"x\");", {"Fehler: Zeile 4 : ungültige Anweisung"}, 0,
         "„endwhlie“ ist kein Schlüsselwort – meintest du „endwhile“?", {4, 0, 8}},
        {"if (true)\nEndif\nendif;", {"Fehler: Zeile 3 : ungültige Anweisung"}, 0,
         "Hinter „endif“ steht kein „;“ – Wörter wie „endif“ stehen allein in ihrer Zeile.", {3, 0, 6}},
        {"int x = 1;\nif(x > 0)\nendif",
         {"Fehler: Zeile 2 : ungültige Anweisung", "Fehler: Zeile 3 : unerwartetes Ende von bedingter Anweisung",
          "Warnung: Zeile 2 : ; erwartet, aber endif gefunden"},
         0, "Nach „if“ gehört ein Leerzeichen vor die Klammer: „if (…)“.", {2, 0, 2}},
        {"if (true)\nelse if (false)\nendif", {"Warnung: Zeile 2 : code nach else Schlüsselwort wird ignoriert"}, 0,
         "„elseif“ wird zusammengeschrieben; so steht hier ein „else“ und der Rest der Zeile zählt nicht.", {2, 0, 7}},
        {"bool b = true;\nb = b OR b;", {"Fehler: Zeile 2 : unbekannter Ausdruck: b OR b", "Fehler: Zeile 2 : ungültige Anweisung"},
         0, "„OR“ wird kleingeschrieben: „or“.", {2, 6, 8}},
        {"int x = 1;\nwhile x > 0\nendwhile",
         {"Fehler: Zeile 2 : leere Schleifenbedingung", "Fehler: Zeile 2 : Fehler in Schleifendeklaration",
          "Fehler: Zeile 3 : unerwartetes Ende von Schleife"},
         0, "Die Bedingung steht in runden Klammern: „while (x > 0)“.", {2, 6, 11}},
        // declarations without a type, or with one that is none of ours
        {"x = 5;", {"Fehler: Zeile 1 : Variable nicht definiert: x", "Fehler: Zeile 1 : ungültige Anweisung"}, 0,
         "„x“ ist noch nicht deklariert – eine neue Variable braucht ihren Typ davor: „int x = 5;“.", {1, 0, 1}},
        {"name = \"Lena\";", {"Fehler: Zeile 1 : Variable nicht definiert: name", "Fehler: Zeile 1 : ungültige Anweisung"}, 0,
         "„name“ ist noch nicht deklariert – eine neue Variable braucht ihren Typ davor: „string name = \"Lena\";“.",
         {1, 0, 4}},
        {"integer y = 3;", {"Fehler: Zeile 1 : Variable nicht definiert: integer y", "Fehler: Zeile 1 : ungültige Anweisung"},
         0, "„integer“ ist kein Typ – meintest du „int“?", {1, 0, 7}},
        {"function f(a, int b): int\nendfunction", {"Fehler: Zeile 1 : Fehler in Variablendeklaration: a"}, 0,
         "Vor „a“ fehlt der Typ, z. B. „int a“.", {1, 11, 12}},
        {"function f(int a, sring b): int\nendfunction", {"Fehler: Zeile 1 : ungültiger Variablentyp: sring"}, 0,
         "„sring“ ist kein Typ – meintest du „string“?", {1, 18, 23}},
        {"int a, b;",
         {"Fehler: Zeile 1 : Fehler in Variablendeklaration: ref erwartet int gefunden",
          "Fehler: Zeile 1 : ungültiger Variablentyp: a,", "Fehler: Zeile 1 : ungültige Anweisung"},
         0, "Je Deklaration nur eine Variable: „int a;“ und „int b;“.", {1, 4, 6}},
        {"int x = 1;\nint x = 2;",
         {"Fehler: Zeile 2 : Bezeichner wird schon verwendet: x", "Fehler: Zeile 2 : Variable nicht definiert: int x",
          "Fehler: Zeile 2 : ungültige Anweisung"},
         0, "„x“ ist schon deklariert – für einen neuen Wert genügt „x = 2;“.", {2, 4, 5}},
    };
    for (const HintCase& c : cases) {
        // No variables up front here: each source declares its own. "x = 5;" has to be an unknown
        // name in this test, while in the message tables above x is known.
        auto p = Parse(c.source);
        EXPECT_EQ(p->messages(), c.messages) << c.source;
        std::vector<const TMessageLine*> lines;
        // Same order and same filter as messages(), so c.hinted means the same line in both lists.
        // The pointers lead into p, which lives to the end of this round.
        for (const auto* list : {&p->errors, &p->warnings})
            for (const auto& m : *list)
                if (m.classic) lines.push_back(&m);
        // Must stop here on failure, as the lines below index with c.hinted.
        ASSERT_LT(c.hinted, lines.size()) << c.source;
        EXPECT_EQ(lines[c.hinted]->hint, c.hint) << c.source;
        EXPECT_EQ(lines[c.hinted]->word, c.word)
            << c.source << ": " << lines[c.hinted]->word.line << ":" << lines[c.hinted]->word.from << "-"
            << lines[c.hinted]->word.to;
        // One mistake, one hint: the lines that follow from it stay without.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Only lines about the same source line are checked; a later one, such as the endif
            // left over after a bad if, may carry a hint of its own.
            if (i == c.hinted || lines[i]->line != lines[c.hinted]->line) continue;
            EXPECT_EQ(lines[i]->hint, "") << c.source << ": " << lines[i]->text;
        }
    }
}

// Every block ended by something else than its own end line is named on its opening line; the
// program still parses, and runs as it did.
TEST(Hints, BlocksLeftOpen) {
    struct Case {
        const char* source;
        std::vector<std::string> warnings;
        std::vector<TSourceRange> words;
    };
    // The opening keyword is underlined, as in {2, 0, 5} for "while", and named in lowercase even
    // where the source has "IF". An if with its elseif branches is one block and gives one
    // warning. The end of an outer block closes the inner ones, each with a warning, listed by
    // opening line. The last row closes all its blocks and gets none.
    const std::vector<Case> cases = {
        {"int i = 0;\nwhile (i < 3)\n  i = i + 1;\nmessage(\"fertig\");",
         {"Warnung: Zeile 2 : while ohne endwhile"}, {{2, 0, 5}}},
        {"bool a;\nif (a)\nelseif (a)\nelse\n", {"Warnung: Zeile 2 : if ohne endif"}, {{2, 0, 2}}},
        {"bool a;\nIF (a)\n  While (a)\nfunction f: void",
         {"Warnung: Zeile 2 : if ohne endif", "Warnung: Zeile 3 : while ohne endwhile",
          "Warnung: Zeile 4 : function ohne endfunction"},
         {{2, 0, 2}, {3, 2, 7}, {4, 0, 8}}},
        {"function f: void\n  while (true)\n    if (true)\nendfunction\nint after;",
         {"Warnung: Zeile 2 : while ohne endwhile", "Warnung: Zeile 3 : if ohne endif"}, {{2, 2, 7}, {3, 4, 6}}},
        {"function f: void\nfunction g: void\nendfunction", {"Warnung: Zeile 1 : function ohne endfunction"}, {{1, 0, 8}}},
        {"bool a;\nwhile (a)\n  if (a)\n  elseif (a)\n  endif\nendwhile\nfunction f: void\nendfunction", {}, {}},
    };
    for (const Case& c : cases) {
        auto p = Parse(c.source);
        EXPECT_TRUE(p->ok) << c.source;
        std::vector<std::string> texts;
        std::vector<TSourceRange> words;
        for (const auto& w : p->warnings) {
            // Not classic, which keeps these lines out of messages() and so out of the tables
            // above.
            EXPECT_FALSE(w.classic) << w.text;
            EXPECT_NE(w.hint, "") << w.text;
            texts.push_back(w.text);
            words.push_back(w.word);
        }
        EXPECT_EQ(texts, c.warnings) << c.source;
        EXPECT_EQ(words, c.words) << c.source;
    }
    auto closedByFunction = Parse("function f: void\n  while (true)\nendfunction");
    ASSERT_EQ(closedByFunction->warnings.size(), 1u);
    // The hint depends on what ended the block: here the end line of the block around it, below
    // the end of the program.
    EXPECT_EQ(closedByFunction->warnings[0].hint,
              "Das „endfunction“ in Zeile 3 beendet auch die Schleife – fehlt davor ein „endwhile“?");
    auto atTheEnd = Parse("if (true)\nmessage(\"a\");");
    EXPECT_EQ(atTheEnd->warnings.at(0).hint, "Der if-Block reicht bis zum Ende des Programms – fehlt ein „endif“?");

    // The loop that swallows the rest still means what it always meant.
    auto swallowed = Parse("int i = 0;\nwhile (i < 3)\n  i = i + 1;\nmessage(i);");
    ASSERT_TRUE(swallowed->ok);
    // message(i) has become part of the loop body and runs after each increment, so it prints 1, 2
    // and 3 instead of a single 3.
    EXPECT_EQ(swallowed->run(), (std::vector<std::string>{"1", "2", "3"}));
}

// Whatever the source, an underline stays inside its line: mistakes joined over lines, tabs, text
// after a comment, letters beyond ASCII before the word.
TEST(Hints, UnderlinesStayInsideTheirLines) {
    // Pieces without a semicolon run into the next one, which is how one mistake comes to span
    // several lines; the piece with "offen" leaves a string open.
    const std::vector<std::string> pieces = {
        "\tmesage(\"Grüße\")", "int x = 2", "x = x +", "  1 - \"a\"", "if (x = 1) // Kommentar", "while x", "endwhlie;",
        "string s = \"ä\" - x;", "message(ref y, 2)", "function f(a, sring b): integer", "int a, b;", "else if (x)",
        "b OR c", "endif", "not(x)", "\"offen", "message(x);", "y = 1;", "Message(\"ü\");"};
    // The fixed seed makes the 300 sources the same in every run of the test program, so a failure
    // can be repeated.
    unsigned seed = 7;
    // The comma first stores the new seed, then gives its bits 16 to 30, a number from 0 to 32767.
    // Unsigned arithmetic wraps on overflow, which the generator needs.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 32768u; };
    int hinted = 0;
    for (int round = 0; round < 300; ++round) {
        std::string src;
        const unsigned n = 1 + next() % 8;
        for (unsigned i = 0; i < n; ++i) src += pieces[next() % pieces.size()] + (next() % 3 ? "\n" : "\n\n");
        // Even rounds know a, b, c, x, n and s, odd rounds do not, so a piece such as
        // "message(x);" can be right in one and wrong in another.
        auto p = Parse(src, round % 2 == 0);
        std::vector<std::string> lines = Lines(src);
        for (const auto* list : {&p->errors, &p->warnings}) {
            for (const auto& m : *list) {
                if (m.hint.empty()) continue;
                ++hinted;
                // A hint need not have a place in the source; without one there is nothing to
                // check.
                if (m.word.empty()) continue;
                ASSERT_GE(m.word.line, 1) << src;
                ASSERT_LE(m.word.line, static_cast<int>(lines.size())) << src;
                EXPECT_GE(m.word.from, 0) << src;
                // The line counts from 1, hence the minus 1, and the two ASSERTs above keep the
                // index in range. The end column stands behind the last character, so it may equal
                // the length.
                EXPECT_LE(m.word.to, static_cast<int>(lines[static_cast<std::size_t>(m.word.line - 1)].size())) << src;
            }
        }
    }
    // Without this count the test would also pass if no hint were given at all.
    EXPECT_GT(hinted, 300);
}

// ---- tree shape -------------------------------------------------------------------------------

TEST(Tree, JoinedStatementKeepsItsFirstLine) {
    // The first line has no semicolon, so the parser joins it with the "+ 2;" beyond the empty
    // line. The joined statement gets 0, the line it begins in, and the message call gets 3.
    auto p = Parse("int q = 1\n\n+ 2;\nmessage(q);");
    ASSERT_TRUE(p->ok);
    EXPECT_EQ(p->lineNumbers, (std::vector<int>{0, 3}));
    EXPECT_EQ(p->prog.StateCount, 2);
    EXPECT_EQ(p->run(), (std::vector<std::string>{"3"}));
}

TEST(Tree, LineNumbersOfExecutableStatements) {
    auto p = Parse("int k = 1;\nif (k > 0)\nk = 2;\nelse\nendif\nwhile (k < 3)\nk = k + 1;\nendwhile\n"
                   "function f: void\nendfunction\n//!soft=0\nmessage(\"//!x\");");
    ASSERT_TRUE(p->ok);
    EXPECT_EQ(p->lineNumbers, (std::vector<int>{0, 1, 2, 5, 6, 11}));
}

TEST(Tree, ElseIfChainClosedByOneEndif) {
    auto p = Parse("bool a;\nif (a)\nelseif (a)\nelseif (a)\nelse\nendif\nint after;");
    ASSERT_TRUE(p->ok) << p->messages().front();
    TCodeBlock* main = p->prog.CodeBlock();
    // Three statements: the bool, the whole if chain and the int. The two elseif are not counted
    // here, as each sits alone in the else block of the conditional before it.
    ASSERT_EQ(main->Count(), 3);
    auto* c1 = dynamic_cast<TConditional*>(main->GetStatement(1));
    ASSERT_NE(c1, nullptr);
    ASSERT_EQ(c1->ElseCodeBlock()->Count(), 1);
    auto* c2 = dynamic_cast<TConditional*>(c1->ElseCodeBlock()->GetStatement(0));
    ASSERT_NE(c2, nullptr);
    ASSERT_EQ(c2->ElseCodeBlock()->Count(), 1);
    auto* c3 = dynamic_cast<TConditional*>(c2->ElseCodeBlock()->GetStatement(0));
    ASSERT_NE(c3, nullptr);
    EXPECT_TRUE(c1->IsElseif());
    EXPECT_TRUE(c2->IsElseif());
    // IsElseif marks a conditional whose else part is an elseif, not the elseif itself, so the
    // last link says false.
    EXPECT_FALSE(c3->IsElseif());
    EXPECT_EQ(c3->LineNumber(), 3);
    // The int in the main block shows that one endif has closed all three conditionals.
    EXPECT_NE(dynamic_cast<TDeclaration*>(main->GetStatement(2)), nullptr);
}

TEST(Tree, BinCallsHoldOnlyNodesOfTheFinishedTree) {
    auto p = Parse("message(\"a\");\nint n = message(\"b\") + 1;\nif (true)\nmessage(\"c\" + g(1));\nendif", false, true);
    // message returns nothing, so "message("b") + 1" fails and its call is not in the list. A call
    // in the arguments comes before the call around it: g, then message.
    ASSERT_EQ(p->binCalls.size(), 3u);
    auto* first = dynamic_cast<TFunctionCall*>(p->prog.CodeBlock()->GetStatement(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p->binCalls[0], first->FunctionValue());
    EXPECT_EQ(p->binCalls[1]->FunctionRef()->Name(), "g");
    EXPECT_EQ(p->binCalls[2]->FunctionRef()->Name(), "message");
}

// ---- meaning of parsed programs ---------------------------------------------------------------

TEST(Meaning, OperatorsGroupAndBind) {
    struct Case { const char* expr; const char* value; };
    // Operators of one rank group from the left: "8 - 4 - 2" is 4 - 2, and "7 * 5 div 2" is 35 div
    // 2, so 17. "7 div -2" cuts towards zero to -3. "1 + 2 + "a"" adds first and gives 3a, while
    // ""a" + 1 + 2" gives a12. "and" binds before "or", else "true or false and false" would be
    // false. h(1) shows that an int is taken for a float parameter when no int overload exists.
    for (const Case& c : std::vector<Case>{
             {"8 - 4 - 2", "2"}, {"8 / 4 / 2", "1"}, {"2 * -3 - 1", "-7"}, {"7 * 5 div 2", "17"},
             {"100 div 10 div 5", "2"}, {"8 - 4 + 2", "6"}, {"2 * 3 + 4", "10"}, {"2 + 3 * 4", "14"},
             {"-3 - 1", "-4"}, {"0 - -5", "5"}, {"1--1", "2"}, {"7 div -2", "-3"}, {"10 - 2 * 3", "4"},
             {"\"a\" + 1 + 2", "a12"}, {"1 + 2 + \"a\"", "3a"}, {"(8 - (4 - 2))", "6"},
             {"3 <> 4", "true"}, {"3 <> 3", "false"}, {"1 < 2 == true", "true"},
             {"true or false and false", "true"}, {"not true and false", "false"}, {"not not true", "true"},
             {"(1 < 2) and (2 < 3)", "true"}, {"g(1)", "int"}, {"g(1.5)", "float"}, {"h(1)", "float"},
         }) {
        auto p = Parse(std::string("message(") + c.expr + ");");
        ASSERT_TRUE(p->ok) << c.expr << ": " << p->messages().front();
        EXPECT_EQ(p->run(), std::vector<std::string>{c.value}) << c.expr;
    }
}

TEST(Meaning, WholeProgramWithFunctionsRunsToItsEnd) {
    // The header of add runs over two lines, and swap separates its parameters by a semicolon.
    // What is assigned to result is the return value. ediv has to stay one name although it ends
    // in the operator div.
    auto p = Parse(R"(// Summe und Tausch
function add(int a,
             int b): int
  result = a + b;
endfunction
function swap(ref int p; ref int q): void
  int t = p;
  p = q;
  q = t;
endfunction
int ediv = 10;
int k = 1;
int m = 2;
swap(ref k, ref m);
message(k + "," + m + "," + add(k, m) + "," + (ediv - 3));
int i = 0;
while (i < 3)
  if (i == 0)
    message("null");
  elseif (i == 1)
    message("eins");
  else
    message("mehr");
  endif
  i = i + 1;
endwhile
message("a // b");
exit();
message("nie");)");
    ASSERT_TRUE(p->ok) << p->messages().front();
    // swap works through ref and turns k = 1, m = 2 into 2 and 1; add then gives 3 and ediv - 3
    // gives 7. exit() ends the program before "nie" is put out.
    EXPECT_EQ(p->run(), (std::vector<std::string>{"2,1,3,7", "null", "eins", "mehr", "a // b"}));
}

TEST(Meaning, SoftModeStartsOffForEveryParse) {
    TVexoParser parser;
    TProgram first, second;
    ASSERT_TRUE(parser.parse(Lines("//!soft=1\nstring s = hallo;"), first));
    EXPECT_TRUE(parser.Softmode());
    // The parser is the same one and Softmode() was still true a line ago, yet hallo is unknown
    // now: the directive of the first source does not carry over.
    EXPECT_FALSE(parser.parse(Lines("string s = hallo;"), second));
    ASSERT_EQ(parser.ErrorLog().size(), 2u);
    EXPECT_EQ(parser.ErrorLog()[0].text, "Fehler: Zeile 1 : unbekannter Ausdruck: hallo");
    EXPECT_EQ(parser.ErrorLog()[0].line, 1);
    // Lines are numbered on; Init starts them afresh.
    EXPECT_EQ(parser.LineNumbers(), (std::vector<int>{1, 0}));
    parser.Init();
    EXPECT_TRUE(parser.LineNumbers().empty());
}

// ---- limits: nothing a source holds brings the parser down --------------------------------------

TEST(Limits, LongChainsParseAndRun) {
    // The longest chain allowed is built and evaluated on an ordinary stack.
    const int terms = TVexoParser::MaxExprDepth + 1;
    // The chain has terms ones and so MaxExprDepth minus signs: 1 - (terms - 1) is the 2 - terms
    // expected below, which is -24999 for a limit of 25000. The bool chain has 20000 operators and
    // stays under that limit.
    auto p = Parse("int v = 1" + Repeat(" - 1", terms - 1) + ";\nmessage(v);\nbool t = true" +
                   Repeat(" or true", 20000) + ";\nmessage(t);");
    ASSERT_TRUE(p->ok) << p->messages().front();
    EXPECT_EQ(p->run(), (std::vector<std::string>{std::to_string(2 - terms), "true"}));

    // One operator more than allowed. The 25000 in the expected text is written out, so a change
    // of MaxExprDepth must be followed here by hand.
    auto over = Parse("int v = 1" + Repeat(" - 1", terms) + ";");
    EXPECT_EQ(over->messages(),
              (std::vector<std::string>{"Fehler: Zeile 1 : Ausdruck zu lang: mehr als 25000 Operatoren in einer Kette",
                                        "Fehler: Zeile 1 : Fehler in Initialisierung"}));
}

TEST(Limits, DeepBracketsAndBlocksGiveAnErrorLine) {
    const int deep = 100000;
    auto brackets = Parse("int v = " + Repeat("(", deep) + "1" + Repeat(")", deep) + ";");
    ASSERT_FALSE(brackets->ok);
    EXPECT_EQ(brackets->errors.front().text, "Fehler: Zeile 1 : Ausdruck zu tief verschachtelt: mehr als 200 Klammerebenen");
    // Exactly MaxNesting brackets inside the call still parse, so the bracket of message(...)
    // itself takes no level.
    auto allowed = Parse("message(" + Repeat("(", TVexoParser::MaxNesting) + "7" +
                         Repeat(")", TVexoParser::MaxNesting) + ");");
    ASSERT_TRUE(allowed->ok);
    EXPECT_EQ(allowed->run(), std::vector<std::string>{"7"});

    auto blocks = Parse(Repeat("while (true)\n", TVexoParser::MaxBlockNesting + 1) + "message(\"x\");");
    ASSERT_FALSE(blocks->ok);
    EXPECT_EQ(blocks->errors.front().text, "Fehler: Zeile 10001 : Blöcke zu tief verschachtelt: mehr als 10000 Ebenen");
}

}  // namespace
}  // namespace vexo
