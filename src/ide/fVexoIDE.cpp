// TfrmVexoIDE: construction of the window (layout, editor, actions, menus) and its life cycle.
#include "fVexoIDE.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <QHeaderView>
#include <QVBoxLayout>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include "uBreakpointList.h"
#include "uEditorOptions.h"
#include "uErrorList.h"
#include "uFlowLayout.h"
#include "uFonts.h"
#include "uHelperPageControl.h"
#include "uIcons.h"
#include "uIniFile.h"
#include "uMessageLog.h"
#include "uRunDriver.h"
#include "uSplitterPaint.h"
#include "uStopOnPage.h"
#include "uTaskPage.h"
#include "uTextCodec.h"
#include "uTickCount.h"
#include "uAccess.h"
#include "uQuestionPanel.h"
#include "uTimelineBar.h"
#include "uTimelinePanel.h"
#include "uVarPanel.h"
#include "uVcTypes.h"
#include "uVexoCompletion.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"
#include "uVexoLexer.h"
#include "uVexoSandbox.h"

namespace {
const QColor kVarsBack(255, 255, 204);
// The names' column: its design width, wider where a name needs it.
constexpr int kVarNamesWidth = 151;
constexpr int kVarRowsAtLeast = 6;

// A status bar panel of a design width that it gives up only when the window is too narrow.
class TStatusPanel : public QLabel {
public:
    explicit TStatusPanel(int width) : designWidth(width) {}
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(QSize(designWidth, 0)); }

private:
    int designWidth;
};

QFont LucidaConsole()
{
    return DesignFont("Lucida Console", 13);
}

QFont CourierNew(int px)
{
    QFont f = DesignFont("Courier New", px);
    // The editor component sizes its fonts in points: 13 pixels at the usual 96 dots per inch.
    f.setPointSizeF(px * 72.0 / 96.0);
    return f;
}
}  // namespace

