// One program run by both engines and compared: the compiled engine must give exactly the lines,
// the exit status, the step count and the board of the tree-walking reference. The comparison test
// and the `engines` fuzz target share this.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "uHeadlessRun.h"

namespace vexo {

// Where both runs stop early, so that a runaway program cannot take the machine. Both runs stop at
// the same output line: the reference decides, the compared run follows it. The limits are looked
// at with each line only: without the trace, a program that gives no output is held by the step
// limit alone.
struct TEngineLimits {
    // Output of the reference beyond which the runs stop (0: no limit).
    std::size_t maxOutputBytes = 0;
    // Growth of the process's peak memory during the reference run beyond which the runs stop
    // (0: no limit). A program that doubles a text in a loop reaches any memory within 70 steps.
    std::size_t maxGrowthMiB = 0;
};

struct TEngineComparison {
    bool same = true;
    // Each difference on its own line: the first differing output line (its number and both
    // texts, not the whole output), then every differing part of the outcome.
    std::string difference;
    TRunOutcome reference;       // the tree engine's outcome
    std::size_t lines = 0;       // output lines of the reference
    bool limitReached = false;   // the limits stopped the runs
    // When the runs differ: the compiled instructions (CompiledListing), to read beside them.
    std::string listing;
};

// The instructions the compiled engine runs for `source` (parsed in the game sandbox), as text;
// a line saying why when the source does not parse or is left to the tree engine.
std::string CompiledListing(const std::vector<std::string>& source);

// Runs `source` with `options` on the tree engine, then on the compiled one, and compares.
TEngineComparison CompareEngines(const std::vector<std::string>& source, const TRunOptions& options,
                                 const TEngineLimits& limits = {});

// The same with the trace on, then off: without anybody listening to the lines the compiled engine
// may run many steps at a time. The run without the trace ends at the step where the limits stopped
// the traced one. Gives the first comparison that differs (its difference marked "ohne Trace:" when
// it is the second), else the traced one.
TEngineComparison CompareEnginesWithAndWithoutTrace(const std::vector<std::string>& source, TRunOptions options,
                                                    const TEngineLimits& limits = {});

}  // namespace vexo
