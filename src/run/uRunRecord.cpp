// Writing and reading the recording of a headless run.
#include "uRunRecord.h"

#include <cstdio>

namespace vexo {

namespace {

// Indexed by TKey, so the order must follow kLeft to kRotate. FormatRecord writes these words and
// ParseRecord matches against them, so changing one makes older recordings unreadable.
const char* const KeyNames[] = {"", "left", "right", "down", "rotate"};

// Pads to 16 lower-case digits, because ReadHex accepts no other length or case: 255 becomes
// 00000000000000ff. The buffer's 17th byte is the terminator.
std::string Hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// With exactly 16 digits the shifts cannot push a digit out of the 64 bits. After a failure v may
// hold part of the number, so callers must not use it.
bool ReadHex(const std::string& text, std::uint64_t& v) {
    if (text.size() != 16) return false;
    v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<unsigned>(d);
    }
    return true;
}

// Walks the lines of a recording in their fixed order; every reader names the line it failed on.
class TReader {
public:
    // Keeps references to both arguments, so they have to outlive the reader.
    TReader(const std::vector<std::string>& lines, std::string& error) : lines(lines), error(error) {}

    std::size_t at = 1;  // past the tag line

    // Returns false so that a caller can fail and return in one expression. `at` must still stand
    // on the offending line; the + 1 turns the 0-based index into the line number an editor shows.
    bool Fail(const std::string& what) {
        error = "Zeile " + std::to_string(at + 1) + ": " + what;
        return false;
    }
    // True and the value when the next line starts with "NAME: ".
    bool Peek(const std::string& name, std::string& value) const {
        // Leaves `at` where it is, at the end of the lines too. That lets ParseRecord loop over
        // entries that may be absent or repeated, but whoever uses the value has to advance `at`
        // itself.
        if (at >= lines.size()) return false;
        const std::string head = name + ": ";
        if (lines[at].compare(0, head.size(), head) != 0) return false;
        value = lines[at].substr(head.size());
        return true;
    }
    // Like Peek it does not advance. Count, CountOr and Flag step on only once the value is
    // accepted, so that Fail names the right line.
    bool Field(const std::string& name, std::string& value) {
        if (!Peek(name, value)) return Fail("erwartet \"" + name + ": ...\"");
        return true;
    }
    bool Count(const std::string& name, unsigned long long max, unsigned long long& n) {
        std::string v;
        if (!Field(name, v)) return false;
        if (!ReadCount(v, max, n)) return Fail("\"" + name + "\" erwartet eine ganze Zahl bis " + std::to_string(max));
        ++at;
        return true;
    }
    // A count or the word that stands for "none".
    bool CountOr(const std::string& name, const std::string& none, long long& n) {
        // The word becomes -1, the "no limit" and "wall clock" value of TRunRecord. The bound of
        // 2^62 keeps the cast to a signed number from overflowing.
        std::string v;
        if (!Field(name, v)) return false;
        unsigned long long c = 0;
        if (v == none) n = -1;
        else if (ReadCount(v, 1ULL << 62, c)) n = static_cast<long long>(c);
        else return Fail("\"" + name + "\" erwartet eine ganze Zahl oder \"" + none + "\"");
        ++at;
        return true;
    }
    bool Flag(const std::string& name, bool& flag) {
        std::string v;
        if (!Field(name, v)) return false;
        if (v != "ja" && v != "nein") return Fail("\"" + name + "\" erwartet \"ja\" oder \"nein\"");
        flag = v == "ja";
        ++at;
        return true;
    }
    // Two words separated by one space.
    static bool Split(const std::string& v, std::string& a, std::string& b) {
        // Cuts at the first space and leaves later ones in b: "5 left x" gives "5" and "left x",
        // which then matches no key name. Without a space, a and b keep their old contents.
        std::size_t sp = v.find(' ');
        if (sp == std::string::npos) return false;
        a = v.substr(0, sp);
        b = v.substr(sp + 1);
        return true;
    }

private:
    const std::vector<std::string>& lines;
    std::string& error;
};

}  // namespace

