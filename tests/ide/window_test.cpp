// The IDE window driven through its actions: layout, captions, run control, debugger views, the
// panels and the game view.
#include <QtTest>
#include <QDir>
#include <QStatusBar>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uBoardView.h"
#include "uIniFile.h"
#include "uVcSandbox.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {

// A counting loop: line 1 declares, lines 2-4 loop, line 5 ends.
const char* kLoop =
    "int i = 0;\n"
    "while (i < 3)\n"
    "   i = i + 1;\n"
    "endwhile\n"
    "setPoints(i);\n";

// Runs forever; its loop never ends on its own.
const char* kEndless =
    "int n = 0;\n"
    "while (true)\n"
    "   n = n + 1;\n"
    "   setPoints(n);\n"
    "endwhile\n";

}  // namespace

// Each test drives one fresh window: setCode() puts in a program, actions are triggered by name as
// a menu or key would do, and the outcome is read back from widgets found by object name, from the
// plugin's line markers and from the game object. Qt Test finds the private slots by itself and
// runs them in the order declared here. A slot ending in _data feeds rows to the slot of the same
// name, which then runs once per row.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // initTestCase() runs once before the first test; init() and cleanup() run around each test
    // function and each data row, so a table of rows builds a new window per row.
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndNames();
    void actionTable_data();
    void actionTable();
    void programBarAndMenus();
    void speed_data();
    void speed();
    void stepFromIdleAndRunToEnd();
    void breakpointOnFirstStatement();
    void breakpointAtTopSpeedAndPause();
    void parseFailureLeavesIdle();
    void raisedFaultEndsProgram();
    void pauseAtTopSpeedShowsTrueState();
    void delayIsKept_data();
    void delayIsKept();
    void breakpointPageAfterMessage();
    void menusByKeyboard();
    void editorHasKeysAfterStart();
    void titleNamesFile();
    void startShowsFreshBoard();
    void runTimeErrorListed();
    void parserErrorsAndWarnings();
    void messagesPage();
    void breakpointCommands();
    void breakpointsFollowEdits_data();
    void breakpointsFollowEdits();
    void lineColours();
    void boardFollowsInit();
    void virtualStoneOutline();
    void keysOnlyWhileRunning();
    void closeAsksWhileRunning();
    void caretStatus();
    void loadAndNew();
    void examplesOpenAsCopies();
    void newTextClearsTheOldRun_data();
    void newTextClearsTheOldRun();
    void startShowsTheMessagesPage();

private:
    // Replaces the whole editor text, without parsing or starting anything.
    void setCode(const QString& text);
    // Lets the event loop run until the window is idle again (or the time is up).
    bool waitIdle(int ms = 5000);
    // The action is dereferenced without a check, so the name must be one the window knows.
    bool enabled(const char* name) const { return w->action(name)->isEnabled(); }
    QStringList runActions() const;
    QListWidget* list(const char* name) const { return w->findChild<QListWidget*>(name); }
    QString pageCaption(const char* page) const;
    QStringList items(const char* name) const;

    // Owned by the test: created in init(), deleted and set to null in cleanup(). Closing the
    // window does not end its life, since closeAsksWhileRunning() shows it again after a close.
    TfrmBrixelBuilderIDE* w = nullptr;
    // Texts that reached FaultBox since init(). Tests compare its size to see how often a fault
    // was reported, or that none was.
    QStringList faults;
    // Lives as long as the test object, so files written here by one test are still there for the
    // next. The directory goes when the object is destroyed.
    QTemporaryDir appFolder;
};

void WindowTest::initTestCase()
{
    // The offscreen platform complains about every new top-level window; that is noise here.
    QuietOffscreenPlatform();
    // Settings of the test's own, without the update check; no test leaves its layout to the next.
    SetAppFolderForTests(appFolder.path());
}

