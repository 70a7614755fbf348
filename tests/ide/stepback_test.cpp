// Stepping back in the window: every step back and forth shows exactly what the run showed at that
// step (marker, variables, messages, board, scores), also with random stones and keys; Start from an
// earlier step goes on live from there.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uVcSandbox.h"
#include "uVexoCode.h"
#include "uRunRecord.h"
#include "uTimelineBar.h"
#include "uVexoDebugSyneditPlugin.h"

class StepBackTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void backAndForthShowTheSame_data();
    void backAndForthShowTheSame();
    void startFromTheBranchesAnew();
    void timelineGoesToStepsAndMarks();
    void anEndedRunCanBeGoneBackThrough();
    void endOnTheTimelineShowsOneStep();
    void arrowKeysWhilePausedBelongToTheEditor();
    void gameButtonWhilePausedAsksBeforeBranching();
    void recordingRepeatsTheRun_data();
    void recordingRepeatsTheRun();
    void brokenRecordingIsRefused();

private:
    // What the window shows now.
    QString view() const
    {
        QStringList out;
        out << QString::number(w->plugin()->CurrentLine());
        out << VarColumn(w, 0) << VarColumn(w, 1);
        out << w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText();
        for (const std::string& row : w->game()->Field.StoreLines())
            out << QString::fromStdString(row);
        out << QString("%1 %2 %3").arg(w->game()->points).arg(w->game()->vStone.Position.X).arg(w->game()->LastKey());
        return out.join('\n');
    }

    // Steps the program from its start `steps` times (a left key before some of them) and keeps
    // what the window showed after each; fewer when the program ends first.
    QStringList stepThrough(int steps)
    {
        QStringList seen;
        w->action("AcStep")->trigger();
        seen << view();
        for (int i = 1; i <= steps && w->IsRunning(); ++i) {
            if (i % 7 == 3)
                w->AcLeft->trigger();
            w->action("AcStep")->trigger();
            if (w->IsRunning())
                seen << view();
        }
        return seen;
    }
    TTimelineBar* bar() const { return w->findChild<TTimelineBar*>("TimelineBar"); }
    // A key on the timeline bar, and the step it went to once the window has shown it.
    long long barKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(bar(), key, mods);
        QCoreApplication::processEvents();
        return bar()->position();
    }

    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void StepBackTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
}

void StepBackTest::init()
{
    QVERIFY(WriteTestSettings());
    w = new TfrmBrixelBuilderIDE;
    AnswerBoxesQuietly(w);
    w->show();
    QTRY_VERIFY(w->StartUpDone());
}

void StepBackTest::cleanup()
{
    w->StopProgram();
    delete w;
    w = nullptr;
}

void StepBackTest::backAndForthShowTheSame_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("steps");
    QTest::newRow("Schleife") << "int i = 0;\n"
                                 "string s = \"\";\n"
                                 "while (i < 6)\n"
                                 "   s = s + i;\n"
                                 "   message(s);\n"
                                 "   i = i + 1;\n"
                                 "endwhile\n"
                              << 25;
    QTest::newRow("Aufrufe") << "function inner(int z): int\n"
                                "   int w = z * 2;\n"
                                "   result = w;\n"
                                "endfunction\n"
                                "function outer(ref int a): int\n"
                                "   a = a + inner(a);\n"
                                "   message(\"a ist \" + a);\n"
                                "   result = a + 1;\n"
                                "endfunction\n"
                                "int x = 1;\n"
                                "while (outer(ref x) < 100000)\n"
                                "   x = x + 1;\n"
                                "endwhile\n"
                             << 40;
    QTest::newRow("Spiel") << "init(10, 16);\n"
                              "nextStone();\n"
                              "int n = 0;\n"
                              "while (n < 30)\n"
                              "   nextStone();\n"
                              "   key k = kLast();\n"
                              "   if (k == kLeft)\n"
                              "      actionLeft();\n"
                              "      commitAction();\n"
                              "      flushKey();\n"
                              "   endif\n"
                              "   setPoints(n * random(10));\n"
                              "   if (random(4) == 0)\n"
                              "      deleteRow(15);\n"
                              "   endif\n"
                              "   n = n + 1;\n"
                              "endwhile\n"
                           << 60;
}

