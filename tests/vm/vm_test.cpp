// The compiled engine against the tree walker, step by step: what the window shows after every
// step (line, variables, messages, the program's end) must be the same; and a snapshot put back
// repeats the run exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "uHeadlessRun.h"
#include "uTextCodec.h"
#include "uTickCount.h"
#include "uVcSandbox.h"
#include "uVexoParser.h"
#include "uVexoVM.h"

using namespace vexo;

namespace {

// A parsed program in its own sandbox, on the tree or compiled.
struct TRun {
    TSandboxBrixel sandbox;
    TProgram prog;
    std::vector<std::string> log;
    TCompiledEngine* vm = nullptr;

    TRun(const std::string& source, bool compiled) {
        sandbox.OnMsg = [this](const std::string& m) { log.push_back(m); };
        sandbox.init(10, 16);
        sandbox.AddFunctions(prog);
        TMessageLines errors, warnings;
        EXPECT_TRUE(ParseProgram(SplitLines(source), prog, errors, warnings)) << (errors.empty() ? "" : errors[0].text);
        if (compiled) {
            vm = UseCompiledEngine(prog);
            EXPECT_NE(vm, nullptr);
        }
        prog.OnCodeError = [this](TProgram*, int line, const std::string& msg) {
            log.push_back("Fehler " + std::to_string(line) + ": " + msg);
        };
        sandbox.seedRandom(3);
        sandbox.setStd();
        prog.Run();
    }

    // What the window shows now.
    std::string View() {
        std::vector<TVarView> vars;
        prog.Variables(vars);
        std::string s = "line " + std::to_string(prog.CurrentLine()) + " |";
        for (const auto& v : vars) s += " " + v.name + "=" + v.value;
        s += " | log " + std::to_string(log.size()) + (log.empty() ? "" : " " + log.back());
        return s;
    }

    bool Step() {
        try {
            return prog.Next();
        } catch (const std::exception& e) {
            log.push_back(std::string("Fault at ") + std::to_string(prog.CurrentLine()) + ": " + e.what());
            prog.stop();
            prog.Finish();
            return false;
        }
    }
};

const char* const kPrograms[] = {
    // calls in expressions and conditions, reference parameters, a call whose body is empty
    R"(int zaehler = 0;
function naechster(ref int n): int
  n = n + 1;
  zaehler = zaehler + 10;
  result = n * 2;
endfunction
function nichts(): void
endfunction
function summe(int a, int b): int
  int hilf = a + b;
  result = hilf;
endfunction
int x = 1;
int y = zaehler + naechster(ref x);
nichts();
while (naechster(ref x) < 12)
  y = summe(y, naechster(ref x)) + summe(x, 1);
endwhile
if ((x > 3) and (naechster(ref x) > 0))
  message("x ist " + x + ", y ist " + y);
elseif (x > 1)
  message("nie");
else
  message("auch nie");
endif
)",
    // a declaration in a loop keeps its value; strings, floats and bools on their way
    R"(int i = 0;
float f = 0.1;
string s = "a\"b";
while (i < 4)
  int k;
  bool gerade = (i % 2) == 0;
  if (gerade or (i == 3))
    k = i * 3;
  endif
  f = f * 3 + i / 7;
  s = s + i + ";";
  i = i + 1;
endwhile
message(s + f);
)",
    // a variable whose declaration did not run: the statement ends with the error
    R"(int a = 0;
if (a > 1)
  int b = 2;
endif
function lies(): int
  result = b + 1;
endfunction
a = 5 + lies() + b;
)",
    // exit inside a function ends the program at once
    R"(function ende(): void
  message("tschuess");
  exit();
  message("nie");
endfunction
int n = 3;
ende();
n = 4;
)",
    // a fault (division by zero) in the middle of a call
    R"(function teile(int a, int b): int
  result = a div b;
endfunction
int z = 10;
z = z + teile(z, z - 10);
)",
    // numbers held as machine values beside texts that are not their canonical writing (0.50,
    // 1e2, 0x1F, an int beyond 32 bits), converted at calls, through ref parameters and in
    // assignments, and shown while a call inside an expression is under way
    R"(float f = 0.50;
float g = 1e2;
int h = 0x1F;
int big = 2147483647 + 1;
bool ja = true;
string t = "x";
function mix(float a, int b, ref float r, ref string s): float
  r = r + a * b;
  s = s + r + ";" + b;
  result = b;
endfunction
function halb(int n): float
  result = n / 2;
endfunction
message(f + " " + g + " " + h + " " + big + " " + (big + 1) + " " + ja);
int i = 0;
while ((i < 6) and ja)
  f = mix(i, h + i, ref g, ref t) + halb(i) * f;
  h = h div 2 + big;
  ja = not (f > 1e6);
  i = i + 1;
endwhile
message(t + " " + f + " " + g + " " + h);
string u = f;
float w = h;
u = u + w + (f == g) + (i % 4 == 2);
message(u);
)",
};

}  // namespace