// The four box callbacks stand in for modal dialogs, which would block the test with nobody to
// answer them. A test that cares about an answer puts its own callback in place of one of these.
void WindowTest::init()
{
    w = new TfrmBrixelBuilderIDE;
    faults.clear();
    w->FaultBox = [this](const QString& msg) { faults << msg; };
    // The two defaults differ: QuestionBox answers No, ConfirmBox agrees. closeAsksWhileRunning()
    // replaces the latter to try both answers.
    w->QuestionBox = [](const QString&) { return QMessageBox::No; };
    w->ConfirmBox = [](const QString&) { return true; };
    w->InfoBox = [](QMessageBox::Icon, const QString&, const QString&) {};
    QVERIFY(WriteTestSettings());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

// Runs after failed tests too, because a failing QVERIFY or QCOMPARE just returns from the slot.
// The window may therefore be deleted with its program still paused, as
// breakpointOnFirstStatement() leaves it even when it passes.
void WindowTest::cleanup()
{
    delete w;
    w = nullptr;
}

void WindowTest::setCode(const QString& text)
{
    w->editor()->setText(text);
}

bool WindowTest::waitIdle(int ms)
{
    // Idle here means ended or halted: a paused program still has IsRunning() true, but its run
    // flag is off. Callers that need to know which of the two happened check IsRunning()
    // afterwards. The return value is false if the time ran out, hence the QVERIFY around the
    // calls.
    return QTest::qWaitFor([this] { return !w->IsRunning() || !w->runFlag(); }, ms);
}

QStringList WindowTest::runActions() const
{
    QStringList on;
    // The order of this list is the order of the result, so tests can compare against a fixed
    // list. mid(2) drops the "Ac" prefix: "AcStart" becomes "Start".
    for (const char* n : {"AcStart", "AcStop", "AcPause", "AcStep", "AcParse"})
        if (w->action(n)->isEnabled())
            on << QString(n).mid(2);
    return on;
}

// Looks the page up by its widget, not by position, so the order of the tabs does not matter. The
// caption carries the entry count when there is one, as in "Fehler (2)".
QString WindowTest::pageCaption(const char* page) const
{
    auto* pc = w->findChild<QTabWidget*>("PctrlMsg");
    return pc->tabText(pc->indexOf(w->findChild<QWidget*>(page)));
}

// Copies the texts as they are now; call it again after an action to see the change.
QStringList WindowTest::items(const char* name) const
{
    QStringList out;
    QListWidget* lb = list(name);
    for (int i = 0; i < lb->count(); ++i)
        out << lb->item(i)->text();
    return out;
}

void WindowTest::layoutAndNames()
{
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder"));
    // These object names are what findChild() goes by throughout the tests. Renaming a widget
    // breaks the lookup at run time, not at compile time; the name is passed as the failure
    // message so the log tells which one is gone.
    for (const char* name : {"ToolBar", "PnDelay", "BtDelayMax", "TrackBar", "BtDelayMin", "PnClient", "PnLeft",
                             "SplitterLeft", "PnRight", "PnModule", "SplitterModule", "PnCodeVars", "lBoxCodeVars",
                             "PnTools", "MemoCode", "SplitterMessages", "PctrlMsg", "tsMsg",
                             "MemoLog", "tsErrors", "lBoxErrors", "tsBreaks", "lBoxBreaks", "SBar", "PnGrid", "dg",
                             "PnInput", "dgVorschau", "LLevel", "LPunkte", "LReihen", "cbVirtual", "PnSystem",
                             "ListBoxSystem", "LBoxSysVars", "lBoxSysVarsDesc"})
        QVERIFY2(w->findChild<QWidget*>(name), name);
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen"));
    QCOMPARE(pageCaption("tsErrors"), QString("Fehler"));
    QCOMPARE(pageCaption("tsBreaks"), QString("Haltepunkte"));
    QCOMPARE(w->statusPanel(2), QString("Code"));
    // The bar ends at 99 although SetSpeed() takes values up to 100; speed() checks how the two
    // meet.
    QCOMPARE(w->findChild<QSlider*>("TrackBar")->maximum(), 99);
    QCOMPARE(w->findChild<QTreeWidget*>("lBoxCodeVars")->columnWidth(0), 151);
    // The game view at start: 10 x 16 board, 4 x 4 preview, zero scores, the start values.
    QCOMPARE(w->board()->ColCount(), 10);
    QCOMPARE(w->board()->RowCount(), 16);
    QCOMPARE(w->previewGrid()->ColCount(), 4);
    for (const char* l : {"LLevel", "LPunkte", "LReihen"})
        QCOMPARE(w->findChild<QLabel*>(l)->text(), QString("0"));
    // Columns and rows stand at 0 here although the board already shows 10 x 16. They get real
    // values with a run: startShowsFreshBoard() expects "10" and "16" after the first Step. The
    // fifth row is the last key, the sixth the game clock.
    QCOMPARE(items("LBoxSysVars"), (QStringList{"0", "0", "0", "0", "kNone", "0"}));
    QCOMPARE(items("ListBoxSystem").value(4), QString("kLast   = "));
    QCOMPARE(w->getVersion(), std::string("2.0"));
}

void WindowTest::actionTable_data()
{
    // The order of the columns must match the order in which row() streams its values, and the
    // names must match the QFETCH calls in actionTable(); Qt Test checks both at run time only.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QKeySequence>("key");
    const QKeySequence none;
    // The key comes before the status in the parameters so that the status can be left out; it
    // then equals the tool tip. The streaming below puts them back into column order. AcCopy, for
    // example, has the tip "Kopieren" but a longer status text, while AcNew uses "Neu" for both.
    auto row = [](const char* n, const char* cat, const char* cap, const char* tip, const QKeySequence& k,
                  const char* status = nullptr) {
        QTest::newRow(n) << QString(n) << QString(cat) << QString::fromUtf8(cap) << QString::fromUtf8(tip)
                         << QString::fromUtf8(status ? status : tip) << k;
    };
    row("AcClose", "", "&Beenden", "Programm beenden", Qt::CTRL | Qt::Key_Q);
    row("AcNew", "Code", "&Neu", "Neu", Qt::CTRL | Qt::Key_N);
    row("AcLoadCode", "Code", "&Laden", "Lädt einen Quelltext", Qt::CTRL | Qt::Key_L);
    row("AcSaveCode", "Code", "&Speichern", "Speichert den Quelltext", Qt::CTRL | Qt::Key_S);
    row("AcSaveCodeAs", "Code", "Speichern &unter...", "Speichert den Quelltext unter", Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    row("AcHelp", "", "&Hilfe", "Hilfe", Qt::Key_F1);
    row("AcAbout", "", "&About...", "About...", none);
    row("AcFontPlus", "", "&Schrift +", "vergrößert die Schriftart im Editor", Qt::CTRL | Qt::Key_Plus);
    row("AcFontMinus", "", "S&chrift -", "verkleinert die Schriftart im Editor", Qt::CTRL | Qt::SHIFT | Qt::Key_Plus);
    row("AcStart", "Run", "&Start", "Startet die Programmausführung", Qt::Key_F5);
    row("AcStop", "Run", "St&op", "Stoppt die Programmausführung", Qt::Key_F8);
    row("AcPause", "Run", "&Pause", "Hält das Programm an", Qt::Key_F6);
    row("AcStep", "Run", "S&chritt", "Nächsten Befehl ausführen", Qt::Key_F7);
    row("AcParse", "Run", "P&arse", "Überprüft das Programm auf Korrektheit", Qt::Key_F9);
    row("AcFind", "", "&Suchen", "Suchen", Qt::CTRL | Qt::Key_F);
    row("AcFindNext", "", "&Nächsten Suchen", "Nächstes Vorkommen suchen", Qt::Key_F3);
    row("AcFindPrev", "", "&Vorigen Suchen", "Voriges Vorkommen suchen", Qt::SHIFT | Qt::Key_F3);
    row("AcFindReplace", "", "Suchen und &Ersetzen", "Suchen und Ersetzen", Qt::CTRL | Qt::Key_R);
    row("AcAddBreak", "", "Haltepunkt &hinzufügen", "Haltepunkt hinzufügen", none);
    row("AcRemoveBreak", "", "Haltepunkt ent&fernen", "Haltepunkt entfernen", none);
    row("AcDebugCode", "", "Debug Code laden", "Debug Code laden", Qt::CTRL | Qt::Key_D);
    row("AcDelayMin", "", "&Höchste Ausführungsgeschwindigkeit", "Höchste Ausführungsgeschwindigkeit", none);
    row("AcDelayMax", "", "&Niedrigste Ausführungsgeschwindigkeit", "Niedrigste Ausführungsgeschwindigkeit", none);
    row("AcCopy", "Edit", "&Kopieren", "Kopieren", Qt::CTRL | Qt::Key_C, "Auswahl in die Zwischenablage kopieren");
    row("AcPaste", "Edit", "&Einfügen", "Einfügen", Qt::CTRL | Qt::Key_V, "Inhalt der Zwischenablage einfügen");
    row("AcCut", "Edit", "&Ausschneiden", "Ausschneiden", Qt::CTRL | Qt::Key_X, "Auswahl in die Zwischenablage verschieben");
    row("AcSelectAll", "Edit", "Alles &markieren", "Alles markieren", Qt::CTRL | Qt::Key_A, "Gesamtes Dokument auswählen");
    row("AcEditorOptions", "", "&Editor - Optionen", "Optionen und Informationen zum Editor", none);
}

void WindowTest::actionTable()
{
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    QFETCH(QString, status);
    QFETCH(QKeySequence, key);
    QAction* a = w->action(name);
    // Stops the row here if the name is unknown, before the pointer is used.
    QVERIFY(a);
    QCOMPARE(a->property("category").toString(), category);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->toolTip(), tip);
    QCOMPARE(a->statusTip(), status);
    QCOMPARE(a->shortcut(), key);
}

void WindowTest::programBarAndMenus()
{
    // The button captions include the shortcut, so a changed key in actionTable_data() needs a
    // changed caption here as well.
    const QList<QPair<const char*, const char*>> buttons = {
        {"BtStart", "Start F5"}, {"BtStop", "Stop F8"}, {"BtPause", "Pause F6"}, {"BtStep", "Schritt F7"}, {"BtCheck", "Parse F9"}};
    for (const auto& [name, text] : buttons) {
        auto* b = w->findChild<QPushButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), QString(text));
        QCOMPARE(b->size(), QSize(100, 26));
    }
    QStringList titles;
    for (QAction* m : w->menuBar()->actions())
        titles << m->text();
    QCOMPARE(titles, (QStringList{"&Datei", "&Bearbeiten", "&Suchen", "&Ansicht", "&Programm", "&?"}));
    // The hidden debug menu's command still has its shortcut on the window.
    QVERIFY(w->actions().contains(w->action("AcDebugCode")));
    // This is the idle set that other tests compare with after a run has ended: Stop and Pause are
    // off, and Parse is offered.
    QCOMPARE(runActions(), (QStringList{"Start", "Step", "Parse"}));
    // Saving is off as long as the text is unchanged; loadAndNew() shows it coming on after an
    // edit.
    QVERIFY(!enabled("AcSaveCode"));
    for (const char* k : {"AcLeft", "AcRight", "AcDown", "AcRotate"})
        QVERIFY(!enabled(k));
}

