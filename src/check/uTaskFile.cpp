// Reading task files: one "Eintrag: Wert" per line, lines of text after "|", comments after "#".
#include "uTaskFile.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "uTextCodec.h"
#include "uTile.h"

namespace vexo {

namespace {

// Strips blanks and tabs at both ends and leaves those inside: "  a b " gives "a b". Text of
// nothing but blanks gives an empty string, by which line() recognises a blank line.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The entry that the following "|" lines belong to. A new entry line resets it to none, while
// blank lines and comments leave it alone, so a block may have gaps. A value other than none is
// set after entry() has made sure of a current case, which is why blockLine() uses the case
// without a null check.
enum class TBlock { none, output, contains, field };

// A board row of ".#" or of colour names; empty when it is fine, else the reason.
std::string checkFieldRow(const std::string& row) {
    // The comma decides which notation is meant. A row with a single colour name therefore gets
    // the message about the row's form, not the one about the number of columns.
    if (row.find(',') == std::string::npos) {
        if (row.size() != static_cast<std::size_t>(TaskBoardCols) || row.find_first_not_of(".#") != std::string::npos)
            return "eine Reihe des Felds besteht aus " + std::to_string(TaskBoardCols) +
                   " Zeichen \".\" (leer) oder \"#\" (belegt) oder aus " + std::to_string(TaskBoardCols) +
                   " Farbnamen mit Kommas dazwischen";
        return {};
    }
    int count = 0;
    std::size_t from = 0;
    while (true) {
        std::size_t comma = row.find(',', from);
        // The last item has no comma behind it and runs to the end of the row. After a trailing
        // comma one more, empty item is tested as a colour.
        std::string item = trim(row.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        TColor c;
        if (!StringToColor(item, c)) return "\"" + item + "\" ist keine Farbe";
        ++count;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // Counted after the names have been recognised, so an unknown colour is reported before a
    // wrong number of columns.
    if (count != TaskBoardCols)
        return "die Reihe hat " + std::to_string(count) + " Felder, das Spielfeld " + std::to_string(TaskBoardCols);
    return {};
}

// Takes the lines one by one through line(), then needs one call of finish() for what can be
// judged at the end. Errors are collected and reading goes on, so one pass lists several. It holds
// references to the file name, the task and the error list, which must outlive it.
class TReader {
public:
    TReader(const std::string& fileName, TTask& task, std::vector<TTaskError>& errors)
        : fileName(fileName), task(task), errors(errors) {}

    void line(int number, std::string text) {
        lineNo = number;
        // A carriage return would survive trim(), which knows blanks and tabs, and would end up in
        // expected lines and values.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::string t = trim(text);
        if (t.empty() || t[0] == '#') return;
        if (t[0] == '|') {
            // The block gets the untrimmed text, because blanks in an expected output line count.
            // The cut is at the first "|", so "  | a | b" hands on " a | b".
            blockLine(text.substr(text.find('|') + 1));
            return;
        }
        // The block ends before the colon is looked for, so even a malformed line closes it.
        block = TBlock::none;
        // The first colon separates entry and value; later ones belong to the value, so "Fall: a:
        // b" names the case "a: b".
        std::size_t colon = t.find(':');
        if (colon == std::string::npos) {
            error("erwartet \"Eintrag: Wert\" oder eine Zeile mit \"|\" am Anfang");
            return;
        }
        entry(trim(t.substr(0, colon)), trim(t.substr(colon + 1)));
    }

    void finish() {
        lineNo = 0;
        if (!titleSeen) error("der Eintrag \"Aufgabe:\" mit dem Titel fehlt");
        if (task.cases.empty()) error("die Aufgabe hat keinen Fall (\"Fall: NAME\")");
        for (TTaskCase& c : task.cases)
            if (c.field && c.field->empty()) {
                // The position of the case in the vector is also its position in fieldLines, since
                // both grow together at "Fall". The error then points at the "Feld:" line although
                // reading has reached the end.
                lineNo = fieldLines[&c - task.cases.data()];
                error("nach \"Feld:\" fehlen die Reihen (Zeilen mit \"|\")");
            }
    }

private:
    void error(const std::string& text) { errors.push_back({fileName, lineNo, text}); }

    // The pointer holds until the next case is added, because the vector may then move its
    // elements.
    TTaskCase* current() { return task.cases.empty() ? nullptr : &task.cases.back(); }

    void blockLine(std::string text) {
        // One blank after the bar is a separator, further ones are content: "|  x" gives " x".
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        TTaskCase* c = current();
        switch (block) {
        case TBlock::none:
            error("eine Zeile mit \"|\" gehört unter \"Ausgabe:\", \"Enthält:\" oder \"Feld:\"");
            break;
        case TBlock::output: c->output->push_back(text); break;
        case TBlock::contains: c->contains.push_back(text); break;
        case TBlock::field: {
            std::string row = trim(text);
            // Tested before the row's form, so a row beyond the sixteenth is reported as one too
            // many whatever it contains.
            if (c->field->size() == static_cast<std::size_t>(TaskBoardRows)) {
                error("das Spielfeld hat nur " + std::to_string(TaskBoardRows) + " Reihen");
                break;
            }
            if (std::string why = checkFieldRow(row); !why.empty()) {
                error(why);
                break;
            }
            c->field->push_back(row);
            break;
        }
        }
    }

    bool number(const std::string& key, const std::string& value, unsigned long long max, unsigned long long& n) {
        if (ReadCount(value, max, n)) return true;
        error("\"" + key + "\" erwartet eine ganze Zahl von 0 bis " + std::to_string(max) + ", nicht \"" + value + "\"");
        return false;
    }

    bool score(const std::string& key, const std::string& value, std::optional<int>& target) {
        // The sign is taken off first, as ReadCount reads an unsigned number: "-12" is read as 12
        // and stored as -12. With the magnitude limited to 2147483647 the negation fits an int.
        bool negative = !value.empty() && value[0] == '-';
        unsigned long long n = 0;
        if (!ReadCount(negative ? value.substr(1) : value, 2147483647ULL, n)) {
            error("\"" + key + "\" erwartet eine ganze Zahl, nicht \"" + value + "\"");
            return false;
        }
        target = negative ? -static_cast<int>(n) : static_cast<int>(n);
        return true;
    }

    // A run option; in front of the first case it holds for every case.
    bool runOption(const std::string& key, const std::string& value) {
        // Defaults are copied into a case when it begins. Once there is a case, run options go to
        // it and the defaults no longer change.
        TRunOptions& o = current() ? current()->options : defaults;
        unsigned long long n = 0;
        if (key == "Startwert") {
            if (number(key, value, 0xFFFFFFFFULL, n)) {
                o.seeded = true;
                o.seed = static_cast<std::uint32_t>(n);
            }
        } else if (key == "Tasten") {
            std::string why;
            // A case starts with a copy of the default keys; clearing makes its own "Tasten"
            // replace them.
            o.keys.clear();
            if (!ReadKeyList(value, o.keys, why)) error(why + " " + KeyListHint);
        } else if (key == "Takt") {
            if (number(key, value, 1ULL << 31, n)) o.tickMs = static_cast<long long>(n);
        } else if (key == "Schrittgrenze") {
            if (number(key, value, 1ULL << 62, n)) o.maxSteps = static_cast<long long>(n);
        } else if (key == "Spielfeld") {
            if (value == "ja" || value == "nein")
                o.board = value == "ja";
            else
                error("\"Spielfeld\" erwartet \"ja\" oder \"nein\", nicht \"" + value + "\"");
        } else {
            // False means the key is no run option and entry() has to look further. A run option
            // with a bad value still returns true, after its error.
            return false;
        }
        return true;
    }

    void entry(const std::string& key, const std::string& value) {
        if (key == "Aufgabe") {
            if (current())
                error("\"Aufgabe:\" gehört vor den ersten Fall");
            else if (titleSeen)
                error("\"Aufgabe:\" steht mehr als einmal in der Datei");
            else if (value.empty())
                error("nach \"Aufgabe:\" fehlt der Titel");
            // Set even when the line was faulty, so that finish() does not also report a missing
            // title.
            titleSeen = true;
            task.title = value;
            return;
        }
        if (key == "Fall") {
            TTaskCase c;
            // The case is not in the list yet, hence the 1: an unnamed case after two others
            // becomes "Fall 3".
            c.name = value.empty() ? "Fall " + std::to_string(task.cases.size() + 1) : value;
            c.line = lineNo;
            c.options = defaults;
            task.cases.push_back(std::move(c));
            fieldLines.push_back(0);
            seen.clear();
            return;
        }
        if (key == "Vorlage") {
            templateEntry(value);
            return;
        }
        static const std::set<std::string> runKeys = {"Startwert", "Tasten", "Takt", "Schrittgrenze", "Spielfeld"};
        static const std::set<std::string> caseKeys = {"Ausgabe", "Enthält", "Feld", "Punkte", "Level",
                                                       "Reihen", "Rückgabewert", "Höchstens Schritte",
                                                       "Bewertung", "Versteckt", "Hinweis"};
        if (!runKeys.count(key) && !caseKeys.count(key)) {
            error("unbekannter Eintrag \"" + key + "\"");
            return;
        }
        TTaskCase* c = current();
        // Repeats are caught within a case, and the second entry is ignored. In front of the first
        // case a repeated run option overwrites the earlier one.
        if (c && !seen.insert(key).second) {
            error("\"" + key + "\" steht in diesem Fall mehr als einmal");
            return;
        }
        // Comes before the test for a missing case, because run options are allowed ahead of the
        // first one.
        if (runOption(key, value)) return;
        if (!c) {
            error("\"" + key + ":\" gehört in einen Fall (nach \"Fall: NAME\")");
            return;
        }
        if (key == "Ausgabe" || key == "Feld") {
            if (!value.empty()) error("nach \"" + key + ":\" folgen die Zeilen darunter, jede mit \"|\" am Anfang");
            if (key == "Ausgabe") {
                // An empty list is not the same as no list: "Ausgabe:" without lines is accepted
                // and expects no output, whereas finish() refuses an empty "Feld".
                c->output.emplace();
                block = TBlock::output;
            } else {
                c->field.emplace();
                fieldLines.back() = lineNo;
                block = TBlock::field;
            }
        } else if (key == "Enthält") {
            if (!value.empty()) c->contains.push_back(value);
            block = TBlock::contains;
        } else if (key == "Punkte") {
            score(key, value, c->points);
        } else if (key == "Level") {
            score(key, value, c->level);
        } else if (key == "Reihen") {
            score(key, value, c->rows);
        } else if (key == "Rückgabewert") {
            if (value.size() == 1 && std::string("01345").find(value[0]) != std::string::npos)
                c->exitCode = value[0] - '0';
            else
                error("\"Rückgabewert\" erwartet 0, 1, 3, 4 oder 5, nicht \"" + value + "\"");
        } else if (key == "Höchstens Schritte") {
            unsigned long long n = 0;
            if (number(key, value, 1ULL << 62, n)) c->maxSteps = static_cast<long long>(n);
        } else if (key == "Bewertung") {
            unsigned long long n = 0;
            if (number(key, value, MaxCasePoints, n)) {
                c->weight = static_cast<int>(n);
                // Set even for "Bewertung: 1", which equals the default weight, so that Graded()
                // can tell a given value from none.
                c->graded = true;
            }
        } else if (key == "Versteckt") {
            if (value == "ja" || value == "nein")
                c->hidden = value == "ja";
            else
                error("\"Versteckt\" erwartet \"ja\" oder \"nein\", nicht \"" + value + "\"");
        } else if (key == "Hinweis") {
            if (value.empty())
                error("nach \"Hinweis:\" fehlt der Text, den die Lernenden sehen, wenn der Fall nicht besteht");
            c->hint = value;
        }
    }

    void templateEntry(const std::string& value) {
        if (current())
            error("\"Vorlage:\" gehört vor den ersten Fall");
        else if (task.templateLine)
            error("\"Vorlage:\" steht mehr als einmal in der Datei");
        else if (value.empty())
            error("nach \"Vorlage:\" fehlt der Name der Datei mit dem Startcode");
        else {
            task.templateName = value;
            task.templateLine = lineNo;
        }
    }

    const std::string& fileName;
    TTask& task;
    std::vector<TTaskError>& errors;
    TRunOptions defaults;
    TBlock block = TBlock::none;
    std::set<std::string> seen;
    std::vector<int> fieldLines;
    bool titleSeen = false;
    int lineNo = 0;
};

}  // namespace

int TTask::TotalPoints() const {
    int sum = 0;
    for (const TTaskCase& c : cases) sum += c.weight;
    return sum;
}

int TTask::HiddenCount() const {
    return static_cast<int>(std::count_if(cases.begin(), cases.end(), [](const TTaskCase& c) { return c.hidden; }));
}

bool TTask::Graded() const {
    return std::any_of(cases.begin(), cases.end(), [](const TTaskCase& c) { return c.graded; });
}

std::string TTaskError::Format() const {
    std::string s = fileName;
    if (line > 0) s.append(1, ':').append(std::to_string(line));
    return s.append(": ").append(text);
}

bool ParseTask(const std::vector<std::string>& lines, const std::string& fileName, TTask& task,
               std::vector<TTaskError>& errors) {
    task = TTask{};
    task.fileName = fileName;
    // The list may already hold errors of other files; comparing the counts tells whether this
    // parse added any.
    std::size_t before = errors.size();
    TReader reader(fileName, task, errors);
    for (std::size_t i = 0; i < lines.size(); ++i) reader.line(static_cast<int>(i) + 1, lines[i]);
    reader.finish();
    return errors.size() == before;
}

bool LoadTask(const std::string& fileName, TTask& task, std::vector<TTaskError>& errors) {
    std::vector<std::string> lines;
    TTextEncoding enc = TTextEncoding::utf8;
    std::string why;
    if (!ReadTextFile(fileName, lines, enc, why)) {
        errors.push_back({fileName, 0, why});
        return false;
    }
    if (!ParseTask(lines, fileName, task, errors)) return false;
    if (!task.templateName.empty()) {
        std::filesystem::path path(task.templateName);
        // A relative name counts from the task file's folder, not from the working directory:
        // "start.txt" in "kurs/a.aufgabe" becomes "kurs/start.txt".
        if (path.is_relative()) path = std::filesystem::path(fileName).parent_path() / path;
        task.templatePath = path.string();
    }
    return true;
}

bool LoadStartCode(TTask& task, std::vector<TTaskError>& errors) {
    task.templateLines.clear();
    if (task.templatePath.empty()) return true;
    std::error_code ec;
    // The form with an error code does not throw, so a missing file becomes an error at the
    // "Vorlage" line.
    if (!std::filesystem::is_regular_file(task.templatePath, ec)) {
        errors.push_back({task.fileName, task.templateLine, "die Vorlage \"" + task.templateName + "\" ist nicht zu finden"});
        return false;
    }
    TTextEncoding enc = TTextEncoding::utf8;
    std::string why;
    if (!ReadTextFile(task.templatePath, task.templateLines, enc, why)) {
        errors.push_back({task.fileName, task.templateLine, why});
        return false;
    }
    return true;
}

std::vector<std::string> VisibleTaskLines(const std::vector<std::string>& lines, const TTask& task) {
    // The task must have been parsed from these same lines, as its line numbers serve as indices
    // here.
    std::vector<bool> keep(lines.size(), true);
    auto drop = [&](int from, int to) {  // 1-based, `to` excluded
        for (int i = std::max(from, 1); i < to && i <= static_cast<int>(lines.size()); ++i) keep[static_cast<std::size_t>(i) - 1] = false;
    };
    for (std::size_t i = 0; i < task.cases.size(); ++i)
        if (task.cases[i].hidden)
            drop(task.cases[i].line, i + 1 < task.cases.size() ? task.cases[i + 1].line : static_cast<int>(lines.size()) + 1);
    if (task.templateLine) drop(task.templateLine, task.templateLine + 1);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (keep[i]) out.push_back(lines[i]);
    return out;
}

}  // namespace vexo
