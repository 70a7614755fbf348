// The run session: its clock and keys, the history (going back, branching, marks), playing and
// building recordings, and what the session answers about the step shown.
#include <algorithm>
#include <exception>

#include "uRunRecord.h"
#include "uRunSession.h"
#include "uVcSandbox.h"

namespace vexo {

std::string GermanNumber(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// ---- inputs ---------------------------------------------------------------------------------------

std::uint32_t TRunSession::readClock() {
    // While the history runs steps again they read what they read the first time.
    if (timeline && timeline->Replaying()) return timeline->ReplayTick();
    std::uint32_t t = 0;
    if (script) {
        if (!script->reader.Next(t)) {
            // The program reads the clock more often than the recorded run did: it is not that run.
            if (!script->diverged) {
                script->diverged = true;
                requestHalt(THaltReason::recordingMismatch, prog ? prog->CurrentLine() : -1,
                            "Die Aufzeichnung passt nicht zu diesem Lauf (das Programm liest die Uhr öfter als "
                            "aufgezeichnet); ab hier läuft es ohne sie weiter.");
            }
            if (!script->reader.Last(t)) t = 0;
        }
    } else if (liveClock) {
        t = liveClock(StepUnderWay());
    }
    if (recording) inputs.AddTick(t);
    lastTick = t;
    haveTick = true;
    return t;
}

TKeyOutcome TRunSession::PressKey(TKey key) {
    if (!ProgramRunning()) return TKeyOutcome::noRun;
    if (Playing()) return TKeyOutcome::ignoredWhilePlaying;
    // A key pressed at an earlier step of the history starts a new one from there.
    branchIfBehind();
    world->PressKey(key);
    // It goes into the history with the step it comes before.
    if (recording && !inSteps) inputs.keys[position + 1] = key;
    return TKeyOutcome::taken;
}

bool TRunSession::PlaybackDiverged() const {
    return script && (script->diverged || !script->reader.AllRead());
}

void TRunSession::endPlayback() { script.reset(); }

// ---- the history ----------------------------------------------------------------------------------

void TRunSession::mark(long long step, TMarkKind kind) {
    if (!timeline || replaying) return;
    timeline->Mark(step, kind);
    report([](TRunListener& l) { l.MarksChanged(); });
}

void TRunSession::limitHistory(long long step) {
    historyLimit = historyLimit >= 0 ? std::min(historyLimit, step) : step;
}

long long TRunSession::HistoryEnd() const {
    const long long last = HistoryLast();
    if (last < 0) return -1;
    return historyLimit >= 0 ? std::min(last, historyLimit) : last;
}

bool TRunSession::Browsable() const {
    // Paused, or ended with its history kept (until the text changes or a new run starts).
    return prog && state != TRunState::running && !inSteps && HistoryEnd() >= 0 &&
           (ProgramRunning() || prog->State() == TProgramState::finished);
}

long long TRunSession::StepBackTarget() const {
    if (!Browsable()) return -1;
    const long long last = HistoryEnd();
    return position > last ? last : position - 1;
}

bool TRunSession::KeyDropsFuture() const {
    return timeline && ProgramRunning() && !Playing() && position < timeline->Last();
}

void TRunSession::branchIfBehind() {
    if (!timeline || position >= timeline->Last()) return;
    // What came after this step belongs to a history that will not happen now.
    timeline->Branch();
    historyLimit = -1;
    while (!messages.empty() && messages.back().step > position) messages.pop_back();
    // A recording being played goes on from the readings the kept history took.
    if (script) {
        script->reader.Restart(inputs.TickCount());
        script->diverged = false;
    }
    report([](TRunListener& l) { l.MarksChanged(); });
}

bool TRunSession::StepBack() {
    if (inSteps || state == TRunState::running) return false;
    const long long step = StepBackTarget();
    return step >= 0 && goTo(step, THaltReason::step);
}

bool TRunSession::GoToStep(long long step) {
    if (inSteps || state == TRunState::running) return false;
    return goTo(step, THaltReason::history);
}

bool TRunSession::goTo(long long step, THaltReason reason) {
    if (!Browsable() || step < 0 || step > HistoryEnd()) return false;
    resetStepDepth();
    // A program that ended runs again from the earlier step.
    if (!ProgramRunning()) {
        keepView = false;
        prog->Reopen();
    }
    // The steps run again silently: no line, error, event or message on the way.
    auto lineHook = std::move(prog->OnLineNumber);
    prog->OnLineNumber = nullptr;
    auto eventHook = std::move(prog->OnRunEvent);
    prog->OnRunEvent = nullptr;
    replaying = true;
    inSteps = true;
    bool ok = false;
    try {
        ok = timeline->Seek(step, [this](long long count) {
            long long done = 0;
            bool going = true;
            vm->NextSteps(count, done, going);
            return done;
        });
    } catch (const std::exception&) {
        ok = false;  // the state stays where the replay stopped; the run is shown from there
    }
    inSteps = false;
    replaying = false;
    prog->OnLineNumber = std::move(lineHook);
    prog->OnRunEvent = std::move(eventHook);
    armWatches();
    position = timeline->Position();
    report([this](TRunListener& l) { l.Moved(position); });
    if (ProgramRunning()) pauseWith({reason, position, CurrentLine(), std::string()});
    else setState(TRunState::ended);
    return ok;
}

void TRunSession::keepFaultView() {
    // The calls as the fault met them; should even that fail for want of memory, the view is empty.
    keepView = true;
    try {
        if (vm) vm->Frames(keptFrames);
        else keptFrames.clear();
        prog->Variables(keptVars);
    } catch (...) {
        keptFrames.clear();
        keptVars.clear();
    }
}

// ---- recordings -----------------------------------------------------------------------------------

bool TRunSession::PlayRecording(const TRunRecord& r, std::string& why) {
    if (r.inputs.ticks.empty()) {
        why = "sie enthält keine Ablesung der Uhr.";
        return false;
    }
    SetSource(r.source);
    scriptArmed = std::make_unique<TScript>(r.inputs, r.steps);
    // Halted before the first statement: Start plays it, Step goes through it.
    Step();
    scriptArmed.reset();
    if (!ProgramRunning()) {
        script.reset();
        why = "ihr Programmtext lässt sich nicht übersetzen.";
        return false;
    }
    return true;
}

bool TRunSession::RecordingFromHistory(TRunRecord& r) const {
    if (!timeline || inSteps) return false;
    const long long last = timeline->Last();
    r = TRunRecord{};
    r.source = source;
    r.inputs.seed = inputs.seed;
    r.inputs.ticks = inputs.ticks;
    for (const auto& [step, key] : inputs.keys)
        if (step <= last) r.inputs.keys[step] = key;
    // A run that ended by itself is recorded to its end; one that pauses or was stopped up to its
    // last step.
    const bool endedItself = !ProgramRunning() && historyLimit >= 0;
    r.maxSteps = endedItself ? -1 : last;
    r.steps = last;
    return true;
}

bool TRunSession::RecordingToShownStep(TRunRecord& r) const {
    if (!RecordingFromHistory(r)) return false;
    // Readings and keys after the step shown belong to steps the recording does not run.
    r.inputs.CutAfter(position, timeline->TickPosition());
    r.maxSteps = r.steps = position;
    return true;
}

// ---- what the session answers -----------------------------------------------------------------------

int TRunSession::CurrentLine() const {
    if (!prog || !ProgramRunning()) return -1;
    return prog->CurrentLine();
}

void TRunSession::Frames(std::vector<TFrameView>& out) const {
    if (keepView) {
        // At its very end the program has no calls left, only its own variables.
        if (!keptFrames.empty()) {
            out = keptFrames;
            return;
        }
        out.assign(1, TFrameView{});
        out.front().vars = keptVars;
        return;
    }
    out.clear();
    if (!prog) return;
    if (vm && ProgramRunning()) {
        vm->Frames(out);
        return;
    }
    out.emplace_back();
    prog->Variables(out.front().vars);
    out.front().line = CurrentLine();
}

void TRunSession::Variables(std::vector<TVarView>& out) const {
    if (keepView) {
        out = keptVars;
        return;
    }
    out.clear();
    if (prog) prog->Variables(out);
}

TGameValues TRunSession::GameValues() const {
    TGameValues v;
    const TSandboxBrixel& w = *world;
    v.zWidth = w.zWidth();
    v.zHeight = w.zHeight();
    v.zPosX = w.zPosX();
    v.zPosY = w.zPosY();
    v.kLast = w.LastKey();
    // The clock as the program last read it at the step shown (a run gone back in, or played from
    // a recording, has a clock of its own), not the clock now.
    std::uint32_t t = 0;
    const bool read = timeline ? timeline->LastTick(t) : haveTick;
    if (!timeline) t = lastTick;
    v.zTicks = read ? static_cast<std::int32_t>(t - clockMark) : 0;
    v.level = w.level;
    v.points = w.points;
    v.rows = w.lines;
    return v;
}

std::size_t TRunSession::MessagesUpTo(long long step) const {
    const auto end = std::upper_bound(messages.begin(), messages.end(), step,
                                      [](long long s, const TRunMessage& m) { return s < m.step; });
    return static_cast<std::size_t>(end - messages.begin());
}

}  // namespace vexo
