// TfrmVexoIDE: the generic IDE window (editor, run control, debugger and message panels); the
// product window derives from it and supplies the sandbox and the view of its world.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "uTextCodec.h"
#include "uTimelineBar.h"
#include "uVexoVM.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QsciScintilla;
class TVexoDebugSyneditPlugin;
class TVexoLexer;
class TVexoSearch;
class TVexoCompletion;
class TFrmVexoHelp;
class TVexoEditorOptions;
class TRecoveryGuard;

namespace vexo {
class TProgram;
class TVexoSandBox;
struct TMessageLine;
}  // namespace vexo

// The source file named on a command line (arguments[0] is the program): the first parameter
// that is no option; empty when there is none.
QString CommandLineFile(const QStringList& arguments, const std::function<bool(const QString&)>& exists);

// The shipped example that a command line asks to open as a copy ("--beispiel=FILE"); empty when
// none.
QString CommandLineExample(const QStringList& arguments);

// Whether a function of the program's list is one the learner wrote.
bool IsUserFunction(const vexo::TFunction* f);

// The message log: held during a run at top speed, so that lines are shown in batches rather than
// one by one; releasing it shows what is pending. Clearing starts the log and its counts afresh.
void HoldMessageLog(QPlainTextEdit* memo, bool hold);
void ClearMessageLog(QPlainTextEdit* memo);

// The filter of the open dialog: one entry for every source type first, then those of the save
// dialog.
QString OpenFilter(const QString& filter);

// How many start-up update checks are still out on their own threads (a check that outlived its
// window is left to finish by itself).
int RunningUpdateChecks();

