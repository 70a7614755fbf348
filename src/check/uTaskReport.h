// The reports of a class check: the table for the terminal, CSV for spreadsheets and a
// self-contained HTML page.
#pragma once

#include <string>
#include <vector>

#include "uGradeSheet.h"
#include "uSimilarity.h"
#include "uTaskCheck.h"

namespace vexo {

// What a check found beyond the cases, for the reports that show it.
struct TReportExtras {
    // The grades of an earlier check (re-grade).
    const TPreviousGrades* before = nullptr;
    // The similarity check and the pairs it found; `earlier` names the `b` of earlier pairs.
    const TSimilarityCheck* similarity = nullptr;
    const std::vector<TSimilarPair>* pairs = nullptr;
    const TEarlierIndex* earlier = nullptr;
};

// One row per submission: passed cases, the points when the task gives them, steps, first failed
// case and why; then a summary line. A re-grade adds the points before and the change, a
// similarity check the similar pairs below.
std::string TaskTable(const TTask& task, const std::vector<TSubmissionResult>& results, const TReportExtras& extras = {});
// Semicolon-separated, UTF-8, a header line and one line per submission; the grade-import
// columns (key, points per case, total) after the columns of the earlier form.
std::string TaskCsv(const TTask& task, const std::vector<TSubmissionResult>& results, const TReportExtras& extras = {});
// A class summary (each case with how many passed, the most common first failures with an
// example), then per submission the cases with points, hints, expected and actual output side by
// side, the parser's errors with their source lines and the final board as a picture; similar
// pairs side by side with their shared passages marked.
std::string TaskHtml(const TTask& task, const std::vector<TSubmissionResult>& results, const TReportExtras& extras = {});
// The board rows (colour names, top first) as an SVG picture.
std::string BoardSvg(const std::vector<std::string>& rows, const std::string& label);
// "." / "#" or colour-name rows of a task, as the board file writes them (bottom-aligned, 16 rows).
std::vector<std::string> ExpectedBoard(const std::vector<std::string>& bottomRows);
// The learner's view of one checked case, as the page "Aufgabe" shows it: verdict (with points when
// `graded`), hint, reasons, exit code and steps, the parser's errors, expected and received output
// side by side with differing rows marked "!", and the board's bottom rows when the case checks them.
std::string CaseDetail(const TTaskCase& c, const TCaseResult& r, const std::string& caption, bool graded);
// What the page "Aufgabe" says about the cases only the teacher's check runs.
std::string HiddenCasesDetail(int hiddenCases, int hiddenPoints, bool graded);
// "1 Punkt", "2 Punkte": a count with its noun.
std::string CountOf(std::size_t n, const char* one, const char* many);
// Display width of a UTF-8 text in characters.
std::size_t TextWidth(const std::string& s);

}  // namespace vexo
