// The reports of a class check: the table for the terminal, CSV for spreadsheets and a
// self-contained HTML page.
#pragma once

#include <string>
#include <vector>

#include "uTaskCheck.h"

namespace vexo {

// One row per submission: passed cases, steps, first failed case and why; then a summary line.
std::string TaskTable(const TTask& task, const std::vector<TSubmissionResult>& results);
// Semicolon-separated, UTF-8, a header line and one line per submission.
std::string TaskCsv(const TTask& task, const std::vector<TSubmissionResult>& results);
// Per submission the cases with expected and actual output side by side, the parser's errors with
// their source lines, and the final board as a picture.
std::string TaskHtml(const TTask& task, const std::vector<TSubmissionResult>& results);
// The board rows (colour names, top first) as an SVG picture.
std::string BoardSvg(const std::vector<std::string>& rows, const std::string& label);
// "." / "#" or colour-name rows of a task, as the board file writes them (bottom-aligned, 16 rows).
std::vector<std::string> ExpectedBoard(const std::vector<std::string>& bottomRows);
// Display width of a UTF-8 text in characters.
std::size_t TextWidth(const std::string& s);

}  // namespace vexo
