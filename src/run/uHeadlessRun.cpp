// The headless run shared by `vexo run` and the task check.
#include "uHeadlessRun.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "uTickCount.h"
#include "uVcSandbox.h"
#include "uVexoVM.h"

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

TRunOutcome RunSource(const std::vector<std::string>& source, const TRunOptions& o, const TRunSink& out) {
    TRunOutcome result;
    bool more = true;
    TEngine* stopEngine = nullptr;
    auto emit = [&](const std::string& line) {
        if (!out(line)) {
            more = false;
            if (stopEngine) stopEngine->Interrupt();
        }
    };

    // The clock the program reads: the wall clock, a virtual one that advances by a fixed amount
    // per step, or the readings of a replay; a recorded run writes down whatever it read. It must
    // be in place before the board is sized, which starts the game clock. Without any of these
    // the tick source stays untouched, so a plain run pays nothing.
    long long stepBase = 0, stepsDone = 0;  // steps before the current batch, and begun in it
    TEngine* engine = nullptr;
    const bool virtualClock = o.run && o.tickMs >= 0 && !o.replay;
    TTickReader replayed{o.replay ? &o.replay->ticks : nullptr};
    TTickSource clock;
    if (o.run && o.replay) {
        clock = [&] {
            std::uint32_t t = 0;
            if (!replayed.Next(t)) result.diverged = true;
            return t;
        };
    } else if (virtualClock) {
        // Before step N the clock reads N times the step's milliseconds (steps run in batches, so
        // the reading is worked out from the step under way).
        clock = [&] { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(stepBase + stepsDone) *
                                                        static_cast<std::uint64_t>(o.tickMs)); };
    }
    if (o.run && o.record) {
        clock = [inner = std::move(clock), log = o.record] {
            const std::uint32_t t = inner ? inner() : SystemTickCount();
            log->AddTick(t);
            return t;
        };
    }
    struct TClockReset {
        bool active;
        ~TClockReset() { if (active) SetTickSource({}); }
    } clockReset{static_cast<bool>(clock)};
    if (clock) SetTickSource(std::move(clock));

    TSandboxBrixel sandbox;
    sandbox.OnMsg = [&](const std::string& msg) { emit(msg); };
    sandbox.init(10, 16);  // the board size of the IDE's game view
    TProgram prog;
    sandbox.AddFunctions(prog);

    TMessageLines errors, warnings;
    bool ok = ParseProgram(source, prog, errors, warnings);
    // The lines scripts have always read; with hints also the newer warnings, and each hint below
    // its line.
    for (const TMessageLines* lines : {&errors, &warnings})
        for (const TMessageLine& m : *lines) {
            if (!o.hints && !m.classic) continue;
            emit(m.text);
            if (o.hints && !m.hint.empty()) emit("  Hinweis: " + m.hint);
        }
    result.parseErrors = std::move(errors);
    auto keepBoard = [&] {
        result.board = sandbox.Field.StoreLines();
        result.level = sandbox.level;
        result.points = sandbox.points;
        result.rows = sandbox.lines;
    };
    // A replay must have used up every reading it holds, or the run was not the recorded one.
    auto checkReplayRead = [&] {
        if (o.run && o.replay && !replayed.AllRead()) result.diverged = true;
    };
    if (!ok) {
        result.exitCode = exParse;
        checkReplayRead();
        keepBoard();
        return result;
    }
    if (!o.run) return result;
    if (o.engine == TEngineKind::vm) UseCompiledEngine(prog);

    if (o.replay) sandbox.seedRandom(o.replay->seed);
    else if (o.seeded) sandbox.seedRandom(o.seed);
    if (o.record) o.record->seed = sandbox.Seed();
    sandbox.setStd();

    bool runError = false;
    // Lines are followed only when they are printed; a fault asks the program for its line.
    if (o.trace) prog.OnLineNumber = [&](TProgram*, int ind) { emit('@' + std::to_string(ind + 1)); };
    prog.OnCodeError = [&](TProgram*, int line, const std::string& msg) {
        runError = true;
        emit("Fehler in Zeile " + std::to_string(line + 1) + ": " + msg);
    };

    // Events to stop on: the game world's from the sandbox, watched variables from the engine (on
    // the tree, by looking after every step).
    bool stopWanted[RunEventCount] = {};
    std::vector<std::string> watched;
    for (const std::string& name : o.stopOn) {
        TRunEvent e;
        if (name.rfind("wert:", 0) == 0) watched.push_back(name.substr(5));
        else if (RunEventFromName(name, e)) stopWanted[static_cast<int>(e)] = true;
    }
    bool eventHit = false;
    auto hit = [&](TRunEvent e, const std::string& detail) {
        if (eventHit) return;
        eventHit = true;
        result.stopEvent = RunEventCaption(e, detail);
        result.stopStep = stepBase + stepsDone;
        result.stopLine = prog.CurrentLine();
        if (stopEngine) stopEngine->Interrupt();
    };
    if (!o.stopOn.empty()) {
        sandbox.OnEvent = [&](TRunEvent e) {
            if (stopWanted[static_cast<int>(e)]) hit(e, std::string());
        };
        prog.OnRunEvent = [&](TRunEvent e, const std::string& detail) { hit(e, detail); };
    }
    std::vector<std::string> treeWatchValues;
    std::vector<TVarView> treeVars;
    auto treeWatchValue = [&](const std::string& name) {
        for (const TVarView& v : treeVars)
            if (v.name == name) return v.value;
        return std::string();
    };

    prog.Run();
    engine = prog.Engine();
    stopEngine = engine;
    if (!watched.empty()) {
        if (auto* vm = dynamic_cast<TCompiledEngine*>(engine)) {
            vm->Watch(watched);
        } else {
            prog.Variables(treeVars);
            for (const std::string& name : watched) treeWatchValues.push_back(treeWatchValue(name));
        }
    }
    // Steps run in batches up to the next key, the step limit or the end; the engine makes the same
    // steps, lines and clock readings as one call per step.
    long long step = 0;
    for (;;) {
        if (o.maxSteps >= 0 && step >= o.maxSteps) {
            result.exitCode = exStepLimit;
            break;
        }
        if (!more) {
            result.stopped = true;
            break;
        }
        if (o.progress && !o.progress(step)) {
            result.stopped = true;
            break;
        }
        long long count = o.maxSteps >= 0 ? o.maxSteps - step : std::numeric_limits<long long>::max();
        if (o.progress) count = std::min(count, kProgressSteps);
        if (!o.keys.empty()) {
            if (auto k = o.keys.find(step + 1); k != o.keys.end()) sandbox.lKey = k->second;
            if (auto k = o.keys.upper_bound(step + 1); k != o.keys.end()) count = std::min(count, k->first - step - 1);
        }
        stepBase = step;
        stepsDone = 0;
        bool going = true;
        try {
            if (engine) {
                engine->NextSteps(count, stepsDone, going);
            } else {
                while (going && stepsDone < count && more && !eventHit) {
                    ++stepsDone;
                    const int lineBefore = treeWatchValues.empty() ? -1 : prog.CurrentLine();
                    going = prog.Next();
                    if (treeWatchValues.empty()) continue;
                    prog.Variables(treeVars);
                    for (std::size_t i = 0; i < watched.size() && !eventHit; ++i) {
                        std::string now = treeWatchValue(watched[i]);
                        if (now == treeWatchValues[i]) continue;
                        treeWatchValues[i] = std::move(now);
                        hit(TRunEvent::valueChanged, watched[i]);
                        result.stopLine = lineBefore;
                    }
                }
            }
        } catch (const std::exception& fault) {
            // A raised fault leaves the statement current; the headless run ends with it.
            result.steps = step + stepsDone;
            result.outOfMemory = dynamic_cast<const std::bad_alloc*>(&fault) != nullptr;
            emit("Fehler in Zeile " + std::to_string(prog.CurrentLine() + 1) + ": " + fault.what());
            result.exitCode = exFault;
            break;
        }
        step += stepsDone;
        result.steps = step;
        if (eventHit) {
            emit("Angehalten nach Schritt " + std::to_string(result.stopStep) + ", Zeile " +
                 std::to_string(result.stopLine + 1) + ": " + result.stopEvent);
            result.exitCode = exStopEvent;
            break;
        }
        if (!going) {
            result.exitCode = runError ? exRunError : exOk;
            break;
        }
    }
    if (prog.State() == TProgramState::running) {
        prog.stop();
        prog.Finish();
    }

    checkReplayRead();
    keepBoard();
    if (o.board) {
        for (const std::string& row : result.board) emit(row);
        emit("Level " + std::to_string(result.level) + ", Punkte " + std::to_string(result.points) + ", Reihen " +
             std::to_string(result.rows));
    }
    return result;
}

bool TTickReader::Next(std::uint32_t& value) {
    while (run < ticks->size() && used >= (*ticks)[run].second) {
        ++run;
        used = 0;
    }
    if (run >= ticks->size()) return false;
    ++used;
    value = (*ticks)[run].first;
    return true;
}

bool TTickReader::AllRead() const {
    std::size_t r = run;
    std::uint64_t u = used;
    while (r < ticks->size() && u >= (*ticks)[r].second) {
        ++r;
        u = 0;
    }
    return r >= ticks->size();
}

void TTickReader::Restart(std::uint64_t count) {
    run = 0;
    used = 0;
    while (run < ticks->size() && count >= (*ticks)[run].second) {
        count -= (*ticks)[run].second;
        ++run;
    }
    used = count;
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
