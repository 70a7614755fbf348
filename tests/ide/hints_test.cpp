// What the IDE shows beside the parser's lines: hints in the error list, wavy underlines with
// tooltips in the editor, the word that all is well, and the greeting of a first start.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uIniFile.h"
#include "uVexoHints.h"

// Drives a real IDE window through its parse and start actions and reads the outcome back from its
// child widgets. The application folder and settings are prepared once, then each test or table
// row gets a new window and loses it afterwards. Text goes in through the editor; the error list,
// the status label and the underlines must then tell the same story. Runs and the start-up finish
// in the event loop, so tests wait for them before looking.
class HintsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hintAndUnderline_data();
    void hintAndUnderline();
    void editedLineLosesItsUnderline();
    void allWell();
    void greetingUntilFirstParse();

private:
    void parse(const QString& code);
    // Widgets are found by object name and type; renaming one in the window makes this null and
    // breaks the tests that use it.
    QListWidget* errors() const { return w->findChild<QListWidget*>("lBoxErrors"); }
    QString outcome() const { return w->findChild<QLabel*>("SBarParse")->text(); }
    TVexoHints* hints() const { return w->editor()->findChild<TVexoHints*>(); }

    // Owned by the test: made in `init`, deleted in `cleanup`, and replaced halfway through
    // `greetingUntilFirstParse`.
    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void HintsTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
    QVERIFY(WriteTestSettings());
}

void HintsTest::init()
{
    w = new TfrmBrixelBuilderIDE;
    AnswerBoxesQuietly(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void HintsTest::cleanup()
{
    delete w;
    w = nullptr;
}

// Callers look at the results right after this, so the parse must be complete when `trigger`
// returns.
void HintsTest::parse(const QString& code)
{
    w->editor()->setText(code);
    w->action("AcParse")->trigger();
}

void HintsTest::hintAndUnderline_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("row");  // the error-list entry that carries the hint
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("hint");
    // Lines count from 1 as in the parser's messages; `from` and `to` are columns from 0, with
    // `to` just past the last marked character.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Three blanks precede the six letters of the word, so the underline runs from 3 to 9.
    QTest::newRow("Tippfehler") << "message(\"a\");\n   mesage(\"Hallo\");\n" << 0
                                << "Fehler: Zeile 2 : ungültige Anweisung"
                                << "„mesage“ ist nicht bekannt – meintest du „message“?" << 2 << 3 << 9;
    QTest::newRow("fehlendes Semikolon") << "int x = 2\nmessage(x);\n" << 0
                                         << "Fehler: Zeile 1 : unbekannter Ausdruck: 2 message(x)"
                                         << "Fehlt am Ende von Zeile 1 ein „;“?" << 1 << 8 << 9;
    QTest::newRow("fehlendes endwhile") << "int i = 0;\nwhile (i < 3)\n  i = i + 1;\nsetPoints(i);\n" << 0
                                        << "Warnung: Zeile 2 : while ohne endwhile"
                                        << "Die Schleife reicht bis zum Ende des Programms – fehlt ein „endwhile“?" << 2
                                        << 0 << 5;
}

void HintsTest::hintAndUnderline()
{
    QFETCH(QString, code);
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(QString, hint);
    QFETCH(int, line);
    QFETCH(int, from);
    QFETCH(int, to);
    parse(code);

    // The entry keeps its text; its hint goes below it, for the eye and for screen readers.
    QListWidgetItem* item = errors()->item(row);
    // Ends the test here if the row is missing, before the pointer is used.
    QVERIFY(item);
    QCOMPARE(item->text(), entry);
    QCOMPARE(item->data(HintRole).toString(), hint);
    QCOMPARE(item->toolTip(), hint);
    QVERIFY(item->data(Qt::AccessibleTextRole).toString().contains(hint));
    auto* delegate = errors()->itemDelegate();
    QStyleOptionViewItem option;
    option.font = errors()->font();
    const QModelIndex index = errors()->model()->index(row, 0);
    // The entry must be tall enough for two lines of text, its own and the hint below.
    QVERIFY(delegate->sizeHint(option, index).height() >= 2 * QFontMetrics(option.font).height());

    // The wrong word is underlined, and resting on it tells the hint.
    const QList<TVexoHints::TUnderline> underlines = hints()->Underlines();
    // The count is checked first because the next lines index the list.
    QCOMPARE(underlines.size(), 1);
    QCOMPARE(underlines[0].line, line);
    QCOMPARE(underlines[0].from, from);
    QCOMPARE(underlines[0].to, to);
    QCOMPARE(underlines[0].hint, hint);
    // The editor counts lines from 0, the table from 1.
    const long pos = w->editor()->positionFromLineIndex(line - 1, from);
    QCOMPARE(hints()->HintAt(pos), hint);
    // `to` is exclusive, so the position there already has no hint.
    QCOMPARE(hints()->HintAt(w->editor()->positionFromLineIndex(line - 1, to)), QString());
    QCOMPARE(w->editor()->SendScintilla(QsciScintilla::SCI_INDICGETSTYLE, TVexoHints::Indicator),
             static_cast<long>(QsciScintilla::INDIC_SQUIGGLE));

    // The next parse of a sound text takes them all away.
    parse("message(\"a\");\n");
    QVERIFY(hints()->Underlines().isEmpty());
}

void HintsTest::editedLineLosesItsUnderline()
{
    parse("mesage(\"a\");\nmesage(\"b\");\n");
    QCOMPARE(hints()->Underlines().size(), 2);
    w->editor()->insertAt("s", 1, 2);
    const QList<TVexoHints::TUnderline> left = hints()->Underlines();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].line, 1);
}

