// The debugger's questions about a run's past ("Woher kommt das?"), answered exactly from the
// session's history: where a variable got its value (and, asked again on what that statement read,
// the chain back), which step last changed a board cell or a score display, which step printed a
// message, and how an if / elseif / while condition came out the last times it was evaluated.
//
// Steps count from 1; "at step S" means the state after S steps, as TRunSession::GoToStep(S) shows
// it. Lines are 0-based. The questions replay on an engine of their own (TRunReplay): the live run,
// its history, output and game are left as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "uRunFacts.h"
#include "uTile.h"
#include "uVcSandbox.h"

namespace vexo {

class TRunSession;
class TRunReplay;

// A variable of one frame. A function has at most one call under way, so a slot names the frame.
struct TVarRef {
    int slot = -1;
    std::string name;  // "name" in the program, "funktion.name" in a function
};

// A value a statement read, and where to ask further ("…und dieser?": Origin(var, askAt)).
struct TReadValue {
    TVarRef var;
    std::string value;  // as the variable view shows it
    long long step = 0;   // the step that read it
    long long askAt = 0;  // the value is the one the variable had after this step
    // Its value flows into the value asked about (otherwise the statement only read it on the way,
    // e.g. for a call's argument or a condition).
    bool flows = false;
    // The value a user function returned: `var` is that function's `result`.
    std::string call;
};

// Where a variable's value came from: the step that last gave it its value.
struct TOrigin {
    TWriteKind kind = TWriteKind::assigned;
    long long step = 0;  // GoToStep(step - 1) shows the statement about to run, GoToStep(step) its effect
    int line = -1;
    std::string statement;
    TVarRef var;
    std::string value;
    // parameter, callStart, refBack: the function called; refBuiltin: the built-in.
    std::string function;
    std::vector<TReadValue> reads;
};

// What last changed a board cell.
enum class TCellCause : std::uint8_t { start, landed, rowDeleted, init };
struct TCellOrigin {
    TCellCause cause = TCellCause::start;
    long long step = 0;  // 0: the cell is as the run began
    int line = -1;
    std::string statement;
    TColor before = clWhite, after = clWhite;
    int deletedRow = -1;                          // rowDeleted: the row the program deleted
    std::vector<std::pair<int, int>> stoneCells;  // landed: the stone's cells (column, row)
    TColor stoneColor = clWhite;
};

// The step that last changed a score display, or printed a message: the statement and what it read.
struct TStepOrigin {
    long long step = 0;  // 0: as the run began
    int line = -1;
    std::string statement;
    std::string before, after;  // a score's value before and after the step
    std::vector<TReadValue> reads;
};

// One evaluation of a condition ("Warum nicht?").
struct TEvaluation {
    long long step = 0;
    bool outcome = false;
    std::vector<TReadValue> reads;
};

class TRunQueries {
public:
    explicit TRunQueries(const TRunSession& session);
    ~TRunQueries();

    // ---- variables ------------------------------------------------------------------------------
    // A variable by name at `step`: "name" (innermost frame first, then the program) or
    // "funktion.name". False with the German reason.
    bool FindVariable(const std::string& name, long long step, TVarRef& out, std::string& why);
    // "Woher kommt dieser Wert?": the step at or before `step` that last gave `var` its value.
    bool Origin(const TVarRef& var, long long step, TOrigin& out, std::string& why);
    // The chain back from `var` at `step`: each link's origin, then the origin of the read that
    // flows into it and was given its value last (the freshest), up to `maxLinks` links; it ends
    // where a statement read no variable.
    bool Chain(const TVarRef& var, long long step, int maxLinks, std::vector<TOrigin>& out, std::string& why);

    // ---- the game and the output ----------------------------------------------------------------
    bool CellOrigin(int col, int row, long long step, TCellOrigin& out, std::string& why);
    bool ScoreOrigin(TScoreKind score, long long step, TStepOrigin& out, std::string& why);
    // The statement of the step that printed a message (TRunSession::Messages gives each step).
    bool MessageOrigin(long long messageStep, TStepOrigin& out, std::string& why);

    // ---- conditions ------------------------------------------------------------------------------
    // "Warum nicht?": the newest `count` evaluations at or before `step` of the condition of the
    // if / elseif / while statement on `line`, newest first.
    bool Evaluations(int line, long long step, int count, std::vector<TEvaluation>& out, std::string& why);

    // ---- ahead of the questions ------------------------------------------------------------------
    // Work a front end lets run while it is idle (a timer once the run is paused or over): the
    // stretches between snapshots are replayed once, newest first, and what they show is kept, so
    // that a question later needs no long replay. About `maxSteps` replayed steps a call at most (at
    // least one stretch); true while there is more to do. The questions answer the same without it.
    bool Prepare(long long maxSteps);

    // The replay the questions run on (also for the benchmark and the tests).
    TRunReplay* Replay(std::string& why);

private:
    struct TScan;
    struct TInstance;
    bool ready(std::string& why);
    bool checkStep(long long step, std::string& why);
    bool varAt(const TVarRef& var, long long step, std::string& why);
    long long lastWrite(int slot, long long step);
    long long lastChange(std::uint64_t stamp, long long step);
    const TScan& scan(std::size_t interval, long long to);
    bool mayWrite(int slot, std::size_t interval);
    long long entryStep(int function, std::uint64_t count, long long before);
    bool instance(long long step, TInstance& out);
    void readsOf(const TInstance& inst, const std::vector<TSlotRead>& sources, std::vector<TReadValue>& out);
    std::string statementOfStep(const TInstance& inst, int& line);
    void evaluationSteps(int jump, long long step, int count, std::vector<long long>& out);

    const TRunSession& session;
    std::unique_ptr<TRunReplay> replay;
    std::vector<std::unique_ptr<TScan>> scans;  // per interval between two snapshots, once scanned
    std::unique_ptr<TScan> partial;             // the stretch up to a step inside an interval
    std::size_t scanBytes = 0;
};

// The texts `vexo run --woher` prints: "Schritt S, Zeile Z: NAME = WERT" with what follows the
// value for a parameter, a `ref` and the rest (see FormatOrigin in the .cpp).
std::string FormatOrigin(const TOrigin& o);

}  // namespace vexo