void StepBackTest::backAndForthShowTheSame()
{
    QFETCH(QString, code);
    QFETCH(int, steps);
    w->editor()->setText(code);
    QStringList seen;
    w->action("AcStep")->trigger();  // starts the program
    QVERIFY(w->IsRunning());
    seen << view();
    for (int i = 1; i <= steps && w->IsRunning(); ++i) {
        if (i % 7 == 3)
            w->AcLeft->trigger();  // a key before this step
        w->action("AcStep")->trigger();
        seen << view();
    }
    QVERIFY2(w->IsRunning(), "the program runs on past the steps looked at");
    QAction* back = w->action("AcStepBack");
    QVERIFY(back->isEnabled());
    for (int i = steps - 1; i >= 0; --i) {
        back->trigger();
        QCOMPARE(view(), seen[i]);
    }
    QVERIFY(!back->isEnabled());
    for (int i = 1; i <= steps; ++i) {
        w->action("AcStep")->trigger();
        QCOMPARE(view(), seen[i]);
    }
}

void StepBackTest::startFromTheBranchesAnew()
{
    w->editor()->setText("int i = 0;\n"
                         "while (i < 100000000)\n"
                         "   i = i + 1;\n"
                         "   message(\"\" + i);\n"
                         "endwhile\n");
    for (int i = 0; i < 12; ++i)
        w->action("AcStep")->trigger();
    for (int i = 0; i < 6; ++i)
        w->action("AcStepBack")->trigger();
    // Six statements done: the first message sent, the second not yet.
    QCOMPARE(w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText(), QString("1"));
    // Live again from here: the old future is gone, the new one is recorded.
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QTest::qWait(30);
    w->action("AcPause")->trigger();
    QTRY_VERIFY(!w->runFlag());
    QVERIFY(w->IsRunning());
    w->action("AcStepBack")->trigger();
    w->action("AcStep")->trigger();
    // The log holds each number once and in order (a long log starts with a note on the lines it
    // no longer keeps).
    QStringList lines = w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText().split('\n');
    if (lines.first().startsWith(QString::fromUtf8("…")))
        lines.removeFirst();
    QVERIFY(lines.size() > 7);
    for (int i = 1; i < lines.size(); ++i)
        QCOMPARE(lines[i].toLongLong(), lines[i - 1].toLongLong() + 1);
}

// The timeline spans the run; its keys, a click and a drag show the step they reach exactly as the
// run showed it, and its marks stand at the steps where stones landed and rows went.
void StepBackTest::timelineGoesToStepsAndMarks()
{
    w->editor()->setText("init(10, 16);\n"
                         "nextStone();\n"
                         "int n = 0;\n"
                         "while (n < 30)\n"
                         "   nextStone();\n"
                         "   if (kLast() == kLeft)\n"
                         "      actionLeft();\n"
                         "      commitAction();\n"
                         "      flushKey();\n"
                         "   endif\n"
                         "   setPoints(n * random(10));\n"
                         "   if ((n == 2) or (n == 4))\n"
                         "      deleteRow(15);\n"
                         "   endif\n"
                         "   n = n + 1;\n"
                         "endwhile\n");
    const int steps = 60;
    const QStringList seen = stepThrough(steps);
    QCOMPARE(seen.size(), steps + 1);
    TTimelineBar* b = bar();
    QVERIFY(b->interactive());
    QCOMPARE(b->last(), steps);
    QCOMPARE(b->position(), steps);
    QCOMPARE(w->findChild<QLabel*>("LTimelineStep")->text(), QString("Schritt 60 / 60"));
    // Every landing and both deleted rows are marked.
    QList<long long> rows, landed;
    for (const TTimelineBar::TMark& m : b->marks())
        (m.kind == TTimelineBar::mkRowDeleted ? rows : landed) << m.step;
    QCOMPARE(rows.size(), 2);
    QVERIFY(landed.size() >= 4);
    b->setFocus();
    QCOMPARE(barKey(Qt::Key_Home), 0);
    QCOMPARE(view(), seen[0]);
    // Strg+Pfeil goes from mark to mark; each shows the step the event happened in.
    long long at = 0;
    for (const TTimelineBar::TMark& m : b->marks()) {
        if (m.step == at)
            continue;
        at = barKey(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(at, m.step);
        QCOMPARE(view(), seen[static_cast<int>(at)]);
    }
    QCOMPARE(barKey(Qt::Key_Left), at - 1);
    QCOMPARE(view(), seen[static_cast<int>(at - 1)]);
    QCOMPARE(barKey(Qt::Key_End), steps);
    QCOMPARE(view(), seen[steps]);
    // A click away from any mark, then a drag to the left end.
    const long long middle = b->StepAt(b->width() / 2, true);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
    QCoreApplication::processEvents();
    QCOMPARE(b->position(), middle);
    QCOMPARE(view(), seen[static_cast<int>(middle)]);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
    for (int x = b->width() / 2; x >= 0; x -= 7) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, b->height() / 2), b->mapToGlobal(QPointF(x, b->height() / 2)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &move);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(0, 1), b->mapToGlobal(QPointF(0, 1)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(b, &move);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(0, 1));
    QCoreApplication::processEvents();
    QCOMPARE(b->position(), 0);
    QCOMPARE(view(), seen[0]);
    // A key for the game from an earlier step starts a new history there: the marks after it go.
    QCOMPARE(barKey(Qt::Key_Right, Qt::ControlModifier), b->marks().front().step);
    const long long branch = b->position();
    w->editor()->setFocus();
    w->AcRight->trigger();
    QCOMPARE(b->last(), branch);
    for (const TTimelineBar::TMark& m : b->marks())
        QVERIFY(m.step <= branch);
}

