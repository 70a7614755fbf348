// The run session driven as a front end drives it, without a window: start and pause, stepping over
// and out, breakpoints, halting on game events, a fault, going back and forth in the history, a key
// at an earlier step, and recordings saved and played. Each checks what the session reports and
// what it answers.
#include <gtest/gtest.h>

#include <sstream>

#include "uRunRecord.h"
#include "uRunSession.h"
#include "uTextCodec.h"
#include "uValueChanges.h"
#include "uVcSandbox.h"

using namespace vexo;

namespace {

// What a front end learns from the reports.
struct TLog final : TRunListener {
    std::vector<THalt> halts;
    std::vector<TRunFault> faults, errors;
    std::vector<TRunEnd> ends;
    std::vector<std::pair<long long, std::string>> messages;
    int marks = 0, moves = 0;
    void Paused(const THalt& h) override { halts.push_back(h); }
    void Fault(const TRunFault& f) override { faults.push_back(f); }
    void RunError(const TRunFault& e) override { errors.push_back(e); }
    void Ended(const TRunEnd& e) override { ends.push_back(e); }
    void Message(long long step, const std::string& text) override { messages.emplace_back(step, text); }
    void MarksChanged() override { ++marks; }
    void Moved(long long) override { ++moves; }
};

// A session with a clock that goes on by 7 ms at every reading, as a wall clock would between them.
struct TFixture {
    TRunSession s;
    TLog log;
    std::uint32_t now = 1000;

    explicit TFixture(const std::string& code, TEngineKind engine = TEngineKind::vm) {
        s.Subscribe(&log);
        s.SetEngine(engine);
        s.SetSeed(3);
        s.SetClock([this](long long) { return now += 7; });
        s.SetSource(SplitLines(code));
    }
    // The front end's timer: slices until the run halts or ends.
    void runOn(long long slice = 256) {
        for (int i = 0; i < 1000000 && s.State() == TRunState::running; ++i) s.RunSlice(slice);
    }
    std::string value(const std::string& name) const {
        std::vector<TVarView> vars;
        s.Variables(vars);
        for (const TVarView& v : vars)
            if (v.name == name) return v.value;
        return "-";
    }
    // Everything a window shows of the step it stands at.
    std::string view() const {
        std::ostringstream o;
        o << s.Position() << " @" << s.CurrentLine();
        std::vector<TFrameView> frames;
        s.Frames(frames);
        for (const TFrameView& f : frames) {
            o << " [" << (f.function ? f.function->Name() : "") << ':' << f.line;
            for (const TVarView& v : f.vars) o << ' ' << v.name << '=' << v.value;
            o << ']';
        }
        const TSandboxBrixel& g = s.Game();
        for (const std::string& row : g.Field.StoreLines()) o << '\n' << row;
        const TGameValues v = s.GameValues();
        o << "\nStein " << g.Stone.Position.X << ',' << g.Stone.Position.Y << ' ' << g.Stone.getStone() << " Vorschau "
          << g.preview.getStone() << " z " << v.zPosX << ',' << v.zPosY << " k" << static_cast<int>(v.kLast) << " t"
          << v.zTicks << ' ' << v.level << '/' << v.points << '/' << v.rows;
        const std::size_t n = s.MessagesUpTo(s.Position());
        o << "\nMeldungen " << n << (n ? " " + s.Messages()[n - 1].text : std::string());
        return o.str();
    }
};

// zaehle(n) runs 2 + 2n statements.
const char* const kCounting =
    "function zaehle(int n): int\n"  // 1
    "   int i = 0;\n"                // 2
    "   while (i < n)\n"             // 3
    "      i = i + 1;\n"             // 4
    "   endwhile\n"                  // 5
    "   result = i;\n"               // 6
    "endfunction\n"                  // 7
    "int x = zaehle(3) + 1;\n"       // 8
    "if (zaehle(x) == 4)\n"          // 9
    "   x = x * 2;\n"                // 10
    "endif\n"                        // 11
    "x = x + 1;\n";                  // 12

// Random stones, keys and the clock: a run that only its inputs repeat.
const char* const kClockGame =
    "init(10, 16);\n"
    "nextStone();\n"
    "int n = 0;\n"
    "int t = zTicks();\n"
    "while (n < 12)\n"
    "   nextStone();\n"
    "   if (kLast() == kLeft)\n"
    "      actionLeft();\n"
    "      commitAction();\n"
    "      flushKey();\n"
    "   endif\n"
    "   setPoints(n * random(10));\n"
    "   if ((n == 2) or (n == 4))\n"
    "      deleteRow(15);\n"
    "   endif\n"
    "   message(\"\" + random(1000) + \" \" + (zTicks() - t));\n"
    "   n = n + 1;\n"
    "endwhile\n";

// Steps through the program from idle, a key before every seventh step; the view at each step the
// program stood at (not after the step that ended it).
std::vector<std::string> StepThrough(TFixture& f, int steps) {
    std::vector<std::string> seen;
    f.s.Step();
    seen.push_back(f.view());
    for (int i = 1; i <= steps; ++i) {
        if (i % 7 == 3) {
            EXPECT_EQ(f.s.PressKey(kLeft), TKeyOutcome::taken);
        }
        f.s.Step();
        if (!f.s.ProgramRunning()) break;
        seen.push_back(f.view());
    }
    return seen;
}

}  // namespace

