// Board model: colours and their text forms, tiles, rows, the board, stones and the board file.
#include "uTile.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "uTextCodec.h"
#include "uVcTypes.h"

namespace vexo {

namespace {

struct TColorName {
    std::string_view name;
    TColor value;
};

constexpr TColor SysColor(int index) { return 0xFF000000u | static_cast<TColor>(index); }

// The identifiers of the board file. Lookups by value take the first entry, so every value
// appears once.
constexpr std::array<TColorName, 52> ColorNames{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", SysColor(10)},
    {"clActiveCaption", SysColor(2)},
    {"clAppWorkSpace", SysColor(12)},
    {"clBackground", SysColor(1)},
    {"clBtnFace", SysColor(15)},
    {"clBtnHighlight", SysColor(20)},
    {"clBtnShadow", SysColor(16)},
    {"clBtnText", SysColor(18)},
    {"clCaptionText", SysColor(9)},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", SysColor(27)},
    {"clGradientInactiveCaption", SysColor(28)},
    {"clGrayText", SysColor(17)},
    {"clHighlight", SysColor(13)},
    {"clHighlightText", SysColor(14)},
    {"clHotLight", SysColor(26)},
    {"clInactiveBorder", SysColor(11)},
    {"clInactiveCaption", SysColor(3)},
    {"clInactiveCaptionText", SysColor(19)},
    {"clInfoBk", SysColor(24)},
    {"clInfoText", SysColor(23)},
    {"clMenu", SysColor(4)},
    {"clMenuBar", SysColor(30)},
    {"clMenuHighlight", SysColor(29)},
    {"clMenuText", SysColor(7)},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", SysColor(0)},
    {"cl3DDkShadow", SysColor(21)},
    {"cl3DLight", SysColor(22)},
    {"clWindow", SysColor(5)},
    {"clWindowFrame", SysColor(6)},
    {"clWindowText", SysColor(8)},
}};

// 00BBGGRR from the usual red, green, blue order.
constexpr TColor Rgb(int r, int g, int b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// A classic desktop palette for the system colour indexes, used until the IDE supplies its own.
TColor DefaultSysColor(int index) {
    static constexpr std::array<TColor, 31> palette{{
        Rgb(200, 200, 200),  // scroll bar
        Rgb(0, 0, 0),        // desktop background
        Rgb(153, 180, 209),  // active caption
        Rgb(191, 205, 219),  // inactive caption
        Rgb(240, 240, 240),  // menu
        Rgb(255, 255, 255),  // window
        Rgb(100, 100, 100),  // window frame
        Rgb(0, 0, 0),        // menu text
        Rgb(0, 0, 0),        // window text
        Rgb(0, 0, 0),        // caption text
        Rgb(180, 180, 180),  // active border
        Rgb(244, 247, 252),  // inactive border
        Rgb(171, 171, 171),  // application work space
        Rgb(0, 120, 215),    // highlight
        Rgb(255, 255, 255),  // highlight text
        Rgb(240, 240, 240),  // button face
        Rgb(160, 160, 160),  // button shadow
        Rgb(109, 109, 109),  // grey text
        Rgb(0, 0, 0),        // button text
        Rgb(0, 0, 0),        // inactive caption text
        Rgb(255, 255, 255),  // button highlight
        Rgb(105, 105, 105),  // 3D dark shadow
        Rgb(227, 227, 227),  // 3D light
        Rgb(0, 0, 0),        // info text
        Rgb(255, 255, 225),  // info background
        Rgb(0, 0, 0),        // (unused index)
        Rgb(0, 102, 204),    // hot light
        Rgb(185, 209, 234),  // gradient of the active caption
        Rgb(215, 228, 242),  // gradient of the inactive caption
        Rgb(51, 153, 255),   // menu highlight
        Rgb(240, 240, 240),  // menu bar
    }};
    if (index >= 0 && index < static_cast<int>(palette.size())) return palette[static_cast<size_t>(index)];
    return Rgb(0, 0, 0);
}

TSysColorResolver& SysColorResolver() {
    static TSysColorResolver resolver;
    return resolver;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An integer colour: decimal within the signed 32-bit range (negative values keep their bit
// pattern), or up to 32 bits of hex digits.
bool ReadColorInt(std::string_view t, TColor& out) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    std::string_view rest = t.substr(i);
    bool hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (rest.empty()) return false;
    std::uint64_t v = 0;
    for (char c : rest) {
        int d = hex ? HexDigit(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    if (!hex && v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    std::uint32_t u = static_cast<std::uint32_t>(v);
    out = neg ? static_cast<TColor>(0u - u) : u;
    return true;
}

[[noreturn]] void ListIndexError(int index) {
    throw EVexoFault("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")");
}

[[noreturn]] void ConversionError(std::string_view text) {
    throw EVexoFault("'" + std::string(text) + "' ist kein gültiger Integerwert");
}

// Splits one board line into its items: commas separate, so do blanks and control characters
// outside double quotes; a quoted item may hold them, with a doubled quote for a quote.
std::vector<std::string> SplitItems(std::string_view line) {
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = line.size();
    auto isSpace = [&](size_t i) { return i < n && static_cast<unsigned char>(line[i]) <= ' '; };
    while (isSpace(p)) ++p;
    while (p < n) {
        std::string item;
        if (line[p] == '"') {
            ++p;
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += line[p++];
            }
        } else {
            size_t start = p;
            while (p < n && static_cast<unsigned char>(line[p]) > ' ' && line[p] != ',') ++p;
            item.assign(line.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (isSpace(p)) ++p;
        if (p < n && line[p] == ',') {
            if (p + 1 == n) items.emplace_back();  // a trailing comma leaves one empty item
            do ++p;
            while (isSpace(p));
        }
    }
    return items;
}

// Stone table: each code's quarter turn clockwise.
constexpr std::array<std::pair<int, int>, 18> Rotations{{
    {0x2222, 0x0F00}, {0x0F00, 0x2222},
    {0x0360, 0x4620}, {0x4620, 0x0360},
    {0x0630, 0x2640}, {0x2640, 0x0630},
    {0x0710, 0x3220}, {0x3220, 0x4700}, {0x4700, 0x2260}, {0x2260, 0x0710},
    {0x0720, 0x2320}, {0x2320, 0x2700}, {0x2700, 0x2620}, {0x2620, 0x0720},
    {0x0740, 0x2230}, {0x2230, 0x1700}, {0x1700, 0x6220}, {0x6220, 0x0740},
}};

}  // namespace

// ---- colours ----------------------------------------------------------------------------------

void SetSysColorResolver(TSysColorResolver resolver) { SysColorResolver() = std::move(resolver); }

TColor ResolveColor(TColor color) {
    if ((color & 0xFF000000u) != 0xFF000000u) return color;
    int index = static_cast<int>(color & 0xFF);
    const TSysColorResolver& r = SysColorResolver();
    return (r ? r(index) : DefaultSysColor(index)) & 0x00FFFFFFu;
}

int ClampColorPart(int part) { return part < 0 ? 0 : (part > 255 ? 255 : part); }

TColor ShadeColor(TColor color, int amount) {
    // The top byte comes from the resolved colour: a system colour is a plain RGB value once
    // shaded, and keeping its FF marker would turn the shade into some other system colour.
    const TColor rgb = ResolveColor(color);
    const int d = amount / 3;
    const int r = ClampColorPart(static_cast<int>(rgb & 0xFF) + d);
    const int g = ClampColorPart(static_cast<int>((rgb >> 8) & 0xFF) + d);
    const int b = ClampColorPart(static_cast<int>((rgb >> 16) & 0xFF) + d);
    return (rgb & 0xFF000000u) | (static_cast<TColor>(b) << 16) | (static_cast<TColor>(g) << 8) |
           static_cast<TColor>(r);
}

std::string ColorToString(TColor color) {
    for (const TColorName& c : ColorNames)
        if (c.value == color) return std::string(c.name);
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
    return buf;
}

bool StringToColor(std::string_view text, TColor& color) {
    for (const TColorName& c : ColorNames)
        if (SameTextAscii(c.name, text)) {
            color = c.value;
            return true;
        }
    return ReadColorInt(text, color);
}

// ---- TTile, TTileList -------------------------------------------------------------------------

void TTile::setSerialize(std::string_view text) {
    TColor c;
    if (!StringToColor(text, c)) ConversionError(text);
    Color = c;
}

TTile* TTileList::GetTiles(int i) const {
    if (i < 0 || i >= Count()) ListIndexError(i);
    return items[static_cast<size_t>(i)].get();
}

void TTileList::SetTiles(int i, std::unique_ptr<TTile> tile) {
    if (i < 0 || i >= Count()) ListIndexError(i);
    items[static_cast<size_t>(i)] = tile ? std::move(tile) : std::make_unique<TTile>();
}

void TTileList::SetCount(int count) {
    if (count < 0) count = 0;
    const size_t n = static_cast<size_t>(count);
    if (items.size() > n) items.resize(n);
    items.reserve(n);
    while (items.size() < n) items.push_back(std::make_unique<TTile>());
}

void TTileList::Add(std::unique_ptr<TTile> tile) {
    items.push_back(tile ? std::move(tile) : std::make_unique<TTile>());
}

void TTileList::Init() {
    for (auto& t : items) t->Init();
}

std::string TTileList::Serialize() const {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        // Colour texts never hold blanks, commas or quotes, so no item needs quoting.
        out += items[i]->Serialize();
    }
    return out;
}

// ---- TField -----------------------------------------------------------------------------------

TField::~TField() = default;

TTileList* TField::GetRows(int i) const {
    if (i < 0 || i >= RowCount()) ListIndexError(i);
    return rows[static_cast<size_t>(i)].get();
}

void TField::SetRows(int i, std::unique_ptr<TTileList> row) {
    if (i < 0 || i >= RowCount()) ListIndexError(i);
    if (!row) {
        row = std::make_unique<TTileList>();
        row->SetCount(ColCount());
    }
    rows[static_cast<size_t>(i)] = std::move(row);
}

TTile* TField::GetCell(int aCol, int aRow) const { return GetRows(aRow)->GetTiles(aCol); }

void TField::SetCell(int aCol, int aRow, std::unique_ptr<TTile> tile) {
    GetRows(aRow)->SetTiles(aCol, std::move(tile));
}

void TField::SetSize(int cols, int rowCount) {
    // Negative sizes count as 0: the board can be empty but never "less than empty".
    if (cols < 0) cols = 0;
    if (rowCount < 0) rowCount = 0;
    const size_t n = static_cast<size_t>(rowCount);
    if (rows.size() > n) rows.resize(n);
    while (rows.size() < n) rows.push_back(std::make_unique<TTileList>());
    for (auto& r : rows) r->SetCount(cols);
}

void TField::Init() {
    for (auto& r : rows) r->Init();
}

void TField::AddStone(const TStone& stone) {
    for (int r = 0; r < stone.RowCount(); ++r) {
        const TTileList* row = stone.GetRows(r);
        for (int c = 0; c < row->Count(); ++c) {
            const TColor color = row->GetTiles(c)->Color;
            const int bc = c + stone.Position.X, br = r + stone.Position.Y;
            if (color != clWhite && Valid(bc, br)) rows[static_cast<size_t>(br)]->GetTiles(bc)->Color = color;
        }
    }
}

void TField::DelRow(int row) {
    // Row 0 is never deleted: it is already the row that a deletion clears and moves to the top.
    if (row <= 0 || row >= RowCount()) return;
    std::unique_ptr<TTileList> removed = std::move(rows[static_cast<size_t>(row)]);
    removed->Init();
    rows.erase(rows.begin() + row);
    rows.insert(rows.begin(), std::move(removed));
}

void TField::Load(const std::vector<std::string>& lines) {
    rows.clear();
    try {
        for (const std::string& line : lines) {
            auto row = std::make_unique<TTileList>();
            for (const std::string& item : SplitItems(line)) {
                auto tile = std::make_unique<TTile>();
                tile->setSerialize(item);  // a bad item leaves with its row not added
                row->Add(std::move(tile));
            }
            rows.push_back(std::move(row));
        }
    } catch (...) {
        // The rows kept must still form a rectangle, or Valid would vouch for missing cells.
        SetSize(ColCount(), RowCount());
        throw;
    }
    SetSize(ColCount(), RowCount());
}

bool TField::Load(const std::string& fileName, std::string& error) {
    std::vector<std::string> lines;
    TTextEncoding enc;
    if (!ReadTextFile(fileName, lines, enc, error)) return false;
    try {
        Load(lines);
    } catch (const EVexoFault& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::vector<std::string> TField::StoreLines() const {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& r : rows) lines.push_back(r->Serialize());
    return lines;
}

bool TField::Store(const std::string& fileName, std::string& error) const {
    namespace fs = std::filesystem;
    std::string text;
    for (const std::string& line : StoreLines()) {
        text += line;
        text += "\r\n";
    }
    // Write beside the target and rename over it, so that a failed write leaves the old file.
    const std::string tmp = fileName + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (out) out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            error = "Datei " + fileName + " kann nicht erstellt werden";
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, fileName, ec);
    if (ec) {
        fs::remove(tmp, ec);
        error = "Datei " + fileName + " kann nicht erstellt werden";
        return false;
    }
    return true;
}

// ---- TStone -----------------------------------------------------------------------------------

void TStone::Init() {
    TField::Init();
    Color = clWhite;
    Position = TPoint{};
}

void TStone::SetStone(int binCode) {
    SetSize(4, 4);
    std::uint32_t code = static_cast<std::uint32_t>(binCode);
    for (int r = 0; r < 4; ++r) {
        TTileList* row = GetRows(r);
        for (int c = 3; c >= 0; --c) {
            row->GetTiles(c)->Color = (code & 1u) ? Color : clWhite;
            code >>= 1;
        }
    }
}

int TStone::getStone() const {
    // A stone not (yet) sized 4 x 4 reads its missing tiles as clear bits.
    int code = 0;
    for (int r = 3; r >= 0; --r)
        for (int c = 0; c < 4; ++c) code = code * 2 + ((Valid(c, r) && GetCell(c, r)->Color == Color) ? 1 : 0);
    return code;
}

bool TStone::isStone(int col, int row) const {
    const std::int64_t c = static_cast<std::int64_t>(col) - Position.X;
    const std::int64_t r = static_cast<std::int64_t>(row) - Position.Y;
    if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount()) return false;
    return GetCell(static_cast<int>(c), static_cast<int>(r))->Color != clWhite;
}

void TStone::Assign(const TStone& stone) {
    const int code = stone.getStone();  // read first: `stone` may be this stone
    Position = stone.Position;
    Color = stone.Color;
    SetStone(code);
}

int RotatedCode(int binCode) {
    for (const auto& [from, to] : Rotations)
        if (from == binCode) return to;
    return binCode;
}

void TStone::Rotate() {
    const int code = getStone();
    const int turned = RotatedCode(code);
    if (turned != code) SetStone(turned);
}

}  // namespace vexo
