// A full and a read-only disk under the window, made real with a small tmpfs (root only; skipped
// with a note otherwise): saving, the recovery copy and the settings each fail with a German
// message, leave the file that was there as it was, and leave the editor's text alone.
#include <QtTest>

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include <unistd.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uIniFile.h"
#include "uRecoveryCopy.h"

namespace {

bool Mount(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("mount", args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void diskFullOrReadOnly_data();
    void diskFullOrReadOnly();

private:
    QString disk() const { return base.filePath("disk"); }
    QString onDisk(const QString& name) const { return disk() + "/" + name; }

    QTemporaryDir base;
    bool mounted = false;
    TfrmBrixelBuilderIDE* w = nullptr;
    QStringList faults, infos, confirms;
};

void FaultsTest::initTestCase()
{
    QuietOffscreenPlatform();
    if (::geteuid() != 0)
        QSKIP("Diese Tests brauchen root: sie hängen ein kleines tmpfs ein, um eine volle und eine "
              "schreibgeschützte Platte echt zu machen.");
    QVERIFY(base.isValid());
    QVERIFY(QDir(base.path()).mkdir("disk"));
    mounted = Mount({"-t", "tmpfs", "-o", "size=256k", "tmpfs", disk()});
    if (!mounted)
        QSKIP("Es lässt sich kein tmpfs einhängen (Container ohne diese Berechtigung?).");
    // Where the settings go once the program's folder cannot be written: on the same disk.
    qputenv("XDG_CONFIG_HOME", onDisk("konfig").toLocal8Bit());
}

void FaultsTest::cleanupTestCase()
{
    if (mounted)
        QProcess::execute("umount", {disk()});
}

void FaultsTest::init()
{
    // Every case starts on an empty, writable disk with its settings, a program and an older copy.
    QVERIFY(Mount({"-o", "remount,rw", disk()}));
    for (const QString& f : QDir(disk()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QVERIFY(QFileInfo(onDisk(f)).isDir() ? QDir(onDisk(f)).removeRecursively() : QFile::remove(onDisk(f)));
    SetAppFolderForTests(disk());
    SetRecoveryFolderForTests(onDisk("Wiederherstellung"));
    QVERIFY(WriteTestSettings());
    QVERIFY(WriteFileBytes(onDisk("prog.vc"), "alt\n"));
    faults.clear();
    infos.clear();
    confirms.clear();
    w = new TfrmBrixelBuilderIDE;
    w->StartArguments = {QCoreApplication::applicationFilePath()};
    AnswerBoxesQuietly(w);
    w->FaultBox = [this](const QString& msg) { faults << msg; };
    w->InfoBox = [this](QMessageBox::Icon, const QString&, const QString& text) { infos << text; };
    w->ConfirmBox = [this](const QString& text) {
        confirms << text;
        return true;
    };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->LoadCodeFile(onDisk("prog.vc")));
    w->editor()->setText("erste Fassung\n");
    w->SaveRecoveryCopy();
}

void FaultsTest::cleanup()
{
    delete w;
    w = nullptr;
    SetAppFolderForTests(QString());
    if (mounted)
        Mount({"-o", "remount,rw", disk()});
}

void FaultsTest::diskFullOrReadOnly_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");  // in the recovery copy's message
    QTest::newRow("voll") << false << "kein Platz mehr auf dem Datenträger";
    QTest::newRow("schreibgeschützt") << true << "der Datenträger ist schreibgeschützt";
}

void FaultsTest::diskFullOrReadOnly()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    const QString settingsFile = SettingsFilePath();
    const QByteArray settings = FileBytes(settingsFile);
    const QStringList copies = QDir(onDisk("Wiederherstellung")).entryList({"*.kopie"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    const QString copy = onDisk("Wiederherstellung/" + copies[0]);
    const QByteArray copyBefore = FileBytes(copy);
    // Filled to the last page: even a small file gets no room. Filled again after each failure, which
    // may give back what it had taken.
    int fill = 0;
    auto fillUp = [&] {
        QFile filler(onDisk(QString("fueller%1").arg(fill++)));
        if (readOnly || !filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    };
    if (readOnly)
        QVERIFY(Mount({"-o", "remount,ro", disk()}));
    fillUp();
    // A small text: the bytes of a save sit in a buffer until the last moment, and that moment must
    // not be taken for success.
    const QString text = "message(\"neu\");\n";
    w->editor()->setText(text);

    QVERIFY(!w->AcSaveCodeExecute());
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults[0].startsWith("Der Quellcode konnte nicht gespeichert werden:"), qPrintable(faults[0]));
    QCOMPARE(FileBytes(onDisk("prog.vc")), QByteArray("alt\n"));

    fillUp();
    w->SaveRecoveryCopy();
    QCOMPARE(infos.size(), 1);
    QVERIFY2(infos[0].contains(reason), qPrintable(infos[0]));
    QCOMPARE(FileBytes(copy), copyBefore);

    // Closing: the settings cannot be written either, neither beside the program nor in the
    // configuration folder it falls back to; the learner is asked, the file stays.
    fillUp();
    QVERIFY(w->close());
    QCOMPARE(confirms.size(), 1);
    QVERIFY2(confirms[0].startsWith("Die Einstellungen lassen sich nicht in"), qPrintable(confirms[0]));
    QCOMPARE(FileBytes(settingsFile), settings);
    // All the while the text stayed in the editor, still to be saved.
    QCOMPARE(w->editor()->text(), text);
    QVERIFY(w->action("AcSaveCode")->isEnabled());
}

QTEST_MAIN(FaultsTest)
#include "faults_test.moc"