void HintsTest::allWell()
{
    parse("int i = 0;\nsetPoints(i);\n");
    QCOMPARE(outcome(), QString("Keine Fehler gefunden."));
    QCOMPARE(errors()->count(), 1);
    QCOMPARE(errors()->item(0)->text(), QString("Keine Fehler gefunden."));
    // Not an error: no jump, and the page does not count it.
    QCOMPARE(errors()->item(0)->data(Qt::UserRole).toInt(), 0);
    auto* pages = w->findChild<QTabWidget*>("PctrlMsg");
    QCOMPARE(pages->currentWidget()->objectName(), QString("tsErrors"));
    QCOMPARE(pages->tabText(pages->indexOf(pages->currentWidget())), QString("Fehler"));
    // Changing the text makes the word stale.
    w->editor()->append("\n");
    QCOMPARE(outcome(), QString());

    // Warnings alone still count as no errors, but the list then shows the warning in place of the
    // all-well line. One warning takes the singular, three the plural.
    parse("int i = 0;\nwhile (i < 1)\n  i = i + 1;\n");
    QCOMPARE(outcome(), QString("Keine Fehler gefunden, 1 Warnung."));
    QCOMPARE(errors()->count(), 1);
    QCOMPARE(errors()->item(0)->text(), QString("Warnung: Zeile 2 : while ohne endwhile"));
    parse("if (true)\nwhile (true)\nfunction f: void\n");
    QCOMPARE(outcome(), QString("Keine Fehler gefunden, 3 Warnungen."));

    // A run has the list for what it reports.
    w->editor()->setText("setPoints(1);\n");
    w->action("AcStart")->trigger();
    // The run goes on in the event loop, which this wait keeps turning until the program has
    // ended.
    QTRY_VERIFY(!w->IsRunning());
    QCOMPARE(errors()->count(), 0);
    QCOMPARE(outcome(), QString("Keine Fehler gefunden."));

    parse("x = 1;\n");
    QCOMPARE(outcome(), QString("Fehler gefunden."));
    QVERIFY(!errors()->item(0)->text().contains("Keine Fehler"));
}

void HintsTest::greetingUntilFirstParse()
{
    auto* log = w->findChild<QPlainTextEdit*>("MemoLog");
    // The greeting is read only once the start-up has finished.
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 5000);
    const QString greeting = log->placeholderText();
    for (const char* part : {"Datei → Beispiele", "F5", "F1"})
        QVERIFY2(greeting.contains(QString::fromUtf8(part)), part);
    // Nothing in the log itself: its count stays as it is.
    QCOMPARE(log->toPlainText(), QString());
    w->editor()->setText("setPoints(1);\n");
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->IsRunning());
    // The program sends no message, so the log is still empty; the greeting is gone because its
    // text was cleared, not because log lines cover it.
    QCOMPARE(log->placeholderText(), QString());

    // A start with a text in the editor does without it.
    delete w;
    // `log` pointed into the deleted window, so the last check looks the widget up again.
    w = new TfrmBrixelBuilderIDE;
    // The boxes are replaced before the window shows, since a modal box would wait for an answer
    // nobody gives.
    w->FaultBox = [](const QString&) {};
    w->InfoBox = [](QMessageBox::Icon, const QString&, const QString&) {};
    w->show();
    // Set before the wait below, so the text is in the editor by the time the finished start-up is
    // checked.
    w->editor()->setText("setPoints(1);\n");
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 5000);
    QCOMPARE(w->findChild<QPlainTextEdit*>("MemoLog")->placeholderText(), QString());
}

QTEST_MAIN(HintsTest)
#include "hints_test.moc"