// A run that ended with a fault keeps its history: Schritt zurück and the timeline go back to the
// statement before the fault, F7 runs it again, and a change of the text ends the history.
void StepBackTest::anEndedRunCanBeGoneBackThrough()
{
    w->editor()->setText("int i = 0;\n"
                         "int z = 0;\n"
                         "while (i < 3)\n"
                         "   i = i + 1;\n"
                         "   message(\"i ist \" + i);\n"
                         "endwhile\n"
                         "z = 10 div (i - 3);\n"
                         "message(\"nie\");\n");
    const QStringList seen = stepThrough(100);
    QVERIFY(!w->IsRunning());
    auto* errors = w->findChild<QListWidget*>("lBoxErrors");
    QCOMPARE(errors->count(), 1);
    const long long faultStep = seen.size();
    TTimelineBar* b = bar();
    QCOMPARE(b->marks().size(), 1u);
    QCOMPARE(b->marks().front().kind, TTimelineBar::mkError);
    QCOMPARE(b->marks().front().step, faultStep);
    QVERIFY(b->interactive());
    QAction* back = w->action("AcStepBack");
    QVERIFY(back->isEnabled());
    back->trigger();
    QVERIFY(w->IsRunning());
    QCOMPARE(w->plugin()->CurrentLine(), 7);
    QCOMPARE(view(), seen.last());
    back->trigger();
    QCOMPARE(view(), seen[seen.size() - 2]);
    // The bar does not go past the statement that failed.
    b->setFocus();
    QCOMPARE(barKey(Qt::Key_End), faultStep - 1);
    QCOMPARE(view(), seen.last());
    // Forward runs the failing statement again: the same fault ends the run once more.
    w->action("AcStep")->trigger();
    QVERIFY(!w->IsRunning());
    QCOMPARE(errors->count(), 2);
    // A changed text has no history to go back in.
    QVERIFY(back->isEnabled());
    w->editor()->append("\n");
    QVERIFY(!back->isEnabled());
    QVERIFY(!b->interactive());
    QCOMPARE(w->findChild<QLabel*>("LTimelineStep")->text(), QString());
}

// "Ende" on the timeline of a run that ended goes to its last showable step: the arrow, the
// variables and the board are those of that one step (after the last statement nothing is next, so
// there is no arrow), not the arrow of the step shown before.
void StepBackTest::endOnTheTimelineShowsOneStep()
{
    w->editor()->setText("int a = 1;\n"
                         "int b = 2;\n"
                         "a = a + b;\n");
    const QStringList seen = stepThrough(10);
    QVERIFY(!w->IsRunning());
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.last().section('\n', 0, 0), QString("0"));
    w->action("AcStepBack")->trigger();
    w->action("AcStepBack")->trigger();
    QCOMPARE(w->plugin()->CurrentLine(), 3);
    QCOMPARE(view(), seen[2]);
    bar()->setFocus();
    QCOMPARE(barKey(Qt::Key_End), 3);
    QCOMPARE(view(), seen[3]);
    QCOMPARE(w->plugin()->CurrentLine(), 0);
}