std::uint64_t Checksum(const std::string& bytes, std::uint64_t sum) {
    // The bytes are taken as unsigned, since a negative char from an umlaut would spread its sign
    // into the upper bits of the sum. The multiplication wraps modulo 2^64 by design of the hash.
    for (unsigned char c : bytes) {
        sum ^= c;
        sum *= 0x100000001b3ULL;
    }
    return sum;
}

// ParseRecord reads the fields in exactly this order, so a change here needs the same change
// there.
std::string FormatRecord(const TRunRecord& r) {
    std::string t;
    auto line = [&t](const std::string& s) {
        t += s;
        t += '\n';
    };
    line(std::string(RecordTag) + " " + std::to_string(RecordVersion));
    line("Zufallsstart: " + std::to_string(r.inputs.seed));
    line("Schrittgrenze: " + (r.maxSteps < 0 ? std::string("keine") : std::to_string(r.maxSteps)));
    line("Spieluhr: " + (r.tickMs < 0 ? std::string("Wanduhr") : std::to_string(r.tickMs)));
    line(std::string("Spur: ") + (r.trace ? "ja" : "nein"));
    line(std::string("Spielfeld: ") + (r.board ? "ja" : "nein"));
    // The map yields the steps in ascending order, which ParseRecord insists on.
    for (const auto& [step, key] : r.inputs.keys) line("Taste: " + std::to_string(step) + " " + KeyNames[key]);
    // A run of readings too long for one entry was split: the file holds it as one line.
    const TTickRuns& ticks = r.inputs.ticks;
    // Adds up neighbouring entries with the same reading: (100, 3), (100, 2), (116, 1) become
    // "Uhr: 100 5" and "Uhr: 116 1". The inner loop takes at least entry i itself, so i moves on
    // each time.
    for (std::size_t i = 0; i < ticks.size();) {
        std::uint64_t count = 0;
        std::size_t j = i;
        for (; j < ticks.size() && ticks[j].first == ticks[i].first; ++j) count += ticks[j].second;
        line("Uhr: " + std::to_string(ticks[i].first) + " " + std::to_string(count));
        i = j;
    }
    line("Schritte: " + std::to_string(r.steps));
    line("Rückgabewert: " + std::to_string(r.exitCode));
    line("Ausgabe: " + std::to_string(r.outputLines) + " " + Hex(r.outputSum));
    line("Programm: " + std::to_string(r.source.size()));
    // The bar marks a line as program text, so a program line that happens to read like a field
    // cannot be taken for one.
    for (const std::string& s : r.source) line(s.empty() ? "|" : "| " + s);
    // The sum is worked out before its own line is appended, so it covers everything up to and
    // including the line break before it.
    line("Prüfsumme: " + Hex(Checksum(t)));
    return t;
}

