// The questions about a run's past, asked of small programs whose answers are known by
// construction: a value passed through two functions and a loop, `ref` parameters, a row the
// program deletes, a score, a message in a loop, and a condition that never holds. The history
// keeps a snapshot every few steps, so that the answers come from stretches between many snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "uMessagePoints.h"
#include "uRunQueries.h"
#include "uRunSession.h"
#include "uTextCodec.h"
#include "uVcSandbox.h"

using namespace vexo;

namespace {

// A run to its end with a snapshot every `spacing` steps, and the questions on it.
struct TAsked {
    TRunSession s;
    TRunQueries q{s};

    explicit TAsked(const std::string& code, long long spacing = 8, long long steps = 100000000) {
        s.SetSeed(3);
        s.SetClock([](long long step) { return static_cast<std::uint32_t>(step / 20); });
        s.SetHistory(true, std::size_t{24} << 20, spacing);
        s.SetSource(SplitLines(code));
        EXPECT_TRUE(s.Start());
        while (s.State() == TRunState::running && s.Position() < steps) s.RunSlice(std::min(1000LL, steps - s.Position()));
        if (s.State() == TRunState::running) s.Pause();
    }
    long long last() const { return s.HistoryEnd(); }
    TVarRef var(const std::string& name, long long step) {
        TVarRef v;
        std::string why;
        EXPECT_TRUE(q.FindVariable(name, step, v, why)) << why;
        return v;
    }
    std::vector<std::string> chain(const std::string& name, long long step, int links = 20) {
        std::vector<TOrigin> out;
        std::string why;
        EXPECT_TRUE(q.Chain(var(name, step), step, links, out, why)) << why;
        std::vector<std::string> lines;
        for (const TOrigin& o : out) lines.push_back(FormatOrigin(o));
        return lines;
    }
};

const char* const kTwoFunctions = R"(function verdopple(int n): int
  result = n * 2;
endfunction
function plus1(int m): int
  int r = verdopple(m);
  result = r + 1;
endfunction
int x = 3;
int i = 0;
int y = 0;
while (i < 2)
  y = plus1(x + i);
  i = i + 1;
endwhile
message("y = " + y);
)";

TEST(Queries, ValueThroughTwoFunctionsAndALoop) {
    TAsked a(kTwoFunctions);
    const long long end = a.last();
    // y = plus1(3 + 1) = 2 * 4 + 1; the chain follows the value into both functions and back out to
    // the loop's counter, whose last write is fresher than x's.
    const std::vector<std::string> chain = a.chain("y", end, 8);
    ASSERT_GE(chain.size(), 7u);
    EXPECT_EQ(chain[0].substr(chain[0].find(", Zeile")), ", Zeile 12: y = 9");
    EXPECT_EQ(chain[1].substr(chain[1].find(", Zeile")), ", Zeile 6: plus1.result = 9");
    EXPECT_EQ(chain[2].substr(chain[2].find(", Zeile")), ", Zeile 5: plus1.r = 8");
    EXPECT_EQ(chain[3].substr(chain[3].find(", Zeile")), ", Zeile 2: verdopple.result = 8");
    EXPECT_EQ(chain[4].substr(chain[4].find(", Zeile")), ", Zeile 5: verdopple.n = 4 (Parameter beim Aufruf von verdopple)");
    EXPECT_EQ(chain[5].substr(chain[5].find(", Zeile")), ", Zeile 12: plus1.m = 4 (Parameter beim Aufruf von plus1)");
    EXPECT_EQ(chain[6].substr(chain[6].find(", Zeile")), ", Zeile 13: i = 1");
}

}  // namespace

namespace {

const char* const kSwap = R"(function tausche(ref int p; ref int q): void
  int t = p;
  p = q;
  q = t;
endfunction
int a = 1;
int b = 2;
tausche(ref a, ref b);
a = a + 0;
)";

