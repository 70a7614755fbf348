// The recovery copy of unsaved text: its file format, one name per window, what a crash leaves
// behind and how it is found; in the window the copy after a pause in typing and before a run, its
// removal on saving and closing, the question at start, and a window really killed with SIGKILL.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <fstream>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uIniFile.h"
#include "uRecoveryCopy.h"

namespace {

// What a window that died leaves: its copy, and the lock file nobody holds any more.
void LeaveCopy(const QString& folder, const QString& name, const TRecoveredText& c)
{
    QDir().mkpath(folder);
    QVERIFY(WriteFileBytes(folder + "/" + name + ".kopie", QByteArray::fromStdString(TRecoveryCopy::Format(c))));
    QVERIFY(WriteFileBytes(folder + "/" + name + ".sperre", QByteArray()));
}

void SetModified(const QString& path, std::int64_t secondsSinceEpoch)
{
    utimbuf t{static_cast<time_t>(secondsSinceEpoch), static_cast<time_t>(secondsSinceEpoch)};
    QCOMPARE(::utime(path.toLocal8Bit().constData(), &t), 0);
}

// UTF-16 little-endian with its byte-order mark.
QByteArray Utf16(const QString& text)
{
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The text the killed window types: line breaks, a blank last line, quotes, backslashes, umlauts.
const QString kKilledText = "string s = \"Grüße \\\" an alle\";\nmessage(s);\n\n  // Ende\t \n";

}  // namespace

class RecoveryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatRoundTrip();
    void formatRefusesOtherFiles_data();
    void formatRefusesOtherFiles();
    void windowsKeepTheirOwnCopies();
    void leftOverCopiesAreFoundOnce();
    void copyOlderThanItsFileIsDropped();
    void unwritableFolderIsReported();

    void windowWritesAfterPauseAndBeforeRun();
    void savingAndClosingRemoveTheCopy();
    void unwritableFolderKeepsTheText();
    void startOffersTheText_data();
    void startOffersTheText();
    void killedWindowIsRecovered();

private:
    QString folder() const { return dir->filePath("daten/Wiederherstellung"); }
    QString path(const QString& name) const { return dir->filePath(name); }
    TfrmBrixelBuilderIDE* makeWindow();

    std::unique_ptr<QTemporaryDir> dir;
    TfrmBrixelBuilderIDE* w = nullptr;
    QStringList questions, infos;
    bool answer = false;
};

void RecoveryTest::initTestCase()
{
    QuietOffscreenPlatform();
}

void RecoveryTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    SetAppFolderForTests(dir->path());
    SetRecoveryFolderForTests(folder());
    QVERIFY(WriteTestSettings());
    questions.clear();
    infos.clear();
}

void RecoveryTest::cleanup()
{
    delete w;
    w = nullptr;
    SetAppFolderForTests(QString());
    dir.reset();
}

TfrmBrixelBuilderIDE* RecoveryTest::makeWindow()
{
    auto* win = new TfrmBrixelBuilderIDE;
    win->StartArguments = {QCoreApplication::applicationFilePath()};
    AnswerBoxesQuietly(win);
    win->InfoBox = [this](QMessageBox::Icon, const QString&, const QString& text) { infos << text; };
    win->RecoveryBox = [this](const QString& text) {
        questions << text;
        return answer;
    };
    return win;
}

// ---- the copy on its own ---------------------------------------------------------------------------

void RecoveryTest::formatRoundTrip()
{
    // Header values with line breaks and backslashes, and a text that looks like a header itself.
    const TRecoveredText c{"", "/tmp/a\nb\\c.vc", "brixel.bxc (Kopie)", 1766000000,
                           "zeit: 1\n\ndatei: x\r\nÄ\\n\"\n"};
    TRecoveredText back;
    QVERIFY(TRecoveryCopy::Parse(TRecoveryCopy::Format(c), back));
    QCOMPARE(back.fileName, c.fileName);
    QCOMPARE(back.caption, c.caption);
    QCOMPARE(back.writtenAt, c.writtenAt);
    QCOMPARE(back.text, c.text);
}