TfrmVexoIDE::TfrmVexoIDE(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmVexoIDE");
    setWindowTitle(iAppCaption);
    setFont(DesignFont("Tahoma", 11));
    session = std::make_unique<vexo::TRunSession>();
    // The game clock a run reads is the wall clock; its history and recordings keep the readings.
    session->SetClock([](long long) { return vexo::SystemTickCount(); });
    driver = new TRunDriver(*session, this);
    driver->BeforeSteps = [this](bool topSpeed) {
        messageLog->Hold(topSpeed);
        // The marker cannot follow the statements at top speed; rather than stand on a line the
        // program has long left, it goes until the program pauses.
        if (topSpeed && debugPlugin->CurrentLine() != -1)
            debugPlugin->setCurrentLine(-1);
    };
    driver->AfterSteps = [this](bool display) {
        // A run that outgrows its memory budget ends as a fault does, before the window swaps.
        if (RunOverBudget())
            return;
        if (!display) {
            RepaintSandBox();
            return;
        }
        RefreshVariables();
        ReloadSandBox();
        UpdateTimelineBar();
    };
    // Before the first control gets its name: naming it makes the interface a screen reader reads.
    InstallValueLabels();
    createActions();
    createLayout();
    // The panels hear each report before the window does: a page the window brings to the front
    // after a parse or a halt stays there.
    session->Subscribe(this);
    createMenus();
    InstallTaskPage(this, PctrlMsg, tsErrors, menuProgram, [this] { return CodeLines(); });
    setupQuestions();
    setupEditor();
    // The options' key handling is attached first: the completion pop-ups see keys before it.
    setupEditorOptions();
    setupSearch();
    setupCompletion();
    setupHelp();
    setupHints();
    FaultBox = [this](const QString& msg) {
        auto* box = new QMessageBox(QMessageBox::Critical, AppCaption(), msg, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    setupFiles();
    StartArguments = QCoreApplication::arguments();
    resize(943, 576 + 90);
}

TfrmVexoIDE::~TfrmVexoIDE()
{
    // The settings go here rather than at closing, so that a window destroyed without being
    // closed keeps its layout too.
    WriteSettings();
    if (appPaletteKept)
        QApplication::setPalette(appPalette);
    ReleaseUpdateCheck();
    ReleaseProgram();
    vexo::SetMsgFallback({});
    // The editor outlives this part of the window; while it goes it must not call back into it,
    // nor into the helpers that watch its events: they go first.
    delete completion;
    completion = nullptr;
    delete editorOptions;
    editorOptions = nullptr;
    MemoCode->removeEventFilter(this);
    MemoCode->viewport()->removeEventFilter(this);
    disconnect(MemoCode, nullptr, this, nullptr);
    delete debugPlugin;
    debugPlugin = nullptr;
}

void TfrmVexoIDE::ReleaseProgram()
{
    if (!session)
        return;
    driver->Halt();
    session->Unsubscribe(this);
    // The panels listen to the session too; they go before it does.
    delete varPanel;
    varPanel = nullptr;
    delete messageLog;
    messageLog = nullptr;
    delete errorList;
    errorList = nullptr;
    delete breakpointList;
    breakpointList = nullptr;
    delete stopOnPage;
    stopOnPage = nullptr;
    delete timelinePanel;
    timelinePanel = nullptr;
    delete questions;
    questions = nullptr;
    delete lineSpeaker;
    lineSpeaker = nullptr;
}

QAction* TfrmVexoIDE::makeAction(const QString& name, const QString& category, const QString& caption,
                                 const QString& hint, const QKeySequence& key, const QString& icon)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setProperty("category", category);
    // A hint "short|long" gives the tool tip and the status line text.
    const QStringList parts = hint.split('|');
    a->setToolTip(parts.value(0));
    a->setStatusTip(parts.size() > 1 ? parts.value(1) : parts.value(0));
    if (!key.isEmpty())
        a->setShortcut(key);
    if (!icon.isEmpty())
        SetNamedIcon(a, icon);
    addAction(a);
    return a;
}

void TfrmVexoIDE::createActions()
{
    const QKeySequence none;
    AcClose = makeAction("AcClose", "", "&Beenden", "Programm beenden", Qt::CTRL | Qt::Key_Q, "close");
    AcNew = makeAction("AcNew", "Code", "&Neu", "Neu", Qt::CTRL | Qt::Key_N, "new");
    AcLoadCode = makeAction("AcLoadCode", "Code", "&Laden", "Lädt einen Quelltext", Qt::CTRL | Qt::Key_L, "load");
    AcSaveCode = makeAction("AcSaveCode", "Code", "&Speichern", "Speichert den Quelltext", Qt::CTRL | Qt::Key_S, "save");
    AcSaveCodeAs = makeAction("AcSaveCodeAs", "Code", "Speichern &unter...", "Speichert den Quelltext unter",
                              Qt::CTRL | Qt::SHIFT | Qt::Key_S, "saveas");
    AcHelp = makeAction("AcHelp", "", "&Hilfe", "Hilfe", Qt::Key_F1, "help");
    AcAbout = makeAction("AcAbout", "", "&About...", "About...", none, "about");
    AcFontPlus = makeAction("AcFontPlus", "", "&Schrift +", "vergrößert die Schriftart im Editor",
                            Qt::CTRL | Qt::Key_Plus, "fontplus");
    AcFontMinus = makeAction("AcFontMinus", "", "S&chrift -", "verkleinert die Schriftart im Editor",
                             Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, "fontminus");
    AcStart = makeAction("AcStart", "Run", "&Start", "Startet die Programmausführung", Qt::Key_F5, "start");
    AcStop = makeAction("AcStop", "Run", "St&op", "Stoppt die Programmausführung", Qt::Key_F8, "stop");
    AcPause = makeAction("AcPause", "Run", "&Pause", "Hält das Programm an", Qt::Key_F6, "pause");
    AcStep = makeAction("AcStep", "Run", "S&chritt", "Nächsten Befehl ausführen", Qt::Key_F7, "step");
    AcStepOver = makeAction("AcStepOver", "Run", "Schritt ü&ber",
                            "Nächsten Befehl ausführen, Funktionsaufrufe darin ganz",
                            Qt::SHIFT | Qt::Key_F7, "stepover");
    AcStepOut = makeAction("AcStepOut", "Run", "Schritt he&raus",
                           "Bis zum Ende der aktuellen Funktion ausführen", Qt::CTRL | Qt::Key_F7, "stepout");
    AcStepBack = makeAction("AcStepBack", "Run", "Schritt &zurück",
                            "Geht eine Anweisung zurück: Programm und Spiel wie davor",
                            Qt::CTRL | Qt::SHIFT | Qt::Key_F7, "stepback");
    AcParse = makeAction("AcParse", "Run", "P&arse", "Überprüft das Programm auf Korrektheit", Qt::Key_F9, "parse");
    AcFind = makeAction("AcFind", "", "&Suchen", "Suchen", Qt::CTRL | Qt::Key_F, "find");
    AcFindNext = makeAction("AcFindNext", "", "&Nächsten Suchen", "Nächstes Vorkommen suchen", Qt::Key_F3, "findnext");
    AcFindPrev = makeAction("AcFindPrev", "", "&Vorigen Suchen", "Voriges Vorkommen suchen",
                            Qt::SHIFT | Qt::Key_F3, "findprev");
    AcFindReplace = makeAction("AcFindReplace", "", "Suchen und &Ersetzen", "Suchen und Ersetzen",
                               Qt::CTRL | Qt::Key_R, "replace");
    AcAddBreak = makeAction("AcAddBreak", "", "Haltepunkt &hinzufügen", "Haltepunkt hinzufügen", none, "addbreak");
    AcRemoveBreak = makeAction("AcRemoveBreak", "", "Haltepunkt ent&fernen", "Haltepunkt entfernen", none, "removebreak");
    AcDebugCode = makeAction("AcDebugCode", "", "Debug Code laden", "Debug Code laden", Qt::CTRL | Qt::Key_D, "");
    AcDelayMin = makeAction("AcDelayMin", "", "&Höchste Ausführungsgeschwindigkeit",
                            "Höchste Ausführungsgeschwindigkeit", none, "fast");
    AcDelayMax = makeAction("AcDelayMax", "", "&Niedrigste Ausführungsgeschwindigkeit",
                            "Niedrigste Ausführungsgeschwindigkeit", none, "slow");
    AcCopy = makeAction("AcCopy", "Edit", "&Kopieren", "Kopieren|Auswahl in die Zwischenablage kopieren",
                        Qt::CTRL | Qt::Key_C, "copy");
    AcPaste = makeAction("AcPaste", "Edit", "&Einfügen", "Einfügen|Inhalt der Zwischenablage einfügen",
                         Qt::CTRL | Qt::Key_V, "paste");
    AcCut = makeAction("AcCut", "Edit", "&Ausschneiden", "Ausschneiden|Auswahl in die Zwischenablage verschieben",
                       Qt::CTRL | Qt::Key_X, "cut");
    AcSelectAll = makeAction("AcSelectAll", "Edit", "Alles &markieren", "Alles markieren|Gesamtes Dokument auswählen",
                             Qt::CTRL | Qt::Key_A, "selectall");
    AcEditorOptions = makeAction("AcEditorOptions", "", "&Editor - Optionen", "Optionen und Informationen zum Editor",
                                 none, "options");
    AcSaveCode->setEnabled(false);
    AcStop->setEnabled(false);
    AcPause->setEnabled(false);
    AcStepOut->setEnabled(false);
    AcStepBack->setEnabled(false);

    connect(AcClose, &QAction::triggered, this, &QWidget::close);
    connect(AcAbout, &QAction::triggered, this, [this] { ShowAbout(); });
    connect(AcNew, &QAction::triggered, this, [this] { AcNewExecute(); });
    connect(AcLoadCode, &QAction::triggered, this, [this] { AcLoadCodeExecute(); });
    connect(AcSaveCode, &QAction::triggered, this, [this] { AcSaveCodeExecute(); });
    connect(AcSaveCodeAs, &QAction::triggered, this, [this] { AcSaveCodeAsExecute(); });
    connect(AcFontPlus, &QAction::triggered, this, [this] { AcFontPlusExecute(); });
    connect(AcFontMinus, &QAction::triggered, this, [this] { AcFontMinusExecute(); });
    connect(AcStart, &QAction::triggered, this, &TfrmVexoIDE::AcStartExecute);
    connect(AcStop, &QAction::triggered, this, &TfrmVexoIDE::StopProgram);
    connect(AcPause, &QAction::triggered, this, &TfrmVexoIDE::PauseProgram);
    connect(AcStep, &QAction::triggered, this, &TfrmVexoIDE::StepProgram);
    connect(AcStepOver, &QAction::triggered, this, &TfrmVexoIDE::StepOverProgram);
    connect(AcStepOut, &QAction::triggered, this, &TfrmVexoIDE::StepOutProgram);
    connect(AcStepBack, &QAction::triggered, this, &TfrmVexoIDE::StepBackProgram);
    connect(AcParse, &QAction::triggered, this, [this] { ParseCode(); });
    connect(AcAddBreak, &QAction::triggered, this, &TfrmVexoIDE::AcAddBreakExecute);
    connect(AcRemoveBreak, &QAction::triggered, this, &TfrmVexoIDE::AcRemoveBreakExecute);
    connect(AcDelayMin, &QAction::triggered, this, [this] { SetSpeed(100); });
    connect(AcDelayMax, &QAction::triggered, this, [this] { SetSpeed(0); });
    connect(AcDebugCode, &QAction::triggered, this, [this] { AcDebugCodeExecute(); });
    connect(AcCopy, &QAction::triggered, this, [this] { editAction("copy"); });
    connect(AcPaste, &QAction::triggered, this, [this] { editAction("paste"); });
    connect(AcCut, &QAction::triggered, this, [this] { editAction("cut"); });
    connect(AcSelectAll, &QAction::triggered, this, [this] { editAction("selectAll"); });
}

// The standard edit commands act on whichever control has the focus.
void TfrmVexoIDE::editAction(const QString& what)
{
    QWidget* w = QApplication::focusWidget();
    if (auto* sci = qobject_cast<QsciScintilla*>(w)) {
        if (what == "copy") sci->copy();
        else if (what == "paste") sci->paste();
        else if (what == "cut") sci->cut();
        else sci->selectAll();
    } else if (auto* pte = qobject_cast<QPlainTextEdit*>(w)) {
        if (what == "copy") pte->copy();
        else if (what == "paste") pte->paste();
        else if (what == "cut") pte->cut();
        else pte->selectAll();
    } else if (auto* le = qobject_cast<QLineEdit*>(w)) {
        if (what == "copy") le->copy();
        else if (what == "paste") le->paste();
        else if (what == "cut") le->cut();
        else le->selectAll();
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (what == "copy" && lb->currentItem())
            QApplication::clipboard()->setText(lb->currentItem()->text());
        else if (what == "selectAll")
            lb->selectAll();
    } else if (auto* tv = qobject_cast<QTreeWidget*>(w)) {
        // A row of the variable view: its name and its value, as the view shows them.
        if (what == "copy" && tv->currentItem())
            QApplication::clipboard()->setText(tv->currentItem()->text(0) + " " + tv->currentItem()->text(1));
    }
}

QAction* TfrmVexoIDE::action(const QString& name) const
{
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TfrmVexoIDE::createMenus()
{
    QMenuBar* mb = menuBar();
    mb->setObjectName("MainMenu");
    QMenu* m = mb->addMenu("&Datei");
    m->setObjectName("MIFile");
    m->addActions({AcNew, AcLoadCode, AcSaveCode, AcSaveCodeAs});
    m->addSeparator();
    // The shipped examples, listed afresh each time the menu opens.
    menuExamples = m->addMenu("B&eispiele");
    menuExamples->setObjectName("MIExamples");
    connect(menuExamples, &QMenu::aboutToShow, this, &TfrmVexoIDE::FillExamplesMenu);
    FillExamplesMenu();
    m->addSeparator();
    m->addAction(AcClose);
    m = mb->addMenu("&Bearbeiten");
    m->setObjectName("MIEdit");
    m->addActions({AcCopy, AcPaste, AcCut, AcSelectAll});
    m = mb->addMenu("&Suchen");
    m->setObjectName("MISearch");
    m->addActions({AcFind, AcFindNext, AcFindPrev, AcFindReplace});
    m = mb->addMenu("&Ansicht");
    m->setObjectName("MIView");
    m->addActions({AcFontPlus, AcFontMinus});
    m->addSeparator();
    acShowToolbar = m->addAction("&Toolbar anzeigen");
    acShowToolbar->setObjectName("MIShowToolbar");
    acShowToolbar->setCheckable(true);
    acShowToolbar->setChecked(true);
    connect(acShowToolbar, &QAction::toggled, ToolBar, &QWidget::setVisible);
    acShowProgramBar = m->addAction("&Programmleiste anzeigen");
    acShowProgramBar->setObjectName("MIShowProgramBar");
    acShowProgramBar->setCheckable(true);
    acShowProgramBar->setChecked(true);
    connect(acShowProgramBar, &QAction::toggled, PnTools, &QWidget::setVisible);
    menuProgram = mb->addMenu("&Programm");
    menuProgram->setObjectName("MIProgram");
    menuProgram->addActions({AcStart, AcPause, AcStep, AcStepOver, AcStepOut, AcStepBack, AcStop, AcParse});
    menuProgram->addSeparator();
    menuProgram->addActions({AcDelayMax, AcDelayMin});
    m = mb->addMenu("&?");
    m->setObjectName("MIHelp");
    m->addActions({AcHelp, AcAbout});
    m->addSeparator();
    m->addAction(AcEditorOptions);
    // The debug menu stays hidden; its action sits on the window, so Ctrl+D still works.
    m = new QMenu("Debug", this);
    m->setObjectName("MDebug");
    m->addAction(AcDebugCode);

    // F10 takes the keyboard to the menu bar, wherever the focus is.
    auto* toMenuBar = new QAction(this);
    toMenuBar->setObjectName("AcMenuBar");
    toMenuBar->setShortcut(Qt::Key_F10);
    toMenuBar->setShortcutContext(Qt::WindowShortcut);
    connect(toMenuBar, &QAction::triggered, this, [mb] {
        if (!mb->actions().isEmpty()) {
            mb->setFocus(Qt::ShortcutFocusReason);
            mb->setActiveAction(mb->actions().first());
        }
    });
    addAction(toMenuBar);

    PopupBreaks = new QMenu(this);
    PopupBreaks->setObjectName("PopupBreaks");
    PopupBreaks->addActions({AcCopy, AcCut, AcPaste, AcSelectAll});
    PopupBreaks->addSeparator();
    PopupBreaks->addActions({AcAddBreak, AcRemoveBreak});
}

void TfrmVexoIDE::createLayout()
{
    ToolBar = addToolBar("Toolbar");
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->addAction(AcClose);
    ToolBar->addSeparator();
    ToolBar->addActions({AcNew, AcLoadCode, AcSaveCode, AcSaveCodeAs});
    ToolBar->addSeparator();
    ToolBar->addActions({AcFind, AcFindReplace, AcFindPrev, AcFindNext});
    ToolBar->addSeparator();
    ToolBar->addActions({AcFontPlus, AcFontMinus});
    ToolBar->addSeparator();
    ToolBar->addActions({AcAddBreak, AcRemoveBreak});
    ToolBar->addSeparator();
    ToolBar->addActions({AcStart, AcStop, AcPause, AcStep, AcStepOver, AcStepOut, AcStepBack, AcParse});
    ToolBar->addSeparator();
    ToolBar->addActions({AcHelp, AcAbout});

    auto* pnDelay = new QWidget;
    pnDelay->setObjectName("PnDelay");
    auto* dl = new QHBoxLayout(pnDelay);
    dl->setContentsMargins(4, 0, 4, 0);
    dl->setSpacing(2);
    auto* btMax = new QToolButton;
    btMax->setObjectName("BtDelayMax");
    btMax->setAutoRaise(true);
    SetNamedIcon(btMax, "slow");
    btMax->setToolTip("Niedrigste Ausführungsgeschwindigkeit");
    connect(btMax, &QToolButton::clicked, AcDelayMax, &QAction::trigger);
    TrackBar = new QSlider(Qt::Horizontal);
    TrackBar->setObjectName("TrackBar");
    TrackBar->setRange(0, 99);
    TrackBar->setFixedWidth(150);
    connect(TrackBar, &QSlider::valueChanged, this, [this](int v) { SetSpeed(v); });
    auto* btMin = new QToolButton;
    btMin->setObjectName("BtDelayMin");
    btMin->setAutoRaise(true);
    SetNamedIcon(btMin, "fast");
    btMin->setToolTip("Höchste Ausführungsgeschwindigkeit");
    connect(btMin, &QToolButton::clicked, AcDelayMin, &QAction::trigger);
    dl->addWidget(btMax);
    dl->addWidget(TrackBar);
    dl->addWidget(btMin);
    ToolBar->addWidget(pnDelay);

    PnClient = new QWidget;
    PnClient->setObjectName("PnClient");
    auto* cl = new QVBoxLayout(PnClient);
    cl->setContentsMargins(0, 0, 0, 0);
    SplitterLeft = new TDottedSplitter(Qt::Horizontal);
    SplitterLeft->setObjectName("SplitterLeft");
    cl->addWidget(SplitterLeft);
    setCentralWidget(PnClient);

    PnLeft = new QWidget;
    PnLeft->setObjectName("PnLeft");
    auto* ll = new QVBoxLayout(PnLeft);
    ll->setContentsMargins(0, 0, 0, 0);
    SplitterModule = new TDottedSplitter(Qt::Vertical);
    SplitterModule->setObjectName("SplitterModule");
    // On a small screen the game view and the variables scroll rather than push the window beyond
    // the screen's edge.
    auto* leftScroll = new QScrollArea;
    leftScroll->setObjectName("ScrollLeft");
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setWidgetResizable(true);
    leftScroll->setWidget(SplitterModule);
    ll->addWidget(leftScroll);
    PnModule = new QWidget;
    PnModule->setObjectName("PnModule");
    PnModuleLayout = new QVBoxLayout(PnModule);
    PnModuleLayout->setContentsMargins(0, 0, 0, 0);
    PnCodeVars = new QWidget;
    PnCodeVars->setObjectName("PnCodeVars");
    PnCodeVarsLayout = new QVBoxLayout(PnCodeVars);
    PnCodeVarsLayout->setContentsMargins(0, 0, 0, 0);
    PnCodeVarsLayout->setSpacing(0);
    // Names and values in one view of two columns: a row is one line at every size and font, and
    // a long name or value scrolls rather than being cut.
    lBoxCodeVars = new QTreeWidget;
    lBoxCodeVars->setObjectName("lBoxCodeVars");
    lBoxCodeVars->setColumnCount(2);
    lBoxCodeVars->setHeaderHidden(true);
    lBoxCodeVars->setRootIsDecorated(false);
    lBoxCodeVars->setIndentation(0);
    lBoxCodeVars->setItemsExpandable(false);
    lBoxCodeVars->setUniformRowHeights(true);
    lBoxCodeVars->setAllColumnsShowFocus(true);
    lBoxCodeVars->setFrameShape(QFrame::NoFrame);
    lBoxCodeVars->setFont(LucidaConsole());
    lBoxCodeVars->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lBoxCodeVars->header()->setMinimumSectionSize(kVarNamesWidth);
    lBoxCodeVars->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lBoxCodeVars->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lBoxCodeVars->header()->setStretchLastSection(false);
    // Room for a few rows even on a small screen, where the game view above gives way first.
    lBoxCodeVars->setMinimumHeight(kVarRowsAtLeast * (lBoxCodeVars->fontMetrics().height() + 4) +
                                   lBoxCodeVars->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    {
        QPalette pal = lBoxCodeVars->palette();
        pal.setColor(QPalette::Base, kVarsBack);
        lBoxCodeVars->setPalette(pal);
    }
    // A frame's heading: a click shows where that frame stands, a double click or Enter folds it.
    varPanel = new TVarPanel(lBoxCodeVars, *session, this);
    varPanel->CallText = [this](int callLine, const QString& function) { return CallText(callLine, function); };
    varPanel->MarkFrameLine = [this](int line) { debugPlugin->setFrameLine(line); };
    connect(lBoxCodeVars, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        VarViewHeadingClicked(lBoxCodeVars->indexOfTopLevelItem(item), false);
    });
    connect(lBoxCodeVars, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        VarViewHeadingClicked(lBoxCodeVars->indexOfTopLevelItem(item), true);
    });
    // By keyboard: arriving on a heading marks its line as a click does.
    connect(lBoxCodeVars, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && lBoxCodeVars->hasFocus())
            VarViewHeadingClicked(lBoxCodeVars->indexOfTopLevelItem(item), false);
    });
    PnCodeVarsLayout->addWidget(lBoxCodeVars, 1);
    SplitterModule->addWidget(PnModule);
    SplitterModule->addWidget(PnCodeVars);
    SplitterModule->setSizes({361, 215});
    SplitterModule->setStretchFactor(1, 1);

    PnRight = new QWidget;
    PnRight->setObjectName("PnRight");
    auto* rl = new QVBoxLayout(PnRight);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    PnTools = new QWidget;
    PnTools->setObjectName("PnTools");
    // The buttons wrap into a second row where the panel is too narrow for one.
    QSizePolicy toolsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    toolsPolicy.setHeightForWidth(true);
    PnTools->setSizePolicy(toolsPolicy);
    auto* tl = new TFlowLayout(PnTools, 4);
    tl->setContentsMargins(6, 7, 6, 2);
    auto makeButton = [&](const QString& name, QAction* a) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        b->setFixedSize(100, 26);
        b->setIcon(a->icon());
        b->setToolTip(a->toolTip());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        b->setEnabled(a->isEnabled());
        b->setProperty("boundAction", QVariant::fromValue(static_cast<QObject*>(a)));
        tl->addWidget(b);
        return b;
    };
    makeButton("BtStart", AcStart);
    makeButton("BtStop", AcStop);
    makeButton("BtPause", AcPause);
    makeButton("BtStep", AcStep);
    makeButton("BtStepOver", AcStepOver);
    makeButton("BtStepOut", AcStepOut);
    makeButton("BtStepBack", AcStepBack);
    auto* bar = new QLabel("|");
    bar->setObjectName("LSep");
    tl->addWidget(bar);
    makeButton("BtCheck", AcParse);
    rl->addWidget(PnTools);

    // The timeline: the run's history from its first statement to now, with marks where rows went,
    // stones landed and errors came; dragging or clicking shows the state at that step.
    PnTimeline = new QWidget;
    PnTimeline->setObjectName("PnTimeline");
    auto* tll = new QHBoxLayout(PnTimeline);
    tll->setContentsMargins(6, 0, 6, 2);
    tll->setSpacing(6);
    auto* timelineLabel = new QLabel("&Zeitleiste");
    timelineLabel->setObjectName("LTimeline");
    TimelineBar = new TTimelineBar;
    TimelineBar->setObjectName("TimelineBar");
    TimelineBar->setToolTip(QString::fromUtf8("Zeitleiste: Ziehen oder Klicken zeigt den Lauf bei diesem Schritt; "
                                              "Pfeiltasten ein Schritt, Strg+Pfeil zur nächsten Marke"));
    timelineLabel->setBuddy(TimelineBar);
    LTimelineStep = new QLabel;
    LTimelineStep->setObjectName("LTimelineStep");
    LTimelineStep->setMinimumWidth(LTimelineStep->fontMetrics().horizontalAdvance("Schritt 999.999.999 / 999.999.999"));
    LTimelineStep->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tll->addWidget(timelineLabel);
    tll->addWidget(TimelineBar, 1);
    tll->addWidget(LTimelineStep);
    timelinePanel = new TTimelinePanel(TimelineBar, LTimelineStep, *session, this);
    rl->addWidget(PnTimeline);

    SplitterMessages = new TDottedSplitter(Qt::Vertical);
    SplitterMessages->setObjectName("SplitterMessages");
    rl->addWidget(SplitterMessages);
    MemoCode = new QsciScintilla;
    MemoCode->setObjectName("MemoCode");
    SplitterMessages->addWidget(MemoCode);
    PctrlMsg = new QTabWidget;
    PctrlMsg->setObjectName("PctrlMsg");
    MemoLog = new QPlainTextEdit;
    MemoLog->setObjectName("MemoLog");
    MemoLog->setReadOnly(true);
    MemoLog->setFrameShape(QFrame::NoFrame);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lBoxErrors = new QListWidget;
    lBoxErrors->setObjectName("lBoxErrors");
    lBoxErrors->setFrameShape(QFrame::NoFrame);
    lBoxBreaks = new QListWidget;
    lBoxBreaks->setObjectName("lBoxBreaks");
    lBoxBreaks->setFrameShape(QFrame::NoFrame);
    tsMsg = AddPage(PctrlMsg, "tsMsg", "Meldungen", MemoLog, 0);
    messageLog = new TMessageLog(MemoLog, PctrlMsg, tsMsg, *session, this);
    tsErrors = AddPage(PctrlMsg, "tsErrors", "Fehler", lBoxErrors, 0);
    errorList = new TErrorList(lBoxErrors, PctrlMsg, tsErrors, *session, this);
    errorList->ShowLine = [this](int line) { ShowListedLine(line); };
    tsBreaks = AddPage(PctrlMsg, "tsBreaks", "Haltepunkte", lBoxBreaks, 0);
    // "Anhalten bei": the game's events as check boxes, and a variable's change of value for a
    // name the learner picks.
    auto* stopOn = new QWidget;
    auto* sl = new QVBoxLayout(stopOn);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    lBoxStopOn = new QListWidget;
    lBoxStopOn->setObjectName("lBoxStopOn");
    lBoxStopOn->setFrameShape(QFrame::NoFrame);
    sl->addWidget(lBoxStopOn, 1);
    auto* valueRow = new QWidget;
    auto* vr = new QHBoxLayout(valueRow);
    vr->setContentsMargins(4, 0, 4, 2);
    vr->addWidget(new QLabel(QString::fromUtf8("Wert von")));
    cbStopOnVar = new QComboBox;
    cbStopOnVar->setObjectName("cbStopOnVar");
    cbStopOnVar->setEditable(true);
    cbStopOnVar->setInsertPolicy(QComboBox::NoInsert);
    cbStopOnVar->setMinimumContentsLength(12);
    vr->addWidget(cbStopOnVar, 1);
    btStopOnVar = new QPushButton(QString::fromUtf8("ändert sich: hinzufügen"));
    btStopOnVar->setObjectName("btStopOnVar");
    vr->addWidget(btStopOnVar);
    sl->addWidget(valueRow);
    tsStopOn = AddPage(PctrlMsg, "tsStopOn", "Anhalten bei", stopOn, 0);
    stopOnPage = new TStopOnPage(lBoxStopOn, cbStopOnVar, btStopOnVar, PctrlMsg, tsStopOn, statusBar(), *session, this);
    stopOnPage->Warn = [this](const QString& text) {
        if (InfoBox)
            InfoBox(QMessageBox::Warning, AppCaption(), text);
    };
    SplitterMessages->addWidget(PctrlMsg);
    SplitterMessages->setSizes({400, 176});
    SplitterMessages->setStretchFactor(0, 1);

    SplitterLeft->addWidget(PnLeft);
    SplitterLeft->addWidget(PnRight);
    SplitterLeft->setSizes({393, 545});
    SplitterLeft->setStretchFactor(1, 1);

    QStatusBar* sb = statusBar();
    sb->setObjectName("SBar");
    const int widths[6] = {100, 100, 50, 100, 100, 200};
    // The longest text each panel shows: the panels have their design widths where there is room
    // and give way down to that text on a small screen; the file's panel takes what is left.
    const char* longest[6] = {"Spalte 999", "Zeile 999", "Code", "Zeile 999999", "Spalte 999 ", "Datei"};
    for (int i = 0; i < 6; ++i) {
        SBarPanels[i] = new TStatusPanel(widths[i]);
        SBarPanels[i]->setObjectName(QString("SBarPanel%1").arg(i));
        SBarPanels[i]->setMinimumWidth(SBarPanels[i]->fontMetrics().horizontalAdvance(longest[i]) + 8);
        SBarPanels[i]->setFrameShape(QFrame::StyledPanel);
        sb->addWidget(SBarPanels[i], i == 5 ? 1 : 0);
    }
    SBarPanels[2]->setText("Code");

    // Names for screen readers (and test tools) where a control shows no caption of its own.
    const QList<QPair<QWidget*, QString>> names = {
        {MemoCode, "Quelltext"},
        {PctrlMsg, "Meldungen, Fehler und Haltepunkte"},
        {MemoLog, "Meldungen"},
        {lBoxErrors, "Fehler"},
        {lBoxBreaks, "Haltepunkte"},
        {lBoxStopOn, "Anhalten bei"},
        {cbStopOnVar, QString::fromUtf8("Variable, bei deren Wertänderung das Programm anhält")},
        {btStopOnVar, QString::fromUtf8("Anhalten bei Wertänderung hinzufügen")},
        {lBoxCodeVars, "Variablen und ihre Werte"},
        {TrackBar, QString::fromUtf8("Ausführungsgeschwindigkeit")},
        {btMax, "Niedrigste Ausführungsgeschwindigkeit"},
        {btMin, QString::fromUtf8("Höchste Ausführungsgeschwindigkeit")},
        {ToolBar, "Werkzeugleiste"},
        {PnTools, "Programmleiste"},
        {TimelineBar, "Zeitleiste"},
        {LTimelineStep, "Schritt in der Zeitleiste"},
        {sb, "Statusleiste"},
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(name);
    // The tool bar's button for the tools that do not fit.
    if (auto* more = ToolBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName("Weitere Werkzeuge");
    const char* panelNames[6] = {"Spalte im Spielfeld", "Zeile im Spielfeld", "Ansicht", "Zeile im Quelltext",
                                 "Spalte im Quelltext", "Datei"};
    for (int i = 0; i < 6; ++i)
        SBarPanels[i]->setAccessibleName(QString::fromUtf8(panelNames[i]));

    lBoxErrors->setContextMenuPolicy(Qt::NoContextMenu);
    lBoxBreaks->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lBoxBreaks, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupBreaks->popup(lBoxBreaks->mapToGlobal(p)); });
}

