// Checking a whole class: every submission in a process of its own, bounded in time and memory,
// as many at once as there are cores.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "uTaskCheck.h"

namespace vexo {

struct TSubmission {
    std::string name;  // as the report shows it
    std::string path;
};

// The files named and every ".vc" and ".bxc" file below the folders named, each folder's in name
// order; a name that is neither gives a German line in `errors`.
std::vector<TSubmission> CollectSubmissions(const std::vector<std::string>& paths, std::vector<std::string>& errors);

// The argument that starts a program in the child role: `RUNNER ChildModeFlag TASK SUBMISSION
// FIRSTCASE STEPS LINES BYTES`. Both `vexo` and the IDE answer it.
inline constexpr const char* ChildModeFlag = "--abgabe-intern";
bool IsChildMode(int argc, char** argv);
// Runs the child role and returns its exit status.
int ChildMain(int argc, char** argv);

// This program's own executable (to be started in the child role).
std::string OwnExecutable();

// Checks one submission with the child processes of `runner`.
TSubmissionResult CheckSubmission(const TTask& task, const TSubmission& submission, const std::string& runner,
                                  const TCheckLimits& limits);

// Checks every submission; `progress` (may be empty) hears after each one how many are done.
// The results keep the submissions' order.
std::vector<TSubmissionResult> CheckClass(const TTask& task, const std::vector<TSubmission>& submissions,
                                          const std::string& runner, const TCheckLimits& limits,
                                          const std::function<void(std::size_t done, std::size_t total)>& progress);

}  // namespace vexo
