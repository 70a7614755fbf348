// Game sandbox: its built-ins as a program sees them, stones, moves, clock, random and refresh.
#include <gtest/gtest.h>

#include <set>

#include "uTickCount.h"
#include "uVcSandbox.h"

using namespace vexo;

namespace {

// Drives the sandbox the way the interpreter would, with value texts in and value texts out, while
// the hooks set in SetUp collect its messages and count its refreshes. Many tests also read the
// public stones, scores and board directly, so what a built-in returns is checked against the
// state behind it. Time comes from a member that the tests move by hand.
class Brixel : public ::testing::Test {
protected:
    void SetUp() override {
        // The tick source is set outside the sandbox and captures this fixture, so TearDown has to
        // clear it before the fixture is destroyed.
        SetTickSource([this] { return now; });
        sb.OnMsg = [this](const std::string& m) { msgs.push_back(m); };
        sb.OnRefresh = [this](TSandboxBrixel* sender) {
            EXPECT_EQ(sender, &sb);
            ++refreshes;
        };
        // A fixed seed makes each test see the same stones on every run.
        sb.seedRandom(7);
        // Sizes the board without going through init, so a test that skips init still has cells to
        // work on.
        sb.Field.SetSize(10, 16);
    }
    void TearDown() override { SetTickSource(nullptr); }

    // A built-in call as the interpreter makes it: value texts in, value text out.
    std::string Call(const std::string& name, TStringList params = {}) { return sb.FunctionBin(name, params); }

    // Brings in the first real stone after init.
    void Start() {
        Call("init", {"10", "16"});
        Call("nextStone");
        // The call before this one only moved in the empty preview left by init and drew a real
        // one; this call makes that drawn stone the current one.
        Call("nextStone");
    }

    // Tick value the sandbox sees. It changes only when a test assigns it, so elapsed times are
    // exact.
    std::uint32_t now = 5000;
    TSandboxBrixel sb;
    std::vector<std::string> msgs;
    int refreshes = 0;
};

}  // namespace

TEST_F(Brixel, RegistersTheBuiltinsInTableOrder) {
    TProgram prog;
    sb.AddFunctions(prog);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"exit: void", "Beendet das Programm."},
        {"message(string msg): void", "Sendet eine Nachricht an den Aufrufer."},
        {"init(int cols, rows): void", "setzt die Spielfeldgrösse"},
        {"nextStone: void", "setzt einen neuen Stein und ermittelt eine neue Vorschau"},
        {"actionDown: void", "bewegt den virtuellen Stein nach unten"},
        {"actionLeft: void", "bewegt den virtuellen Stein nach links"},
        {"actionRight: void", "bewegt den virtuellen Stein nach rechts"},
        {"actionRotate: void", "rotiert den virtuellen Stein"},
        {"commitAction: void", "macht den virtuellen Stein zum Spielstein"},
        {"rollbackAction: void", "macht den Spielstein zum virtuellen Stein"},
        {"stone(int col, row): bool", "gibt zurück ob die Zelle des virtuellen Steins gefüllt ist"},
        {"field(int col, row): bool", "gibt zurück ob die Zelle des Spielfelds gefüllt ist"},
        {"deleteRow(int row): void", "löscht eine Zeile und lässt alle oberen Steine nachrücken"},
        {"setPoints(int count): void", "setzt die Punkteanzeige"},
        {"setLines(int count): void", "setzt die Linienanzeige"},
        {"setLevel(int count): void", "setzt die Levelanzeige"},
        {"flushKey: void", "leert den Tastatur-Puffer"},
        {"zWidth: int", "Breite des Feldes"},
        {"zHeight: int", "Höhe des Feldes"},
        {"zPosX: int", "X-Position des virtuellen Steins"},
        {"zPosY: int", "Y-Position des virtuellen Steins"},
        {"kLast: key", "letzter Tastendruck"},
        {"zTicks: int", "Anzahl der vergangenen Millisekunden seit Spielstart"},
        {"random(int range): int", "gibt eine Zufallszahl im Bereich 0 <= X < range zurück"},
    };
    // Must stop the test on a mismatch, because the loop below indexes the expected table with the
    // same counter.
    ASSERT_EQ(prog.FunctionList().Count(), static_cast<int>(want.size()));
    for (int i = 0; i < prog.FunctionList().Count(); ++i) {
        const TFunction* f = prog.FunctionList().GetItems(i);
        EXPECT_EQ(f->Caption(), want[static_cast<size_t>(i)].first);
        EXPECT_EQ(f->Comment(), want[static_cast<size_t>(i)].second);
        EXPECT_EQ(f->MinVersion(), "");
    }
    // Only one built-in is registered in the form that gets recorded. The tests of the sandbox
    // base show `message` to be recorded this way.
    EXPECT_EQ(sb.BinCalls()->size(), 1u);
    EXPECT_EQ(sb.Caption(), "BrixelBuilder - Sandbox");

    // The built-ins run through the program's function objects.
    bool halted = true;
    TStringList p{"3", "4"};
    // Index 2 is `init` in the table above, so this relies on the registration order just checked.
    auto* init = dynamic_cast<TFunctionBin*>(prog.FunctionList().GetItems(2));
    ASSERT_NE(init, nullptr);
    init->Execute(p, halted);
    // The flag went in as true, so this shows that Execute itself clears it.
    EXPECT_FALSE(halted);
    EXPECT_EQ(sb.zWidth(), 3);
    EXPECT_EQ(sb.zHeight(), 4);
}