TEST(Session, StartPauseAndGoOnToTheEnd) {
    TFixture f("int i = 0;\n"
               "while (i < 1000)\n"
               "   i = i + 1;\n"
               "   message(\"\" + i);\n"
               "endwhile\n");
    EXPECT_EQ(f.s.State(), TRunState::idle);
    ASSERT_TRUE(f.s.Start());
    EXPECT_EQ(f.s.State(), TRunState::running);
    EXPECT_EQ(f.s.RunSlice(100), 100);
    f.s.Pause();
    EXPECT_EQ(f.s.State(), TRunState::paused);
    ASSERT_EQ(f.log.halts.size(), 1u);
    EXPECT_EQ(f.log.halts[0].reason, THaltReason::pause);
    EXPECT_EQ(f.log.halts[0].step, 100);
    // Paused, nothing goes on by itself; the view is the state after step 100.
    EXPECT_EQ(f.s.RunSlice(100), 0);
    EXPECT_EQ(f.s.Position(), 100);
    EXPECT_EQ(f.value("i"), "33");
    // The 33rd message came in step 100 (two steps before the loop, three each round).
    EXPECT_EQ(f.log.messages.back(), (std::pair<long long, std::string>{100, "33"}));
    ASSERT_TRUE(f.s.Start());
    f.runOn();
    EXPECT_EQ(f.s.State(), TRunState::ended);
    ASSERT_EQ(f.log.ends.size(), 1u);
    EXPECT_EQ(f.log.ends[0].kind, TEndKind::finished);
    EXPECT_EQ(f.log.ends[0].returnValue, "0");
    EXPECT_EQ(f.log.messages.size(), 1000u);
    EXPECT_EQ(f.s.CurrentLine(), -1);
    // A text that does not parse starts nothing and says why.
    f.s.SetSource(SplitLines("int i = ;"));
    EXPECT_FALSE(f.s.Start());
    EXPECT_EQ(f.s.State(), TRunState::idle);
    EXPECT_FALSE(f.s.Errors().empty());
}

