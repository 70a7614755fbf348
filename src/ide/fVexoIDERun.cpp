// TfrmVexoIDE: run control. Parse, start, the continuous run driven by the event loop, pause,
// single step, stop, speed, and the reactions to the interpreter's events.
#include <algorithm>
#include <exception>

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
#include "uVexoVM.h"
#include "uMemoryBudget.h"
#include "uValueLimits.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"
#include "uVexoParser.h"
#include "uVexoSandbox.h"

// Functions the learner wrote; the program's own `exit` is written in the language too, but is none.
bool IsUserFunction(const vexo::TFunction* f)
{
    return dynamic_cast<const vexo::TFunctionCode*>(f) && f->Name() != "exit";
}

namespace {
// The memory the run in progress may take; a process runs one program at a time.
vexo::TMemoryBudget runBudget;
// At top speed statements run back to back for a slice this long, then the window's events get
// their turn: short enough for input to be handled within a few milliseconds.
constexpr qint64 kTopSpeedSliceNs = 8'000'000;
constexpr int kStatementsPerClockRead = 256;
// At top speed the variables and the game values are shown afresh this often: a display rate
// that a learner can read, at a cost the run does not notice.
constexpr qint64 kDisplayRefreshMs = 90;
}  // namespace

bool TfrmVexoIDE::ParseCode()
{
    if (IsRunning())
        return false;
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), "Fehler");
    lBoxErrors->clear();
    ClearMessageLog(MemoLog);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsMsg), "Meldungen");
    PctrlMsg->setCurrentWidget(tsMsg);
    redMarkedLine = -1;
    debugPlugin->setCurrentLine(-1);
    debugPlugin->setFrameLine(-1);
    keepVarView = false;
    shownValues.clear();
    shownFrames.clear();
    stepDepth = -1;
    eventHit.clear();
    breakHit = -1;
    NewProgram();
    vexo::TMessageLines errors, warnings;
    std::vector<int> lineNumbers;
    bool ok = false;
    try {
        ok = vexo::ParseProgram(CodeLines(), *myProgram, errors, warnings, &lineNumbers);
    } catch (const std::exception& e) {
        // The parser reports problems as lines; should it ever throw, the text still shows.
        ok = false;
        errors.push_back({"Fehler: " + std::string(e.what()), 0});
    }
    // A parsed program runs compiled; a shape the compiler does not take runs on the tree.
    if (ok)
        vexo::UseCompiledEngine(*myProgram);
    // A program with functions of its own shows its variables by frame.
    groupedVarView = false;
    if (ok)
        for (int i = 0; i < myProgram->FunctionList().Count(); ++i)
            if (IsUserFunction(myProgram->FunctionList().GetItems(i)))
                groupedVarView = true;
    FillStopOnVariables();
    debugPlugin->Executables().Clear();
    for (int ind : lineNumbers)
        debugPlugin->Executables().Add(ind + 1);
    auto toList = [](const vexo::TMessageLines& lines) {
        std::vector<std::pair<QString, int>> list;
        for (const auto& m : lines)
            list.emplace_back(QString::fromStdString(m.text), m.line);
        return list;
    };
    if (!ok)
        AddErrors(toList(errors));
    if (!warnings.empty())
        AddErrors(toList(warnings));
    ShowParseOutcome(ok, errors, warnings);
    debugPlugin->Repaint();
    UpdateCompletionList();
    return ok;
}

void TfrmVexoIDE::ForgetRun(bool newText)
{
    if (IsRunning())
        return;
    const bool hadHistory = HistoryLast() >= 0;
    if (hadHistory)
        HistoryClear();
    if (lBoxCodeVars->topLevelItemCount() > 0)
        ClearVariableView();
    // A status message of a run lasts until the next start or a change of the text.
    statusBar()->clearMessage();
    eventHit.clear();
    eventHitVar.clear();
    ShowStopEvent(QString());
    if (newText) {
        // A fresh program tree: nothing of the old one (its end, its return value) is left.
        NewProgram();
        UpdateCompletionList();
        runStep = 0;
        batchDone = 0;
        historyLimit = -1;
        messageHistory.clear();
        redMarkedLine = -1;
        debugPlugin->setCurrentLine(-1);
        debugPlugin->setFrameLine(-1);
        debugPlugin->Executables().Clear();
        debugPlugin->Repaint();
        ClearParseOutcome();
        ClearMessageLog(MemoLog);
        PctrlMsg->setTabText(PctrlMsg->indexOf(tsMsg), "Meldungen");
        PctrlMsg->setCurrentWidget(tsMsg);
        ClearSandBoxView();
    }
    if (hadHistory || newText)
        UpdateRunActions();
}