TEST_F(Brixel, AfterInitTheBoardIsEmptyAndWalled) {
    sb.points = 9;
    sb.PressKey(kDown);
    Call("init", {"10", "16"});
    EXPECT_EQ(Call("zWidth"), "10");
    EXPECT_EQ(Call("zHeight"), "16");
    EXPECT_EQ(Call("zPosX"), "0");
    EXPECT_EQ(Call("zPosY"), "0");
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(Call("field", {IntToValue(c), IntToValue(r)}), "false");
    // Every cell outside the board reads as filled, above the top row as well, so a program can
    // test walls and stones with the same call. The last column is the smallest int, written as a
    // subtraction because its positive part does not fit into an int.
    for (auto [c, r] : std::vector<std::pair<int, int>>{{-1, 0}, {10, 0}, {0, 16}, {0, -1}, {-2147483647 - 1, 3}})
        EXPECT_EQ(Call("field", {IntToValue(c), IntToValue(r)}), "true") << c << "," << r;
    // Covers the 4 by 4 box of the stone and a ring of one cell around it.
    for (int r = -1; r <= 4; ++r)
        for (int c = -1; c <= 4; ++c) EXPECT_EQ(Call("stone", {IntToValue(c), IntToValue(r)}), "false");
    EXPECT_EQ(sb.points, 9);  // scores and key survive init
    EXPECT_EQ(Call("kLast"), "kDown");
    EXPECT_TRUE(msgs.empty());
}

TEST_F(Brixel, InitWarnsAboutBadSizesAndUsesOne) {
    struct Case { int cols, rows; std::vector<std::string> warnings; int width, height; };
    const std::string cols0 = "Warnung: Funktion init: Parameter cols muss größer 0 sein!";
    const std::string rows0 = "Warnung: Funktion init: Parameter rows muss größer 0 sein!";
    const std::vector<Case> cases = {
        {0, 5, {cols0}, 1, 5},
        {4, -1, {rows0}, 4, 1},
        {-3, -3, {cols0, rows0}, 1, 1},
        {1, 1, {}, 1, 1},
        {5000, 20, {"Warnung: Funktion init: Parameter cols darf höchstens 1000 sein!"}, 1000, 20},
    };
    // A bad size still gives a usable board: values below 1 become 1 and values above 1000 become
    // 1000. Each bad parameter has its own warning, cols first, so -3 by -3 gives two warnings and
    // a 1 by 1 board.
    for (const Case& c : cases) {
        msgs.clear();
        Call("init", {IntToValue(c.cols), IntToValue(c.rows)});
        EXPECT_EQ(msgs, c.warnings) << c.cols << "x" << c.rows;
        EXPECT_EQ(sb.zWidth(), c.width);
        EXPECT_EQ(sb.zHeight(), c.height);
    }
}

