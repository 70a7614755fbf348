// Questions about the run's past through the window's own controls, on a program whose answers are
// known by construction: the chain of a value from the variable view, the step of a message line,
// a condition's evaluations, message points — and that none of it changes the run it asks about.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uQuestionPanel.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {
// b is made by a function from a, then counted up in a loop that sends a message each time.
const char* kProgram =
    "function doppelt(int z): int\n"  // 1
    "   result = z * 2;\n"            // 2
    "endfunction\n"                   // 3
    "int a = 3;\n"                    // 4
    "int b = doppelt(a);\n"           // 5
    "int i = 0;\n"                    // 6
    "while (i < 3)\n"                 // 7
    "   message(\"b ist \" + b);\n"   // 8
    "   b = b + 1;\n"                 // 9
    "   i = i + 1;\n"                 // 10
    "endwhile\n"                      // 11
    "if (b > 100)\n"                  // 12
    "   message(\"nie\");\n"          // 13
    "endif\n";                        // 14
}  // namespace

class QuestionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chainFromTheVariableView();
    void messageLineLeadsToItsStep();
    void whyNotListsEvaluations_data();
    void whyNotListsEvaluations();
    void messagePointsLeaveTheRunAlone();
    void messagePointRefusals_data();
    void messagePointRefusals();

private:
    // Runs the program to its end at top speed.
    void runToEnd()
    {
        w->editor()->setText(kProgram);
        w->action("AcStart")->trigger();
        QTRY_VERIFY(w->Session().State() == vexo::TRunState::ended);
    }
    QTreeWidget* answers() const { return w->Questions()->Answers(); }
    // The answer's rows as "line|statement|value".
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < answers()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = answers()->topLevelItem(i);
            out << item->text(1) + "|" + item->text(2) + "|" + item->text(3);
        }
        return out;
    }
    long long rowStep(int row) const { return answers()->topLevelItem(row)->text(0).remove('.').toLongLong(); }
    QTreeWidget* vars() const { return w->findChild<QTreeWidget*>("lBoxCodeVars"); }
    QPlainTextEdit* log() const { return w->findChild<QPlainTextEdit*>("MemoLog"); }

    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void QuestionsTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
}

void QuestionsTest::init()
{
    w = ShowTestWindow<TfrmBrixelBuilderIDE>();
    QVERIFY(w);
}

void QuestionsTest::cleanup()
{
    w->StopProgram();
    delete w;
    w = nullptr;
}