void TfrmVexoIDE::StartProgram()
{
    if (IsRunning() || !ParseCode())
        return;
    // A program that takes the window down must not take the text with it.
    SaveRecoveryCopy();
    runBudget.Start();
    // The page the run writes to comes to the front, unless the parser has something to say.
    if (ParseFoundNothing())
        PctrlMsg->setCurrentWidget(tsMsg);
    statusBar()->clearMessage();
    // Every run starts in a fresh world, not in what the last one left behind.
    ResetSandBox();
    sandbox()->setStd();
    myProgram->OnLineNumber = [this](vexo::TProgram* p, int ind) { ProgramLineNumber(p, ind); };
    myProgram->OnCodeError = [this](vexo::TProgram* p, int line, const std::string& msg) {
        ProgramCodeError(p, line, msg);
    };
    myProgram->OnStateChanged = [this](vexo::TProgram* p) { ProgramStateChanged(p); };
    myProgram->OnEnding = [this](vexo::TProgram* p) { ProgramEnding(p); };
    runStep = 0;
    batchDone = 0;
    messageHistory.clear();
    historyLimit = -1;
    myProgram->Run();
    HistoryStart();
    UpdateEventListeners();
    RefreshVariables();
    ReloadSandBox();
}

void TfrmVexoIDE::AcStartExecute()
{
    ResetStepDepth();
    eventHit.clear();
    ShowStopEvent(QString());
    debugPlugin->setFrameLine(-1);
    if (!IsRunning()) {
        StartProgram();
        // Start runs the first statement even where a breakpoint stands.
        breakHit = -1;
    }
    // A text that did not parse leaves nothing to run: the window stays idle.
    if (!IsRunning()) {
        doRun = false;
        UpdateRunActions();
        return;
    }
    doRun = true;
    UpdateRunActions();
    RunLoop();
}

void TfrmVexoIDE::RunLoop()
{
    if (inRunLoop)
        return;
    inRunLoop = true;
    displayClock.start();
    ScheduleRunTick();
}

// Starts the wait before the next statement. The timer keeps the delay to the millisecond, and
// the window handles its events (Pause, Stop, keys) while it runs.
void TfrmVexoIDE::ScheduleRunTick()
{
    waitClock.start();
    runTimer->start(std::max(0, delay));
}

void TfrmVexoIDE::RunTick()
{
    if (!inRunLoop)
        return;
    if (!(IsRunning() && doRun)) {
        EndRunLoop();
        return;
    }
    if (delay > 0) {
        // The delay may have grown while the timer ran.
        const qint64 left = delay - waitClock.elapsed();
        if (left > 0) {
            runTimer->start(static_cast<int>(left));
            return;
        }
        HoldMessageLog(MemoLog, false);
        if (!SafeNext())
            return;
        if (runBudget.Exceeded())
            return ProgramFault(QString::fromStdString(runBudget.Message()));
        RefreshVariables();
        ReloadSandBox();
        UpdateTimelineBar();
    } else {
        // Top speed: statements back to back for a short slice, then the events get their turn and
        // the board its repaint.
        QElapsedTimer slice;
        slice.start();
        HoldMessageLog(MemoLog, true);
        // The marker cannot follow the statements at this speed; rather than stand on a line the
        // program has long left, it goes until the program pauses.
        if (debugPlugin->CurrentLine() != -1)
            debugPlugin->setCurrentLine(-1);
        // Without breakpoints nothing needs the line of each statement at top speed; the
        // interpreter skips finding it when nobody listens.
        auto lineHandler = std::move(myProgram->OnLineNumber);
        myProgram->OnLineNumber = nullptr;
        if (debugPlugin->Breakpoints().Count() > 0)
            myProgram->OnLineNumber = lineHandler;
        // Statements run in batches and the clock is read between them: reading it costs as much as
        // a statement. A breakpoint ends a batch at once.
        bool ok = true;
        varBaselineOneStep = false;
        while ((ok = SafeNext(kStatementsPerClockRead)) && IsRunning() && doRun && delay <= 0) {
            if (slice.nsecsElapsed() >= kTopSpeedSliceNs)
                break;
        }
        if (myProgram)
            myProgram->OnLineNumber = std::move(lineHandler);
        if (!ok)
            return;
        if (runBudget.Exceeded())
            return ProgramFault(QString::fromStdString(runBudget.Message()));
        if (displayClock.elapsed() >= kDisplayRefreshMs) {
            RefreshVariables();
            ReloadSandBox();
            UpdateTimelineBar();
            displayClock.start();
        }
    }
    if (IsRunning() && doRun)
        ScheduleRunTick();
    else
        EndRunLoop();
}

