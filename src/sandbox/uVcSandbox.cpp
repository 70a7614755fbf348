// The game sandbox: its 22 built-ins and the operations behind them.
#include "uVcSandbox.h"

#include <chrono>
#include <string_view>
#include <unordered_map>

#include "uTickCount.h"

namespace vexo {

// Runs a falling-stone game world on behalf of a VexoCode program: a board, the stone in play, a
// trial copy of it, a preview, the scores and the last key. DoAddFunctions registers the
// built-ins; a call then arrives either as numbers in FastCall or as texts in DoFunctionBin, and
// both end in the same operations. Operations that alter the board bracket the change with
// keepCells and countCellChanges, which stamp altered cells from a counter shared with the scores.
// A program moves vStone, tests it with stone and field, then commits or rolls back. SaveState and
// RestoreState copy the world out and back.
const std::array<TStoneKind, 7> StoneKinds{{
    {'I', 0x2222, 0xFFFF00},
    {'J', 0x0740, 0xFF0000},
    {'L', 0x0710, 0x0080FF},
    {'O', 0x0660, 0x00FFFF},
    {'S', 0x0630, 0x00FF00},
    {'T', 0x0720, 0x800080},
    {'Z', 0x0360, 0x0000FF},
}};

namespace {

// The built-ins in registration order; the dispatch switches on the index.
enum BinId {
    bInit, bNextStone, bActionDown, bActionLeft, bActionRight, bActionRotate, bCommitAction,
    bRollbackAction, bStone, bField, bDeleteRow, bSetPoints, bSetLines, bSetLevel, bFlushKey,
    bZWidth, bZHeight, bZPosX, bZPosY, bKLast, bZTicks, bRandom
};

// The keys are string_views on literals, which live as long as the process. A name must be spelled
// here exactly as in DoAddFunctions: without a match the built-in gets no shortcut and
// DoFunctionBin leaves it unhandled.
const std::unordered_map<std::string_view, BinId>& BinIds() {
    static const std::unordered_map<std::string_view, BinId> ids{
        {"init", bInit},           {"nextStone", bNextStone},   {"actionDown", bActionDown},
        {"actionLeft", bActionLeft}, {"actionRight", bActionRight}, {"actionRotate", bActionRotate},
        {"commitAction", bCommitAction}, {"rollbackAction", bRollbackAction}, {"stone", bStone},
        {"field", bField},         {"deleteRow", bDeleteRow},   {"setPoints", bSetPoints},
        {"setLines", bSetLines},   {"setLevel", bSetLevel},     {"flushKey", bFlushKey},
        {"zWidth", bZWidth},       {"zHeight", bZHeight},       {"zPosX", bZPosX},
        {"zPosY", bZPosY},         {"kLast", bKLast},           {"zTicks", bZTicks},
        {"random", bRandom},
    };
    return ids;
}

// An integer argument; a missing or non-integer text raises the conversion fault before the
// built-in changes anything.
int IntParam(const TStringList& params, size_t i) { return StrToInt(i < params.size() ? params[i] : std::string()); }

// The cast keeps the low 32 bits of the tick count, the part that changes fastest.
std::uint32_t ClockSeed() {
    return static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace

// seed_ is declared before generator in the class, so it is already set when the generator is
// built from it. Swapping the two declarations would seed from an uninitialized value.
TSandboxBrixel::TSandboxBrixel() : seed_(ClockSeed()), generator(seed_) {
    Stone.SetSize(4, 4);
    vStone.SetSize(4, 4);
    preview.SetSize(4, 4);
}

TSandboxBrixel::~TSandboxBrixel() = default;

std::string TSandboxBrixel::Caption() const { return "BrixelBuilder - Sandbox"; }

std::string TSandboxBrixel::Debug() const { return "BrixelBuilder - keine Debug-Ausgabe"; }

void TSandboxBrixel::setStd() {}

void TSandboxBrixel::DoRefresh() {
    if (OnRefresh) OnRefresh(this);
}

// Bad sizes are reported and corrected rather than refused: init(0, 5000) sends two warnings and
// builds a board 1 wide and 1000 high. Scores, last key and random generator keep their values.
void TSandboxBrixel::init(int cols, int rows) {
    if (cols <= 0) {
        SendMsg("Funktion init: Parameter cols muss größer 0 sein!", mkWarning);
        cols = 1;
    }
    if (rows <= 0) {
        SendMsg("Funktion init: Parameter rows muss größer 0 sein!", mkWarning);
        rows = 1;
    }
    // A board of millions of cells would exhaust the memory of the whole environment.
    if (cols > MaxSide) {
        SendMsg("Funktion init: Parameter cols darf höchstens " + std::to_string(MaxSide) + " sein!", mkWarning);
        cols = MaxSide;
    }
    if (rows > MaxSide) {
        SendMsg("Funktion init: Parameter rows darf höchstens " + std::to_string(MaxSide) + " sein!", mkWarning);
        rows = MaxSide;
    }
    // The old colours must be copied before SetSize and Init touch the board, because
    // countCellChanges compares against them.
    keepCells();
    Field.SetSize(cols, rows);
    Field.Init();
    countCellChanges();
    Stone.Init();
    preview.Init();
    vStone.Init();
    // From here zTicks counts anew. The mark is kept in the clock object, not in the sandbox.
    iClock->SetStartMark(iClock->Read());
    DoRefresh();
}

// Moves the stones one place along: Stone is merged into the board, preview becomes Stone, and a
// newly drawn kind becomes preview. A kind drawn in one call is therefore in play after the next.
void TSandboxBrixel::nextStone() {
    // Only a stone with tiles lands (the very first call brings the first stone in).
    bool lands = false;
    for (int r = 0; r < Stone.RowCount(); ++r)
        for (int c = 0; c < Stone.ColCount(); ++c) lands = lands || Stone.GetCell(c, r)->Color != clWhite;
    keepCells();
    Field.AddStone(Stone);
    countCellChanges();
    // Raised after the board has taken the stone and its changes are counted, but before Stone is
    // overwritten, so a handler still finds the landed stone there.
    if (lands) raise(TRunEvent::stoneLanded);
    Stone.Assign(preview);
    // Integer division: a board 10 wide gives X = 4, one 11 wide also gives 4, and one 1 wide
    // gives -1.
    Stone.Position.X = zWidth() / 2 - 1;
    // The stone with code 0x2222, the I, keeps the Y it has after Assign; the others start one row
    // higher than the board's first row.
    if (Stone.getStone() != 0x2222) Stone.Position.Y = -1;
    vStone.Assign(Stone);
    // getRandom(7) returns 0 to 6, so the index stays inside StoneKinds. Reordering that table
    // changes which game a given seed produces.
    const TStoneKind& kind = StoneKinds[static_cast<size_t>(getRandom(static_cast<int>(StoneKinds.size())))];
    preview.Color = kind.color;
    preview.SetStone(kind.binCode);
    DoRefresh();
    raise(TRunEvent::stoneNew);
}

// Moves the trial stone without testing for walls or tiles; actionLeft, actionRight and
// actionRotate work the same way. The program checks the new place itself and then calls
// commitAction or rollbackAction. Stone is untouched until a commit.
void TSandboxBrixel::actionDown() {
    vStone.Position.Y += 1;
    DoRefresh();
}

void TSandboxBrixel::actionLeft() {
    vStone.Position.X -= 1;
    DoRefresh();
}

void TSandboxBrixel::actionRight() {
    vStone.Position.X += 1;
    DoRefresh();
}

void TSandboxBrixel::actionRotate() {
    vStone.Rotate();
    DoRefresh();
}

void TSandboxBrixel::commitAction() {
    Stone.Assign(vStone);
    DoRefresh();
}

void TSandboxBrixel::rollbackAction() {
    vStone.Assign(Stone);
    DoRefresh();
}

// Takes coordinates inside the stone, without its position, and reads places outside as empty. To
// test for a collision, a program pairs stone(c, r) with field(zPosX + c, zPosY + r). Valid comes
// first so that GetCell is not asked for a cell that does not exist.
bool TSandboxBrixel::getStone(int col, int row) const {
    return vStone.Valid(col, row) && vStone.GetCell(col, row)->Color != clWhite;
}

// Outside counts as filled, so walls and floor need no test of their own. This includes the rows
// above the board: field(4, -1) is true.
bool TSandboxBrixel::getField(int col, int row) const {
    return !Field.Valid(col, row) || Field.GetCell(col, row)->Color != clWhite;
}

// The event is raised on each call, even if no cell changed colour; the change counter moves only
// when one did.
void TSandboxBrixel::deleteRow(int row) {
    keepCells();
    Field.DelRow(row);
    countCellChanges();
    DoRefresh();
    raise(TRunEvent::rowDeleted);
}

// A range of 0 or less returns without drawing, so it leaves the random sequence where it was.
// Other calls may draw more than once.
int TSandboxBrixel::getRandom(int range) {
    if (range <= 0) return 0;
    // Rejection keeps every value equally likely and the sequence the same on every platform.
    const std::uint32_t r = static_cast<std::uint32_t>(range);
    // The highest draw accepted, chosen so that the accepted values divide evenly by r. For r = 7,
    // 2^32 % 7 is 4 and the limit is 4294967291; the four values above it are drawn again. For r =
    // 8 the remainder is 0 and nothing is rejected. Fewer than r values are ever rejected, under
    // half of them all, so the loop ends quickly.
    const std::uint32_t limit = static_cast<std::uint32_t>(0xFFFFFFFFull - (0x100000000ull % r));
    std::uint32_t x;
    do x = static_cast<std::uint32_t>(generator());
    while (x > limit);
    return static_cast<int>(x % r);
}

// Copies the board's colours row by row into cellsBefore, the order in which countCellChanges
// walks. Call it directly before a change and countCellChanges directly after.
void TSandboxBrixel::keepCells() {
    cellsBefore.clear();
    for (int r = 0; r < Field.RowCount(); ++r)
        for (int c = 0; c < Field.ColCount(); ++c) cellsBefore.push_back(Field.GetCell(c, r)->Color);
}

// Stamps the cells whose colour differs from the copy made by keepCells. All cells altered by one
// operation share one number: with changes at 5 and two cells altered, both get 6 and changes
// becomes 6. If none differ, it stays at 5.
void TSandboxBrixel::countCellChanges() {
    const auto cells = static_cast<std::size_t>(Field.ColCount()) * static_cast<std::size_t>(Field.RowCount());
    // A board of another size is a new board: every cell of it counts as changed.
    const bool resized = cells != cellsBefore.size() || cells != cellChanges.size();
    // The second size test also catches the first count ever made, when cellChanges is still empty
    // although the board kept its size.
    if (resized) cellChanges.assign(cells, 0);
    std::uint64_t now = 0;
    std::size_t i = 0;
    for (int r = 0; r < Field.RowCount(); ++r)
        for (int c = 0; c < Field.ColCount(); ++c, ++i) {
            if (!resized && Field.GetCell(c, r)->Color == cellsBefore[i]) continue;
            // The number is taken at the first difference found. 0 can mark "not taken yet"
            // because the incremented counter is at least 1.
            if (now == 0) now = ++changes;
            cellChanges[i] = now;
        }
}

std::uint64_t TSandboxBrixel::CellChange(int col, int row) const {
    if (!Field.Valid(col, row)) return 0;
    // Same row-by-row index as in countCellChanges: column 3, row 2 on a board 10 wide is 23. The
    // size test below covers a board on which nothing has been counted yet.
    const auto i = static_cast<std::size_t>(row) * static_cast<std::size_t>(Field.ColCount()) + static_cast<std::size_t>(col);
    return i < cellChanges.size() ? cellChanges[i] : 0;
}

// Reading and start mark come from the same clock, so setClock exchanges both together.
int TSandboxBrixel::zTicks() const { return static_cast<std::int32_t>(iClock->Read() - iClock->StartMark()); }

namespace {

// Serves the board and, through saveStone, the stones. The colour order must match restoreCells,
// which reads them back by a running index.
TGameState::TCells saveCells(const TField& f) {
    TGameState::TCells c;
    c.cols = f.ColCount();
    c.rows = f.RowCount();
    c.colors.reserve(static_cast<std::size_t>(c.cols) * static_cast<std::size_t>(c.rows));
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.cols; ++col) c.colors.push_back(f.GetCell(col, r)->Color);
    return c;
}

// Resizes only when the dimensions differ. Each cell is then overwritten, so it does not matter
// what SetSize leaves in them. colors must hold cols * rows entries.
void restoreCells(TField& f, const TGameState::TCells& c) {
    if (f.ColCount() != c.cols || f.RowCount() != c.rows) f.SetSize(c.cols, c.rows);
    std::size_t i = 0;
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.cols; ++col) f.GetCell(col, r)->Color = c.colors[i++];
}

TGameState::TCells saveStone(const TStone& s) {
    TGameState::TCells c = saveCells(s);
    c.color = s.Color;
    c.position = s.Position;
    return c;
}

void restoreStone(TStone& s, const TGameState::TCells& c) {
    restoreCells(s, c);
    s.Color = c.color;
    s.Position = c.position;
}

}  // namespace

// The generator is copied along with the seed, since the seed alone would restart the sequence at
// its first draw. cellsBefore is left out because it matters only between keepCells and
// countCellChanges.
TGameState TSandboxBrixel::SaveState() const {
    TGameState g;
    g.field = saveCells(Field);
    g.stone = saveStone(Stone);
    g.vStone = saveStone(vStone);
    g.preview = saveStone(preview);
    g.lKey = lKey;
    g.level = level;
    g.points = points;
    g.lines = lines;
    g.seed = seed_;
    g.generator = generator;
    g.clockMark = iClock->StartMark();
    g.changes = changes;
    g.cellChanges = cellChanges;
    g.scoreChanges = scoreChanges;
    return g;
}

// Writes the scores directly instead of through setPoints and its siblings, so going back raises
// no events and counts no changes. The counters return to their saved values together with the
// cells they describe. The view is refreshed once, when the whole world is consistent again.
void TSandboxBrixel::RestoreState(const TGameState& g) {
    restoreCells(Field, g.field);
    restoreStone(Stone, g.stone);
    restoreStone(vStone, g.vStone);
    restoreStone(preview, g.preview);
    lKey = g.lKey;
    level = g.level;
    points = g.points;
    lines = g.lines;
    seed_ = g.seed;
    generator = g.generator;
    iClock->SetStartMark(g.clockMark);
    changes = g.changes;
    cellChanges = g.cellChanges;
    scoreChanges = g.scoreChanges;
    DoRefresh();
}

std::unique_ptr<TWorldState> TSandboxBrixel::SaveWorld() const { return std::make_unique<TGameState>(SaveState()); }

void TSandboxBrixel::RestoreWorld(const TWorldState& state) {
    if (const auto* g = dynamic_cast<const TGameState*>(&state)) RestoreState(*g);
}

// Leaves a preview that was already drawn as it is, so for a repeatable game seed before the first
// nextStone.
void TSandboxBrixel::seedRandom(std::uint32_t seed) {
    seed_ = seed;
    generator.seed(seed);
}

void TSandboxBrixel::DoAddFunctions(TProgram& prog) {
    // The base goes first and adds `message`, which stays on the text road because BinIds does not
    // know it.
    TVexoSandBox::DoAddFunctions(prog);
    auto params = [](auto... p) {
        // Builds the list of int parameters from their names; the comma fold runs left to right,
        // so they keep the order written.
        TParams list;
        (list.push_back(NewParam(p, TType::int_)), ...);
        return list;
    };
    using T = TType;
    AddBinFunction(prog, "init", T::void_, params("cols", "rows"), "setzt die Spielfeldgrösse");
    AddBinFunction(prog, "nextStone", T::void_, "setzt einen neuen Stein und ermittelt eine neue Vorschau");
    AddBinFunction(prog, "actionDown", T::void_, "bewegt den virtuellen Stein nach unten");
    AddBinFunction(prog, "actionLeft", T::void_, "bewegt den virtuellen Stein nach links");
    AddBinFunction(prog, "actionRight", T::void_, "bewegt den virtuellen Stein nach rechts");
    AddBinFunction(prog, "actionRotate", T::void_, "rotiert den virtuellen Stein");
    AddBinFunction(prog, "commitAction", T::void_, "macht den virtuellen Stein zum Spielstein");
    AddBinFunction(prog, "rollbackAction", T::void_, "macht den Spielstein zum virtuellen Stein");
    AddBinFunction(prog, "stone", T::bool_, params("col", "row"),
                   "gibt zurück ob die Zelle des virtuellen Steins gefüllt ist");
    AddBinFunction(prog, "field", T::bool_, params("col", "row"), "gibt zurück ob die Zelle des Spielfelds gefüllt ist");
    AddBinFunction(prog, "deleteRow", T::void_, params("row"), "löscht eine Zeile und lässt alle oberen Steine nachrücken");
    AddBinFunction(prog, "setPoints", T::void_, params("count"), "setzt die Punkteanzeige");
    AddBinFunction(prog, "setLines", T::void_, params("count"), "setzt die Linienanzeige");
    AddBinFunction(prog, "setLevel", T::void_, params("count"), "setzt die Levelanzeige");
    AddBinFunction(prog, "flushKey", T::void_, "leert den Tastatur-Puffer");
    AddBinFunction(prog, "zWidth", T::int_, "Breite des Feldes");
    AddBinFunction(prog, "zHeight", T::int_, "Höhe des Feldes");
    AddBinFunction(prog, "zPosX", T::int_, "X-Position des virtuellen Steins");
    AddBinFunction(prog, "zPosY", T::int_, "Y-Position des virtuellen Steins");
    AddBinFunction(prog, "kLast", T::key, "letzter Tastendruck");
    AddBinFunction(prog, "zTicks", T::int_, "Anzahl der vergangenen Millisekunden seit Spielstart");
    AddBinFunction(prog, "random", T::int_, params("range"), "gibt eine Zufallszahl im Bereich 0 <= X < range zurück");
    // Each built-in also gets its shortcut on values, which skips the texts.
    TFunctionList& list = prog.FunctionList();
    for (int i = 0; i < list.Count(); ++i) {
        // The list may also hold functions that are not built-ins; the cast skips those.
        auto* bin = dynamic_cast<TFunctionBin*>(list.GetItems(i));
        if (!bin) continue;
        const auto it = BinIds().find(bin->Name());
        if (it == BinIds().end()) continue;
        const int id = it->second;
        // The closure keeps a pointer to this sandbox, which must therefore outlive any use of the
        // shortcut.
        bin->fast = [this, id](const std::int32_t* args, int argc, TBinResult& result) {
            return FastCall(id, args, argc, result);
        };
    }
}

// Returning false means nothing has been done: neither the world nor result has changed, so the
// call can still be made through the texts. Argument counts are therefore checked before an
// operation runs.
bool TSandboxBrixel::FastCall(int id, const std::int32_t* args, int argc, TBinResult& result) {
    auto give = [&result](TBinResult::Kind kind, std::int32_t value) {
        result.kind = kind;
        result.value = value;
        return true;
    };
    switch (id) {
        case bStone:
            if (argc != 2) return false;
            return give(TBinResult::bool_, getStone(args[0], args[1]));
        case bField:
            if (argc != 2) return false;
            return give(TBinResult::bool_, getField(args[0], args[1]));
        case bZWidth: return give(TBinResult::int_, zWidth());
        case bZHeight: return give(TBinResult::int_, zHeight());
        case bZPosX: return give(TBinResult::int_, zPosX());
        case bZPosY: return give(TBinResult::int_, zPosY());
        case bZTicks: return give(TBinResult::int_, zTicks());
        // Reading the key here raises keyDelivered when one is set, just as on the text road.
        case bKLast: return give(TBinResult::key, kLast());
        case bRandom:
            if (argc != 1) return false;
            return give(TBinResult::int_, getRandom(args[0]));
        case bDeleteRow:
        case bSetPoints:
        case bSetLines:
        case bSetLevel:
            if (argc != 1) return false;
            if (id == bDeleteRow) deleteRow(args[0]);
            else if (id == bSetPoints) setPoints(args[0]);
            else if (id == bSetLines) setLines(args[0]);
            else setLevel(args[0]);
            break;
        default:
            if (!runAction(id)) return false;  // init: the text road
    }
    return give(TBinResult::none, 0);
}

// Shared by FastCall and DoFunctionBin, so an action listed here works on both roads. It returns
// false without side effects for other ids.
bool TSandboxBrixel::runAction(int id) {
    switch (id) {
        case bNextStone: nextStone(); return true;
        case bActionDown: actionDown(); return true;
        case bActionLeft: actionLeft(); return true;
        case bActionRight: actionRight(); return true;
        case bActionRotate: actionRotate(); return true;
        case bCommitAction: commitAction(); return true;
        case bRollbackAction: rollbackAction(); return true;
        case bFlushKey: flushKey(); return true;
        default: return false;
    }
}

void TSandboxBrixel::DoFunctionBin(const std::string& name, TStringList& params, std::string& result,
                                   bool& handled) {
    // The base clears result and handles `message`; for any other name it resets handled and the
    // lookup below decides.
    TVexoSandBox::DoFunctionBin(name, params, result, handled);
    if (handled) return;
    const auto& ids = BinIds();
    const auto it = ids.find(name);
    if (it == ids.end()) {
        handled = false;
        return;
    }
    handled = true;
    if (runAction(it->second)) return;
    switch (it->second) {
        case bInit: {
            // Both texts are converted before init runs, so a bad second argument leaves the board
            // as it was.
            const int cols = IntParam(params, 0), rows = IntParam(params, 1);
            init(cols, rows);
            break;
        }
        case bStone: {
            const int col = IntParam(params, 0), row = IntParam(params, 1);
            result = BoolToValue(getStone(col, row));
            break;
        }
        case bField: {
            const int col = IntParam(params, 0), row = IntParam(params, 1);
            result = BoolToValue(getField(col, row));
            break;
        }
        case bDeleteRow: deleteRow(IntParam(params, 0)); break;
        case bSetPoints: setPoints(IntParam(params, 0)); break;
        case bSetLines: setLines(IntParam(params, 0)); break;
        case bSetLevel: setLevel(IntParam(params, 0)); break;
        case bZWidth: result = IntToValue(zWidth()); break;
        case bZHeight: result = IntToValue(zHeight()); break;
        case bZPosX: result = IntToValue(zPosX()); break;
        case bZPosY: result = IntToValue(zPosY()); break;
        case bKLast: result = KeyToValue(kLast()); break;
        case bZTicks: result = IntToValue(zTicks()); break;
        case bRandom: result = IntToValue(getRandom(IntParam(params, 0))); break;
        default: break;  // the actions, run above
    }
}

}  // namespace vexo
