// Fuzz target: the compiled engine against the tree-walking reference. The input steers a generator
// of well-formed programs (typed expressions with edge values, functions with value and ref
// parameters called in expressions and conditions, loops with bounded counters, declarations that
// may not have run), and is run as source text itself as well. Each program runs on both engines
// with the trace on and off; any difference in lines, exit status, steps or board aborts.
//
// BB_FUZZ_SHOW=1 prints each generated program with its exit status (to see what a seed makes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "uEngineCompare.h"
#include "uTextCodec.h"

using namespace vexo;

namespace {

// The input read as a sequence of choices; once it is used up every choice is 0, which the
// generator treats as "the simplest, and stop".
class TChoices {
public:
    TChoices(const std::uint8_t* data, std::size_t size) : p(data), left(size) {}
    bool Empty() const { return left == 0; }
    unsigned Pick(unsigned count) {
        if (left == 0 || count <= 1) return 0;
        --left;
        return *p++ % count;
    }
    // True one time in `outOf` (never once the input is used up).
    bool OneIn(unsigned outOf) { return Pick(outOf) == 1 % outOf; }

private:
    const std::uint8_t* p;
    std::size_t left;
};

enum class TT { int_, float_, string_, bool_ };

const char* typeName(TT t) {
    switch (t) {
        case TT::int_: return "int";
        case TT::float_: return "float";
        case TT::string_: return "string";
        default: return "bool";
    }
}

struct TVar {
    std::string name;
    TT type;
};

struct TFunc {
    std::string name;
    std::vector<std::pair<TT, bool>> params;  // type, by reference
    bool isVoid = true;
    TT ret = TT::int_;
};

constexpr int MaxLines = 160;
constexpr int MaxBlockDepth = 3;
constexpr int MaxExprDepth = 3;
constexpr std::size_t MaxFunctions = 5;

class TGenerator {
public:
    explicit TGenerator(TChoices& c) : in(c) {}

    std::vector<std::string> Program() {
        while (!in.Empty() && static_cast<int>(out.size()) < MaxLines) {
            switch (in.Pick(6)) {
                case 0: case 1: statement(0); break;
                case 2: case 3: globalDeclaration(); break;
                default: function(); break;
            }
        }
        return out;
    }

private:
    TChoices& in;
    std::vector<std::string> out;
    std::vector<TVar> vars;    // visible here, in the order declared
    std::vector<TFunc> funcs;  // declared so far (the one being defined included)
    const TFunc* current = nullptr;
    int counters = 0, names = 0;

    void line(int depth, const std::string& text) { out.push_back(std::string(2 * depth, ' ') + text); }
    std::string newName(const char* prefix) { return prefix + std::to_string(names++); }

    TT anyType() { return static_cast<TT>(in.Pick(4)); }

    // ---- expressions ----------------------------------------------------------------------------

    // Ends of the ranges, values that round, texts with quotes and backslashes.
    std::string literal(TT t) {
        static const char* const ints[] = {"0", "1", "-1", "7", "2147483647", "-2147483648", "65536", "0x1F", "46341", "3"};
        static const char* const floats[] = {"0.1", "0.5", "1.5", "1e15", "0.0000001", "-0.25", "2.5", "1e300", "0.0", "3.0", "123456789.123"};
        static const char* const strings[] = {"\"\"", "\"a\"", "\"x\\\"y\"", "\"C:\\\\\"", "\"Zeile\\nzwei\"", "\"ä😀\"", "\"10\"", "\"true\"", "\"1.5\""};
        switch (t) {
            case TT::int_: return ints[in.Pick(std::size(ints))];
            case TT::float_: return floats[in.Pick(std::size(floats))];
            case TT::string_: return strings[in.Pick(std::size(strings))];
            default: return in.Pick(2) ? "true" : "false";
        }
    }

    // A variable of type `t` (an int for a float when `widen`), or empty.
    std::string variable(TT t, bool widen = false) {
        std::vector<const TVar*> fit;
        for (const TVar& v : vars)
            if (v.type == t || (widen && t == TT::float_ && v.type == TT::int_)) fit.push_back(&v);
        if (fit.empty()) return {};
        return fit[in.Pick(static_cast<unsigned>(fit.size()))]->name;
    }