// Step over ends after the calls of the statement, step out once the function has returned; both
// on a statement of the caller (never in the callee's frame at its end), at breakpoints on the way,
// whether the front end asks for one step a slice or many.
TEST(Session, StepOverAndOut) {
    struct Row {
        const char* name;
        std::vector<int> breaks;  // 1-based, as the editor shows them
        int from;
        bool out;
        int line;  // -1: the program ended
        const char* x;
    };
    const Row rows[] = {
        {"over a call in an expression", {}, 8, false, 9, "4"},
        {"over a call in a condition", {9}, 9, false, 10, "4"},
        {"over halts at a breakpoint in the call", {4}, 8, false, 4, ""},
        {"over the function's last statement", {6}, 6, false, 9, "4"},
        {"out of the function", {6}, 6, true, 9, "4"},
        {"out from the function's start", {2}, 2, true, 9, "4"},
        {"out halts at a breakpoint on the way", {4}, 4, true, 4, ""},
        {"over the program's last statement", {12}, 12, false, -1, ""},
        {"out of the program runs to its end", {10}, 10, true, -1, ""},
        {"out of the program halts at a breakpoint", {10, 12}, 10, true, 12, "8"},
    };
    for (const Row& row : rows)
        for (long long slice : {1LL, 256LL}) {
            SCOPED_TRACE(std::string(row.name) + (slice == 1 ? ", slowly" : ""));
            TFixture f(kCounting);
            for (int b : row.breaks) f.s.SetBreakpoint(b - 1, true);
            // Step from idle halts on the first statement; Start runs on to the breakpoint.
            f.s.Step();
            if (row.from != 8) {
                f.s.Start();
                f.runOn();
            }
            ASSERT_EQ(f.s.CurrentLine(), row.from - 1);
            row.out ? f.s.StepOut() : f.s.StepOver();
            f.runOn(slice);
            if (row.line < 0) {
                EXPECT_EQ(f.s.State(), TRunState::ended);
                continue;
            }
            ASSERT_EQ(f.s.State(), TRunState::paused);
            EXPECT_EQ(f.s.CurrentLine(), row.line - 1);
            EXPECT_EQ(f.value("x"), row.x);
            std::vector<TFrameView> frames;
            f.s.Frames(frames);
            // On the caller's statement the callee's frame is gone.
            const bool inFunction = row.line >= 2 && row.line <= 6;
            EXPECT_EQ(frames.size(), inFunction ? 2u : 1u);
            EXPECT_EQ(frames.front().line, row.line - 1);
            // The next Start is a plain run again: to the end, or the next breakpoint.
            f.s.ClearBreakpoints();
            f.s.Start();
            f.runOn(slice);
            EXPECT_EQ(f.s.State(), TRunState::ended);
        }
}

TEST(Session, BreakpointsHaltBeforeTheirStatement) {
    TFixture f("int i = 0;\n"
               "while (i < 3)\n"
               "   i = i + 1;\n"
               "endwhile\n");
    f.s.SetBreakpoint(0, true);
    f.s.SetBreakpoint(2, true);
    // Start runs the first statement even where a breakpoint stands.
    ASSERT_TRUE(f.s.Start());
    f.runOn();
    ASSERT_EQ(f.s.State(), TRunState::paused);
    ASSERT_EQ(f.log.halts.size(), 1u);
    EXPECT_EQ(f.log.halts[0].reason, THaltReason::breakpoint);
    EXPECT_EQ(f.log.halts[0].line, 2);
    EXPECT_EQ(f.value("i"), "0");
    // Start from there executes the statement and halts when it comes again.
    f.s.Start();
    f.runOn();
    EXPECT_EQ(f.s.CurrentLine(), 2);
    EXPECT_EQ(f.value("i"), "1");
    // Step from idle halts on the first statement, and names the breakpoint that stands there.
    f.s.Stop();
    f.s.Step();
    EXPECT_EQ(f.s.CurrentLine(), 0);
    EXPECT_EQ(f.log.halts.back().reason, THaltReason::breakpoint);
    EXPECT_EQ(f.s.Position(), 0);
}

