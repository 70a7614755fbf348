// A second run of a session's program that goes through the session's recorded history on an
// engine and a game world of its own: the debugger's questions and message points replay stretches
// of the past with it, and the live run, its history, its output and its game stay untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uRunFacts.h"
#include "uRunInputs.h"
#include "uVcSandbox.h"
#include "uVexoVM.h"

namespace vexo {

class TRunSession;
class TTimeline;

// The top-level statement (index into `tops`, their first instructions in order) that holds `pc`.
int TopStatementOf(const std::vector<int>& tops, int pc);

// What a snapshot of the history says without replaying: how often each function had been
// entered, which ones were under way, the program's top-level statement under way, and the
// changes the game world had counted.
struct TSnapshotFacts {
    long long step = 0;
    std::vector<std::uint64_t> entries;
    std::vector<std::uint8_t> active;
    int mainTop = -1;
    std::uint64_t worldChanges = 0;
};

// One step of a replay, handed over after it ran.
struct TReplayStep {
    long long step = 0;  // from 1
    TStepPoint before, after;
    TStepStart start;
    int segment = -1;  // the stretch of code it ran (TCodeFacts::Segment)
};

class TReplayObserver {
public:
    virtual ~TReplayObserver() = default;
    // Before step `step` runs; false stops the replay before it.
    virtual bool Before(long long /*step*/, const TStepPoint& /*point*/, TStepStart /*start*/) { return true; }
    // After it ran; false stops the replay after it.
    virtual bool After(const TReplayStep& /*step*/) { return true; }
};

class TRunReplay {
public:
    explicit TRunReplay(const TRunSession& session);
    ~TRunReplay();
    TRunReplay(const TRunReplay&) = delete;
    TRunReplay& operator=(const TRunReplay&) = delete;

    // Whether the replay can run; otherwise Why says in German why not.
    bool Ok() const { return ok; }
    const std::string& Why() const { return why; }
    // Whether it still belongs to the session's run as it stands (no new run, branch or thinning).
    bool Current() const;

    TCodeFacts& Facts() { return *facts; }
    const TCompiledEngine& Engine() const { return *vm; }
    const TSandboxBrixel& World() const { return *world; }
    TProgram& Program() { return *prog; }

    // The steps the replay stands after, and the newest one it can reach.
    long long Position() const { return position; }
    long long Last() const;
    // To the state after `step` steps; false where the history cannot go or a step went astray.
    bool GoTo(long long step);
    // On from the position up to `step`, each step shown to `observer`; false when a step did not
    // run as recorded (or `step` lies behind the position or beyond Last).
    bool Run(long long step, TReplayObserver& observer);

    std::size_t Snapshots() const;
    long long SnapshotStep(std::size_t i) const;
    // The newest snapshot at or before `step`.
    std::size_t SnapshotBefore(long long step) const;
    const TSnapshotFacts& FactsOf(std::size_t i);
    // The world's count of changes at snapshot i (read from the snapshot, nothing replayed).
    std::uint64_t WorldChangesAt(std::size_t i) const;
    const TWorldState* WorldAt(std::size_t i) const;
    // May the code of `function` (-1: the program's, within top-level statements [topFrom, topTo])
    // have run between snapshot i and snapshot i + 1?
    bool MayRun(std::size_t i, int function, int topFrom, int topTo);
    // The program's top-level statement that holds instruction `pc` of the program's code (its index).
    int TopOf(int pc) const { return TopStatementOf(mainTops, pc); }

private:
    class TClock;
    void restore(std::size_t i);
    bool runSteps(long long step, TReplayObserver* observer);

    const TRunSession& session;
    const TTimeline* timeline = nullptr;
    std::uint64_t layout = 0;
    bool ok = false;
    std::string why;
    std::vector<std::string> source;
    std::unique_ptr<TClock> clock;
    std::unique_ptr<TSandboxBrixel> world;
    std::unique_ptr<TProgram> prog;
    TCompiledEngine* vm = nullptr;
    std::unique_ptr<TCodeFacts> facts;
    std::vector<int> mainTops;  // the program's top-level statements (their first instructions)
    long long position = 0;
    bool astray = false;
    std::vector<std::unique_ptr<TSnapshotFacts>> snapshotFacts;
    // While Run observes: the step under way and the point before it.
    TReplayObserver* observing = nullptr;
    long long observedStep = 0;
    long long batchEnd = 0;
    TStepPoint before;
    bool stopObserved = false;
};


}  // namespace vexo