void TfrmVexoIDE::EndRunLoop()
{
    runTimer->stop();
    inRunLoop = false;
    ResetStepDepth();
    HoldMessageLog(MemoLog, false);
    ShowRunState();
    UpdateRunActions();
}

// Whatever made the program pause (Pause, a breakpoint, a step), the window shows where it
// stands and what it holds: the marker on the statement that executes next, the variables and
// the game values as they are now, and the breakpoint it stopped at.
void TfrmVexoIDE::ShowRunState()
{
    if (IsRunning() && !doRun) {
        // At the step after the program's last statement nothing is left to execute: no arrow,
        // rather than one on a line of an earlier step.
        const int line = std::max(0, CurrentStatementLine() + 1);
        if (line != debugPlugin->CurrentLine()) {
            debugPlugin->setCurrentLine(line);
            if (line > 0)
                ShowCaretPosition();
        }
    }
    debugPlugin->setFrameLine(-1);
    RefreshVariables();
    ReloadSandBox();
    UpdateTimelineBar();
    // The game event the program halted at, named until it goes on.
    if (!eventHit.isEmpty() && IsRunning() && !doRun) {
        ShowStopEvent(StopEventMessage());
        // Its page comes to the front with the event selected, as a breakpoint's does.
        const QList<QListWidgetItem*> hit = lBoxStopOn->findItems(eventHit, Qt::MatchExactly);
        if (!hit.isEmpty())
            lBoxStopOn->setCurrentItem(hit.first());
        PctrlMsg->setCurrentWidget(tsStopOn);
        // A watched variable that changed: its row comes into view, wherever it stands.
        if (!eventHitVar.isEmpty())
            ShowVariable(eventHitVar);
    }
    // Lines the message log showed on its way here must not hide the breakpoint's page.
    if (breakHit >= 0 && breakHit < lBoxBreaks->count()) {
        lBoxBreaks->setCurrentRow(breakHit);
        PctrlMsg->setCurrentWidget(tsBreaks);
    }
    breakHit = -1;
}

void TfrmVexoIDE::RunEventRaised(vexo::TRunEvent event, const std::string& detail)
{
    if (event == vexo::TRunEvent::valueChanged) {
        if (!stopValues.contains(QString::fromStdString(detail)))
            return;
    } else if (!(stopEvents & (1u << static_cast<unsigned>(event)))) {
        return;
    }
    // As at a breakpoint: the statement under way finishes, then the program pauses.
    doRun = false;
    eventHit = QString::fromStdString(vexo::RunEventCaption(event, detail));
    eventHitVar = event == vexo::TRunEvent::valueChanged ? QString::fromStdString(detail) : QString();
    if (vexo::TEngine* engine = myProgram ? myProgram->Engine() : nullptr)
        engine->Interrupt();
}

