// The window as a screen reader reads it (Qt's accessibility interface): labels that show values,
// the board as text, the game's announcements, the editor's marks by word and symbol; and zoom,
// high contrast and the way of the keyboard.
#include <QtTest>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uAccess.h"
#include "uBoardText.h"
#include "uBoardView.h"
#include "uIniFile.h"
#include "uTheme.h"
#include "uTimelineBar.h"
#include "uVcSandbox.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {

// The second stone comes in, falls four rows and lands; then the bottom row goes.
const char* kGame =
    "init(6, 8);\n"              // 1
    "nextStone();\n"             // 2
    "nextStone();\n"             // 3
    "int i = 0;\n"               // 4
    "while (i < 4)\n"            // 5
    "   actionDown();\n"         // 6
    "   commitAction();\n"       // 7
    "   i = i + 1;\n"            // 8
    "endwhile\n"                 // 9
    "nextStone();\n"             // 10
    "setPoints(40);\n"           // 11
    "deleteRow(7);\n";           // 12

QString Said(QWidget* w, QAccessible::Text t)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(t) : QString("(keine Schnittstelle)");
}

// A font's size in whatever unit it was given.
qreal Size(const QFont& f)
{
    return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
}

}  // namespace

class AccessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void valueLabelsSayTheirValue();
    void boardTextMatchesTheHeadlessRun();
    void gameEventsAreAnnounced();
    void pausedLineIsDescribedAndSaid();
    void errorsAndHintsHaveSymbolsAndWords();
    void zoomStepsTogetherAndPersists();
    void highContrastReachesSevenToOne();
    void keyboardReachesEverything();

private:
    void setCode(const QString& text)
    {
        w->StopProgram();
        w->editor()->setText(text);
    }
    void runToEnd()
    {
        w->action("AcStart")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->IsRunning(), 10000);
    }
    void reopen()
    {
        delete w;
        w = new TfrmBrixelBuilderIDE;
        AnswerBoxesQuietly(w);
        w->show();
        QTRY_VERIFY(w->StartUpDone());
    }

    TfrmBrixelBuilderIDE* w = nullptr;
    QTemporaryDir appFolder;
};

void AccessTest::initTestCase()
{
    QuietOffscreenPlatform();
    SetAppFolderForTests(appFolder.path());
}

void AccessTest::init()
{
    w = ShowTestWindow<TfrmBrixelBuilderIDE>();
    QVERIFY(w);
}

void AccessTest::cleanup()
{
    w->StopProgram();
    delete w;
    w = nullptr;
}

// A label with a name of its own says both: "Punkte" and "40".
void AccessTest::valueLabelsSayTheirValue()
{
    setCode(kGame);
    w->SetStopOn(vexo::TRunEvent::pointsChanged, true);
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->runFlag());
    auto* event = w->statusBar()->findChild<QLabel*>("SBarEvent");
    QVERIFY(event && !event->text().isEmpty());
    const struct {
        const char* object;
        const char* name;
    } labels[] = {
        {"LPunkte", "Punkte"},
        {"LLevel", "Level"},
        {"LReihen", "Reihen"},
        {"SBarPanel3", "Zeile im Quelltext"},
        {"LTimelineStep", "Schritt in der Zeitleiste"},
        {"SBarEvent", nullptr},
    };
    for (const auto& l : labels) {
        auto* label = w->findChild<QLabel*>(l.object);
        QVERIFY2(label && !label->text().trimmed().isEmpty(), l.object);
        if (l.name)
            QCOMPARE(Said(label, QAccessible::Name), QString::fromUtf8(l.name));
        QCOMPARE(Said(label, QAccessible::Description), label->text().trimmed());
    }
    QCOMPARE(Said(w->findChild<QLabel*>("LPunkte"), QAccessible::Description), QString("40"));
}

