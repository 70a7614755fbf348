// The editor's completion list and parameter hint, driven through the keys a learner presses.
#include <QtTest>

#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoCompletion.h"

namespace {

// Functions for the hints; v is a variable.
const char* kFunctions =
    "function f(int a, int b, string c): int\n"
    "  result = a;\n"
    "endfunction\n"
    "function g(int x): int\n"
    "  result = x;\n"
    "endfunction\n"
    "int v = 0;\n";

}  // namespace

// Drives the real editor window: each test sends key presses to the editor, then compares the list
// or hint state reported by the completion object, and often the resulting text. Qt Test calls
// init before and cleanup after each test and each data row, so a row never sees the window, text
// or parsed functions of the one before. Tests that need functions of their own must parse them
// first, since text alone does not make a function known; the others work with the built-ins.
class CompletionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listFollowsParse();
    void completeWithKeys();
    void hintArgument_data();
    void hintArgument();
    void overloadsOneLineEach();
    void hintTimerAndBold();
    void nothingWhileRunning();

private:
    QsciScintilla* ed() const { return w->editor(); }
    // Puts the text into the editor with the caret where "|" stands (else at the end).
    void setCaretText(const QString& text);
    QString lineText(int line) const;

    TfrmBrixelBuilderIDE* w = nullptr;
    // Found inside w and destroyed with it, so it is valid only between init and cleanup.
    TVexoCompletion* c = nullptr;
};

void CompletionTest::initTestCase()
{
    QuietOffscreenPlatform();
}

void CompletionTest::init()
{
    w = new TfrmBrixelBuilderIDE;
    w->FaultBox = [](const QString&) {};
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    // Focus and key handling depend on an active window, so the wait comes before setFocus.
    QVERIFY(QTest::qWaitForWindowActive(w));
    ed()->setFocus();
    c = w->findChild<TVexoCompletion*>();
    QVERIFY(c);
}

void CompletionTest::cleanup()
{
    delete w;
    w = nullptr;
}

void CompletionTest::setCaretText(const QString& text)
{
    QString t = text;
    int caret = t.indexOf('|');
    // Without a "|" this removes zero characters at the end, leaving the text whole. With "ini|xyz
    // = 1;" the caret is 3 and the text becomes "inixyz = 1;".
    t.remove(caret < 0 ? t.size() : caret, caret < 0 ? 0 : 1);
    if (caret < 0)
        caret = t.size();
    ed()->setText(t);
    int line = 0, index = 0;
    ed()->lineIndexFromPosition(ed()->positionFromLineIndex(0, 0) + t.left(caret).toUtf8().size(), &line, &index);
    ed()->setCursorPosition(line, index);
}

QString CompletionTest::lineText(int line) const
{
    // The editor returns a line together with its line end, which would spoil the comparisons.
    return ed()->text(line).remove('\n');
}

void CompletionTest::listFollowsParse()
{
    // Before any parse: the program's own "exit", then the sandbox's built-ins.
    QStringList names = c->InsertList();
    // "exit" plus 23 built-ins; further down, 24 is therefore also the index of the first function
    // from the parsed text.
    QCOMPARE(names.size(), 24);
    QCOMPARE(names.mid(0, 3), (QStringList{"exit", "message", "init"}));
    QCOMPARE(c->entries().at(0).detail, QString(": void"));
    QCOMPARE(c->entries().at(2).detail, QString("(int cols, rows): void"));
    QVERIFY(names.contains("zWidth"));
    QCOMPARE(c->entries().at(names.indexOf("zWidth")).detail, QString(": int"));

    // A parse with errors still brings the functions whose headers were read.
    ed()->setText(QString(kFunctions) + "int = ;\nquatsch(\n");
    QVERIFY(!w->ParseCode());
    names = c->InsertList();
    QCOMPARE(names.mid(24), (QStringList{"f", "g"}));
    // Neighbouring parameters of the same type name it once, so b follows a without its own "int".
    QCOMPARE(c->entries().at(24).detail, QString("(int a, b, string c): int"));

    // The next parse starts from the built-ins again.
    ed()->setText("int x = 1;\n");
    QVERIFY(w->ParseCode());
    // f and g are gone, and the variable x adds no entry.
    QCOMPARE(c->InsertList().size(), 24);
}

