// The task check page in the window: where it sits, the menu command, a check of the editor's
// program with passed and failed cases and their difference, and a broken task file.
#include <QtTest>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uClassCheck.h"
#include "uIniFile.h"
#include "uTaskPage.h"

namespace {

const char* kTask =
    "Aufgabe: Zähle bis drei\n"
    "Fall: zählt bis drei\n"
    "Ausgabe:\n"
    "| 1\n"
    "| 2\n"
    "| 3\n"
    "Fall: meldet die 3\n"
    "Enthält: 3\n";

// Counts in steps of two: the first case fails in its second line, the second passes.
const char* kWrong =
    "int i = 1;\n"
    "while (i <= 3)\n"
    "  message(i);\n"
    "  i = i + 2;\n"
    "endwhile\n";

}  // namespace

// Each test gets a window of its own from init(), while the folder for settings and task files is
// shared by the whole class. A test puts a program into the editor, writes a task file, runs it
// through checkWith() and then reads the title, the case tree and the details from the page.
class TaskPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageBesideErrorsAndMenuCommand();
    void checksTheEditorsText();
    void brokenTaskFileIsShownWithItsLines();
    void hiddenCasesAreCountedNeverShown();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    TTaskPage* page() const { return w->findChild<TTaskPage*>("PnTask"); }
    bool checkWith(const QString& taskFile);
    // Owned by hand: created in init(), deleted in cleanup(), so page() may only be called between
    // the two.
    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void TaskPageTest::initTestCase()
{
    QuietOffscreenPlatform();
    // Has to be set before init() writes the settings and builds the first window.
    SetAppFolderForTests(appFolder.path());
}