TEST_F(Brixel, NonIntegerArgumentRaisesAndChangesNothing) {
    Call("init", {"10", "16"});
    // The init above has already refreshed once, so the count restarts before the failing calls.
    refreshes = 0;
    // The first argument is valid here. The width still being 10 afterwards shows that both
    // arguments are converted before the board is touched.
    EXPECT_THROW(Call("init", {"4", "zwei"}), EVexoFault);
    EXPECT_THROW(Call("deleteRow", {"1.5"}), EVexoFault);
    // A missing argument raises the same fault as a malformed one.
    EXPECT_THROW(Call("field", {}), EVexoFault);
    EXPECT_EQ(sb.zWidth(), 10);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(Call("field", {"$A", "0x0"}), "true");  // hex forms are integers; column 10 is outside
}

TEST_F(Brixel, NextStoneBringsInThePreview) {
    Call("init", {"10", "16"});
    Call("nextStone");  // the empty preview of init comes in first
    // A stone after init reads as all sixteen bits although none of its cells shows as filled, so
    // the code alone does not tell whether there is a visible stone.
    EXPECT_EQ(sb.Stone.getStone(), 0xFFFF);
    EXPECT_EQ(sb.Stone.Position.Y, -1);
    for (int i = 0; i < 40; ++i) {
        // Colour and code are saved first because nextStone replaces the preview with a newly
        // drawn stone.
        const TColor color = sb.preview.Color;
        const int code = sb.preview.getStone();
        Call("nextStone");
        EXPECT_EQ(sb.Stone.getStone(), code);
        EXPECT_EQ(sb.Stone.Color, color);
        EXPECT_EQ(sb.Stone.Position.X, 4);
        // The lowest hex digit is the top row of the box. 0x2222 fills that row and starts at 0;
        // the other six codes end in digit 0, so their top row is empty and the box starts one row
        // higher, at -1.
        EXPECT_EQ(sb.Stone.Position.Y, code == 0x2222 ? 0 : -1);
        EXPECT_EQ(sb.vStone.getStone(), code);
        EXPECT_EQ(Call("zPosX"), "4");
        EXPECT_EQ(sb.preview.Position.X, 0);
        EXPECT_EQ(sb.preview.Position.Y, 0);
        // The topmost filled row of the new stone lies in board row 0.
        bool inRowZero = false;
        for (int c = 0; c < 10; ++c) inRowZero = inRowZero || sb.Stone.isStone(c, 0);
        EXPECT_TRUE(inRowZero);
    }
}

TEST_F(Brixel, OnlyTheSevenStonesAppearAndAllOfThem) {
    std::set<std::pair<int, TColor>> seen;
    // The preview left by init is not one of the seven kinds. It is never recorded, since the loop
    // reads the preview only after nextStone has drawn a new one.
    Call("init", {"10", "16"});
    for (int i = 0; i < 200; ++i) {
        Call("nextStone");
        seen.emplace(sb.preview.getStone(), sb.preview.Color);
    }
    std::set<std::pair<int, TColor>> kinds;
    for (const TStoneKind& k : StoneKinds) kinds.emplace(k.binCode, k.color);
    EXPECT_EQ(seen, kinds);
    // Repeats the kinds as literals, because the check above would still pass if the shared table
    // itself were changed.
    EXPECT_EQ(kinds, (std::set<std::pair<int, TColor>>{{0x2222, 0xFFFF00}, {0x0740, 0xFF0000}, {0x0710, 0x0080FF},
                                                       {0x0660, 0x00FFFF}, {0x0630, 0x00FF00}, {0x0720, 0x800080},
                                                       {0x0360, 0x0000FF}}));
}