// The event the program halted at has a panel of its own at the right of the status bar, shown only
// while it names one.
void TfrmVexoIDE::ShowStopEvent(const QString& text)
{
    auto* label = statusBar()->findChild<QLabel*>("SBarEvent");
    if (!label) {
        if (text.isEmpty())
            return;
        label = new QLabel;
        label->setObjectName("SBarEvent");
        label->setAccessibleName("Angehalten bei Ereignis");
        label->setFrameShape(QFrame::StyledPanel);
        statusBar()->addPermanentWidget(label);
    }
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QString TfrmVexoIDE::StopEventMessage() const
{
    return eventHit.isEmpty() ? QString() : "Angehalten: " + eventHit;
}

void TfrmVexoIDE::BranchHistory()
{
    if (runStep >= HistoryLast())
        return;
    HistoryBranch();
    historyLimit = -1;
    while (!messageHistory.empty() && messageHistory.back().first > runStep)
        messageHistory.pop_back();
}

bool TfrmVexoIDE::SafeNext(int steps)
{
    // Live steps from an earlier point of the history make a new history from there.
    BranchHistory();
    // A recording being played may hold the run back (a key it delivers before a later step, its
    // end); at its end the run pauses.
    const long long allowed = HistoryAllows(steps);
    if (allowed <= 0) {
        doRun = false;
        return true;
    }
    steps = static_cast<int>(std::min<long long>(steps, allowed));
    struct TInSteps {
        TfrmVexoIDE* w;
        ~TInSteps()
        {
            w->runStep += w->batchDone;
            w->batchDone = 0;
            w->inSteps = false;
            w->HistoryStepped(w->runStep);
            // A run that ended in these steps can now be gone back through.
            if (!w->IsRunning())
                w->UpdateRunActions();
        }
    } inStepsGuard{this};
    inSteps = true;
    batchDone = 0;
    try {
        if (vexo::TEngine* engine = myProgram->Engine(); engine && steps > 1) {
            bool going = true;
            engine->NextSteps(steps, batchDone, going);
        } else {
            for (int i = 0; i < steps; ++i) {
                ++batchDone;
                if (!myProgram->Next() || !doRun)
                    break;
            }
        }
        // Step over and step out end once the calls they run through have returned.
        // After the program's last statement only its end is left: that is run too.
        // The step that only returns from a call is no place to end: the callee's frame is still
        // the top one, and its arrow would stand on the call as if it came again.
        if (stepDepth >= 0 && doRun && IsRunning())
            if (vexo::TCompiledEngine* engine = CompiledEngine();
                engine && engine->Depth() <= stepDepth && myProgram->CurrentLine() >= 0 &&
                !ReturnPending(myProgram->CurrentLine()))
                doRun = false;
        return true;
    } catch (const std::exception& e) {
        // EVexoFault carries the German text; anything else is reported the same way.
        ProgramFault(QString::fromStdString(vexo::FaultText(e)));
    }
    return false;
}

void TfrmVexoIDE::ProgramFault(const QString& fault)
{
    // A fault ends the program as a run-time error does; what the variables held when it came
    // stays in view, and the faulting line is marked.
    const int line = CurrentStatementLine() + 1;
    if (inSteps && !replaying)
        HistoryMark(runStep + batchDone, TTimelineBar::mkError);
    doRun = false;
    ResetStepDepth();
    eventHit.clear();
    if (inRunLoop) {
        runTimer->stop();
        inRunLoop = false;
    }
    HoldMessageLog(MemoLog, false);
    RefreshVariables();
    ReloadSandBox();
    keepVarView = true;
    breakHit = -1;
    AddError(QString("Fehler in Zeile %1: %2").arg(line).arg(fault), line);
    if (IsRunning()) {
        myProgram->stop();
        myProgram->Finish();
    }
    if (line > 0) {
        GotoLine(line);
        redMarkedLine = line;
    }
    debugPlugin->Repaint();
    UpdateRunActions();
    if (FaultBox)
        FaultBox(fault);
}

int TfrmVexoIDE::CurrentStatementLine() const
{
    // The statement about to execute (or the one that failed), as the interpreter itself finds
    // the line it reports.
    return myProgram ? myProgram->CurrentLine() : -1;
}

void TfrmVexoIDE::PauseProgram()
{
    doRun = false;
    // The run loop ends here rather than at its next tick, so that the paused state shows at once.
    if (inRunLoop)
        EndRunLoop();
    else
        UpdateRunActions();
}

void TfrmVexoIDE::StepProgram()
{
    doRun = false;
    ResetStepDepth();
    eventHit.clear();
    ShowStopEvent(QString());
    HoldMessageLog(MemoLog, false);
    if (IsRunning() && runStep < HistoryEnd()) {
        // Forward on the recorded history: the same step as before.
        GoToStep(runStep + 1);
        return;
    }
    if (IsRunning()) {
        if (!SafeNext())
            return;
    } else {
        StartProgram();
    }
    ShowRunState();
    UpdateRunActions();
}

void TfrmVexoIDE::StepBackProgram()
{
    if (const long long step = StepBackTarget(); step >= 0)
        GoToStep(step);
}

long long TfrmVexoIDE::StepBackTarget() const
{
    if (!HistoryBrowsable())
        return -1;
    const long long end = HistoryEnd();
    return runStep > end ? end : runStep - 1;
}

void TfrmVexoIDE::LimitHistory(long long step)
{
    historyLimit = historyLimit >= 0 ? std::min(historyLimit, step) : step;
}

long long TfrmVexoIDE::HistoryEnd() const
{
    const long long last = HistoryLast();
    if (last < 0)
        return -1;
    return historyLimit >= 0 ? std::min(last, historyLimit) : last;
}

bool TfrmVexoIDE::HistoryBrowsable() const
{
    // Paused, or ended with its history kept (until the text changes or a new run starts).
    return myProgram && !doRun && !inSteps && HistoryEnd() >= 0 &&
           (IsRunning() || myProgram->State() == vexo::TProgramState::finished);
}

void TfrmVexoIDE::TimelineSeek(long long step)
{
    // While the bar is dragged, requests come faster than steps are shown: the newest one counts.
    const bool queued = pendingSeek >= 0;
    pendingSeek = step;
    if (queued)
        return;
    QTimer::singleShot(0, this, [this] {
        const long long target = pendingSeek;
        pendingSeek = -1;
        if (target >= 0 && HistoryBrowsable())
            GoToStep(std::min(target, HistoryEnd()));
        else
            UpdateTimelineBar();
    });
}

void TfrmVexoIDE::UpdateTimelineBar()
{
    if (!TimelineBar)
        return;
    const long long last = HistoryLast();
    const bool have = last >= 0 && myProgram && myProgram->State() != vexo::TProgramState::unknown;
    TimelineBar->setLast(have ? last : 0);
    TimelineBar->setPosition(have ? runStep : 0);
    TimelineBar->setLimit(HistoryEnd());
    TimelineBar->setInteractive(have && HistoryBrowsable());
    const std::uint64_t version = have ? HistoryMarkVersion() : 0;
    if (version != shownMarks) {
        std::vector<TTimelineBar::TMark> marks;
        if (have)
            HistoryMarks(marks);
        TimelineBar->setMarks(std::move(marks));
        shownMarks = version;
    }
    const QLocale de(QLocale::German);
    const QString text = have ? QString("Schritt %1 / %2").arg(de.toString(runStep), de.toString(last)) : QString();
    if (LTimelineStep->text() != text)
        LTimelineStep->setText(text);
}

bool TfrmVexoIDE::GoToStep(long long step)
{
    if (!HistoryBrowsable() || step < 0 || step > HistoryEnd())
        return false;
    // A program that ended runs again from the earlier step.
    if (!IsRunning()) {
        keepVarView = false;
        redMarkedLine = -1;
        myProgram->Reopen();
    }
    // The steps run again silently: no line, error, event or board repaint on the way.
    auto lineHandler = std::move(myProgram->OnLineNumber);
    myProgram->OnLineNumber = nullptr;
    auto errorHandler = std::move(myProgram->OnCodeError);
    myProgram->OnCodeError = nullptr;
    auto eventHandler = std::move(myProgram->OnRunEvent);
    myProgram->OnRunEvent = nullptr;
    ListenToGameEvents(false);
    replaying = true;
    inSteps = true;
    bool ok = false;
    try {
        ok = HistorySeek(step);
    } catch (const std::exception&) {
        ok = false;  // the state stays where the replay stopped; the run is shown from there
    }
    inSteps = false;
    replaying = false;
    if (myProgram) {
        myProgram->OnLineNumber = std::move(lineHandler);
        myProgram->OnCodeError = std::move(errorHandler);
        myProgram->OnRunEvent = std::move(eventHandler);
    }
    UpdateEventListeners();
    if (ok)
        runStep = step;
    // The log shows what the program had sent by then.
    ShowMessagesUpTo(runStep);
    ShowRunState();
    UpdateRunActions();
    return ok;
}

void TfrmVexoIDE::StepOverProgram()
{
    RunToDepth(0);
}

void TfrmVexoIDE::StepOutProgram()
{
    RunToDepth(-1);
}

// Runs on (at the current speed, halting at breakpoints and ticked events as Start does) until at
// most the current number of frames plus `delta` are active.
void TfrmVexoIDE::RunToDepth(int delta)
{
    if (IsRunning() && doRun)
        return;
    vexo::TCompiledEngine* engine = IsRunning() ? CompiledEngine() : nullptr;
    // From idle both start the program as Step does; a program the compiler did not take knows no
    // frames and steps one statement.
    if (!engine) {
        StepProgram();
        return;
    }
    stepDepth = std::max(0, engine->Depth() + delta);
    // At top speed the engine itself ends a batch there; slower, every step is checked.
    engine->SetStopDepth(stepDepth);
    eventHit.clear();
    ShowStopEvent(QString());
    debugPlugin->setFrameLine(-1);
    breakHit = -1;
    doRun = true;
    UpdateRunActions();
    RunLoop();
}

void TfrmVexoIDE::ResetStepDepth()
{
    if (stepDepth < 0)
        return;
    stepDepth = -1;
    if (vexo::TCompiledEngine* engine = CompiledEngine())
        engine->SetStopDepth(-1);
}

vexo::TCompiledEngine* TfrmVexoIDE::CompiledEngine() const
{
    return myProgram ? dynamic_cast<vexo::TCompiledEngine*>(myProgram->Engine()) : nullptr;
}

void TfrmVexoIDE::StopProgram()
{
    ResetStepDepth();
    eventHit.clear();
    if (!IsRunning())
        return;
    myProgram->stop();
    myProgram->Finish();
    HoldMessageLog(MemoLog, false);
    RefreshVariables();
    ReloadSandBox();
}

void TfrmVexoIDE::SetSpeed(int value)
{
    if (value < 0)
        value = 0;
    // The track bar's rightmost position is top speed, and so is every value beyond it; below it
    // each step is ten milliseconds more.
    const int top = TrackBar->maximum();
    delay = value >= top ? 0 : (100 - value) * 10;
    const int shown = std::min(value, top);
    if (shown != TrackBar->value()) {
        // The clamped position must not feed back into the delay.
        const bool blocked = TrackBar->blockSignals(true);
        TrackBar->setValue(shown);
        TrackBar->blockSignals(blocked);
    }
    // A run that is waiting takes the new delay at once, counting the time it already waited.
    if (inRunLoop && runTimer->isActive())
        runTimer->start(static_cast<int>(std::max<qint64>(0, delay - waitClock.elapsed())));
}

void TfrmVexoIDE::UpdateRunActions()
{
    const bool running = IsRunning();
    AcStart->setEnabled(!(running && doRun));
    AcStop->setEnabled(running);
    AcPause->setEnabled(running && doRun);
    AcStep->setEnabled(!doRun);
    AcStepOver->setEnabled(!doRun);
    AcStepOut->setEnabled(running && !doRun);
    AcStepBack->setEnabled(StepBackTarget() >= 0);
    AcParse->setEnabled(!running);
    UpdateSearchActions();
    UpdateTimelineBar();
}

void TfrmVexoIDE::ProgramLineNumber(vexo::TProgram*, int ind)
{
    const int line = ind + 1;
    const int bp = debugPlugin->Breakpoints().IndexOf(line);
    if (bp >= 0 && !(stepDepth >= 0 && ReturnPending(ind))) {
        // The run stops before this statement; the window shows the breakpoint once it has paused.
        doRun = false;
        breakHit = bp;
        if (vexo::TEngine* engine = myProgram->Engine())
            engine->Interrupt();
    }
    // At top speed the marker stays put while the program runs.
    if (doRun && delay <= 0)
        return;
    debugPlugin->setCurrentLine(line);
    ShowCaretPosition();
    if (redMarkedLine != -1) {
        redMarkedLine = -1;
        debugPlugin->Repaint();
    }
}

// A call's body is done and its return is the next step: the engine reports the calling line
// again, though that statement is not arriving anew.
bool TfrmVexoIDE::ReturnPending(int ind)
{
    vexo::TCompiledEngine* engine = CompiledEngine();
    if (!engine || engine->Depth() < 2)
        return false;
    engine->Frames(frameViews);
    return !frameViews.empty() && frameViews.front().line != ind;
}

void TfrmVexoIDE::ProgramCodeError(vexo::TProgram*, int line, const std::string& msg)
{
    // The error ends the run: the history can be gone through up to the statement before it.
    if (inSteps && !replaying) {
        const long long step = runStep + batchDone;
        HistoryMark(step, TTimelineBar::mkError);
        LimitHistory(step - 1);
    }
    AddError(QString("Fehler in Zeile %1: %2").arg(line + 1).arg(QString::fromStdString(msg)), line + 1);
}

void TfrmVexoIDE::ProgramStateChanged(vexo::TProgram* sender)
{
    if (sender != myProgram.get())
        return;
    if (myProgram->State() == vexo::TProgramState::finished) {
        // The step that ended the program cannot be stood after.
        if (inSteps && !replaying)
            LimitHistory(runStep + batchDone - 1);
        debugPlugin->setCurrentLine(-1);
        debugPlugin->setFrameLine(-1);
        doRun = false;
        if (!myProgram->Return().empty())
            sandbox()->return_ = myProgram->Return();
        // The variables stay as they were at the end; below them, what the program returned.
        if (keepVarView)
            ShowReturnRow();
    }
    MemoCode->setReadOnly(IsRunning());
    debugPlugin->Repaint();
    UpdateRunActions();
}