TEST(CompiledEngine, ShowsWhatTheTreeShowsAfterEveryStep) {
    for (const char* source : kPrograms) {
        SCOPED_TRACE(source);
        TRun tree(source, false), vm(source, true);
        ASSERT_EQ(tree.View(), vm.View());
        for (int step = 1; step < 2000; ++step) {
            const bool a = tree.Step(), b = vm.Step();
            ASSERT_EQ(a, b) << "step " << step;
            ASSERT_EQ(tree.View(), vm.View()) << "step " << step;
            if (!a) break;
        }
        EXPECT_EQ(tree.prog.State(), TProgramState::finished);
        EXPECT_EQ(tree.prog.Return(), vm.prog.Return());
        EXPECT_EQ(tree.log, vm.log);
    }
}

TEST(CompiledEngine, ASnapshotPutBackRepeatsTheRun) {
    // calls with ref parameters; numbers held as machine values, taken in the middle of a loop
    for (const char* source : {kPrograms[0], kPrograms[5]}) {
        SCOPED_TRACE(source);
        TRun run(source, true);
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(run.Step());
        const auto snapshot = run.vm->Snapshot();
        EXPECT_GT(snapshot->Size(), 0u);
        const std::size_t logAt = run.log.size();
        auto record = [&] {
            std::vector<std::string> views;
            for (int i = 0; i < 30 && run.Step(); ++i) views.push_back(run.View());
            return views;
        };
        const auto first = record();
        ASSERT_GT(first.size(), 20u);
        run.log.resize(logAt);
        run.vm->Restore(*snapshot);
        EXPECT_EQ(record(), first);
    }
}

// Stopping a headless run at the first game event or change of a watched value, on both engines.
TEST(StopOnEvent, EndsTheRunAfterTheStatementThatCausedIt) {
    const std::string game = "int n = 0;\n"          // line 1
                             "while (n < 5)\n"       // 2
                             "  n = n + 1;\n"        // 3
                             "  if (n == 3)\n"       // 4
                             "    setPoints(n);\n"   // 5
                             "    deleteRow(15);\n"  // 6
                             "  endif\n"
                             "endwhile\n"
                             "setLevel(0);\n";       // 9: unchanged level, no event
    struct TCase {
        std::string event;
        int exitCode;
        std::string caption;
        int line;  // from 1
    } cases[] = {
        {"punkte", exStopEvent, "Punkte geändert", 5},
        {"reihe", exStopEvent, "Reihe gelöscht", 6},
        {"wert:n", exStopEvent, "Wert von n ändert sich", 1},
        {"level", exOk, "", 0},
    };
    for (const TCase& c : cases) {
        for (TEngineKind engine : {TEngineKind::vm, TEngineKind::tree}) {
            SCOPED_TRACE(c.event + (engine == TEngineKind::vm ? " vm" : " tree"));
            TRunOptions o;
            o.engine = engine;
            o.stopOn = {c.event};
            std::vector<std::string> out;
            TRunOutcome r = RunSource(SplitLines(game), o, [&](const std::string& l) {
                out.push_back(l);
                return true;
            });
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_EQ(r.stopEvent, c.caption);
            if (c.exitCode == exStopEvent) {
                EXPECT_EQ(r.stopLine + 1, c.line);
                EXPECT_EQ(r.steps, r.stopStep);
                ASSERT_FALSE(out.empty());
                EXPECT_EQ(out.back(), "Angehalten nach Schritt " + std::to_string(r.stopStep) + ", Zeile " +
                                          std::to_string(c.line) + ": " + c.caption);
            }
        }
    }
    std::string bad;
    EXPECT_TRUE(ReadStopEvents({"reihe", "gelandet", "wert:x"}, bad));
    EXPECT_FALSE(ReadStopEvents({"reihe", "zeile"}, bad));
    EXPECT_EQ(bad, "zeile");
    EXPECT_FALSE(ReadStopEvents({"wert"}, bad));
}

// A game with random stones and a clock: the program's and the game world's states put back
// together repeat the same moves, scores and board.
TEST(CompiledEngine, ASnapshotWithTheGameRepeatsTheGame) {
    std::ifstream file(std::string(SOURCE_DIR) + "/examples/autospieler.bxc");
    std::stringstream text;
    text << file.rdbuf();
    std::uint32_t ticks = 0;
    SetTickSource([&] { return ticks; });
    TRun run(text.str(), true);
    auto play = [&](int steps) {
        std::vector<std::string> seen;
        for (int i = 0; i < steps && run.Step(); ++i) {
            ticks += 7;
            seen.push_back(run.View());
        }
        const auto board = run.sandbox.Field.StoreLines();
        seen.insert(seen.end(), board.begin(), board.end());
        seen.push_back(std::to_string(run.sandbox.points) + " " + std::to_string(run.sandbox.lines));
        return seen;
    };
    play(3000);
    const auto snapshot = run.vm->Snapshot();
    const TGameState game = run.sandbox.SaveState();
    const std::uint32_t ticksThen = ticks;
    const std::size_t logAt = run.log.size();
    const auto first = play(60000);
    ASSERT_GT(run.sandbox.lines, 0) << "the game deletes rows on its way";
    run.vm->Restore(*snapshot);
    run.sandbox.RestoreState(game);
    ticks = ticksThen;
    run.log.resize(logAt);
    EXPECT_EQ(play(60000), first);
    SetTickSource({});
}
