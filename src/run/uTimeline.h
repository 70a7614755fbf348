// The history of a run, for going back in it: snapshots of the program and of the sandbox's world at
// spaced steps, and the inputs that make every step between two snapshots repeat exactly (the keys
// with the step they came before, every reading of the clock). Going to a step restores the nearest
// snapshot at or before it and runs the steps between again with the recorded inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "uRunInputs.h"
#include "uVexoSandbox.h"
#include "uVexoVM.h"

namespace vexo {

// What a mark on the timeline stands for.
enum class TMarkKind : std::uint8_t { rowDeleted, stoneLanded, error };

class TTimeline {
public:
    // `budget`: the bytes the snapshots may take; beyond it every second one goes and the spacing
    // doubles, so that a run of hours keeps a bounded history.
    // `spacing`: the steps between two snapshots at first.
    explicit TTimeline(std::size_t budget = std::size_t{24} << 20, long long spacing = 65536);
    ~TTimeline();

    // A new history, before the first step of the run. The run's inputs are kept in `inputs` (a run
    // session keeps them for its recording too) or, without it, in the timeline itself; readings
    // taken before this call (the game's start mark) stay before the first step.
    void Start(TCompiledEngine& vm, TVexoSandBox& world, TRunInputs* inputs = nullptr);
    // The live run's inputs, as they come: a key delivered before step `step`, a clock reading.
    void Key(long long step, TKey key);
    void Tick(std::uint32_t value);
    // After the live run's step `step` (from 1): takes a snapshot when one is due.
    void Stepped(long long step);
    // Something worth a mark on the timeline happened in step `step`. The newest kMaxMarks are
    // kept (a program that lands stones in a tight loop makes millions).
    void Mark(long long step, TMarkKind kind);
    static constexpr std::size_t kMaxMarks = 100000;

    // The steps recorded so far, and the step the program and game stand at now.
    long long Last() const { return last; }
    long long Position() const { return position; }
    // The run goes on live from the current step: what the history held after it is dropped (new
    // key presses make a new history from here).
    void Branch();
    // Brings program and game to the state after `step` steps (0: before the first). The steps in
    // between run again through `run`, which must run exactly `count` steps with the window's
    // output held back and return how many it ran; the recorded keys are put in place before their
    // steps and the clock reads the recorded values. False when `step` is beyond the history or a
    // step does not run again as recorded.
    using TRunSteps = std::function<long long(long long count)>;
    bool Seek(long long step, const TRunSteps& run);
    // While Seek runs the steps again: the clock reading to hand out (the host's tick source asks).
    std::uint32_t ReplayTick();
    bool Replaying() const { return replaying; }
    // The newest clock reading the program had taken at the current step; false before its first.
    bool LastTick(std::uint32_t& value) const { return reader.Last(value); }
    // Where the current step stands in the clock readings.
    TTickPos TickPosition() const { return reader.Position(); }

    const TRunInputs& Inputs() const { return *inputs; }
    const std::map<long long, TKey>& Keys() const { return inputs->keys; }
    const std::multimap<long long, TMarkKind>& Marks() const { return marks; }
    // Changes whenever the marks do, and differs between any two timelines' marks.
    std::uint64_t MarkVersion() const { return markVersion; }
    // Run-length coded clock readings, as a recording holds them.
    const TTickRuns& Ticks() const { return inputs->ticks; }
    // Bytes the history holds (snapshots, readings, keys, marks).
    std::size_t Bytes() const;
    std::size_t SnapshotCount() const { return points.size(); }
    long long Spacing() const { return spacing; }
    // A snapshot as a tool that replays the history on an engine of its own needs it (the
    // debugger's questions): its step, the program's and the world's state, and where the clock
    // readings stood. Valid until the history changes its layout.
    struct TSnapshotRef {
        long long step;
        const TVmSnapshot* vm;
        const TWorldState* world;
        TTickPos ticks;
    };
    TSnapshotRef SnapshotAt(std::size_t i) const;
    // Changes whenever snapshots go (thinning, a branch) or the history starts anew, and differs
    // between any two timelines; a snapshot added at the end leaves it.
    std::uint64_t Layout() const { return layout; }

private:
    struct TPoint;
    void take(long long step);
    void thin();
    void marksChanged();
    void layoutChanged();

    TCompiledEngine* vm = nullptr;
    TVexoSandBox* world = nullptr;
    TRunInputs ownInputs;
    TRunInputs* inputs = &ownInputs;
    std::size_t budget;
    std::vector<std::unique_ptr<TPoint>> points;
    std::size_t snapshotBytes = 0;
    long long firstSpacing;
    long long spacing;
    long long last = 0;
    std::multimap<long long, TMarkKind> marks;
    std::uint64_t markVersion = 0;
    std::uint64_t layout = 0;
    long long position = 0;
    // The state stands on the recorded history at `position` (false after a replay went astray).
    bool onPath = true;
    bool diverged = false;
    bool replaying = false;
    // The readings the current step has taken: at their end while live, where the replay is while
    // Seek runs steps again.
    TTickReader reader{&ownInputs.ticks};
};

}  // namespace vexo
