// The headless run shared by `vexo run` and the task check.
#include "uHeadlessRun.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "uTickCount.h"
#include "uVcSandbox.h"

namespace vexo {

namespace {

// Room for the recursion of deeply nested trees; only the pages in use take memory.
constexpr std::size_t StackSize = std::size_t{64} << 20;
// With a progress report, steps run in batches of at most this many between two reports.
constexpr long long kProgressSteps = 1LL << 22;

void* runWork(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

bool ReadCount(const std::string& text, unsigned long long max, unsigned long long& value) {
    if (text.empty() || text.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        unsigned d = static_cast<unsigned>(c - '0');
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

bool ReadKeyList(const std::string& list, std::map<long long, TKey>& keys, std::string& error) {
    static const std::map<std::string, TKey> names = {
        {"left", kLeft}, {"right", kRight}, {"down", kDown}, {"rotate", kRotate}};
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::size_t colon = item.find(':');
        unsigned long long step = 0;
        auto key = colon == std::string::npos ? names.end() : names.find(item.substr(colon + 1));
        if (colon == std::string::npos || !ReadCount(item.substr(0, colon), 1ULL << 62, step) || step == 0 ||
            key == names.end()) {
            error = "ungültiger Tastendruck \"" + item + "\"";
            return false;
        }
        keys[static_cast<long long>(step)] = key->second;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return true;
}

namespace {

// The lines `vexo` prints, as a listener of the session: parser lines, messages, errors and faults,
// the trace. A sink that wants no more pauses the run after the statement under way.
class THeadlessListener final : public TRunListener {
public:
    THeadlessListener(TRunSession& s, const TRunOptions& o, const TRunSink& sink) : session(s), options(o), out(sink) {}

    bool more = true;

    void emit(const std::string& line) {
        if (out(line) || !more) return;
        more = false;
        session.Pause();
    }
    void Parsed(bool, const TMessageLines& errors, const TMessageLines& warnings) override {
        // The lines scripts have always read; with hints also the newer warnings, and each hint
        // below its line.
        for (const TMessageLines* lines : {&errors, &warnings})
            for (const TMessageLine& m : *lines) {
                if (!options.hints && !m.classic) continue;
                emit(m.text);
                if (options.hints && !m.hint.empty()) emit("  Hinweis: " + m.hint);
            }
    }
    void Message(long long, const std::string& text) override { emit(text); }
    void RunError(const TRunFault& e) override { emit("Fehler in Zeile " + std::to_string(e.line + 1) + ": " + e.text); }
    void Fault(const TRunFault& f) override { emit("Fehler in Zeile " + std::to_string(f.line + 1) + ": " + f.text); }
    void Line(int line) override { emit('@' + std::to_string(line + 1)); }

private:
    TRunSession& session;
    const TRunOptions& options;
    const TRunSink& out;
};

}  // namespace

TRunOutcome RunSource(const std::vector<std::string>& source, const TRunOptions& o, const TRunSink& out) {
    TRunOutcome result;
    TRunSession session;
    THeadlessListener listener(session, o, out);
    session.Subscribe(&listener);
    session.SetHistory(o.atEnd != nullptr);
    session.SetEngine(o.engine);
    // The clock the program reads: a virtual one that advances by a fixed amount per step (before
    // step N it reads N times the step's milliseconds), the wall clock, or the readings of a replay.
    if (o.tickMs >= 0) {
        const auto ms = static_cast<std::uint64_t>(o.tickMs);
        session.SetClock([ms](long long step) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(step) * ms); });
    } else {
        session.SetClock([](long long) { return SystemTickCount(); });
    }
    if (o.seeded) session.SetSeed(o.seed);
    session.SetKeys(o.keys);
    session.SetRecordInputs(o.record != nullptr);
    session.SetReportLines(o.trace);
    std::vector<std::string> watched;
    for (const std::string& name : o.stopOn) {
        TRunEvent e;
        if (name.rfind("wert:", 0) == 0) watched.push_back(name.substr(5));
        else if (RunEventFromName(name, e)) session.SetHaltOn(e, true);
    }
    session.SetWatched(std::move(watched));
    session.SetSource(source);

    if (!o.run) {
        if (!session.Parse()) result.exitCode = exParse;
        result.parseErrors = session.Errors();
        return result;
    }
    if (o.replay) session.SetReplay(*o.replay);
    if (!session.Start()) {
        result.exitCode = exParse;
    } else {
        // Slices up to the step limit or the end; the session makes the same steps, lines and
        // clock readings as one call per step.
        for (;;) {
            const long long step = session.Position();
            if (o.maxSteps >= 0 && step >= o.maxSteps) {
                result.exitCode = exStepLimit;
                break;
            }
            if (!listener.more) {
                result.stopped = true;
                break;
            }
            if (o.progress && !o.progress(step)) {
                result.stopped = true;
                break;
            }
            long long count = o.maxSteps >= 0 ? o.maxSteps - step : std::numeric_limits<long long>::max();
            if (o.progress) count = std::min(count, kProgressSteps);
            session.RunSlice(count);
            const THalt* halt = session.LastHalt();
            if (session.State() == TRunState::ended && session.End().kind == TEndKind::fault) {
                result.outOfMemory = session.LastFault().outOfMemory;
                result.exitCode = exFault;
                break;
            }
            if (halt && halt->reason == THaltReason::event) {
                result.stopEvent = halt->caption;
                result.stopStep = halt->step;
                result.stopLine = halt->line;
                listener.emit("Angehalten nach Schritt " + std::to_string(halt->step) + ", Zeile " +
                              std::to_string(halt->line + 1) + ": " + halt->caption);
                result.exitCode = exStopEvent;
                break;
            }
            if (session.State() == TRunState::ended) {
                result.exitCode = session.End().kind == TEndKind::error ? exRunError : exOk;
                break;
            }
            // A replay the run does not fit is refused; nothing is gained by going on.
            if (halt && halt->reason == THaltReason::recordingMismatch) break;
            // Paused by the sink: the next round says so.
            if (session.State() == TRunState::paused && listener.more) session.Start();
        }
        result.steps = session.Position();
        if (o.atEnd) o.atEnd(session);
        session.Stop();
    }
    result.parseErrors = session.Errors();
    if (o.replay && session.PlaybackDiverged()) result.diverged = true;
    if (o.record) {
        *o.record = session.Inputs();
        o.record->keys.erase(o.record->keys.upper_bound(result.steps), o.record->keys.end());
    }
    const TSandboxBrixel& game = session.Game();
    result.board = game.Field.StoreLines();
    result.level = game.level;
    result.points = game.points;
    result.rows = game.lines;
    if (o.board) {
        for (const std::string& row : result.board) listener.emit(row);
        listener.emit("Level " + std::to_string(result.level) + ", Punkte " + std::to_string(result.points) +
                      ", Reihen " + std::to_string(result.rows));
    }
    return result;
}

bool ReadStopEvents(const std::vector<std::string>& names, std::string& bad) {
    for (const std::string& name : names) {
        TRunEvent e;
        const bool watch = name.rfind("wert:", 0) == 0 && name.size() > 5;
        if (!watch && !RunEventFromName(name, e)) {
            bad = name;
            return false;
        }
        if (!watch && e == TRunEvent::valueChanged) {  // "wert" needs its variable
            bad = name;
            return false;
        }
    }
    return true;
}

void RunWithLargeStack(const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackSize);
    pthread_t thread;
    if (pthread_create(&thread, &attr, runWork, const_cast<std::function<void()>*>(&work)) != 0) {
        work();
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
}

}  // namespace vexo
