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

#include "uRunSession.h"
#include "uTextCodec.h"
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
class TBreakpointList;
class TErrorList;
class TMessageLog;
class TStopOnPage;
class TTimelinePanel;
class TRunDriver;
class TTimelineBar;
class TVarPanel;
class TQuestionPanel;
class TIniFile;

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

// The filter of the open dialog: one entry for every source type first, then those of the save
// dialog.
QString OpenFilter(const QString& filter);

// How many start-up update checks are still out on their own threads (a check that outlived its
// window is left to finish by itself).
int RunningUpdateChecks();

// The window shows one run session and sends it the learner's commands; it keeps no run rule of
// its own.
class TfrmVexoIDE : public QMainWindow, private vexo::TRunListener {
    Q_OBJECT
public:
    explicit TfrmVexoIDE(QWidget* parent = nullptr);
    ~TfrmVexoIDE() override;

    // ---- what the product window supplies ----
    // The sandbox whose functions the help and the completion list (the run has a world of its own).
    virtual vexo::TVexoSandBox* sandbox() = 0;
    // Brings the view of the run's world up to date; called after every delayed statement (at top
    // speed at display rate) and whenever the program pauses.
    virtual void ReloadSandBox() = 0;
    // Repaints the board after a slice at top speed (the values wait for the display rate).
    virtual void RepaintSandBox() {}
    // Shows the world as at the window's start, for a new text.
    virtual void ClearSandBoxView() {}
    virtual QWidget* getSplash() = 0;
    virtual std::string getUpdateUrl() = 0;
    virtual std::string getVersion() = 0;
    virtual void ShowAbout() = 0;
    virtual void SetSpeed(int value);
    virtual void UpdateRunActions();

    // ---- window operations ----
    bool IsRunning() const;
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
    void AcStartExecute();
    void PauseProgram();
    void StepProgram();
    // "Schritt über": the statement with every user-function call it makes; "Schritt heraus": on
    // until the current function has returned to its caller (in the program: on to the end or the
    // next halt). Both run at the current speed and halt at breakpoints on the way.
    void StepOverProgram();
    void StepBackProgram();
    void StepOutProgram();
    void StopProgram();
    // Ticks (or unticks) an event on "Anhalten bei"; a value change is added for `name` when missing.
    void SetStopOn(vexo::TRunEvent event, bool on, const QString& name = QString());

    // ---- panels ----
    // A line of the window's own in the message log.
    void AddMessage(const QString& text);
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
    void GotoLine(int line);
    void AcAddBreakExecute();
    void AcRemoveBreakExecute();
    void MemoCodeGutterClick(int line);
    // The line of the entry chosen in the breakpoint list.
    void lBoxBreaksDblClick();

    // ---- state, for the product window and for checks ----
    // The run the window shows, and the program it parsed last (null before the first parse of a
    // text).
    vexo::TRunSession& Session() const { return *session; }
    // The "Meldungen" page.
    TMessageLog* MessageLog() const { return messageLog; }
    const vexo::TProgram* program() const { return session->Program(); }
    TVexoDebugSyneditPlugin* plugin() const { return debugPlugin; }
    // The questions about the run's past and the message points.
    TQuestionPanel* Questions() const { return questions; }
    QsciScintilla* editor() const { return MemoCode; }
    // Whether the program runs on (rather than pausing between statements).
    bool runFlag() const { return session->State() == vexo::TRunState::running; }
    int Delay() const;
    int RedMarkedLine() const { return redMarkedLine; }
    QString CodeFileName() const { return iCodeFileName; }
    QString statusPanel(int i) const;
    void setStatusPanel(int i, const QString& text);
    QAction* action(const QString& name) const;
    // How an error text is shown (a fault raised inside a statement, a file that cannot be read);
    // the default is an error box that does not block the window.
    std::function<void(const QString& msg)> FaultBox;

protected:
    // The timeline bar shows the history as it is now.
    void UpdateTimelineBar();
    // Plays a recording in the session, paused before its first statement (its text is in the
    // editor already); false with the German reason.
    bool PlayInSession(const vexo::TRunRecord& record, std::string& why);

    // The base create handler: runs after the product window has made its sandbox.
    void FormCreate();
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;
    void FormShow();
    void FormActivate();
    void FinishStartUp();
    // Stops driving the run and lets go of it without reporting anything.
    void ReleaseProgram();