void TfrmVexoIDE::setupEditor()
{
    QsciScintilla* ed = MemoCode;
    ed->setUtf8(true);
    SynGeneralSyn = new TVexoLexer(ed);
    SynGeneralSyn->setBaseFont(CourierNew(13));
    ed->setLexer(SynGeneralSyn);
    ed->setFont(CourierNew(13));
    ed->setPaper(Qt::white);
    ed->setCaretLineVisible(true);
    ed->setCaretLineBackgroundColor(QToolTip::palette().color(QPalette::ToolTipBase));
    ed->setTabWidth(3);
    ed->setIndentationsUseTabs(false);
    ed->setAutoIndent(true);
    ed->setTabIndents(true);
    ed->setBackspaceUnindents(false);
    ed->setFrameShape(QFrame::NoFrame);
    ed->setEolMode(QsciScintilla::EolUnix);
    // Scroll width follows the longest line; the caret may go past a line end.
    ed->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1);
    ed->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1);
    ed->SendScintilla(QsciScintilla::SCI_SETVIRTUALSPACEOPTIONS,
                      QsciScintilla::SCVS_RECTANGULARSELECTION | QsciScintilla::SCVS_USERACCESSIBLE);
    ed->SendScintilla(QsciScintilla::SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1);
    // Gutter: debugger images, then line numbers.
    ed->setMarginType(0, QsciScintilla::SymbolMargin);
    ed->setMarginWidth(0, 16);
    ed->setMarginSensitivity(0, true);
    ed->setMarginType(1, QsciScintilla::NumberMargin);
    ed->setMarginSensitivity(1, true);
    ed->setMarginMarkerMask(1, 0);
    ed->setMarginWidth(2, 0);
    ed->setMarginsBackgroundColor(palette().color(QPalette::Button));
    ed->setMarginsForegroundColor(QColor(128, 128, 255));
    ed->setMarginsFont(CourierNew(11));
    connect(ed, &QsciScintilla::linesChanged, this,
            [ed] { ed->setMarginWidth(1, QString("0").repeated(QString::number(ed->lines()).size() + 2)); });
    ed->setMarginWidth(1, "0000");
    connect(ed, &QsciScintilla::marginClicked, this,
            [this](int, int line, Qt::KeyboardModifiers) { MemoCodeGutterClick(line + 1); });
    connect(ed, &QsciScintilla::textChanged, this, &TfrmVexoIDE::MemoCodeChange);
    connect(ed, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { ShowCaretPosition(); });
    ed->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ed, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { EditorContextMenu(p); });
    ed->installEventFilter(this);
    ed->viewport()->installEventFilter(this);
    // The window's shortcuts win over the editor's own key bindings (Ctrl+L would cut a line,
    // Ctrl+D duplicate one).
    QSet<int> taken;
    for (QAction* a : actions())
        for (const QKeySequence& k : a->shortcuts())
            if (!k.isEmpty())
                taken.insert(k[0].toCombined());
    for (QsciCommand* cmd : ed->standardCommands()->commands()) {
        if (taken.contains(cmd->key()))
            cmd->setKey(0);
        if (taken.contains(cmd->alternateKey()))
            cmd->setAlternateKey(0);
    }
}

