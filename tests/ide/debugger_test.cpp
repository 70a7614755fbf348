// The debugger of the window: frames in the variable view, step over and step out, values under the
// mouse, and halting on events of the game world.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uVcSandbox.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {

// inner is called from outer, outer from the program.
const char* kNested =
    "function inner(int z): int\n"      // 1
    "   int w = z * 2;\n"               // 2
    "   result = w;\n"                  // 3
    "endfunction\n"                     // 4
    "function outer(int a): int\n"      // 5
    "   int b = 1 + inner(a + 1);\n"    // 6
    "   result = b;\n"                  // 7
    "endfunction\n"                     // 8
    "int x = 5;\n"                      // 9
    "string s = \"hallo\";\n"           // 10
    "x = outer(x);\n"                   // 11
    "x = x + 1;\n";                     // 12

// zaehle(n) runs 2 + 2n statements.
const char* kCounting =
    "function zaehle(int n): int\n"     // 1
    "   int i = 0;\n"                   // 2
    "   while (i < n)\n"                // 3
    "      i = i + 1;\n"                // 4
    "   endwhile\n"                     // 5
    "   result = i;\n"                  // 6
    "endfunction\n"                     // 7
    "int x = zaehle(3) + 1;\n"          // 8
    "if (zaehle(x) == 4)\n"             // 9
    "   x = x * 2;\n"                   // 10
    "endif\n"                           // 11
    "x = x + 1;\n";                     // 12

// One statement for each event of the game world, then a watched variable.
const char* kGame =
    "init(10, 16);\n"                   // 1
    "nextStone();\n"                    // 2  a new stone (the preview)
    "nextStone();\n"                    // 3
    "nextStone();\n"                    // 4  the first real stone lands
    "setPoints(5);\n"                   // 5
    "setLines(2);\n"                    // 6
    "setLevel(3);\n"                    // 7
    "deleteRow(15);\n"                  // 8
    "key t = kLast();\n"                // 9
    "int v = 1;\n"                      // 10
    "v = v + 1;\n"                      // 11
    "message(\"Ende\");\n";             // 12

}  // namespace

class DebuggerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionsKeysAndPlaces();
    void framesInNestedCalls();
    void changedValuesHighlighted();
    void stepOverAndOut_data();
    void stepOverAndOut();
    void hoverValue();
    void gameEventsHalt_data();
    void gameEventsHalt();
    void nothingTickedListensToNothing();
    void watchedValueComesIntoView();

private:
    void setCode(const QString& text)
    {
        w->StopProgram();
        w->editor()->setText(text);
    }
    bool waitPaused(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return !w->runFlag(); }, ms);
    }
    QStringList items(const char* name) const
    {
        QStringList out;
        auto* lb = w->findChild<QListWidget*>(name);
        for (int i = 0; i < lb->count(); ++i)
            out << lb->item(i)->text();
        return out;
    }
    // The rows of the variable view marked as changed by the last step.
    QStringList changedRows() const
    {
        QStringList out;
        auto* tv = w->findChild<QTreeWidget*>("lBoxCodeVars");
        for (int i = 0; i < tv->topLevelItemCount(); ++i)
            if (tv->topLevelItem(i)->data(0, Qt::AccessibleTextRole).toString().endsWith("(geändert)"))
                out << tv->topLevelItem(i)->text(0);
        return out;
    }
    QString valueOf(const std::string& name) const
    {
        std::vector<vexo::TVarView> vars;
        w->Session().Variables(vars);
        for (const auto& v : vars)
            if (v.name == name)
                return QString::fromStdString(v.value);
        return QString();
    }
    QString stopEventLabel() const
    {
        auto* l = w->statusBar()->findChild<QLabel*>("SBarEvent");
        return l && l->isVisible() ? l->text() : QString();
    }

    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void DebuggerTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
}

void DebuggerTest::init()
{
    w = ShowTestWindow<TfrmBrixelBuilderIDE>();
    QVERIFY(w);
}