namespace {
// A game that takes a key at every round, so that a key lost or one too many shows on the board.
const char* const kKeyGame = "init(10, 16);\n"
                             "nextStone();\n"
                             "nextStone();\n"
                             "int n = 0;\n"
                             "while (n < 1000)\n"
                             "   if (kLast() == kLeft)\n"
                             "      actionLeft();\n"
                             "      commitAction();\n"
                             "   endif\n"
                             "   flushKey();\n"
                             "   n = n + 1;\n"
                             "endwhile\n";
}  // namespace

// Paused, even at an earlier step of the history, the arrow keys move the editor's caret: nothing
// reaches the game and no step of the later history is lost. Running, they steer the game.
void StepBackTest::arrowKeysWhilePausedBelongToTheEditor()
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->editor()->setText(kKeyGame);
    const QStringList seen = stepThrough(40);
    for (int i = 0; i < 15; ++i)
        w->action("AcStepBack")->trigger();
    QCOMPARE(bar()->position(), 25);
    const QString before = view();
    w->editor()->setFocus();
    w->editor()->setCursorPosition(4, 0);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left})
        QTest::keyClick(w->editor(), key);
    int line = 0, col = 0;
    w->editor()->getCursorPosition(&line, &col);
    QCOMPARE(line, 5);
    QCOMPARE(col, 1);
    QCOMPARE(bar()->last(), 40);
    QCOMPARE(bar()->position(), 25);
    QCOMPARE(view(), before);
    // F7 goes on along the recorded history, all of it still there.
    w->action("AcStep")->trigger();
    QCOMPARE(view(), seen[26]);
    // At the newest step the same: ↓ is the editor's, not a kDown for the next step.
    bar()->setFocus();
    QCOMPARE(barKey(Qt::Key_End), 40);
    w->editor()->setFocus();
    const vexo::TKey key = w->game()->LastKey();
    QTest::keyClick(w->editor(), Qt::Key_Down);
    QCOMPARE(w->game()->LastKey(), key);
    QVERIFY(key != vexo::kDown);
    // Running, the same keys go to the game.
    w->SetSpeed(50);
    w->action("AcStart")->trigger();
    QTest::keyClick(w->editor(), Qt::Key_Down);
    QCOMPARE(w->game()->LastKey(), vexo::kDown);
    w->action("AcPause")->trigger();
}

// The buttons under "virtueller Stein" are the way to hand a paused program a key. At an earlier
// step that cuts off the later history: they ask first, and only Ja branches.
void StepBackTest::gameButtonWhilePausedAsksBeforeBranching()
{
    w->editor()->setText(kKeyGame);
    stepThrough(30);
    for (int i = 0; i < 10; ++i)
        w->action("AcStepBack")->trigger();
    QStringList asked;
    bool answer = false;
    w->ConfirmBox = [&](const QString& text) {
        asked << text;
        return answer;
    };
    auto* button = w->findChild<QToolButton*>("BtLeft");
    QVERIFY(button && button->isEnabled());
    const QString before = view();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked, QStringList{"Ab hier neu spielen? Der spätere Verlauf geht verloren."});
    QCOMPARE(view(), before);
    QCOMPARE(bar()->last(), 30);
    answer = true;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(bar()->last(), 20);
    QCOMPARE(w->game()->LastKey(), vexo::kLeft);
    // At the newest step nothing is lost: the key goes in without a question.
    w->action("AcStep")->trigger();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(w->game()->LastKey(), vexo::kLeft);
}

namespace {
// Random stones, keys and the wall clock: a run that only a recording repeats.
const char* const kClockGame = "init(10, 16);\n"
                               "nextStone();\n"
                               "int n = 0;\n"
                               "int t = zTicks();\n"
                               "while (n < 12)\n"
                               "   nextStone();\n"
                               "   if (kLast() == kLeft)\n"
                               "      actionLeft();\n"
                               "      commitAction();\n"
                               "      flushKey();\n"
                               "   endif\n"
                               "   message(\"\" + random(1000) + \" \" + (zTicks() - t));\n"
                               "   n = n + 1;\n"
                               "endwhile\n";
}  // namespace

