// TRunSession: one program text and everything a run of it is — the parse result, the engine, the
// game world, the run's inputs, breakpoints, the events to halt on, the history and the stepping
// state. Every front end (vexo, the class check, the window, the browser page) drives a run through
// it with commands and learns what happened from its reports; none keeps run rules of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uRunInputs.h"
#include "uTimeline.h"
#include "uVexoParser.h"
#include "uVexoVM.h"

namespace vexo {

class TSandboxBrixel;
struct TRunRecord;

// Which engine runs the program: the compiled one, or the tree-walking reference it is checked against.
enum class TEngineKind : std::uint8_t { vm, tree };

// idle: no run (a text, perhaps parsed); running: steps go on whenever the front end asks for a
// slice; paused: the program waits between two statements; ended: the program is over, and its
// history can still be gone through.
enum class TRunState : std::uint8_t { idle, running, paused, ended };

enum class THaltReason : std::uint8_t {
    pause,              // Pause (or a listener that wants no more output)
    step,               // Schritt, Schritt über, Schritt heraus, Schritt zurück done
    history,            // a step of the history was gone to (the timeline)
    breakpoint,         // before a statement on a breakpoint
    event,              // after the statement that raised a ticked event or changed a watched value
    recordingEnd,       // a recording played to its last step; from here the run goes on live
    recordingMismatch,  // the program read the clock more often than the recording holds
};

// Why and where the run halted.
struct THalt {
    THaltReason reason = THaltReason::pause;
    // The step the run stands after.
    long long step = 0;
    // For an event the line of the statement that raised it; otherwise the statement that comes next.
    int line = -1;
    // For an event its caption ("Reihe gelöscht", "Wert von x ändert sich"); for the end of a
    // recording or a mismatch the sentence the status bar shows.
    std::string caption;
};

// A run-time error (reported by the program) or a fault (raised inside a statement).
struct TRunFault {
    long long step = 0;  // the step it came in
    int line = -1;       // the line of its statement
    std::string text;    // the German message without "Fehler in Zeile N: "
    bool outOfMemory = false;
};

enum class TEndKind : std::uint8_t { finished, error, fault, stopped };
struct TRunEnd {
    TEndKind kind = TEndKind::finished;
    long long step = 0;
    // The program's Return ("0" when it ran off its end, empty after exit, an error or Stop).
    std::string returnValue;
};

// A line of the message log and the step that sent it.
struct TRunMessage {
    long long step;
    std::string text;
};

// The values of the game view: the six environment values (zTicks as the program last read it at
// the step shown) and the score displays.
struct TGameValues {
    int zWidth = 0, zHeight = 0, zPosX = 0, zPosY = 0;
    TKey kLast = kNone;
    int zTicks = 0;
    int level = 0, points = 0, rows = 0;
};

enum class TKeyOutcome : std::uint8_t {
    taken,
    noRun,               // no program runs: the key goes nowhere
    ignoredWhilePlaying  // "Beim Abspielen einer Aufzeichnung gelten ihre Tasten."
};

// The reports of a session, in the manner of a host interface: every method has an empty default,
// a listener overrides what it shows. Reports come synchronously from inside the commands (messages
// and errors from inside the steps, in their order); a listener may call Pause from a report, and
// nothing else.
class TRunListener {
public:
    virtual ~TRunListener() = default;
    // The text was parsed (by Parse, or by a start): errors and warnings, each with its hint.
    virtual void Parsed(bool /*ok*/, const TMessageLines& /*errors*/, const TMessageLines& /*warnings*/) {}
    virtual void StateChanged(TRunState /*state*/) {}
    // Live steps ran: the run stood after step `from` and stands after step `to` now.
    virtual void Stepped(long long /*from*/, long long /*to*/) {}
    // The run stands at another step of its history: everything shown, the messages too, must be
    // asked for anew.
    virtual void Moved(long long /*step*/) {}
    virtual void Paused(const THalt& /*halt*/) {}
    // A line of `message` or a warning of the sandbox ("Warnung: ..."), with the step that sent it.
    virtual void Message(long long /*step*/, const std::string& /*text*/) {}
    virtual void RunError(const TRunFault& /*error*/) {}
    virtual void Fault(const TRunFault& /*fault*/) {}
    virtual void Ended(const TRunEnd& /*end*/) {}
    // Marks on the timeline came or went (MarkVersion changed).
    virtual void MarksChanged() {}
    // Every line the engine reports (0-based, -1: none), only while ReportLines is on: the trace.
    virtual void Line(int /*line*/) {}
};

// The live clock: the reading for the step under way (from 1; 0 before the first). The window hands
// in the wall clock, `vexo --tick-ms` a clock that goes with the steps.
using TLiveClock = std::function<std::uint32_t(long long step)>;

class TRunSession {
public:
    TRunSession();
    ~TRunSession();
    TRunSession(const TRunSession&) = delete;
    TRunSession& operator=(const TRunSession&) = delete;

