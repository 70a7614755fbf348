// Board model: stone codes and rotation, sizing, rows, landing, colours and the board file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "uTile.h"
#include "uVcTypes.h"

using namespace vexo;

namespace {

// The low byte is red: 0x0080FF is red 255, green 128, blue 0. This colour has no name, so it is
// written to files in hex form.
constexpr TColor Orange = 0x0080FF;

// The board as rows of '.' (white) and '#' (anything else), top row first.
std::string Picture(const TField& f) {
    std::string s;
    for (int r = 0; r < f.RowCount(); ++r) {
        for (int c = 0; c < f.ColCount(); ++c) s += f.GetCell(c, r)->Color == clWhite ? '.' : '#';
        s += '\n';
    }
    return s;
}

void Paint(TField& f, int col, int row, TColor color = clRed) { f.GetCell(col, row)->Color = color; }

// Binary mode keeps the line ends as stored, which the check for \r\n needs. A file that cannot be
// opened gives an empty text.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Stone, CodeLaysOutRowsFromTheLowDigit) {
    TStone s;
    s.Color = clRed;
    s.SetStone(0x0720);
    // Read from the low end, the digits 0, 2, 7, 0 are the rows from top to bottom, with the high
    // bit of each digit at the left: 2 gives ..#. and 7 gives .###
    EXPECT_EQ(Picture(s), "....\n..#.\n.###\n....\n");
    EXPECT_EQ(s.getStone(), 0x0720);
    s.SetStone(0x8001);  // bit 0: top right; bit 15: bottom left
    EXPECT_EQ(Picture(s), "...#\n....\n....\n#...\n");
}

TEST(Stone, RotationCyclesClockwise) {
    const std::vector<std::vector<int>> cycles = {
        {0x2222, 0x0F00},
        {0x0360, 0x4620},
        {0x0630, 0x2640},
        {0x0710, 0x3220, 0x4700, 0x2260},
        {0x0720, 0x2320, 0x2700, 0x2620},
        {0x0740, 0x2230, 0x1700, 0x6220},
    };
    for (const auto& cycle : cycles) {
        TStone s;
        s.Color = Orange;
        s.SetStone(cycle[0]);
        // Runs one turn past the last entry and wraps with the modulo, so the final turn must lead
        // back to the start. In the first cycle, turn 1 expects 0x0F00 and turn 2 expects 0x2222
        // again.
        for (size_t i = 1; i <= cycle.size(); ++i) {
            s.Rotate();
            EXPECT_EQ(s.getStone(), cycle[i % cycle.size()]) << "cycle from " << cycle[0] << ", turn " << i;
            EXPECT_EQ(s.Color, Orange);
        }
    }
    // A quarter turn of the T really is clockwise: the nose points right after one turn.
    TStone t;
    t.Color = clRed;
    t.SetStone(0x0720);
    t.Rotate();
    EXPECT_EQ(Picture(t), "....\n..#.\n..##\n..#.\n");
}

TEST(Stone, CodesOutsideTheTableDoNotTurn) {
    // The square looks the same after a turn, and 0xFFFF is the code of a stone after Init. Codes
    // without an entry in the cycles stay as they are instead of failing.
    for (int code : {0x0660, 0xFFFF, 0, 0x0001}) {
        TStone s;
        s.Color = clRed;
        s.SetStone(code);
        s.Rotate();
        EXPECT_EQ(s.getStone(), code);
    }
}

TEST(Stone, InitReadsAsAllBitsAndShowsNothing) {
    TStone s;
    EXPECT_EQ(s.getStone(), 0);  // never sized: no tiles
    s.SetSize(4, 4);
    EXPECT_EQ(s.getStone(), 0);  // black stone, white tiles
    s.Color = clRed;
    s.SetStone(0x0660);
    s.Position = {3, 5};
    s.Init();
    EXPECT_EQ(s.getStone(), 0xFFFF);
    EXPECT_EQ(s.Position.X, 0);
    EXPECT_EQ(s.Position.Y, 0);
    // Looks one cell past each side of the box, so neither the tiles nor the outside may count as
    // filled.
    for (int r = -1; r < 5; ++r)
        for (int c = -1; c < 5; ++c) EXPECT_FALSE(s.isStone(c, r));
}