void DebuggerTest::cleanup()
{
    w->StopProgram();
    delete w;
    w = nullptr;
}

// Both commands sit next to "Schritt" in the menu, the tool bar and the program bar, and no two
// commands of the window share a key.
void DebuggerTest::actionsKeysAndPlaces()
{
    QCOMPARE(w->action("AcStepOver")->text(), QString("Schritt ü&ber"));
    QCOMPARE(w->action("AcStepOut")->text(), QString("Schritt he&raus"));
    QCOMPARE(w->action("AcStepOver")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F7));
    QCOMPARE(w->action("AcStepOut")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
    QMap<QString, QString> keys;
    for (QAction* a : w->actions())
        for (const QKeySequence& k : a->shortcuts()) {
            const QString key = k.toString();
            QVERIFY2(!keys.contains(key), qPrintable(key + ": " + keys.value(key) + " / " + a->objectName()));
            keys.insert(key, a->objectName());
        }
    for (const QList<QAction*>& list : {w->menuBar()->findChild<QMenu*>("MIProgram")->actions(),
                                        w->findChild<QToolBar*>("ToolBar")->actions()}) {
        const qsizetype at = list.indexOf(w->action("AcStep"));
        QVERIFY(at >= 0 && at + 2 < list.size());
        QCOMPARE(list[at + 1]->objectName(), QString("AcStepOver"));
        QCOMPARE(list[at + 2]->objectName(), QString("AcStepOut"));
    }
    QCOMPARE(w->findChild<QPushButton*>("BtStepOver")->accessibleName(), QString("Schritt über Shift+F7"));
    QCOMPARE(w->findChild<QPushButton*>("BtStepOut")->accessibleName(), QString("Schritt heraus Ctrl+F7"));
    // Step out needs a function to leave: only while paused.
    QVERIFY(w->action("AcStepOver")->isEnabled());
    QVERIFY(!w->action("AcStepOut")->isEnabled());
}

// Paused inside inner: its call as written, then outer's, then the program, each with its own
// variables; a click on a heading marks that frame's line and leaves the next statement alone.
void DebuggerTest::framesInNestedCalls()
{
    setCode(kNested);
    w->MemoCodeGutterClick(3);
    w->action("AcStart")->trigger();
    QVERIFY(waitPaused());
    QVERIFY(w->IsRunning());
    QCOMPARE(w->plugin()->CurrentLine(), 3);
    const QStringList names = VarColumn(w, 0);
    const QStringList values = VarColumn(w, 1);
    QCOMPARE(names, (QStringList{"▾ inner(a + 1)", "result", "z", "w", "▾ outer(x)", "result", "a", "b",
                                 "▾ Programm", "x", "s"}));
    QCOMPARE(values.value(0), QString("Zeile 6"));
    QCOMPARE(values.mid(1, 3), (QStringList{"= ", "= 6", "= 12"}));
    QCOMPARE(values.value(4), QString("Zeile 11"));
    QCOMPARE(values.value(6), QString("= 5"));
    QCOMPARE(values.mid(9), (QStringList{"= 5", "= \"hallo\""}));

    // outer's heading: its line in the editor with the second marker.
    w->VarViewHeadingClicked(names.indexOf("▾ outer(x)"), false);
    QCOMPARE(w->FrameMarkedLine(), 6);
    QColor fore, back;
    QVERIFY(w->plugin()->ShownColors(6, fore, back));
    QCOMPARE(back, w->plugin()->FrameLineBackColor);
    QVERIFY(back != w->plugin()->CurrentLineBackColor);
    QCOMPARE(w->plugin()->CurrentLine(), 3);
    // Folding outer hides its rows in both lists.
    w->VarViewHeadingClicked(names.indexOf("▾ outer(x)"), true);
    auto* tv = w->findChild<QTreeWidget*>("lBoxCodeVars");
    QCOMPARE(VarColumn(w, 0).value(4), QString("▸ outer(x)"));
    for (int row : {5, 6, 7})
        QVERIFY(tv->topLevelItem(row)->isHidden());

    // The step executes line 3 as it would have; the second marker goes.
    w->action("AcStep")->trigger();
    QCOMPARE(w->FrameMarkedLine(), -1);
    QCOMPARE(valueOf("result"), QString("12"));
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->IsRunning());
    QCOMPARE(VarColumn(w, 0), (QStringList{"▾ Programm", "x", "s", "Return"}));
    QCOMPARE(VarColumn(w, 1), (QStringList{"", "= 14", "= \"hallo\"", "= 0"}));
}

