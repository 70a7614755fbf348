// The run session: starting a run, its steps with their keys and clock, halting, and the end.
#include "uRunSession.h"

#include <algorithm>
#include <exception>
#include <new>
#include <random>

#include "uValueLimits.h"
#include "uVcSandbox.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexo {

namespace {
// The first `max` bytes of a text, not cut inside a character, and how long it was.
std::string CutText(const std::string& text, std::size_t max) {
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + " … (" + std::to_string(text.size()) + " Bytes insgesamt)";
}

// The board a game starts on until the program sizes its own, as in the window's game view.
constexpr int kStdCols = 10;
constexpr int kStdRows = 16;
// The most steps one entry into the engine runs. A WebAssembly engine compiles a function anew, to
// faster code, only for its next call: a run entered once would stay in the first, slow code to
// its end. Entering again costs nothing measurable at this length.
constexpr long long kEngineBatch = 1LL << 16;
}  // namespace

// The game clock of the session's world: every reading comes through the session, which hands out
// the live clock, a recording's or the history's readings and writes down what the run read.
class TRunSession::TClock final : public TTickClock {
public:
    explicit TClock(TRunSession& s) : session(s) {}
    std::uint32_t Read() override { return session.readClock(); }
    std::uint32_t StartMark() const override { return session.clockMark; }
    void SetStartMark(std::uint32_t m) override { session.clockMark = m; }

private:
    TRunSession& session;
};

TRunSession::TRunSession() : clock(std::make_unique<TClock>(*this)), world(std::make_unique<TSandboxBrixel>()) {
    world->setClock(clock.get());
    world->Field.SetSize(kStdCols, kStdRows);
    world->OnMsg = [this](const std::string& text) {
        // A message sent again while the history replays is in the messages already.
        if (replaying) return;
        const long long step = StepUnderWay();
        if (ProgramRunning()) {
            messages.push_back({step, text.size() <= kMaxMessageBytes ? text : CutText(text, kMaxMessageBytes)});
            if (messages.size() > kMessageHistory) {
                messages.pop_front();
                ++messagesDropped;
            }
        }
        report([&](TRunListener& l) { l.Message(step, text); });
    };
}

TRunSession::~TRunSession() {
    // The program calls into the world; it goes first.
    if (prog) {
        prog->OnLineNumber = nullptr;
        prog->OnCodeError = nullptr;
        prog->OnStateChanged = nullptr;
        prog->OnRunEvent = nullptr;
        prog->OnEnding = nullptr;
    }
    timeline.reset();
    prog.reset();
}

void TRunSession::report(const std::function<void(TRunListener&)>& what) {
    for (std::size_t i = 0; i < listeners.size(); ++i) what(*listeners[i]);
}