void RecoveryTest::formatRefusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = QByteArray::fromStdString(TRecoveryCopy::Format({"", "f.vc", "f.vc", 5, "text"}));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other header") << QByteArray(good).replace("Wiederherstellung 1", "Wiederherstellung 2");
    QTest::newRow("cut in the header") << good.left(good.indexOf("zeit"));
    QTest::newRow("time not a number") << QByteArray(good).replace("zeit: 5", "zeit: 5x");
    QTest::newRow("no blank line") << QByteArray(good).replace("\n\ntext", "\ntext");
}

void RecoveryTest::formatRefusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    TRecoveredText c;
    QVERIFY(!TRecoveryCopy::Parse(bytes.toStdString(), c));
}

void RecoveryTest::windowsKeepTheirOwnCopies()
{
    const std::string f = folder().toStdString();
    std::string error;
    {
        TRecoveryCopy a(f), b(f);
        QVERIFY(a.Write("", "", "von a", error, 100));
        QVERIFY(b.Write("", "", "von b", error, 200));
        QVERIFY(a.CopyPath() != b.CopyPath());
        QVERIFY(a.Write("", "", "von a, neuer", error, 300));
        TRecoveredText c;
        QVERIFY(TRecoveryCopy::Parse(FileBytes(QString::fromStdString(b.CopyPath())).toStdString(), c));
        QCOMPARE(c.text, std::string("von b"));
        // Both windows are alive: nothing of theirs is left over, for a third nor for themselves.
        TRecoveryCopy third(f);
        QVERIFY(third.FindLeftOver().empty());
        QVERIFY(a.FindLeftOver().empty());
        // Nothing but the copies and their locks lies there (no temporary file).
        QCOMPARE(FilesIn(folder()).size(), 4);
        a.Remove();
        QVERIFY(!QFile::exists(QString::fromStdString(a.CopyPath())));
    }
    // A normal end leaves nothing behind.
    QCOMPARE(FilesIn(folder()), QStringList());
}

void RecoveryTest::leftOverCopiesAreFoundOnce()
{
    LeaveCopy(folder(), "fenster-1-0", {"", "", "Unbenannt", 1000, "alt"});
    LeaveCopy(folder(), "fenster-2-0", {"", "", "Unbenannt", 2000, "neu"});
    // A lock without a copy (a window that ended before writing) and a copy nobody can read.
    QVERIFY(WriteFileBytes(folder() + "/fenster-3-0.sperre", QByteArray()));
    QVERIFY(WriteFileBytes(folder() + "/fenster-4-0.kopie", "kaputt"));
    QVERIFY(WriteFileBytes(folder() + "/fenster-4-0.sperre", QByteArray()));
    const std::string f = folder().toStdString();
    auto first = std::make_unique<TRecoveryCopy>(f);
    std::vector<TRecoveredText> found = first->FindLeftOver();
    QCOMPARE(found.size(), std::size_t{2});
    QCOMPARE(found[0].text, std::string("neu"));  // newest first
    QCOMPARE(found[1].text, std::string("alt"));
    QVERIFY(!QFile::exists(folder() + "/fenster-3-0.sperre"));
    QVERIFY(QFile::exists(folder() + "/fenster-4-0.kopie"));
    // Claimed: a window starting meanwhile does not offer them too.
    QVERIFY(TRecoveryCopy(f).FindLeftOver().empty());
    first->Discard(found[0]);
    QVERIFY(!QFile::exists(QString::fromStdString(found[0].copyPath)));
    // Not answered before the window ended: offered at the next start.
    first.reset();
    TRecoveryCopy next(f);
    found = next.FindLeftOver();
    QCOMPARE(found.size(), std::size_t{1});
    QCOMPARE(found[0].text, std::string("alt"));
}

void RecoveryTest::copyOlderThanItsFileIsDropped()
{
    const QString saved = path("gespeichert.vc"), unsaved = path("ungespeichert.vc");
    QVERIFY(WriteFileBytes(saved, "neuer als die Kopie\n"));
    QVERIFY(WriteFileBytes(unsaved, "älter als die Kopie\n"));
    SetModified(saved, 5000);
    SetModified(unsaved, 3000);
    LeaveCopy(folder(), "fenster-1-0", {"", saved.toStdString(), "gespeichert.vc", 4000, "a"});
    LeaveCopy(folder(), "fenster-2-0", {"", unsaved.toStdString(), "ungespeichert.vc", 4000, "b"});
    // A file that is gone since is no reason to drop its text.
    LeaveCopy(folder(), "fenster-3-0", {"", path("weg.vc").toStdString(), "weg.vc", 4000, "c"});
    TRecoveryCopy copy(folder().toStdString());
    const std::vector<TRecoveredText> found = copy.FindLeftOver();
    QCOMPARE(found.size(), std::size_t{2});
    QVERIFY(found[0].text != "a" && found[1].text != "a");
    QVERIFY(!QFile::exists(folder() + "/fenster-1-0.kopie"));
}