    // A call of a user function returning `t`, or empty. Calling the function being defined is
    // the recursion the language refuses at run time: seldom.
    std::string userCall(TT t, int depth, bool& textSource) {
        std::vector<const TFunc*> fit;
        for (const TFunc& f : funcs)
            if (!f.isVoid && f.ret == t && (&f != current || in.OneIn(24))) fit.push_back(&f);
        if (fit.empty()) return {};
        const TFunc& f = *fit[in.Pick(static_cast<unsigned>(fit.size()))];
        std::string args;
        if (!arguments(f, depth, args)) return {};
        if (t == TT::string_) textSource = true;
        return f.name + "(" + args + ")";
    }

    // The arguments of a call; false when a ref parameter has no variable of its type.
    bool arguments(const TFunc& f, int depth, std::string& args) {
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            if (i) args += ", ";
            const auto [t, byRef] = f.params[i];
            if (byRef) {
                std::string v = variable(t);
                if (v.empty()) return false;
                args += "ref " + v;
            } else {
                bool source = false;
                args += expr(t, depth + 1, source);
            }
        }
        return true;
    }

    // An expression of type `t`. Texts may take at most one text that is not a literal (a
    // variable or a call), so that no program can double a text: they grow by a bounded piece per
    // step at most. `textSource` tells whether that one is used.
    std::string expr(TT t, int depth, bool& textSource) {
        const bool leaf = depth >= MaxExprDepth || in.Pick(3) == 0;
        if (leaf) {
            if (in.Pick(2)) {
                std::string v = (t == TT::string_ && textSource) ? std::string() : variable(t, true);
                if (!v.empty()) {
                    if (t == TT::string_) textSource = true;
                    return v;
                }
            }
            return literal(t);
        }
        switch (t) {
            case TT::int_: {
                switch (in.Pick(5)) {
                    case 0: {
                        static const char* const ops[] = {"+", "-", "*", "+", "-", "*", "div", "%"};
                        bool s = false;
                        return "(" + expr(TT::int_, depth + 1, s) + " " + ops[in.Pick(std::size(ops))] + " " +
                               expr(TT::int_, depth + 1, s) + ")";
                    }
                    case 1: {
                        std::string c = userCall(t, depth, textSource);
                        if (!c.empty()) return c;
                        return literal(t);
                    }
                    case 2: {
                        static const char* const env[] = {"zWidth()", "zHeight()", "zPosX()", "zPosY()", "zTicks()"};
                        return env[in.Pick(5)];
                    }
                    case 3: return "random(" + std::to_string(in.Pick(12)) + ")";
                    default: {
                        bool s = false;
                        return "(" + expr(TT::int_, depth + 1, s) + " - " + literal(TT::int_) + ")";
                    }
                }
            }
            case TT::float_: {
                switch (in.Pick(3)) {
                    case 0: {
                        static const char* const ops[] = {"+", "-", "*", "/"};
                        bool s = false;
                        return "(" + expr(in.Pick(2) ? TT::float_ : TT::int_, depth + 1, s) + " " + ops[in.Pick(4)] +
                               " " + expr(in.Pick(2) ? TT::float_ : TT::int_, depth + 1, s) + ")";
                    }
                    case 1: {
                        std::string c = userCall(t, depth, textSource);
                        if (!c.empty()) return c;
                        return literal(t);
                    }
                    default: {
                        bool s = false;
                        return expr(TT::int_, depth + 1, s);
                    }
                }
            }
            case TT::string_: {
                switch (in.Pick(3)) {
                    case 0: {
                        std::string c = userCall(t, depth, textSource);
                        if (!c.empty()) return c;
                        return literal(t);
                    }
                    case 1: {
                        std::string left = expr(TT::string_, depth + 1, textSource);
                        bool s = false;
                        static const char* const keys[] = {"kLast()", "kLeft", "kNone"};
                        const TT other = anyType();
                        std::string right = other == TT::string_ ? literal(TT::string_)
                                          : in.OneIn(6)           ? keys[in.Pick(3)]
                                                                  : expr(other, depth + 1, s);
                        return "(" + left + " + " + right + ")";
                    }
                    default: {
                        static const TT notText[] = {TT::int_, TT::float_, TT::bool_};
                        bool s = false;
                        return "(" + literal(TT::string_) + " + " + expr(notText[in.Pick(3)], depth + 1, s) + ")";
                    }
                }
            }
            default: {
                switch (in.Pick(6)) {
                    case 0: {
                        // Numbers with numbers, texts with anything, truth values with each other.
                        static const char* const ops[] = {"==", "!=", "<>", "<", ">", "<=", ">="};
                        TT a = anyType(), b = anyType();
                        if (a != TT::string_ && b != TT::string_ && (a == TT::bool_) != (b == TT::bool_)) b = a;
                        bool s1 = false, s2 = false;
                        return "(" + expr(a, depth + 1, s1) + " " + ops[in.Pick(7)] + " " + expr(b, depth + 1, s2) + ")";
                    }
                    case 1: {
                        bool s = false;
                        return "(" + expr(TT::bool_, depth + 1, s) + (in.Pick(2) ? " and " : " or ") +
                               expr(TT::bool_, depth + 1, s) + ")";
                    }
                    case 2: {
                        bool s = false;
                        return "not (" + expr(TT::bool_, depth + 1, s) + ")";
                    }
                    case 3: {
                        std::string c = userCall(t, depth, textSource);
                        if (!c.empty()) return c;
                        return literal(t);
                    }
                    case 4: {
                        bool s = false;
                        return std::string(in.Pick(2) ? "field(" : "stone(") + expr(TT::int_, depth + 1, s) + ", " +
                               expr(TT::int_, depth + 1, s) + ")";
                    }
                    default: return in.Pick(2) ? "(kLast() == kLeft)" : "(kLast() <> kNone)";
                }
            }
        }
    }