class TfrmVexoIDE : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmVexoIDE(QWidget* parent = nullptr);
    ~TfrmVexoIDE() override;

    // ---- what the product window supplies ----
    virtual vexo::TVexoSandBox* sandbox() = 0;
    // Brings the view of the sandbox up to date; called after every executed statement (at top
    // speed at display rate) and whenever the program pauses.
    virtual void ReloadSandBox() = 0;
    // Puts the sandbox's world into the state a new run starts from; called before every start.
    virtual void ResetSandBox() {}
    // Shows the sandbox's world as at the window's start, for a new text.
    virtual void ClearSandBoxView() {}
    // Hands (or stops handing) the sandbox's game events to RunEventRaised; only while an event of
    // the game world is ticked on the page "Anhalten bei".
    virtual void ListenToGameEvents(bool on) { (void)on; }
    virtual QWidget* getSplash() = 0;
    virtual std::string getUpdateUrl() = 0;
    virtual std::string getVersion() = 0;
    virtual void ShowAbout() = 0;
    virtual void SetSpeed(int value);
    virtual void UpdateRunActions();

    // ---- window operations ----
    bool IsRunning() const;
    void NewProgram();
    void UpdateCaretStatus();
    // The editor's lines, as the parser gets them.
    std::vector<std::string> CodeLines() const;

    // ---- source files and settings (fVexoIDEFiles.cpp) ----
    // Whether the editor text differs from the text last loaded or saved.
    bool IsCodeModified() const;
    // Stops a running program and asks about unsaved text; true when the caller may go on.
    bool QuerySaveCode();
    // Puts a text into the editor as a new one that has not been saved yet.
    void LoadCodeText(const QString& text);
    // Loads an existing file after asking about unsaved text; false when nothing was loaded (no
    // such file, the question cancelled, or the file unreadable, which FaultBox reports).
    bool LoadCodeFile(const QString& fileName);
    void SetCodeFileName(const QString& fileName);
    // Opens a copy of a shipped example: its text without its name, so the first save asks for one
    // and the original stays as it is.
    bool OpenExample(const QString& fileName);
    void FillExamplesMenu();
    void AcNewExecute();
    void AcLoadCodeExecute();
    // Both answer whether the text is now saved.
    bool AcSaveCodeExecute();
    bool AcSaveCodeAsExecute();
    void AcDebugCodeExecute();
    void MemoCodeDropFiles(const QStringList& files);
    void AcFontPlusExecute();
    void AcFontMinusExecute();
    // The editor's font size in points.
    int EditorFontSize() const;
    void miShowToolbarClick();
    void miShowProgrambarClick();
    // The settings of section "main": read once at the first show, written when the window goes.
    // False when the file could not be written (it stays as it was).
    void ReadSettings();
    bool WriteSettings();
    // Encoding and line break the next save uses (those of the file read last).
    vexo::TTextEncoding CodeEncoding() const { return codeEncoding; }
    QString CodeLineBreak() const { return codeLineBreak; }
    bool SearchForUpdate() const { return doSearch4Update; }
    bool NewVersionFound() const { return isNewVersion; }
    // Whether the start-up (splash, command-line file) is over; the update check may go on.
    bool StartUpDone() const { return startUpDone; }
    // The command line the start-up reads its file from: the program's own unless set before the
    // window shows.
    QStringList StartArguments;

    // The unsaved-text question; answers Yes, No or Cancel.
    std::function<QMessageBox::StandardButton(const QString& text)> QuestionBox;
    // The open and save dialogs: a start folder and a filter in, the chosen path out (empty when
    // cancelled).
    std::function<QString(const QString& dir, const QString& filter)> OpenDialog;
    std::function<QString(const QString& dir, const QString& filter)> SaveDialog;
    // A yes-or-no question (closing the window while a program runs); true for yes.
    std::function<bool(const QString& text)> ConfirmBox;
    // The product's name: the start of the window title and the title of its message boxes.
    QString AppCaption() const { return iAppCaption; }
    void setAppCaption(const QString& caption);
    // A plain message (icon, title, text); the default does not block the window.
    std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)> InfoBox;
    // The question whether to take back a text a crash left unsaved; true for yes.
    std::function<bool(const QString& text)> RecoveryBox;
    // Writes the recovery copy while the text is modified, removes it when not; shows a failure once.
    void SaveRecoveryCopy();
    // At start: offers the newest text that a window which did not end normally left unsaved.
    void OfferRecovery();

    // ---- run control ----
    bool ParseCode();
    void StartProgram();
    void AcStartExecute();
    void RunLoop();
    void PauseProgram();
    void StepProgram();
    // "Schritt über": the statement with every user-function call it makes; "Schritt heraus": on
    // until the current function has returned to its caller (in the program: on to the end or the
    // next halt). Both run at the current speed and halt at breakpoints on the way.
    void StepOverProgram();
    void StepBackProgram();
    void StepOutProgram();
    void StopProgram();
    // A run event from the sandbox or the engine; pauses the program after the statement under way
    // when the learner ticked it on the page "Anhalten bei".
    void RunEventRaised(vexo::TRunEvent event, const std::string& detail);
    // Ticks (or unticks) an event on that page; a value change is added for `name` when missing.
    void SetStopOn(vexo::TRunEvent event, bool on, const QString& name = QString());
    // What the status bar says of the event the program halted at; empty when none.
    QString StopEventMessage() const;

    // ---- panels ----
    void AddMessage(const QString& text);
    // An entry that refers to an editor line (1-based; 0 for none) jumps there on activation.
    void AddError(const QString& text, int line = 0);
    // Entries with the 1-based editor line they refer to.
    void AddErrors(const std::vector<std::pair<QString, int>>& list);
    void SandboxMessage(const std::string& msg);
    void RefreshVariables();
    // The text of the tooltip for a variable name under the mouse in a 1-based editor line while
    // the program is paused: "name (type) = value" from the frame current at that line; empty
    // when there is none.
    QString VariableHoverText(int line, const QString& name);
    // The call as the learner wrote it in the calling line ("passt()", "wertung(anzahl + 1)").
    QString CallText(int callLine, const QString& function) const;
    // Shows the current line of the frame whose heading is at `row` of the variable view with the
    // secondary marker; a program row folds or unfolds its frame when `fold` is set.
    void VarViewHeadingClicked(int row, bool fold);
    // The line the secondary marker stands on (1-based), -1 for none.
    int FrameMarkedLine() const;
    void RefreshBreakpointList();
    void GotoLine(int line);
    void AcAddBreakExecute();
    void AcRemoveBreakExecute();
    void MemoCodeGutterClick(int line);
    void lBoxBreaksDblClick();
    void lBoxErrorsDblClick();

    // ---- state, for the product window and for checks ----
    vexo::TProgram* program() const { return myProgram.get(); }
    TVexoDebugSyneditPlugin* plugin() const { return debugPlugin; }
    QsciScintilla* editor() const { return MemoCode; }
    bool runFlag() const { return doRun; }
    int Delay() const { return delay; }
    int RedMarkedLine() const { return redMarkedLine; }
    QString CodeFileName() const { return iCodeFileName; }
    QString statusPanel(int i) const;
    void setStatusPanel(int i, const QString& text);
    QAction* action(const QString& name) const;
    // How an error text is shown (a fault raised inside a statement, a file that cannot be read);
    // the default is an error box that does not block the window.
    std::function<void(const QString& msg)> FaultBox;