void RecoveryTest::unwritableFolderIsReported()
{
    // A folder below a file cannot be made, not even by root.
    QVERIFY(WriteFileBytes(path("datei"), "x"));
    TRecoveryCopy copy(path("datei/Wiederherstellung").toStdString());
    std::string error;
    QVERIFY(!copy.Write("", "", "text", error));
    QVERIFY2(QString::fromStdString(error).startsWith("Die Wiederherstellungskopie lässt sich nicht schreiben"),
             error.c_str());
    QVERIFY(copy.FindLeftOver().empty());
}

// ---- in the window ---------------------------------------------------------------------------------

void RecoveryTest::windowWritesAfterPauseAndBeforeRun()
{
    w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->editor()->setText("message(\"eins\");\n");
    // Not at every key: only once the typing pauses.
    QTest::qWait(300);
    QCOMPARE(FilesIn(folder()), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(FilesIn(folder()).filter(".kopie").size(), 1, 6000);
    const QString copy = folder() + "/" + FilesIn(folder()).filter(".kopie").value(0);
    TRecoveredText c;
    QVERIFY(TRecoveryCopy::Parse(FileBytes(copy).toStdString(), c));
    QCOMPARE(c.text, std::string("message(\"eins\");\n"));
    QCOMPARE(c.caption, std::string());
    QVERIFY(std::abs(c.writtenAt - TRecoveryCopy::Now()) < 60);
    // A run writes the text it runs before its first step, without waiting for the pause.
    w->editor()->setText("message(\"zwei\");\n");
    w->StartProgram();
    QVERIFY(TRecoveryCopy::Parse(FileBytes(copy).toStdString(), c));
    QCOMPARE(c.text, std::string("message(\"zwei\");\n"));
}

void RecoveryTest::savingAndClosingRemoveTheCopy()
{
    const QString file = path("prog.vc");
    QVERIFY(WriteFileBytes(file, "int a = 1;\n"));
    w = makeWindow();
    QVERIFY(w->LoadCodeFile(file));
    w->editor()->setText("int a = 2;\n");
    w->SaveRecoveryCopy();
    QCOMPARE(FilesIn(folder()).filter(".kopie").size(), 1);
    TRecoveredText c;
    QVERIFY(TRecoveryCopy::Parse(FileBytes(folder() + "/" + FilesIn(folder()).filter(".kopie")[0]).toStdString(), c));
    QCOMPARE(QString::fromStdString(c.fileName), file);
    QVERIFY(w->AcSaveCodeExecute());
    QCOMPARE(FilesIn(folder()).filter(".kopie"), QStringList());
    // Typed back to what the file holds: no copy either.
    w->editor()->setText("int a = 3;\n");
    w->SaveRecoveryCopy();
    w->editor()->setText("int a = 2;\n");
    w->SaveRecoveryCopy();
    QCOMPARE(FilesIn(folder()).filter(".kopie"), QStringList());
    // Closed with a modified text the learner chose not to save: nothing is left to offer.
    w->editor()->setText("int a = 4;\n");
    w->SaveRecoveryCopy();
    QCOMPARE(FilesIn(folder()).filter(".kopie").size(), 1);
    QVERIFY(w->close());
    delete w;
    w = nullptr;
    QCOMPARE(FilesIn(folder()), QStringList());
}

void RecoveryTest::unwritableFolderKeepsTheText()
{
    QVERIFY(WriteFileBytes(path("datei"), "x"));
    SetRecoveryFolderForTests(path("datei/Wiederherstellung"));
    w = makeWindow();
    w->editor()->setText("int a;\n");
    w->SaveRecoveryCopy();
    w->editor()->setText("int b;\n");
    w->SaveRecoveryCopy();
    // Said once, in German, with the advice to save; the text stays in the editor.
    QCOMPARE(infos.size(), 1);
    QVERIFY2(infos[0].startsWith("Die Wiederherstellungskopie lässt sich nicht schreiben") &&
                 infos[0].contains("Speichere ihn"),
             qPrintable(infos[0]));
    QCOMPARE(w->editor()->text(), QString("int b;\n"));
    QVERIFY(w->action("AcSaveCode")->isEnabled());
}

void RecoveryTest::startOffersTheText_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("withFile");
    QTest::newRow("Ja, Datei") << true << true;
    QTest::newRow("Ja, neuer Text") << true << false;
    QTest::newRow("Nein") << false << true;
}