TEST(Stone, IsStoneUsesBoardCoordinates) {
    TStone s;
    s.Color = clRed;
    s.SetStone(0x0720);
    s.Position = {4, -1};
    struct Case { int col, row; bool filled; };
    // With the box at (4, -1), local cell (2, 1) lies at board cell (6, 0) and the row of three at
    // columns 5 to 7 of row 1. Columns and rows past the box are simply not filled. For the last
    // case, column minus 4 does not fit into an int, so the offset must not overflow.
    for (const Case& c : std::vector<Case>{{6, 0, true}, {5, 1, true}, {7, 1, true}, {4, 1, false},
                                           {6, -1, false}, {8, 1, false}, {6, 3, false}, {-2147483647, 0, false}})
        EXPECT_EQ(s.isStone(c.col, c.row), c.filled) << c.col << "," << c.row;
}

TEST(Stone, AssignCopiesShapeColourAndPosition) {
    TStone a, b;
    a.Color = Orange;
    a.SetStone(0x0710);
    a.Position = {-2, 7};
    b.Assign(a);
    EXPECT_EQ(b.getStone(), 0x0710);
    EXPECT_EQ(b.Color, Orange);
    EXPECT_EQ(b.Position.X, -2);
    EXPECT_EQ(b.Position.Y, 7);
    // Assigning a stone to itself must not lose its tiles.
    b.Assign(b);
    EXPECT_EQ(b.getStone(), 0x0710);
}

TEST(Field, SetSizeKeepsSurvivingTiles) {
    TField f;
    f.SetSize(10, 16);
    EXPECT_EQ(f.ColCount(), 10);
    EXPECT_EQ(f.RowCount(), 16);
    Paint(f, 9, 13);
    Paint(f, 0, 15);
    // Grows and shrinks at once: columns 10 and 11 are added in white, while rows 14 and 15 are
    // dropped together with the cell painted at (0, 15).
    f.SetSize(12, 14);
    EXPECT_EQ(f.ColCount(), 12);
    EXPECT_EQ(f.RowCount(), 14);
    EXPECT_EQ(f.GetCell(9, 13)->Color, clRed);
    for (int r = 0; r < 14; ++r) EXPECT_EQ(f.GetRows(r)->Count(), 12);
    EXPECT_EQ(f.GetCell(11, 13)->Color, clWhite);
    // Negative sizes count as 0 and empty the board.
    f.SetSize(-1, -1);
    EXPECT_EQ(f.RowCount(), 0);
    EXPECT_EQ(f.ColCount(), 0);
}

TEST(Field, IndexOutsideTheBoardRaisesACatchableFault) {
    TField f;
    f.SetSize(3, 2);
    EXPECT_NO_THROW(f.GetCell(2, 1));
    try {
        f.GetCell(0, 2);
        FAIL() << "no fault";
    } catch (const EVexoFault& e) {
        // The text names the rejected index: with two rows, 2 is the first one past the end.
        EXPECT_STREQ(e.what(), "Listenindex überschreitet das Maximum (2)");
    }
    EXPECT_THROW(f.GetCell(3, 0), EVexoFault);
    EXPECT_THROW(f.GetCell(-1, 0), EVexoFault);
    EXPECT_THROW(f.SetCell(0, -1, std::make_unique<TTile>()), EVexoFault);
    EXPECT_THROW(f.GetRows(0)->SetTiles(5, nullptr), EVexoFault);
    EXPECT_FALSE(f.Valid(3, 0));
    EXPECT_FALSE(f.Valid(0, -1));
}

TEST(Field, DelRowMovesTheClearedRowToTheTop) {
    struct Case { int row; const char* after; };
    // Rows 0..3 are marked in columns 0..3 so that their order shows.
    const std::vector<Case> cases = {
        {0, "#...\n.#..\n..#.\n...#\n"},
        {-1, "#...\n.#..\n..#.\n...#\n"},
        {4, "#...\n.#..\n..#.\n...#\n"},
        {3, "....\n#...\n.#..\n..#.\n"},
        {2, "....\n#...\n.#..\n...#\n"},
        {1, "....\n#...\n..#.\n...#\n"},
    };
    // Deleting row 2 moves rows 0 and 1 down to 1 and 2, leaves row 3 alone and puts a white row
    // on top. Row 0 is a special case: it is not cleared although it holds a marked cell. Rows
    // outside the board are ignored.
    for (const Case& c : cases) {
        TField f;
        f.SetSize(4, 4);
        for (int i = 0; i < 4; ++i) Paint(f, i, i);
        f.DelRow(c.row);
        EXPECT_EQ(Picture(f), c.after) << "row " << c.row;
    }
}