TEST_F(Brixel, VirtualStoneMovesUntilCommittedOrRolledBack) {
    Start();
    const int code = sb.Stone.getStone();
    for (int i = 0; i < 4; ++i) Call("actionLeft");
    EXPECT_EQ(Call("zPosX"), "0");
    // Moves are not stopped at the wall: the stone goes from column 4 to 0 in four steps and to -1
    // with the fifth. It is up to the program to test the position and roll back.
    Call("actionLeft");
    EXPECT_EQ(Call("zPosX"), "-1");
    // The game stone stays at column 4 until commitAction copies the virtual one over it.
    EXPECT_EQ(sb.Stone.Position.X, 4);
    Call("actionDown");
    Call("commitAction");
    EXPECT_EQ(sb.Stone.Position.X, -1);
    EXPECT_EQ(sb.Stone.Position.Y, sb.vStone.Position.Y);
    Call("actionRight");
    Call("actionRotate");
    // Undoes the move and the turn together: shape and position return to the last commit, which
    // was at column -1.
    Call("rollbackAction");
    EXPECT_EQ(sb.vStone.getStone(), code);
    EXPECT_EQ(Call("zPosX"), "-1");
    Call("actionRotate");
    EXPECT_EQ(sb.vStone.getStone(), RotatedCode(code));
    // `stone` takes cells of the 4 by 4 box, not of the board, since the virtual stone stands at
    // column -1 here. Row r is hex digit r counted from the low end, and column 0 is the high bit
    // of that digit. For 0x2320, row 2 is digit 3, so column 2 tests bit 4 * 2 + 3 - 2 = 9, which
    // is set.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Call("stone", {IntToValue(c), IntToValue(r)}), BoolToValue((RotatedCode(code) >> (4 * r + 3 - c)) & 1));
}

TEST_F(Brixel, LandingPaintsTheBoardAndDeleteRowShifts) {
    Start();
    const TColor color = sb.Stone.Color;
    while (Call("zPosY") != "12") Call("actionDown");  // bottom row of every box is 15
    Call("commitAction");
    Call("nextStone");
    int filled = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 10; ++c)
            if (Call("field", {IntToValue(c), IntToValue(r)}) == "true") {
                ++filled;
                EXPECT_EQ(sb.Field.GetCell(c, r)->Color, color);
                EXPECT_GE(r, 12);
            }
    // Each of the seven codes has exactly four bits set, so this holds whichever stone the seed
    // brings.
    EXPECT_EQ(filled, 4);
    const std::vector<std::string> before = sb.Field.StoreLines();
    // Row 0 is white here, and -1 and 16 lie outside the board, so none of the three calls may
    // change a cell.
    for (const char* row : {"0", "-1", "16"}) Call("deleteRow", {row});
    EXPECT_EQ(sb.Field.StoreLines(), before);
    Call("deleteRow", {"15"});
    // Expected result of deleting row 15: old rows 0 to 14 move to 1 to 15 and a white row comes
    // in at the top.
    std::vector<std::string> shifted(before.begin(), before.end() - 1);
    shifted.insert(shifted.begin(), before.front());  // row 0 was white already
    EXPECT_EQ(sb.Field.StoreLines(), shifted);
}

TEST_F(Brixel, RefreshFollowsEveryVisibleChangeOnly) {
    Start();
    struct Case { std::string name; TStringList params; int refreshes; };
    const std::vector<Case> cases = {
        {"init", {"10", "16"}, 1}, {"nextStone", {}, 1}, {"actionDown", {}, 1}, {"actionLeft", {}, 1},
        {"actionRight", {}, 1}, {"actionRotate", {}, 1}, {"commitAction", {}, 1}, {"rollbackAction", {}, 1},
        {"deleteRow", {"0"}, 1}, {"setPoints", {"5"}, 0}, {"setLines", {"2"}, 0}, {"setLevel", {"3"}, 0},
        {"flushKey", {}, 0}, {"stone", {"0", "0"}, 0}, {"field", {"0", "0"}, 0}, {"zWidth", {}, 0},
        {"zHeight", {}, 0}, {"zPosX", {}, 0}, {"zPosY", {}, 0}, {"kLast", {}, 0}, {"zTicks", {}, 0},
        {"random", {"5"}, 0}, {"message", {"\"hi\""}, 0},
    };
    // Refreshes follow the kind of call, not a comparison of states. rollbackAction right after
    // commitAction and deleteRow on an empty board change nothing, yet each reports once. The
    // score setters report nothing, so a display has to read the scores in some other way.
    for (const Case& c : cases) {
        refreshes = 0;
        Call(c.name, c.params);
        EXPECT_EQ(refreshes, c.refreshes) << c.name;
    }
    EXPECT_EQ(sb.points, 5);
    EXPECT_EQ(sb.lines, 2);
    EXPECT_EQ(sb.level, 3);
    EXPECT_EQ(msgs, std::vector<std::string>{"hi"});
}