protected:
    // ---- the run's history, where the window keeps one (the game window does) ----
    // The running program's compiled engine; null on the tree.
    vexo::TCompiledEngine* CompiledEngine() const;
    virtual void HistoryStart() {}
    virtual void HistoryStepped(long long step) { (void)step; }
    // The steps recorded, or -1 without a history.
    virtual long long HistoryLast() const { return -1; }
    // Brings program and game to the state after `step` steps; false where that cannot be.
    virtual bool HistorySeek(long long step) { (void)step; return false; }
    // The run goes on live from the current step: the recorded future is dropped.
    virtual void HistoryBranch() {}
    // Forgets the history (the text it belongs to changed, or a new program was made).
    virtual void HistoryClear() {}
    // Marks on the timeline: one is set at a step, the bar asks for them all (with a version that
    // changes whenever they do; 0 without a history).
    virtual void HistoryMark(long long step, TTimelineBar::TMarkKind kind) { (void)step; (void)kind; }
    virtual std::uint64_t HistoryMarkVersion() const { return 0; }
    virtual void HistoryMarks(std::vector<TTimelineBar::TMark>& out) const { out.clear(); }
    // How many steps a run may go now (a recording being played may hold it back); 0 pauses it.
    virtual long long HistoryAllows(long long wanted) { return wanted; }
    // The newest step that can be shown: the run's last, except that a step that ended the program
    // (its end, an error, a fault) cannot be stood after; -1 without a history.
    long long HistoryEnd() const;
    long long historyLimit = -1;  // -1: no such step
    // The step that ended the run, or the one before an error: nothing after it can be shown.
    void LimitHistory(long long step);
    // Where Schritt zurück goes: one step back, or from after the end to the last showable step;
    // -1 for nowhere.
    long long StepBackTarget() const;
    // Whether the history can be gone through now (paused, or ended with a history kept).
    bool HistoryBrowsable() const;
    // The timeline bar follows the run; a request from it goes to the step (several while
    // dragging are taken as the last one).
    void UpdateTimelineBar();
    void TimelineSeek(long long step);
    long long pendingSeek = -1;
    std::uint64_t shownMarks = static_cast<std::uint64_t>(-1);
    // Steps run in the current run (the one under way counts while a batch runs).
    long long runStep = 0;
    long long batchDone = 0;
    // True while steps run (the clock readings the program takes are recorded then).
    bool inSteps = false;
    // True while the history runs steps again: nothing of it is shown.
    bool replaying = false;
    // Goes to the state after `step` steps of the history and shows it.
    bool GoToStep(long long step);
    // The message log as it stood after `step`, from the run's messages.
    void ShowMessagesUpTo(long long step);
    // A live step or key from an earlier step of the history: the recorded future goes.
    void BranchHistory();
    // The messages of the run with the step that sent each, so that the log follows the history
    // (the newest kMessageHistory; the log itself keeps fewer).
    std::deque<std::pair<long long, QString>> messageHistory;
    static constexpr std::size_t kMessageHistory = 200000;

    // The base create handler: runs after the product window has made its sandbox.
    void FormCreate();
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;
    void FormShow();
    void FormActivate();
    void FinishStartUp();
    // Stops the run loop and frees the program tree without reporting anything.
    void ReleaseProgram();

    // ---- editor features, each attached in a file of its own ----
    // Search and replace (fVexoIDESearch.cpp).
    void setupSearch();
    // Enables the search commands; called from UpdateRunActions.
    void UpdateSearchActions();
    TVexoSearch* search = nullptr;
    // Completion and parameter hints, help window (fVexoIDECompletion.cpp).
    void setupCompletion();
    // Rebuilds the completion list from the program's functions; called after every parse.
    void UpdateCompletionList();
    void setupHelp();
    TVexoCompletion* completion = nullptr;
    TFrmVexoHelp* help = nullptr;
    // Editor options window and the "editor" settings (fVexoIDEOptions.cpp).
    void setupEditorOptions();
    TVexoEditorOptions* editorOptions = nullptr;
    // Whether files dropped onto the editor are loaded (an editor option).
    bool dropFilesAllowed = true;
    // Hints beside the parser's lines, the outcome of a parse and the first greeting
    // (fVexoIDEHints.cpp).
    void setupHints();
    // After a parse whose lines are in the error list: their hints and underlines, and the word
    // that all is well.
    void ShowParseOutcome(bool ok, const std::vector<vexo::TMessageLine>& errors,
                          const std::vector<vexo::TMessageLine>& warnings);
    // The greeting of a first start with an empty editor; the first parse takes it away.
    void ShowGreeting();
    // Whether the last parse had nothing to say (no error, no warning).
    bool ParseFoundNothing() const;
    // The parser's lines, their hints and the word on the outcome go.
    void ClearParseOutcome();
    // What the window shows of a run belongs to the text that ran. A changed text keeps none of it
    // but the parser's lines (history, variables, status messages); a new text none at all.
    void ForgetRun(bool newText);

    // The module panel (the product window's board goes there) and the variables panel.
    QWidget* PnModule = nullptr;
    QWidget* PnCodeVars = nullptr;
    QVBoxLayout* PnCodeVarsLayout = nullptr;
    QVBoxLayout* PnModuleLayout = nullptr;
    QToolBar* ToolBar = nullptr;
    QMenu* menuProgram = nullptr;
    QMenu* menuExamples = nullptr;
    QLabel* SBarPanels[6] = {};
    // The open and save dialogs' filter.
    QString FileFilter = "VexoCode (*.vc);;Alle Dateien (*)";
    // Read from section "main" (never written): a host for the update check and the address of
    // the web site; unset when the file does not name them.
    bool hasUpdateHostSetting = false;
    QString updateHostSetting;
    bool hasInfoUrlSetting = false;
    QString infoUrlSetting;