TEST(Field, AddStoneClipsAndOverwrites) {
    TField f;
    f.SetSize(4, 3);
    Paint(f, 1, 1, Orange);  // under a coloured stone cell: overwritten
    Paint(f, 2, 0, Orange);  // under a white stone cell: kept
    TStone s;
    s.Color = clRed;
    s.SetStone(0x0660);  // local cells (1,1) (2,1) (1,2) (2,2)
    // Shifts local cells (1,1) to (2,2) onto board cells (0,0) to (1,1). The box sticks out above
    // and to the left, which must not raise an index fault.
    s.Position = {-1, -1};
    f.AddStone(s);
    EXPECT_EQ(Picture(f), "###.\n##..\n....\n");
    EXPECT_EQ(f.GetCell(1, 1)->Color, clRed);
    EXPECT_EQ(f.GetCell(2, 0)->Color, Orange);
    // Only local cell (1,1) still hits the board, at (3,2); the other three fall past the right or
    // bottom edge and are dropped.
    s.Position = {2, 1};
    f.AddStone(s);
    EXPECT_EQ(Picture(f), "###.\n##..\n...#\n");
}

TEST(Colors, ShadeAddsAThirdAndClamps) {
    struct Case { TColor in; int amount; TColor out; };
    const std::vector<Case> cases = {
        {0x808080, 300, 0xE4E4E4},
        {0x808080, -300, 0x1C1C1C},
        {0x0080FF, 300, 0x64E4FF},
        {0x0080FF, -300, 0x001C9B},
        {0x0080FF, 2, 0x0080FF},   // 2 / 3 truncates to 0
        {0x0080FF, -5, 0x007FFE},
        {0x1FFFFFFF, -300, 0x1F9B9B9B},
    };
    // A third of the amount is added to each colour byte separately and limited to 0 to 255. For
    // 300 that is 100, so 0x80 becomes 0xE4 and 0xFF stays. Division cuts toward zero, so -5
    // changes each byte by -1. The top byte passes through unchanged.
    for (const Case& c : cases) EXPECT_EQ(ShadeColor(c.in, c.amount), c.out) << std::hex << c.in << " " << std::dec << c.amount;
}

TEST(Colors, SystemColoursResolveBeforeShading) {
    TColor face;
    ASSERT_TRUE(StringToColor("clBtnFace", face));
    EXPECT_EQ(face, 0xFF00000Fu);
    // System colours hold an index in the low byte, here 15, and not a colour. They have to be
    // resolved first, or the shading would change the index.
    EXPECT_EQ(ShadeColor(face, 0), ResolveColor(face));
    EXPECT_EQ(ShadeColor(face, 0) & 0xFF000000u, 0u);
    SetSysColorResolver([](int index) { return index == 15 ? TColor{0x102030} : TColor{0}; });
    // A third of 30 is 10, or 0x0A, added to each byte of the resolved 0x102030.
    EXPECT_EQ(ShadeColor(face, 30), 0x1A2A3Au);
    // The resolver is shared by all colour calls, so it is reset for later tests; the built-in
    // value then applies again.
    SetSysColorResolver(nullptr);
    EXPECT_NE(ResolveColor(face), 0x102030u);
}

TEST(Colors, TextForms) {
    struct Case { const char* text; bool ok; TColor color; };
    const std::vector<Case> cases = {
        {"clWhite", true, clWhite}, {"CLAQUA", true, 0xFFFF00}, {"clskyblue", true, 0xF0CAA6},
        {"$000080FF", true, Orange}, {"$ff000005", true, 0xFF000005}, {"0x10", true, 16},
        {"255", true, 255}, {"-1", true, 0xFFFFFFFF}, {"clNone", true, 0x1FFFFFFF},
        {"", false, 0}, {"clOrange", false, 0}, {"$", false, 0}, {"$100000000", false, 0},
        {"2147483648", false, 0}, {"12a", false, 0},
    };
    // Names ignore case. Decimal numbers must fit a signed 32-bit int, so -1 is accepted and
    // 2147483648 is not, while hex forms may use all 32 bits but not a ninth digit.
    for (const Case& c : cases) {
        TColor got = 0;
        EXPECT_EQ(StringToColor(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.color) << c.text;
        }
    }
    EXPECT_EQ(ColorToString(Orange), "$000080FF");
    EXPECT_EQ(ColorToString(0x800080), "clPurple");
    EXPECT_EQ(ColorToString(0xFF000008), "clWindowText");
}