bool TfrmVexoIDE::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == MemoCode && e->type() == QEvent::Resize) {
        // In a low window the editor is not squeezed below the message panel: it gets at least half.
        // The splitter's own limits may refuse; then it is left as it is.
        const QList<int> sizes = SplitterMessages->sizes();
        if (sizes.size() == 2 && sizes[0] < 120 && sizes[1] > sizes[0] + 1 &&
            !SplitterMessages->property("balancing").toBool()) {
            const int total = sizes[0] + sizes[1];
            SplitterMessages->setProperty("balancing", true);
            SplitterMessages->setSizes({total - total / 2, total / 2});
            SplitterMessages->setProperty("balancing", false);
        }
    }
    if (obj == MemoCode->viewport() && FilesEvent(e))
        return true;
    if (obj == MemoCode || obj == MemoCode->viewport()) {
        // Until the file named on the command line is in the editor, keys wait for it: typed into
        // the empty editor they would be lost, or make it ask to save a text never seen.
        if (!startUpDone && !startUpFile.isEmpty() && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (earlyKeys.size() < kMaxEarlyKeys)
                earlyKeys.push_back({k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(),
                                     static_cast<quint16>(k->count())});
            return true;
        }
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // Any key or mouse activity ends the red marking after a jump.
            QTimer::singleShot(0, this, &TfrmVexoIDE::UpdateCaretStatus);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(obj, e);
}