void TRunSession::Subscribe(TRunListener* listener) {
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void TRunSession::Unsubscribe(TRunListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void TRunSession::setState(TRunState s) {
    if (s == state) return;
    state = s;
    report([s](TRunListener& l) { l.StateChanged(s); });
}

bool TRunSession::ProgramRunning() const { return prog && prog->State() == TProgramState::running; }

void TRunSession::SetSource(std::vector<std::string> lines) {
    closeRun();
    source = std::move(lines);
    prog.reset();
    vm = nullptr;
    parsedOk = false;
    errors.clear();
    warnings.clear();
    lineNumbers.clear();
    setState(TRunState::idle);
}

void TRunSession::ClearWorld() {
    if (ProgramRunning()) return;
    closeRun();
    recording = false;
    resetWorld(world->Seed());
    haveTick = false;
}

void TRunSession::CloseRun() {
    closeRun();
    setState(TRunState::idle);
}

void TRunSession::SetHistory(bool on, std::size_t budget, long long spacing) {
    historyOn = on;
    historyBudget = budget;
    historySpacing = spacing;
}

void TRunSession::SetReportLines(bool on) {
    reportLines = on;
    updateLineHook();
}

// ---- breakpoints and events -------------------------------------------------------------------

void TRunSession::SetBreakpoint(int line, bool on) {
    if (line < 0) return;
    if (static_cast<std::size_t>(line) >= breakAt.size()) {
        if (!on) return;
        breakAt.resize(static_cast<std::size_t>(line) + 1, 0);
    }
    char& at = breakAt[static_cast<std::size_t>(line)];
    if (static_cast<bool>(at) == on) return;
    at = on;
    breakCount += on ? 1 : -1;
    updateLineHook();
}

void TRunSession::ClearBreakpoints() {
    breakAt.clear();
    breakCount = 0;
    updateLineHook();
}

bool TRunSession::IsBreakpoint(int line) const {
    return line >= 0 && static_cast<std::size_t>(line) < breakAt.size() && breakAt[static_cast<std::size_t>(line)];
}

void TRunSession::SetHaltOn(TRunEvent event, bool on) {
    const unsigned bit = 1u << static_cast<unsigned>(event);
    haltEvents = on ? haltEvents | bit : haltEvents & ~bit;
    updateEventHooks();
}

void TRunSession::SetWatched(std::vector<std::string> names) {
    watched = std::move(names);
    updateEventHooks();
    if (ProgramRunning()) armWatches();
}

void TRunSession::updateLineHook() {
    if (!prog) return;
    // Without breakpoints and a trace nothing needs the line of each statement; the engine then
    // skips finding it.
    if (reportLines || breakCount > 0) prog->OnLineNumber = [this](TProgram*, int line) { lineReported(line); };
    else prog->OnLineNumber = nullptr;
}

void TRunSession::updateEventHooks() {
    // The game's events feed the timeline's marks and the ticked halts; the engine's report watched
    // values. Neither costs anything when nobody wants them.
    if (timeline || haltEvents != 0)
        world->OnEvent = [this](TRunEvent e) {
            if (replaying || !inSteps) return;
            if (e == TRunEvent::rowDeleted) mark(StepUnderWay(), TMarkKind::rowDeleted);
            else if (e == TRunEvent::stoneLanded) mark(StepUnderWay(), TMarkKind::stoneLanded);
            if (HaltsOn(e)) eventRaised(e, std::string(), prog ? prog->CurrentLine() : -1);
        };
    else
        world->OnEvent = nullptr;
    if (!prog) return;
    if (watched.empty()) prog->OnRunEvent = nullptr;
    else
        prog->OnRunEvent = [this](TRunEvent e, const std::string& detail) {
            // A watched local whose call has returned is gone, not changed.
            if (replaying || (e == TRunEvent::valueChanged && !isLive(detail))) return;
            eventRaised(e, detail, prog->CurrentLine());
        };
}

void TRunSession::armWatches() {
    // The engine compares watched values after every step; with none it does nothing. The tree is
    // looked at after every step instead.
    treeWatchValues.clear();
    if (!ProgramRunning()) return;
    if (vm) {
        vm->Watch(watched);
        return;
    }
    if (watched.empty()) return;
    prog->Variables(treeVars);
    for (const std::string& name : watched) {
        std::string value;
        for (const TVarView& v : treeVars)
            if (v.name == name) {
                value = v.value;
                break;
            }
        treeWatchValues.push_back(std::move(value));
    }
}

bool TRunSession::isLive(const std::string& name) const {
    prog->Variables(treeVars);
    for (const TVarView& v : treeVars)
        if (v.name == name) return true;
    return false;
}

void TRunSession::lineReported(int line) {
    if (reportLines) report([line](TRunListener& l) { l.Line(line); });
    // Start runs the first statement even where a breakpoint stands.
    if (starting || replaying || !IsBreakpoint(line)) return;
    // A call whose body is done reports its calling line again, though that statement does not
    // come anew; stepping over or out of it must not halt there.
    if (stepDepth >= 0 && returnPending()) return;
    requestHalt(THaltReason::breakpoint, line);
}

void TRunSession::eventRaised(TRunEvent event, const std::string& detail, int line) {
    requestHalt(THaltReason::event, line, RunEventCaption(event, detail));
}

void TRunSession::requestHalt(THaltReason reason, int line, std::string caption) {
    // The first event of a step counts, and an event says more than a pause or a breakpoint does.
    if (haltPending && (halt.reason == THaltReason::event || reason != THaltReason::event)) return;
    haltPending = true;
    halt = {reason, StepUnderWay(), line, std::move(caption)};
    if (prog)
        if (TEngine* engine = prog->Engine()) engine->Interrupt();
}

// ---- starting and ending ----------------------------------------------------------------------

bool TRunSession::parseInto() {
    prog = std::make_unique<TProgram>();
    vm = nullptr;
    world->AddFunctions(*prog);
    errors.clear();
    warnings.clear();
    lineNumbers.clear();
    try {
        parsedOk = ParseProgram(source, *prog, errors, warnings, &lineNumbers);
    } catch (const std::exception& e) {
        // The parser reports problems as lines; should it ever throw, the text still shows.
        parsedOk = false;
        errors.push_back({"Fehler: " + std::string(e.what()), 0});
    }
    report([this](TRunListener& l) { l.Parsed(parsedOk, errors, warnings); });
    return parsedOk;
}

bool TRunSession::Parse() {
    if (ProgramRunning()) return false;
    closeRun();
    const bool ok = parseInto();
    setState(TRunState::idle);
    return ok;
}

void TRunSession::resetWorld(std::uint32_t s) {
    // What a new game finds: the standard board, empty, no stone, no preview, no key, no scores,
    // the game clock started now.
    world->PressKey(kNone);
    world->level = world->points = world->lines = 0;
    world->seedRandom(s);
    world->init(kStdCols, kStdRows);
}

void TRunSession::closeRun() {
    // The old run ends quietly: nobody is told of an end that nobody asked for.
    if (prog) {
        prog->OnLineNumber = nullptr;
        prog->OnCodeError = nullptr;
        prog->OnStateChanged = nullptr;
        prog->OnRunEvent = nullptr;
        prog->OnEnding = nullptr;
        if (ProgramRunning()) {
            prog->stop();
            prog->Finish();
        }
    }
    timeline.reset();
    script.reset();
    historyLimit = -1;
    stepDepth = -1;
    haltPending = haltValid = false;
    keepView = false;
    keptFrames.clear();
    keptVars.clear();
    messages.clear();
    messagesDropped = 0;
    updateEventHooks();
}

bool TRunSession::begin() {
    closeRun();
    script = std::move(scriptArmed);
    position = 0;
    batchDone = 0;
    end = TRunEnd{};
    faulted = errored = false;
    haveTick = false;
    inputs = TRunInputs{};
    recording = historyOn || recordInputs;
    inputs.keys = script ? std::map<long long, TKey>{} : givenKeys;
    std::uint32_t s = 0;
    if (script) s = script->inputs.seed;
    else if (seed) s = *seed;
    else s = std::random_device{}();
    // The board is made before the parse, as the window's is: its clock reading is the game's
    // start mark, the first of every recording.
    inSteps = true;
    resetWorld(s);
    inSteps = false;
    inputs.seed = world->Seed();
    if (!parseInto()) {
        setState(TRunState::idle);
        return false;
    }
    // A parsed program runs compiled; a shape the compiler does not take runs on the tree.
    if (engineKind == TEngineKind::vm) vm = UseCompiledEngine(*prog);
    world->setStd();
    prog->OnCodeError = [this](TProgram*, int line, const std::string& msg) {
        if (replaying) return;
        const TRunFault e{StepUnderWay(), line, msg, false};
        errored = true;
        lastFault = e;
        // The error ends the run: the history can be gone through up to the statement before it.
        if (inSteps) {
            mark(e.step, TMarkKind::error);
            limitHistory(e.step - 1);
        }
        report([&e](TRunListener& l) { l.RunError(e); });
    };
    // Once the program is over its variables are released; what they held at its end stays in view.
    prog->OnEnding = [this](TProgram*) {
        if (!replaying && !keepView) keepFaultView(false);
    };
    prog->OnStateChanged = [this](TProgram* p) {
        // The step that ended the program cannot be stood after.
        if (p->State() == TProgramState::finished && inSteps && !replaying) limitHistory(StepUnderWay() - 1);
    };
    updateLineHook();
    starting = true;
    prog->Run();
    starting = false;
    if (vm && historyOn) {
        timeline = std::make_unique<TTimeline>(historyBudget, historySpacing);
        timeline->Start(*vm, *world, &inputs);
    }
    updateEventHooks();
    armWatches();
    return true;
}

bool TRunSession::Start() {
    if (state == TRunState::running) return true;
    resetStepDepth();
    haltValid = false;
    if (state != TRunState::paused || !ProgramRunning()) {
        if (!begin()) return false;
    }
    setState(TRunState::running);
    return true;
}

void TRunSession::Pause() {
    if (inSteps) {
        if (!replaying) requestHalt(THaltReason::pause, -1);
        return;
    }
    if (state != TRunState::running) return;
    pauseWith({THaltReason::pause, position, CurrentLine(), std::string()});
}

void TRunSession::Stop() {
    resetStepDepth();
    if (!ProgramRunning()) return;
    prog->stop();
    prog->Finish();
    endRun(TEndKind::stopped);
}

void TRunSession::Abort(const std::string& text) {
    if (!ProgramRunning() || inSteps) return;
    resetStepDepth();
    faulted = true;
    const TRunFault f{position, prog->CurrentLine(), text, true};
    lastFault = f;
    keepFaultView(true);
    report([&f](TRunListener& l) { l.Fault(f); });
    prog->stop();
    prog->Finish();
    releaseMemory();
    endRun(TEndKind::fault);
}

void TRunSession::keepFaultView(bool forMemory) {
    // The calls as the fault met them; should even that fail for want of memory, the view is empty.
    keepView = true;
    auto cut = [forMemory](std::vector<TVarView>& vars) {
        if (!forMemory) return;
        for (TVarView& v : vars)
            if (v.value.size() > kKeptValueBytes) v.value = CutText(v.value, kKeptValueBytes);
    };
    try {
        keptFrames.clear();
        keptVars.clear();
        if (vm) vm->Frames(keptFrames);
        for (TFrameView& f : keptFrames) cut(f.vars);
        prog->Variables(keptVars);
        cut(keptVars);
    } catch (...) {
        keptFrames.clear();
        keptVars.clear();
    }
}

void TRunSession::releaseMemory() {
    // The program's values went with its end. Its history holds copies of them, and going back in
    // it would need that memory again: it goes too, and the run is shown as it ended (the end then
    // gives what the allocator kept of all that back to the system).
    if (timeline) {
        timeline.reset();
        historyLimit = -1;
        report([](TRunListener& l) { l.MarksChanged(); });
    }
}

void TRunSession::endRun(TEndKind kind) {
    resetStepDepth();
    end = {kind, position, prog ? prog->Return() : std::string()};
    setState(TRunState::ended);
    report([this](TRunListener& l) { l.Ended(end); });
    // What the allocator kept of a run that ended for want of memory goes back once the front ends
    // have let go of the values they showed.
    if (kind == TEndKind::fault && lastFault.outOfMemory) {
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    }
}

void TRunSession::resetStepDepth() {
    if (stepDepth < 0) return;
    stepDepth = -1;
    if (vm) vm->SetStopDepth(-1);
}

// ---- stepping -----------------------------------------------------------------------------------

long long TRunSession::RunSlice(long long maxSteps) {
    if (state != TRunState::running || maxSteps <= 0 || inSteps) return 0;
    return advance(maxSteps);
}

void TRunSession::Step() {
    if (inSteps) return;
    if (state == TRunState::running) {
        Pause();
        return;
    }
    resetStepDepth();
    haltValid = false;
    if (ProgramRunning() && position < HistoryEnd()) {
        // Forward on the recorded history: the same step as before.
        goTo(position + 1, THaltReason::step);
        return;
    }
    if (ProgramRunning()) {
        setState(TRunState::paused);
        advance(1);
        if (ProgramRunning() && !haltValid) pauseWith({THaltReason::step, position, CurrentLine(), std::string()});
        return;
    }
    if (!begin()) return;
    // Halted before the first statement, nothing executed.
    const int line = CurrentLine();
    pauseWith({IsBreakpoint(line) ? THaltReason::breakpoint : THaltReason::step, 0, line, std::string()});
}

void TRunSession::StepOver() {
    if (inSteps || state == TRunState::running) return;
    if (!ProgramRunning() || !vm) {
        // From idle both start the program as Step does; without frames they step one statement.
        Step();
        return;
    }
    stepDepth = std::max(0, vm->Depth());
    // The engine itself ends its steps there; between them the session looks closer.
    vm->SetStopDepth(stepDepth);
    haltValid = false;
    setState(TRunState::running);
}

void TRunSession::StepOut() {
    if (inSteps || state == TRunState::running) return;
    if (!ProgramRunning() || !vm) {
        Step();
        return;
    }
    // In the program there is no caller: on to the end or the next halt.
    stepDepth = std::max(0, vm->Depth() - 1);
    vm->SetStopDepth(stepDepth);
    haltValid = false;
    setState(TRunState::running);
}

bool TRunSession::returnPending() const {
    // A call's body is done and its return is the next step: the engine reports the calling line
    // though the callee's frame is still the innermost.
    return vm && vm->ReturnPending();
}

bool TRunSession::depthReached() {
    // Step over and step out end once the calls they run through have returned, on a statement of
    // the caller, never inside the callee's frame at its end; after the program's last statement
    // only its end is left, and that is run too.
    if (stepDepth < 0 || !vm || !ProgramRunning()) return false;
    const int line = prog->CurrentLine();
    return vm->Depth() <= stepDepth && line >= 0 && !returnPending();
}

namespace {
const char* const kMismatchText =
    "Die Aufzeichnung passt nicht zu diesem Lauf (das Programm liest die Uhr öfter als aufgezeichnet); ab hier läuft "
    "es ohne sie weiter.";
}  // namespace

long long TRunSession::advance(long long count) {
    // Live steps from an earlier point of the history make a new history from there.
    branchIfBehind();
    const long long from = position;
    haltPending = false;
    haltValid = false;
    long long left = count;
    while (left > 0 && ProgramRunning() && !haltPending) {
        long long allowed = left;
        if (script) {
            // A recording being played holds the run at its last step.
            if (script->diverged) {
                requestHalt(THaltReason::recordingMismatch, CurrentLine(), kMismatchText);
                break;
            }
            if (script->end >= 0 && position + 1 > script->end) {
                const long long last = script->end;
                endPlayback();
                requestHalt(THaltReason::recordingEnd, CurrentLine(),
                            "Ende der Aufzeichnung nach Schritt " + GermanNumber(last) +
                                ": ab hier läuft das Programm ohne sie weiter.");
                break;
            }
            if (script->end >= 0) allowed = std::min(allowed, script->end - position);
        }
        // The key the run has before this step (the recording's, or one given or pressed earlier);
        // the steps go up to the next one.
        const TRunInputs& keys = script ? script->inputs : inputs;
        if (const TKey k = keys.PutKey(position + 1, *world); k != kNone && script && recording)
            inputs.keys[position + 1] = k;
        if (const long long next = keys.NextKeyStep(position + 1); next >= 0)
            allowed = std::min(allowed, next - position - 1);
        allowed = std::clamp(allowed, 1LL, kEngineBatch);
        const long long done = runBatch(allowed);
        left -= done;
        if (faulted || !ProgramRunning() || done == 0) break;
        if (depthReached()) requestHalt(THaltReason::step, CurrentLine());
    }
    // A recording that does not fit the run ends in the window, which goes on live; a replay
    // without an end (vexo's) keeps it, to be refused.
    if (script && script->diverged && script->end >= 0) endPlayback();
    afterSteps(from);
    return position - from;
}

long long TRunSession::runBatch(long long count) {
    batchDone = 0;
    inSteps = true;
    bool going = true;
    try {
        if (TEngine* engine = prog->Engine()) engine->NextSteps(count, batchDone, going);
        else treeSteps(count, going);
    } catch (const std::exception& e) {
        // A raised fault ends the run on its statement; what the calls held when it came stays in
        // view.
        faulted = true;
        const TRunFault f{StepUnderWay(), prog->CurrentLine(), FaultText(e), dynamic_cast<const std::bad_alloc*>(&e) != nullptr};
        lastFault = f;
        keepFaultView(f.outOfMemory);
        mark(f.step, TMarkKind::error);
        report([&f](TRunListener& l) { l.Fault(f); });
        prog->stop();
        prog->Finish();
        if (f.outOfMemory) releaseMemory();
    }
    inSteps = false;
    const long long done = batchDone;
    position += done;
    batchDone = 0;
    if (timeline) timeline->Stepped(position);
    return done;
}

void TRunSession::treeSteps(long long count, bool& going) {
    while (going && batchDone < count && !haltPending) {
        ++batchDone;
        const int lineBefore = treeWatchValues.empty() ? -1 : prog->CurrentLine();
        going = prog->Next();
        if (treeWatchValues.empty()) continue;
        prog->Variables(treeVars);
        for (std::size_t i = 0; i < watched.size() && i < treeWatchValues.size(); ++i) {
            std::string now;
            bool live = false;
            for (const TVarView& v : treeVars)
                if (v.name == watched[i]) {
                    now = v.value;
                    live = true;
                    break;
                }
            if (now == treeWatchValues[i]) continue;
            treeWatchValues[i] = std::move(now);
            // A watched local whose call has returned is gone, not changed.
            if (live) eventRaised(TRunEvent::valueChanged, watched[i], lineBefore);
        }
    }
}

void TRunSession::afterSteps(long long from) {
    haltValid = haltPending;
    haltPending = false;
    if (position != from) report([from, this](TRunListener& l) { l.Stepped(from, position); });
    if (faulted || !ProgramRunning()) {
        if (state != TRunState::ended) endRun(faulted ? TEndKind::fault : errored ? TEndKind::error : TEndKind::finished);
        return;
    }
    if (haltValid) pauseWith(halt);
}

void TRunSession::pauseWith(const THalt& h) {
    resetStepDepth();
    halt = h;
    haltValid = true;
    setState(TRunState::paused);
    report([this](TRunListener& l) { l.Paused(halt); });
}

}  // namespace vexo
