// What a run takes from outside its program: the seed of the random stones, the keys by the step
// they come before, and every reading of the game clock. The headless run, the history, the
// recording file and the playback of a recording all hold them in this one type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "uVcTypes.h"

namespace vexo {

class TVexoSandBox;

// A clock reading and how often in a row it was read: a program polling the wall clock reads the
// same millisecond many times.
using TTickRun = std::pair<std::uint32_t, std::uint32_t>;
using TTickRuns = std::vector<TTickRun>;

// A place in the clock readings: the run of equal readings the next one comes from, and how many
// of that run were taken already.
struct TTickPos {
    std::size_t run = 0;
    std::uint32_t used = 0;
};

struct TRunInputs {
    std::uint32_t seed = 0;
    // step (from 1) -> the key that was the last one pressed before that step
    std::map<long long, TKey> keys;
    // Run-length coded readings, the first being the one the game's start mark took.
    TTickRuns ticks;

    // The one writer of clock readings: appends `count` readings of `value` (a full run starts a
    // new one of the same value).
    void AddTick(std::uint32_t value, std::uint64_t count = 1);
    // How many readings there are.
    std::uint64_t TickCount() const;
    // The one place a key reaches the game before a step: the key of step `step`, when there is
    // one, is pressed in `world`. Returns it (kNone: none).
    TKey PutKey(long long step, TVexoSandBox& world) const;
    // The first step after `step` that has a key; -1 when none.
    long long NextKeyStep(long long step) const;
    // Drops what lies beyond a point of the run: keys after step `step`, readings from `at` on.
    void CutAfter(long long step, TTickPos at);
};

// The one reader of clock readings: hands them out in their order, as a replay reads them.
class TTickReader {
public:
    TTickReader(const TTickRuns* ticks = nullptr) : ticks(ticks) {}

    // The next reading; false when every one has been taken.
    bool Next(std::uint32_t& value);
    bool AllRead() const;
    // The newest reading taken so far; false before the first.
    bool Last(std::uint32_t& value) const;
    // Starts again after the first `count` readings.
    void Restart(std::uint64_t count);
    TTickPos Position() const { return {run, used}; }
    void SetPosition(TTickPos at) {
        run = at.run;
        used = at.used;
    }
    // Behind every reading there is now (readings added later come next).
    void ToEnd();

private:
    const TTickRuns* ticks;
    std::size_t run = 0;     // the run of equal readings the next one comes from
    std::uint32_t used = 0;  // readings already taken from it
};

}  // namespace vexo