void TfrmVexoIDE::FormCreate()
{
    firstshow = firstActivate = doSearch4Update = true;
    isNewVersion = false;
    QString words = "IF,ELSE,ELSEIF,ENDIF,WHILE,ENDWHILE,FUNCTION,ENDFUNCTION,DIV,OR,AND,NOT,REF";
    for (std::string_view t : vexo::TypeNames)
        words += "," + QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    SynGeneralSyn->setKeyWords(words);
    codebak.clear();
    // The functions the completion offers before the first parse: the language's and the sandbox's.
    catalogue = std::make_unique<vexo::TProgram>();
    sandbox()->AddFunctions(*catalogue);
    MemoCode->clear();
    FlattenPageControl(PctrlMsg);
    for (const char* name : {"BtStart", "BtStop", "BtPause", "BtStep", "BtStepOver", "BtStepOut", "BtStepBack", "BtCheck"}) {
        auto* b = findChild<QPushButton*>(name);
        auto* a = qobject_cast<QAction*>(b->property("boundAction").value<QObject*>());
        const QString caption =
            QString(a->text()).remove('&') + " " + a->shortcut().toString(QKeySequence::NativeText);
        b->setAccessibleName(caption);
        const int height = std::max(26, b->fontMetrics().height() + 10);
        if (a == AcStepOver || a == AcStepOut || a == AcStepBack) {
            // Only their icons: with captions the bar would take another row on a small screen, and
            // the menu and the tool bar name them.
            b->setToolTip(caption);
            b->setFixedSize(std::max(32, b->sizeHint().width()), height);
            continue;
        }
        b->setText(caption);
        // The design size, or what the caption needs in a larger font.
        b->setFixedSize(std::max(100, b->sizeHint().width()), height);
    }
    debugPlugin = new TVexoDebugSyneditPlugin(MemoCode);
    debugPlugin->setImages({GutterImage(0), GutterImage(1), GutterImage(2), GutterImage(3), GutterImage(4)});
    breakpointList = new TBreakpointList(lBoxBreaks, PctrlMsg, tsBreaks, debugPlugin, *session, this);
    breakpointList->ShowLine = [this](int line) { ShowListedLine(line); };
    debugPlugin->BreakPointsChanged = [this](TVexoDebugSyneditPlugin*) { breakpointList->Refresh(); };
    // While paused, a variable name under the resting mouse shows its value.
    connect(MemoCode, &QsciScintillaBase::SCN_DWELLSTART, this,
            [this](int pos, int x, int y) { VariableHover(pos, x, y); });
    debugPlugin->OnFormSpecialLineColor = [this](int line, bool& special, QColor& fore, QColor& back) {
        if (line == redMarkedLine) {
            special = true;
            back = ErrorLineBack();
            fore = QColor(255, 255, 255);
        }
    };
    vexo::SetMsgFallback([this](const std::string& text, vexo::TMsgKind kind) {
        const QString t = QString::fromStdString(text);
        if (kind == vexo::mkError)
            QMessageBox::critical(this, AppCaption(), t);
        else if (kind == vexo::mkWarning)
            QMessageBox::warning(this, AppCaption(), t);
        else
            QMessageBox::information(this, AppCaption(), t);
    });
    SetSpeed(100);
    UpdateRunActions();
    setupAccess();
    UpdateCaretStatus();
    UpdateCompletionList();
}

