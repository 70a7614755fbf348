// Stepping back in the window: every step back and forth shows exactly what the run showed at that
// step (marker, variables, messages, board, scores), also with random stones and keys; Start from an
// earlier step goes on live from there.
#include <QtTest>

#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uVcSandbox.h"
#include "uVexoCode.h"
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

private:
    // What the window shows now.
    QString view() const
    {
        QStringList out;
        out << QString::number(w->plugin()->CurrentLine());
        for (const char* name : {"lBoxCodeVarNames", "lBoxCodeVarValues"}) {
            auto* lb = w->findChild<QListWidget*>(name);
            for (int i = 0; i < lb->count(); ++i)
                out << lb->item(i)->text();
        }
        out << w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText();
        for (const std::string& row : w->game()->Field.StoreLines())
            out << QString::fromStdString(row);
        out << QString("%1 %2 %3").arg(w->game()->points).arg(w->game()->vStone.Position.X).arg(w->game()->lKey);
        return out.join('\n');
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

QTEST_MAIN(StepBackTest)
#include "stepback_test.moc"