TEST(Queries, RefParametersWriteBackAtTheCallsEnd) {
    TAsked a(kSwap, 2);
    struct TCase {
        const char* name;
        long long step;
        std::vector<std::string> chain;
    };
    const TCase cases[] = {
        // Inside the call the caller's variable still holds its own value.
        {"a", 6, {"Schritt 1, Zeile 6: a = 1"}},
        {"a", 7,
         {"Schritt 7, Zeile 8: a = 2 (ref-Parameter, zurück aus tausche)", "Schritt 5, Zeile 3: tausche.p = 2",
          "Schritt 3, Zeile 8: tausche.q = 2 (Parameter beim Aufruf von tausche)", "Schritt 2, Zeile 7: b = 2"}},
        {"b", 8,
         {"Schritt 7, Zeile 8: b = 1 (ref-Parameter, zurück aus tausche)", "Schritt 6, Zeile 4: tausche.q = 1",
          "Schritt 4, Zeile 2: tausche.t = 1", "Schritt 3, Zeile 8: tausche.p = 1 (Parameter beim Aufruf von tausche)",
          "Schritt 1, Zeile 6: a = 1"}},
        {"tausche.t", 5, {"Schritt 4, Zeile 2: tausche.t = 1", "Schritt 3, Zeile 8: tausche.p = 1 (Parameter beim Aufruf von tausche)",
                          "Schritt 1, Zeile 6: a = 1"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(a.chain(c.name, c.step), c.chain) << c.name << "@" << c.step;

    // After the call its frame is gone, and steps beyond the run are no answer either.
    TVarRef v;
    std::string why;
    EXPECT_FALSE(a.q.FindVariable("tausche.t", 8, v, why));
    EXPECT_EQ(why, "Die Variable tausche.t gibt es bei Schritt 8 nicht.");
    ASSERT_TRUE(a.q.FindVariable("a", 8, v, why));
    TOrigin o;
    EXPECT_FALSE(a.q.Origin(v, a.last() + 1, o, why));
    EXPECT_NE(why.find("liegt hinter dem letzten Schritt"), std::string::npos) << why;
}

}  // namespace

namespace {

// Three stones: the first two calls fill the stone and its preview, the third lands the first
// stone at the top (two cells of row 1 for this seed); deleting the empty bottom row moves every
// row above it one down.
const char* const kBoard = R"(init(4, 6);
nextStone();
nextStone();
nextStone();
int unten = 5;
deleteRow(unten);
setPoints(10);
setPoints(10);
setLines(1);
int k = 0;
while (k < 3)
  message("Runde " + k);
  k = k + 1;
endwhile
if (k > 5)
  message("nie");
endif
)";

TEST(Queries, BoardCellsAndScores) {
    TAsked a(kBoard, 4);
    std::string why;
    // The landed stone's cells, found on the board before the row went.
    ASSERT_TRUE(a.s.GoToStep(5));
    std::vector<std::pair<int, int>> landed;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.s.Game().getField(c, r)) landed.emplace_back(c, r);
    ASSERT_FALSE(landed.empty());
    // The lowest and the highest landed cell of a column: the row moving down fills the cell below
    // the one and clears the other.
    auto filled = [&](int c, int r) { return std::find(landed.begin(), landed.end(), std::make_pair(c, r)) != landed.end(); };
    const auto [c0, r0] = *std::find_if(landed.begin(), landed.end(), [&](auto p) { return !filled(p.first, p.second + 1); });
    const auto [c1, r1] = *std::find_if(landed.begin(), landed.end(), [&](auto p) { return !filled(p.first, p.second - 1); });

    struct TCase {
        int col, row;
        long long at;
        TCellCause cause;
        long long step;
        int line;
    };
    const TCase cases[] = {
        {c0, r0, 5, TCellCause::landed, 4, 3},        // set by the landing
        {c0, r0, 4, TCellCause::landed, 4, 3},        // at the landing's own step
        {c0, r0, 3, TCellCause::init, 1, 0},          // before it: as init made the board
        {c0, r0 + 1, a.last(), TCellCause::rowDeleted, 6, 5},  // filled by the row moving down
        {c1, r1, a.last(), TCellCause::rowDeleted, 6, 5},      // cleared the same way (nothing above)
        {0, 5, 0, TCellCause::start, 0, -1},          // before init: as the run began
    };
    for (const TCase& c : cases) {
        TCellOrigin o;
        ASSERT_TRUE(a.q.CellOrigin(c.col, c.row, c.at, o, why)) << why;
        const std::string where = "cell (" + std::to_string(c.col) + ", " + std::to_string(c.row) + ") at " + std::to_string(c.at);
        EXPECT_EQ(o.cause, c.cause) << where;
        EXPECT_EQ(o.step, c.step) << where;
        EXPECT_EQ(o.line, c.line) << where;
        if (o.cause == TCellCause::landed) {
            EXPECT_NE(std::find(o.stoneCells.begin(), o.stoneCells.end(), std::make_pair(c0, r0)), o.stoneCells.end());
            EXPECT_EQ(o.before, clWhite);
            EXPECT_NE(o.after, clWhite);
        }
        if (o.cause == TCellCause::rowDeleted) {
            EXPECT_EQ(o.deletedRow, 5) << where;
        }
    }
    TCellOrigin o;
    EXPECT_FALSE(a.q.CellOrigin(4, 0, a.last(), o, why));
    EXPECT_EQ(why, "Die Zelle (4, 0) liegt nicht auf dem Spielfeld.");

    // The second setPoints(10) changes nothing; the level was never set.
    struct TScoreCase {
        TScoreKind kind;
        long long step;
        int line;
        const char* before;
        const char* after;
    };
    const TScoreCase scores[] = {{TScoreKind::points, 7, 6, "0", "10"}, {TScoreKind::rows, 9, 8, "0", "1"}, {TScoreKind::level, 0, -1, "0", "0"}};
    for (const TScoreCase& c : scores) {
        TStepOrigin s;
        ASSERT_TRUE(a.q.ScoreOrigin(c.kind, a.last(), s, why)) << why;
        EXPECT_EQ(s.step, c.step) << static_cast<int>(c.kind);
        EXPECT_EQ(s.line, c.line) << static_cast<int>(c.kind);
        EXPECT_EQ(s.before, c.before);
        EXPECT_EQ(s.after, c.after);
    }
    TStepOrigin s;
    ASSERT_TRUE(a.q.ScoreOrigin(TScoreKind::points, 6, s, why)) << why;
    EXPECT_EQ(s.step, 0);
}

TEST(Queries, MessagesInALoopAndConditions) {
    TAsked a(kBoard, 4);
    std::string why;
    ASSERT_EQ(a.s.Messages().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TRunMessage& m = a.s.Messages()[i];
        TStepOrigin o;
        ASSERT_TRUE(a.q.MessageOrigin(m.step, o, why)) << why;
        EXPECT_EQ(o.step, m.step);
        EXPECT_EQ(o.line, 11);
        EXPECT_EQ(o.statement, "message(\"Runde \" + k);");
        ASSERT_EQ(o.reads.size(), 1u);
        EXPECT_EQ(o.reads[0].var.name, "k");
        EXPECT_EQ(o.reads[0].value, std::to_string(i));
        EXPECT_TRUE(o.reads[0].flows);
    }

    // The while line: three times true, then false; newest first, and only as many as asked.
    std::vector<TEvaluation> ev;
    ASSERT_TRUE(a.q.Evaluations(10, a.last(), 20, ev, why)) << why;
    ASSERT_EQ(ev.size(), 4u);
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].outcome, i != 0);
        ASSERT_EQ(ev[i].reads.size(), 1u);
        EXPECT_EQ(ev[i].reads[0].value, std::to_string(3 - i));
    }
    EXPECT_GT(ev[0].step, ev[1].step);
    ASSERT_TRUE(a.q.Evaluations(10, ev[1].step - 1, 2, ev, why)) << why;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].reads[0].value, "1");

    // "Warum nicht?": the if that never holds, evaluated once with k = 3.
    ASSERT_TRUE(a.q.Evaluations(14, a.last(), 20, ev, why)) << why;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_FALSE(ev[0].outcome);
    ASSERT_EQ(ev[0].reads.size(), 1u);
    EXPECT_EQ(ev[0].reads[0].var.name, "k");
    EXPECT_EQ(ev[0].reads[0].value, "3");
    // Before the if ran there is nothing to show, which is an answer too.
    ASSERT_TRUE(a.q.Evaluations(14, 5, 20, ev, why)) << why;
    EXPECT_TRUE(ev.empty());
    // Lines without a condition are refused.
    EXPECT_FALSE(a.q.Evaluations(9, a.last(), 20, ev, why));
    EXPECT_FALSE(why.empty());
}

}  // namespace

