// TfrmVexoIDE: run control. The learner's commands go to the run session; what it reports (parsed,
// paused, stepped back, messages, errors, the end) is shown here.
#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uBreakpointList.h"
#include "uMemoryBudget.h"
#include "uMessageLog.h"
#include "uRunDriver.h"
#include "uRunRecord.h"
#include "uStopOnPage.h"
#include "uTimelinePanel.h"
#include "uVarPanel.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"
#include "uVexoParser.h"

namespace {
// The memory the run in progress may take; a process runs one program at a time.
vexo::TMemoryBudget runBudget;
}  // namespace

// Functions the learner wrote; the program's own `exit` is written in the language too, but is none.
bool IsUserFunction(const vexo::TFunction* f)
{
    return dynamic_cast<const vexo::TFunctionCode*>(f) && f->Name() != "exit";
}

bool TfrmVexoIDE::IsRunning() const
{
    return session->ProgramRunning();
}

int TfrmVexoIDE::Delay() const
{
    return driver->Delay();
}

vexo::TProgram* TfrmVexoIDE::ParsedProgram() const
{
    // The lists only read the program's functions and declarations; the session keeps it.
    return const_cast<vexo::TProgram*>(session->Program());
}

void TfrmVexoIDE::HandSessionText()
{
    if (IsRunning())
        return;
    std::vector<std::string> lines = CodeLines();
    if (lines != session->Source() || !session->Program())
        session->SetSource(std::move(lines));
}

bool TfrmVexoIDE::ParseCode()
{
    if (IsRunning())
        return false;
    HandSessionText();
    return session->Parse();
}

// What the window shows of a parse beside its panels: the executable lines in the gutter, the hints
// of the error list's lines, the completion list.
void TfrmVexoIDE::Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings)
{
    redMarkedLine = -1;
    debugPlugin->setCurrentLine(-1);
    debugPlugin->setFrameLine(-1);
    debugPlugin->Executables().Clear();
    for (int ind : session->ExecutableLines())
        debugPlugin->Executables().Add(ind + 1);
    ShowParseOutcome(ok, errors, warnings);
    debugPlugin->Repaint();
    UpdateCompletionList();
    if (ok && startingRun) {
        // The page the run writes to comes to the front, unless the parser has something to say.
        if (ParseFoundNothing())
            PctrlMsg->setCurrentWidget(tsMsg);
        statusBar()->clearMessage();
    }
}

void TfrmVexoIDE::ForgetRun(bool newText)
{
    if (IsRunning())
        return;
    const bool hadHistory = session->HistoryLast() >= 0;
    // A changed text drops the run, but its parse stays until the next one (the completion still
    // uses it); a new text starts from a new game's world.
    if (newText) {
        session->SetSource(CodeLines());
        session->ClearWorld();
    } else if (session->State() != vexo::TRunState::idle) {
        session->CloseRun();
    }
    varPanel->Clear();
    // A status message of a run lasts until the next start or a change of the text.
    statusBar()->clearMessage();
    stopOnPage->ClearHit();
    if (newText) {
        UpdateCompletionList();
        redMarkedLine = -1;
        debugPlugin->setCurrentLine(-1);
        debugPlugin->setFrameLine(-1);
        debugPlugin->Executables().Clear();
        debugPlugin->Repaint();
        ClearParseOutcome();
        messageLog->Reset();
        ClearSandBoxView();
    }
    if (hadHistory || newText)
        UpdateRunActions();
}

void TfrmVexoIDE::AcStartExecute()
{
    stopOnPage->ClearHit();
    debugPlugin->setFrameLine(-1);
    breakpointList->HandToSession();
    const bool fresh = !IsRunning();
    if (fresh) {
        HandSessionText();
        // A program that takes the window down must not take the text with it.
        SaveRecoveryCopy();
        runBudget.Start();
    }
    startingRun = true;
    session->Start();
    startingRun = false;
    // A text that did not parse leaves nothing to run: the window stays idle.
    if (session->State() != vexo::TRunState::running) {
        UpdateRunActions();
        return;
    }
    if (fresh) {
        RefreshVariables();
        ReloadSandBox();
    }
    UpdateRunActions();
    driver->Go();
}

void TfrmVexoIDE::PauseProgram()
{
    // The paused state shows at once (the report), not at the driver's next tick.
    session->Pause();
    UpdateRunActions();
}

void TfrmVexoIDE::StepProgram()
{
    stopOnPage->ClearHit();
    messageLog->Hold(false);
    breakpointList->HandToSession();
    if (!IsRunning())
        HandSessionText();
    startingRun = !IsRunning();
    if (startingRun) {
        SaveRecoveryCopy();
        runBudget.Start();
    }
    session->Step();
    startingRun = false;
    UpdateRunActions();
}

void TfrmVexoIDE::StepOverProgram()
{
    StepToDepth(false);
}

void TfrmVexoIDE::StepOutProgram()
{
    StepToDepth(true);
}

// Runs on (at the current speed, halting at breakpoints and ticked events as Start does) until the
// session says the call (step over) or the current function (step out) is done.
void TfrmVexoIDE::StepToDepth(bool out)
{
    if (runFlag())
        return;
    breakpointList->HandToSession();
    if (!IsRunning()) {
        StepProgram();
        return;
    }
    if (out)
        session->StepOut();
    else
        session->StepOver();
    if (session->State() != vexo::TRunState::running)
        return;
    stopOnPage->ClearHit();
    debugPlugin->setFrameLine(-1);
    UpdateRunActions();
    driver->Go();
}

