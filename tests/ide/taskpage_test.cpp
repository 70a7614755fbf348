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

class TaskPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageBesideErrorsAndMenuCommand();
    void checksTheEditorsText();
    void brokenTaskFileIsShownWithItsLines();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    TTaskPage* page() const { return w->findChild<TTaskPage*>("PnTask"); }
    bool checkWith(const QString& taskFile);
    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void TaskPageTest::initTestCase()
{
    QuietOffscreenPlatform();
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
    const QString path = appFolder.path() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Triggers the menu command with `taskFile` as the dialog's answer and waits for the result.
bool TaskPageTest::checkWith(const QString& taskFile)
{
    page()->OpenDialog = [taskFile] { return taskFile; };
    QSignalSpy finished(page(), &TTaskPage::checkFinished);
    w->action("AcCheckTask")->trigger();
    return finished.count() > 0 || finished.wait(30000);
}

void TaskPageTest::pageBesideErrorsAndMenuCommand()
{
    auto* pc = w->findChild<QTabWidget*>("PctrlMsg");
    QStringList tabs;
    for (int i = 0; i < pc->count(); ++i)
        tabs << pc->tabText(i);
    QCOMPARE(tabs, (QStringList{"Meldungen", "Fehler", "Aufgabe", "Haltepunkte", "Anhalten bei"}));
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
        const int at = t.indexOf('&');
        return at >= 0 && at + 1 < t.size() ? t[at + 1].toLower() : QChar();
    };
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
    w->editor()->setText(QString(kWrong).replace("i + 2", "i + 1"));
    QVERIFY(checkWith(task));
    QCOMPARE(page()->title()->text(), QString("Aufgabe: Zähle bis drei – 2 von 2 Fällen bestanden"));
}

void TaskPageTest::brokenTaskFileIsShownWithItsLines()
{
    const QString task = writeFile("kaputt.aufgabe", "Aufgabe: t\nFall: a\nAusgab:\n");
    QVERIFY(checkWith(task));
    QCOMPARE(page()->title()->text(), QString("Die Aufgabendatei hat Fehler:"));
    QCOMPARE(page()->details()->toPlainText(), task + ":3: unbekannter Eintrag \"Ausgab\"\n");
    QCOMPARE(page()->cases()->topLevelItemCount(), 0);
    QVERIFY(w->action("AcCheckTask")->isEnabled());
}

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