// Each ticked event halts the run right after the statement that caused it, named by its caption;
// on the tree as on the compiled engine.
TEST(Session, HaltsAfterTheStatementThatRaisedAnEvent) {
    const char* const game =
        "init(10, 16);\n"      // 1
        "nextStone();\n"       // 2  a new stone (the preview)
        "nextStone();\n"       // 3
        "nextStone();\n"       // 4  the first real stone lands
        "setPoints(5);\n"      // 5
        "setLines(2);\n"       // 6
        "setLevel(3);\n"       // 7
        "deleteRow(15);\n"     // 8
        "key t = kLast();\n"   // 9
        "int v = 1;\n"         // 10
        "v = v + 1;\n"         // 11
        "message(\"Ende\");\n";  // 12
    struct Row {
        TRunEvent event;
        const char* name;
        int line;  // 1-based, of the statement that raised it
        const char* caption;
    };
    const Row rows[] = {
        {TRunEvent::stoneNew, "", 2, "Neuer Stein"},
        {TRunEvent::stoneLanded, "", 4, "Stein gelandet"},
        {TRunEvent::pointsChanged, "", 5, "Punkte geändert"},
        {TRunEvent::rowsChanged, "", 6, "Reihen geändert"},
        {TRunEvent::levelChanged, "", 7, "Level geändert"},
        {TRunEvent::rowDeleted, "", 8, "Reihe gelöscht"},
        {TRunEvent::keyDelivered, "", 9, "Taste übergeben"},
        {TRunEvent::valueChanged, "v", 10, "Wert von v ändert sich"},
    };
    for (TEngineKind engine : {TEngineKind::vm, TEngineKind::tree})
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.caption) + (engine == TEngineKind::tree ? " (Baum)" : ""));
            TFixture f(game, engine);
            if (row.event == TRunEvent::valueChanged) f.s.SetWatched({row.name});
            else f.s.SetHaltOn(row.event, true);
            f.s.Step();
            // A key waits for the program to read it.
            f.s.PressKey(kLeft);
            f.s.Start();
            f.runOn();
            ASSERT_EQ(f.s.State(), TRunState::paused);
            ASSERT_FALSE(f.log.halts.empty());
            const THalt& h = f.log.halts.back();
            EXPECT_EQ(h.reason, THaltReason::event);
            EXPECT_EQ(h.caption, row.caption);
            EXPECT_EQ(h.line, row.line - 1);
            EXPECT_EQ(h.step, row.line);
            EXPECT_EQ(f.s.CurrentLine(), row.line);
            // Unticked, the run goes on to the end.
            f.s.SetHaltOn(row.event, false);
            f.s.SetWatched({});
            f.s.Start();
            f.runOn();
            EXPECT_EQ(f.s.State(), TRunState::ended);
        }
}

// A fault ends the run on its statement: the calls keep the values that led to it, the timeline marks
// it, and Schritt zurück stands right before the statement, which runs into the same fault again.
TEST(Session, FaultEndsTheRunOnItsStatement) {
    TFixture f("int i = 0;\n"
               "int z = 0;\n"
               "while (i < 3)\n"
               "   i = i + 1;\n"
               "   message(\"i ist \" + i);\n"
               "endwhile\n"
               "z = 10 div (i - 3);\n"
               "message(\"nie\");\n");
    const std::vector<std::string> seen = StepThrough(f, 100);
    ASSERT_EQ(f.s.State(), TRunState::ended);
    ASSERT_EQ(f.log.faults.size(), 1u);
    const TRunFault fault = f.log.faults[0];
    EXPECT_EQ(fault.line, 6);
    EXPECT_FALSE(fault.text.empty());
    EXPECT_EQ(f.log.ends.back().kind, TEndKind::fault);
    EXPECT_EQ(f.value("i"), "3");
    EXPECT_EQ(f.value("z"), "0");
    const long long faultStep = static_cast<long long>(seen.size());
    EXPECT_EQ(fault.step, faultStep);
    ASSERT_EQ(f.s.History()->Marks().size(), 1u);
    EXPECT_EQ(f.s.History()->Marks().begin()->first, faultStep);
    EXPECT_EQ(f.s.History()->Marks().begin()->second, TMarkKind::error);
    // Nothing after the step before the fault can be shown.
    EXPECT_EQ(f.s.HistoryEnd(), faultStep - 1);
    EXPECT_FALSE(f.s.GoToStep(faultStep));
    ASSERT_TRUE(f.s.StepBack());
    EXPECT_EQ(f.s.State(), TRunState::paused);
    EXPECT_EQ(f.s.CurrentLine(), 6);
    EXPECT_EQ(f.view(), seen.back());
    f.s.Step();
    EXPECT_EQ(f.s.State(), TRunState::ended);
    EXPECT_EQ(f.log.faults.size(), 2u);
    EXPECT_EQ(f.log.faults[1].line, 6);
}