    std::string expr(TT t) {
        bool s = false;
        return expr(t, 0, s);
    }

    // ---- statements -----------------------------------------------------------------------------

    // Blocks have no scope of their own, but a variable declared in a branch or loop that did not
    // run ends the program when read: mostly the generator forgets such variables after the block.
    void block(int depth) {
        const std::size_t before = vars.size();
        const unsigned n = 1 + in.Pick(4);
        for (unsigned i = 0; i < n && static_cast<int>(out.size()) < MaxLines; ++i) statement(depth);
        if (!in.OneIn(6)) vars.resize(before);
    }

    void declaration(int depth) {
        const TT t = anyType();
        const std::string name = newName("v");
        // Without a value, a declaration in a loop keeps the value of the previous pass.
        if (in.Pick(3) == 0) line(depth, std::string(typeName(t)) + " " + name + ";");
        else line(depth, std::string(typeName(t)) + " " + name + " = " + expr(t) + ";");
        vars.push_back({name, t});
    }

    void assignment(int depth) {
        if (vars.empty()) return declaration(depth);
        const TVar& v = vars[in.Pick(static_cast<unsigned>(vars.size()))];
        // A text takes any value; a float an int too.
        TT t = v.type;
        if (t == TT::string_ && in.Pick(2)) t = anyType();
        else if (t == TT::float_ && in.Pick(2)) t = TT::int_;
        line(depth, v.name + " = " + expr(t) + ";");
    }

    void call(int depth) {
        std::vector<const TFunc*> fit;
        for (const TFunc& f : funcs)
            if (&f != current || in.OneIn(24)) fit.push_back(&f);
        if (!fit.empty() && in.Pick(3)) {
            const TFunc& f = *fit[in.Pick(static_cast<unsigned>(fit.size()))];
            std::string args;
            if (arguments(f, depth, args)) {
                line(depth, f.name + "(" + args + ");");
                return;
            }
        }
        switch (in.Pick(5)) {
            case 0: line(depth, "message(" + expr(anyType()) + ");"); break;
            case 1: {
                static const char* const game[] = {"nextStone();", "actionLeft();", "actionRight();", "actionDown();",
                                                   "actionRotate();", "commitAction();", "rollbackAction();", "flushKey();"};
                line(depth, game[in.Pick(std::size(game))]);
                break;
            }
            case 2: {
                static const char* const set[] = {"setPoints", "setLines", "setLevel", "deleteRow"};
                line(depth, std::string(set[in.Pick(4)]) + "(" + expr(TT::int_) + ");");
                break;
            }
            case 3: line(depth, "init(" + std::to_string(in.Pick(13)) + ", " + std::to_string(in.Pick(19)) + ");"); break;
            default: line(depth, "message(" + expr(TT::string_) + ");"); break;
        }
    }

    void conditional(int depth) {
        line(depth, "if (" + expr(TT::bool_) + ")");
        block(depth + 1);
        for (unsigned n = in.Pick(3); n > 0; --n) {
            line(depth, "elseif (" + expr(TT::bool_) + ")");
            if (in.Pick(4)) block(depth + 1);
        }
        if (in.Pick(2)) {
            line(depth, "else");
            if (in.Pick(4)) block(depth + 1);
        }
        line(depth, "endif");
    }