void DebuggerTest::changedValuesHighlighted()
{
    setCode("int a = 1;\nint b = 2;\na = a + b;\nb = b;\n");
    w->action("AcStep")->trigger();
    QCOMPARE(changedRows(), QStringList());
    const QList<QStringList> expected = {{"a"}, {"b"}, {"a"}, {}};
    for (const QStringList& changed : expected) {
        w->action("AcStep")->trigger();
        QCOMPARE(changedRows(), changed);
    }
    // In frames, too: a step in inner marks what it changed there.
    setCode(kNested);
    w->MemoCodeGutterClick(2);
    w->action("AcStart")->trigger();
    QVERIFY(waitPaused());
    QCOMPARE(w->plugin()->CurrentLine(), 2);
    // What the run declared on its way at top speed is not marked as the last step's doing.
    QCOMPARE(changedRows(), QStringList());
    w->action("AcStep")->trigger();
    QCOMPARE(changedRows(), QStringList{"w"});
}

void DebuggerTest::stepOverAndOut_data()
{
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("x");
    const QString over = "AcStepOver", out = "AcStepOut";
    QTest::newRow("over a call in an expression") << QList<int>{} << 8 << over << 100 << 9 << "4";
    QTest::newRow("over a call in an expression, slowly") << QList<int>{} << 8 << over << 98 << 9 << "4";
    QTest::newRow("over a call in a condition") << QList<int>{9} << 9 << over << 100 << 10 << "4";
    QTest::newRow("over halts at a breakpoint in the call") << QList<int>{4} << 8 << over << 100 << 4 << "";
    // Never on the call again while the function is still the top frame: on to the caller's next
    // statement.
    QTest::newRow("over the function's last statement") << QList<int>{6} << 6 << over << 100 << 9 << "4";
    QTest::newRow("over the function's last statement, slowly") << QList<int>{6} << 6 << over << 98 << 9 << "4";
    QTest::newRow("out of the function") << QList<int>{6} << 6 << out << 100 << 9 << "4";
    QTest::newRow("out from the function's start, slowly") << QList<int>{2} << 2 << out << 98 << 9 << "4";
    QTest::newRow("out halts at a breakpoint on the way") << QList<int>{4} << 4 << out << 100 << 4 << "";
    QTest::newRow("over the program's last statement") << QList<int>{12} << 12 << over << 100 << -1 << "";
    QTest::newRow("out of the program runs to its end") << QList<int>{10} << 10 << out << 100 << -1 << "";
    QTest::newRow("out of the program halts at a breakpoint") << QList<int>{10, 12} << 10 << out << 100 << 12
                                                              << "8";
}