// Every step reached by going back, forth and to a step of the timeline shows exactly what the live
// run showed there: calls, board, stone, values, the clock as read, the messages.
// However a run ends, its variables stay in view as they were at its end, the calls with them,
// until the next start; a changed text drops the run but keeps its parse; a new file gets a new
// game's board.
// A watched local halts where a call gives it a value, not where the call returns and it goes.
TEST(Session, WatchedLocalHaltsOnlyWhileItLives) {
    const char* const code =
        "function f(int n): int\n"  // 1
        "   int w = n;\n"           // 2
        "   result = w;\n"          // 3
        "endfunction\n"             // 4
        "int a = f(1);\n"           // 5
        "a = f(2);\n";              // 6
    for (TEngineKind engine : {TEngineKind::vm, TEngineKind::tree}) {
        SCOPED_TRACE(engine == TEngineKind::tree ? "Baum" : "VM");
        TFixture f(code, engine);
        f.s.SetWatched({"w"});
        f.s.Start();
        std::vector<int> lines;
        for (int i = 0; i < 10 && f.s.State() != TRunState::ended; ++i) {
            f.runOn(1);
            if (f.s.State() == TRunState::paused) {
                lines.push_back(f.log.halts.back().line + 1);
                f.s.Start();
            }
        }
        EXPECT_EQ(lines, (std::vector<int>{2, 2}));
    }
}

