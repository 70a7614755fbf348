// Running a VexoCode source without a window: the one road that `vexo run` and the task check share,
// so that both see exactly the same lines.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "uRunSession.h"
#include "uVcTypes.h"
#include "uVexoParser.h"

namespace vexo {

// The exit statuses of `vexo check` and `vexo run`; a run's outcome carries the same numbers.
enum TRunExit : int { exOk = 0, exParse = 1, exUsage = 2, exRunError = 3, exFault = 4, exStepLimit = 5, exStopEvent = 6 };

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
    // When set, the run writes its inputs into it: the seed it used, each clock reading, and the
    // keys that reached the program.
    TRunInputs* record = nullptr;
    // When set, the run takes its seed, its keys and its clock readings from it instead of the
    // options.
    const TRunInputs* replay = nullptr;
    // Events that end the run when they first happen (names as RunEventName gives them, a watched
    // variable as "wert:NAME"); checked by ReadStopEvents.
    std::vector<std::string> stopOn;
    // When set, called with the steps done every few million steps; false stops the run (the
    // outcome says it was stopped).
    std::function<bool(long long steps)> progress;
    // When set, the run keeps its history (on the compiled engine), and this is called with the
    // session once the run is over, before the session goes: the questions of `vexo run --woher`.
    std::function<void(const TRunSession& session)> atEnd;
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
