// The board model of the falling-block game: cells, rows, the board and the 4 x 4 stones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// 32-bit colour laid out 00BBGGRR (red in the low byte). A top byte of FF marks a system colour
// whose low byte is the system colour index.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;

// Maps a system colour index (0..255) to a plain 00BBGGRR colour.
using TSysColorResolver = std::function<TColor(int index)>;
// Replaces the mapping of system colours (the IDE hands in the desktop's palette); an empty
// function restores the built-in classic palette.
void SetSysColorResolver(TSysColorResolver resolver);
// A system colour becomes its RGB value; every other value is returned unchanged.
TColor ResolveColor(TColor color);
// Below 0 becomes 0, above 255 becomes 255.
int ClampColorPart(int part);
// Lighter (amount > 0) or darker copy of a colour, amount / 3 added to each of red, green, blue.
TColor ShadeColor(TColor color, int amount);

// The text form of a colour: its identifier from the colour table, else "$" and 8 hex digits.
std::string ColorToString(TColor color);
// Reads an identifier (any letter case) or an integer (decimal, or hex after "$", "0x" or "x").
bool StringToColor(std::string_view text, TColor& color);

// One cell of the board. White means empty.
class TTile {
public:
    TTile() { Init(); }
    TColor Color = clWhite;

    void Init() { Color = clWhite; }
    std::string Serialize() const { return ColorToString(Color); }
    // Raises EVexoFault with the German conversion text when `text` names no colour.
    void setSerialize(std::string_view text);
};

// One board row; owns its tiles.
class TTileList {
public:
    int Count() const { return static_cast<int>(items.size()); }
    // Out-of-range indexes raise EVexoFault ("Listenindex überschreitet das Maximum (%d)").
    TTile* GetTiles(int i) const;
    // Replaces (and frees) the tile at `i`; a null tile is taken as a new white one.
    void SetTiles(int i, std::unique_ptr<TTile> tile);
    // Appends white tiles or deletes from the end until there are `count` (negative counts as 0).
    void SetCount(int count);
    void Add(std::unique_ptr<TTile> tile);
    void Init();
    // The tiles' texts joined by commas.
    std::string Serialize() const;

private:
    std::vector<std::unique_ptr<TTile>> items;
};

class TStone;

// The board: a list of rows, row 0 on top, column 0 on the left; owns its rows.
class TField {
public:
    TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;
    virtual ~TField();

    int RowCount() const { return static_cast<int>(rows.size()); }
    int ColCount() const { return rows.empty() ? 0 : rows.front()->Count(); }

    // Indexed access raises EVexoFault for an index outside the board; use Valid first.
    TTileList* GetRows(int i) const;
    void SetRows(int i, std::unique_ptr<TTileList> row);
    TTile* GetCell(int aCol, int aRow) const;
    void SetCell(int aCol, int aRow, std::unique_ptr<TTile> tile);

    // Rows are added or removed at the bottom, then every row gets exactly `cols` tiles.
    void SetSize(int cols, int rows);
    // Every tile white; the size stays.
    virtual void Init();
    bool Valid(int aCol, int aRow) const {
        return aCol >= 0 && aCol < ColCount() && aRow >= 0 && aRow < RowCount();
    }
    // Paints the stone's coloured tiles onto the board; cells outside the board are dropped.
    void AddStone(const TStone& stone);
    // Clears row 1 .. RowCount - 1 and moves it to the top; other rows are left alone.
    void DelRow(int row);

    // The board text file: one line of colour texts per row, top row first.
    // Load keeps the rows read before a bad item and raises EVexoFault for it.
    void Load(const std::vector<std::string>& lines);
    // False with a German reason when the file cannot be read or holds a bad item.
    bool Load(const std::string& fileName, std::string& error);
    // The lines Store writes.
    std::vector<std::string> StoreLines() const;
    // Writes the lines with CR LF, replacing the file only once everything was written.
    bool Store(const std::string& fileName, std::string& error) const;

private:
    std::vector<std::unique_ptr<TTileList>> rows;
};

struct TPoint {
    std::int32_t X = 0, Y = 0;
};

// A stone: a 4 x 4 board with a colour and a position on the game board.
class TStone : public TField {
public:
    // Black and at (0, 0); without rows until it is sized or given a code.
    TColor Color = clBlack;
    // Board column and row of the stone's cell (0, 0); may be negative.
    TPoint Position;

    // Every tile white, colour white, position (0, 0).
    void Init() override;
    // 4 x 4; the cell in column c and row r is bit 4*r + (3 - c) of the code.
    void SetStone(int binCode);
    // Bit set where a tile has exactly the stone's colour.
    int getStone() const;
    // Board coordinates: whether the stone has a coloured tile there.
    bool isStone(int col, int row) const;
    void Assign(const TStone& stone);
    // A quarter turn clockwise by the rotation table; other codes stay.
    void Rotate();
};

// The code a quarter turn clockwise from `binCode`, or `binCode` itself when the table has none.
int RotatedCode(int binCode);

}  // namespace vexo
