// The recording of a headless run: everything that makes it repeat exactly, as a small text file
// that `vexo run --record` writes and `vexo run --replay` reads (its format: docs/Aufzeichnung.md).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uHeadlessRun.h"

namespace vexo {

// The first line of every recording; the number after it is the format version.
inline constexpr const char* RecordTag = "BrixelBuilder-Aufzeichnung";
inline constexpr int RecordVersion = 1;

struct TRunRecord {
    // The program text, line by line as read from its file.
    std::vector<std::string> source;
    // The seed, the key presses that were delivered (by the step before which each came) and every
    // clock reading.
    TRunInputs inputs;
    // The options that shape the output.
    long long maxSteps = -1;  // -1: no limit
    long long tickMs = -1;    // -1: the wall clock
    bool trace = false;
    bool board = false;
    // How the run ended.
    long long steps = 0;
    int exitCode = exOk;
    // The output lines and their checksum, so that a replay proves it printed the same.
    std::uint64_t outputLines = 0;
    std::uint64_t outputSum = 0;
};

// A 64-bit FNV-1a checksum that can be fed in pieces; each piece continues `sum`.
inline constexpr std::uint64_t ChecksumStart = 0xcbf29ce484222325ULL;
std::uint64_t Checksum(const std::string& bytes, std::uint64_t sum = ChecksumStart);

// The recording as text, ending with the checksum line.
std::string FormatRecord(const TRunRecord& record);

// Reads a recording; false with a German reason when it is not one, has another version, is cut
// short, altered or contradicts itself. `badVersion` tells the version case apart.
bool ParseRecord(const std::string& text, TRunRecord& record, std::string& error, bool& badVersion);

// The run of a recording once more, without a window, from its inputs up to `record.steps`: it proves
// that the recording repeats the run and fills in the output it vouches for, the steps and the exit
// status. `progress` is called with the steps done every few million steps; false cancels. Made to
// run on a worker thread (with a large stack, see RunWithLargeStack).
enum class TRecordProof : std::uint8_t { proved, cancelled, differs };
TRecordProof ProveRecording(TRunRecord& record, const std::function<bool(long long steps)>& progress = {});

}  // namespace vexo