bool TfrmVexoIDE::PlayInSession(const vexo::TRunRecord& record, std::string& why)
{
    stopOnPage->ClearHit();
    breakpointList->HandToSession();
    SaveRecoveryCopy();
    runBudget.Start();
    startingRun = true;
    const bool ok = session->PlayRecording(record, why);
    startingRun = false;
    UpdateRunActions();
    return ok;
}

bool TfrmVexoIDE::RunOverBudget()
{
    if (!runBudget.Exceeded())
        return false;
    session->Abort(runBudget.Message());
    return true;
}

void TfrmVexoIDE::StepBackProgram()
{
    session->StepBack();
}

void TfrmVexoIDE::StopProgram()
{
    if (!IsRunning())
        return;
    session->Stop();
}

void TfrmVexoIDE::UpdateTimelineBar()
{
    timelinePanel->Refresh();
}

// Whatever made the program pause (Pause, a breakpoint, a step, a step back), the window shows where
// it stands and what it holds: the marker on the statement that executes next, the variables and the
// game values as they are now; the panels show the rest themselves.
void TfrmVexoIDE::ShowRunState()
{
    if (session->State() == vexo::TRunState::paused) {
        // At the step after the program's last statement nothing is left to execute: no arrow,
        // rather than one on a line of an earlier step.
        const int line = std::max(0, session->CurrentLine() + 1);
        if (line != debugPlugin->CurrentLine()) {
            debugPlugin->setCurrentLine(line);
            if (line > 0)
                ShowCaretPosition();
        }
        if (redMarkedLine != -1) {
            redMarkedLine = -1;
            debugPlugin->Repaint();
        }
    }
    debugPlugin->setFrameLine(-1);
    ReloadSandBox();
}

void TfrmVexoIDE::RefreshVariables()
{
    varPanel->Refresh();
}

void TfrmVexoIDE::StateChanged(vexo::TRunState)
{
    MemoCode->setReadOnly(IsRunning());
    debugPlugin->Repaint();
    UpdateRunActions();
}

void TfrmVexoIDE::Paused(const vexo::THalt& halt)
{
    driver->Halt();
    if (halt.reason == vexo::THaltReason::recordingEnd || halt.reason == vexo::THaltReason::recordingMismatch)
        statusBar()->showMessage(QString::fromStdString(halt.caption));
    ShowRunState();
    UpdateRunActions();
}

void TfrmVexoIDE::Fault(const vexo::TRunFault& fault)
{
    // A fault ends the program as a run-time error does; what the variables held when it came
    // stays in view (the end shows them), and the faulting line is marked.
    const int line = fault.line + 1;
    driver->Halt();
    if (line > 0) {
        GotoLine(line);
        redMarkedLine = line;
    }
    debugPlugin->Repaint();
}

void TfrmVexoIDE::Ended(const vexo::TRunEnd& end)
{
    driver->Halt();
    debugPlugin->setCurrentLine(-1);
    debugPlugin->setFrameLine(-1);
    // The variables stay as they were at the end (the variable view shows them itself).
    ReloadSandBox();
    MemoCode->setReadOnly(false);
    debugPlugin->Repaint();
    UpdateRunActions();
    if (end.kind == vexo::TEndKind::fault && FaultBox)
        FaultBox(QString::fromStdString(session->LastFault().text));
}

void TfrmVexoIDE::Line(int line)
{
    // Reported only while a delay lets the marker follow the statements.
    debugPlugin->setCurrentLine(line + 1);
    ShowCaretPosition();
    if (redMarkedLine != -1) {
        redMarkedLine = -1;
        debugPlugin->Repaint();
    }
}

void TfrmVexoIDE::SetSpeed(int value)
{
    if (value < 0)
        value = 0;
    // The track bar's rightmost position is top speed, and so is every value beyond it; below it
    // each step is ten milliseconds more.
    const int top = TrackBar->maximum();
    const int delay = value >= top ? 0 : (100 - value) * 10;
    driver->SetDelay(delay);
    // With a delay the marker follows every statement; at top speed it cannot, and the engine is
    // spared finding the lines.
    session->SetReportLines(delay > 0);
    const int shown = std::min(value, top);
    if (shown != TrackBar->value()) {
        // The clamped position must not feed back into the delay.
        const bool blocked = TrackBar->blockSignals(true);
        TrackBar->setValue(shown);
        TrackBar->blockSignals(blocked);
    }
}

void TfrmVexoIDE::UpdateRunActions()
{
    const bool running = IsRunning();
    const bool going = runFlag();
    AcStart->setEnabled(!going);
    AcStop->setEnabled(running);
    AcPause->setEnabled(going);
    AcStep->setEnabled(!going);
    AcStepOver->setEnabled(!going);
    AcStepOut->setEnabled(running && !going);
    AcStepBack->setEnabled(session->StepBackTarget() >= 0);
    AcParse->setEnabled(!running);
    UpdateSearchActions();
    UpdateTimelineBar();
}