void TaskPageTest::init()
{
    QVERIFY(WriteTestSettings());
    w = new TfrmBrixelBuilderIDE;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TaskPageTest::cleanup()
{
    delete w;
    w = nullptr;
}

QString TaskPageTest::writeFile(const QString& name, const QByteArray& bytes)
{
    // The path comes back even when the file can't be opened. On success the QFile closes as it
    // goes out of scope, so the bytes are on disk before the caller uses the path.
    const QString path = appFolder.path() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Triggers the menu command with `taskFile` as the dialog's answer and waits for the result.
bool TaskPageTest::checkWith(const QString& taskFile)
{
    // Captured by value, because the page keeps this function after checkWith() has returned.
    page()->OpenDialog = [taskFile] { return taskFile; };
    // The spy must listen before the trigger, or a result reported during trigger() would be
    // missed. It is new for each call, so an earlier check in the same test doesn't count.
    QSignalSpy finished(page(), &TTaskPage::checkFinished);
    w->action("AcCheckTask")->trigger();
    // wait() only sees a further signal. Without looking at the count first, a check that had
    // already finished would run into the 30 second limit and be taken for a failure.
    return finished.count() > 0 || finished.wait(30000);
}

void TaskPageTest::pageBesideErrorsAndMenuCommand()
{
    auto* pc = w->findChild<QTabWidget*>("PctrlMsg");
    QStringList tabs;
    for (int i = 0; i < pc->count(); ++i)
        tabs << pc->tabText(i);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(tabs, (QStringList{"Meldungen", "Fehler", "Aufgabe", "Haltepunkte", "Anhalten bei", "Fragen", "Meldepunkte"}));
    QCOMPARE(pc->widget(2)->objectName(), QString("tsTask"));

    QMenu* program = nullptr;
    for (QAction* m : w->menuBar()->actions())
        if (QString(m->text()).remove('&') == "Programm")
            program = m->menu();
    QVERIFY(program);
    QAction* check = w->action("AcCheckTask");
    QVERIFY(check);
    QVERIFY(program->actions().contains(check));
    QCOMPARE(QString(check->text()).remove('&'), QString("Aufgabe prüfen …"));
    // Its accelerator letter is its own within the menu.
    auto accel = [](const QString& t) {
        // "&Datei" gives 'd'; a text with no '&', or with one at its very end, gives a null
        // character.
        const int at = t.indexOf('&');
        return at >= 0 && at + 1 < t.size() ? t[at + 1].toLower() : QChar();
    };
    // Needed for the loop below too: entries without an accelerator give a null character, which
    // then can't equal this letter.
    QVERIFY(!accel(check->text()).isNull());
    for (QAction* a : program->actions())
        if (a != check && !a->isSeparator())
            QVERIFY2(accel(a->text()) != accel(check->text()), qPrintable(a->text()));

    for (QWidget* c : page()->findChildren<QWidget*>())
        if (qobject_cast<QTreeWidget*>(c) || qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QLabel*>(c))
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
}

void TaskPageTest::checksTheEditorsText()
{
    w->editor()->setText(kWrong);
    const QString task = writeFile("zaehlen.aufgabe", kTask);
    QVERIFY(checkWith(task));
    auto* pc = w->findChild<QTabWidget*>("PctrlMsg");
    QCOMPARE(pc->currentWidget()->objectName(), QString("tsTask"));
    // The command must be usable again once the result is there; the second check below relies on
    // it.
    QVERIFY(w->action("AcCheckTask")->isEnabled());
    QCOMPARE(page()->title()->text(), QString("Aufgabe: Zähle bis drei – 1 von 2 Fällen bestanden"));

    QTreeWidget* cases = page()->cases();
    QCOMPARE(cases->topLevelItemCount(), 2);
    QCOMPARE(cases->topLevelItem(0)->text(0), QString("Fall 1 \"zählt bis drei\""));
    QCOMPARE(cases->topLevelItem(0)->text(1), QString("nicht bestanden"));
    QCOMPARE(cases->topLevelItem(1)->text(1), QString("bestanden"));
    // The failed case is shown first, with its reason and the differing line marked.
    QCOMPARE(cases->currentItem(), cases->topLevelItem(0));
    const QString diff = page()->details()->toPlainText();
    QVERIFY2(diff.contains("- Ausgabe, Zeile 2: erwartet \"2\", erhalten \"3\""), qPrintable(diff));
    QVERIFY2(diff.contains("!   2  2        | 3"), qPrintable(diff));
    QVERIFY2(diff.contains("    1  1        | 1"), qPrintable(diff));

    // By keyboard to the next case.
    cases->setFocus();
    QTest::keyClick(cases, Qt::Key_Down);
    QCOMPARE(cases->currentItem(), cases->topLevelItem(1));
    QVERIFY(page()->details()->toPlainText().startsWith("Fall 2 \"meldet die 3\": bestanden"));

    // The editor's text is left as it was; a corrected program passes both.
    QCOMPARE(w->editor()->text(), QString(kWrong));
    // The replacement works on a temporary copy, so kWrong stays as it is for other tests. With
    // steps of one the program prints 1, 2, 3.
    w->editor()->setText(QString(kWrong).replace("i + 2", "i + 1"));
    QVERIFY(checkWith(task));
    QCOMPARE(page()->title()->text(), QString("Aufgabe: Zähle bis drei – 2 von 2 Fällen bestanden"));
}

void TaskPageTest::brokenTaskFileIsShownWithItsLines()
{
    const QString task = writeFile("kaputt.aufgabe", "Aufgabe: t\nFall: a\nAusgab:\n");
    // A task file that can't be parsed must also end in checkFinished, otherwise this would time
    // out.
    QVERIFY(checkWith(task));
    QCOMPARE(page()->title()->text(), QString("Die Aufgabendatei hat Fehler:"));
    // The misspelt entry stands in the third line of the file, hence ":3:" after its path.
    QCOMPARE(page()->details()->toPlainText(), task + ":3: unbekannter Eintrag \"Ausgab\"\n");
    QCOMPARE(page()->cases()->topLevelItemCount(), 0);
    QVERIFY(w->action("AcCheckTask")->isEnabled());
}

void TaskPageTest::hiddenCasesAreCountedNeverShown()
{
    // Two hidden cases with their keys, their expected lines and a hint of their own.
    const char* task =
        "Aufgabe: Zähle bis drei\n"
        "Fall: zählt bis drei\n"
        "Bewertung: 2\n"
        "Hinweis: Um wie viel wächst i in jeder Runde?\n"
        "Ausgabe:\n"
        "| 1\n"
        "| 2\n"
        "| 3\n"
        "Fall: geheime Taste\n"
        "Versteckt: ja\n"
        "Bewertung: 3\n"
        "Tasten: 7:rotate\n"
        "Hinweis: GEHEIMER HINWEIS\n"
        "Enthält: GEHEIM-42\n"
        "Fall: noch ein geheimer\n"
        "Versteckt: ja\n"
        "Ausgabe:\n"
        "| GEHEIM-43\n";
    w->editor()->setText(kWrong);
    QVERIFY(checkWith(writeFile("versteckt.aufgabe", task)));
    // Only the visible case enters the totals: it is worth 2 points and fails because kWrong skips
    // the 2. The hidden cases add neither points nor cases here.
    QCOMPARE(page()->title()->text(), QString("Aufgabe: Zähle bis drei – 0 von 2 Punkten, 0 von 1 Fällen bestanden"));
    QTreeWidget* cases = page()->cases();
    // One row for the visible case and a single one that stands for both hidden cases.
    QCOMPARE(cases->topLevelItemCount(), 2);
    QCOMPARE(cases->topLevelItem(0)->text(2), QString("0 von 2"));
    QCOMPARE(cases->topLevelItem(1)->text(0), QString("2 versteckte Fälle"));
    QCOMPARE(cases->topLevelItem(1)->text(1), QString("prüft die Lehrkraft"));
    // 3 points from the first hidden case plus 1 for the second, which has no "Bewertung" line.
    QCOMPARE(cases->topLevelItem(1)->text(2), QString("4 Punkte"));
    QVERIFY(page()->details()->toPlainText().contains("Hinweis: Um wie viel wächst i in jeder Runde?"));

    // Every text the page shows, the details of each row by keyboard included.
    QStringList shown{page()->title()->text()};
    cases->setFocus();
    // A fixed start at the first row; the loop presses Down only from its second round on, so row
    // i is current whenever the details are read.
    cases->setCurrentItem(cases->topLevelItem(0));
    for (int i = 0; i < cases->topLevelItemCount(); ++i) {
        if (i)
            QTest::keyClick(cases, Qt::Key_Down);
        shown << page()->details()->toPlainText();
        for (int c = 0; c < cases->columnCount(); ++c)
            shown << cases->topLevelItem(i)->text(c) << cases->topLevelItem(i)->toolTip(c);
    }
    // Shows that the walk really reached the row of the hidden cases, so that finding no secret
    // below means something.
    QVERIFY2(shown.join('\n').contains("2 versteckte Fälle gehören zu dieser Aufgabe (4 Punkte)"), qPrintable(shown.join('\n')));
    // The comparison respects case, so both spellings are listed: capitals for the hint and the
    // expected texts, small letters for the case names. "rotate" stands for the keys.
    for (const QString& text : shown)
        for (const char* secret : {"GEHEIM", "geheim", "rotate"})
            QVERIFY2(!text.contains(secret), qPrintable(text));
    // Nor does the copy of the task that the check ran hold anything of them.
    for (const QFileInfo& f : QDir(QDir::tempPath()).entryInfoList({"brixelbuilder-*.aufgabe"}, QDir::Files)) {
        QFile copy(f.filePath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // This one word covers the hidden hint and the expected texts of both hidden cases.
        QVERIFY2(!copy.readAll().contains("GEHEIM"), qPrintable(f.filePath()));
    }
}

// Written out instead of QTEST_MAIN because the child mode has to be handled before anything else:
// a copy started for a case would otherwise run these tests itself. The exit code is the number of
// failed tests.
int main(int argc, char** argv)
{
    // The page runs the cases in copies of this program.
    if (vexo::IsChildMode(argc, argv))
        return vexo::ChildMain(argc, argv);
    QApplication app(argc, argv);
    TaskPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "taskpage_test.moc"