    // ---- set-up ---------------------------------------------------------------------------
    // A new text: the run and its history go, the session is idle.
    void SetSource(std::vector<std::string> lines);
    // The world as a new game finds it, with nothing read from the clock (a front end's new file);
    // only while no program is under way.
    void ClearWorld();
    // The run and its history go quietly (a front end whose text changed under them); the parse of
    // the text stays, and so does the world as the run left it. The session is idle.
    void CloseRun();
    const std::vector<std::string>& Source() const { return source; }
    // For the runs that start from now on; the tree also runs what the compiler does not take.
    void SetEngine(TEngineKind kind) { engineKind = kind; }
    // Without a clock the game clock stands at 0: the session reads no clock of its own.
    void SetClock(TLiveClock clock) { liveClock = std::move(clock); }
    // The seed of the next runs; none: a fresh one for every run.
    void SetSeed(std::optional<std::uint32_t> s) { seed = s; }
    // Whether runs keep a history for going back (on by default; it needs the compiled engine).
    void SetHistory(bool on, std::size_t budget = std::size_t{24} << 20, long long spacing = 65536);
    // Whether runs without a history still write their inputs down (for a recording).
    void SetRecordInputs(bool on) { recordInputs = on; }
    // The next run repeats a recorded one: its seed, keys and clock readings from `inputs`, to the
    // end of the run (`vexo run --replay`). PlaybackDiverged tells whether the run fitted them.
    void SetReplay(const TRunInputs& inputs) { scriptArmed = std::make_unique<TScript>(inputs, -1); }
    // Keys known before the run (`vexo run --keys`), by the step they come before.
    void SetKeys(std::map<long long, TKey> keys) { givenKeys = std::move(keys); }
    // Whether every line the engine reports goes to the listeners (costs a call per step).
    void SetReportLines(bool on);
    void Subscribe(TRunListener* listener);
    void Unsubscribe(TRunListener* listener);

    // ---- breakpoints and halting (lines 0-based) ---------------------------------------------
    void SetBreakpoint(int line, bool on);
    void ClearBreakpoints();
    bool IsBreakpoint(int line) const;
    // The events of the game world to halt after ("Anhalten bei"); valueChanged goes by name.
    void SetHaltOn(TRunEvent event, bool on);
    bool HaltsOn(TRunEvent event) const { return (haltEvents >> static_cast<unsigned>(event)) & 1u; }
    // The variables whose changes of value halt the run.
    void SetWatched(std::vector<std::string> names);
    const std::vector<std::string>& Watched() const { return watched; }

