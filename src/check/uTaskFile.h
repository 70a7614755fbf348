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
};

struct TTask {
    std::string fileName;
    std::string title;
    std::vector<TTaskCase> cases;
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

// The number of board columns and rows the check runs on.
inline constexpr int TaskBoardCols = 10;
inline constexpr int TaskBoardRows = 16;

}  // namespace vexo
