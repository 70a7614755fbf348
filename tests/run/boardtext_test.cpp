// The board told as text: rows with runs of columns by colour, the falling stone, the row under it.
#include <gtest/gtest.h>

#include "uBoardText.h"
#include "uVcSandbox.h"

using namespace vexo;

namespace {

// A 6 x 4 board from rows of letters: '.' empty, 'r' red, 'b' blue, 'x' a colour without a name.
void Fill(TSandboxBrixel& g, const std::vector<std::string>& rows)
{
    // The width comes from the first row alone, so there must be at least one row and no later row
    // may be longer.
    g.Field.SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    g.Field.Init();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            const char ch = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // GetCell takes the column first, while the text is indexed by row first. Any other
            // letter becomes clWhite, which the board text reports as empty.
            g.Field.GetCell(c, r)->Color = ch == 'r' ? 0x0000FF : ch == 'b' ? 0xFF0000 : ch == 'x' ? 0x123456 : clWhite;
        }
}

}  // namespace

TEST(BoardText, RowsTellRunsOfColumnsByColour)
{
    TSandboxBrixel g;
    Fill(g, {"......", "rr.rrb", "brrrrb", "x....."});
    // Colours appear in order of their first column, and separate runs of one colour are joined:
    // "brrrrb" gives blue for 0 and 5 before red for 1–4. A colour without a name falls back to
    // eight hex digits.
    EXPECT_EQ(BoardRowTexts(g), (std::vector<std::string>{
                                    "Zeile 0: leer",
                                    "Zeile 1: Spalte 0–1, Spalte 3–4 rot, Spalte 5 blau",
                                    "Zeile 2: Spalte 0, Spalte 5 blau, Spalte 1–4 rot",
                                    "Zeile 3: Spalte 0 Farbe $00123456",
                                }));
}

TEST(BoardText, FallingStoneAndTheRowUnderIt)
{
    TSandboxBrixel g;
    Fill(g, {"......", "......", "......", "rr..rr", "rrr.rr"});
    EXPECT_EQ(RowUnderStone(g), "Kein fallender Stein.");
    // An O stone (yellow) in columns 2-3, rows 1-2.
    g.Stone.Color = 0x00FFFF;
    // Each hex digit is one row of a 4 x 4 mask: 0, 6, 6, 0. As 6 is binary 0110, mask columns 1–2
    // are filled, and Position {1, 0} moves them to columns 2–3.
    g.Stone.SetStone(0x0660);
    g.Stone.Position = {1, 0};
    const std::vector<std::string> rows = BoardRowTexts(g);
    EXPECT_EQ(rows[1], "Zeile 1: Stein gelb in Spalte 2–3");
    // The row is counted from the lowest filled mask row, here 2, not from the mask's empty last
    // row.
    EXPECT_EQ(RowUnderStone(g), "Unter dem Stein: Zeile 3: Spalte 0–1, Spalte 4–5 rot");
    // The filled rows are now 3 and 4, and 4 is the last of the five rows.
    g.Stone.Position = {1, 2};
    EXPECT_EQ(RowUnderStone(g), "Der Stein liegt auf dem Boden.");

    const std::string all = BoardText(g, TGameValues{.level = 2, .points = 40, .rows = 3});
    // With the stone moved down, rows 0–2 are all empty and fold into one line.
    EXPECT_NE(all.find("Spielfeld 6 × 5, Zeilen von oben nach unten.\nZeile 0–2: leer\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Fallender Stein: O-Stein gelb, oben in Zeile 3, links in Spalte 2."), std::string::npos) << all;
    EXPECT_NE(all.find("Level 2, Punkte 40, Reihen 3."), std::string::npos) << all;
}

TEST(BoardText, EveryStoneKindHasItsOwnLetterAndName)
{
    std::string letters;
    std::vector<std::string> names;
    for (const TStoneKind& k : StoneKinds) {
        EXPECT_EQ(StoneLetter(k.color), k.name);
        EXPECT_EQ(letters.find(k.name), std::string::npos);
        letters += k.name;
        const std::string n = SpokenColor(k.color);
        // "Farbe" marks the fallback for unnamed colours, so its absence shows that the stone's
        // colour has a name.
        EXPECT_EQ(n.find("Farbe"), std::string::npos) << n;
        EXPECT_EQ(std::count(names.begin(), names.end(), n), 0) << n;
        names.push_back(n);
    }
    // A colour that belongs to no stone kind gives the zero character.
    EXPECT_EQ(StoneLetter(clBlack), 0);
}