    // ---- editor features, each attached in a file of its own ----
    // Questions about the run's past and message points (fVexoIDEQuestions.cpp); the editor's
    // context menu with them.
    void setupQuestions();
    void EditorContextMenu(const QPoint& p);
    TQuestionPanel* questions = nullptr;
    // Says the line and statement where a run halts (screen readers).
    QObject* lineSpeaker = nullptr;
    QWidget* tsAsk = nullptr;
    QWidget* tsPoints = nullptr;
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
    // ---- what the run session reports (fVexoIDERun.cpp) ----
    void Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings) override;
    void StateChanged(vexo::TRunState state) override;
    void Paused(const vexo::THalt& halt) override;
    void Fault(const vexo::TRunFault& fault) override;
    void Ended(const vexo::TRunEnd& end) override;
    void Line(int line) override;
    // The session gets the editor's text (when it changed) before a command that parses.
    void HandSessionText();
    void StepToDepth(bool out);
    // Ends the run as a fault when it outgrew its memory budget; true then.
    bool RunOverBudget();
    // The program the last parse made, for the lists that read its functions and declarations.
    vexo::TProgram* ParsedProgram() const;
    void ShowCaretPosition();
    void MemoCodeChange();
    // The marker and the game values after the program paused.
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
    int redMarkedLine = -1;
    std::unique_ptr<vexo::TRunSession> session;
    TRunDriver* driver = nullptr;
    // Set while a command starts a run: its parse brings the messages page to the front.
    bool startingRun = false;
    // The functions the completion list offers while no parse of the text exists.
    std::unique_ptr<vexo::TProgram> catalogue;
    QString iCodeFileName;
    TVexoDebugSyneditPlugin* debugPlugin = nullptr;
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

    // The panels of the session's.
    TVarPanel* varPanel = nullptr;
    TMessageLog* messageLog = nullptr;
    TErrorList* errorList = nullptr;
    TBreakpointList* breakpointList = nullptr;
    TStopOnPage* stopOnPage = nullptr;
    TTimelinePanel* timelinePanel = nullptr;
    // A line an entry of a list leads to (1-based): marked red, the caret there, the editor in focus.
    void ShowListedLine(int line);
    // Kept for the hover text, so that it does not allocate anew.
    std::vector<vexo::TVarView> varViews;
    std::vector<vexo::TFrameView> frameViews;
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

    // ---- zoom, high contrast and what screen readers are told (fVexoIDEAccess.cpp) ----
    // The zoom of editor, messages, variables and game view in percent: the editor's font size
    // against its design size ("Schrift +" and Ctrl+wheel step it, Ctrl+0 goes back to 100).
    int ZoomPercent() const;
    void SetZoomPercent(int percent);
    // "Ansicht → Hoher Kontrast".
    bool HighContrast() const;
    void SetHighContrast(bool on);
    // What a screen reader hears of a 1-based editor line: its number and its marks.
    QString LineDescription(int line) const;
    // The text said last (a step, a pause, a game event).
    QString LastAnnouncement() const { return lastAnnouncement; }
    // The keyboard's way through the window, in the order Tab takes it.
    QList<QWidget*> TabChain() const { return tabChain; }
    QAction *AcZoomReset = nullptr, *AcHighContrast = nullptr, *AcSpeakEvents = nullptr;

protected:
    void setupAccess();
    // The product window's view follows the zoom and the theme.
    virtual void ZoomSandBoxView(double /*factor*/) {}
    virtual void ThemeSandBoxView(bool /*highContrast*/) {}
    // Says a text to screen readers; the product window sends it from its announcer.
    virtual void Announce(const QString& text);
    // Sets the tab order: `before` (the game view) first, then the window's own panels.
    void SetTabOrder(const QList<QWidget*>& before);
    QColor ErrorLineBack() const;
    QString lastAnnouncement;

private:
    void ApplyZoom();
    // Widens the left column to what its content needs; called after a zoom and the saved sizes.
    void FitLeftColumn();
    void ThemeEditor();
    void DefineMarkSymbols();
    void ShowLineMarks();
    QList<int> HintLines() const;
    void UpdateLineDescription();
    void AnnounceLine();
    // Moves the focus from a widget to the next (previous) shown one of the tab order.
    void FocusNeighbour(QWidget* from, bool forward);
    void ReadAccessSettings(TIniFile& ini);
    bool WriteAccessSettings(TIniFile& ini);
    bool highContrast = false;
    // The application's palette before high contrast, given back when it ends or the window goes.
    QPalette appPalette;
    bool appPaletteKept = false;
    QList<QWidget*> tabChain;
    // The editor's design size in points; the zoom is its font size against it.
    int designFontSize = 10;
};
