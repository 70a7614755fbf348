// The game board as text for a screen reader.
#include "uBoardText.h"

#include <algorithm>

#include "uVcSandbox.h"

namespace vexo {

namespace {

// The colour values hold blue in the high byte and red in the low one: 0xFF0000 is "blau",
// 0x0000FF is "rot".
struct TNamedColor {
    TColor color;
    const char* name;
};

// The stones' seven colours first, then the plain colours of the colour table.
constexpr TNamedColor kNames[] = {
    {0xFFFF00, "türkis"}, {0xFF0000, "blau"},   {0x0080FF, "orange"},  {0x00FFFF, "gelb"},
    {0x00FF00, "grün"},   {0x800080, "lila"},   {0x0000FF, "rot"},     {0x000000, "schwarz"},
    {0x000080, "dunkelrot"}, {0x008000, "dunkelgrün"}, {0x008080, "oliv"}, {0x800000, "dunkelblau"},
    {0x808000, "blaugrün"}, {0x808080, "grau"}, {0xC0C0C0, "silber"}, {0xFF00FF, "pink"},
    {0xFFFFFF, "weiß"},
};

// "Spalte 4" or "Spalte 0–3" for each run of columns, joined by ", ".
std::string ColumnRuns(const std::vector<int>& cols)
{
    std::string out;
    // Expects ascending columns, as RowText collects them from left to right. For 0, 1, 2, 3, 5
    // the first run ends at j = 3 and the next starts at 5, giving "Spalte 0–3, Spalte 5".
    for (std::size_t i = 0; i < cols.size();) {
        std::size_t j = i;
        while (j + 1 < cols.size() && cols[j + 1] == cols[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += "Spalte " + std::to_string(cols[i]);
        if (j > i) out += "–" + std::to_string(cols[j]);
        i = j + 1;
    }
    return out;
}

std::string RowText(const TSandboxBrixel& game, int row)
{
    // Cells of one colour are told together, in the order their first cell comes.
    std::vector<std::pair<TColor, std::vector<int>>> groups;
    std::vector<int> stone;
    for (int c = 0; c < game.Field.ColCount(); ++c) {
        // The stone goes before the field: a column it covers is listed under the stone alone,
        // whatever the cell below it holds.
        if (game.Stone.isStone(c, row)) {
            stone.push_back(c);
            continue;
        }
        // Resolved before it is compared, so that the test for white and the grouping use the same
        // form of the colour. White means an empty cell and is not spoken.
        const TColor color = ResolveColor(game.Field.GetCell(c, row)->Color);
        if (color == clWhite) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == color; });
        if (it == groups.end()) groups.push_back({color, {c}});
        else it->second.push_back(c);
    }
    std::string text = "Zeile " + std::to_string(row) + ": ";
    std::string parts;
    for (const auto& [color, cols] : groups) {
        if (!parts.empty()) parts += ", ";
        parts += ColumnRuns(cols) + " " + SpokenColor(color);
    }
    if (!stone.empty()) {
        if (!parts.empty()) parts += ", ";
        parts += "Stein " + SpokenColor(game.Stone.Color) + " in " + ColumnRuns(stone);
    }
    // BoardText recognises an empty row by the ending ": leer", which is put together here from
    // the prefix and this word; the two places must change together.
    return text + (parts.empty() ? "leer" : parts);
}

// The stone's lowest and highest board row with a tile, and its leftmost column; false without one.
bool StoneExtent(const TStone& s, int& top, int& bottom, int& left)
{
    // The three results are defined even when no tile is found; they are 0 then, and only the
    // return value tells this from a stone at the origin.
    top = bottom = left = 0;
    bool any = false;
    for (int r = 0; r < s.RowCount(); ++r)
        for (int c = 0; c < s.ColCount(); ++c)
            if (s.GetCell(c, r)->Color != clWhite) {
                const int row = s.Position.Y + r, col = s.Position.X + c;
                // The first tile sets the start values. Starting from the zeros above, min would
                // give top 0 for a stone in rows 5 and 6.
                if (!any) {
                    top = bottom = row;
                    left = col;
                }
                top = std::min(top, row);
                bottom = std::max(bottom, row);
                left = std::min(left, col);
                any = true;
            }
    return any;
}

}  // namespace

std::string SpokenColor(TColor color)
{
    color = ResolveColor(color);
    // The first entry with the colour wins; a colour outside the table is still spoken, through
    // its text form.
    for (const TNamedColor& n : kNames)
        if (n.color == color) return n.name;
    return "Farbe " + ColorToString(color);
}

char StoneLetter(TColor color)
{
    color = ResolveColor(color);
    for (const TStoneKind& k : StoneKinds)
        if (k.color == color) return k.name;
    // BoardText uses this 0 as false and then leaves out the letter and its hyphen.
    return 0;
}

std::vector<std::string> BoardRowTexts(const TSandboxBrixel& game)
{
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(game.Field.RowCount()));
    // The index in the result equals the board row; BoardText takes its row numbers from it.
    for (int r = 0; r < game.Field.RowCount(); ++r) rows.push_back(RowText(game, r));
    return rows;
}