void RecoveryTest::startOffersTheText()
{
    QFETCH(bool, yes);
    QFETCH(bool, withFile);
    const QString file = path("prog.vc");
    // Saved in UTF-16 with CRLF: the recovered text keeps that for its next save.
    QVERIFY(WriteFileBytes(file, Utf16("int a;\r\n")));
    SetModified(file, 1000);
    const std::int64_t at = QDateTime(QDate(2026, 3, 2), QTime(9, 7)).toSecsSinceEpoch();
    LeaveCopy(folder(), "fenster-1-0",
              {"", withFile ? file.toStdString() : "", withFile ? "prog.vc" : "brixel.bxc (Kopie)", at,
               "int a;\nint b = 2;\n"});
    answer = yes;
    w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, 3000);
    QCOMPARE(questions[0], QString("BrixelBuilder wurde nicht ordnungsgemäß beendet. Den ungespeicherten Text von "
                                   "09:07 wiederherstellen?"));
    QVERIFY(!QFile::exists(folder() + "/fenster-1-0.kopie"));
    if (!yes) {
        QVERIFY(!w->editor()->text().contains("int b"));
        QCOMPARE(FilesIn(folder()).filter(".kopie"), QStringList());
        return;
    }
    QCOMPARE(w->editor()->text(), QString("int a;\nint b = 2;\n"));
    QVERIFY(w->action("AcSaveCode")->isEnabled());
    QCOMPARE(w->CodeFileName(), withFile ? file : QString());
    QVERIFY2(w->windowTitle().endsWith(withFile ? "prog.vc*" : "brixel.bxc (Kopie)*"), qPrintable(w->windowTitle()));
    // The recovered text has a copy of this window's at once.
    QCOMPARE(FilesIn(folder()).filter(".kopie").size(), 1);
    if (withFile) {
        QVERIFY(w->AcSaveCodeExecute());
        QCOMPARE(FileBytes(file), Utf16("int a;\r\nint b = 2;\r\n"));
    }
}

void RecoveryTest::killedWindowIsRecovered()
{
    // Another process of this test types into a window and is killed once its copy is there.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--getoetetes-fenster", folder(), dir->path()});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForReadyRead(30000), "das Fenster im zweiten Prozess meldet sich nicht");
    QCOMPARE(child.readAll().trimmed(), QByteArray("bereit"));
    child.kill();  // SIGKILL: no destructor, no closing, nothing tidied up
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(FilesIn(folder()).filter(".kopie").size(), 1);

    answer = true;
    w = makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, 8000);
    QCOMPARE(w->editor()->text(), kKilledText);
    QVERIFY(w->action("AcSaveCode")->isEnabled());
}

// The window of the killed process: typed into as a learner types, then waits to be killed.
int KilledWindowMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QuietOffscreenPlatform();
    SetRecoveryFolderForTests(QString::fromLocal8Bit(argv[2]));
    SetAppFolderForTests(QString::fromLocal8Bit(argv[3]));
    auto* win = new TfrmBrixelBuilderIDE;
    win->StartArguments = {QCoreApplication::applicationFilePath()};
    AnswerBoxesQuietly(win);
    win->show();
    if (!QTest::qWaitForWindowExposed(win))
        return 1;
    QElapsedTimer clock;
    clock.start();
    while (!win->StartUpDone() && clock.elapsed() < 10000)
        QTest::qWait(20);
    win->editor()->setText(kKilledText);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    clock.restart();
    while (QDir(folder).entryList({"*.kopie"}, QDir::Files).isEmpty() && clock.elapsed() < 15000)
        QTest::qWait(50);
    std::printf("bereit\n");
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--getoetetes-fenster")
        return KilledWindowMain(argc, argv);
    QApplication app(argc, argv);
    RecoveryTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "recovery_test.moc"
