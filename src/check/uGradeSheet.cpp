// Reading and writing grade sheets as spreadsheets and learning platforms exchange them.
#include "uGradeSheet.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "uHeadlessRun.h"

namespace vexo {

// Builds one cell for a sheet separated by semicolons: a;b becomes "a;b" in quotes, and quotes
// inside are doubled. The text =1+2 becomes '=1+2, which `unguarded` undoes on reading.
std::string CsvField(const std::string& s) {
    // A cell that starts like a formula would be computed by the spreadsheet that opens the sheet;
    // file names and output come from learners.
    const bool formula = !s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos;
    const std::string v = formula ? "'" + s : s;
    if (v.find_first_of(";\"\n\r") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' ')))
        return v;
    std::string q = "\"";
    for (char c : v) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

bool ReadCsv(std::string_view text, std::vector<std::vector<std::string>>& rows, std::string& why) {
    rows.clear();
    // A byte order mark left in place would become part of the first heading, and
    // LoadPreviousGrades would not find that column.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    char sep = ';';
    const std::string_view head = text.substr(0, text.find_first_of("\r\n"));
    // Only the first line decides on the separator. A semicolon wins over a tab and a tab over a
    // comma; a sheet with a single column stays with the semicolon.
    if (head.find(';') == std::string_view::npos) {
        if (head.find('\t') != std::string_view::npos) sep = '\t';
        else if (head.find(',') != std::string_view::npos) sep = ',';
    }
    std::vector<std::string> row;
    std::string field;
    // `any` tells an empty field from an empty line: a line with just ";" gives two empty fields
    // and "" in quotes gives one, while a blank line gives no row.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, separators and line breaks are plain text. Two quotes in a row stand
            // for one, so this test must come before the one for the closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == sep) {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            // CR, LF and the pair CR LF each end one row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) row.push_back(std::move(field));
            if (!row.empty()) rows.push_back(std::move(row));
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The rows completed before the open quote stay in `rows`, but the caller gets false.
    if (quoted) {
        why = "ein Feld in Anführungszeichen ist nicht geschlossen";
        return false;
    }
    // The last line may lack its line break; its row is added here.
    if (any || !field.empty()) row.push_back(std::move(field));
    if (!row.empty()) rows.push_back(std::move(row));
    return true;
}

// The key is the learner's folder if there is one: "mia/a.vc" from a collected folder gives "mia".
// A file directly in that folder, or one named on the command line such as "x/mia.vc", gives its
// name without extension, also "mia".
std::string LearnerKey(const TSubmissionResult& r) {
    namespace fs = std::filesystem;
    const fs::path name(r.name);
    // A file named on the command line has its path as name; one from a folder, its place below it.
    if (r.name != r.path) {
        auto first = name.begin();
        if (first != name.end() && std::next(first) != name.end()) return first->string();
    }
    return name.stem().string();
}

namespace {

// The written form of a field, without the apostrophe that kept a spreadsheet from computing it.
std::string unguarded(const std::string& s) {
    // Only an apostrophe in front of a formula character is removed, so '=x becomes =x, while 'abc
    // keeps its apostrophe.
    if (s.size() > 1 && s[0] == '\'' && std::string_view("=+-@\t\r").find(s[1]) != std::string_view::npos)
        return s.substr(1);
    return s;
}

}  // namespace

bool LoadPreviousGrades(const std::string& fileName, TPreviousGrades& grades, std::string& why) {
    // Grades from an earlier load are dropped first. After a failure at a later row, the rows read
    // before it remain in `grades`.
    grades = TPreviousGrades{};
    grades.fileName = fileName;
    std::ifstream f(fileName, std::ios::binary);
    if (!f) {
        why = "nicht lesbar";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> rows;
    if (!ReadCsv(text, rows, why)) return false;
    if (rows.empty()) {
        why = "die Datei ist leer";
        return false;
    }
    const std::vector<std::string>& head = rows[0];
    // Headings must match exactly, and the first match counts; -1 means the column is missing.
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == name) return static_cast<long>(i);
        return -1L;
    };
    const long nameCol = column("Abgabe");
    long pointsCol = column(CsvTotalHeader);
    if (pointsCol < 0) pointsCol = column("Bestanden");
    if (nameCol < 0 || pointsCol < 0) {
        why = "die Spalten \"Abgabe\" und \"" + std::string(CsvTotalHeader) +
              "\" (oder \"Bestanden\") fehlen; ist es eine Tabelle von vexo pruefe --csv?";
        return false;
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        // Rows too short to hold both the name and the points are passed over without an error.
        if (static_cast<std::size_t>(std::max(nameCol, pointsCol)) >= row.size()) continue;
        unsigned long long n = 0;
        // The bound of 2^30 keeps the points within the range of int for the cast below.
        if (!ReadCount(row[static_cast<std::size_t>(pointsCol)], 1ULL << 30, n)) {
            why = "Zeile " + std::to_string(r + 1) + ": \"" + row[static_cast<std::size_t>(pointsCol)] +
                  "\" ist keine Punktzahl";
            return false;
        }
        TPreviousGrade g;
        g.points = static_cast<int>(n);
        // A heading such as "Fall: Start" gives the case "Start", as the prefix is 6 characters
        // long. Any cell other than "bestanden" counts as not passed, and cells missing at the end
        // of a short row leave no entry.
        for (std::size_t c = 0; c < head.size() && c < row.size(); ++c)
            if (head[c].rfind("Fall: ", 0) == 0) g.cases[head[c].substr(6)] = row[c] == "bestanden";
        // The name is stored without its guard so that it equals the submission's real name. If a
        // name occurs twice, the later row replaces the earlier one.
        grades.bySubmission[unguarded(row[static_cast<std::size_t>(nameCol)])] = std::move(g);
    }
    return true;
}

}  // namespace vexo