void CompletionTest::completeWithKeys()
{
    setCaretText("x = 1;\nse");
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(c->completionVisible());
    QCOMPARE(c->shownNames(), (QStringList{"setPoints", "setLines", "setLevel"}));
    // Typing narrows the list, in any letter case.
    QTest::keyClicks(ed(), "TL");
    // The word is now "seTL": setPoints drops out, and the two names left match despite the
    // capitals.
    QCOMPARE(c->shownNames(), (QStringList{"setLines", "setLevel"}));
    // The first entry starts out selected, so one Down reaches setLevel. Completing also replaces
    // the typed "seTL" with the entry's own spelling.
    QTest::keyClick(ed(), Qt::Key_Down);
    QTest::keyClick(ed(), Qt::Key_Return);
    QVERIFY(!c->completionVisible());
    QCOMPARE(lineText(1), QString("setLevel"));

    // A word-ending character completes and is typed after the name; the rest of the word goes.
    setCaretText("ini|xyz = 1;");
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(c->shownNames(), QStringList{"init"});
    QTest::keyClicks(ed(), "(");
    // Only "ini" before the caret filters the list, but completing replaces the whole word, so
    // "xyz" disappears.
    QCOMPARE(lineText(0), QString("init( = 1;"));
    QVERIFY(c->paramTimerActive());

    // Esc closes; a word nothing begins with closes the list too.
    setCaretText("zP");
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(c->shownNames(), (QStringList{"zPosX", "zPosY"}));
    QTest::keyClick(ed(), Qt::Key_Escape);
    QVERIFY(!c->completionVisible());
    QCOMPARE(lineText(0), QString("zP"));
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClicks(ed(), "q");
    QVERIFY(!c->completionVisible());
    QCOMPARE(lineText(0), QString("zPq"));
}

void CompletionTest::hintArgument_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");  // -1: no hint
    QTest::addColumn<QStringList>("lines");
    const QStringList f = {"int a int b string c"};
    QTest::newRow("first argument") << "x = f(" << 0 << f;
    QTest::newRow("second argument") << "x = f(a, " << 1 << f;
    // The index is the number of commas and is not capped: three commas give 3, although f's last
    // parameter has index 2.
    QTest::newRow("beyond the last") << "x = f(1, 2, 3, " << 3 << f;
    // The closed call g(1) counts as part of one argument; only the two commas belonging to f
    // count.
    QTest::newRow("nested call closed") << "x = f(a, g(1), " << 2 << f;
    QTest::newRow("inside nested call") << "x = f(a, g(" << 0 << QStringList{"int x"};
    QTest::newRow("comma and bracket in string") << "x = f(\"a, (b\", " << 1 << f;
    QTest::newRow("escaped quote in string") << "x = f(\"a\\\", b\", " << 1 << f;
    // Only text left of the caret counts, so the commas after it leave the index at 0.
    QTest::newRow("caret inside the line") << "x = f(a|, b, c);" << 0 << f;
    QTest::newRow("built-in") << "init(1, " << 1 << QStringList{"int cols int rows"};
    QTest::newRow("no parameters") << "exit(" << 0 << QStringList{"<ohne Parameter>"};
    QTest::newRow("bracket without name") << "x = (a, " << -1 << QStringList{};
    QTest::newRow("variable") << "x = v(" << -1 << QStringList{};
    // Hints match names exactly, whereas the completion list ignores letter case.
    QTest::newRow("other letter case") << "x = F(1, " << -1 << QStringList{};
    QTest::newRow("call closed") << "x = f(1, 2, \"c\")" << -1 << QStringList{};
    // The search stays on the caret's line, so the f( above it is not found.
    QTest::newRow("bracket on an earlier line") << "x = f(1,\n  2, " << -1 << QStringList{};
    QTest::newRow("after a comment") << "x = 1; // f(" << -1 << QStringList{};
}