void WindowTest::speed_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("byTrackBar");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("position");
    // The delay is (100 - speed) * 10 ms: 98 gives 20, 50 gives 500, 0 gives 1000. Position 99 of
    // the bar is the exception, as it counts as top speed with delay 0 instead of 10. Values
    // outside the range are clamped, so 150 acts like 100 and -5 like 0.
    QTest::newRow("top speed") << 100 << false << 0 << 99;
    QTest::newRow("track bar at its end is top speed") << 99 << true << 0 << 99;
    QTest::newRow("one short of the end") << 98 << true << 20 << 98;
    QTest::newRow("slowest") << 0 << false << 1000 << 0;
    QTest::newRow("above 100") << 150 << false << 0 << 99;
    QTest::newRow("negative") << -5 << false << 1000 << 0;
    QTest::newRow("middle by track bar") << 50 << true << 500 << 50;
}

void WindowTest::speed()
{
    QFETCH(int, speed);
    QFETCH(bool, byTrackBar);
    QFETCH(int, delay);
    QFETCH(int, position);
    auto* tb = w->findChild<QSlider*>("TrackBar");
    // Starts from a value that differs from the one under test. QSlider::setValue() emits no
    // change signal when the value stays the same, so the bar must really move for the window to
    // hear of it; and 37 is neither of the positions, 0 and 99, that the SetSpeed() rows expect.
    w->SetSpeed(byTrackBar ? 0 : 37);
    if (byTrackBar)
        tb->setValue(speed);
    else
        w->SetSpeed(speed);
    QCOMPARE(w->Delay(), delay);
    QCOMPARE(tb->value(), position);
}

void WindowTest::stepFromIdleAndRunToEnd()
{
    setCode(kLoop);
    w->action("AcStep")->trigger();
    // Paused on the first statement with nothing executed, editor read-only, no Return row.
    QVERIFY(w->IsRunning());
    // Lines are counted from 1 in the plugin, while the editor's own caret positions count from 0.
    QCOMPARE(w->plugin()->CurrentLine(), 1);
    QCOMPARE(runActions(), (QStringList{"Start", "Stop", "Step"}));
    QVERIFY(w->editor()->isReadOnly());
    QVERIFY(!VarColumn(w, 0).contains("Return"));
    w->action("AcStep")->trigger();
    QCOMPARE(VarColumn(w, 0), QStringList{"i"});
    QCOMPARE(VarColumn(w, 1), QStringList{"= 0"});
    QCOMPARE(w->plugin()->CurrentLine(), 2);
    QCOMPARE(w->plugin()->ShownImage(2), w->plugin()->ImgCurrentLine);
    QCOMPARE(w->plugin()->ShownImage(3), w->plugin()->ImgExecutable);
    QCOMPARE(w->plugin()->ShownImage(4), -1);
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    // Checked before the event loop runs again: the trigger returns with the program under way,
    // and waitIdle() then lets it go on to its end.
    QCOMPARE(runActions(), (QStringList{"Stop", "Pause"}));
    QVERIFY(waitIdle());
    QVERIFY(!w->IsRunning());
    QCOMPARE(runActions(), (QStringList{"Start", "Step", "Parse"}));
    QCOMPARE(w->plugin()->CurrentLine(), -1);
    QVERIFY(!w->editor()->isReadOnly());
    // The variables stay as the program left them, its return value below them.
    QCOMPARE(VarColumn(w, 0), (QStringList{"i", "Return"}));
    // The loop leaves i at 3, the first value for which i < 3 is false, and setPoints(i) carries
    // that 3 into the score label. A program that reaches its end has the return value 0.
    QCOMPARE(VarColumn(w, 1), (QStringList{"= 3", "= 0"}));
    QCOMPARE(w->findChild<QLabel*>("LPunkte")->text(), QString("3"));
}

void WindowTest::breakpointOnFirstStatement()
{
    setCode(kLoop);
    w->MemoCodeGutterClick(1);
    w->SetSpeed(100);
    // Start does not halt on the first line: it is reported before the run flag is set.
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QVERIFY(!w->IsRunning());
    // Step from idle halts there with nothing executed.
    w->action("AcStep")->trigger();
    QVERIFY(w->IsRunning());
    QCOMPARE(w->plugin()->CurrentLine(), 1);
    // Marker and breakpoint on one line share a combined image; neither hides the other.
    QCOMPARE(w->plugin()->ShownImage(1), w->plugin()->ImgCurrentBreakpoint);
    QVERIFY(VarColumn(w, 0).isEmpty());
}

void WindowTest::breakpointAtTopSpeedAndPause()
{
    setCode(kEndless);
    w->MemoCodeGutterClick(4);
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    // Halted before line 4, marker set even at top speed, breakpoint selected and shown.
    QVERIFY(w->IsRunning());
    QVERIFY(!w->runFlag());
    QCOMPARE(w->plugin()->CurrentLine(), 4);
    QCOMPARE(list("lBoxBreaks")->currentRow(), 0);
    QCOMPARE(w->findChild<QTabWidget*>("PctrlMsg")->currentWidget()->objectName(), QString("tsBreaks"));
    QCOMPARE(runActions(), (QStringList{"Start", "Stop", "Step"}));
    QCOMPARE(VarColumn(w, 1), QStringList{"= 1"});

    w->action("AcStop")->trigger();
    QVERIFY(waitIdle());
    QCOMPARE(runActions(), (QStringList{"Start", "Step", "Parse"}));
    // A stopped program keeps its variables in view, but its Return row has no value, unlike the
    // "= 0" of a program that ran to its end.
    QCOMPARE(VarColumn(w, 0), (QStringList{"n", "Return"}));
    QCOMPARE(VarColumn(w, 1), (QStringList{"= 1", "= "}));
}

// At top speed the window shows the game values and variables as they go, and a Pause shows the
// truth: the marker on the statement that executes next, the values the program holds now.
void WindowTest::pauseAtTopSpeedShowsTrueState()
{
    setCode("init(12, 20);\n"
            "int i = 0;\n"
            "while (true)\n"
            "   i = i + 1;\n"
            "endwhile\n");
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    // Lets the event loop run, so that the program makes progress and the window gets to refresh
    // its lists.
    QTest::qWait(150);
    QVERIFY(w->runFlag());
    // No marker on a line the program has long left.
    QCOMPARE(w->plugin()->CurrentLine(), -1);
    QCOMPARE(items("LBoxSysVars").mid(0, 2), (QStringList{"12", "20"}));
    // The shown value must change while the program runs on. Waiting for any difference avoids
    // guessing how far the count has come.
    const QString seen = VarColumn(w, 1).value(0);
    QTRY_VERIFY(VarColumn(w, 1).value(0) != seen);

    w->action("AcPause")->trigger();
    QVERIFY(waitIdle());
    QVERIFY(w->IsRunning());
    // The value of i as the program holds it.
    auto valueOfI = [&] {
        std::vector<vexo::TVarView> vars;
        w->program()->Variables(vars);
        for (const auto& v : vars)
            if (v.name == "i")
                return QString::fromStdString(v.value);
        return QString("(keine Variable i)");
    };
    QCOMPARE(VarColumn(w, 1), QStringList{"= " + valueOfI()});
    // Only the first four rows are compared; the last key and the running clock are left out.
    QCOMPARE(items("LBoxSysVars").mid(0, 4), (QStringList{"12", "20", "0", "0"}));
    // The marker stands where the program goes on: stepping executes exactly that statement.
    const int marked = w->plugin()->CurrentLine();
    QVERIFY(marked == 3 || marked == 4);
    const long long before = valueOfI().toLongLong();
    w->action("AcStep")->trigger();
    const long long after = valueOfI().toLongLong();
    QCOMPARE(after, marked == 4 ? before + 1 : before);
    QCOMPARE(w->plugin()->CurrentLine(), marked == 4 ? 3 : 4);
    QCOMPARE(VarColumn(w, 1), QStringList{"= " + QString::number(after)});
}