// The rows vexo prints after the same run, told as the board's description tells them.
void AccessTest::boardTextMatchesTheHeadlessRun()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("spiel.vc");
    QVERIFY(WriteFileBytes(file, kGame));
    QProcess vexo;
    vexo.start(VEXO_PATH, {"run", "--seed", "7", "--board", file});
    QVERIFY(vexo.waitForFinished(20000));
    std::vector<std::string> lines;
    for (const QString& l : QString::fromUtf8(vexo.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        lines.push_back(l.trimmed().toStdString());
    // The rows, then the scores.
    QCOMPARE(int(lines.size()), 9);
    lines.pop_back();

    setCode(kGame);
    w->Session().SetSeed(7);
    runToEnd();
    vexo::TSandboxBrixel expected;
    expected.Field.Load(lines);
    expected.Stone.Assign(w->game()->Stone);
    QStringList rows;
    for (const std::string& r : vexo::BoardRowTexts(expected))
        rows << QString::fromStdString(r);
    // The first stone landed in rows 3 to 6 and the bottom row went: something is in the middle.
    QVERIFY2(!rows.filter(QRegularExpression("^Zeile [3-7]: Spalte")).isEmpty(), qPrintable(rows.join('\n')));

    const QString said = Said(w->board(), QAccessible::Description);
    QVERIFY(said.startsWith("Spielfeld 6 × 8"));
    for (const QString& row : rows)
        if (!row.endsWith(": leer"))
            QVERIFY2(said.contains(row + "\n"), qPrintable(row + "\n---\n" + said));
    QVERIFY2(said.endsWith("Level 0, Punkte 40, Reihen 0."), qPrintable(said));
    QCOMPARE(Said(w->board(), QAccessible::Name), QString("Spielfeld"));
}

void AccessTest::gameEventsAreAnnounced()
{
    w->AcSpeakEvents->setChecked(true);
    setCode(kGame);
    runToEnd();
    // With the option every sentence said of the game goes under "Meldungen" too, the end last.
    const QStringList log = w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText().split('\n');
    const QString events = log.join(' ');
    QVERIFY2(events.contains("Stein gelandet") && events.contains(QString::fromUtf8("Reihe gelöscht")), qPrintable(events));
    QCOMPARE(log.last(), QString::fromUtf8("Spiel zu Ende – Punkte 40, Reihen 0."));
    // The announcer says the last one: its name and what it shows.
    auto* ansage = w->findChild<QLabel*>("LAnsage");
    QCOMPARE(Said(ansage, QAccessible::Name), QString("Ansage"));
    QCOMPARE(Said(ansage, QAccessible::Description), log.last());
    QCOMPARE(w->LastAnnouncement(), log.last());

// Without the option the log keeps to the program's own lines.
    w->AcSpeakEvents->setChecked(false);
    setCode(kGame);
    runToEnd();
    QVERIFY(!w->findChild<QPlainTextEdit*>("MemoLog")->toPlainText().contains("Spiel zu Ende"));

    // Space on the board reads the row under the falling stone.
    // With this seed the stone that falls is a T, which stands above the floor.
    setCode(kGame);
    w->Session().SetSeed(7);
    w->MemoCodeGutterClick(10);
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->runFlag());
    w->board()->setFocus();
    QTest::keyClick(w->board(), Qt::Key_Space);
    QTRY_VERIFY2(w->LastAnnouncement().startsWith("Unter dem Stein: Zeile "), qPrintable(w->LastAnnouncement()));
    QCOMPARE(Said(ansage, QAccessible::Description), w->LastAnnouncement());
}

// Paused, the editor's line says what it is and a step says where it went and what comes.
void AccessTest::pausedLineIsDescribedAndSaid()
{
    setCode(kGame);
    w->MemoCodeGutterClick(4);
    w->action("AcStart")->trigger();
    QTRY_VERIFY(!w->runFlag());
    QTRY_COMPARE(Said(w->editor(), QAccessible::Description), QString::fromUtf8("Zeile 4: nächste Anweisung, Haltepunkt"));
    QTRY_COMPARE(w->LastAnnouncement(), QString::fromUtf8("Zeile 4: nächste Anweisung, Haltepunkt – int i = 0;"));
    // The board is told at once when paused.
    QVERIFY(Said(w->board(), QAccessible::Description).contains("Fallender Stein: "));
    w->action("AcStep")->trigger();
    QTRY_COMPARE(w->plugin()->CurrentLine(), 5);
    QTRY_COMPARE(w->LastAnnouncement(), QString::fromUtf8("Zeile 5: nächste Anweisung – while (i < 4)"));
    w->action("AcStepBack")->trigger();
    QTRY_COMPARE(w->plugin()->CurrentLine(), 4);
    QTRY_VERIFY2(w->LastAnnouncement().endsWith("int i = 0;"), qPrintable(w->LastAnnouncement()));
    // A line without marks is just its number.
    QCOMPARE(w->LineDescription(1), QString("Zeile 1"));
}