// The recording of a paused and of an ended run: `vexo run --replay`'s check accepts it, and played
// in the window it shows every step as the live run did.
void StepBackTest::recordingRepeatsTheRun_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("angehalten") << 40 << int(vexo::exStepLimit);
    QTest::newRow("zu Ende") << 1000 << int(vexo::exOk);
}

void StepBackTest::recordingRepeatsTheRun()
{
    QFETCH(int, steps);
    QFETCH(int, exitCode);
    w->editor()->setText(kClockGame);
    const QStringList seen = stepThrough(steps);
    QCOMPARE(w->IsRunning(), exitCode == vexo::exStepLimit);
    QTemporaryDir dir;
    const QString file = dir.filePath("runde.rec");
    QVERIFY(w->SaveRecording(file));

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    vexo::TRunRecord r;
    std::string error;
    bool badVersion = false;
    QVERIFY2(vexo::ParseRecord(f.readAll().toStdString(), r, error, badVersion), error.c_str());
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(!r.inputs.keys.empty());
    vexo::TRunOptions o;
    o.maxSteps = r.maxSteps;
    o.keys = r.inputs.keys;
    o.replay = &r.inputs;
    std::uint64_t lines = 0, sum = vexo::ChecksumStart;
    const vexo::TRunOutcome outcome = vexo::RunSource(r.source, o, [&](const std::string& line) {
        sum = vexo::Checksum(line + '\n', sum);
        ++lines;
        return true;
    });
    QVERIFY(!outcome.diverged);
    QCOMPARE(outcome.steps, r.steps);
    QCOMPARE(outcome.exitCode, r.exitCode);
    QCOMPARE(lines, r.outputLines);
    QCOMPARE(sum, r.outputSum);
    QVERIFY(lines >= 12 || exitCode == vexo::exStepLimit);

    // Played in the window and gone back in on the way, Start plays on from the recording: the run
    // pauses at its end exactly where the live run stood.
    w->StopProgram();
    QVERIFY(w->PlayRecording(file));
    for (int i = 0; i < 10; ++i)
        w->action("AcStep")->trigger();
    for (int i = 0; i < 3; ++i)
        w->action("AcStepBack")->trigger();
    QCOMPARE(view(), seen[7]);
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->runFlag());
    if (exitCode == vexo::exStepLimit)
        QCOMPARE(view(), seen.last());
    else
        QVERIFY(!w->IsRunning());

    // Played step by step: the text comes back, and each step shows what the live run showed (the
    // learner's keys count for nothing meanwhile).
    w->StopProgram();
    w->editor()->setText("");
    QVERIFY(w->PlayRecording(file));
    QCOMPARE(w->editor()->text().trimmed(), QString(kClockGame).trimmed());
    QVERIFY(w->PlayingRecording());
    QCOMPARE(view(), seen[0]);
    for (int i = 1; i < seen.size(); ++i) {
        w->AcRight->trigger();
        w->action("AcStep")->trigger();
        QCOMPARE(view(), seen[i]);
    }
    if (exitCode == vexo::exStepLimit) {
        // At its end the run pauses and goes on live.
        w->action("AcStep")->trigger();
        QCOMPARE(view(), seen.last());
        QVERIFY(!w->PlayingRecording());
        w->action("AcStep")->trigger();
        QVERIFY(view() != seen.last());
    } else {
        w->action("AcStep")->trigger();
        QVERIFY(!w->IsRunning());
    }
}

void StepBackTest::brokenRecordingIsRefused()
{
    w->editor()->setText(kClockGame);
    stepThrough(20);
    QTemporaryDir dir;
    const QString file = dir.filePath("runde.rec");
    QVERIFY(w->SaveRecording(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes.replace("Zufallsstart: ", "Zufallsstart: 1");
    f.seek(0);
    f.write(bytes);
    f.close();
    w->StopProgram();
    QString fault;
    w->FaultBox = [&](const QString& text) { fault = text; };
    w->editor()->setText("message(\"bleibt\");");
    QVERIFY(!w->PlayRecording(file));
    QVERIFY2(fault.startsWith("Die Aufzeichnung ") && fault.contains(QString::fromUtf8("lässt sich nicht abspielen")),
             qPrintable(fault));
    // Nothing of the text in the editor is lost.
    QCOMPARE(w->editor()->text(), QString("message(\"bleibt\");"));
    QVERIFY(!w->IsRunning());
}

QTEST_MAIN(StepBackTest)
#include "stepback_test.moc"