void DebuggerTest::stepOverAndOut()
{
    QFETCH(QList<int>, breaks);
    QFETCH(int, from);
    QFETCH(QString, action);
    QFETCH(int, speed);
    QFETCH(int, line);
    QFETCH(QString, x);
    setCode(kCounting);
    for (int b : breaks)
        w->MemoCodeGutterClick(b);
    // Step from idle pauses on the first statement (line 8); Start runs on to the breakpoint.
    w->action("AcStep")->trigger();
    if (from != 8) {
        w->action("AcStart")->trigger();
        QVERIFY(waitPaused());
    }
    QCOMPARE(w->plugin()->CurrentLine(), from);
    w->SetSpeed(speed);
    w->action(action)->trigger();
    QVERIFY(waitPaused());
    if (line < 0) {
        QTRY_VERIFY(!w->IsRunning());
        return;
    }
    QVERIFY(w->IsRunning());
    QCOMPARE(w->plugin()->CurrentLine(), line);
    if (!x.isEmpty())
        QCOMPARE(valueOf("x"), x);
    // The next Start is a plain run again: to the end, or the next breakpoint.
    for (int b : breaks)
        w->MemoCodeGutterClick(b);
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->IsRunning());
}

// Values under the mouse come from the frame current at the line; nothing while running or idle.
void DebuggerTest::hoverValue()
{
    setCode(kNested);
    QCOMPARE(w->VariableHoverText(9, "x"), QString());
    w->MemoCodeGutterClick(3);
    w->action("AcStart")->trigger();
    QVERIFY(waitPaused());
    QCOMPARE(w->VariableHoverText(3, "w"), QString("w (int) = 12"));
    QCOMPARE(w->VariableHoverText(2, "z"), QString("z (int) = 6"));
    QCOMPARE(w->VariableHoverText(3, "result"), QString("result (int) = "));
    QCOMPARE(w->VariableHoverText(6, "a"), QString("a (int) = 5"));
    QCOMPARE(w->VariableHoverText(11, "x"), QString("x (int) = 5"));
    QCOMPARE(w->VariableHoverText(10, "s"), QString("s (string) = \"hallo\""));
    // A name the frame at that line does not have, and a word that is no variable.
    QCOMPARE(w->VariableHoverText(11, "w"), QString());
    QCOMPARE(w->VariableHoverText(6, "x"), QString());
    QCOMPARE(w->VariableHoverText(11, "outer"), QString());
    w->action("AcStop")->trigger();
    QCOMPARE(w->VariableHoverText(11, "x"), QString());
}

void DebuggerTest::gameEventsHalt_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("caption");
    using E = vexo::TRunEvent;
    auto row = [](const char* tag, E e, int line, const char* caption, int speed = 100, const char* name = "") {
        QTest::newRow(tag) << static_cast<int>(e) << QString(name) << speed << line << QString::fromUtf8(caption);
    };
    row("new stone", E::stoneNew, 3, "Neuer Stein");
    row("stone landed", E::stoneLanded, 5, "Stein gelandet");
    row("points", E::pointsChanged, 6, "Punkte geändert");
    row("rows", E::rowsChanged, 7, "Reihen geändert");
    row("level", E::levelChanged, 8, "Level geändert");
    row("row deleted", E::rowDeleted, 9, "Reihe gelöscht");
    row("row deleted, slowly", E::rowDeleted, 9, "Reihe gelöscht", 98);
    row("key delivered", E::keyDelivered, 10, "Taste übergeben");
    row("value of v", E::valueChanged, 11, "Wert von v ändert sich", 100, "v");
}

// Each ticked event pauses the program right after the statement that caused it and is named in the
// status bar.
void DebuggerTest::gameEventsHalt()
{
    QFETCH(int, event);
    QFETCH(QString, name);
    QFETCH(int, speed);
    QFETCH(int, line);
    QFETCH(QString, caption);
    setCode(kGame);
    w->SetStopOn(static_cast<vexo::TRunEvent>(event), true, name);
    auto* pages = w->findChild<QTabWidget*>("PctrlMsg");
    QCOMPARE(pages->tabText(pages->indexOf(w->findChild<QWidget*>("tsStopOn"))), QString("Anhalten bei (1)"));
    QVERIFY(items("lBoxStopOn").contains(caption));
    w->action("AcStep")->trigger();
    // A key waits for the program to read it.
    w->Session().PressKey(vexo::kLeft);
    w->SetSpeed(speed);
    w->action("AcStart")->trigger();
    QVERIFY(waitPaused());
    QVERIFY(w->IsRunning());
    QCOMPARE(w->plugin()->CurrentLine(), line);
    QCOMPARE(stopEventLabel(), "Angehalten: " + caption);
    QCOMPARE(pages->currentWidget()->objectName(), QString("tsStopOn"));
    QCOMPARE(w->findChild<QListWidget*>("lBoxStopOn")->currentItem()->text(), caption);
    // Unticked, the run goes on to the end (new stones and the value would halt it again).
    w->SetStopOn(static_cast<vexo::TRunEvent>(event), false, name);
    QCOMPARE(pages->tabText(pages->indexOf(w->findChild<QWidget*>("tsStopOn"))), QString("Anhalten bei"));
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->IsRunning());
    QCOMPARE(stopEventLabel(), QString());
}