// Checks from the outside in: tag, version, complete last line, checksum, the fields, and last
// whether the values fit together. On false, r may be partly filled.
bool ParseRecord(const std::string& raw, TRunRecord& r, std::string& error, bool& badVersion) {
    badVersion = false;
    // A recording opened and saved by an editor on Windows comes back with CRLF; program lines
    // never hold a CR of their own, so dropping the CR before each LF restores what was written.
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i] != '\r' || i + 1 >= raw.size() || raw[i + 1] != '\n') text += raw[i];
    r = TRunRecord{};
    const std::string tag = std::string(RecordTag) + " ";
    // Without a line break this is npos, and the substr below then takes the whole text as the
    // first line.
    const std::size_t firstEnd = text.find('\n');
    const std::string first = text.substr(0, firstEnd);
    if (first.compare(0, tag.size(), tag) != 0) {
        error = "keine Aufzeichnung (die erste Zeile ist nicht \"" + tag + "VERSION\")";
        return false;
    }
    // Compared before the checksum, so a recording of another version is reported as that and not
    // as damaged. The match is exact: "01" counts as another version.
    if (first != tag + std::to_string(RecordVersion)) {
        badVersion = true;
        error = "Version \"" + first.substr(tag.size()) + "\" wird nicht unterstützt (nur Version " +
                std::to_string(RecordVersion) + ")";
        return false;
    }

    // The checksum line closes the file; anything cut off or changed before it shows here.
    if (text.empty() || text.back() != '\n') {
        error = "unvollständig (die letzte Zeile ist abgeschnitten)";
        return false;
    }
    // Starting at size - 2 skips the final line break. For "ab\ncd\n" it finds index 2, so the
    // last line starts at 3. If the tag line is the only one, npos + 1 wraps to 0 and the tag line
    // fails the test for the checksum heading.
    const std::size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
    const std::string sumHead = "Prüfsumme: ";
    const std::string last = text.substr(lastStart, text.size() - 1 - lastStart);
    std::uint64_t sum = 0;
    if (last.compare(0, sumHead.size(), sumHead) != 0 || !ReadHex(last.substr(sumHead.size()), sum)) {
        error = "unvollständig (die Zeile \"Prüfsumme: ...\" am Ende fehlt)";
        return false;
    }
    if (Checksum(text.substr(0, lastStart)) != sum) {
        error = "beschädigt (die Prüfsumme stimmt nicht zum Inhalt)";
        return false;
    }

    std::vector<std::string> lines;
    // Stops before the checksum line, so `lines` ends with the last program line; the count check
    // on "Programm" relies on that. Each find succeeds because the character before lastStart is a
    // line break.
    for (std::size_t from = 0; from < lastStart;) {
        std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    TReader in(lines, error);
    unsigned long long n = 0;
    if (!in.Count("Zufallsstart", 0xFFFFFFFFULL, n)) return false;
    r.inputs.seed = static_cast<std::uint32_t>(n);
    if (!in.CountOr("Schrittgrenze", "keine", r.maxSteps) || !in.CountOr("Spieluhr", "Wanduhr", r.tickMs) ||
        !in.Flag("Spur", r.trace) || !in.Flag("Spielfeld", r.board))
        return false;
    std::string v, a, b;
    while (in.Peek("Taste", v)) {
        unsigned long long step = 0;
        TKey key = kNone;
        // If Split fails, key stays kNone and the condition below fails before it looks at a.
        for (int k = kLeft; k <= kRotate; ++k)
            if (TReader::Split(v, a, b) && b == KeyNames[k]) key = static_cast<TKey>(k);
        if (key == kNone || !ReadCount(a, 1ULL << 62, step) || step == 0)
            return in.Fail("\"Taste\" erwartet SCHRITT und left, right, down oder rotate");
        // Equal steps are refused as well: the map holds one key per step, and a second entry
        // would silently replace the first.
        if (!r.inputs.keys.empty() && static_cast<long long>(step) <= r.inputs.keys.rbegin()->first)
            return in.Fail("die Tasten stehen nicht nach Schritten geordnet");
        r.inputs.keys[static_cast<long long>(step)] = key;
        ++in.at;
    }
    while (in.Peek("Uhr", v)) {
        unsigned long long value = 0, count = 0;
        if (!TReader::Split(v, a, b) || !ReadCount(a, 0xFFFFFFFFULL, value) || !ReadCount(b, 1ULL << 62, count) ||
            count == 0)
            return in.Fail("\"Uhr\" erwartet einen Stand der Uhr und wie oft er gelesen wurde");
        r.inputs.AddTick(static_cast<std::uint32_t>(value), count);
        ++in.at;
    }
    if (!in.Count("Schritte", 1ULL << 62, n)) return false;
    r.steps = static_cast<long long>(n);
    if (!in.Count("Rückgabewert", 5, n)) return false;
    r.exitCode = static_cast<int>(n);
    if (!in.Field("Ausgabe", v)) return false;
    if (!TReader::Split(v, a, b) || !ReadCount(a, 1ULL << 62, n) || !ReadHex(b, r.outputSum))
        return in.Fail("\"Ausgabe\" erwartet die Zahl der Zeilen und ihre Prüfsumme");
    r.outputLines = n;
    ++in.at;
    if (!in.Count("Programm", 1ULL << 40, n)) return false;
    // `at` is already past the "Programm" line here. With 12 lines and `at` at 9, the count has to
    // be 3.
    if (n != lines.size() - in.at) return in.Fail("das Programm hat nicht so viele Zeilen, wie \"Programm\" sagt");
    for (; in.at < lines.size(); ++in.at) {
        // Only the two characters of the prefix are cut off, so the program line keeps its own
        // indentation.
        const std::string& s = lines[in.at];
        if (s == "|") r.source.emplace_back();
        else if (s.compare(0, 2, "| ") == 0) r.source.push_back(s.substr(2));
        else return in.Fail("eine Programmzeile beginnt nicht mit \"| \"");
    }

    // A run ends in ways that fit together; a recording that says otherwise was not written by vexo.
    auto contradiction = [&](const std::string& what) {
        // Gives no line number, unlike Fail, because the fault lies between several fields.
        error = "widersprüchlich: " + what;
        return false;
    };
    if (r.exitCode == exUsage) return contradiction("Rückgabewert 2 kommt bei einem Lauf nicht vor");
    // A key comes before its step runs, so one for the last step itself is still valid.
    if (!r.inputs.keys.empty() && r.inputs.keys.rbegin()->first > r.steps)
        return contradiction("eine Taste nach dem letzten Schritt " + std::to_string(r.steps));
    if (r.maxSteps >= 0 && r.steps > r.maxSteps) return contradiction("mehr Schritte als die Schrittgrenze erlaubt");
    // This also rejects exit status 5 without a limit, since maxSteps is then -1 and steps is
    // never negative. The reverse is allowed: a run may end by itself exactly on the limit.
    if (r.exitCode == exStepLimit && r.steps != r.maxSteps)
        return contradiction("Rückgabewert 5 ohne die Schrittgrenze erreicht zu haben");
    if (r.exitCode == exParse && r.steps != 0) return contradiction("Schritte nach einem Fehler des Parsers");
    // Zero steps remain possible for a limit of 0, which ends with exStepLimit at once.
    if (r.exitCode != exParse && r.exitCode != exStepLimit && r.steps == 0)
        return contradiction("ein Lauf ohne einen Schritt");
    return true;
}