TEST(Session, VariablesStayAtEveryEnd) {
    struct TCase {
        const char* name;
        const char* code;
        TEngineKind engine;
        bool stop;
        TEndKind kind;
        const char* view;
    };
    const TCase cases[] = {
        {"end", "int a = 2;\nint b = a * 3;\n", TEngineKind::vm, false, TEndKind::finished, " [:-1 a=2 b=6]"},
        {"end on the tree", "int a = 2;\nint b = a * 3;\n", TEngineKind::tree, false, TEndKind::finished, " [:-1 a=2 b=6]"},
        {"exit in a function",
         "function f(int n): int\n   int k = n + 1;\n   exit();\nendfunction\nint a = 4;\na = f(a);\n",
         TEngineKind::vm, false, TEndKind::finished, " [exit:-1 result=] [f:2 result= n=4 k=5] [:5 a=4]"},
        {"stop", "int a = 0;\nwhile (true)\n   a = 1;\nendwhile\n", TEngineKind::vm, true, TEndKind::stopped,
         " [:2 a=1]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f(c.code, c.engine);
        ASSERT_TRUE(f.s.Start());
        f.s.RunSlice(c.stop ? 40 : 1000);
        if (c.stop) f.s.Stop();
        ASSERT_EQ(f.s.State(), TRunState::ended);
        EXPECT_EQ(f.s.End().kind, c.kind);
        std::vector<TFrameView> frames;
        f.s.Frames(frames);
        std::string shown;
        for (const TFrameView& fr : frames) {
            shown += " [" + (fr.function ? fr.function->Name() : std::string()) + ':' + std::to_string(fr.line);
            for (const TVarView& v : fr.vars) shown += ' ' + v.name + '=' + v.value;
            shown += ']';
        }
        EXPECT_EQ(shown, c.view);
        // A changed text: no run, no history, the parse and the board as they were.
        f.s.CloseRun();
        EXPECT_EQ(f.s.State(), TRunState::idle);
        EXPECT_EQ(f.s.HistoryLast(), -1);
        EXPECT_NE(f.s.Program(), nullptr);
        std::vector<TVarView> vars;
        f.s.Variables(vars);
        EXPECT_TRUE(vars.empty());
    }
    // A new file: a new game's board, with no stone and nothing read from the clock.
    TFixture f("init(10, 16);\nnextStone();\nnextStone();\nint t = zTicks();\n");
    f.s.Start();
    f.runOn();
    ASSERT_TRUE(f.s.Game().Stone.getStone() != 0 || f.s.GameValues().zTicks != 0);
    f.s.SetSource(SplitLines("int a = 1;\n"));
    EXPECT_EQ(f.s.Program(), nullptr);
    f.s.ClearWorld();
    EXPECT_EQ(f.s.GameValues().zTicks, 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 10; ++c) EXPECT_FALSE(f.s.Game().Stone.isStone(c, r));
}

TEST(Session, BackAndForthShowWhatTheLiveRunShowed) {
    TFixture f(kClockGame);
    const int steps = 120;
    const std::vector<std::string> seen = StepThrough(f, steps);
    ASSERT_TRUE(f.s.ProgramRunning());
    ASSERT_EQ(f.s.HistoryLast(), steps);
    for (int i = steps - 1; i >= 0; --i) {
        ASSERT_EQ(f.s.StepBackTarget(), i + 0);
        ASSERT_TRUE(f.s.StepBack());
        ASSERT_EQ(f.view(), seen[static_cast<std::size_t>(i)]) << "back to " << i;
    }
    EXPECT_EQ(f.s.StepBackTarget(), -1);
    for (int i = 1; i <= steps; ++i) {
        f.s.Step();
        ASSERT_EQ(f.view(), seen[static_cast<std::size_t>(i)]) << "forth to " << i;
    }
    for (long long t : {57LL, 3LL, 120LL, 0LL, 88LL, 87LL}) {
        ASSERT_TRUE(f.s.GoToStep(t));
        EXPECT_EQ(f.view(), seen[static_cast<std::size_t>(t)]) << "to " << t;
        EXPECT_EQ(f.log.halts.back().reason, THaltReason::history);
    }
    EXPECT_FALSE(f.s.GoToStep(steps + 1));
    // Both deleted rows and the landings are marked where they happened.
    int rows = 0;
    for (const auto& [step, kind] : f.s.History()->Marks()) rows += kind == TMarkKind::rowDeleted;
    EXPECT_EQ(rows, 2);
}

// A key at an earlier step of the history drops the future there (the front end asks first); the run
// then goes on live from that step, with the key before its next step.
TEST(Session, KeyAtAnEarlierStepDropsTheFuture) {
    TFixture f(kClockGame);
    StepThrough(f, 100);
    EXPECT_FALSE(f.s.KeyDropsFuture());
    const std::uint64_t marksBefore = f.s.MarkVersion();
    ASSERT_TRUE(f.s.GoToStep(40));
    const std::size_t messages = f.s.MessagesUpTo(40);
    EXPECT_LT(messages, f.s.Messages().size());
    EXPECT_TRUE(f.s.KeyDropsFuture());
    EXPECT_EQ(f.s.PressKey(kRight), TKeyOutcome::taken);
    EXPECT_EQ(f.s.HistoryLast(), 40);
    EXPECT_NE(f.s.MarkVersion(), marksBefore);
    for (const auto& [step, kind] : f.s.History()->Marks()) EXPECT_LE(step, 40);
    EXPECT_EQ(f.s.Messages().size(), messages);
    EXPECT_EQ(f.s.Inputs().keys.rbegin()->first, 41);
    EXPECT_EQ(f.s.Inputs().keys.rbegin()->second, kRight);
    EXPECT_EQ(f.s.GameValues().kLast, kRight);
    f.s.Step();
    EXPECT_EQ(f.s.HistoryLast(), 41);
    EXPECT_FALSE(f.s.KeyDropsFuture());
    // Start from an earlier step branches as well, without a key.
    ASSERT_TRUE(f.s.GoToStep(10));
    f.s.Start();
    f.s.RunSlice(5);
    EXPECT_EQ(f.s.HistoryLast(), 15);
    EXPECT_LE(f.s.Inputs().keys.rbegin()->first, 15);
}

// A run saved as a recording repeats without a window, and played in a session it shows every step
// as the live run did; the learner's keys count for nothing meanwhile, and at its end the run halts
// and goes on live. Both a paused run and one that ended by itself.
TEST(Session, RecordingRepeatsTheRun) {
    for (const int steps : {40, 1000}) {
        SCOPED_TRACE(steps);
        TFixture live(kClockGame);
        const std::vector<std::string> seen = StepThrough(live, steps);
        const bool ended = live.s.State() == TRunState::ended;
        EXPECT_EQ(ended, steps == 1000);
        TRunRecord r;
        ASSERT_TRUE(live.s.RecordingFromHistory(r));
        EXPECT_EQ(r.maxSteps, ended ? -1 : r.steps);
        EXPECT_FALSE(r.inputs.keys.empty());
        ASSERT_EQ(ProveRecording(r), TRecordProof::proved);
        EXPECT_EQ(r.exitCode, ended ? exOk : exStepLimit);
        EXPECT_EQ(r.outputLines, ended ? 12u : static_cast<std::uint64_t>(live.s.Messages().size()));

        TRunRecord back;
        std::string error;
        bool badVersion = false;
        ASSERT_TRUE(ParseRecord(FormatRecord(r), back, error, badVersion)) << error;
        TFixture played("");
        played.now = 0;  // the clock now has nothing to do with the recorded one
        std::string why;
        ASSERT_TRUE(played.s.PlayRecording(back, why)) << why;
        EXPECT_TRUE(played.s.Playing());
        EXPECT_EQ(played.s.Source(), SplitLines(kClockGame));
        EXPECT_EQ(played.view(), seen[0]);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(played.s.PressKey(kRight), TKeyOutcome::ignoredWhilePlaying);
            played.s.Step();
            ASSERT_EQ(played.view(), seen[i]) << "step " << i;
        }
        if (ended) {
            played.s.Step();
            EXPECT_EQ(played.s.State(), TRunState::ended);
            continue;
        }
        // At its end the run halts, says so, and goes on live.
        played.s.Step();
        EXPECT_EQ(played.view(), seen.back());
        EXPECT_FALSE(played.s.Playing());
        EXPECT_EQ(played.log.halts.back().reason, THaltReason::recordingEnd);
        EXPECT_EQ(played.log.halts.back().caption,
                  "Ende der Aufzeichnung nach Schritt " + std::to_string(steps) +
                      ": ab hier läuft das Programm ohne sie weiter.");
        played.s.Step();
        EXPECT_EQ(played.s.Position(), steps + 1);
    }
}