// The wait between two statements is the delay the track bar shows, to within a few milliseconds.
void WindowTest::delayIsKept_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("delay");
    QTest::newRow("20 ms") << 98 << 20;
    QTest::newRow("40 ms") << 96 << 40;
    QTest::newRow("100 ms") << 90 << 100;
}

void WindowTest::delayIsKept()
{
    QFETCH(int, speed);
    QFETCH(int, delay);
    setCode(kEndless);
    w->SetSpeed(speed);
    // Confirms that speed and expected delay in the row belong together before any time is
    // measured.
    QCOMPARE(w->Delay(), delay);
    w->action("AcStart")->trigger();
    QVERIFY(w->IsRunning());
    // The time between two line reports is one wait plus one statement.
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    // Wraps the window's own line callback instead of replacing it: the original is moved out and
    // called after the time is taken, so the window goes on following the program as usual while
    // the stamps are collected.
    auto report = std::move(w->program()->OnLineNumber);
    w->program()->OnLineNumber = [&](vexo::TProgram* p, int ind) {
        stamps.push_back(clock.elapsed());
        report(p, ind);
    };
    // The limit grows with the delay: twelve reports at 20 ms get 240 + 5000 ms, which leaves room
    // for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(stamps.size() >= 12, 12 * delay + 5000);
    w->action("AcStop")->trigger();
    std::vector<qint64> gaps;
    // Starting at 2 leaves out the gap between the first two reports, so twelve stamps give ten
    // gaps.
    for (size_t k = 2; k < stamps.size(); ++k)
        gaps.push_back(stamps[k] - stamps[k - 1]);
    std::sort(gaps.begin(), gaps.end());
    // The median is taken so that a few late reports on a busy machine do not fail the test, as
    // they would with a mean or a maximum.
    const qint64 median = gaps[gaps.size() / 2];
    // For a delay of 20 ms the median may lie between 19 and 35 ms. The 1 ms below is needed
    // because elapsed() gives whole milliseconds, so a difference of two stamps can come out one
    // too small.
    QVERIFY2(median >= delay - 1 && median <= delay + 15, qPrintable(QString("median %1 ms").arg(median)));
}

// A breakpoint's page stays in front even when the program wrote a message just before.
void WindowTest::breakpointPageAfterMessage()
{
    setCode("message(\"vorher\");\nint i = 1;\n");
    w->MemoCodeGutterClick(2);
    // Tried without a wait between statements and with one of 100 ms, as the order of the two page
    // changes could differ between the two ways of running.
    for (int speed : {100, 90}) {
        w->SetSpeed(speed);
        w->action("AcStart")->trigger();
        QVERIFY(waitIdle());
        QVERIFY(w->IsRunning());
        QCOMPARE(w->plugin()->CurrentLine(), 2);
        // Exactly one "vorher" in the second round as well: a new start empties the log of the run
        // before.
        QCOMPARE(w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText(), QString("vorher"));
        QCOMPARE(w->findChild<QTabWidget*>("PctrlMsg")->currentWidget()->objectName(), QString("tsBreaks"));
        QCOMPARE(list("lBoxBreaks")->currentRow(), 0);
        w->action("AcStop")->trigger();
    }
}

void WindowTest::parseFailureLeavesIdle()
{
    setCode("int i = ;\n");
    w->action("AcStart")->trigger();
    // No waiting is needed, since parsing happens within the trigger and a failed parse starts
    // nothing.
    QVERIFY(!w->IsRunning());
    QVERIFY(!w->runFlag());
    QCOMPARE(runActions(), (QStringList{"Start", "Step", "Parse"}));
    QVERIFY(list("lBoxErrors")->count() > 0);
    // Parser entries read "Fehler: Zeile 1 : ...", run-time entries "Fehler in Zeile 3: ...". The
    // tests rely on both forms.
    QVERIFY(items("lBoxErrors").first().startsWith("Fehler: Zeile 1 : "));
    QCOMPARE(w->findChild<QTabWidget*>("PctrlMsg")->currentWidget()->objectName(), QString("tsErrors"));
}

// A fault ends the program like a run-time error: idle, the faulting line red, the values of the
// moment kept in view; the next Start starts afresh.
void WindowTest::raisedFaultEndsProgram()
{
    setCode("int a = 0;\nint b = 1;\nb = b div a;\nb = 7;\n");
    for (int round = 1; round <= 2; ++round) {
        w->SetSpeed(round == 1 ? 100 : 90);
        w->action("AcStart")->trigger();
        // waitIdle() would not do here, as it also accepts a halted program; after a fault the run
        // must be over.
        QVERIFY(QTest::qWaitFor([this] { return !w->IsRunning(); }, 5000));
        // One report per run: the count goes up by one each round, while the error list holds a
        // single entry because the new start cleared the old one.
        QCOMPARE(faults.size(), round);
        QVERIFY(!w->runFlag());
        QCOMPARE(items("lBoxErrors"), QStringList{"Fehler in Zeile 3: " + faults.last()});
        QCOMPARE(runActions(), (QStringList{"Start", "Step", "Parse"}));
        QVERIFY(!w->editor()->isReadOnly());
        QCOMPARE(w->plugin()->CurrentLine(), -1);
        QCOMPARE(w->RedMarkedLine(), 3);
        QCOMPARE(VarColumn(w, 0), (QStringList{"a", "b", "Return"}));
        QCOMPARE(VarColumn(w, 1), (QStringList{"= 0", "= 1", "= "}));
    }
    // Step from there starts afresh too, on the first statement.
    w->action("AcStep")->trigger();
    QVERIFY(w->IsRunning());
    QCOMPARE(w->plugin()->CurrentLine(), 1);
    QVERIFY(VarColumn(w, 0).isEmpty());
    w->action("AcStop")->trigger();
}

void WindowTest::runTimeErrorListed()
{
    setCode("int a = 1;\n\n\n\na = 2;\n");
    w->action("AcStep")->trigger();
    w->program()->Error(4, "kaputt");
    QCOMPARE(items("lBoxErrors"), QStringList{"Fehler in Zeile 5: kaputt"});
    QCOMPARE(pageCaption("tsErrors"), QString("Fehler (1)"));
    w->action("AcStep")->trigger();
    QVERIFY(!w->IsRunning());
    // A run-time entry jumps to its line like a parser's, and the editor takes the keys.
    QApplication::setActiveWindow(w);
    list("lBoxErrors")->setFocus();
    list("lBoxErrors")->setCurrentRow(0);
    QTest::keyClick(list("lBoxErrors"), Qt::Key_Return);
    QCOMPARE(w->RedMarkedLine(), 5);
    int line = 0, col = 0;
    w->editor()->getCursorPosition(&line, &col);
    QCOMPARE(line, 4);
    QTRY_VERIFY(w->editor()->hasFocus());
}