TRecordProof ProveRecording(TRunRecord& r, const std::function<bool(long long steps)>& progress) {
    TRunOptions o;
    o.maxSteps = r.maxSteps;
    // The options that shape the output, so that the sum vouches for what a replay prints.
    o.trace = r.trace;
    o.board = r.board;
    // A pointer into r, not a copy, so r.inputs must stay untouched while the run is under way.
    o.replay = &r.inputs;
    o.progress = progress;
    std::uint64_t lines = 0, sum = ChecksumStart;
    const TRunOutcome outcome = RunSource(r.source, o, [&](const std::string& line) {
        // Each line is summed with its line break, so "ab" followed by "c" differs from "a"
        // followed by "bc". Summing line by line avoids holding the whole output in memory.
        sum = Checksum(line + '\n', sum);
        ++lines;
        return true;
    });
    // Tested first, because a cancelled run normally falls short of r.steps and would otherwise be
    // reported as differing.
    if (outcome.stopped) return TRecordProof::cancelled;
    if (outcome.diverged || outcome.steps != r.steps) return TRecordProof::differs;
    // Reached only by a run that kept to the inputs and the step count. The exit status and output
    // in r are overwritten, not compared; with the other results r stays as it was.
    r.exitCode = outcome.exitCode;
    r.outputLines = lines;
    r.outputSum = sum;
    return TRecordProof::proved;
}

}  // namespace vexo