namespace {

// Everything of the live run a message point's replay must leave as it was.
struct TLiveRun {
    long long position, last;
    std::size_t snapshots, bytes;
    std::vector<std::string> messages, variables;
    std::string board;
    int points;

    explicit TLiveRun(const TRunSession& s)
        : position(s.Position()), last(s.HistoryLast()), snapshots(s.History()->SnapshotCount()),
          bytes(s.History()->Bytes()), points(s.Game().points) {
        for (const TRunMessage& m : s.Messages()) messages.push_back(std::to_string(m.step) + " " + m.text);
        std::vector<TVarView> vars;
        s.Variables(vars);
        for (const TVarView& v : vars) variables.push_back(v.name + "=" + v.value);
        for (int r = 0; r < s.Game().zHeight(); ++r)
            for (int c = 0; c < s.Game().zWidth(); ++c) board += s.Game().getField(c, r) ? '#' : '.';
    }
    bool operator==(const TLiveRun&) const = default;
};

TEST(Queries, MessagePointsReplayWithoutTouchingTheRun) {
    TAsked a(kBoard, 4);
    ASSERT_TRUE(a.s.GoToStep(7));  // the learner looks at an earlier step meanwhile
    const TLiveRun before(a.s);

    TMessagePoints points(a.s);
    std::string why;
    ASSERT_TRUE(points.Add(12, "k * 10", why)) << why;                 // k = k + 1, in the loop
    ASSERT_TRUE(points.Add(10, "\"k ist \" + k", why)) << why;       // the while line, four times
    ASSERT_TRUE(points.Add(5, "field(0, 5) or (zWidth() == 4)", why)) << why;  // reads the game
    while (points.Advance(3, why)) {
    }
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(points.Done());
    std::vector<std::string> hits;
    for (const TMessagePointHit& h : points.Hits()) hits.push_back(points.Format(h));
    const std::vector<std::string> expected = {
        "Schritt 6, Zeile 6: field(0, 5) or (zWidth() == 4) = true",
        "Schritt 11, Zeile 11: \"k ist \" + k = \"k ist 0\"",
        "Schritt 13, Zeile 13: k * 10 = 0",
        "Schritt 14, Zeile 11: \"k ist \" + k = \"k ist 1\"",
        "Schritt 16, Zeile 13: k * 10 = 10",
        "Schritt 17, Zeile 11: \"k ist \" + k = \"k ist 2\"",
        "Schritt 19, Zeile 13: k * 10 = 20",
        "Schritt 20, Zeile 11: \"k ist \" + k = \"k ist 3\"",
    };
    EXPECT_EQ(hits, expected);
    EXPECT_EQ(points.HitCount(0), 3u);
    EXPECT_EQ(points.HitCount(1), 4u);
    EXPECT_EQ(points.HitCount(2), 1u);
    EXPECT_TRUE(TLiveRun(a.s) == before);

    // Refused: no statement on the line, nothing to evaluate, no parse, a change of the game, a call
    // of the program's functions (in a program with one).
    struct TRefused {
        int line;
        const char* expression;
        const char* why;
    };
    const TRefused refused[] = {
        {13, "k", "In Zeile 14 steht keine Anweisung."},
        {12, " ", "Der Meldepunkt hat keinen Ausdruck."},
        {12, "k +", "Der Ausdruck lässt sich in Zeile 13 nicht übersetzen"},
        {12, "k\n+ 1", "Der Ausdruck eines Meldepunkts muss in einer Zeile stehen."},
        {12, "unbekannt", "Der Ausdruck lässt sich in Zeile 13 nicht übersetzen"},
        {12, "deleteRow(0)", "Ein Meldepunkt darf das Spiel nicht verändern; deleteRow ist hier nicht erlaubt"},
        {12, "random(3)", "random ist hier nicht erlaubt"},
    };
    for (const TRefused& r : refused) {
        EXPECT_FALSE(points.Add(r.line, r.expression, why)) << r.expression;
        EXPECT_NE(why.find(r.why), std::string::npos) << r.expression << ": " << why;
    }
    EXPECT_EQ(points.Count(), 3u);

    TAsked f(kTwoFunctions);
    TMessagePoints inFunction(f.s);
    ASSERT_TRUE(inFunction.Add(5, "r + m", why)) << why;  // a function's own variables
    EXPECT_FALSE(inFunction.Add(12, "plus1(1)", why));
    EXPECT_EQ(why, "Ein Meldepunkt darf keine Funktion des Programms aufrufen; plus1 ist hier nicht erlaubt.");
    while (inFunction.Advance(1000, why)) {
    }
    EXPECT_EQ(inFunction.HitCount(0), 2u);
    ASSERT_EQ(inFunction.Hits().size(), 2u);
    EXPECT_EQ(inFunction.Hits()[1].value, "12");  // r = 8 and m = 4 in the second round
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The answers may not depend on where the history put its snapshots: the self-playing game asked
// about every variable at steps spread over its first stones and its first full row, with a
// snapshot every step (as far as the budget lets it), every few steps, and far apart, so that the
// stretches searched begin and end everywhere.
TEST(Queries, AnswersDoNotDependOnTheSnapshots) {
    const std::string game = ReadFile(std::string(SOURCE_DIR) + "/examples/autospieler.bxc");
    constexpr long long kSteps = 30000;
    TAsked dense(game, 1, kSteps), spaced(game, 37, kSteps), sparse(game, 4096, kSteps);
    ASSERT_EQ(dense.last(), kSteps);
    // One of them prepared ahead, as a front end does while idle: the same answers from its scans.
    int slices = 0;
    while (spaced.q.Prepare(5000)) ++slices;
    EXPECT_GT(slices, 2);
    int asked = 0;
    for (long long step = 1; step <= kSteps; step += 1171) {
        ASSERT_TRUE(dense.s.GoToStep(step));
        std::vector<TFrameView> frames;
        dense.s.Frames(frames);
        for (const TFrameView& frame : frames)
            for (const TVarView& v : frame.vars) {
                const std::string name = frame.function ? frame.function->Name() + "." + v.name : v.name;
                const std::vector<std::string> expected = dense.chain(name, step, 6);
                ASSERT_FALSE(expected.empty()) << name << "@" << step;
                EXPECT_EQ(spaced.chain(name, step, 6), expected) << name << "@" << step;
                EXPECT_EQ(sparse.chain(name, step, 6), expected) << name << "@" << step;
                ++asked;
            }
        for (TAsked* other : {&spaced, &sparse}) {
            TCellOrigin a, b;
            std::string why;
            ASSERT_TRUE(dense.q.CellOrigin(4, 15, step, a, why)) << why;
            ASSERT_TRUE(other->q.CellOrigin(4, 15, step, b, why)) << why;
            EXPECT_EQ(a.step, b.step) << step;
            TStepOrigin pa, pb;
            ASSERT_TRUE(dense.q.ScoreOrigin(TScoreKind::rows, step, pa, why)) << why;
            ASSERT_TRUE(other->q.ScoreOrigin(TScoreKind::rows, step, pb, why)) << why;
            EXPECT_EQ(pa.step, pb.step) << step;
        }
    }
    EXPECT_GT(asked, 100);
    TStepOrigin rows;
    std::string why;
    ASSERT_TRUE(dense.q.ScoreOrigin(TScoreKind::rows, kSteps, rows, why)) << why;
    EXPECT_GT(rows.step, 0) << "the run should have deleted a row";
}

}  // namespace
