// Grade sheets: CSV fields as spreadsheets read and write them, the learner's key for a learning
// platform, and the grades of an earlier check read back for a re-grade.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "uTaskCheck.h"

namespace vexo {

// A field of a semicolon-separated line: quoted when it holds a separator, a quote or a line
// break; a text a spreadsheet would take for a formula gets a leading apostrophe.
std::string CsvField(const std::string& s);
// Splits CSV text into rows of fields: a byte-order mark is skipped, the separator is the first
// of ";", "\t" and "," the header line holds, quoted fields may hold separators, quotes and line
// breaks. False with a German reason when a quote is left open.
bool ReadCsv(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& why);

// The learner a submission belongs to, for the learning platform: the folder right below the
// folder named on the command line, or else the file name without its type.
std::string LearnerKey(const TSubmissionResult& r);

// What an earlier check gave a submission.
struct TPreviousGrade {
    int points = 0;
    // Case name → passed, for the cases the earlier sheet lists.
    std::map<std::string, bool> cases;
};

struct TPreviousGrades {
    std::string fileName;
    // By the name of the submission ("Abgabe").
    std::map<std::string, TPreviousGrade> bySubmission;
};

// Reads the CSV an earlier `vexo pruefe --csv` wrote (also after a spreadsheet saved it again).
// The points come from "Punkte gesamt", or from "Bestanden" in sheets from before points.
bool LoadPreviousGrades(const std::string& fileName, TPreviousGrades& grades, std::string& why);

// The column headers of the grade sheet.
inline constexpr const char* CsvTotalHeader = "Punkte gesamt";
inline constexpr const char* CsvKeyHeader = "Kennung";

}  // namespace vexo
