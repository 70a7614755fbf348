// Checking one submission against the cases of a task: running a case, judging what came out, and
// the record in which a child process hands its runs to the checker.
#pragma once

#include <atomic>
#include <functional>
#include <cstddef>
#include <string>
#include <vector>

#include "uHeadlessRun.h"
#include "uTaskFile.h"

namespace vexo {

struct TCheckLimits {
    // For cases without "Schrittgrenze".
    long long defaultMaxSteps = 1000000;
    // Output beyond these ends the run.
    std::size_t maxOutputLines = 10000;
    std::size_t maxOutputBytes = std::size_t{1} << 20;
    // Wall-clock seconds per case and memory per submission's process.
    int caseSeconds = 10;
    int memoryMiB = 512;
    // Submissions checked at the same time; 0: one per core.
    unsigned jobs = 0;
    // When set and true, running children are ended and the remaining cases are not run.
    const std::atomic<bool>* cancel = nullptr;
};

// What one run of a case gave.
struct TCaseRun {
    TRunOutcome outcome;
    std::vector<std::string> output;
    // The output grew past the limits and the run was ended.
    bool outputCut = false;
    // Why the run was ended from outside (time, memory, crash); empty when it was not.
    std::string aborted;
};

struct TCaseVerdict {
    bool passed = false;
    // Every way the run missed the case, the weightiest first.
    std::vector<std::string> reasons;
    // For each reason, what kind of miss it is ("Ausgabe weicht ab"), so that a class's failures
    // group by kind rather than by their details.
    std::vector<std::string> kinds;
};

struct TCaseResult {
    TCaseRun run;
    TCaseVerdict verdict;
};

struct TSubmissionResult {
    std::string name;  // as the report shows it
    std::string path;
    // Set when the file could not be read; then no case ran.
    std::string readError;
    std::vector<TCaseResult> cases;

    int Passed() const;
    // The points of the passed cases.
    int Points(const TTask& task) const;
    long long Steps() const;
    bool AllPassed(const TTask& task) const { return Passed() == static_cast<int>(task.cases.size()); }
    // "Fall N „NAME“: REASON" of the first failed case ("Fall N „NAME“ (versteckt): …" for a
    // hidden one); empty when all passed.
    std::string FirstFailure(const TTask& task) const;
    // The index of the first failed case (the number of cases when none failed), and the kind of
    // its first reason.
    std::size_t FirstFailedCase() const;
    std::string FirstFailureKind() const;
};

// The run options of a case with the step limit the check applies.
TRunOptions CaseOptions(const TTaskCase& c, const TCheckLimits& limits);
// Runs a case in this process (no memory bound beyond the steps and the output). Where no child
// process can keep the time (the browser), `inTime` is asked every few million steps; once it says
// no, the run ends as a child past its time limit would.
TCaseRun RunCase(const std::vector<std::string>& source, const TTaskCase& c, const TCheckLimits& limits,
                 const std::function<bool()>& inTime = {});
// Why a case ended that ran past the time limit.
std::string TimeLimitReason(const TCheckLimits& limits);
TCaseVerdict JudgeCase(const TTaskCase& c, const TCaseRun& run, const TCheckLimits& limits);
// A board row of the run in the form a task writes its rows: "." and "#" when `plain`, else as it
// stands (colour names).
std::string BoardRowAs(const std::string& row, bool plain);

// The record of runs a child writes: per case a begin mark, then the run.
void WriteCaseBegin(std::string& out, std::size_t index);
void WriteCaseRun(std::string& out, const TCaseRun& run);

// Reads records as they arrive.
class TCaseRunReader {
public:
    void Feed(const char* data, std::size_t size);
    // The case begun last and not yet finished, or -1.
    long long Running() const { return running; }
    // Finished runs by case index, in the order they came.
    std::vector<std::pair<std::size_t, TCaseRun>> finished;
    // The record was malformed; the rest is ignored.
    bool broken = false;

private:
    bool field(char tag, const std::string& value);
    std::string buffer;
    std::size_t pos = 0;
    long long running = -1;
    TCaseRun current;
};

}  // namespace vexo