    // The counter is the loop's own: nothing else assigns it or takes it by reference.
    void loop(int depth) {
        const std::string c = "c" + std::to_string(counters++);
        line(depth, "int " + c + " = 0;");
        std::string cond = "(" + c + " < " + std::to_string(in.Pick(6)) + ")";
        if (in.Pick(3) == 0) cond = "(" + cond + (in.Pick(2) ? " and " : " or ") + expr(TT::bool_) + ")";
        line(depth, "while " + cond);
        line(depth + 1, c + " = " + c + " + 1;");
        if (in.Pick(5)) block(depth + 1);
        line(depth, "endwhile");
    }

    void statement(int depth) {
        const bool nested = depth < MaxBlockDepth;
        switch (in.Pick(9)) {
            case 0: case 1: assignment(depth); break;
            case 2: declaration(depth); break;
            case 3: nested ? conditional(depth) : assignment(depth); break;
            case 4: nested ? loop(depth) : call(depth); break;
            case 5:
                if (current && !current->isVoid) {
                    bool s = false;
                    line(depth, "result = " + expr(current->ret, 0, s) + ";");
                } else {
                    call(depth);
                }
                break;
            case 6:
                if (in.OneIn(24)) line(depth, "exit();");
                else call(depth);
                break;
            default: call(depth); break;
        }
    }

    // A declaration in the main program, sometimes in a branch that may not run: whoever reads the
    // variable afterwards meets "Zugriffsverletzung".
    void globalDeclaration() {
        if (in.OneIn(10)) {
            line(0, "if (" + expr(TT::bool_) + ")");
            declaration(1);
            line(0, "endif");
        } else {
            declaration(0);
        }
    }

    void function() {
        if (funcs.size() >= MaxFunctions) return statement(0);
        TFunc f;
        f.name = newName("f");
        f.isVoid = in.Pick(3) == 0;
        f.ret = anyType();
        const std::size_t globals = vars.size();
        std::string head = "function " + f.name;
        const unsigned params = in.Pick(4);
        for (unsigned i = 0; i < params; ++i) {
            const TT t = anyType();
            const bool byRef = in.Pick(3) == 0;
            f.params.emplace_back(t, byRef);
            const std::string name = newName("p");
            head += (i ? ", " : "(") + std::string(byRef ? "ref " : "") + typeName(t) + " " + name;
            vars.push_back({name, t});
        }
        if (params) head += ")";
        head += std::string(": ") + (f.isVoid ? "void" : typeName(f.ret));
        line(0, head);
        if (!f.isVoid) vars.push_back({"result", f.ret});
        funcs.push_back(f);
        current = &funcs.back();
        block(1);
        if (!f.isVoid && in.Pick(4)) {
            bool s = false;
            line(1, "result = " + expr(f.ret, 0, s) + ";");
        }
        line(0, "endfunction");
        current = nullptr;
        // Parameters and locals are gone; the main program sees only its own variables.
        vars.resize(globals);
    }
};

TRunOptions runOptions() {
    TRunOptions o;
    o.board = true;
    o.seeded = true;
    o.seed = 1;
    o.tickMs = 1;
    o.maxSteps = 5000;
    o.keys = {{7, kLeft}, {40, kRotate}, {90, kRight}, {300, kDown}};
    return o;
}

const TEngineLimits limits{std::size_t{1} << 20, 16};

void compare(const std::vector<std::string>& source, const char* what) {
    const TEngineComparison c = CompareEnginesWithAndWithoutTrace(source, runOptions(), limits);
    if (std::getenv("BB_FUZZ_SHOW")) {
        std::fprintf(stderr, "---- %s: Rückgabewert %d, %lld Schritte\n", what, c.reference.exitCode, c.reference.steps);
        for (const std::string& l : source) std::fprintf(stderr, "%s\n", l.c_str());
        std::fprintf(stderr, "---- Ausgabe:\n");
        TRunOptions o = runOptions();
        o.engine = TEngineKind::tree;
        RunSource(source, o, [](const std::string& l) { return std::fprintf(stderr, "%s\n", l.c_str()) >= 0; });
    }
    if (c.same) return;
    std::fprintf(stderr, "==== Die Maschinen weichen ab (%s), Programm:\n", what);
    for (std::size_t i = 0; i < source.size(); ++i) std::fprintf(stderr, "%4zu  %s\n", i + 1, source[i].c_str());
    std::fprintf(stderr, "==== Abweichung:\n%s\n", c.difference.c_str());
    std::fprintf(stderr, "==== Befehle der VM:\n%s", c.listing.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TChoices choices(data, size);
    compare(TGenerator(choices).Program(), "erzeugtes Programm");
    TTextEncoding enc;
    compare(SplitLines(DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), enc)),
            "Eingabe als Quelltext");
    return 0;
}