void WindowTest::parserErrorsAndWarnings()
{
    setCode("int a = ;\nwhile (true)\nendwhile x\nint b = ;\n");
    QVERIFY(!w->ParseCode());
    const QStringList errs = items("lBoxErrors");
    QVERIFY(errs.size() >= 3);
    QVERIFY(errs.first().startsWith("Fehler: Zeile 1"));
    QVERIFY(errs.last().startsWith("Warnung: Zeile 3"));
    QCOMPARE(pageCaption("tsErrors"), QString("Fehler (%1)").arg(errs.size()));
    // Double-click jumps to the line and marks it red until the next activity in the editor.
    QApplication::setActiveWindow(w);
    QListWidget* errors = list("lBoxErrors");
    errors->setFocus();
    errors->setCurrentRow(errs.size() - 1);
    const QPoint at = errors->visualItemRect(errors->item(errs.size() - 1)).center();
    // A real double-click sends a press and a release before the double-click event; the list gets
    // the same sequence here.
    QTest::mousePress(errors->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(errors->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(errors->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(w->RedMarkedLine(), 3);
    int line = 0, col = 0;
    w->editor()->getCursorPosition(&line, &col);
    QCOMPARE(line, 2);
    // The keys go to the editor now, not to the list.
    QTRY_VERIFY(w->editor()->hasFocus());
    // The jump does not change the selection, so the user can still see which entry it came from.
    QCOMPARE(errors->currentRow(), errs.size() - 1);
    QColor fore, back;
    // ShownColors() returns whether the line has colours of its own and fills in both by
    // reference; they are worth reading only after a true result.
    QVERIFY(w->plugin()->ShownColors(3, fore, back));
    QCOMPARE(back, QColor(255, 0, 0));
    QCOMPARE(fore, QColor(255, 255, 255));
    QTest::mouseClick(w->editor()->viewport(), Qt::LeftButton, {}, QPoint(60, 5));
    QTRY_COMPARE(w->RedMarkedLine(), -1);
    QTRY_VERIFY(!w->plugin()->ShownColors(3, fore, back));
    // A new parse starts both lists afresh; a clean one says so in the list's only line.
    setCode("int a = 1;\n");
    QVERIFY(w->ParseCode());
    QCOMPARE(items("lBoxErrors"), QStringList{"Keine Fehler gefunden."});
    QCOMPARE(pageCaption("tsErrors"), QString("Fehler"));
}

void WindowTest::messagesPage()
{
    setCode("message(\"eins\");\nmessage(\"zwei\");\ninit(0, 5);\n");
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    // The warning about init(0, 5) goes to the same log as the program's own messages, so the
    // caption counts three and not two. It does not end the run.
    QCOMPARE(w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText(),
             QString::fromUtf8("eins\nzwei\nWarnung: Funktion init: Parameter cols muss größer 0 sein!"));
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen (3)"));
    QCOMPARE(w->findChild<QTabWidget*>("PctrlMsg")->currentWidget()->objectName(), QString("tsMsg"));
    // A parse on its own also empties the log and takes the count off the caption.
    w->ParseCode();
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen"));
    QVERIFY(w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText().isEmpty());
}

void WindowTest::breakpointCommands()
{
    setCode("int a = 1;\na = 2;\na = 3;\n");
    w->editor()->setCursorPosition(1, 0);
    w->action("AcAddBreak")->trigger();
    w->action("AcAddBreak")->trigger();
    QCOMPARE(items("lBoxBreaks"), QStringList{"Zeile 2"});
    QCOMPARE(pageCaption("tsBreaks"), QString("Haltepunkte (1)"));
    // A click into the gutter toggles the line's breakpoint.
    const int lineHeight = w->editor()->textHeight(0);
    // The y value is the middle of the third line: two full line heights plus half of one.
    QTest::mouseClick(w->editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 2 * lineHeight + lineHeight / 2));
    QCOMPARE(items("lBoxBreaks"), (QStringList{"Zeile 2", "Zeile 3"}));
    QCOMPARE(pageCaption("tsBreaks"), QString("Haltepunkte (2)"));
    // With the list focused and nothing selected, the caret line's breakpoint goes.
    list("lBoxBreaks")->setCurrentRow(-1);
    list("lBoxBreaks")->setFocus();
    w->action("AcRemoveBreak")->trigger();
    QCOMPARE(items("lBoxBreaks"), QStringList{"Zeile 3"});
    // With an entry selected, that one goes.
    w->MemoCodeGutterClick(1);
    list("lBoxBreaks")->setCurrentRow(1);
    list("lBoxBreaks")->setFocus();
    w->action("AcRemoveBreak")->trigger();
    QCOMPARE(items("lBoxBreaks"), QStringList{"Zeile 3"});
    // Double-click marks the line red and jumps there.
    list("lBoxBreaks")->setCurrentRow(0);
    w->lBoxBreaksDblClick();
    QCOMPARE(w->RedMarkedLine(), 3);
    int line = 0, col = 0;
    w->editor()->getCursorPosition(&line, &col);
    QCOMPARE(line, 2);
    w->MemoCodeGutterClick(3);
    QCOMPARE(pageCaption("tsBreaks"), QString("Haltepunkte"));
    QCOMPARE(w->plugin()->ShownImage(3), -1);
}

// Edits at a line, start or middle, with breakpoints on lines 2, 3 and 5 of six lines.
void WindowTest::breakpointsFollowEdits_data()
{
    // Line and index count from 0, the expected entries from 1. A row either inserts text or
    // deletes characters: deleteChars is used only when insert is empty.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<int>("deleteChars");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("new line above moves it down") << 1 << 0 << "x;\n" << 0 << QStringList{"Zeile 3", "Zeile 4", "Zeile 6"};
    QTest::newRow("line break at a line end") << 0 << 6 << "\n" << 0 << QStringList{"Zeile 3", "Zeile 4", "Zeile 6"};
    QTest::newRow("line break inside keeps the line") << 1 << 2 << "\n" << 0 << QStringList{"Zeile 2", "Zeile 4", "Zeile 6"};
    QTest::newRow("deleting a whole line drops its breakpoint") << 2 << 0 << "" << 7
                                                                << QStringList{"Zeile 2", "Zeile 4"};
    QTest::newRow("joining lines drops the joined one") << 1 << 6 << "" << 1 << QStringList{"Zeile 2", "Zeile 4"};
    QTest::newRow("deleting two lines never merges two") << 1 << 0 << "" << 14 << QStringList{"Zeile 3"};
}

void WindowTest::breakpointsFollowEdits()
{
    QFETCH(int, line);
    QFETCH(int, index);
    QFETCH(QString, insert);
    QFETCH(int, deleteChars);
    QFETCH(QStringList, expected);
    setCode("a = 1;\nb = 2;\nc = 3;\nd = 4;\ne = 5;\nf = 6;\n");
    for (int l : {2, 3, 5})
        w->MemoCodeGutterClick(l);
    QsciScintilla* ed = w->editor();
    if (!insert.isEmpty()) {
        ed->insertAt(insert, line, index);
    } else {
        const int pos = ed->positionFromLineIndex(line, index);
        // Sent straight to Scintilla as one deletion, without touching the selection. The message
        // counts bytes, which are the same as characters here because the text is plain ASCII.
        ed->SendScintilla(QsciScintilla::SCI_DELETERANGE, pos, deleteChars);
    }
    QCOMPARE(items("lBoxBreaks"), expected);
    QCOMPARE(pageCaption("tsBreaks"), QString("Haltepunkte (%1)").arg(expected.size()));
}

void WindowTest::lineColours()
{
    setCode(kLoop);
    w->MemoCodeGutterClick(3);
    w->MemoCodeGutterClick(4);
    w->SetSpeed(50);
    w->action("AcStep")->trigger();
    QColor fore, back;
    QTRY_VERIFY(w->plugin()->ShownColors(1, fore, back));
    QCOMPARE(back, QColor(0, 0, 255));
    QCOMPARE(fore, QColor(255, 255, 255));
    QVERIFY(w->plugin()->ShownColors(3, fore, back));
    QCOMPARE(back, QColor(0, 255, 255));
    QCOMPARE(fore, QColor(0, 0, 0));
    QCOMPARE(w->plugin()->ShownImage(3), w->plugin()->ImgExecutableBreakpoint);
    // A breakpoint where no statement stands shows the plain image.
    QCOMPARE(w->plugin()->ShownImage(4), w->plugin()->ImgBreakpoint);
    QVERIFY(!w->plugin()->ShownColors(2, fore, back));
    // On a line that is both, the current line's colours win.
    w->MemoCodeGutterClick(1);
    QVERIFY(w->plugin()->ShownColors(1, fore, back));
    QCOMPARE(back, QColor(0, 0, 255));
    QCOMPARE(w->plugin()->ShownImage(1), w->plugin()->ImgCurrentBreakpoint);
}

void WindowTest::boardFollowsInit()
{
    setCode("init(20, 30);\nnextStone();\nnextStone();\n");
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QCOMPARE(w->board()->ColCount(), 20);
    QCOMPARE(w->board()->RowCount(), 30);
    const int cell = w->board()->DefaultColWidth();
    QCOMPARE(w->board()->DefaultRowHeight(), cell);
    // Cells are square, and the tighter direction decides, in whole pixels. A board of 400 x 540
    // pixels with 20 x 30 cells gives min(20, 18) = 18.
    QCOMPARE(cell, std::min(w->board()->width() / 20, w->board()->height() / 30));
    // Growing the window grows the cells.
    w->resize(w->width() + 200, w->height() + 300);
    QTRY_VERIFY(w->board()->DefaultColWidth() >= cell);
    QCOMPARE(w->board()->DefaultColWidth(), std::min(w->board()->width() / 20, w->board()->height() / 30));
    // Mouse over a cell: status panels and the framed cell follow; off the board the frame goes.
    w->dgMouseMove(w->board()->CellRect(3, 5).center());
    QCOMPARE(w->statusPanel(0), QString("Spalte 3"));
    QCOMPARE(w->statusPanel(1), QString("Zeile 5"));
    QCOMPARE(w->board()->Selection(), QPoint(3, 5));
    w->dgMouseMove(QPoint(-5, -5));
    QCOMPARE(w->board()->Selection(), QPoint(-1, -1));
    // Leaving the board removes the frame only; the panel keeps the last cell's text.
    QCOMPARE(w->statusPanel(0), QString("Spalte 3"));
}

void WindowTest::virtualStoneOutline()
{
    setCode("init(10, 16);\nnextStone();\nnextStone();\nactionLeft();\n");
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    vexo::TSandboxBrixel* sb = w->game();
    // A cell of the virtual stone that the falling stone does not cover.
    QPoint cell(-1, -1);
    // The break leaves just the inner loop; the outer one ends through its own test on cell.x().
    // If no such cell exists, x stays -1 and the check below fails instead of looking at a wrong
    // pixel.
    for (int r = 0; r < 16 && cell.x() < 0; ++r)
        for (int c = 0; c < 10; ++c)
            if (sb->vStone.isStone(c, r) && !sb->Stone.isStone(c, r)) {
                cell = {c, r};
                break;
            }
    QVERIFY(cell.x() >= 0);
    const QRect r = w->board()->CellRect(cell.x(), cell.y());
    // Paints the board anew on each call, so the same lambda shows the state before and after the
    // box is ticked. The corner lies on the outline and the centre inside it, which must stay
    // white because the stone is drawn as a frame.
    auto corner = [&] { return QColor(w->board()->grab().toImage().pixel(r.topLeft())); };
    QCOMPARE(corner(), QColor(Qt::white));
    w->findChild<QCheckBox*>("cbVirtual")->setChecked(true);
    QCOMPARE(corner(), QColor(Qt::black));
    QCOMPARE(QColor(w->board()->grab().toImage().pixel(r.center())), QColor(Qt::white));
}

void WindowTest::keysOnlyWhileRunning()
{
    vexo::TSandboxBrixel* sb = w->game();
    // Puts the last key into a known state, so that a key reaching the game shows as a change.
    sb->PressKey(vexo::kNone);
    QVERIFY(!enabled("AcLeft"));
    w->action("AcLeft")->trigger();
    QCOMPARE(sb->LastKey(), vexo::kNone);
    setCode(kEndless);
    // Idle, the arrow key belongs to the editor; running, it goes to the game.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->editor()->setFocus();
    w->editor()->setCursorPosition(1, 3);
    // The caret moves from column 3 to 2 and the game's last key stays kNone: the editor alone
    // took the key.
    QTest::keyClick(w->editor(), Qt::Key_Left);
    int line = 0, col = 0;
    w->editor()->getCursorPosition(&line, &col);
    QCOMPARE(col, 2);
    QCOMPARE(sb->LastKey(), vexo::kNone);
    // A window shortcut that the editor also knows goes to the window (the editor would
    // duplicate the line).
    const QString text = w->editor()->text();
    QTest::keyClick(w->editor(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(w->editor()->text(), text);
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QTest::keyClick(w->editor(), Qt::Key_Up);
    QCOMPARE(sb->LastKey(), vexo::kRotate);
    // Stops and resumes first, so the key actions below are tried in a continued run and not just
    // in a fresh one.
    w->action("AcPause")->trigger();
    w->action("AcStart")->trigger();
    const QList<QPair<const char*, vexo::TKey>> keys = {
        {"AcLeft", vexo::kLeft}, {"AcRight", vexo::kRight}, {"AcDown", vexo::kDown}, {"AcRotate", vexo::kRotate}};
    for (const auto& [name, key] : keys) {
        QVERIFY(enabled(name));
        w->action(name)->trigger();
        QCOMPARE(sb->LastKey(), key);
    }
    // Paused still counts as running.
    w->action("AcPause")->trigger();
    QVERIFY(enabled("AcLeft"));
    w->action("AcStop")->trigger();
    QVERIFY(!enabled("AcLeft"));
}

void WindowTest::closeAsksWhileRunning()
{
    setCode(kEndless);
    w->SetSpeed(100);
    QStringList asked;
    bool answer = false;
    // The answer is read at the time of the call, so changing the variable between two closes
    // changes what the window is told. The texts are collected to count how often it asked.
    w->ConfirmBox = [&](const QString& text) {
        asked << text;
        return answer;
    };
    w->action("AcStart")->trigger();
    QTest::qWait(30);
    QVERIFY(w->IsRunning());
    // "Nein" keeps the window and the run.
    QVERIFY(!w->close());
    QCOMPARE(asked, QStringList{QString::fromUtf8("Das Programm läuft noch. Beenden?")});
    QVERIFY(w->IsRunning() && w->runFlag());
    answer = true;
    // Agreeing ends the program as well as closing the window.
    QVERIFY(w->close());
    QVERIFY(!w->IsRunning());
    QCOMPARE(asked.size(), 2);
    QTest::qWait(30);
    // An idle window closes without the question.
    w->show();
    QVERIFY(w->close());
    QCOMPARE(asked.size(), 2);
}

// Every menu and every item in it has an accelerator of its own, and the keys reach them from
// the editor: Alt+letter opens a menu, F10 the menu bar.
void WindowTest::menusByKeyboard()
{
    // Gives the letter after the first '&' in lower case, "S&chritt" becoming 'c', since
    // accelerators ignore case. A text without '&', or with it as its last character, gives a null
    // character, which the checks below reject.
    auto mnemonic = [](const QString& text) {
        const qsizetype at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    QSet<QChar> bar;
    for (QAction* top : w->menuBar()->actions()) {
        const QChar key = mnemonic(top->text());
        QVERIFY2(!key.isNull() && !bar.contains(key), qPrintable(top->text()));
        bar.insert(key);
        // Started anew for each menu: letters must differ within one menu, but two menus may use
        // the same one.
        QSet<QChar> inMenu;
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator())
                continue;
            const QChar k = mnemonic(a->text());
            QVERIFY2(!k.isNull() && !inMenu.contains(k), qPrintable(top->text() + " / " + a->text()));
            inMenu.insert(k);
        }
    }
    setCode("int a = 1;\n");
    QApplication::setActiveWindow(w);
    w->editor()->setFocus();
    QTRY_VERIFY(w->editor()->hasFocus());
    // Alt+D belongs to "&Datei". The text is compared afterwards because the editor, which has the
    // focus, must not take the key as input.
    QTest::keyClick(w->editor(), Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() == w->menuBar()->findChild<QMenu*>("MIFile"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QCOMPARE(w->editor()->text(), QString("int a = 1;\n"));
    // The popup has to be gone before F10 is tried, as an open menu would take the key itself.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    w->editor()->setFocus();
    QTest::keyClick(w->editor(), Qt::Key_F10);
    QTRY_COMPARE(w->menuBar()->activeAction(), w->menuBar()->actions().first());
    QCOMPARE(w->editor()->text(), QString("int a = 1;\n"));
}

// A learner can type at once: the editor has the keys when the start-up is over.
void WindowTest::editorHasKeysAfterStart()
{
    // The start-up goes on after init() has shown the window, so the test waits for its end before
    // looking at the focus.
    QTRY_VERIFY(w->StartUpDone());
    QApplication::setActiveWindow(w);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->editor()));
}

void WindowTest::titleNamesFile()
{
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder"));
    w->editor()->setText("int a = 1;\n");
    // A text without a file is called "Unbenannt", and the star marks unsaved changes. An empty
    // new window shows neither, just the product's name.
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder - Unbenannt*"));
    QTemporaryDir dir;
    const QString path = dir.filePath("spiel.bxc");
    // Stands in for the file dialog, which the first save needs because the text has no file name
    // yet.
    w->SaveDialog = [path](const QString&, const QString&) { return path; };
    w->action("AcSaveCode")->trigger();
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder - spiel.bxc"));
    w->editor()->append("a = 2;\n");
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder - spiel.bxc*"));
    w->action("AcSaveCode")->trigger();
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder - spiel.bxc"));
    w->action("AcNew")->trigger();
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder"));
    QVERIFY(w->LoadCodeFile(path));
    QCOMPARE(w->windowTitle(), QString("BrixelBuilder - spiel.bxc"));
    // The message boxes keep the product's name.
    QCOMPARE(w->AppCaption(), QString("BrixelBuilder"));
}

// A run starts on the standard empty board; what the last game left is gone. A new text has no
// executable-line marks.
void WindowTest::startShowsFreshBoard()
{
    setCode("init(20, 30);\nsetPoints(5);\nnextStone();\nnextStone();\n");
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QCOMPARE(w->board()->ColCount(), 20);
    // Reports whether any cell in the given area belongs to the stone. It is used before the
    // second run to prove that there is something to clear, and after it to prove that it is gone.
    auto anyStone = [](const vexo::TStone& s, int cols, int rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (s.isStone(c, r))
                    return true;
        return false;
    };
    QVERIFY(anyStone(w->game()->Stone, 20, 30) && anyStone(w->game()->preview, 4, 4));
    setCode("int i = 0;\nwhile (true)\n   i = i + 1;\nendwhile\n");
    w->action("AcStep")->trigger();
    QCOMPARE(w->board()->ColCount(), 10);
    QCOMPARE(w->board()->RowCount(), 16);
    QCOMPARE(w->game()->Field.ColCount(), 10);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 10; ++c)
            QCOMPARE(w->game()->Field.GetCell(c, r)->Color, vexo::clWhite);
    // The stone is searched over the old 20 x 30 area, so remains outside the new 10 x 16 board
    // would be found as well.
    QVERIFY(!anyStone(w->game()->Stone, 20, 30) && !anyStone(w->game()->preview, 4, 4));
    QCOMPARE(w->findChild<QLabel*>("LPunkte")->text(), QString("0"));
    QCOMPARE(items("LBoxSysVars").mid(0, 2), (QStringList{"10", "16"}));
    // The game clock starts with the run, as it does for the headless runner.
    QVERIFY(items("LBoxSysVars").value(5).toInt() < 5000);
    w->action("AcStop")->trigger();
    // The marks of executable lines outlast the stop; they go when the text is replaced by a new
    // one.
    QCOMPARE(w->plugin()->ShownImage(2), w->plugin()->ImgExecutable);
    w->action("AcNew")->trigger();
    QCOMPARE(w->plugin()->ShownImage(1), -1);
}

void WindowTest::caretStatus()
{
    setCode("int a = 1;\nint bb = 22;\n");
    w->editor()->setCursorPosition(1, 4);
    QTRY_COMPARE(w->statusPanel(3), QString("Zeile      2"));
    QCOMPARE(w->statusPanel(4), QString("Spalte   5 "));
}

void WindowTest::loadAndNew()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("spiel.bxc");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Written as raw UTF-8 bytes with Windows line ends. CodeLines() must give the same bytes back
    // without any "\r", and the final line end must not add an empty line.
    f.write("// Gr\xc3\xbc\xc3\x9f\r\nint a = 1;\r\n");
    f.close();
    QVERIFY(w->LoadCodeFile(path));
    QCOMPARE(w->CodeLines(), (std::vector<std::string>{"// Gr\xc3\xbc\xc3\x9f", "int a = 1;"}));
    QCOMPARE(w->statusPanel(5), path);
    QVERIFY(!enabled("AcSaveCode"));
    // The "\n" in front starts a third line; without it the text would be joined to the second.
    w->editor()->append("\na = 2;");
    QVERIFY(enabled("AcSaveCode"));
    // A file that does not exist leaves the editor alone.
    const std::vector<std::string> edited = w->CodeLines();
    QCOMPARE(edited.size(), size_t(3));
    QVERIFY(!w->LoadCodeFile(dir.filePath("fehlt.bxc")));
    // A missing file is reported through the return value alone, with no fault box.
    QCOMPARE(faults.size(), 0);
    QCOMPARE(w->CodeLines(), edited);
    w->action("AcNew")->trigger();
    QCOMPARE(w->editor()->text(), QString());
    QCOMPARE(w->statusPanel(5), QString());
}

// An example opens as a copy: same text, no file name, so saving asks for one and the original
// stays as it was.
void WindowTest::examplesOpenAsCopies()
{
    QDir(appFolder.path()).mkpath("Code");
    const QString example = appFolder.path() + "/Code/demo.bxc";
    QFile f(example);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("int a = 1;\n");
    f.close();
    auto* menu = w->menuBar()->findChild<QMenu*>("MIExamples");
    QVERIFY(menu);
    // The example was written after the window was built, so the menu is filled again to pick it
    // up.
    w->FillExamplesMenu();
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toString() == "demo.bxc")
            entry = a;
    QVERIFY(entry);
    QCOMPARE(entry->text(), QString("&1 demo.bxc"));
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(w->CodeLines(), (std::vector<std::string>{"int a = 1;"}));
    QCOMPARE(w->CodeFileName(), QString());
    QVERIFY(!enabled("AcSaveCode"));
    w->editor()->append("\na = 2;");
    int asked = 0;
    // Returns no path, as a cancelled dialog does. One call shows that the copy had no file of its
    // own to be saved to, and the file read back below is unchanged.
    w->SaveDialog = [&asked](const QString&, const QString&) {
        ++asked;
        return QString();
    };
    w->action("AcSaveCode")->trigger();
    QCOMPARE(asked, 1);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("int a = 1;\n"));
    // The folder is shared by the tests, so the example is removed to keep it out of later menus.
    QFile::remove(example);
}

