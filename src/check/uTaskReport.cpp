// Table, CSV and HTML of a class check.
#include "uTaskReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "uTextCodec.h"
#include "uTile.h"

namespace vexo {

namespace {

std::string padRight(const std::string& s, std::size_t width) {
    std::size_t w = TextWidth(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

std::string padLeft(const std::string& s, std::size_t width) {
    std::size_t w = TextWidth(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

std::string passedText(const TTask& task, const TSubmissionResult& r) {
    return std::to_string(r.Passed()) + " von " + std::to_string(task.cases.size());
}

std::string csvField(const std::string& s) {
    if (s.find_first_of(";\"\n\r") == std::string::npos && (s.empty() || (s.front() != ' ' && s.back() != ' ')))
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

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
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

const char* const Style = R"(body{font-family:"DejaVu Sans",Arial,sans-serif;margin:1.5em;color:#222}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}
table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 8px;text-align:left;vertical-align:top}
td.n{text-align:right}.ok{color:#1a7f37}.bad{color:#b42318}
pre{margin:0;font-family:"DejaVu Sans Mono",monospace;font-size:0.9em;white-space:pre-wrap}
tr.diff td{background:#fde2e1}details{margin:0.6em 0}summary{cursor:pointer;font-weight:bold}
.boards{display:flex;gap:2em;margin-top:0.5em}.boards figure{margin:0}figcaption{font-size:0.9em}
.src{background:#f6f6f6;padding:2px 6px})";

void htmlCase(std::ostringstream& h, const TTask& task, std::size_t index, const TCaseResult& r) {
    const TTaskCase& c = task.cases[index];
    const TCaseRun& run = r.run;
    h << "<details" << (r.verdict.passed ? "" : " open") << "><summary>Fall " << index + 1 << " „" << esc(c.name)
      << "“: <span class=\"" << (r.verdict.passed ? "ok\">bestanden" : "bad\">nicht bestanden") << "</span></summary>\n";
    if (!r.verdict.reasons.empty()) {
        h << "<ul>";
        for (const std::string& why : r.verdict.reasons) h << "<li class=\"bad\">" << esc(why) << "</li>";
        h << "</ul>\n";
    }
    if (run.aborted.empty())
        h << "<p>Rückgabewert " << run.outcome.exitCode << " (erwartet " << c.exitCode << "), " << run.outcome.steps
          << " Schritte</p>\n";
    // Expected and actual lines side by side; without an exact expectation the required lines.
    const std::vector<std::string>* want = c.output ? &*c.output : &c.contains;
    h << "<table><tr><th></th><th>Erwartet" << (c.output ? "" : " (muss vorkommen)") << "</th><th>Erhalten</th></tr>\n";
    std::size_t rows = std::max(want->size(), run.output.size());
    for (std::size_t i = 0; i < rows; ++i) {
        bool differs = c.output && (i >= want->size() || i >= run.output.size() || (*want)[i] != run.output[i]);
        h << "<tr" << (differs ? " class=\"diff\"" : "") << "><td class=\"n\">" << i + 1 << "</td><td><pre>"
          << (i < want->size() ? esc((*want)[i]) : "") << "</pre></td><td><pre>"
          << (i < run.output.size() ? esc(run.output[i]) : "") << "</pre></td></tr>\n";
    }
    if (rows == 0) h << "<tr><td></td><td><i>keine Zeilen</i></td><td><i>keine Zeilen</i></td></tr>\n";
    h << "</table>\n";
    if (run.outputCut) h << "<p class=\"bad\">Die Ausgabe wurde nach diesen Zeilen abgeschnitten.</p>\n";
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

std::size_t TextWidth(const std::string& s) {
    std::size_t w = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++w;
    return w;
}

std::string TaskTable(const TTask& task, const std::vector<TSubmissionResult>& results) {
    const std::string hName = "Abgabe", hPassed = "Bestanden", hSteps = "Schritte", hFirst = "Erster Fehler";
    std::size_t wName = TextWidth(hName), wPassed = TextWidth(hPassed), wSteps = TextWidth(hSteps);
    for (const TSubmissionResult& r : results) {
        wName = std::max(wName, TextWidth(r.name));
        wPassed = std::max(wPassed, TextWidth(passedText(task, r)));
        wSteps = std::max(wSteps, std::to_string(r.Steps()).size());
    }
    std::ostringstream t;
    t << "Aufgabe: " << task.title << " (" << task.cases.size() << (task.cases.size() == 1 ? " Fall" : " Fälle")
      << ")\n\n";
    t << padRight(hName, wName) << "  " << padRight(hPassed, wPassed) << "  " << padLeft(hSteps, wSteps) << "  "
      << hFirst << '\n';
    int allPassed = 0;
    for (const TSubmissionResult& r : results) {
        std::string first = r.FirstFailure(task);
        if (first.empty()) ++allPassed;
        t << padRight(r.name, wName) << "  " << padRight(passedText(task, r), wPassed) << "  "
          << padLeft(std::to_string(r.Steps()), wSteps) << "  " << (first.empty() ? "–" : first) << '\n';
    }
    t << '\n' << allPassed << " von " << results.size() << (results.size() == 1 ? " Abgabe" : " Abgaben")
      << " bestanden alle Fälle.\n";
    return t.str();
}

std::string TaskCsv(const TTask& task, const std::vector<TSubmissionResult>& results) {
    std::ostringstream c;
    c << "Abgabe;Bestanden;Fälle;Schritte;Erster Fehler";
    for (const TTaskCase& tc : task.cases) c << ';' << csvField("Fall: " + tc.name);
    c << '\n';
    for (const TSubmissionResult& r : results) {
        c << csvField(r.name) << ';' << r.Passed() << ';' << task.cases.size() << ';' << r.Steps() << ';'
          << csvField(r.FirstFailure(task));
        for (std::size_t i = 0; i < task.cases.size(); ++i)
            c << ';' << (i < r.cases.size() && r.cases[i].verdict.passed ? "bestanden" : "nicht bestanden");
        c << '\n';
    }
    return c.str();
}

std::vector<std::string> ExpectedBoard(const std::vector<std::string>& bottomRows) {
    std::vector<std::string> board;
    std::string empty;
    for (int i = 0; i < TaskBoardCols; ++i) empty += std::string(i ? "," : "") + "clWhite";
    for (std::size_t i = bottomRows.size(); i < static_cast<std::size_t>(TaskBoardRows); ++i) board.push_back(empty);
    for (const std::string& row : bottomRows) {
        if (row.find(',') != std::string::npos) {
            board.push_back(row);
            continue;
        }
        std::string names;
        for (std::size_t i = 0; i < row.size(); ++i) names += std::string(i ? "," : "") + (row[i] == '#' ? "clGray" : "clWhite");
        board.push_back(names);
    }
    return board;
}

std::string BoardSvg(const std::vector<std::string>& rows, const std::string& label) {
    const int cell = 14;
    std::size_t cols = 0;
    std::vector<std::vector<TColor>> cells;
    for (const std::string& row : rows) {
        std::vector<TColor> line;
        std::size_t from = 0;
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
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w + 2 << "\" height=\"" << hgt + 2 << "\" role=\"img\" aria-label=\""
      << esc(label) << "\"><rect x=\"1\" y=\"1\" width=\"" << w << "\" height=\"" << hgt
      << "\" fill=\"#FFFFFF\" stroke=\"#888\"/>";
    // A faint grid, so that an empty board still reads as a board.
    s << "<path stroke=\"#E4E4E4\" stroke-width=\"1\" d=\"";
    for (std::size_t c = 1; c < cols; ++c) s << 'M' << 1 + c * cell << " 1V" << 1 + hgt;
    for (std::size_t r = 1; r < cells.size(); ++r) s << 'M' << "1 " << 1 + r * cell << 'H' << 1 + w;
    s << "\"/>";
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            if (ResolveColor(cells[r][c]) == clWhite) continue;
            s << "<rect x=\"" << 1 + c * cell << "\" y=\"" << 1 + r * cell << "\" width=\"" << cell << "\" height=\"" << cell
              << "\" fill=\"" << cssColor(cells[r][c]) << "\" stroke=\"#444\" stroke-width=\"0.5\"/>";
        }
    s << "</svg>";
    return s.str();
}

std::string TaskHtml(const TTask& task, const std::vector<TSubmissionResult>& results) {
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Prüfbericht: " << esc(task.title)
      << "</title>\n<style>" << Style << "</style></head><body>\n";
    h << "<h1>Prüfbericht: " << esc(task.title) << "</h1>\n<p>" << task.cases.size()
      << (task.cases.size() == 1 ? " Fall" : " Fälle") << ", " << results.size()
      << (results.size() == 1 ? " Abgabe" : " Abgaben") << ".</p>\n";
    h << "<table><tr><th>Abgabe</th><th>Bestanden</th><th>Schritte</th><th>Erster Fehler</th></tr>\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TSubmissionResult& r = results[i];
        std::string first = r.FirstFailure(task);
        h << "<tr><td><a href=\"#abgabe" << i + 1 << "\">" << esc(r.name) << "</a></td><td class=\""
          << (first.empty() ? "ok" : "bad") << "\">" << esc(passedText(task, r)) << "</td><td class=\"n\">" << r.Steps()
          << "</td><td>" << (first.empty() ? "–" : esc(first)) << "</td></tr>\n";
    }
    h << "</table>\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TSubmissionResult& r = results[i];
        h << "<section id=\"abgabe" << i + 1 << "\"><h2>" << esc(r.name) << ": <span class=\""
          << (r.AllPassed(task) ? "ok" : "bad") << "\">" << esc(passedText(task, r)) << " Fällen bestanden</span></h2>\n";
        if (!r.readError.empty()) h << "<p class=\"bad\">" << esc(r.readError) << "</p>\n";
        // The parser's errors are the same in every case; they are shown once, with their lines.
        const TCaseResult* parsed = nullptr;
        for (const TCaseResult& c : r.cases)
            if (!c.run.outcome.parseErrors.empty()) {
                parsed = &c;
                break;
            }
        if (parsed) {
            // The lines the errors name; a source too large to be a learner's program is left out.
            std::vector<std::string> source;
            TTextEncoding enc = TTextEncoding::utf8;
            std::string why;
            std::error_code ec;
            if (std::filesystem::file_size(r.path, ec) < (std::uintmax_t{16} << 20) && !ec)
                ReadTextFile(r.path, source, enc, why);
            h << "<h3 class=\"bad\">Fehler des Parsers</h3>\n<table>";
            for (const TMessageLine& m : parsed->run.outcome.parseErrors) {
                h << "<tr><td>" << esc(m.text) << "</td><td>";
                if (m.line >= 1 && static_cast<std::size_t>(m.line) <= source.size())
                    h << "<pre class=\"src\">" << m.line << ": " << esc(source[static_cast<std::size_t>(m.line) - 1]) << "</pre>";
                h << "</td></tr>\n";
            }
            h << "</table>\n";
        }
        for (std::size_t c = 0; c < r.cases.size() && c < task.cases.size(); ++c) htmlCase(h, task, c, r.cases[c]);
        h << "</section>\n";
    }
    h << "</body></html>\n";
    return h.str();
}

}  // namespace vexo