void TfrmVexoIDE::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (firstshow) {
        FormShow();
        firstshow = false;
        // Some platforms never report an activation (offscreen); the start-up work still runs.
        QTimer::singleShot(0, this, &TfrmVexoIDE::FormActivate);
    }
}

void TfrmVexoIDE::FormShow()
{
    ReadSettings();
    // The file the start-up loads: an example to open as a copy, else the first file named. From
    // now on keys wait for it.
    const QString example = CommandLineExample(StartArguments);
    const QString file = CommandLineFile(StartArguments, [](const QString& f) { return QFileInfo::exists(f); });
    startUpExample = QFileInfo::exists(example);
    startUpFile = startUpExample ? example : QFileInfo::exists(file) ? file : QString();
}

void TfrmVexoIDE::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !firstshow)
        FormActivate();
}

void TfrmVexoIDE::FormActivate()
{
    if (!firstActivate)
        return;
    firstActivate = false;
    // The splash stands in the client area for at least 1.2 s and until the update check is
    // done; the rest of the start-up follows once it is gone. The wait rides on a timer and the
    // check on a thread of its own, so the window stays live meanwhile.
    if (QWidget* splash = getSplash()) {
        splashFormerParent = splash->parentWidget();
        if (splash->parentWidget() != this)
            splash->setParent(this);
        splash->move((width() - splash->width()) / 2, (height() - splash->height()) / 3);
        splash->show();
        splash->raise();
        splashShown = splash;
    }
    splashClock.start();
    StartUpdateCheck();
    startUpTimer->start();
}

