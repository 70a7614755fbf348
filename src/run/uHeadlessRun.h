// Running a VexoCode source without a window: the one road that `vexo run` and the task check share,
// so that both see exactly the same lines.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "uVcTypes.h"
#include "uVexoParser.h"

namespace vexo {

// The exit statuses of `vexo check` and `vexo run`; a run's outcome carries the same numbers.
enum TRunExit : int { exOk = 0, exParse = 1, exUsage = 2, exRunError = 3, exFault = 4, exStepLimit = 5, exStopEvent = 6 };

// What a run takes from outside the program: the seed of the random generator and every reading
// of the millisecond clock, in order. A recorded run writes them down; a replay hands them back,
// which makes even a run on the wall clock without a seed repeat exactly.
struct TRunInputs {
    std::uint32_t seed = 0;
    // Run-length coded (a reading and how often in a row it came), since a program polling the
    // wall clock reads the same millisecond many times.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> ticks;

    void AddTick(std::uint32_t value, std::uint64_t count = 1) {
        if (!ticks.empty() && ticks.back().first == value) ticks.back().second += count;
        else ticks.emplace_back(value, count);
    }
};

// Hands out run-length coded clock readings in their order, as a replay reads them.
struct TTickReader {
    const std::vector<std::pair<std::uint32_t, std::uint64_t>>* ticks = nullptr;
    std::size_t run = 0;     // the run of equal readings the next one comes from
    std::uint64_t used = 0;  // readings already taken from it

    // The next reading; false when every one has been taken.
    bool Next(std::uint32_t& value);
    bool AllRead() const;
    // Starts again after the first `count` readings.
    void Restart(std::uint64_t count);
};

// Which engine runs the program: the compiled one, or the tree-walking reference it is checked against.
enum class TEngineKind : std::uint8_t { vm, tree };

struct TRunOptions {
    bool run = true;  // false: parse only
    TEngineKind engine = TEngineKind::vm;
    // With hints: the warnings about blocks left open too, and each hint below its line.
    bool hints = false;
    bool trace = false;
    bool board = false;
    long long maxSteps = -1;  // -1: no limit
    bool seeded = false;
    std::uint32_t seed = 0;
    long long tickMs = -1;  // -1: the wall clock
    std::map<long long, TKey> keys;  // step (from 1) -> key
    // When set, the run writes the seed it used and each clock reading into it.
    TRunInputs* record = nullptr;
    // When set, the run takes its seed and its clock readings from it instead of the options.
    const TRunInputs* replay = nullptr;
    // Events that end the run when they first happen (names as RunEventName gives them, a watched
    // variable as "wert:NAME"); checked by ReadStopEvents.
    std::vector<std::string> stopOn;
    // When set, called with the steps done every few million steps; false stops the run (the
    // outcome says it was stopped).
    std::function<bool(long long steps)> progress;
};

// Checks event names for TRunOptions::stopOn; false with the unknown name in `bad`, to be followed
// by StopEventHint.
inline constexpr const char* StopEventHint =
    "(erwartet reihe, punkte, reihen, level, gelandet, neuer-stein, taste oder wert:NAME)";
bool ReadStopEvents(const std::vector<std::string>& names, std::string& bad);

// What a run left behind besides its lines.
struct TRunOutcome {
    int exitCode = exOk;
    // Statements executed (calls of Next).
    long long steps = 0;
    // The fault that ended the run was the memory running out.
    bool outOfMemory = false;
    // The line sink asked to stop before the program ended.
    bool stopped = false;
    // A replay whose program read the clock more or less often than the replayed inputs hold.
    bool diverged = false;
    // The run ended at an event it was asked to stop on: its caption, step and line (from 0).
    std::string stopEvent;
    long long stopStep = 0;
    int stopLine = -1;
    TMessageLines parseErrors;
    // The final board as the board file writes it, top row first, and the score displays.
    std::vector<std::string> board;
    int level = 0, points = 0, rows = 0;
};

// Receives every output line in order; false stops the run after the current statement.
using TRunSink = std::function<bool(const std::string& line)>;

// Parses `source` in the game sandbox (10 x 16, as in the IDE) and, when asked, runs it. Every line
// `vexo` prints goes to `out`: parser errors, warnings, messages, sandbox warnings, run-time
// errors, the trace and the board.
TRunOutcome RunSource(const std::vector<std::string>& source, const TRunOptions& options, const TRunSink& out);

// A whole decimal number within [0, max]; false for anything else.
bool ReadCount(const std::string& text, unsigned long long max, unsigned long long& value);
// A key list "STEP:KEY,..." with KEY one of left, right, down, rotate; false with a German reason,
// to be followed by KeyListHint.
inline constexpr const char* KeyListHint = "(erwartet SCHRITT:TASTE, TASTE aus left, right, down, rotate)";
bool ReadKeyList(const std::string& list, std::map<long long, TKey>& keys, std::string& error);

// Runs `work` on a thread with a stack large enough for deeply nested programs (on the calling
// thread when no such thread can be made).
void RunWithLargeStack(const std::function<void()>& work);

}  // namespace vexo