TEST_F(Brixel, LastKeyStaysUntilFlushed) {
    EXPECT_EQ(Call("kLast"), "kNone");
    // Each key is read twice because reading must not use it up; a later key replaces it without a
    // flush.
    for (TKey k : {kLeft, kRight, kDown, kRotate}) {
        sb.PressKey(k);
        EXPECT_EQ(Call("kLast"), KeyToValue(k));
        EXPECT_EQ(Call("kLast"), KeyToValue(k));
    }
    Call("flushKey");
    EXPECT_EQ(Call("kLast"), "kNone");
}

TEST_F(Brixel, TicksCountFromTheLastInit) {
    StartTickCount();
    // 0xFFFFFF00 is 256 below the wrap, so adding 1234 leaves the clock at 978. The difference to
    // the tick at init is still 1234 in unsigned 32-bit arithmetic.
    now = 0xFFFFFF00u;
    Call("init", {"10", "16"});
    EXPECT_EQ(Call("zTicks"), "0");
    now += 1234;  // wraps around the 32-bit tick count
    EXPECT_EQ(Call("zTicks"), "1234");
    Call("init", {"10", "16"});
    EXPECT_EQ(Call("zTicks"), "0");
}

TEST_F(Brixel, RandomStaysInRangeAndRepeatsWithTheSeed) {
    // Ranges of 1 and below, down to the smallest int, give 0 instead of a fault.
    for (const char* r : {"1", "0", "-5", "-2147483648"})
        for (int i = 0; i < 20; ++i) ASSERT_EQ(Call("random", {r}), "0") << r;
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) seen.insert(Call("random", {"7"}));
    EXPECT_EQ(seen, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    // The largest possible range must not overflow into negative results.
    for (int i = 0; i < 100; ++i) {
        const int x = StrToInt(Call("random", {"2147483647"}));
        ASSERT_GE(x, 0);
    }
    // Reseeds and joins 30 draws into one text. The commas keep draws such as 1, 23 and 12, 3
    // apart.
    auto draw = [&](std::uint32_t seed) {
        sb.seedRandom(seed);
        std::string s;
        for (int i = 0; i < 30; ++i) s += Call("random", {"1000"}) + ",";
        return s;
    };
    EXPECT_EQ(draw(1), draw(1));
    EXPECT_NE(draw(1), draw(2));
}

// The seed drawn from the clock is the one the generator runs with, so a run without a chosen seed
// can be repeated from the seed it reports.
TEST(BrixelFresh, ReportsTheSeedItRunsWith) {
    TSandboxBrixel drawn, again;
    // The seed is taken over before either sandbox has drawn a number, so both sequences begin at
    // the same point.
    again.seedRandom(drawn.Seed());
    EXPECT_EQ(again.Seed(), drawn.Seed());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(drawn.getRandom(1000000), again.getRandom(1000000)) << i;
}

TEST(BrixelFresh, StartsWithBlackCodeZeroStonesAndNoBoard) {
    // Built without the fixture, whose SetUp would already have sized the board and set the hooks.
    TSandboxBrixel sb;
    EXPECT_EQ(sb.zWidth(), 0);
    EXPECT_EQ(sb.zHeight(), 0);
    for (const TStone* s : {&sb.Stone, &sb.vStone, &sb.preview}) {
        // A stone never initialised reads as code 0, unlike one reset by init, which reads as
        // 0xFFFF.
        EXPECT_EQ(s->getStone(), 0);
        EXPECT_EQ(s->Color, clBlack);
        EXPECT_EQ(s->RowCount(), 4);
        EXPECT_EQ(s->ColCount(), 4);
    }
    EXPECT_EQ(sb.kLast(), kNone);
    EXPECT_EQ(sb.level + sb.points + sb.lines, 0);
    EXPECT_FALSE(sb.OnRefresh);
    EXPECT_FALSE(sb.Debug().empty());
    sb.setStd();  // nothing to put back
    EXPECT_FALSE(sb.getStone(0, 0));
    EXPECT_TRUE(sb.getField(0, 0));  // no board yet: everything is outside
}