void TfrmVexoIDE::FinishStartUp()
{
    if (startUpExample)
        OpenExample(startUpFile);
    else if (!startUpFile.isEmpty())
        LoadCodeFile(startUpFile);
    if (MemoCode->text().isEmpty())
        ShowGreeting();
    // The learner can start typing at once; what was typed meanwhile goes into the text now there.
    MemoCode->setFocus(Qt::OtherFocusReason);
    startUpDone = true;
    const std::vector<TEarlyKey> keys = std::move(earlyKeys);
    earlyKeys.clear();
    for (const TEarlyKey& k : keys) {
        QKeyEvent e(k.type, k.key, k.modifiers, k.text, k.autoRepeat, k.count);
        QCoreApplication::sendEvent(MemoCode, &e);
    }
}

void TfrmVexoIDE::ShowNewVersion()
{
    if (isNewVersion && InfoBox)
        InfoBox(QMessageBox::Information, AppCaption(), "Es steht eine neue Version zum Download bereit.");
}

QString CommandLineExample(const QStringList& args)
{
    const QString option = "--beispiel=";
    for (int i = 1; i < args.size(); ++i)
        if (args[i].startsWith(option))
            return args[i].mid(option.size());
    return QString();
}

QString CommandLineFile(const QStringList& args, const std::function<bool(const QString&)>& exists)
{
    // Options start with "-"; "/" marks one only when no such file exists, since absolute paths
    // start with it here.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith('-') || (a.startsWith('/') && !exists(a)))
            continue;
        return a;
    }
    return QString();
}