    // ---- commands ----------------------------------------------------------------------------
    // Parses the text only (no program may be running); the run before it and its history go.
    bool Parse();
    // From idle or ended: parses and starts a new run, running (false when the text does not parse,
    // the session then stays idle). From paused: goes on. The front end then asks for slices.
    bool Start();
    // While running: at most `maxSteps` steps, fewer when the run halts or ends; returns the steps
    // run. Never waits: the front end decides how fast the run goes (a slice a timer tick, one step
    // after each delay).
    long long RunSlice(long long maxSteps);
    void Pause();
    // Paused: one statement (forward on the history where it was recorded); from idle or ended a new
    // run that halts before its first statement.
    void Step();
    // The statement with every call it makes; on until the current function has returned to its
    // caller. Both run (slices again) and halt at breakpoints and events on the way; without frames
    // (the tree) they are Step.
    void StepOver();
    void StepOut();
    // One statement back, or from after the end to the last step that can be shown.
    bool StepBack();
    // To the state after `step` steps of the history (0: before the first); false where that cannot
    // be. Rapid requests (dragging the timeline) are the front end's to coalesce.
    bool GoToStep(long long step);
    void Stop();
    // Ends the run between slices as a fault on the statement it stands on would, with `text` (a
    // front end's limit, such as its memory budget): Fault, then Ended(fault).
    void Abort(const std::string& text);
    // A key of the learner: before the next step. At an earlier step of the history it drops the
    // recorded future (ask KeyDropsFuture first).
    TKeyOutcome PressKey(TKey key);
    // Loads a recording's text and halts before its first statement; its keys and clock readings
    // drive the run up to its last step, then it goes on live. False with the German reason.
    bool PlayRecording(const TRunRecord& record, std::string& why);
    // The current run's recording built from its history (inputs up to the newest step, how far to
    // run); false without a history. ProveRecording (uRunRecord.h) fills in the rest.
    bool RecordingFromHistory(TRunRecord& record) const;
    // The same, but only up to the step shown (a step gone back to on the history): its inputs up
    // to there, and the run stops there; false without a history.
    bool RecordingToShownStep(TRunRecord& record) const;

    // ---- queries -----------------------------------------------------------------------------
    TRunState State() const { return state; }
    // A program is under way (running or paused).
    bool ProgramRunning() const;
    // Steps the run has made to the step shown.
    long long Position() const { return position; }
    // The step under way while steps run (from 1), else the position.
    long long StepUnderWay() const { return position + batchDone; }
    // The newest step recorded; -1 without a history.
    long long HistoryLast() const { return timeline ? timeline->Last() : -1; }
    // The newest step that can be shown: the step that ended the run (its end, an error, a fault)
    // cannot be stood after; -1 without a history.
    long long HistoryEnd() const;
    // Whether the history can be gone through now (paused, or ended with its history).
    bool Browsable() const;
    // Where Schritt zurück goes; -1 for nowhere.
    long long StepBackTarget() const;
    // Whether a key now would drop a recorded future.
    bool KeyDropsFuture() const;
    // A recording being played, and its last step.
    bool Playing() const { return script != nullptr && script->end >= 0; }
    long long PlaybackEnd() const { return script ? script->end : -1; }
    // The line of the statement that executes next (0-based, -1: none or no program under way).
    int CurrentLine() const;
    // Whether Frames shows calls (the compiled engine); the tree gives one frame of the program.
    bool HasFrames() const { return vm != nullptr; }
    // The compiled engine of the run (null on the tree), for tools that replay its history.
    const TCompiledEngine* CompiledEngine() const { return vm; }
    // The active calls, innermost first, the program last. Once the run is over (its end, an error,
    // a fault, Stop): the calls and variables as they were when it ended, until the next start.
    void Frames(std::vector<TFrameView>& out) const;
    // The live variables, the program's first.
    void Variables(std::vector<TVarView>& out) const;
    const TRunEnd& End() const { return end; }
    // The fault or run-time error that ended the run.
    const TRunFault& LastFault() const { return lastFault; }
    // What halted the steps of the last command; null when nothing did.
    const THalt* LastHalt() const { return haltValid ? &halt : nullptr; }
    const TSandboxBrixel& Game() const { return *world; }
    TGameValues GameValues() const;
    // The messages of the run with the step that sent each (the newest kMessageHistory).
    const std::deque<TRunMessage>& Messages() const { return messages; }
    static constexpr std::size_t kMessageHistory = 200000;
    // A longer message is kept cut (the report still carries it whole).
    static constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;
    // How many of them were sent up to `step`.
    std::size_t MessagesUpTo(long long step) const;
    const TTimeline* History() const { return timeline.get(); }
    std::uint64_t MarkVersion() const { return timeline ? timeline->MarkVersion() : 0; }
    const TRunInputs& Inputs() const { return inputs; }
    // Whether the readings of a played recording were all used, and whether the run read the clock
    // more often than it holds.
    bool PlaybackDiverged() const;
    // The parse of the current text.
    const TProgram* Program() const { return prog.get(); }
    bool ParsedOk() const { return parsedOk; }
    const TMessageLines& Errors() const { return errors; }
    const TMessageLines& Warnings() const { return warnings; }
    // 0-based lines that hold statements.
    const std::vector<int>& ExecutableLines() const { return lineNumbers; }

private:
    class TClock;
    // A recording being played (or `vexo --replay`'s, which has no end).
    struct TScript {
        explicit TScript(const TRunInputs& in, long long e) : inputs(in), end(e) {}
        TRunInputs inputs;
        long long end;  // -1: none
        TTickReader reader{&inputs.ticks};
        bool diverged = false;
    };

