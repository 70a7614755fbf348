// Running a VexoCode source without a window: the one road that `vexo run` and the task check share,
// so that both see exactly the same lines.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uVcTypes.h"
#include "uVexoParser.h"

namespace vexo {

// The exit statuses of `vexo check` and `vexo run`; a run's outcome carries the same numbers.
enum TRunExit : int { exOk = 0, exParse = 1, exUsage = 2, exRunError = 3, exFault = 4, exStepLimit = 5 };

struct TRunOptions {
    bool run = true;  // false: parse only
    // With hints: the warnings about blocks left open too, and each hint below its line.
    bool hints = false;
    bool trace = false;
    bool board = false;
    long long maxSteps = -1;  // -1: no limit
    bool seeded = false;
    std::uint32_t seed = 0;
    long long tickMs = -1;  // -1: the wall clock
    std::map<long long, TKey> keys;  // step (from 1) -> key
};

// What a run left behind besides its lines.
struct TRunOutcome {
    int exitCode = exOk;
    // Statements executed (calls of Next).
    long long steps = 0;
    // The fault that ended the run was the memory running out.
    bool outOfMemory = false;
    // The line sink asked to stop before the program ended.
    bool stopped = false;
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