TEST(BoardFile, LoadReadsItemsAndPadsToTheFirstRow) {
    TField f;
    // The first row fixes the width at three. The second has five items and loses two, the third
    // is filled up with white, and the empty line becomes a white row. 255 comes back as clRed
    // because storing prefers names.
    f.Load({"clWhite,clRed,$000080FF", " clAqua , \"clLime\",255,clBlack,clBlack", "clRed", ""});
    ASSERT_EQ(f.RowCount(), 4);
    ASSERT_EQ(f.ColCount(), 3);
    EXPECT_EQ(f.StoreLines(), (std::vector<std::string>{"clWhite,clRed,$000080FF", "clAqua,clLime,clRed",
                                                        "clRed,clWhite,clWhite", "clWhite,clWhite,clWhite"}));
    f.Load({"clRed clBlue\tclAqua"});  // blanks and control characters separate too
    EXPECT_EQ(f.StoreLines(), std::vector<std::string>{"clRed,clBlue,clAqua"});
}

TEST(BoardFile, BadItemKeepsEarlierRowsAndRaises) {
    TField f;
    f.SetSize(5, 5);
    try {
        // The trailing comma in the second line makes an empty last item, and that is what fails.
        f.Load({"clRed,clRed", "clBlue,clRed,", "clRed"});
        FAIL() << "no fault";
    } catch (const EVexoFault& e) {
        EXPECT_STREQ(e.what(), "'' ist kein gültiger Integerwert");
    }
    // The rows read before the fault replace the old 5 by 5 board, so a failed load does not
    // restore the previous content.
    EXPECT_EQ(f.RowCount(), 1);
    EXPECT_EQ(f.ColCount(), 2);
    for (const char* bad : {"clGreen,Grün", "clBlue,,clRed", "\"cl Red\""}) {
        EXPECT_THROW(f.Load({"clRed", bad}), EVexoFault) << bad;
        EXPECT_EQ(f.RowCount(), 1) << bad;
    }
    EXPECT_THROW(f.GetCell(0, 0)->setSerialize("nope"), EVexoFault);
}

TEST(BoardFile, StoreAndLoadRoundTrip) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "bb_sandbox_boardfile";
    fs::create_directories(dir);
    const fs::path file = dir / "brett.txt";

    TField f;
    f.SetSize(2, 1);
    Paint(f, 1, 0, Orange);
    std::string error;
    ASSERT_TRUE(f.Store(file.string(), error)) << error;
    EXPECT_EQ(ReadFile(file), "clWhite,$000080FF\r\n");

    TField g;
    g.SetSize(10, 16);
    Paint(g, 3, 4, 0xFFFF00);
    Paint(g, 9, 15, 0x800080);
    ASSERT_TRUE(g.Store(file.string(), error)) << error;
    TField h;
    ASSERT_TRUE(h.Load(file.string(), error)) << error;
    EXPECT_EQ(h.StoreLines(), g.StoreLines());

    // A bad item in the file: false with the conversion text, no exception.
    std::ofstream(file, std::ios::binary) << "clRed\r\nclRed,Blau\r\n";
    EXPECT_FALSE(h.Load(file.string(), error));
    EXPECT_EQ(error, "'Blau' ist kein gültiger Integerwert");
    // The file form also keeps the rows before the bad item, so the board has changed even though
    // Load returned false.
    EXPECT_EQ(h.RowCount(), 1);

    EXPECT_FALSE(h.Load((dir / "fehlt.txt").string(), error));
    EXPECT_FALSE(error.empty());

    // A file that cannot be written leaves the old one as it was.
    ASSERT_TRUE(g.Store(file.string(), error));
    // Store writes to the target name plus .tmp first. A directory of that name makes this step
    // fail, so the target itself is never touched.
    fs::create_directories(dir / "ziel.txt.tmp");
    std::ofstream(dir / "ziel.txt", std::ios::binary) << "alt";
    EXPECT_FALSE(f.Store((dir / "ziel.txt").string(), error));
    EXPECT_EQ(ReadFile(dir / "ziel.txt"), "alt");
    EXPECT_NE(error.find("ziel.txt"), std::string::npos);
    fs::remove_all(dir);
}
