// The settings file: number readings, writing in place, kept lines, unwritable folders.
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "uIniFile.h"

// Checks the settings file code through real files in temporary folders and through text parsed in
// memory. Number parsing runs from a table of texts, while the tests of reading and writing
// compare the values and the exact resulting text, since lines the program did not write must
// survive. The last test switches the program folder and an environment variable, both shared by
// the whole process, so each is put back for whatever runs afterwards.
class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "99" << true << 99;
        QTest::newRow("blanks") << "  12 " << true << 12;
        QTest::newRow("negative") << "-7" << true << -7;
        QTest::newRow("0x") << "0x1F" << true << 31;
        QTest::newRow("dollar") << "$ff" << true << 255;
        // Hex may fill all 32 bits and is then taken as a signed pattern, so eight F digits give
        // -1.
        QTest::newRow("full 32 bits") << "$FFFFFFFF" << true << -1;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("prefix only") << "0x" << false << 0;
        QTest::newRow("garbage") << "12abc" << false << 0;
        QTest::newRow("hex digits in decimal") << "1f" << false << 0;
        QTest::newRow("beyond int") << "99999999999" << false << 0;
        // Nine hex digits starting with 1 need 33 bits, so this is refused rather than cut down to
        // -1.
        QTest::newRow("beyond 32 bits") << "$1FFFFFFFF" << false << 0;
        QTest::newRow("float") << "1.5" << false << 0;
        QTest::newRow("wide digits") << QString::fromUtf8("\xd9\xa3") << false << 0;
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        int v = 0;
        QCOMPARE(ParseIniInteger(text, v), ok);
        // After a refused text the content of v is left open; the 0 in those rows is only a
        // filler.
        if (ok)
            QCOMPARE(v, value);
    }

    void readsWritesAndKeepsForeignLines()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/s.ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("; kept\r\n[Main]\r\nLeft=$10\r\nbroken line\r\n\r\n[editor]\r\nx=1\r\n");
        f.close();
        TIniFile ini(path);
        QCOMPARE(ini.ReadInteger("main", "left", 0), 16);
        QCOMPARE(ini.ReadInteger("main", "top", 5), 5);
        QVERIFY(ini.ReadBool("EDITOR", "X", false));
        QVERIFY(ini.WriteInteger("main", "top", 3));
        QVERIFY(ini.WriteInteger("main", "left", 4));
        QVERIFY(ini.WriteBool("new", "flag", true));
        // A second object on the same path sees only what reached the disk, which shows that each
        // write is stored at once, without a separate save.
        TIniFile again(path);
        QCOMPARE(again.ReadInteger("main", "left", 0), 4);
        QCOMPARE(again.ReadInteger("main", "top", 0), 3);
        QVERIFY(again.ReadBool("new", "flag", false));
        // Left keeps its spelling and place although it was written as "left". The new key goes
        // after the last non-blank line of its section, before the blank line, and a new section
        // is appended after a blank line of its own.
        QCOMPARE(again.Text(), QString("; kept\r\n[Main]\r\nLeft=4\r\nbroken line\r\ntop=3\r\n\r\n[editor]\r\nx=1\r\n"
                                       "\r\n[new]\r\nflag=1\r\n"));
    }

    // Two shapes the fuzzer found that read differently once written back: a header without a
    // name, and several byte-order marks in front.
    void readerGapsFound()
    {
        for (const QByteArray& bytes : {QByteArray("[main]\r\n[]\r\nsearch4update=0\r\nleft=5\r\n"),
                                        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[main]\r\nsearch4update=0\r\nleft=5\r\n")}) {
            // Braces are needed here: with round brackets this would declare a function instead of
            // an object.
            TIniFile ini{QString()};
            ini.Parse(bytes);
            TIniFile again{QString()};
            again.Parse(ini.Text().toUtf8());
            for (const TIniFile* f : {&ini, &again}) {
                // The defaults 1 and -1 differ from the stored 0 and 5, so a lost key cannot pass
                // as a read one.
                QCOMPARE(f->ReadInteger("main", "search4update", 1), 0);
                QCOMPARE(f->ReadInteger("main", "left", -1), 5);
            }
            QCOMPARE(again.Text(), ini.Text());
        }
    }

    void unwritableFileKeepsValuesInMemory()
    {
        TIniFile ini("/nonexistent-folder/s.ini");
        QVERIFY(!ini.WriteInteger("main", "left", 7));
        QCOMPARE(ini.ReadInteger("main", "left", 0), 7);
    }

    // A writable folder is a portable copy, unless it is an installation's "bin": then nothing is
    // written beside the program, not even by a user who could, but into the user's own
    // configuration folder (here a scratch one, so that the test leaves nothing in the home folder).
    void portableOrInstalled()
    {
        QTemporaryDir root;
        QTemporaryDir config;
        // An unset variable and an empty one both read as empty, so whether it was set is
        // remembered separately.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // A failing check returns from the function at once; the guard restores the variable on
        // that way out too.
        auto restore = qScopeGuard([&] {
            if (hadConfig)
                qputenv("XDG_CONFIG_HOME", oldConfig);
            else
                qunsetenv("XDG_CONFIG_HOME");
        });
        const QString bin = root.path() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        SetAppFolderForTests(bin);
        QVERIFY(IsPortable());
        QCOMPARE(SettingsFilePath(), bin + "/" + AppBaseName() + ".ini");
        QCOMPARE(CodeFolder(), bin + "/Code");
        // This folder beside "bin" is what turns the copy into an installation. The program folder
        // is not set again, so the answer has to follow the disk at each call.
        QVERIFY(QDir().mkpath(root.path() + "/share/brixelbuilder/Code"));
        QVERIFY(!IsPortable());
        QVERIFY(!SettingsFilePath().startsWith(root.path()));
        QVERIFY(SettingsFilePath().startsWith(config.path() + "/"));
        QVERIFY(!CodeFolder().startsWith(root.path()));
        // Canonical paths make two spellings of one folder compare equal, for example one with
        // ".." in it.
        QCOMPARE(QDir(ExamplesFolder()).canonicalPath(), QDir(root.path() + "/share/brixelbuilder/Code").canonicalPath());
        SetAppFolderForTests(QString());
    }
};

QTEST_GUILESS_MAIN(IniFileTest)
#include "inifile_test.moc"