// A recording up to a step gone back to holds only the inputs up to there: it proves without a
// reading left over, and played it ends on exactly that step as the live run showed it.
TEST(Session, RecordingToTheShownStepEndsThere) {
    TFixture live(kClockGame);
    const std::vector<std::string> seen = StepThrough(live, 200);
    ASSERT_TRUE(live.s.GoToStep(120));
    TRunRecord r;
    ASSERT_TRUE(live.s.RecordingToShownStep(r));
    EXPECT_EQ(r.steps, 120);
    EXPECT_EQ(r.maxSteps, 120);
    EXPECT_LE(r.inputs.keys.rbegin()->first, 120);
    // With the board asked for, the proof vouches for the board lines a replay prints as well.
    r.board = true;
    ASSERT_EQ(ProveRecording(r), TRecordProof::proved);
    EXPECT_EQ(r.exitCode, exStepLimit);
    EXPECT_EQ(r.outputLines, live.s.MessagesUpTo(120) + live.s.Game().Field.RowCount() + 1);
    TFixture played("");
    std::string why;
    ASSERT_TRUE(played.s.PlayRecording(r, why)) << why;
    for (int i = 0; i < 120; ++i) played.s.Step();
    EXPECT_EQ(played.view(), seen[120]);
}

// Gone back in while it plays, Start goes on with the recording's inputs, and halts at its end
// exactly where the live run stood.
TEST(Session, PlayingGoneBackInGoesOnFromTheRecording) {
    TFixture live(kClockGame);
    const std::vector<std::string> seen = StepThrough(live, 60);
    TRunRecord r;
    ASSERT_TRUE(live.s.RecordingFromHistory(r));
    TFixture played("");
    std::string why;
    ASSERT_TRUE(played.s.PlayRecording(r, why)) << why;
    for (int i = 0; i < 10; ++i) played.s.Step();
    for (int i = 0; i < 3; ++i) played.s.StepBack();
    EXPECT_EQ(played.view(), seen[7]);
    played.s.Start();
    played.runOn(5);
    EXPECT_EQ(played.log.halts.back().reason, THaltReason::recordingEnd);
    EXPECT_EQ(played.view(), seen.back());
}

// A recording the run does not fit (the program reads the clock more often than it holds) ends
// playing at once, says why, and the run goes on live; one without readings is refused.
TEST(Session, RecordingThatDoesNotFitEndsPlaying) {
    TRunRecord r;
    r.source = SplitLines("int a = zTicks();\nint b = zTicks();\nint c = zTicks();\n");
    r.inputs.ticks = {{50, 2}};  // the start mark and one reading
    r.steps = 3;
    TFixture f("");
    std::string why;
    ASSERT_TRUE(f.s.PlayRecording(r, why)) << why;
    f.s.Start();
    f.runOn();
    ASSERT_EQ(f.s.State(), TRunState::paused);
    EXPECT_EQ(f.log.halts.back().reason, THaltReason::recordingMismatch);
    EXPECT_EQ(f.log.halts.back().caption,
              "Die Aufzeichnung passt nicht zu diesem Lauf (das Programm liest die Uhr öfter als aufgezeichnet); ab "
              "hier läuft es ohne sie weiter.");
    EXPECT_FALSE(f.s.Playing());
    EXPECT_EQ(f.s.Position(), 2);
    f.s.Start();
    f.runOn();
    EXPECT_EQ(f.s.State(), TRunState::ended);

    r.inputs.ticks.clear();
    EXPECT_FALSE(f.s.PlayRecording(r, why));
    EXPECT_EQ(why, "sie enthält keine Ablesung der Uhr.");
    r.inputs.ticks = {{50, 4}};
    r.source = {"int a = ;"};
    EXPECT_FALSE(f.s.PlayRecording(r, why));
    EXPECT_EQ(why, "ihr Programmtext lässt sich nicht übersetzen.");
    EXPECT_FALSE(f.s.Playing());
}

