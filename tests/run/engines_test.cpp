// The compiled engine against the tree-walking reference: every VexoCode program of the repository
// and a set of programs written where the two are most likely to part must give the same lines
// (with and without the trace), exit status, step count and board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "uEngineCompare.h"
#include "uTextCodec.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;

// Steps enough for the game examples to play a while before the limit ends them.
TRunOptions runOptions() {
    TRunOptions o;
    o.board = true;
    o.seeded = true;
    o.seed = 4711;
    o.tickMs = 10;
    o.maxSteps = 200000;
    o.keys = {{50, kLeft}, {120, kRotate}, {300, kRight}, {900, kDown}};
    return o;
}

// A program that doubles a text in a loop (one class check fixture does) stops both runs.
const TEngineLimits limits{std::size_t{64} << 20, 64};

// Gives the reference's outcome (of the traced run).
TRunOutcome expectSame(const std::vector<std::string>& source) {
    TEngineComparison c;
    RunWithLargeStack([&] { c = CompareEnginesWithAndWithoutTrace(source, runOptions(), limits); });
    EXPECT_TRUE(c.same) << c.difference << "\nDie Befehle der VM:\n" << c.listing;
    return c.reference;
}

// ---- every program of the repository ------------------------------------------------------------

// Examples, tests and benchmark programs (.vc, .bxc), and the run fuzzer's seeds; paths relative to
// the source tree.
std::vector<std::string> repositoryPrograms() {
    std::vector<std::string> files;
    const fs::path root = SOURCE_DIR;
    std::error_code ec;
    for (const char* dir : {"examples", "tests", "bench"})
        for (auto it = fs::recursive_directory_iterator(root / dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".vc" || ext == ".bxc"))
                files.push_back(fs::relative(it->path(), root).generic_string());
        }
    for (auto it = fs::directory_iterator(root / "fuzz/seeds/run", ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// The file as the editor reads it; a fuzz seed's key bytes after a NUL are not program text.
std::vector<std::string> readProgram(const std::string& relative) {
    std::ifstream in(fs::path(SOURCE_DIR) / relative, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes = bytes.substr(0, bytes.find('\0'));
    TTextEncoding enc;
    return SplitLines(DecodeText(bytes, enc));
}

class RepositoryProgram : public testing::TestWithParam<std::string> {};

TEST_P(RepositoryProgram, BothEnginesAgree) {
    const std::vector<std::string> source = readProgram(GetParam());
    ASSERT_FALSE(source.empty()) << GetParam();
    expectSame(source);
}

INSTANTIATE_TEST_SUITE_P(Engines, RepositoryProgram, testing::ValuesIn(repositoryPrograms()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A wrong source directory would leave the table nearly empty without failing.
TEST(Engines, RepositoryTableHoldsEveryKind) {
    const std::vector<std::string> files = repositoryPrograms();
    for (const char* wanted : {"examples/brixel.bxc", "examples/aufgaben/zaehlen.vc", "bench/programs/gleitkomma.vc",
                               "tests/cli/programs/trace.vc", "tests/check/klasse/abgaben/greta.vc",
                               "fuzz/seeds/run/tasten.vc"})
        EXPECT_NE(std::find(files.begin(), files.end(), wanted), files.end()) << wanted;
}

// ---- programs aimed at the seams of a compiler -------------------------------------------------

struct TProbe {
    const char* name;
    int exitCode;  // shows that the program reaches what it is about
    const char* source;
};

const TProbe probes[] = {
    {"CallsInsideExpressions", exOk, R"vc(
int a = 1;
int calls = 0;
function f(int b): int
  a = a + 10;
  calls = calls + 1;
  result = b * 2;
endfunction
function g(int v): int
  result = v + a;
endfunction
int x = a + f(3);
message(x + " " + a);
x = f(1) + f(2);
message(x + " " + a);
message(a + f(1) + a);
message(g(f(1)));
message(f(g(1)) * f(1));
while (f(0) + a < 200)
  message("Runde " + a);
endwhile
if (f(1) > a)
  message("nie");
elseif (a > f(1))
  message("elseif " + a);
endif
message("Aufrufe " + calls);
)vc"},
    // A ref parameter is copied in and copied back at the end of the call, so the copy back wins.
    {"ReferenceParameters", exOk, R"vc(
int a = 1;
float fl = 0.5;
string s = "x";
function inc(ref int n): void
  n = n + 1;
endfunction
function clobber(ref int n): void
  n = n + 1;
  a = 100;
endfunction
function both(ref int p, ref int q): void
  p = 5;
  q = 7;
endfunction
function grow(ref float v, ref string t, int by): int
  v = v * by;
  t = t + by;
  result = by;
endfunction
function viaLocal: int
  int loc = 3;
  inc(ref loc);
  inc(ref loc);
  result = loc;
endfunction
inc(ref a);
message(a);
clobber(ref a);
message(a);
both(ref a, ref a);
message(a);
message(grow(ref fl, ref s, 3) + grow(ref fl, ref s, 2));
message(fl + " " + s);
message(viaLocal());
int i = 0;
while (i < 3)
  inc(ref i);
endwhile
message(i);
)vc"},
    {"GlobalNotYetDeclared", exRunError, R"vc(
bool later = false;
if (later)
  int g = 1;
endif
function readG: int
  result = g + 1;
endfunction
message("vorher");
message(readG());
message("nie");
)vc"},
    // The first call declares v; the second activation has not.
    {"LocalOfAnEarlierCall", exRunError, R"vc(
function f(bool take): int
  if (take)
    int v = 2;
  endif
  result = v;
endfunction
message(f(true));
message(f(false));
)vc"},
    {"RecursionIsRefused", exRunError, R"vc(
function f(int n): int
  if (n > 0)
    result = f(n - 1) + 1;
  else
    result = 0;
  endif
endfunction
message("vor");
message(f(2));
)vc"},
    // An int result beyond 32 bits is kept as written and reads as 0 in the next operation.
    {"IntegerOverflow", exOk, R"vc(
int big = 2147483647 + 1;
message(big);
message(big + 1);
int m = 65536 * 65536;
message(m);
message(2147483647 * 2147483647);
int low = -2147483648;
message(low - 1);
message(low * -1);
message("x" + (2147483647 + 1));
float f = 2147483647 + 1;
message(f);
int t = 0;
while (t < 3)
  big = big * 2;
  t = t + 1;
endwhile
message(big);
)vc"},
    {"FaultInsideFunction", exFault, R"vc(
function boom(int d): int
  result = 10 div d;
endfunction
message("vorher");
int z = 1 + boom(0);
message("nie");
)vc"},
    {"FloatRounding", exOk, R"vc(
message(0.1 + 0.2);
message(0.1 + 0.2 == 0.3);
message(1 / 3);
message(2 / 3 * 3);
message(1e15 + 0.3);
message(1e16 + 1);
message(0.00001 * 0.1);
message(0 - 0.0);
message(-0.0);
message(1.50);
message(1.50 + 0);
message(123456789012345678.0);
message(1e20 / 3);
message(1e308 * 1.5);
message(0.000000123456789 * 1);
message(7.5 % 2);
message(-7.5 div 2);
message(2.5 div 1);
message(3.5 div 1);
float sum = 0;
int i = 0;
while (i < 10)
  sum = sum + 0.1;
  i = i + 1;
endwhile
message(sum);
message(sum == 1);
float h = 0x10;
message(h / 3);
)vc"},
    // Texts keep the form they were written in; an undeclared text is not the empty literal.
    {"StringsAndEscapes", exOk, R"vc(
string s = "a\"b";
s = s + "\\" + 1 + 1.5 + true + kLast();
message(s);
message("Zeile 1\nZeile 2");
message("C:\\Brixel" + "\n" + "x");
string u;
message(u == "");
message("[" + u + "]");
message("2" < "10");
message("a" < "B");
message("ä" > "z");
message("😀" < "！");
message("abc" == "abc");
string n = 0x1F;
message(n);
n = 1.50;
message(n + n);
n = false;
message(n);
message("" + 0.1 * 3);
message("ß" + 2147483647 + 1);
)vc"},
    {"MixedComparisons", exOk, R"vc(
message(1 == 1.0);
message("1" == 1);
message(1.0 == "1");
message("1.0" == 1);
message(true == "true");
message("TRUE" == true);
message(false < true);
message("2" < 10);
message(2 < 10.5);
message(0x10 == 16);
message(0x10 + 1);
message(kLeft == kLeft);
message(kLast() == kNone);
int i = 3;
float f = 3.0;
string t = "3";
message(i == f);
message(i >= f);
message(t == i);
message(t == f);
message(i <> f);
)vc"},
    {"ConversionsAtCalls", exOk, R"vc(
function show(float f, string s): string
  result = f + "|" + s;
endfunction
int i = 7;
bool b = true;
message(show(i, b));
message(show(0x10, 0x10));
message(show(2147483647 + 1, 1.50));
)vc"},
    // An int argument to a float parameter (also in hexadecimal and at the ends of 32 bits), an
    // int `result` into a float or a text, `ref` parameters beside a converted value parameter.
    {"TypedConversionsAtCalls", exOk, R"vc(
function half(float x): float
  result = x / 2;
endfunction
function twice(int n): float
  result = n * 2;
endfunction
function asText(float x): string
  result = x;
endfunction
function count(int n): int
  result = n + 1;
endfunction
function bump(ref float f, ref string s, float by): float
  f = f + by;
  s = s + by;
  result = by div 1;
endfunction
int i = 7;
float g = half(i);
message(g);
message(half(i) + twice(i));
message(twice(2147483647));
message(half(0x10) + "|" + half(-2147483648));
message(asText(0.1 + 0.2) + "|" + asText(i) + "|" + asText(0x1F));
float fromInt = count(i);
string text = count(i);
text = text + half(i);
message(fromInt + " " + text);
float fl = 1;
string st = 5;
float r = bump(ref fl, ref st, i);
message(fl + " " + st + " " + r);
r = bump(ref fl, ref st, 0.25) + bump(ref fl, ref st, 2147483647);
message(fl + " " + st + " " + r);
)vc"},
    // Float operands of div and % are rounded to 32 bits: both ends of the range still count,
    // from literals and from variables, with an int or a float beside them.
    {"DivAndModAtThe32BitEnds", exOk, R"vc(
float top = 2147483647;
float bottom = -2147483648;
float nearTop = 2147483647.4;
float nearBottom = -2147483648.4;
int one = 1;
message(top div 1);
message(top % 2);
message(top div 1.0);
message(top % 10.0);
message(bottom div 1);
message(bottom % 3);
message(bottom div 2.0);
message(7 div top);
message(-7 % top);
message(2147483647.0 div one);
message(-2147483648.0 % one);
message(one div -2147483648.0);
message(nearTop div 1);
message(nearBottom % 1000);
message(2147483646.5 div 1);
message(-2147483647.5 div 1);
message(top div top);
message(bottom div top);
message(bottom % top);
int i = 0;
while (top div 1 - i > 2147483644)
  i = i + 1;
endwhile
if (bottom % 2 == 0)
  message("gerade " + i);
endif
)vc"},
    {"ExitInsideFunction", exOk, R"vc(
function stop(int n): int
  result = n * 2;
  exit();
  message("nie");
endfunction
message("a");
int x = 1 + stop(2);
message("nie");
)vc"},
    {"EmptyBodies", exOk, R"vc(
int n = 0;
function nothing: void
endfunction
function tick: bool
  n = n + 1;
  result = n < 4;
endfunction
function unset: string
endfunction
function unsetInt: int
endfunction
nothing();
while (tick())
endwhile
if (n == 4)
else
endif
if (n == 0)
elseif (n == 4)
else
  message("nie");
endif
while (false)
endwhile
nothing();
message(n);
message("[" + unset() + "]");
int r = unsetInt();
message(r + 1);
message(unsetInt() == 0);
)vc"},
    {"ElseIfChain", exOk, R"vc(
int calls = 0;
function is(int v, int w): bool
  calls = calls + 1;
  result = v == w;
endfunction
int i = 0;
while (i < 5)
  if (is(i, 0))
    message("null");
  elseif (is(i, 1))
    message("eins");
  elseif ((i == 2) or is(i, 3))
    message("zwei oder drei");
  else
    message("sonst " + i);
  endif
  i = i + 1;
endwhile
message(calls);
)vc"},
    // Declared without a value, a variable keeps the value of the previous pass; with one, it starts
    // again. In a function each call starts afresh.
    {"DeclarationsInLoops", exOk, R"vc(
int i = 0;
while (i < 3)
  int k;
  float f;
  string s;
  bool b;
  message(k + "|" + f + "|" + s + "|" + b);
  int fresh = 7;
  k = k + i + fresh;
  f = f + 0.5;
  s = s + "x";
  b = not b;
  fresh = 0;
  i = i + 1;
endwhile
function keep: int
  int k;
  message("k=" + k);
  k = 5;
  result = k;
endfunction
message(keep() + keep());
)vc"},
    {"ShortCircuitWithCalls", exOk, R"vc(
int calls = 0;
function t(bool v): bool
  calls = calls + 1;
  result = v;
endfunction
if (t(false) and t(true))
  message("nie");
elseif (t(true) or t(false))
  message("Aufrufe " + calls);
endif
if ((not t(false)) and (t(false) or t(true)))
  message("Aufrufe " + calls);
endif
bool b = t(true) or t(true);
b = t(false) and t(true);
message(b + " " + calls);
int n = 0;
while ((n < 3) and t(true))
  n = n + 1;
endwhile
message(calls);
)vc"},
    // The clock and the keys by step: where a compiled run takes many steps at once, both must
    // still change at exactly the same step.
    {"ClockAndKeysByStep", exOk, R"vc(
int i = 0;
while (i < 1000)
  if (i % 37 == 0)
    message(i + " " + zTicks() + " " + kLast() + " " + random(100));
  endif
  if (kLast() == kRotate)
    flushKey();
    message("gedreht bei " + zTicks());
  endif
  i = i + 1;
endwhile
)vc"},
};

// Each operation that raises a fault, with its operands as literals (which a compiler might fold)
// and from variables.
const char* const faultingExpressions[] = {
    "5 div 0",    "5 div zero",  "5 % zero",         "1 / zero",           "zero / zero",
    "1.5 / fzero", "min div -1", "min % -1",         "huge * huge",        "huge * -1e300",
    "1e300 * 1e300", "7.5 div 0.2", "2147483648.0 div 1", "5 div (zero * 3)",
    // A built-in reads its int arguments strictly: a result beyond 32 bits or an undeclared value
    // is a fault there, where the operators read it as 0.
    "random(big)", "random(unset)", "field(unset, 1)", "zero + random(big)",
    // Just beyond 32 bits as floats, at both ends, and the one quotient that overflows.
    "beyond div 1", "1 % beyond", "below div 1.0", "2147483647.5 div 1", "-2147483648.6 % 7", "1 % 2147483648.0",
    "bottom div -1", "bottom % -1",
};

// Reading or writing a variable whose declaration did not run reports it, whichever way the
// value would get there: stored as it is, converted, computed, from a function, through `ref`.
const char* const undeclaredUses[] = {
    "v = 5;",      "v = one * 3;",  "f = 2;",        "f = one;",      "s = 1.5;",          "s = s + 1;",
    "message(v);", "setV(3);",      "one = v + 1;",  "inc(ref v);",   "b = one > 0;",      "one = viaLocal(false);",
};

class Probe : public testing::TestWithParam<TProbe> {};

TEST_P(Probe, BothEnginesAgree) {
    const TProbe& p = GetParam();
    const TRunOutcome reference = expectSame(SplitLines(p.source));
    // A typo in the probe would only compare two parse failures.
    EXPECT_TRUE(reference.parseErrors.empty()) << reference.parseErrors.front().text;
    EXPECT_EQ(reference.exitCode, p.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Engines, Probe, testing::ValuesIn(probes),
                         [](const testing::TestParamInfo<TProbe>& info) { return std::string(info.param.name); });

TEST(Engines, FaultsAgree) {
    for (const char* expression : faultingExpressions) {
        SCOPED_TRACE(expression);
        const std::string source = std::string("int zero = 0;\nfloat fzero = 0.0;\nint min = -2147483648;\n") +
                                   "float huge = 1e300;\nint big = 2147483647 + 1;\nint unset;\n" +
                                   "float beyond = 2147483648;\nfloat below = -2147483649;\n" +
                                   "float bottom = -2147483648;\nmessage(\"vor\");\n" +
                                   "message(" + expression + ");\nmessage(\"nie\");\n";
        const TRunOutcome reference = expectSame(SplitLines(source));
        EXPECT_TRUE(reference.parseErrors.empty());
        EXPECT_EQ(reference.exitCode, exFault);
    }
}

TEST(Engines, UndeclaredVariablesAgree) {
    const std::string prelude = R"vc(bool never = false;
int one = 1;
if (never)
  int v = 1;
  float f = 1.5;
  string s = "x";
  bool b = true;
endif
function setV(int x): void
  v = x;
endfunction
function inc(ref int n): void
  n = n + 1;
endfunction
function viaLocal(bool take): int
  if (take)
    int loc = 1;
  endif
  loc = 2;
  result = loc;
endfunction
message("vor");
)vc";
    for (const char* use : undeclaredUses) {
        SCOPED_TRACE(use);
        const TRunOutcome reference = expectSame(SplitLines(prelude + use + "\nmessage(\"nie\");\n"));
        EXPECT_TRUE(reference.parseErrors.empty());
        EXPECT_EQ(reference.exitCode, exRunError);
    }
}

}  // namespace
}  // namespace vexo
