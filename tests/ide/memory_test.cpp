// Programs that want memory without end, run in the window: a text doubled in a loop ends with the
// text limit, many long texts end at the run's memory budget; either way the window goes on
// answering and the program text stays as it was.
#include <QtTest>

#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uMemoryBudget.h"

namespace {

// Nine copies of a text of 16 MiB: 144 MiB, beyond the budget the test sets.
const char* const kManyTexts = R"(string a = "abcd";
int i = 0;
while (i < 22)
  a = a + a;
  i = i + 1;
endwhile
string b = a;
string c = a;
string d = a;
string e = a;
string f = a;
string g = a;
string h = a;
string j = a;
while (true)
  i = i + 1;
endwhile
)";

const char* const kDoubling = R"(string s = "ab";
int i = 0;
while (i < 40)
  s = s + s;
  i = i + 1;
endwhile
)";

}  // namespace

class MemoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void endsWithItsMessage_data();
    void endsWithItsMessage();

private:
    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
    QStringList faults;
};

void MemoryTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
    vexo::RunMemoryBudget() = std::size_t{64} << 20;
}

void MemoryTest::init()
{
    QVERIFY(WriteTestSettings());
    faults.clear();
    w = new TfrmBrixelBuilderIDE;
    AnswerBoxesQuietly(w);
    w->FaultBox = [this](const QString& msg) { faults << msg; };
    w->show();
    QTRY_VERIFY(w->StartUpDone());
    w->SetSpeed(100);
}

void MemoryTest::cleanup()
{
    w->StopProgram();
    delete w;
    w = nullptr;
}

void MemoryTest::endsWithItsMessage_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("error");
    // Whether the memory the program took is given back once it has ended.
    QTest::addColumn<bool>("released");
    QTest::newRow("Text verdoppelt") << QString(kDoubling) << "Fehler in Zeile 4: Text zu lang: mehr als 64 MiB"
                                     << false;
    // Looked at between slices of statements: the line is whichever comes next in the endless loop.
    QTest::newRow("viele lange Texte")
        << QString(kManyTexts)
        << ": Speichergrenze erreicht: das Programm belegt mehr als 64 MiB Speicher und wurde beendet." << true;
}

void MemoryTest::endsWithItsMessage()
{
    QFETCH(QString, source);
    QFETCH(QString, error);
    QFETCH(bool, released);
    w->editor()->setText(source);
    const std::size_t before = vexo::ResidentBytes();
    w->action("AcStart")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w->IsRunning(), 60000);
    // Right after the end the window is back below its budget, the values it shows cut.
    const std::size_t after = vexo::ResidentBytes();
    // AddressSanitizer keeps freed memory in quarantine, so only a normal build can show it given back.
#if defined(__SANITIZE_ADDRESS__)
    const bool returned = false;
#else
    const bool returned = true;
#endif
    if (released && returned)
        QVERIFY2(after < before + vexo::RunMemoryBudget(),
                 qPrintable(QString("%1 MiB vorher, %2 MiB nachher").arg(before >> 20).arg(after >> 20)));
    auto* errors = w->findChild<QListWidget*>("lBoxErrors");
    QVERIFY(errors);
    QCOMPARE(errors->count(), 1);
    const QString shown = errors->item(0)->text();
    QVERIFY2(shown.startsWith("Fehler in Zeile ") && shown.endsWith(error), qPrintable(shown));
    QCOMPARE(faults.size(), 1);
    QCOMPARE(w->editor()->text(), source);
    // The window answers: the next run starts and ends as usual.
    w->editor()->setText("message(\"weiter\");\n");
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->IsRunning());
    QCOMPARE(errors->count(), 0);
}

QTEST_MAIN(MemoryTest)
#include "memory_test.moc"