namespace {
// Scores, the board, the preview, a message, a value: something of each view of a game.
const char* kGameRun =
    "init(10, 16);\n"
    "nextStone();\n"
    "nextStone();\n"
    "nextStone();\n"
    "setPoints(5);\n"
    "setLevel(2);\n"
    "message(\"Spiel\");\n"
    "int n = 0;\n"
    "while (n < 3)\n"
    "   n = n + 1;\n"
    "endwhile\n";
}  // namespace

// A text loaded, made new or opened as an example shows nothing of the run before: no parser
// lines and hints, no board, preview, scores or values of the game, no variables or return value,
// no timeline, no status message of the run.
void WindowTest::newTextClearsTheOldRun_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("how");
    // Three states of the old run times three ways to get a new text gives nine rows; the row name
    // joins both parts, such as "paused game, Neu".
    for (const char* before : {"failed parse", "paused game", "ended game"})
        for (const char* how : {"Laden", "Neu", "Beispiel"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(before, how))) << QString(before) << QString(how);
}

void WindowTest::newTextClearsTheOldRun()
{
    QFETCH(QString, before);
    QFETCH(QString, how);
    QTRY_VERIFY(w->StartUpDone());
    w->SetSpeed(100);
    // Looked up afresh at each use. The label need not exist, so callers test the pointer before
    // asking whether it is visible.
    auto event = [this] { return w->statusBar()->findChild<QLabel*>("SBarEvent"); };
    if (before == "failed parse") {
        setCode("int i = ;\nmesage(\"x\");\n");
        w->action("AcStart")->trigger();
        QVERIFY(pageCaption("tsErrors").startsWith("Fehler ("));
    } else {
        setCode(kGameRun);
        if (before == "paused game")
            w->SetStopOn(vexo::TRunEvent::levelChanged, true);
        w->action("AcStart")->trigger();
        QVERIFY(waitIdle());
        QCOMPARE(w->IsRunning(), before == "paused game");
        QCOMPARE(w->findChild<QLabel*>("LPunkte")->text(), QString("5"));
        // This and the checks around it make sure that there is something to clear; otherwise the
        // empty views further down would prove nothing.
        QVERIFY(!w->findChild<QLabel*>("LTimelineStep")->text().isEmpty());
        if (before == "paused game")
            QVERIFY(event() && event()->isVisible());
        else
            QVERIFY(VarColumn(w, 0).contains("Return"));
    }
    QDir(appFolder.path()).mkpath("Code");
    const QString file = appFolder.path() + "/Code/anders.vc";
    QFile f(file);
    // Opening for writing empties the file, so each row starts from the same content even though
    // the folder is kept between rows.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("int x = 1;\n");
    f.close();
    if (how == "Laden")
        QVERIFY(w->LoadCodeFile(file));
    else if (how == "Neu")
        w->action("AcNew")->trigger();
    else
        QVERIFY(w->OpenExample(file));

    // Also holds for the paused game: a new text ends the old run instead of leaving it halted.
    QVERIFY(!w->IsRunning());
    QCOMPARE(pageCaption("tsErrors"), QString("Fehler"));
    QCOMPARE(list("lBoxErrors")->count(), 0);
    QCOMPARE(w->statusBar()->findChild<QLabel*>("SBarParse")->text(), QString());
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen"));
    QCOMPARE(w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText(), QString());
    QVERIFY(VarColumn(w, 0).isEmpty());
    vexo::TSandboxBrixel* sb = w->game();
    for (int r = 0; r < sb->Field.RowCount(); ++r)
        for (int c = 0; c < sb->Field.ColCount(); ++c)
            QVERIFY(sb->Field.GetCell(c, r)->Color == vexo::clWhite && !sb->Stone.isStone(c, r));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            QVERIFY(sb->preview.GetCell(c, r)->Color == vexo::clWhite);
    for (const char* l : {"LLevel", "LPunkte", "LReihen"})
        QCOMPARE(w->findChild<QLabel*>(l)->text(), QString("0"));
    QCOMPARE(items("LBoxSysVars"), (QStringList{"0", "0", "0", "0", "kNone", "0"}));
    QCOMPARE(w->findChild<QLabel*>("LTimelineStep")->text(), QString());
    QVERIFY(!enabled("AcStepBack"));
    // Accepts 0 as well as -1, since neither is a line of the text.
    QVERIFY(w->plugin()->CurrentLine() <= 0);
    QVERIFY(!event() || !event()->isVisible());
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    // The new text runs as any other.
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    // A new, empty text still runs and gives just the Return row; the file declares x, which is
    // listed before it.
    QCOMPARE(VarColumn(w, 0), how == "Neu" ? QStringList{"Return"} : (QStringList{"x", "Return"}));
}

