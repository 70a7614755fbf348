// Task files (".aufgabe"): a title and cases, each with the run options of `vexo run` and what
// must come out of the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uHeadlessRun.h"

namespace vexo {

struct TTaskCase {
    std::string name;
    int line = 0;  // 1-based line of "Fall:"
    TRunOptions options;
    // Exactly these output lines, in this order.
    std::optional<std::vector<std::string>> output;
    // Lines that must appear somewhere in the output.
    std::vector<std::string> contains;
    // The bottom rows of the final board, one text per row: "." empty and "#" filled, or the colour
    // names of the board file separated by commas.
    std::optional<std::vector<std::string>> field;
    std::optional<int> points, level, rows;
    // Without a "Rückgabewert" the program must end by itself.
    int exitCode = exOk;
    // The run may take at most this many statements.
    std::optional<long long> maxSteps;
    // The points the case is worth ("Bewertung"); `graded` when the task file gave them.
    int weight = 1;
    bool graded = false;
    // Runs and counts, but only the teacher's reports show it; a learner learns how many there are.
    bool hidden = false;
    // Shown to the learner when the case fails.
    std::string hint;
};

struct TTask {
    std::string fileName;
    std::string title;
    std::vector<TTaskCase> cases;
    // The start code handed out with the task ("Vorlage"), as written and resolved against the
    // task file's folder; its lines once LoadStartCode has read them.
    std::string templateName, templatePath;
    int templateLine = 0;
    std::vector<std::string> templateLines;

    int TotalPoints() const;
    int HiddenCount() const;
    // Some case names its points: the reports then show points beside the passed cases.
    bool Graded() const;
};

struct TTaskError {
    std::string fileName;
    int line = 0;  // 1-based; 0 for the file as a whole
    std::string text;
    // "FILE:LINE: TEXT"
    std::string Format() const;
};

// Reads the lines of a task file; false when there were errors (all of them are listed).
bool ParseTask(const std::vector<std::string>& lines, const std::string& fileName, TTask& task,
               std::vector<TTaskError>& errors);
// Reads and parses a task file, with the encodings of source files.
bool LoadTask(const std::string& fileName, TTask& task, std::vector<TTaskError>& errors);
// Reads the start code a loaded task names ("Vorlage"), if any. Only the similarity check needs
// it: a learner's copy of the task may come without it.
bool LoadStartCode(TTask& task, std::vector<TTaskError>& errors);
// The lines of a task file without its hidden cases and without "Vorlage": what a learner's own
// check runs, so that nothing of a hidden case reaches the learner's side.
std::vector<std::string> VisibleTaskLines(const std::vector<std::string>& lines, const TTask& task);

// The most points one case may be worth.
inline constexpr unsigned long long MaxCasePoints = 10000;

// The number of board columns and rows the check runs on.
inline constexpr int TaskBoardCols = 10;
inline constexpr int TaskBoardRows = 16;

}  // namespace vexo