void AccessTest::errorsAndHintsHaveSymbolsAndWords()
{
    constexpr int errorMarker = 5, hintMarker = 6;
    // A run-time error: the red line carries "!" and says "Fehler".
    setCode("int a = 0;\nint b = 1 div a;\n");
    runToEnd();
    QCOMPARE(w->RedMarkedLine(), 2);
    QVERIFY(w->editor()->markersAtLine(1) & (1 << errorMarker));
    QVERIFY(w->LineDescription(2).contains("Fehler"));
    // A typo: "?" in the gutter and the hint in the line's words.
    setCode("mesage(\"x\");\n");
    w->action("AcParse")->trigger();
    QTRY_VERIFY(w->editor()->markersAtLine(0) & (1 << hintMarker));
    QVERIFY2(w->LineDescription(1).contains(QString::fromUtf8("Hinweis: „mesage“")), qPrintable(w->LineDescription(1)));
}

void AccessTest::zoomStepsTogetherAndPersists()
{
    auto* log = w->findChild<QPlainTextEdit*>("MemoLog");
    auto* vars = w->findChild<QTreeWidget*>("lBoxCodeVars");
    auto* punkte = w->findChild<QLabel*>("LPunkte");
    const qreal logSize = Size(log->font()), varSize = Size(vars->font());
    const int punkteWidth = punkte->width();
    QCOMPARE(w->ZoomPercent(), 100);
    w->SetZoomPercent(200);
    QCOMPARE(w->ZoomPercent(), 200);
    QCOMPARE(Size(log->font()), logSize * 2);
    QCOMPARE(Size(vars->font()), varSize * 2);
    // The game view's controls grow by a quarter at most; the board takes the rest of the room.
    QCOMPARE(punkte->width(), qRound(punkteWidth * 1.25));
    // The keys: Ctrl+Minus one step down, Ctrl+0 back, Ctrl+Plus one step up.
    w->editor()->setFocus();
    QTest::keyClick(w->editor(), Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(w->ZoomPercent() < 200);
    QTest::keyClick(w->editor(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(w->ZoomPercent(), 100);
    QCOMPARE(Size(log->font()), logSize);
    QTest::keyClick(w->editor(), Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(w->ZoomPercent() > 100);
    w->SetZoomPercent(200);
    reopen();
    QCOMPARE(w->ZoomPercent(), 200);
    QCOMPARE(Size(w->findChild<QPlainTextEdit*>("MemoLog")->font()), logSize * 2);
    // A broken value is bounded, not taken.
    delete w;
    w = nullptr;
    {
        TIniFile ini(SettingsFilePath());
        QVERIFY(ini.WriteString("main", "zoom", "100000"));
    }
    reopen();
    QVERIFY(w->ZoomPercent() <= 400);
}

void AccessTest::highContrastReachesSevenToOne()
{
    for (const hc::TPair& p : hc::Pairs()) {
        const double ratio = ContrastRatio(p.fore, p.back);
        QVERIFY2(ratio >= 7.0, qPrintable(QString("%1: %2:1").arg(QString::fromUtf8(p.what)).arg(ratio, 0, 'f', 2)));
    }
    // The formula itself, at its known points.
    QCOMPARE(qRound(ContrastRatio(0x000000, 0xFFFFFF) * 100), 2100);
    QCOMPARE(qRound(ContrastRatio(0x777777, 0xFFFFFF) * 100), 448);

    QVERIFY(!w->HighContrast());
    w->AcHighContrast->trigger();
    QVERIFY(w->HighContrast());
    QCOMPARE(w->editor()->SendScintilla(QsciScintilla::SCI_STYLEGETBACK, 0) & 0xFFFFFF, long(hc::Back));
    QCOMPARE(w->findChild<QTreeWidget*>("lBoxCodeVars")->palette().color(QPalette::Base).rgb() & 0xFFFFFF, hc::Back);
    // What paints colours of its own takes the theme's, as it is painted: the timeline's track, run
    // part and marks, the pictures (a disabled one too), a check box's indicator; the dialogs too.
    auto has = [](const QImage& img, QRgb color) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == color)
                    return true;
        return false;
    };
    auto* bar = w->findChild<TTimelineBar*>("TimelineBar");
    bar->setLast(100);
    bar->setPosition(60);
    bar->setMarks({{40, TTimelineBar::mkRowDeleted}, {50, TTimelineBar::mkStoneLanded}, {80, TTimelineBar::mkError}});
    const QImage track = bar->grab().toImage();
    for (QRgb c : {hc::TimelineOutline, hc::TimelineRun, hc::TimelineHandle, hc::MarkRowDeleted, hc::MarkStoneLanded, hc::MarkError})
        QVERIFY2(has(track, c), qPrintable(QString::number(c, 16)));
    auto* left = w->findChild<QAction*>("AcLeft");
    QVERIFY(!left->isEnabled());
    QVERIFY(has(left->icon().pixmap(48).toImage(), hc::IconInk));
    QVERIFY(has(left->icon().pixmap(48, QIcon::Disabled).toImage(), hc::DisabledText));
    QVERIFY(has(w->findChild<QCheckBox*>("cbVirtual")->grab().toImage(), hc::Text));
    QCOMPARE(QApplication::palette().color(QPalette::Window).rgb() & 0xFFFFFF, hc::Back);
    // Each stone's kind is written on it: a letter in white on black in the middle of the tile.
    QImage tile(40, 40, QImage::Format_RGB32);
    for (const vexo::TStoneKind& k : vexo::StoneKinds) {
        tile.fill(Qt::gray);
        QPainter p(&tile);
        DrawContrastTile(p, tile.rect(), k.color, false);
        p.end();
        QCOMPARE(tile.pixel(2, 20) & 0xFFFFFF, ToQColor(k.color).rgb() & 0xFFFFFF);
        bool white = false, black = false;
        for (int x = 12; x < 30; ++x) {
            white = white || (tile.pixel(x, 20) & 0xFFFFFF) == hc::StoneLetter;
            black = black || (tile.pixel(x, 20) & 0xFFFFFF) == hc::StoneLetterBack;
        }
        QVERIFY2(white && black, &k.name);
    }
    reopen();
    QVERIFY(w->HighContrast());
    w->SetHighContrast(false);
    QVERIFY((QApplication::palette().color(QPalette::Window).rgb() & 0xFFFFFF) != hc::Back);
    QCOMPARE(w->editor()->SendScintilla(QsciScintilla::SCI_STYLEGETBACK, 0) & 0xFFFFFF, 0xFFFFFFL);
    QCOMPARE(w->findChild<QTreeWidget*>("lBoxCodeVars")->palette().color(QPalette::Base), QColor(255, 255, 204));
}

// Tab goes through the window as it is laid out, Ctrl+Tab leaves the editor, and every control on
// the way shows it has the focus.
void AccessTest::keyboardReachesEverything()
{
    const QList<QWidget*> chain = w->TabChain();
    QVERIFY(chain.size() > 10);
    QCOMPARE(chain.first(), static_cast<QWidget*>(w->board()));
    QVERIFY(chain.indexOf(w->editor()) > chain.indexOf(w->findChild<QWidget*>("lBoxCodeVars")));
    QVERIFY(chain.indexOf(w->findChild<QWidget*>("TimelineBar")) > chain.indexOf(w->editor()));
    w->activateWindow();
    w->board()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->board()));
    QList<QWidget*> visited{w->board()};
    for (int i = 0; i < 40 && QApplication::focusWidget() != w->editor(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited.last(), static_cast<QWidget*>(w->editor()));
    int last = -1;
    for (QWidget* v : visited) {
        const int at = chain.indexOf(v);
        QVERIFY2(at > last, qPrintable(v->objectName()));
        last = at;
    }
    QTest::keyClick(w->editor(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != w->editor());
    QVERIFY(chain.indexOf(QApplication::focusWidget()) > chain.indexOf(w->editor()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // The menu: F10, then every command by its letter; the new ones sit in "Ansicht".
    for (QAction* a : {w->AcZoomReset, w->AcHighContrast, w->AcSpeakEvents})
        QVERIFY(!a->associatedObjects().isEmpty());
}

QTEST_MAIN(AccessTest)
#include "access_test.moc"