    void report(const std::function<void(TRunListener&)>& what);
    void setState(TRunState s);
    bool begin();
    void closeRun();
    bool parseInto();
    void resetWorld(std::uint32_t seed);
    void installHooks();
    void updateLineHook();
    void updateEventHooks();
    void armWatches();
    std::uint32_t readClock();
    void lineReported(int line);
    void eventRaised(TRunEvent event, const std::string& detail, int line);
    // Whether a variable of that name is alive at the step under way.
    bool isLive(const std::string& name) const;
    void requestHalt(THaltReason reason, int line, std::string caption = std::string());
    long long advance(long long count);
    long long runBatch(long long count);
    void treeSteps(long long count, bool& going);
    bool depthReached();
    bool returnPending() const;
    void afterSteps(long long from);
    void pauseWith(const THalt& h);
    bool goTo(long long step, THaltReason reason);
    void endRun(TEndKind kind);
    void limitHistory(long long step);
    void branchIfBehind();
    void endPlayback();
    void resetStepDepth();
    void mark(long long step, TMarkKind kind);
    void keepFaultView();

    // set-up
    std::vector<std::string> source;
    TEngineKind engineKind = TEngineKind::vm;
    TLiveClock liveClock;
    std::optional<std::uint32_t> seed;
    bool historyOn = true;
    std::size_t historyBudget = std::size_t{24} << 20;
    long long historySpacing = 65536;
    bool recordInputs = false;
    std::map<long long, TKey> givenKeys;
    bool reportLines = false;
    std::vector<TRunListener*> listeners;
    std::vector<char> breakAt;  // by line
    int breakCount = 0;
    unsigned haltEvents = 0;    // bit per TRunEvent
    std::vector<std::string> watched;

    // the program and its world
    std::unique_ptr<TClock> clock;
    std::unique_ptr<TSandboxBrixel> world;
    std::unique_ptr<TProgram> prog;
    TCompiledEngine* vm = nullptr;
    bool parsedOk = false;
    TMessageLines errors, warnings;
    std::vector<int> lineNumbers;

    // the run
    TRunState state = TRunState::idle;
    long long position = 0;
    long long batchDone = 0;
    bool inSteps = false;     // steps run (the live clock is read and recorded then)
    bool replaying = false;   // the history runs steps again: nothing of them is reported
    bool starting = false;    // the program reports its first line
    bool recording = false;   // the clock readings go into `inputs`
    TRunInputs inputs;
    std::unique_ptr<TTimeline> timeline;
    long long historyLimit = -1;  // the step that ended the run, or the one before an error; -1: none
    std::unique_ptr<TScript> script, scriptArmed;
    std::uint32_t clockMark = 0;  // the game's start mark, as the world's clock keeps it
    std::uint32_t lastTick = 0;
    bool haveTick = false;
    std::deque<TRunMessage> messages;
    int stepDepth = -1;  // step over / out: halt once at most this many frames are active
    bool haltPending = false;
    bool haltValid = false;
    THalt halt;
    bool faulted = false;
    bool errored = false;
    TRunFault lastFault;
    TRunEnd end;
    // After a fault the calls and variables as the fault met them.
    bool keepView = false;
    std::vector<TFrameView> keptFrames;
    std::vector<TVarView> keptVars;
    // Watched values on the tree, compared after every step.
    std::vector<std::string> treeWatchValues;
    mutable std::vector<TVarView> treeVars;
};

// German digit grouping, as the window shows step numbers ("1.234.567").
std::string GermanNumber(long long n);

}  // namespace vexo