private:
    void createActions();
    void createMenus();
    void createLayout();
    void setupEditor();
    QAction* makeAction(const QString& name, const QString& category, const QString& caption,
                        const QString& hint, const QKeySequence& key, const QString& icon);
    void editAction(const QString& what);
    void ProgramLineNumber(vexo::TProgram* sender, int ind);
    void ProgramCodeError(vexo::TProgram* sender, int line, const std::string& msg);
    void ProgramStateChanged(vexo::TProgram* sender);
    void ProgramEnding(vexo::TProgram* sender);
    // The variable view: the program's return value below the variables kept at its end; empty;
    // a variable's row scrolled into view and selected.
    void ShowReturnRow();
    void ClearVariableView();
    void ShowVariable(const QString& name);
    // One statement; a raised fault pauses the program on that statement. False on a fault.
    // Runs up to `steps` statements (fewer when the program pauses or ends); false after a fault.
    bool SafeNext(int steps = 1);
    void ProgramFault(const QString& fault);
    // 0-based line of the statement the program stands on, -1 for none.
    int CurrentStatementLine() const;
    void RunTick();
    void EndRunLoop();
    void ScheduleRunTick();
    void ShowCaretPosition();
    void MemoCodeChange();
    // The marker, the variables, the game values and the breakpoint page after the program paused.
    void ShowRunState();
    // The window title: the product, the file's name and a "*" while the text differs from it.
    void UpdateCaption(bool modified);
    // Saves the editor text under iCodeFileName; a failure goes to FaultBox and changes nothing.
    bool WriteCodeFile();
    // Reads and decodes a source file; false with a German reason.
    bool ReadCodeFile(const QString& fileName, QString& text, QString& reason);
    void SetEditorFontSize(int size);
    // Default dialogs and boxes, the start-up timer.
    void setupFiles();
    // The recovery copy and the pause after typing that writes it.
    void setupRecovery();
    TRecoveryGuard* recovery = nullptr;
    // Files dropped onto the editor and Ctrl+wheel over it; true when the event is handled.
    bool FilesEvent(QEvent* e);
    // Lets go of the update check: a check still out finishes on its own, away from the window.
    void ReleaseUpdateCheck();
    // The saved panel sizes, applied at the first show and again when the start-up is over.
    void ApplyPanelSizes();
    // The start-up wait: splash up for at least 1.2 s and until the update check is done.
    void StartUpTick();
    void StartUpdateCheck();
    // The update check's message, when it found a new version.
    void ShowNewVersion();
    // Keys typed into the editor before the start-up was over, handed to it once it is.
    struct TEarlyKey {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        quint16 count;
    };
    std::vector<TEarlyKey> earlyKeys;
    // The file the start-up loads (empty: none), and whether it is an example to open as a copy;
    // keys wait only for a file.
    QString startUpFile;
    bool startUpExample = false;
    static constexpr std::size_t kMaxEarlyKeys = 10000;

    // ---- the window's own data ----
    bool isNewVersion = false;
    QStringList codebak;
    bool doRun = false;
    int redMarkedLine = -1;
    std::unique_ptr<vexo::TProgram> myProgram;
    QString iCodeFileName;
    TVexoDebugSyneditPlugin* debugPlugin = nullptr;
    int delay = 0;
    bool firstshow = true;
    bool firstActivate = true;
    bool doSearch4Update = true;
    bool settingsRead = false;
    bool startUpDone = false;
    // What the next save writes: the encoding and line break of the file read last, and whether
    // its last line ends in a line break.
    vexo::TTextEncoding codeEncoding = vexo::TTextEncoding::utf8;
    QString codeLineBreak = "\n";
    bool codeTrailingBreak = true;
    // What the last ReadCodeFile found; taken over only once the text is in the editor.
    vexo::TTextEncoding readEncoding = vexo::TTextEncoding::utf8;
    QString readLineBreak = "\n";
    bool readTrailingBreak = true;
    QList<int> pendingPanels;
    int wheelFontDelta = 0;

    // The start-up wait and the update check that runs meanwhile on a thread of its own.
    struct TUpdateTask;
    std::shared_ptr<TUpdateTask> updateTask;
    std::thread updateThread;
    QTimer* startUpTimer = nullptr;
    QElapsedTimer splashClock;
    QPointer<QWidget> splashShown;
    QPointer<QWidget> splashFormerParent;

    // The run loop rides on the event loop: one tick per statement (or per slice at top speed).
    QTimer* runTimer = nullptr;
    QElapsedTimer waitClock;
    bool inRunLoop = false;
    // At top speed: when the variables and game values were last shown.
    QElapsedTimer displayClock;
    // The entry of the breakpoint the run stopped at, until the window has shown it; -1 for none.
    int breakHit = -1;
    // After a fault the variable view keeps the values the program held when the fault came, until
    // the next parse.
    bool keepVarView = false;
    // Rows of the variable view, kept so that a refresh does not allocate the list anew.
    std::vector<vexo::TVarView> varViews;
    std::vector<vexo::TFrameView> frameViews;
    // Whether the parsed program has functions of its own: then the view groups its variables by
    // frame, "Programm" and one heading per active call.
    bool groupedVarView = false;
    // The values the view showed last, by frame and name, to mark those the last step changed;
    // and the frames it showed.
    QHash<QString, QString> shownValues;
    QSet<QString> shownFrames;
    // Whether at most one statement ran since the view was shown last.
    bool varBaselineOneStep = true;
    // Frames the learner folded (by their place on the stack and function).
    QSet<QString> foldedFrames;
    // Step over / step out: the run pauses once at most this many frames are active; -1: never.
    int stepDepth = -1;
    void RunToDepth(int delta);
    void ResetStepDepth();
    bool ReturnPending(int ind);
    // "Anhalten bei": ticked game events (bit per TRunEvent) and watched variable names.
    unsigned stopEvents = 0;
    QStringList stopValues;
    QString eventHit;
    // The watched variable whose change halted the run; empty for other events.
    QString eventHitVar;
    void StopOnChanged();
    void ShowStopEvent(const QString& text);
    void UpdateEventListeners();
    void FillStopOnVariables();
    void AddStopOnValue();
    void VariableHover(int position, int x, int y);
    QString iAppCaption = "VexoIDE";
    // How the title names the text: the file's name, an example's copy, or nothing.
    QString iCodeCaption;

    // ---- controls ----
    QWidget* PnClient = nullptr;
    QSplitter* SplitterLeft = nullptr;
    QSplitter* SplitterModule = nullptr;
    QSplitter* SplitterMessages = nullptr;
    QWidget* PnLeft = nullptr;
    QWidget* PnRight = nullptr;
    QWidget* PnTools = nullptr;
    QsciScintilla* MemoCode = nullptr;
    TVexoLexer* SynGeneralSyn = nullptr;
    QTabWidget* PctrlMsg = nullptr;
    QWidget* tsMsg = nullptr;
    QWidget* tsErrors = nullptr;
    QWidget* tsBreaks = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QListWidget* lBoxErrors = nullptr;
    QListWidget* lBoxBreaks = nullptr;
    QWidget* tsStopOn = nullptr;
    QListWidget* lBoxStopOn = nullptr;
    QComboBox* cbStopOnVar = nullptr;
    QPushButton* btStopOnVar = nullptr;
    QTreeWidget* lBoxCodeVars = nullptr;
    QSlider* TrackBar = nullptr;
    QMenu* PopupBreaks = nullptr;
    QWidget* PnTimeline = nullptr;
    TTimelineBar* TimelineBar = nullptr;
    QLabel* LTimelineStep = nullptr;

public:
    QAction *AcClose = nullptr, *AcNew = nullptr, *AcLoadCode = nullptr, *AcSaveCode = nullptr,
            *AcSaveCodeAs = nullptr, *AcHelp = nullptr, *AcAbout = nullptr, *AcFontPlus = nullptr,
            *AcFontMinus = nullptr, *AcStart = nullptr, *AcStop = nullptr, *AcPause = nullptr,
            *AcStep = nullptr, *AcStepBack = nullptr, *AcStepOver = nullptr, *AcStepOut = nullptr, *AcParse = nullptr, *AcFind = nullptr, *AcFindNext = nullptr,
            *AcFindPrev = nullptr, *AcFindReplace = nullptr, *AcAddBreak = nullptr,
            *AcRemoveBreak = nullptr, *AcDebugCode = nullptr, *AcDelayMin = nullptr,
            *AcDelayMax = nullptr, *AcCopy = nullptr, *AcPaste = nullptr, *AcCut = nullptr,
            *AcSelectAll = nullptr, *AcEditorOptions = nullptr;
    QAction* acShowToolbar = nullptr;
    QAction* acShowProgramBar = nullptr;
};