// Readings too many for one entry are split in memory and written as one line, as vexo wrote them.
TEST(RunInputs, LongRunsOfOneReading) {
    TRunInputs in;
    const std::uint64_t many = (std::uint64_t{1} << 32) + 5;
    in.AddTick(9);
    in.AddTick(4, many);
    in.AddTick(4);
    ASSERT_EQ(in.ticks.size(), 3u);
    EXPECT_EQ(in.TickCount(), many + 2);
    TTickReader reader(&in.ticks);
    reader.Restart(many);
    std::uint32_t t = 0;
    ASSERT_TRUE(reader.Next(t));
    EXPECT_EQ(t, 4u);
    ASSERT_TRUE(reader.Next(t));
    EXPECT_EQ(t, 4u);
    EXPECT_FALSE(reader.Next(t));
    EXPECT_TRUE(reader.AllRead());
    TRunRecord r;
    r.inputs = in;
    r.steps = 1;
    const std::string text = FormatRecord(r);
    EXPECT_NE(text.find("Uhr: 4 " + std::to_string(many + 1) + "\n"), std::string::npos);
    TRunRecord back;
    std::string error;
    bool badVersion = false;
    ASSERT_TRUE(ParseRecord(text, back, error, badVersion)) << error;
    EXPECT_EQ(back.inputs.TickCount(), many + 2);
    EXPECT_EQ(FormatRecord(back), text);
}

// The variable view marks what the steps since it was shown last changed: a new variable only after a
// single step, a value that differs always, nothing in a frame shown for the first time or once the
// program is over.
TEST(ValueChanges, MarksWhatTheStepsSinceTheLastLookChanged) {
    TFixture f("function f(int a): int\n"  // 1
               "   int b = a + 1;\n"       // 2
               "   result = b;\n"          // 3
               "endfunction\n"             // 4
               "int x = 1;\n"              // 5
               "int y = 2;\n"              // 6
               "x = f(x);\n"               // 7
               "y = y + 1;\n");            // 8
    TValueChanges changes;
    auto marked = [&] {
        std::vector<TFrameView> frames;
        f.s.Frames(frames);
        std::vector<std::vector<bool>> changed;
        changes.Show(frames, f.s.Position(), f.s.ProgramRunning(), changed);
        std::string out;
        for (std::size_t k = 0; k < frames.size(); ++k)
            for (std::size_t i = 0; i < frames[k].vars.size(); ++i)
                if (changed[k][i]) out += TValueChanges::FrameKey(frames, k) + ':' + frames[k].vars[i].name + ' ';
        return out;
    };
    f.s.Step();
    EXPECT_EQ(marked(), "");
    f.s.Step();
    EXPECT_EQ(marked(), "0|:x ");
    f.s.Step();
    EXPECT_EQ(marked(), "0|:y ");
    f.s.Step();  // into f: its frame is new, nothing in it counts
    EXPECT_EQ(marked(), "");
    f.s.Step();
    EXPECT_EQ(marked(), "1|f:b ");
    f.s.Step();
    f.s.Step();  // two steps unseen: back in the program, x has its new value
    EXPECT_EQ(marked(), "0|:x ");
    // Over many steps a variable declared meanwhile is not marked, a changed value is.
    f.s.Stop();
    f.s.Step();
    EXPECT_EQ(marked(), "");
    f.s.Start();
    f.s.RunSlice(2);
    f.s.Pause();
    EXPECT_EQ(marked(), "");
    f.s.Start();
    f.runOn();
    EXPECT_EQ(marked(), "");
}