void CompletionTest::hintArgument()
{
    QFETCH(QString, line);
    QFETCH(int, index);
    QFETCH(QStringList, lines);
    ed()->setText(kFunctions);
    // Parsed before the row's line is added, because most of those lines are incomplete. The hint
    // then works from the functions of this last parse.
    w->ParseCode();
    setCaretText(QString(kFunctions) + line);
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(c->paramsVisible(), index >= 0);
    QCOMPARE(c->paramIndex(), index);
    QCOMPARE(c->paramLines(), lines);
}

void CompletionTest::overloadsOneLineEach()
{
    // The parser allows one function per name; a sandbox may register several.
    vexo::TProgram prog;
    auto add = [&](std::vector<std::pair<vexo::TType, std::string>> params) {
        auto f = std::make_unique<vexo::TFunctionBin>();
        f->setName("f");
        for (auto& [t, n] : params)
            f->Parameter().Add(std::make_unique<vexo::TDeclaration>(t, n));
        prog.AddFunction(std::move(f));
    };
    add({{vexo::TType::int_, "x"}, {vexo::TType::int_, "y"}});
    add({{vexo::TType::vexostr, "s"}});
    add({});
    int index = -1;
    std::vector<std::vector<std::string>> lines;
    // One index serves all overloads, even those with fewer parameters; the lines come in the
    // order the functions were added.
    QVERIFY(ParamHintFor(prog, "f(1,", index, lines));
    QCOMPARE(index, 1);
    const std::vector<std::vector<std::string>> expected = {{"int x", "int y"}, {"string s"}, {"<ohne Parameter>"}};
    QVERIFY(lines == expected);
}

void CompletionTest::hintTimerAndBold()
{
    setCaretText("");
    QTest::keyClicks(ed(), "init(");
    QVERIFY(c->paramTimerActive());
    QVERIFY(!c->paramsVisible());
    QTRY_VERIFY_WITH_TIMEOUT(c->paramsVisible(), 3000);
    QVERIFY(c->paramsText().contains("<b>int cols</b> int rows"));
    // An open hint follows the typing.
    QTest::keyClicks(ed(), "1, ");
    QCOMPARE(c->paramIndex(), 1);
    QVERIFY(c->paramsText().contains("int cols <b>int rows</b>"));
    QTest::keyClicks(ed(), "2)");
    QVERIFY(!c->paramsVisible());
    // Typing on right after the bracket cancels the delayed hint.
    QTest::keyClicks(ed(), "; exit(x");
    // The bracket of "exit(" starts the timer and the x typed after it stops it.
    QVERIFY(!c->paramTimerActive());
    // For a function without parameters the one entry stands in bold; a click closes the hint.
    setCaretText("exit(");
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(c->paramsText().contains("<b>&lt;ohne Parameter&gt;</b>"));
    QTest::mouseClick(ed()->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
    QVERIFY(!c->paramsVisible());
}

void CompletionTest::nothingWhileRunning()
{
    // The endless loop keeps the program running until StopProgram, so the checks in between
    // cannot meet a finished run.
    setCaretText("int n = 0;\nwhile (true)\n  n = n + 1;\nendwhile\ninit(|10, 16);");
    w->SetSpeed(0);
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    // Shows that the hint works at this spot while idle; its absence later is then due to the run.
    QVERIFY(c->paramsVisible());
    w->action("AcStart")->trigger();
    QVERIFY(w->IsRunning());
    // The start put the caret onto the first line; back into the call.
    ed()->setCursorPosition(4, 5);
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!c->paramsVisible());
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!c->completionVisible());
    w->StopProgram();
    QVERIFY(!w->IsRunning());
    ed()->setCursorPosition(4, 5);
    QTest::keyClick(ed(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(c->paramsVisible());
}

QTEST_MAIN(CompletionTest)
#include "completion_test.moc"