std::string BoardText(const TSandboxBrixel& game, const TGameValues& values)
{
    std::string text = "Spielfeld " + std::to_string(game.Field.ColCount()) + " × " +
                       std::to_string(game.Field.RowCount()) + ", Zeilen von oben nach unten.\n";
    const std::vector<std::string> rows = BoardRowTexts(game);
    // A run of empty rows is one line: a listener does not want to hear "leer" twelve times.
    for (std::size_t i = 0; i < rows.size();) {
        // Only empty rows are joined. With rows 0 to 11 empty, j stops at 11 and one line "Zeile
        // 0–11: leer" replaces twelve; a single empty row has j equal to i and keeps its own text.
        const bool empty = rows[i].ends_with(": leer");
        std::size_t j = i;
        while (empty && j + 1 < rows.size() && rows[j + 1].ends_with(": leer")) ++j;
        if (j > i) text += "Zeile " + std::to_string(i) + "–" + std::to_string(j) + ": leer\n";
        else text += rows[i] + "\n";
        i = j + 1;
    }
    int top = 0, bottom = 0, left = 0;
    if (StoneExtent(game.Stone, top, bottom, left)) {
        std::string kind;
        if (const char k = StoneLetter(game.Stone.Color)) kind = std::string(1, k) + "-";
        text += "Fallender Stein: " + kind + "Stein " + SpokenColor(game.Stone.Color) + ", oben in Zeile " +
                std::to_string(top) + ", links in Spalte " + std::to_string(left) + ".\n";
    } else {
        text += "Kein fallender Stein.\n";
    }
    // The extent of the preview is not spoken. The call only answers whether the preview holds a
    // tile, and the three variables are there because the function needs somewhere to write.
    int pt = 0, pb = 0, pl = 0;
    if (StoneExtent(game.preview, pt, pb, pl)) {
        std::string kind;
        if (const char k = StoneLetter(game.preview.Color)) kind = std::string(1, k) + "-";
        text += "Vorschau: " + kind + "Stein " + SpokenColor(game.preview.Color) + ".\n";
    } else {
        text += "Vorschau: leer.\n";
    }
    text += "Level " + std::to_string(values.level) + ", Punkte " + std::to_string(values.points) + ", Reihen " +
            std::to_string(values.rows) + ".";
    return text;
}

std::string RowUnderStone(const TSandboxBrixel& game)
{
    int top = 0, bottom = 0, left = 0;
    if (!StoneExtent(game.Stone, top, bottom, left)) return "Kein fallender Stein.";
    // A stone still wholly above the board has a negative bottom; with bottom -3 the sum is -2,
    // and row 0 is read as the first row it will meet.
    const int row = std::max(0, bottom + 1);
    // With 16 rows and the lowest tile in row 15, row is 16. This check must come before RowText,
    // which would otherwise ask for cells outside the field.
    if (row >= game.Field.RowCount()) return "Der Stein liegt auf dem Boden.";
    return "Unter dem Stein: " + RowText(game, row);
}

}  // namespace vexo