void TfrmVexoIDE::closeEvent(QCloseEvent* e)
{
    // A program in progress is not ended by a slip of the hand; once the learner agrees it stops
    // before anything else, and unsaved text may still keep the window open.
    if (IsRunning() && !(ConfirmBox && ConfirmBox("Das Programm läuft noch. Beenden?"))) {
        e->ignore();
        return;
    }
    StopProgram();
    driver->Halt();
    if (!QuerySaveCode()) {
        e->ignore();
        return;
    }
    // Settings that cannot be written cost only the layout; the learner hears of it while the
    // window still stands (the destructor writes them again, silently).
    if (!WriteSettings() && ConfirmBox &&
        !ConfirmBox("Die Einstellungen lassen sich nicht in \"" + QDir::toNativeSeparators(SettingsFilePath()) +
                    "\" speichern; Fenster und Geschwindigkeit gelten beim nächsten Start wie zuvor. Trotzdem beenden?")) {
        e->ignore();
        return;
    }
    e->accept();
}

void TfrmVexoIDE::setAppCaption(const QString& caption)
{
    iAppCaption = caption;
    UpdateCaption(AcSaveCode && AcSaveCode->isEnabled());
}

QString TfrmVexoIDE::statusPanel(int i) const
{
    return (i >= 0 && i < 6) ? SBarPanels[i]->text() : QString();
}

void TfrmVexoIDE::setStatusPanel(int i, const QString& text)
{
    if (i >= 0 && i < 6)
        SBarPanels[i]->setText(text);
}

void TfrmVexoIDE::ShowCaretPosition()
{
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    // Line and column count from 1 for the user.
    const int l = line + 1, c = index + 1;
    if (l > 0 && c > 0) {
        setStatusPanel(3, QString::asprintf("Zeile %6d", l));
        setStatusPanel(4, QString::asprintf("Spalte %3d ", c));
    } else {
        setStatusPanel(3, QString());
        setStatusPanel(4, QString());
    }
}

void TfrmVexoIDE::UpdateCaretStatus()
{
    const bool hadRed = redMarkedLine != -1;
    redMarkedLine = -1;
    ShowCaretPosition();
    if (hadRed && debugPlugin)
        debugPlugin->Repaint();
}

void TfrmVexoIDE::MemoCodeChange()
{
    // A changed text has no history, no variables and no status message of a run: they were
    // those of the old one.
    if (!IsRunning())
        ForgetRun(false);
    const bool modified = IsCodeModified();
    AcSaveCode->setEnabled(modified);
    UpdateCaption(modified);
    UpdateCaretStatus();
}

std::vector<std::string> TfrmVexoIDE::CodeLines() const
{
    std::vector<std::string> lines;
    const int n = MemoCode->lines();
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        QString t = MemoCode->text(i);
        while (t.endsWith('\n') || t.endsWith('\r'))
            t.chop(1);
        lines.push_back(t.toStdString());
    }
    // The editor always shows one line more than a text ending in a line break has.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}
