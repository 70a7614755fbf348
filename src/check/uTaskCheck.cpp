// Running and judging the cases of a task, and the record between the checker and its children.
#include "uTaskCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "uTile.h"

namespace vexo {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The last run-time or fault line of the output.
std::string faultLine(const std::vector<std::string>& output) {
    // Searches from the end, as lines that merely look alike may have been printed earlier.
    // Without a match the result is empty.
    for (auto it = output.rbegin(); it != output.rend(); ++it)
        if (it->rfind("Fehler in Zeile ", 0) == 0) return *it;
    return {};
}

std::vector<TColor> rowColors(const std::string& row) {
    std::vector<TColor> cells;
    std::size_t from = 0;
    // `<=` lets a trailing comma produce one more, empty item. An empty row likewise gives one
    // cell.
    while (from <= row.size()) {
        std::size_t comma = row.find(',', from);
        std::string item = row.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // For an item of spaces only, find_first_not_of gives npos and everything is erased. In
        // the next line npos + 1 is 0, which is valid on the empty string.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        // The result of StringToColor is not looked at, so the cell is white unless the call sets
        // another colour.
        TColor c = clWhite;
        StringToColor(item, c);
        cells.push_back(ResolveColor(c));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return cells;
}

bool rowMatches(const std::string& expected, const std::string& actual) {
    // The expected row picks the comparison. Without a comma only empty or filled counts, in `.`
    // and `#`; with commas each cell's resolved colour must agree, and so must the number of
    // cells.
    bool plain = expected.find(',') == std::string::npos;
    if (plain) return BoardRowAs(actual, true) == expected;
    return rowColors(expected) == rowColors(actual);
}

// Records a reason with its kind.
void miss(TCaseVerdict& v, const char* kind, std::string reason) {
    v.reasons.push_back(std::move(reason));
    v.kinds.emplace_back(kind);
}

// Requires c.field to be set. Only the first differing row is reported, so one shifted piece does
// not fill the verdict with reasons.
void judgeField(const TTaskCase& c, const TCaseRun& run, TCaseVerdict& v) {
    const std::vector<std::string>& board = run.outcome.board;
    const std::vector<std::string>& want = *c.field;
    if (board.size() < want.size()) {
        miss(v, "Spielfeld weicht ab", "das Spielfeld hat nur " + std::to_string(board.size()) + " Reihen");
        return;
    }
    // The expected rows are aligned with the bottom of the board. With 3 expected rows on a board
    // of 16, top is 13: rows 0 to 12 must be empty, and rows 13 to 15 are compared with the
    // task's.
    std::size_t top = board.size() - want.size();
    for (std::size_t r = 0; r < board.size(); ++r) {
        const bool plain = r < top ? true : want[r - top].find(',') == std::string::npos;
        const std::string expected = r < top ? std::string(static_cast<std::size_t>(TaskBoardCols), '.') : want[r - top];
        if (rowMatches(expected, board[r])) continue;
        miss(v, "Spielfeld weicht ab",
             "Spielfeld, Reihe " + std::to_string(r + 1) + " von oben: erwartet " + quoted(expected) + ", erhalten " +
                 quoted(BoardRowAs(board[r], plain)));
        return;
    }
}

void judgeOutput(const std::vector<std::string>& want, const std::vector<std::string>& got, TCaseVerdict& v) {
    const char* const kind = "Ausgabe weicht ab";
    std::size_t n = std::min(want.size(), got.size());
    for (std::size_t i = 0; i < n; ++i)
        if (want[i] != got[i]) {
            miss(v, kind, "Ausgabe, Zeile " + std::to_string(i + 1) + ": erwartet " + quoted(want[i]) + ", erhalten " +
                              quoted(got[i]));
            return;
        }
    if (got.size() < want.size())
        miss(v, kind, "Ausgabe zu kurz: Zeile " + std::to_string(n + 1) + " " + quoted(want[n]) + " fehlt");
    else if (got.size() > want.size())
        miss(v, kind, "Ausgabe zu lang: Zeile " + std::to_string(n + 1) + " " + quoted(got[n]) + " ist zu viel");
}

// Writes tag, byte count and value, each field ending in a line break: tag S with 42 becomes `S
// 2`, then `42`. Because the length comes first, a value may itself contain line breaks.
void put(std::string& out, char tag, const std::string& value) {
    out += tag;
    out += ' ';
    out += std::to_string(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

}  // namespace

// White becomes `.` and any other colour `#`, so ten cells with the last two filled give
// `........##`. judgeField also uses this to show the received row in the notation of the expected
// one.
std::string BoardRowAs(const std::string& row, bool plain) {
    if (!plain) return row;
    std::string s;
    for (TColor c : rowColors(row)) s += c == clWhite ? '.' : '#';
    return s;
}

int TSubmissionResult::Passed() const {
    return static_cast<int>(std::count_if(cases.begin(), cases.end(), [](const TCaseResult& r) { return r.verdict.passed; }));
}

long long TSubmissionResult::Steps() const {
    long long s = 0;
    for (const TCaseResult& r : cases) s += r.run.outcome.steps;
    return s;
}

// Cases and weights are matched by position. The double bound covers a submission with fewer
// results than the task has cases.
int TSubmissionResult::Points(const TTask& task) const {
    int sum = 0;
    for (std::size_t i = 0; i < cases.size() && i < task.cases.size(); ++i)
        if (cases[i].verdict.passed) sum += task.cases[i].weight;
    return sum;
}

// Returns cases.size() when no recorded case failed, so callers must compare before using it as an
// index.
std::size_t TSubmissionResult::FirstFailedCase() const {
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (!cases[i].verdict.passed) return i;
    return cases.size();
}

// Gives the kind without the details of the case, where FirstFailure gives the full sentence. An
// unreadable submission comes before any case.
std::string TSubmissionResult::FirstFailureKind() const {
    if (!readError.empty()) return "nicht lesbar";
    const std::size_t i = FirstFailedCase();
    if (i == cases.size()) return {};
    const std::vector<std::string>& kinds = cases[i].verdict.kinds;
    return kinds.empty() ? std::string("nicht bestanden") : kinds.front();
}

std::string TSubmissionResult::FirstFailure(const TTask& task) const {
    if (!readError.empty()) return readError;
    for (std::size_t i = 0; i < cases.size() && i < task.cases.size(); ++i)
        if (!cases[i].verdict.passed)
            return "Fall " + std::to_string(i + 1) + " " + quoted(task.cases[i].name) +
                   (task.cases[i].hidden ? " (versteckt)" : "") + ": " +
                   (cases[i].verdict.reasons.empty() ? std::string("nicht bestanden") : cases[i].verdict.reasons.front());
    // Reached when every recorded case passed but the task has more. With 3 results for 5 cases,
    // case 4 is named.
    if (cases.size() < task.cases.size()) return "Fall " + std::to_string(cases.size() + 1) + ": nicht ausgeführt";
    return {};
}

TRunOptions CaseOptions(const TTaskCase& c, const TCheckLimits& limits) {
    TRunOptions o = c.options;
    o.run = true;
    // Trace lines would go to the same sink as the program's output and upset the comparison in
    // JudgeCase.
    o.trace = false;
    if (o.maxSteps < 0) o.maxSteps = limits.defaultMaxSteps;
    // One step beyond the allowed number shows that it was exceeded, without running on.
    if (c.maxSteps && *c.maxSteps < o.maxSteps) o.maxSteps = *c.maxSteps + 1;
    return o;
}

std::string TimeLimitReason(const TCheckLimits& limits) {
    return "Zeitgrenze von " + std::to_string(limits.caseSeconds) + " s überschritten";
}

TCaseRun RunCase(const std::vector<std::string>& source, const TTaskCase& c, const TCheckLimits& limits,
                 const std::function<bool()>& inTime) {
    TCaseRun run;
    // Counts a line break for each stored line on top of its bytes.
    std::size_t bytes = 0;
    TRunOptions options = CaseOptions(c, limits);
    if (inTime)
        options.progress = [&](long long) {
            if (inTime())
                return true;
            // JudgeCase looks at this text before anything else, so the time limit becomes the
            // only reason given.
            run.aborted = TimeLimitReason(limits);
            return false;
        };
    try {
        run.outcome = RunSource(source, options, [&](const std::string& line) {
            // The line that would exceed a limit is not stored. Returning false ends the run, and
            // outputCut tells JudgeCase why the output is incomplete.
            if (run.output.size() >= limits.maxOutputLines || bytes + line.size() > limits.maxOutputBytes) {
                run.outputCut = true;
                return false;
            }
            bytes += line.size() + 1;
            run.output.push_back(line);
            return true;
        });
    } catch (const std::bad_alloc&) {
        // The exception arrives before the outcome is assigned, so its other fields keep their
        // defaults. Lines already received stay in run.output.
        run.outcome.outOfMemory = true;
        run.outcome.exitCode = exFault;
    }
    return run;
}

// Works in two stages: causes that broke off the run give a single reason and end the judging,
// while the later checks collect every reason that applies.
TCaseVerdict JudgeCase(const TTaskCase& c, const TCaseRun& run, const TCheckLimits& limits) {
    TCaseVerdict v;
    const TRunOutcome& o = run.outcome;
    if (!run.aborted.empty()) {
        // The reasons from outside name their limit, which is the same for the whole class.
        miss(v, run.aborted.c_str(), run.aborted);
    } else if (o.outOfMemory) {
        // Comes before the exit codes because running out of memory also carries exFault in
        // RunCase and would otherwise be reported as an arithmetic error.
        miss(v, "Speicher erschöpft", "Speicher erschöpft (Grenze " + std::to_string(limits.memoryMiB) + " MiB)");
    } else if (o.exitCode == exParse && c.exitCode != exParse) {
        // The prefix is removed because the reason already starts with its own label. A task that
        // expects exParse skips this branch and is judged further on.
        std::string first = o.parseErrors.empty() ? std::string() : o.parseErrors.front().text;
        if (first.rfind("Fehler: ", 0) == 0) first.erase(0, 8);
        miss(v, "Parserfehler", "Parserfehler: " + first);
    } else if (run.outputCut) {
        miss(v, "zu viel Ausgabe",
             "zu viel Ausgabe: mehr als " + std::to_string(limits.maxOutputLines) + " Zeilen oder " +
                 std::to_string(limits.maxOutputBytes >> 10) + " KiB");
    }
    // Comparing the output or board of a broken-off run would only add consequences of the same
    // cause.
    if (!v.reasons.empty()) return v;

    const bool tooLong = c.maxSteps && o.steps > *c.maxSteps;
    if (tooLong)
        miss(v, "zu viele Schritte",
             "braucht mehr als " + std::to_string(*c.maxSteps) + " Schritte (erlaubt sind höchstens " +
                 std::to_string(*c.maxSteps) + ")");
    // With 500 steps allowed, CaseOptions may stop the run at 501 with exStepLimit. The reason
    // above already says so, and a second one is left out. Any other unexpected exit code is still
    // reported.
    if (o.exitCode != c.exitCode && !(tooLong && o.exitCode == exStepLimit)) {
        const std::string fault = faultLine(run.output);
        // The step limit in the message is computed again by CaseOptions, so it is the number that
        // RunCase used with the same limits.
        if (o.exitCode == exStepLimit)
            miss(v, "Schrittgrenze erreicht",
                 "Schrittgrenze von " + std::to_string(CaseOptions(c, limits).maxSteps) +
                     " Schritten erreicht: das Programm endet nicht von selbst (Endlosschleife?)");
        else if (o.exitCode == exRunError)
            miss(v, "Laufzeitfehler", "Laufzeitfehler: " + fault);
        else if (o.exitCode == exFault)
            miss(v, "Rechenfehler", "Rechenfehler: " + fault);
        else if (c.exitCode == exStepLimit)
            miss(v, "endet zu früh",
                 "das Programm endet schon nach " + std::to_string(o.steps) +
                     " Schritten, erwartet war, dass es bis zur Schrittgrenze läuft");
        else
            miss(v, "anderer Rückgabewert",
                 "Rückgabewert " + std::to_string(o.exitCode) + " statt " + std::to_string(c.exitCode));
    }
    if (c.output) judgeOutput(*c.output, run.output, v);
    // Each line must occur as a whole, but its position and number of occurrences do not matter.
    for (const std::string& line : c.contains)
        if (std::find(run.output.begin(), run.output.end(), line) == run.output.end())
            miss(v, "Zeile fehlt in der Ausgabe", "in der Ausgabe fehlt die Zeile " + quoted(line));
    if (c.field) judgeField(c, run, v);
    // A value the task leaves unset is not checked.
    auto score = [&](const char* name, const char* kind, const std::optional<int>& want, int got) {
        if (want && *want != got) miss(v, kind, std::string(name) + " " + std::to_string(got) + " statt " + std::to_string(*want));
    };
    score("Punkte", "Punkte falsch", c.points, o.points);
    score("Level", "Level falsch", c.level, o.level);
    score("Reihen", "Reihen falsch", c.rows, o.rows);
    v.passed = v.reasons.empty();
    return v;
}

void WriteCaseBegin(std::string& out, std::size_t index) { put(out, 'B', std::to_string(index)); }

// Writes the fields in a form that TCaseRunReader::field takes apart again, so a new tag needs a
// case there: an unknown one makes the reader give up. `E` comes last, as it closes the case.
void WriteCaseRun(std::string& out, const TCaseRun& run) {
    const TRunOutcome& o = run.outcome;
    put(out, 'X', std::to_string(o.exitCode));
    put(out, 'S', std::to_string(o.steps));
    put(out, 'M', o.outOfMemory ? "1" : "0");
    put(out, 'T', o.stopped ? "1" : "0");
    put(out, 'C', run.outputCut ? "1" : "0");
    // The line number stands before the first tab, and the reader splits there, so the message
    // itself may contain tabs.
    for (const TMessageLine& m : o.parseErrors) put(out, 'P', std::to_string(m.line) + '\t' + m.text);
    for (const std::string& line : run.output) put(out, 'O', line);
    for (const std::string& row : o.board) put(out, 'F', row);
    put(out, 'L', std::to_string(o.level) + ' ' + std::to_string(o.points) + ' ' + std::to_string(o.rows));
    put(out, 'E', {});
}

// Accepts the stream in pieces of any size. Complete fields are handled at once, and a partial one
// stays in `buffer` until the next call. After malformed input `broken` stays set and later data
// is ignored.
void TCaseRunReader::Feed(const char* data, std::size_t size) {
    if (broken) return;
    buffer.append(data, size);
    while (true) {
        std::size_t nl = buffer.find('\n', pos);
        if (nl == std::string::npos) break;
        // The shortest header is a tag, a space and one digit, which makes three bytes before the
        // line break.
        if (nl - pos < 3 || buffer[pos + 1] != ' ') {
            broken = true;
            return;
        }
        unsigned long long len = 0;
        if (!ReadCount(buffer.substr(pos + 2, nl - pos - 2), 1ULL << 40, len)) {
            broken = true;
            return;
        }
        // Waits until the value and its closing line break have arrived. `pos` has not moved, so
        // the next call reads the same header again.
        if (buffer.size() < nl + 1 + len + 1) break;
        const char tag = buffer[pos];
        if (!field(tag, buffer.substr(nl + 1, len))) {
            broken = true;
            return;
        }
        pos = nl + 1 + len + 1;
    }
    // Consumed bytes are removed only after more than 64 KiB have gathered, which avoids moving
    // the rest of the buffer for each small piece.
    if (pos > (1u << 16)) {
        buffer.erase(0, pos);
        pos = 0;
    }
}

bool TCaseRunReader::field(char tag, const std::string& value) {
    // std::stoll throws for text without a number and for values out of range. Both become false,
    // which makes Feed mark the stream as broken.
    auto number = [&](long long& target) {
        try {
            target = std::stoll(value);
            return true;
        } catch (...) {
            return false;
        }
    };
    long long n = 0;
    TRunOutcome& o = current.outcome;
    switch (tag) {
    case 'B':
        if (!number(n) || n < 0) return false;
        running = n;
        // Starts from an empty record, so nothing of a case that never reached its `E` gets into
        // this one.
        current = TCaseRun{};
        return true;
    case 'X': if (!number(n)) return false; o.exitCode = static_cast<int>(n); return true;
    case 'S': return number(o.steps);
    case 'M': o.outOfMemory = value == "1"; return true;
    case 'T': o.stopped = value == "1"; return true;
    case 'C': current.outputCut = value == "1"; return true;
    case 'P': {
        std::size_t tab = value.find('\t');
        if (tab == std::string::npos) return false;
        o.parseErrors.push_back({value.substr(tab + 1), std::atoi(value.substr(0, tab).c_str())});
        return true;
    }
    case 'O': current.output.push_back(value); return true;
    case 'F': o.board.push_back(value); return true;
    case 'L': return std::sscanf(value.c_str(), "%d %d %d", &o.level, &o.points, &o.rows) == 3;
    case 'E':
        // An end without a beginning has no index to file the run under.
        if (running < 0) return false;
        finished.emplace_back(static_cast<std::size_t>(running), std::move(current));
        current = TCaseRun{};
        // -1 means that no case is open. Between `B` and `E` this field holds the index of the one
        // being read.
        running = -1;
        return true;
    default: return false;
    }
}

}  // namespace vexo