// Ctrl+W on b's row lists where its value came from back to a's declaration, through the
// function's parameter and result; a row goes to its step and marks its line; "…und dieser?"
// follows a value the statement read.
void QuestionsTest::chainFromTheVariableView()
{
    runToEnd();
    const QList<QTreeWidgetItem*> found = vars()->findItems("b", Qt::MatchExactly, 0);
    QCOMPARE(found.size(), 1);
    vars()->setCurrentItem(found.front());
    vars()->setFocus();
    QAction* ask = vars()->findChild<QAction*>("AcAskOrigin");
    QVERIFY(ask);
    QCOMPARE(ask->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    ask->trigger();
    const QStringList chain = rows();
    QVERIFY2(chain.size() >= 6, qPrintable(w->Questions()->Heading() + "\n" + chain.join("\n")));
    QCOMPARE(chain.mid(0, 4), QStringList({"9|b = b + 1;|b = 9", "9|b = b + 1;|b = 8", "9|b = b + 1;|b = 7",
                                           "5|int b = doppelt(a);|b = 6"}));
    QVERIFY2(chain.contains("2|result = z * 2;|doppelt.result = 6"), qPrintable(chain.join('\n')));
    QCOMPARE(chain.last(), QString("4|int a = 3;|a = 3"));
    QVERIFY(w->Questions()->Heading().contains("b"));
    // Asking went to the newest link at once.
    QCOMPARE(w->Session().Position(), rowStep(0));
    QCOMPARE(w->plugin()->FrameLine(), 9);

    // The second link: the run stands after its step, b = 8, the line marked.
    const long long step = rowStep(1);
    answers()->setCurrentItem(answers()->topLevelItem(1));
    emit answers()->itemActivated(answers()->topLevelItem(1), 0);
    QCOMPARE(w->Session().Position(), step);
    QCOMPARE(w->plugin()->FrameLine(), 9);
    QVERIFY(vars()->findItems("b", Qt::MatchExactly, 0).front()->text(1) == "= 8");

    // "…und dieser?" on the declaration of b: it read a for the call and the value doppelt
    // returned, which came from z, which came from a.
    const int declaration = 3;
    const QStringList reads = w->Questions()->ReadsOf(declaration);
    QVERIFY2(reads.contains("a = 3") && reads.contains("doppelt.result = 6"), qPrintable(reads.join(", ")));
    w->Questions()->AskRead(declaration, static_cast<int>(reads.indexOf("doppelt.result = 6")));
    const QStringList followed = rows();
    QVERIFY2(followed.size() >= 2, qPrintable(followed.join('\n')));
    QCOMPARE(followed.front(), QString("2|result = z * 2;|doppelt.result = 6"));
    QCOMPARE(followed.last(), QString("4|int a = 3;|a = 3"));
}

// A line of "Meldungen" (counted from the log's end, as the learner sees it) leads to the step
// that sent it; a line that is no message says so.
void QuestionsTest::messageLineLeadsToItsStep()
{
    runToEnd();
    QCOMPARE(log()->toPlainText(), QString("b ist 6\nb ist 7\nb ist 8"));
    const auto& messages = w->Session().Messages();
    QCOMPARE(messages.size(), 3u);
    // Each answer goes to the step that sent the message: the log then ends with that message.
    for (int block = 2; block >= 0; --block) {
        w->Questions()->AskMessageLine(log(), block);
        QCOMPARE(rows(), QStringList({QString("8|message(\"b ist \" + b);|b ist %1").arg(6 + block)}));
        QCOMPARE(rowStep(0), messages[static_cast<std::size_t>(block)].step);
        QCOMPARE(w->Session().Position(), rowStep(0));
        QCOMPARE(log()->toPlainText().split('\n').size(), block + 1);
        // The log shows the step, the answer stays in front.
        QCOMPARE(w->findChild<QTabWidget*>("PctrlMsg")->currentWidget()->objectName(), QString("tsAsk"));
    }
    w->Questions()->AskMessageLine(log(), 7);
    QVERIFY(rows().isEmpty());
    QVERIFY(w->Questions()->Heading().contains("keine Meldung"));
}

void QuestionsTest::whyNotListsEvaluations_data()
{
    QTest::addColumn<int>("line");  // 0-based, where the caret stands
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("counted");
    QTest::newRow("if, nie wahr") << 11 << QStringList({"falsch: b = 9"}) << "1 Auswertungen bis Schritt 19 (0 wahr, 1 falsch)";
    QTest::newRow("while") << 6 << QStringList({"falsch: i = 3", "wahr: i = 2", "wahr: i = 1", "wahr: i = 0"})
                           << "4 Auswertungen bis Schritt 19 (3 wahr, 1 falsch)";
    QTest::newRow("keine Bedingung") << 4 << QStringList() << "keine Bedingung";
}

// "Warum nicht?" by key on the caret's line: the condition's evaluations newest first with what it
// read; a row shows the condition about to be evaluated.
void QuestionsTest::whyNotListsEvaluations()
{
    QFETCH(int, line);
    QFETCH(QStringList, values);
    QFETCH(QString, counted);
    runToEnd();
    w->editor()->setCursorPosition(line, 0);
    QAction* whyNot = w->findChild<QAction*>("AcWhyNot");
    QVERIFY(whyNot);
    QCOMPARE(whyNot->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    whyNot->trigger();
    QStringList got;
    for (int i = 0; i < answers()->topLevelItemCount(); ++i)
        got << answers()->topLevelItem(i)->text(3);
    QCOMPARE(got, values);
    QVERIFY2(w->Questions()->Heading().contains(counted), qPrintable(w->Questions()->Heading()));
    if (values.isEmpty())
        return;
    emit answers()->itemActivated(answers()->topLevelItem(0), 0);
    QCOMPARE(w->plugin()->CurrentLine(), line + 1);
    QCOMPARE(w->Session().Position(), rowStep(0) - 1);
}

// A message point on the loop's counting line shows b before each time it ran, with its count and
// a step for each; the run's own messages, position and history stay as they were.
void QuestionsTest::messagePointsLeaveTheRunAlone()
{
    runToEnd();
    const QString logBefore = log()->toPlainText();
    const long long end = w->Session().HistoryEnd();
    const long long position = w->Session().Position();
    const std::size_t messages = w->Session().Messages().size();
    QVERIFY(w->Questions()->AddMessagePoint(8, "b * 10"));
    w->Questions()->FinishCollecting();
    QTreeWidget* points = w->Questions()->Points();
    QCOMPARE(points->topLevelItemCount(), 1);
    QTreeWidgetItem* top = points->topLevelItem(0);
    QCOMPARE(top->text(0), QString::fromUtf8("◆ Zeile 9: b * 10"));
    QCOMPARE(top->text(1), QString("3 Treffer"));
    QStringList values;
    for (int i = 0; i < top->childCount(); ++i)
        values << top->child(i)->text(1);
    QCOMPARE(values, QStringList({"60", "70", "80"}));
    QCOMPARE(log()->toPlainText(), logBefore);
    QCOMPARE(w->Session().HistoryEnd(), end);
    QCOMPARE(w->Session().Position(), position);
    QCOMPARE(w->Session().Messages().size(), messages);

    // A hit goes to the moment before its line ran: b is the value shown.
    emit points->itemActivated(top->child(1), 0);
    QCOMPARE(w->plugin()->CurrentLine(), 9);
    QCOMPARE(vars()->findItems("b", Qt::MatchExactly, 0).front()->text(1), QString("= 7"));

    // A second point starts the collection again for both; removing one keeps the other.
    QVERIFY(w->Questions()->AddMessagePoint(9, "i"));
    w->Questions()->FinishCollecting();
    QCOMPARE(points->topLevelItemCount(), 2);
    QCOMPARE(points->topLevelItem(0)->childCount(), 3);
    QCOMPARE(points->topLevelItem(1)->text(1), QString("3 Treffer"));
    w->Questions()->RemoveMessagePoint(0);
    w->Questions()->FinishCollecting();
    QCOMPARE(points->topLevelItemCount(), 1);
    QCOMPARE(points->topLevelItem(0)->text(0), QString::fromUtf8("◆ Zeile 10: i"));
    QCOMPARE(points->topLevelItem(0)->childCount(), 3);
}

void QuestionsTest::messagePointRefusals_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("said");
    QTest::newRow("keine Anweisung") << 10 << "b" << "In Zeile 11 steht keine Anweisung.";
    QTest::newRow("Zufall") << 8 << "random(3)" << "Zufallszahl";
    QTest::newRow("kein Ausdruck") << 8 << "b +" << QString::fromUtf8("lässt sich in Zeile 9 nicht übersetzen");
}

// A refused point says why on its page and adds nothing.
void QuestionsTest::messagePointRefusals()
{
    QFETCH(int, line);
    QFETCH(QString, expression);
    QFETCH(QString, said);
    runToEnd();
    QVERIFY(!w->Questions()->AddMessagePoint(line, expression));
    QCOMPARE(w->Questions()->Points()->topLevelItemCount(), 0);
    const QString shown = w->Questions()->PointsPage()->findChild<QLabel*>("lPoints")->text();
    QVERIFY2(shown.contains(said), qPrintable(shown));
}

QTEST_MAIN(QuestionsTest)
#include "questions_test.moc"