// A start the parser has nothing to say about brings the page the run writes to to the front, not
// an empty error page; where it warns, the warning stays in view.
void WindowTest::startShowsTheMessagesPage()
{
    auto* pages = w->findChild<QTabWidget*>("PctrlMsg");
    w->SetSpeed(100);
    for (const char* action : {"AcStart", "AcStep"}) {
        setCode("int i = 1;\n");
        // Brings the error page to the front first, so that the change to the messages page can
        // only come from the action tried next.
        w->action("AcParse")->trigger();
        QCOMPARE(pages->currentWidget()->objectName(), QString("tsErrors"));
        w->action(action)->trigger();
        QCOMPARE(pages->currentWidget()->objectName(), QString("tsMsg"));
        // Step leaves the program paused, so it is stopped before the next text is set.
        w->action("AcStop")->trigger();
    }
    // The missing "endwhile" is a warning and no error: the program still runs to its end, and the
    // single entry keeps the error page in front.
    setCode("int i = 0;\nwhile (i < 2)\n   i = i + 1;\n");
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QCOMPARE(pages->currentWidget()->objectName(), QString("tsErrors"));
    QCOMPARE(list("lBoxErrors")->count(), 1);
}

// Supplies main() with a QApplication and runs the class. The include below is needed because a
// Q_OBJECT class defined in a .cpp file has its moc code compiled in the same file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
