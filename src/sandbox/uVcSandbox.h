// The game sandbox: board, falling stone, virtual stone, preview, last key and score displays,
// offered to a VexoCode program as 22 built-in functions. It applies no rule of its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "uTickCount.h"
#include "uTile.h"
#include "uVexoSandbox.h"

namespace vexo {

// The three score displays.
enum class TScoreKind : std::uint8_t { points, rows, level };

// One of the seven stones that enter the game.
struct TStoneKind {
    char name;
    int binCode;
    TColor color;
};
// In the order of the random index.
extern const std::array<TStoneKind, 7> StoneKinds;

// Everything of the game world a run changes, copied out and put back as a whole.
struct TGameState final : TWorldState {
    struct TCells {
        int cols = 0, rows = 0;
        std::vector<TColor> colors;
        TColor color = clBlack;
        TPoint position;
    };
    TCells field, stone, vStone, preview;
    TKey lKey = kNone;
    std::int32_t level = 0, points = 0, lines = 0;
    std::uint32_t seed = 0;
    std::mt19937 generator;
    std::uint32_t clockMark = 0;
    // The change counts of TSandboxBrixel (Changes, CellChange, ScoreChange).
    std::uint64_t changes = 0;
    std::vector<std::uint64_t> cellChanges;
    std::array<std::uint64_t, 3> scoreChanges{};
    // Bytes held.
    std::size_t Size() const override {
        return sizeof(*this) + (field.colors.capacity() + stone.colors.capacity() + vStone.colors.capacity() +
                                preview.colors.capacity()) * sizeof(TColor) +
               cellChanges.capacity() * sizeof(std::uint64_t);
    }
};

class TSandboxBrixel : public TVexoSandBox {
public:
    TSandboxBrixel();
    ~TSandboxBrixel() override;

    std::string Caption() const override;
    std::string Debug() const override;
    void setStd() override;

    // Called after every change the board view must show.
    std::function<void(TSandboxBrixel* sender)> OnRefresh;
    // Called when something happens in the game world a debugger can halt on.
    std::function<void(TRunEvent event)> OnEvent;

    TField Field;
    // The falling stone, in board coordinates.
    TStone Stone;
    // The program's tool: moved and turned freely, then committed or rolled back.
    TStone vStone;
    // The next stone; its position stays (0, 0).
    TStone preview;
    std::int32_t level = 0;
    std::int32_t points = 0;
    std::int32_t lines = 0;

    void init(int cols, int rows);
    void nextStone();
    void actionDown();
    void actionLeft();
    void actionRight();
    void actionRotate();
    void commitAction();
    void rollbackAction();
    // The virtual stone's own cells, 0..3 each.
    bool getStone(int col, int row) const;
    // Board cells; every position outside the board reads as filled.
    bool getField(int col, int row) const;
    void deleteRow(int row);
    void setPoints(int count) { setScore(points, count, TRunEvent::pointsChanged, TScoreKind::points); }
    void setLines(int count) { setScore(lines, count, TRunEvent::rowsChanged, TScoreKind::rows); }
    void setLevel(int count) { setScore(level, count, TRunEvent::levelChanged, TScoreKind::level); }
    void flushKey() { lKey = kNone; }
    // The key the learner pressed last; the program reads it with kLast.
    void PressKey(TKey key) override { lKey = key; }
    // The last key as the game values show it (reading it delivers nothing to the program).
    TKey LastKey() const { return lKey; }
    int zWidth() const { return Field.ColCount(); }
    int zHeight() const { return Field.RowCount(); }
    int zPosX() const { return vStone.Position.X; }
    int zPosY() const { return vStone.Position.Y; }
    // The last key; reading a pressed one delivers it to the program.
    TKey kLast() const {
        if (lKey != kNone) raise(TRunEvent::keyDelivered);
        return lKey;
    }
    // 0 <= X < range, uniform; 0 for a range of 0 or less.
    int getRandom(int range);
    // Milliseconds since the last init.
    int zTicks() const;

    TGameState SaveState() const;
    // Puts a saved state back and shows it.
    void RestoreState(const TGameState& state);
    std::unique_ptr<TWorldState> SaveWorld() const override;
    void RestoreWorld(const TWorldState& state) override;

    // The clock zTicks reads (null: the calling thread's); the caller keeps it alive.
    void setClock(TTickClock* clock) { iClock = clock ? clock : &ThreadTickClock(); }

    // Restarts the random generator; equal seeds give equal games.
    void seedRandom(std::uint32_t seed);
    // The seed the generator last started with: the one drawn from the clock at construction
    // until seedRandom sets another.
    std::uint32_t Seed() const { return seed_; }

    // For questions about a run's past: the changes of board cells and score displays counted so
    // far, and the count a cell or display had reached when it changed last (0: not since the world
    // was made). A history compares these between its snapshots to find a change without replaying.
    std::uint64_t Changes() const { return changes; }
    std::uint64_t CellChange(int col, int row) const;
    std::uint64_t ScoreChange(TScoreKind score) const { return scoreChanges[static_cast<std::size_t>(score)]; }

    // The largest board side init accepts; larger requests are cut to it with a warning.
    static constexpr int MaxSide = 1000;

protected:
    void DoAddFunctions(TProgram& prog) override;
    void DoFunctionBin(const std::string& name, TStringList& params, std::string& result, bool& handled) override;

private:
    void DoRefresh();
    // The built-in `id` on numbers (see TFunctionBinFast).
    bool FastCall(int id, const std::int32_t* args, int argc, TBinResult& result);
    // Runs the built-in `id` if it is one without arguments and result; false for any other.
    bool runAction(int id);
    void raise(TRunEvent e) const {
        if (OnEvent) OnEvent(e);
    }
    void setScore(std::int32_t& score, int count, TRunEvent e, TScoreKind kind) {
        const bool changed = score != count;
        score = count;
        if (!changed) return;
        scoreChanges[static_cast<std::size_t>(kind)] = ++changes;
        raise(e);
    }
    // Counts the cells that differ from `before` (the board's colours row by row) as changed.
    void countCellChanges();
    void keepCells();

    std::uint32_t seed_;
    std::mt19937 generator;
    TKey lKey = kNone;
    TTickClock* iClock = &ThreadTickClock();
    std::uint64_t changes = 0;
    std::vector<std::uint64_t> cellChanges;  // row by row, as the board
    std::array<std::uint64_t, 3> scoreChanges{};
    std::vector<TColor> cellsBefore;
};

}  // namespace vexo
