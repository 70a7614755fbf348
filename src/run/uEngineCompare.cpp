// Both engines on one program, compared line by line.
#include "uEngineCompare.h"

#include <sys/resource.h>

#include <chrono>
#include <limits>

#include "uVcSandbox.h"
#include "uVexoVM.h"

namespace vexo {

namespace {

// Being the largest value, it serves as "none" and also as a bound no line index reaches, so a
// comparison with stopAt needs no special case.
constexpr std::size_t NoLine = std::numeric_limits<std::size_t>::max();

// The peak of the whole process, which never falls. A difference of two readings therefore shows
// only growth beyond the earlier peak; memory reused below it goes unnoticed.
long peakKiB() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A line as a difference shows it: quoted, and cut (at a character) when it is long.
std::string shown(const std::string& line) {
    constexpr std::size_t Max = 200;
    std::size_t cut = line.size();
    if (cut > Max) {
        // UTF-8 continuation bytes have the form 10xxxxxx. If a two-byte character occupies bytes
        // 199 and 200, byte 200 is a continuation, cut moves back to 199, and the character is
        // dropped whole.
        cut = Max;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    }
    // Appended piece by piece: GCC 12 takes the chain of + on strings for an overlapping copy.
    std::string quoted(1, '"');
    quoted.append(line, 0, cut).push_back('"');
    if (cut < line.size()) quoted.append("… (").append(std::to_string(line.size())).append(" Bytes)");
    return quoted;
}

}  // namespace

std::string CompiledListing(const std::vector<std::string>& source) {
    TSandboxBrixel sandbox;
    sandbox.init(10, 16);
    TProgram prog;
    // Comes before parsing, so that the sandbox's functions are known to the program when the
    // source is read.
    sandbox.AddFunctions(prog);
    TMessageLines errors, warnings;
    if (!ParseProgram(source, prog, errors, warnings)) return "Das Programm hat Fehler und wird nicht übersetzt.\n";
    // A null engine means the program parsed but is left to the tree, which is a different answer
    // from a parse error.
    const TCompiledEngine* vm = UseCompiledEngine(prog);
    return vm ? vm->Listing() : "Die vm übersetzt dieses Programm nicht; es läuft auf dem Baum.\n";
}

// Runs the tree first and keeps all its lines; the compiled run is then checked line by line as it
// prints, so its own output need not be stored. Both runs get the same options apart from the
// engine.
TEngineComparison CompareEngines(const std::vector<std::string>& source, const TRunOptions& options,
                                 const TEngineLimits& limits) {
    TEngineComparison c;
    TRunOptions o = options;

    std::vector<std::string> lines;
    std::size_t bytes = 0;
    std::size_t stopAt = NoLine;  // the first line after which the runs must stop
    // Asking for the memory at every line would cost more than the run. Between two looks at
    // most a millisecond passes, and in that time a program allocates some ten MiB at most.
    const long startKiB = limits.maxGrowthMiB ? peakKiB() : 0;
    auto lastLook = std::chrono::steady_clock::now();
    auto memoryExceeded = [&] {
        if (!limits.maxGrowthMiB) return false;
        const auto now = std::chrono::steady_clock::now();
        if (lines.size() % 1024 != 0 && now - lastLook < std::chrono::milliseconds(1)) return false;
        lastLook = now;
        return peakKiB() - startKiB > static_cast<long>(limits.maxGrowthMiB) * 1024;
    };
    o.engine = TEngineKind::tree;
    c.reference = RunSource(source, o, [&](const std::string& line) {
        lines.push_back(line);
        // The extra byte stands for the line end, so empty lines count towards the limit as well.
        bytes += line.size() + 1;
        if (stopAt == NoLine && ((limits.maxOutputBytes && bytes > limits.maxOutputBytes) || memoryExceeded()))
            stopAt = lines.size() - 1;
        // A false here pauses the run but does not silence it: the sink is still called for lines
        // that follow, such as the board rows. They are stored and compared too, so lines can grow
        // past stopAt.
        return stopAt == NoLine;
    });
    c.lines = lines.size();
    c.limitReached = stopAt != NoLine;

    std::size_t at = 0, firstDiff = NoLine;
    std::string otherLine;
    o.engine = TEngineKind::vm;
    const TRunOutcome vm = RunSource(source, o, [&](const std::string& line) {
        // Only the first difference is kept, since later lines are often mere consequences. A line
        // beyond the end of the reference counts as a difference too.
        if (firstDiff == NoLine && (at >= lines.size() || lines[at] != line)) {
            firstDiff = at;
            otherLine = line;
        }
        return at++ < stopAt;
    });

    auto differ = [&](const std::string& text) {
        c.same = false;
        if (!c.difference.empty()) c.difference += '\n';
        c.difference += text;
    };
    // The compiled run printed a matching but shorter output. With 10 reference lines and 7 here,
    // firstDiff becomes 7, reported as "Zeile 8" with "(Ende)" for the VM.
    if (firstDiff == NoLine && at < lines.size()) firstDiff = at;
    if (firstDiff != NoLine)
        differ("Zeile " + std::to_string(firstDiff + 1) + " (von " + std::to_string(lines.size()) + " beim Baum, " +
               std::to_string(at) + " bei der VM): Baum " +
               (firstDiff < lines.size() ? shown(lines[firstDiff]) : std::string("(Ende)")) + ", VM " +
               (firstDiff < at ? shown(otherLine) : std::string("(Ende)")));
    // Flags and counts are all widened to long long, so one helper serves both; a flag is shown as
    // 0 or 1.
    auto number = [&](const char* what, long long tree, long long other) {
        if (tree != other)
            differ(std::string(what) + ": Baum " + std::to_string(tree) + ", VM " + std::to_string(other));
    };
    const TRunOutcome& r = c.reference;
    number("Rückgabewert", r.exitCode, vm.exitCode);
    number("Schritte", r.steps, vm.steps);
    number("angehalten", r.stopped, vm.stopped);
    number("Speicher erschöpft", r.outOfMemory, vm.outOfMemory);
    number("Level", r.level, vm.level);
    number("Punkte", r.points, vm.points);
    number("Reihen", r.rows, vm.rows);
    if (r.board != vm.board) {
        // Finds the first unequal row, or the end of the shorter board when one is a prefix of the
        // other. Unlike output lines, board rows are numbered from 0.
        std::size_t row = 0;
        while (row < r.board.size() && row < vm.board.size() && r.board[row] == vm.board[row]) ++row;
        differ("Spielfeld ab Reihe " + std::to_string(row) + ": Baum " +
               (row < r.board.size() ? shown(r.board[row]) : std::string("(Ende)")) + ", VM " +
               (row < vm.board.size() ? shown(vm.board[row]) : std::string("(Ende)")));
    }
    // Built only for a difference, because it parses and compiles the source once more.
    if (!c.same) c.listing = CompiledListing(source);
    return c;
}

TEngineComparison CompareEnginesWithAndWithoutTrace(const std::vector<std::string>& source, TRunOptions options,
                                                    const TEngineLimits& limits) {
    options.trace = true;
    TEngineComparison traced = CompareEngines(source, options, limits);
    if (!traced.same) return traced;
    options.trace = false;
    // Without the trace fewer lines arrive, and the limits are checked only when a line does. The
    // step count reached by the traced run therefore becomes the bound for the quiet one.
    if (traced.limitReached) options.maxSteps = traced.reference.steps;
    TEngineComparison quiet = CompareEngines(source, options, limits);
    // When both comparisons agree, the caller gets the traced one, so lines and limitReached
    // describe the run with the trace.
    if (quiet.same) return traced;
    quiet.difference = "ohne Trace: " + quiet.difference;
    return quiet;
}

}  // namespace vexo