// With nothing ticked the engine does not report to the window (the game's events still reach
// the timeline's marks, and halt nothing).
void DebuggerTest::nothingTickedListensToNothing()
{
    setCode(kGame);
    w->SetStopOn(vexo::TRunEvent::rowDeleted, true);
    w->SetStopOn(vexo::TRunEvent::valueChanged, true, "v");
    w->action("AcStep")->trigger();
    QVERIFY(w->program()->OnRunEvent);
    w->SetStopOn(vexo::TRunEvent::rowDeleted, false);
    w->SetStopOn(vexo::TRunEvent::valueChanged, false, "v");
    QVERIFY(!w->program()->OnRunEvent);
    // The unticked value stays listed for later.
    QVERIFY(items("lBoxStopOn").contains("Wert von v ändert sich"));
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->IsRunning());
}

// A watched variable far down a long list: when its change halts the run, the view scrolls to its
// row and selects it, in the frame where it changed.
void DebuggerTest::watchedValueComesIntoView()
{
    QString code = "function setze(int wert): int\n"
                   "   int ziel = 0;\n"
                   "   ziel = wert;\n"
                   "   result = ziel;\n"
                   "endfunction\n";
    for (int i = 0; i < 40; ++i)
        code += QString("int v%1 = %1;\n").arg(i);
    code += "int ziel = 1;\nv0 = setze(7);\nziel = 8;\n";
    setCode(code);
    w->SetStopOn(vexo::TRunEvent::valueChanged, true, "ziel");
    auto* view = w->findChild<QTreeWidget*>("lBoxCodeVars");
    // Each halt: the program's declaration, the one in the call and its change there, the call's
    // variable gone at its return (the program's own is shown), then the program's change.
    const QList<QPair<QString, QString>> halts = {{"▾ Programm", "= 1"}, {"▾ setze(7)", "= 0"}, {"▾ setze(7)", "= 7"},
                                                  {"▾ Programm", "= 1"}, {"▾ Programm", "= 8"}};
    for (const auto& [frame, value] : halts) {
        w->action("AcStart")->trigger();
        QVERIFY(waitPaused());
        QVERIFY(w->IsRunning());
        QTreeWidgetItem* current = view->currentItem();
        QVERIFY(current);
        QCOMPARE(current->text(0), QString("ziel"));
        QCOMPARE(current->text(1), value);
        // The heading above the row is the frame's.
        int row = view->indexOfTopLevelItem(current);
        while (row > 0 && !view->topLevelItem(row)->text(0).startsWith(QString::fromUtf8("▾")))
            --row;
        QCOMPARE(view->topLevelItem(row)->text(0), frame);
        const QRect r = view->visualItemRect(current);
        QVERIFY2(r.top() >= 0 && r.bottom() < view->viewport()->height(), "die Zeile ist nicht zu sehen");
    }
    w->SetStopOn(vexo::TRunEvent::valueChanged, false, "ziel");
    w->action("AcStop")->trigger();
}

QTEST_MAIN(DebuggerTest)
#include "debugger_test.moc"
