// Table, CSV and HTML of a class check, with the class summary, the re-grade and similar pairs.
#include "uTaskReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "uTextCodec.h"
#include "uTile.h"

namespace vexo {

namespace {

// The width is counted in characters, not bytes, so that umlauts do not shift the columns. Text
// that is already wide enough comes back uncut.
std::string padRight(const std::string& s, std::size_t width) {
    std::size_t w = TextWidth(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

std::string padLeft(const std::string& s, std::size_t width) {
    std::size_t w = TextWidth(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

// The total comes from the task, not from the results, so a submission without any run is still
// measured against the full number of cases.
std::string passedText(const TTask& task, const TSubmissionResult& r) {
    return std::to_string(r.Passed()) + " von " + std::to_string(task.cases.size());
}

std::string pointsText(const TTask& task, const TSubmissionResult& r) {
    return std::to_string(r.Points(task)) + " von " + std::to_string(task.TotalPoints());
}

// Two columns side by side, rows that differ marked "!"; the left one at most 40 characters wide.
void sideBySide(std::string& text, const std::vector<std::string>& want, const std::vector<std::string>& got,
                bool compare) {
    // The column is at least as wide as its heading. Lines of more than 40 characters are not cut;
    // they push the bar to the right in their own row.
    std::size_t width = TextWidth("Erwartet");
    for (const std::string& s : want)
        width = std::max(width, std::min<std::size_t>(TextWidth(s), 40));
    text += "      " + padRight("Erwartet", width) + " | Erhalten\n";
    const std::size_t rows = std::max(want.size(), got.size());
    for (std::size_t i = 0; i < rows; ++i) {
        // A line that exists on one side counts as a difference. Without `compare` nothing is
        // marked, because required lines may stand anywhere in the output and have no fixed
        // partner.
        const bool differs = compare && (i >= want.size() || i >= got.size() || want[i] != got[i]);
        text += std::string(differs ? "!" : " ") + " " + padLeft(std::to_string(i + 1), 3) + "  " +
                padRight(i < want.size() ? want[i] : "", width) + " | " + (i < got.size() ? got[i] : "") + "\n";
    }
}

// Submissions are matched with the earlier sheet by the name the report shows. Null means either
// that there is no earlier sheet or that the name is not in it; callers tell the two apart by
// `before`.
const TPreviousGrade* previousOf(const TReportExtras& x, const TSubmissionResult& r) {
    if (!x.before) return nullptr;
    auto it = x.before->bySubmission.find(r.name);
    return it == x.before->bySubmission.end() ? nullptr : &it->second;
}

// "+2", "-1", "–" (unchanged) or "neu" (not in the earlier sheet).
std::string changeText(const TPreviousGrade* before, int now) {
    if (!before) return "neu";
    const int d = now - before->points;
    return d == 0 ? "–" : (d > 0 ? "+" : "") + std::to_string(d);
}

// Rounds down, so a pair that is not identical is not shown as 100 %: 0.999 gives 99 %. The small
// addend makes up for binary fractions: 0.29 * 100 comes out just below 29 and would otherwise be
// shown as 28.
std::string percent(double score) { return std::to_string(static_cast<int>(std::floor(score * 100 + 1e-9))) + " %"; }

// A side of a similar pair as the reports name it.
std::string pairSide(const TReportExtras& x, const std::vector<TSubmissionResult>& results, const TSimilarPair& p,
                     bool second) {
    // The first side is a submission of this check. The index of the second side counts in the
    // earlier collection when `earlier` is set, otherwise in the results, so it must not be used
    // without looking at that flag.
    if (!second) return results[p.a].name;
    if (p.earlier) return "früher: " + (x.earlier ? x.earlier->Entries()[p.b].name : std::string("?"));
    return results[p.b].name;
}

// A table whose last column is not padded.
struct TColumn {
    // `right` aligns a column to the right, as suits numbers; it has no effect on the last column
    // of a table.
    explicit TColumn(std::string head, bool right = false) : head(std::move(head)), right(right) {}
    std::string head;
    bool right;
    std::vector<std::string> cells;
};

// Finds the width of each column from its head and cells, then writes row by row, with row 0 as
// the heading. The number of rows is taken from the first column, so the others must have at least
// as many cells.
std::string tableText(const std::vector<TColumn>& cols) {
    std::vector<std::size_t> width(cols.size());
    for (std::size_t c = 0; c < cols.size(); ++c) {
        width[c] = TextWidth(cols[c].head);
        for (const std::string& cell : cols[c].cells) width[c] = std::max(width[c], TextWidth(cell));
    }
    std::string out;
    const std::size_t rows = cols.empty() ? 0 : cols[0].cells.size();
    for (std::size_t r = 0; r <= rows; ++r) {
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const std::string& text = r == 0 ? cols[c].head : cols[c].cells[r - 1];
            if (c) out += "  ";
            if (c + 1 == cols.size()) out += text;
            else out += cols[c].right ? padLeft(text, width[c]) : padRight(text, width[c]);
        }
        out += '\n';
    }
    return out;
}

// Makes text fit for HTML content and for attributes in double quotes. Working byte by byte leaves
// UTF-8 intact, since these four characters do not occur inside a longer sequence. Text must pass
// through once: a second pass would turn "&lt;" into "&amp;lt;" and show the escape itself.
std::string esc(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string cssColor(TColor c) {
    c = ResolveColor(c);
    char buf[8];
    // The lowest byte of the colour is red and the third is blue, the reverse of the order CSS
    // writes: 0x0000FF gives "#FF0000". The masks keep each part to two digits, so with "#" and
    // the closing zero the text fills the eight bytes exactly.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// The class names here are the ones the functions below write. The marks p0 to p5 belong to the "%
// 6" in htmlMarkedSource; another number of colours has to be changed in both places.
const char* const Style = R"(body{font-family:"DejaVu Sans",Arial,sans-serif;margin:1.5em;color:#222}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}
table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 8px;text-align:left;vertical-align:top}
td.n{text-align:right}.ok{color:#1a7f37}.bad{color:#b42318}
pre{margin:0;font-family:"DejaVu Sans Mono",monospace;font-size:0.9em;white-space:pre-wrap}
tr.diff td{background:#fde2e1}details{margin:0.6em 0}summary{cursor:pointer;font-weight:bold}
.boards{display:flex;gap:2em;margin-top:0.5em}.boards figure{margin:0}figcaption{font-size:0.9em}
.src{background:#f6f6f6;padding:2px 6px}
.tag{font-size:0.8em;font-weight:normal;background:#eef;border:1px solid #99c;border-radius:3px;padding:0 4px}
.hint{background:#fff8e1;border-left:4px solid #e0a800;padding:2px 8px}tr.changed td{background:#fff3cd}
.sbs{display:flex;gap:1em;align-items:flex-start}.sbs>div{flex:1;min-width:0}.sbs pre{background:#fafafa;padding:4px}
.ln{color:#888;user-select:none}mark{border-radius:2px;padding:0}mark.p0{background:#ffd6a5}mark.p1{background:#caffbf}
mark.p2{background:#9bf6ff}mark.p3{background:#ffc6ff}mark.p4{background:#fdffb6}mark.p5{background:#bdb2ff})";

// `r` must be the result of the case at `index`, which has to exist in the task. Failed cases are
// written open and passed ones folded, so the reader meets the failures first.
void htmlCase(std::ostringstream& h, const TTask& task, std::size_t index, const TCaseResult& r) {
    const TTaskCase& c = task.cases[index];
    const TCaseRun& run = r.run;
    // The two alternatives for the verdict also close the class attribute and the tag, which is
    // why each contains a quote and an angle bracket.
    h << "<details" << (r.verdict.passed ? "" : " open") << "><summary>Fall " << index + 1 << " „" << esc(c.name) << "“"
      << (c.hidden ? " <span class=\"tag\">versteckt</span>" : "") << ": <span class=\""
      << (r.verdict.passed ? "ok\">bestanden" : "bad\">nicht bestanden") << "</span>";
    if (task.Graded())
        h << ", " << (r.verdict.passed ? c.weight : 0) << " von " << c.weight << (c.weight == 1 ? " Punkt" : " Punkten");
    h << "</summary>\n";
    if (!r.verdict.passed && !c.hint.empty())
        h << "<p class=\"hint\">Hinweis für die Lernenden: " << esc(c.hint) << "</p>\n";
    if (!r.verdict.reasons.empty()) {
        h << "<ul>";
        for (const std::string& why : r.verdict.reasons) h << "<li class=\"bad\">" << esc(why) << "</li>";
        h << "</ul>\n";
    }
    // A run ended from outside did not come to an end of its own, so no exit code is set against
    // the expected one.
    if (run.aborted.empty())
        h << "<p>Rückgabewert " << run.outcome.exitCode << " (erwartet " << c.exitCode << "), " << run.outcome.steps
          << " Schritte</p>\n";
    // Expected and actual lines side by side; without an exact expectation the required lines.
    const std::vector<std::string>* want = c.output ? &*c.output : &c.contains;
    h << "<table><tr><th></th><th>Erwartet" << (c.output ? "" : " (muss vorkommen)") << "</th><th>Erhalten</th></tr>\n";
    std::size_t rows = std::max(want->size(), run.output.size());
    for (std::size_t i = 0; i < rows; ++i) {
        // Rows are compared by position when the case states its exact output. Required lines are
        // merely listed beside the output, as row 1 left and row 1 right need not belong together.
        bool differs = c.output && (i >= want->size() || i >= run.output.size() || (*want)[i] != run.output[i]);
        h << "<tr" << (differs ? " class=\"diff\"" : "") << "><td class=\"n\">" << i + 1 << "</td><td><pre>"
          << (i < want->size() ? esc((*want)[i]) : "") << "</pre></td><td><pre>"
          << (i < run.output.size() ? esc(run.output[i]) : "") << "</pre></td></tr>\n";
    }
    // Says in words that nothing was expected or written, where the table would otherwise consist
    // of its heading.
    if (rows == 0) h << "<tr><td></td><td><i>keine Zeilen</i></td><td><i>keine Zeilen</i></td></tr>\n";
    h << "</table>\n";
    if (run.outputCut) h << "<p class=\"bad\">Die Ausgabe wurde nach diesen Zeilen abgeschnitten.</p>\n";
    // Either board may be missing: the run may have left none, or the case may expect none. Each
    // figure is therefore tested again inside the frame.
    if (!run.outcome.board.empty() || c.field) {
        h << "<div class=\"boards\">";
        if (!run.outcome.board.empty())
            h << "<figure>" << BoardSvg(run.outcome.board, "Spielfeld am Ende") << "<figcaption>Spielfeld am Ende: Level "
              << run.outcome.level << ", Punkte " << run.outcome.points << ", Reihen " << run.outcome.rows
              << "</figcaption></figure>";
        if (c.field)
            h << "<figure>" << BoardSvg(ExpectedBoard(*c.field), "Erwartetes Spielfeld")
              << "<figcaption>Erwartetes Spielfeld</figcaption></figure>";
        h << "</div>\n";
    }
    h << "</details>\n";
}

}  // namespace

// The singular is used for exactly 1, so 0 takes the plural. Both forms may carry a verb that has
// to agree, as in "Abgabe steht" and "Abgaben stehen".
std::string CountOf(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The plain text counterpart of htmlCase. The caller supplies the caption and says whether points
// are shown, so one case can be described without its task.
std::string CaseDetail(const TTaskCase& c, const TCaseResult& r, const std::string& caption, bool graded) {
    const bool ok = r.verdict.passed;
    std::string text = caption + (ok ? ": bestanden" : ": nicht bestanden");
    if (graded)
        text += ", " + std::to_string(ok ? c.weight : 0) + " von " + CountOf(static_cast<std::size_t>(c.weight), "Punkt", "Punkten");
    text += "\n";
    if (!ok && !c.hint.empty())
        text += "Hinweis: " + c.hint + "\n";
    for (const std::string& why : r.verdict.reasons)
        text += "- " + why + "\n";
    if (r.run.aborted.empty())
        text += "Rückgabewert " + std::to_string(r.run.outcome.exitCode) + " (erwartet " + std::to_string(c.exitCode) +
                "), " + std::to_string(r.run.outcome.steps) + " Schritte\n";
    if (!r.run.outcome.parseErrors.empty()) {
        text += "\nFehler des Parsers:\n";
        for (const TMessageLine& m : r.run.outcome.parseErrors)
            text += m.text + "\n";
    }
    // The heading about required lines appears when there is no exact output but at least one
    // required line. With neither, the left column stays empty under the ordinary heading.
    text += c.output || c.contains.empty() ? "\nAusgabe:\n" : "\nAusgabe (Erwartet: muss vorkommen):\n";
    sideBySide(text, c.output ? *c.output : c.contains, r.run.output, c.output.has_value());
    if (c.field && !r.run.outcome.board.empty()) {
        text += "\nSpielfeld, untere Reihen:\n";
        // The rows of the run are turned into "." and "#" when no expected row contains a comma;
        // otherwise they keep their colour names.
        bool plain = true;
        for (const std::string& row : *c.field)
            plain = plain && row.find(',') == std::string::npos;
        const std::vector<std::string>& board = r.run.outcome.board;
        std::vector<std::string> got;
        // The expected rows are the bottom ones, so the same number is taken from the end of the
        // board: with 16 rows and 3 expected it starts at index 13. The comparison comes first
        // because the sizes are unsigned and a negative difference would wrap to a huge index.
        for (std::size_t i = board.size() > c.field->size() ? board.size() - c.field->size() : 0; i < board.size(); ++i)
            got.push_back(BoardRowAs(board[i], plain));
        sideBySide(text, *c.field, got, true);
    }
    return text;
}

// Tells the learner how many hidden cases there are and, if graded, what they are worth together,
// but no name and nothing of what they check. With one case the later sentences change to the
// singular too.
std::string HiddenCasesDetail(int hiddenCases, int hiddenPoints, bool graded) {
    std::string text = CountOf(static_cast<std::size_t>(hiddenCases), "versteckter Fall gehört", "versteckte Fälle gehören") + " zu dieser Aufgabe";
    if (graded)
        text += " (" + CountOf(static_cast<std::size_t>(hiddenPoints), "Punkt", "Punkte") + ")";
    text += hiddenCases == 1 ? ".\nEr läuft erst, wenn deine Lehrkraft die Abgaben prüft; was er prüft, bleibt"
                             : ".\nSie laufen erst, wenn deine Lehrkraft die Abgaben prüft; was sie prüfen, bleibt";
    text += " bis dahin verborgen.\nAchte darauf, dass dein Programm die Aufgabe löst und nicht nur die sichtbaren Fälle.\n";
    return text;
}

std::size_t TextWidth(const std::string& s) {
    std::size_t w = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are not
    // counted: "für" has four bytes and gives 3. This counts code points, so a combining mark adds
    // one although it takes no room of its own.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++w;
    return w;
}

std::string TaskTable(const TTask& task, const std::vector<TSubmissionResult>& results, const TReportExtras& extras) {
    const bool graded = task.Graded();
    std::vector<TColumn> cols;
    // Each column is filled for each submission, even one the table will not show. That keeps
    // their lengths equal, and the choice of columns stays in one place below.
    TColumn name{"Abgabe"}, passed{"Bestanden"}, points{"Punkte"}, before{"Vorher", true}, change{"Änderung"},
        steps{"Schritte", true}, first{"Erster Fehler"};
    int allPassed = 0, changed = 0, fresh = 0;
    for (const TSubmissionResult& r : results) {
        std::string why = r.FirstFailure(task);
        if (why.empty()) ++allPassed;
        name.cells.push_back(r.name);
        passed.cells.push_back(passedText(task, r));
        points.cells.push_back(pointsText(task, r));
        const TPreviousGrade* was = previousOf(extras, r);
        before.cells.push_back(was ? std::to_string(was->points) : "–");
        change.cells.push_back(changeText(was, r.Points(task)));
        // A submission that is not in the earlier sheet is counted as new and not as changed, so
        // the two numbers do not overlap. Without an earlier sheet `fresh` counts each submission,
        // but is not used.
        if (!was) ++fresh;
        else if (was->points != r.Points(task)) ++changed;
        steps.cells.push_back(std::to_string(r.Steps()));
        first.cells.push_back(why.empty() ? "–" : why);
    }
    // The order of these calls is the order of the columns. The first failure comes last because
    // it is the longest text and the last column is not padded.
    cols.push_back(std::move(name));
    cols.push_back(std::move(passed));
    if (graded) cols.push_back(std::move(points));
    if (extras.before) {
        cols.push_back(std::move(before));
        cols.push_back(std::move(change));
    }
    cols.push_back(std::move(steps));
    cols.push_back(std::move(first));

    std::ostringstream t;
    t << "Aufgabe: " << task.title << " (" << task.cases.size() << (task.cases.size() == 1 ? " Fall" : " Fälle");
    if (task.HiddenCount()) t << ", davon " << CountOf(task.HiddenCount(), "versteckter", "versteckte");
    if (graded) t << ", " << task.TotalPoints() << (task.TotalPoints() == 1 ? " Punkt" : " Punkte");
    t << ")\n\n" << tableText(cols);
    t << '\n' << allPassed << " von " << results.size() << (results.size() == 1 ? " Abgabe" : " Abgaben")
      << " bestanden alle Fälle.\n";
    if (extras.before) {
        t << changed << " von " << results.size() << (results.size() == 1 ? " Abgabe hat" : " Abgaben haben")
          << " jetzt andere Punkte als in \"" << extras.before->fileName << "\"";
        if (fresh) t << "; " << CountOf(fresh, "Abgabe steht", "Abgaben stehen") << " dort nicht";
        t << ".\n";
    }
    // Both are needed: the comparison supplies the threshold for the heading, the list supplies
    // the pairs. A missing list leaves the section out, while an empty one is reported as "keine".
    if (extras.similarity && extras.pairs) {
        const std::vector<TSimilarPair>& pairs = *extras.pairs;
        t << "\nÄhnliche Abgaben (Ähnlichkeit ab " << percent(extras.similarity->Options().threshold)
          << (task.templateName.empty() ? "" : ", ohne die Vorlage") << "): ";
        if (pairs.empty()) {
            t << "keine.\n";
        } else {
            t << pairs.size() << (pairs.size() == 1 ? " Paar" : " Paare") << "\n";
            TColumn score{"Ähnlichkeit", true}, a{"Abgabe"}, b{"ähnlich zu"};
            for (const TSimilarPair& p : pairs) {
                score.cells.push_back(percent(p.score));
                a.cells.push_back(pairSide(extras, results, p, false));
                b.cells.push_back(pairSide(extras, results, p, true));
            }
            t << tableText({score, a, b});
        }
    }
    return t.str();
}

std::string TaskCsv(const TTask& task, const std::vector<TSubmissionResult>& results, const TReportExtras& extras) {
    std::ostringstream c;
    // The columns of the earlier form stay first, as scripts read them; the grade-import columns
    // follow.
    c << "Abgabe;Bestanden;Fälle;Schritte;Erster Fehler";
    // Each case has two columns, its verdict here and its points after the key. The row loop below
    // must write the groups in the same order as this heading.
    for (const TTaskCase& tc : task.cases) c << ';' << CsvField("Fall: " + tc.name);
    c << ';' << CsvKeyHeader;
    for (const TTaskCase& tc : task.cases) c << ';' << CsvField("Punkte: " + tc.name);
    c << ';' << CsvTotalHeader;
    if (extras.before) c << ";Punkte vorher;Änderung";
    c << '\n';
    for (const TSubmissionResult& r : results) {
        c << CsvField(r.name) << ';' << r.Passed() << ';' << task.cases.size() << ';' << r.Steps() << ';'
          << CsvField(r.FirstFailure(task));
        // A submission that could not be read has no case results. Treating missing ones as not
        // passed still gives its row the full number of columns, with 0 points for each case.
        auto passedCase = [&](std::size_t i) { return i < r.cases.size() && r.cases[i].verdict.passed; };
        for (std::size_t i = 0; i < task.cases.size(); ++i) c << ';' << (passedCase(i) ? "bestanden" : "nicht bestanden");
        c << ';' << CsvField(LearnerKey(r));
        for (std::size_t i = 0; i < task.cases.size(); ++i) c << ';' << (passedCase(i) ? task.cases[i].weight : 0);
        c << ';' << r.Points(task);
        if (extras.before) {
            const TPreviousGrade* was = previousOf(extras, r);
            // For a submission missing from the earlier sheet the old points stay empty, where the
            // text table shows a dash; the change column says "neu".
            c << ';' << (was ? std::to_string(was->points) : std::string()) << ';' << changeText(was, r.Points(task));
        }
        c << '\n';
    }
    return c.str();
}
std::vector<std::string> ExpectedBoard(const std::vector<std::string>& bottomRows) {
    std::vector<std::string> board;
    std::string empty;
    // Builds one empty row, ten times "clWhite" with commas between them, in the form BoardSvg
    // reads.
    for (int i = 0; i < TaskBoardCols; ++i) empty += std::string(i ? "," : "") + "clWhite";
    // The given rows are the bottom ones, so the empty rows go in first: 3 expected rows get 13
    // above them. With 16 or more rows nothing is added.
    for (std::size_t i = bottomRows.size(); i < static_cast<std::size_t>(TaskBoardRows); ++i) board.push_back(empty);
    for (const std::string& row : bottomRows) {
        if (row.find(',') != std::string::npos) {
            board.push_back(row);
            continue;
        }
        std::string names;
        // A plain row says that a field is filled but not in which colour, so a neutral grey
        // stands for it: "#." becomes "clGray,clWhite".
        for (std::size_t i = 0; i < row.size(); ++i) names += std::string(i ? "," : "") + (row[i] == '#' ? "clGray" : "clWhite");
        board.push_back(names);
    }
    return board;
}

// Reads the colour names into a grid first, because the size of the picture must be known before
// anything is drawn. The rows may differ in length; the longest sets the width.
std::string BoardSvg(const std::vector<std::string>& rows, const std::string& label) {
    const int cell = 14;
    std::size_t cols = 0;
    std::vector<std::vector<TColor>> cells;
    for (const std::string& row : rows) {
        std::vector<TColor> line;
        std::size_t from = 0;
        // The comparison includes the end, so an empty row still gives one item, as does the place
        // after a trailing comma. The loop ends at the break, once an item has no comma behind it.
        while (from <= row.size()) {
            std::size_t comma = row.find(',', from);
            std::string item = row.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            TColor c = clWhite;
            StringToColor(item, c);
            line.push_back(c);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        cols = std::max(cols, line.size());
        cells.push_back(std::move(line));
    }
    const std::size_t w = cols * cell, hgt = cells.size() * cell;
    std::ostringstream s;
    // The picture is two units larger than the board and the drawing starts at 1, which leaves
    // room for the border. A board of 10 by 16 fields measures 140 by 224 in a picture of 142 by
    // 226.
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w + 2 << "\" height=\"" << hgt + 2 << "\" role=\"img\" aria-label=\""
      << esc(label) << "\"><rect x=\"1\" y=\"1\" width=\"" << w << "\" height=\"" << hgt
      << "\" fill=\"#FFFFFF\" stroke=\"#888\"/>";
    // A faint grid, so that an empty board still reads as a board.
    s << "<path stroke=\"#E4E4E4\" stroke-width=\"1\" d=\"";
    // Starts at 1 and stops before the last edge, since the outer lines are already drawn by the
    // frame. The first vertical line is at 15, one field of 14 after the margin.
    for (std::size_t c = 1; c < cols; ++c) s << 'M' << 1 + c * cell << " 1V" << 1 + hgt;
    for (std::size_t r = 1; r < cells.size(); ++r) s << 'M' << "1 " << 1 + r * cell << 'H' << 1 + w;
    s << "\"/>";
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            // White fields are not drawn, so the grid stays visible there. The colour is resolved
            // first, just as cssColor does before it writes the value.
            if (ResolveColor(cells[r][c]) == clWhite) continue;
            s << "<rect x=\"" << 1 + c * cell << "\" y=\"" << 1 + r * cell << "\" width=\"" << cell << "\" height=\"" << cell
              << "\" fill=\"" << cssColor(cells[r][c]) << "\" stroke=\"#444\" stroke-width=\"0.5\"/>";
        }
    s << "</svg>";
    return s.str();
}

namespace {

// How many similar pairs the report shows side by side; the list names them all.
constexpr std::size_t MaxPairViews = 25;

// The class at a glance: each case with how many passed, then the first failures grouped by case
// and kind, the most common first, each with one submission to look at.
void htmlSummary(std::ostringstream& h, const TTask& task, const std::vector<TSubmissionResult>& results) {
    const bool graded = task.Graded();
    h << "<section id=\"ueberblick\"><h2>Überblick über die Klasse</h2>\n<table><tr><th>Fall</th>"
      << (graded ? "<th>Punkte</th>" : "") << "<th>bestanden</th></tr>\n";
    for (std::size_t i = 0; i < task.cases.size(); ++i) {
        const TTaskCase& c = task.cases[i];
        std::size_t n = 0;
        // Submissions without a result for this case add nothing to the count but stay in the
        // total, so the share refers to the whole class.
        for (const TSubmissionResult& r : results)
            if (i < r.cases.size() && r.cases[i].verdict.passed) ++n;
        h << "<tr><td>Fall " << i + 1 << " „" << esc(c.name) << "“"
          << (c.hidden ? " <span class=\"tag\">versteckt</span>" : "") << "</td>";
        if (graded) h << "<td class=\"n\">" << c.weight << "</td>";
        h << "<td class=\"n\">" << n << " von " << results.size() << "</td></tr>\n";
    }
    h << "</table>\n";

    // A group keeps the index of one submission as its example, from which the link to that
    // submission's section is made.
    struct TGroup {
        std::size_t count = 0;
        std::size_t example = 0;
    };
    std::map<std::pair<std::size_t, std::string>, TGroup> groups;
    for (std::size_t s = 0; s < results.size(); ++s) {
        const TSubmissionResult& r = results[s];
        const std::string kind = r.FirstFailureKind();
        if (kind.empty()) continue;
        // A submission that could not be read failed in no particular case. It goes under an index
        // one past the last case, and the table below leaves the case cell empty for such an
        // index.
        TGroup& g = groups[{r.readError.empty() ? r.FirstFailedCase() : task.cases.size(), kind}];
        // The count is tested before it is raised, so the first submission of a group becomes its
        // example and later ones do not replace it.
        if (g.count++ == 0) g.example = s;
    }
    std::vector<std::pair<std::pair<std::size_t, std::string>, TGroup>> sorted(groups.begin(), groups.end());
    // The map delivers the groups by case and then by kind. The stable sort keeps that order among
    // equal counts, so of two equally common failures the one in the earlier case comes first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.second.count > y.second.count; });
    h << "<h3>Häufigste erste Fehler</h3>\n";
    if (sorted.empty()) h << "<p class=\"ok\">Alle Abgaben haben alle Fälle bestanden.</p>\n";
    else h << "<table><tr><th>Fall</th><th>Grund</th><th>Abgaben</th><th>zum Beispiel</th></tr>\n";
    for (const auto& [key, g] : sorted) {
        const TSubmissionResult& r = results[g.example];
        h << "<tr><td>";
        if (key.first < task.cases.size())
            h << "Fall " << key.first + 1 << " „" << esc(task.cases[key.first].name) << "“"
              << (task.cases[key.first].hidden ? " <span class=\"tag\">versteckt</span>" : "");
        // The number in the link is the index plus 1, as in the section ids that TaskHtml writes;
        // both must be counted the same way.
        h << "</td><td>" << esc(key.second) << "</td><td class=\"n\">" << g.count << "</td><td><a href=\"#abgabe"
          << g.example + 1 << "\">" << esc(r.name) << "</a>: " << esc(r.FirstFailure(task)) << "</td></tr>\n";
    }
    if (!sorted.empty()) h << "</table>\n";
    h << "</section>\n";
}

// The lines of a source with line numbers and the passages of one side of a pair marked.
void htmlMarkedSource(std::ostringstream& h, const std::vector<std::string>& lines, const TTokenized& tokens,
                      const std::vector<TPassage>& passages, bool sideA) {
    // Per line the marked ranges: begin, end, passage.
    std::vector<std::vector<std::tuple<int, int, std::size_t>>> marks(lines.size());
    // First turns the passages, which are ranges of tokens, into ranges of characters per line,
    // then writes the lines. The end of a token range is excluded, and tokens beyond the list are
    // ignored.
    for (std::size_t p = 0; p < passages.size(); ++p) {
        const std::size_t from = sideA ? passages[p].aFrom : passages[p].bFrom, to = sideA ? passages[p].aTo : passages[p].bTo;
        for (std::size_t t = from; t < to && t < tokens.places.size(); ++t) {
            const TTokenPlace& place = tokens.places[t];
            // The line of a place is used as an index from 0, so `lines` must be the source the
            // tokens were made from.
            auto& line = marks[static_cast<std::size_t>(place.line)];
            // Tokens of the same passage on one line are joined into a single range that covers
            // the gaps between them: 4 to 7 and 8 to 9 become 4 to 9. Another passage starts a new
            // range, so neighbouring passages keep their own colours.
            if (!line.empty() && std::get<2>(line.back()) == p) std::get<1>(line.back()) = place.end;
            else line.emplace_back(place.begin, place.end, p);
        }
    }
    const std::size_t width = std::to_string(lines.size()).size();
    h << "<pre>";
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& text = lines[l];
        h << "<span class=\"ln\">" << padLeft(std::to_string(l + 1), width) << "</span> ";
        std::size_t at = 0;
        for (const auto& [begin, end, p] : marks[l]) {
            const auto b = static_cast<std::size_t>(begin), e = std::min(static_cast<std::size_t>(end), text.size());
            // Skips a range that begins before the text already written or behind the end of the
            // line. This way no text appears twice and the lengths computed below cannot wrap.
            if (b < at || b > e) continue;
            // Passage numbers are the same on both sides, so the same passage gets the same colour
            // left and right. The colours repeat after six: the seventh passage looks like the
            // first, but its title says 7.
            h << esc(text.substr(at, b - at)) << "<mark class=\"p" << p % 6 << "\" title=\"gemeinsame Passage " << p + 1
              << "\">" << esc(text.substr(b, e - b)) << "</mark>";
            at = e;
        }
        h << esc(text.substr(std::min(at, text.size()))) << '\n';
    }
    h << "</pre>";
}

bool readSourceFile(const std::string& path, std::vector<std::string>& lines) {
    // A source too large to be a learner's program is left out.
    std::error_code ec;
    // The limit is 16 MiB. The size query must stand first, as it sets the error code tested after
    // it; a file that does not exist is refused here without an exception.
    if (std::filesystem::file_size(path, ec) >= (std::uintmax_t{16} << 20) || ec) return false;
    TTextEncoding enc = TTextEncoding::utf8;
    std::string why;
    return ReadTextFile(path, lines, enc, why);
}

void htmlSimilarity(std::ostringstream& h, const TTask& task, const std::vector<TSubmissionResult>& results,
                    const TReportExtras& x) {
    // The caller has made sure that both the list and the comparison are there. `earlier` may
    // still be null and is tested where it is used.
    const std::vector<TSimilarPair>& pairs = *x.pairs;
    h << "<section id=\"aehnlich\"><h2>Ähnliche Abgaben</h2>\n<p>Verglichen werden die Programme Token für Token: "
         "Namen von Variablen und Funktionen und alle Werte zählen nicht, Kommentare und Einrückung auch nicht"
      << (task.templateName.empty() ? "" : ", und was aus der Vorlage „" + esc(task.templateName) + "“ stammt, bleibt außen vor")
      << ". Gezeigt werden Paare ab " << percent(x.similarity->Options().threshold) << " Ähnlichkeit.</p>\n";
    if (pairs.empty()) {
        h << "<p>Kein Paar.</p></section>\n";
        return;
    }
    h << "<table><tr><th>Ähnlichkeit</th><th>Abgabe</th><th>ähnlich zu</th><th></th></tr>\n";
    // Each pair gets a row, but a link appears just for those that the loop below shows side by
    // side. Both use MaxPairViews, so no link leads nowhere.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        h << "<tr><td class=\"n\">" << percent(pairs[i].score) << "</td><td>" << esc(pairSide(x, results, pairs[i], false))
          << "</td><td>" << esc(pairSide(x, results, pairs[i], true)) << "</td><td>"
          << (i < MaxPairViews ? "<a href=\"#paar" + std::to_string(i + 1) + "\">nebeneinander</a>" : std::string())
          << "</td></tr>\n";
    h << "</table>\n";
    if (pairs.size() > MaxPairViews)
        h << "<p>Nebeneinander stehen die " << MaxPairViews << " ähnlichsten Paare.</p>\n";
    for (std::size_t i = 0; i < pairs.size() && i < MaxPairViews; ++i) {
        const TSimilarPair& p = pairs[i];
        const std::string pathA = results[p.a].path;
        // Chooses the path by the same flag as pairSide chooses the name. Without the earlier
        // collection the path stays empty.
        const std::string pathB = p.earlier ? (x.earlier ? x.earlier->Entries()[p.b].path : std::string()) : results[p.b].path;
        std::vector<std::string> a, b;
        const std::string nameA = pairSide(x, results, p, false), nameB = pairSide(x, results, p, true);
        h << "<section id=\"paar" << i + 1 << "\"><h3>" << esc(nameA) << " und " << esc(nameB) << ": " << percent(p.score)
          << " ähnlich</h3>\n";
        // The sources are read anew while the report is written, so a file may have gone since the
        // check. The pair then keeps its heading and gets a note, the section is closed, and the
        // next pair follows.
        if (!readSourceFile(pathA, a) || !readSourceFile(pathB, b)) {
            h << "<p class=\"bad\">Eine der beiden Dateien ist nicht mehr lesbar.</p></section>\n";
            continue;
        }
        // Both sides are split into tokens from the very lines that are printed, which makes the
        // places fit the text.
        const TTokenized ta = TokenizeSource(a), tb = TokenizeSource(b);
        // The order of the arguments matters: the first source is side A of each passage, and the
        // two calls of htmlMarkedSource rely on it.
        const std::vector<TPassage> passages = x.similarity->SharedPassages(ta, tb);
        h << "<p>" << CountOf(passages.size(), "gemeinsame Passage", "gemeinsame Passagen")
          << ", auf beiden Seiten in derselben Farbe markiert (auch wenn Namen oder Werte anders lauten).</p>\n"
          << "<div class=\"sbs\"><div><h4>" << esc(nameA) << "</h4>";
        htmlMarkedSource(h, a, ta, passages, true);
        h << "</div><div><h4>" << esc(nameB) << "</h4>";
        htmlMarkedSource(h, b, tb, passages, false);
        h << "</div></div></section>\n";
    }
    h << "</section>\n";
}

}  // namespace

// Writes the report as one page that needs no other files: the style and the boards are embedded.
// The summary and the table come first and link to the sections below by the submission's number,
// so all three must go through the results in the same order.
std::string TaskHtml(const TTask& task, const std::vector<TSubmissionResult>& results, const TReportExtras& extras) {
    const bool graded = task.Graded();
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Prüfbericht: " << esc(task.title)
      << "</title>\n<style>" << Style << "</style></head><body>\n";
    h << "<h1>Prüfbericht: " << esc(task.title) << "</h1>\n<p>" << task.cases.size()
      << (task.cases.size() == 1 ? " Fall" : " Fälle");
    if (task.HiddenCount()) h << ", davon " << CountOf(task.HiddenCount(), "versteckter", "versteckte");
    if (graded) h << ", " << task.TotalPoints() << (task.TotalPoints() == 1 ? " Punkt" : " Punkte");
    h << ", " << results.size() << (results.size() == 1 ? " Abgabe" : " Abgaben") << ".";
    if (extras.before) h << " Punkte vorher aus „" << esc(extras.before->fileName) << "“.";
    h << "</p>\n";
    htmlSummary(h, task, results);
    h << "<h2>Abgaben</h2>\n<table><tr><th>Abgabe</th><th>Bestanden</th>" << (graded ? "<th>Punkte</th>" : "")
      << (extras.before ? "<th>Vorher</th><th>Änderung</th>" : "") << "<th>Schritte</th><th>Erster Fehler</th></tr>\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TSubmissionResult& r = results[i];
        std::string first = r.FirstFailure(task);
        const TPreviousGrade* was = previousOf(extras, r);
        // Here a submission that is new compared with the earlier sheet is highlighted as well,
        // unlike in the count of changed ones in TaskTable.
        const bool changed = extras.before && (!was || was->points != r.Points(task));
        h << "<tr" << (changed ? " class=\"changed\"" : "") << "><td><a href=\"#abgabe" << i + 1 << "\">" << esc(r.name)
          << "</a></td><td class=\"" << (first.empty() ? "ok" : "bad") << "\">" << esc(passedText(task, r)) << "</td>";
        if (graded) h << "<td>" << esc(pointsText(task, r)) << "</td>";
        if (extras.before)
            h << "<td class=\"n\">" << (was ? std::to_string(was->points) : "–") << "</td><td>"
              << (changed ? "<b>" : "") << esc(changeText(was, r.Points(task))) << (changed ? "</b>" : "") << "</td>";
        h << "<td class=\"n\">" << r.Steps() << "</td><td>" << (first.empty() ? "–" : esc(first)) << "</td></tr>\n";
    }
    h << "</table>\n";
    if (extras.similarity && extras.pairs) htmlSimilarity(h, task, results, extras);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TSubmissionResult& r = results[i];
        h << "<section id=\"abgabe" << i + 1 << "\"><h2>" << esc(r.name) << ": <span class=\""
          << (r.AllPassed(task) ? "ok" : "bad") << "\">" << esc(passedText(task, r)) << " Fällen bestanden"
          << (graded ? ", " + pointsText(task, r) + " Punkten" : std::string()) << "</span></h2>\n";
        if (!r.readError.empty()) h << "<p class=\"bad\">" << esc(r.readError) << "</p>\n";
        if (extras.before) {
            const TPreviousGrade* was = previousOf(extras, r);
            if (!was) {
                h << "<p>Stand nicht in „" << esc(extras.before->fileName) << "“.</p>\n";
            } else {
                std::string moved;
                for (std::size_t c = 0; c < task.cases.size() && c < r.cases.size(); ++c) {
                    auto it = was->cases.find(task.cases[c].name);
                    // Cases are matched by name, so their order may differ from the earlier sheet.
                    // A case the sheet does not know, or one with the same verdict as before, is
                    // not mentioned.
                    if (it == was->cases.end() || it->second == r.cases[c].verdict.passed) continue;
                    moved += std::string(moved.empty() ? "" : ", ") + "Fall " + std::to_string(c + 1) + " „" +
                             task.cases[c].name + "“ jetzt " + (r.cases[c].verdict.passed ? "bestanden" : "nicht bestanden");
                }
                // The total alone is not enough: if one case is lost and another of equal weight
                // is won, the points stay the same but both moves are still shown.
                if (was->points != r.Points(task) || !moved.empty())
                    h << "<p class=\"hint\">Vorher " << was->points << ", jetzt " << r.Points(task) << " Punkte"
                      << (moved.empty() ? "" : ": " + esc(moved)) << ".</p>\n";
            }
        }
        // The parser's errors are the same in every case; they are shown once, with their lines.
        const TCaseResult* parsed = nullptr;
        for (const TCaseResult& c : r.cases)
            if (!c.run.outcome.parseErrors.empty()) {
                parsed = &c;
                break;
            }
        if (parsed) {
            // The lines the errors name.
            std::vector<std::string> source;
            // A failed read is not reported here; an error whose line is not found in `source` is
            // then shown without it.
            readSourceFile(r.path, source);
            h << "<h3 class=\"bad\">Fehler des Parsers</h3>\n<table>";
            for (const TMessageLine& m : parsed->run.outcome.parseErrors) {
                h << "<tr><td>" << esc(m.text) << "</td><td>";
                // Lines count from 1. An error without a line, or with one past the end of the
                // source, is shown as its message alone.
                if (m.line >= 1 && static_cast<std::size_t>(m.line) <= source.size())
                    h << "<pre class=\"src\">" << m.line << ": " << esc(source[static_cast<std::size_t>(m.line) - 1]) << "</pre>";
                h << "</td></tr>\n";
            }
            h << "</table>\n";
        }
        // Bounded by both lists, because htmlCase needs the case and its result; a submission
        // without results gets no case blocks.
        for (std::size_t c = 0; c < r.cases.size() && c < task.cases.size(); ++c) htmlCase(h, task, c, r.cases[c]);
        h << "</section>\n";
    }
    h << "</body></html>\n";
    return h.str();
}

}  // namespace vexo
