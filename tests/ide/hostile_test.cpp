// The IDE window against hostile programs and files: endless runs, floods of messages, files that
// are no text, and commands that arrive while a program runs, waits or stands inside a function.
#include <QtTest>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "IdeTestSupport.h"
#include "fBrixelBuilderIDE.h"
#include "uIniFile.h"
#include "uMessageLog.h"
#include "uVexoDebugSyneditPlugin.h"

#if defined(__SANITIZE_ADDRESS__)
#define BB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BB_SANITIZED 1
#endif
#endif

namespace {

#ifdef BB_SANITIZED
// The sanitizers make every statement several times slower; the flood is cut to keep the case short.
constexpr int kFloodMessages = 100'000;
#else
constexpr int kFloodMessages = 1'000'000;
#endif
// The log's limits (see AddMessage).
constexpr int kLogLines = 10000;
constexpr int kLineChars = 1000;
// How long the event loop may go without turning before the window counts as frozen. Generous: it
// must hold on a shared machine under the sanitizers; a run at top speed yields every few ms.
constexpr qint64 kFrozenMs = 500;

// Runs forever at top speed; line 4 is inside the function, line 7 calls it.
const char* kEndlessInFunction =
    "function endlos(): void\n"
    "  int n = 0;\n"
    "  while (true)\n"
    "    n = n + 1;\n"
    "  endwhile\n"
    "endfunction\n"
    "endlos();\n";

// Watches the event loop while a program runs: the turns it took, the longest gap between two.
class TLoopWatch : public QObject {
public:
    explicit TLoopWatch(std::function<bool()> running) : running(std::move(running))
    {
        clock.start();
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 gap = clock.restart();
            if (!this->running())
                return;
            maxGap = std::max(maxGap, gap);
            ++turns;
            if (onTurn)
                onTurn();
        });
        timer.start(5);
    }
    std::function<bool()> running;
    QTimer timer;
    QElapsedTimer clock;
    qint64 maxGap = 0;
    int turns = 0;
    std::function<void()> onTurn;
};

// A loopback server on a thread of its own that answers every request with the same bytes, then
// closes the connection, or resets it when the reply is to be cut short.
class TLoopbackServer {
public:
    TLoopbackServer(QByteArray reply, bool reset) : reply(std::move(reply)), reset(reset)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port = ntohs(addr.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~TLoopbackServer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            close(fd);
    }
    int port = 0;
    std::atomic<int> requests{0};

private:
    void serve()
    {
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            ++requests;
            // The request head, then the reply as far as the peer takes it.
            QByteArray head;
            char buf[4096];
            pollfd in{c, POLLIN, 0};
            while (!head.contains("\r\n\r\n") && poll(&in, 1, 2000) > 0) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                head.append(buf, n);
            }
            qsizetype sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = send(c, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            if (reset) {
                linger l{1, 0};
                setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            } else {
                shutdown(c, SHUT_WR);
            }
            close(c);
        }
    }

    QByteArray reply;
    bool reset;
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace

class HostileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endlessRunStopsOnClick();
    void messageFlood();
    void messageLogLimits();
    void messageRowsKnowTheirMessage();
    void filesThatAreNoText_data();
    void filesThatAreNoText();
    void hugeSource();
    void commandsWhileRunning_data();
    void commandsWhileRunning();
    void brokenSettings_data();
    void brokenSettings();
    void settingsCannotBeWritten();
    void updateServerMisbehaves_data();
    void updateServerMisbehaves();

private:
    QPlainTextEdit* log() const { return w->findChild<QPlainTextEdit*>("MemoLog"); }
    QString pageCaption(const char* page) const;
    bool waitIdle(int ms = 10000);
    QString writeFile(const QString& name, const QByteArray& bytes);
    // A new window, shown; it reads the settings file as it stands.
    void openWindow();

    TfrmBrixelBuilderIDE* w = nullptr;
    QStringList faults;
    QStringList infos;
    int questions = 0;
    QTemporaryDir dir;
    // The folder the window counts as its own: its settings file lives there.
    QTemporaryDir appDir;
    QString settingsPath;
};

void HostileTest::initTestCase()
{
    QuietOffscreenPlatform();
    QVERIFY(dir.isValid() && appDir.isValid());
    // Settings of these windows go to a folder of the test's own, never next to the test program.
    QStandardPaths::setTestModeEnabled(true);
    SetAppFolderForTests(appDir.path());
    settingsPath = SettingsFilePath();
    QVERIFY(settingsPath.startsWith(appDir.path()));
}

void HostileTest::init()
{
    QFile::remove(settingsPath);
    openWindow();
}

void HostileTest::openWindow()
{
    delete w;
    w = new TfrmBrixelBuilderIDE;
    faults.clear();
    infos.clear();
    questions = 0;
    w->FaultBox = [this](const QString& msg) { faults << msg; };
    w->InfoBox = [this](QMessageBox::Icon, const QString&, const QString& text) { infos << text; };
    w->QuestionBox = [this](const QString&) {
        ++questions;
        return QMessageBox::No;
    };
    // Closing while a program runs is agreed to.
    w->ConfirmBox = [](const QString&) { return true; };
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void HostileTest::cleanup()
{
    delete w;
    w = nullptr;
}

QString HostileTest::pageCaption(const char* page) const
{
    auto* pc = w->findChild<QTabWidget*>("PctrlMsg");
    return pc->tabText(pc->indexOf(w->findChild<QWidget*>(page)));
}

bool HostileTest::waitIdle(int ms)
{
    return QTest::qWaitFor([this] { return !w->IsRunning() || !w->runFlag(); }, ms);
}

QString HostileTest::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

void HostileTest::endlessRunStopsOnClick()
{
    w->editor()->setText(kEndlessInFunction);
    w->SetSpeed(100);
    TLoopWatch watch([this] { return w->IsRunning(); });
    bool stoppedByClick = false;
    w->action("AcStart")->trigger();
    QVERIFY(w->IsRunning());
    // The click comes from the event loop, as a real one would; the program is over when the
    // click's handler returns.
    QTimer::singleShot(300, w, [&] {
        w->action("AcStop")->trigger();
        stoppedByClick = !w->IsRunning();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!w->IsRunning(), 5000);
    QVERIFY(stoppedByClick);
    QVERIFY(watch.turns > 5);
    QVERIFY2(watch.maxGap < kFrozenMs, qPrintable(QString("event loop stood %1 ms").arg(watch.maxGap)));
    qInfo("longest wait of the event loop during the run: %lld ms", watch.maxGap);
    QVERIFY(!w->runFlag());
    QVERIFY(w->action("AcStart")->isEnabled());
    QVERIFY(!w->action("AcStop")->isEnabled());
    QCOMPARE(w->plugin()->CurrentLine(), -1);
    QVERIFY(faults.isEmpty());
}

void HostileTest::messageFlood()
{
    w->editor()->setText(QString("int i = 0;\n"
                                 "while (i < %1)\n"
                                 "  message(\"Zeile \" + i);\n"
                                 "  i = i + 1;\n"
                                 "endwhile\n")
                             .arg(kFloodMessages));
    w->SetSpeed(100);
    TLoopWatch watch([this] { return w->IsRunning(); });
    int largestLog = 0;
    watch.onTurn = [&] { largestLog = std::max(largestLog, log()->blockCount()); };
    QElapsedTimer clock;
    clock.start();
    w->action("AcStart")->trigger();
    QVERIFY(QTest::qWaitFor([this] { return !w->IsRunning(); }, 300000));
    qInfo("%d messages in %lld ms, longest wait of the event loop %lld ms", kFloodMessages, clock.elapsed(),
          watch.maxGap);
    QVERIFY2(watch.maxGap < kFrozenMs, qPrintable(QString("event loop stood %1 ms").arg(watch.maxGap)));
    QVERIFY(watch.turns >= 3);

    // The newest lines stay, the dropped ones are counted at the top, the caption counts them all.
    QTextDocument* doc = log()->document();
    QVERIFY(largestLog <= kLogLines + 1);
    QCOMPARE(doc->blockCount(), kLogLines + 1);
    QCOMPARE(doc->firstBlock().text(),
             QString::fromUtf8("… %1 ältere Meldungen wurden entfernt …").arg(kFloodMessages - kLogLines));
    QCOMPARE(doc->findBlockByNumber(1).text(), QString("Zeile %1").arg(kFloodMessages - kLogLines));
    QCOMPARE(doc->lastBlock().text(), QString("Zeile %1").arg(kFloodMessages - 1));
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen (%1)").arg(kFloodMessages));
    // Nothing keeps the lines that went: no undo history behind the log.
    QVERIFY(!log()->isUndoRedoEnabled());
    QVERIFY(faults.isEmpty());

    // A new parse starts the log and its counts afresh.
    w->ParseCode();
    QVERIFY(log()->toPlainText().isEmpty());
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen"));
    w->AddMessage("eins");
    QCOMPARE(log()->toPlainText(), QString("eins"));
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen (1)"));
}

void HostileTest::messageLogLimits()
{
    // Lines beyond the limit push the oldest out; the note on top is updated, never repeated.
    for (int i = 0; i < kLogLines + 3; ++i)
        w->AddMessage(QString::number(i));
    QTextDocument* doc = log()->document();
    QCOMPARE(doc->blockCount(), kLogLines + 1);
    QVERIFY(doc->firstBlock().text().startsWith(QString::fromUtf8("… 3 ältere Meldungen")));
    QCOMPARE(doc->findBlockByNumber(1).text(), QString("3"));
    w->AddMessage("a\nb\r\nc");
    QCOMPARE(doc->blockCount(), kLogLines + 1);
    QVERIFY(doc->firstBlock().text().startsWith(QString::fromUtf8("… 6 ältere Meldungen")));
    QCOMPARE(doc->lastBlock().text(), QString("c"));
    QCOMPARE(pageCaption("tsMsg"), QString("Meldungen (%1)").arg(kLogLines + 6));

    // An endless line is cut, and says by how much.
    w->AddMessage(QString(kLineChars + 250, 'x'));
    QCOMPARE(doc->lastBlock().text(), QString(kLineChars, 'x') + QString::fromUtf8(" … (250 weitere Zeichen)"));
    QCOMPARE(doc->blockCount(), kLogLines + 1);
}

void HostileTest::messageRowsKnowTheirMessage()
{
    // More messages than the log keeps: below the note, each row is the session's message it shows,
    // live and again after going back in the history; a line of the window's own is none.
    w->editor()->setText(QString("int i = 0;\n"
                                 "while (i < %1)\n"
                                 "  message(\"m\" + i);\n"
                                 "  i = i + 1;\n"
                                 "endwhile\n")
                             .arg(kLogLines + 5));
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w->IsRunning(), 60000);
    const vexo::TRunSession& run = w->Session();
    TMessageLog* messages = w->MessageLog();
    auto rowsMatch = [&](int rows) {
        QTextDocument* doc = log()->document();
        for (int row = 1; row < rows; ++row) {
            const long long m = messages->MessageAt(row);
            if (m < 0 || doc->findBlockByNumber(row).text().toStdString() != run.Messages()[m].text)
                return false;
        }
        return true;
    };
    QCOMPARE(messages->MessageAt(0), -1LL);
    QCOMPARE(messages->MessageAt(1), 5LL);
    QCOMPARE(messages->MessageAt(kLogLines), static_cast<long long>(kLogLines + 4));
    QCOMPARE(messages->MessageAt(kLogLines + 1), -1LL);
    QVERIFY(rowsMatch(kLogLines + 1));
    // Back to the step that sent message 7000: the rows are those up to it.
    const long long step = run.Messages()[7000].step;
    QVERIFY(w->Session().GoToStep(step));
    QCOMPARE(messages->MessageAt(0), 0LL);
    QCOMPARE(messages->MessageAt(7000), 7000LL);
    QCOMPARE(messages->MessageAt(7001), -1LL);
    QVERIFY(rowsMatch(7001));
    w->AddMessage("eigen");
    QCOMPARE(messages->MessageAt(7001), -1LL);
}

void HostileTest::filesThatAreNoText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("firstLine");

    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 256);
    QTest::newRow("binary") << binary << false << QString();
    QTest::newRow("NUL bytes") << QByteArray("int a = 1;\n\0\0\0int b = 2;\n", 25) << false << QString();
    QTest::newRow("UTF-16 with NUL bytes but no mark") << QByteArray("i\0n\0t\0 \0a\0;\0\n\0", 14) << false << QString();
    // Not UTF-8: read in the legacy code page, every byte a character; nothing is lost.
    QTest::newRow("invalid UTF-8") << QByteArray("// Gr\xfc\xdf\x65 \xc3\n") << true << QString::fromUtf8("// Grüße Ã");
    QTest::newRow("UTF-16 with mark") << QByteArray("\xff\xfei\0n\0t\0\n\0", 10) << true << QString("int");
}

void HostileTest::filesThatAreNoText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QFETCH(QString, firstLine);
    const QString before = "int behalten = 1;\n";
    w->editor()->setText(before);
    const QString path = writeFile("datei.vc", bytes);
    QVERIFY(!path.isEmpty());

    // The editor takes its text as a C string: a NUL byte would silently cut it there, and a save
    // would lose the rest of the file. Such a file is refused instead.
    QCOMPARE(w->LoadCodeFile(path), loads);
    if (loads) {
        QCOMPARE(QString::fromStdString(w->CodeLines().at(0)), firstLine);
        QVERIFY(faults.isEmpty());
        return;
    }
    // Refused: a German reason naming the file, no question about the old text, the old text kept.
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults[0].contains("datei.vc"), qPrintable(faults[0]));
    QCOMPARE(questions, 0);
    QCOMPARE(w->editor()->text(), before);
    QVERIFY(w->CodeFileName().isEmpty());
}

void HostileTest::hugeSource()
{
    // Ten megabytes of program: it loads whole, and the window stays usable.
    const QByteArray line = "message(\"Eine lange Zeile Text, Zeile fuer Zeile.\");\n";
    const int count = 10 * 1024 * 1024 / line.size();
    const QByteArray bytes = line.repeated(count);
    const QString path = writeFile("gross.vc", bytes);
    QVERIFY(!path.isEmpty());
    QVERIFY(w->LoadCodeFile(path));
    QVERIFY(faults.isEmpty());
    // Nothing cut (a final line break may or may not show as an empty line).
    QCOMPARE(w->editor()->text().trimmed(), QString::fromUtf8(bytes.trimmed()));
    QCOMPARE(w->editor()->text(count - 1).trimmed(), QString::fromUtf8(line.trimmed()));
    w->editor()->setCursorPosition(count - 1, 3);
    QTRY_COMPARE(w->statusPanel(3), QString("Zeile %1").arg(count, 6));
}

void HostileTest::commandsWhileRunning_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("command");
    for (const char* state : {"running", "paused", "in function"})
        for (const char* command : {"Stop", "Neu", "Laden", "close"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(state, command))) << QString(state) << QString(command);
}

void HostileTest::commandsWhileRunning()
{
    QFETCH(QString, state);
    QFETCH(QString, command);
    const QString other = writeFile("anderes.vc", "int anderes = 2;\n");
    w->OpenDialog = [&](const QString&, const QString&) { return other; };
    w->editor()->setText(kEndlessInFunction);
    if (state == "in function")
        w->MemoCodeGutterClick(4);
    w->SetSpeed(100);
    w->action("AcStart")->trigger();
    if (state == "running") {
        QTest::qWait(50);
        QVERIFY(w->IsRunning() && w->runFlag());
    } else {
        if (state == "paused") {
            QTest::qWait(50);
            w->action("AcPause")->trigger();
        }
        QVERIFY(waitIdle());
        QVERIFY(w->IsRunning() && !w->runFlag());
        if (state == "in function")
            QCOMPARE(w->plugin()->CurrentLine(), 4);
    }

    if (command == "Stop")
        w->action("AcStop")->trigger();
    else if (command == "Neu")
        w->action("AcNew")->trigger();
    else if (command == "Laden")
        w->action("AcLoadCode")->trigger();
    else
        QVERIFY(w->close());
    QTest::qWait(20);

    // Whatever came, the program is over and the window idle.
    QVERIFY(!w->IsRunning());
    QVERIFY(!w->runFlag());
    QVERIFY(faults.isEmpty());
    QCOMPARE(w->plugin()->CurrentLine(), -1);
    QVERIFY(!w->editor()->isReadOnly());
    QVERIFY(!w->action("AcStop")->isEnabled());
    QVERIFY(!w->action("AcPause")->isEnabled());
    QVERIFY(w->action("AcStart")->isEnabled());
    // The unsaved text is asked about by every command that would drop it.
    QCOMPARE(questions, command == "Stop" ? 0 : 1);
    if (command == "Neu")
        QVERIFY(w->editor()->text().isEmpty());
    if (command == "Laden")
        QCOMPARE(w->editor()->text().trimmed(), QString("int anderes = 2;"));
    if (command == "close") {
        QVERIFY(!w->isVisible());
        return;
    }

    // And it runs the next program as if nothing had happened.
    w->plugin()->Breakpoints().Clear();
    w->editor()->setText("message(\"weiter\");\n");
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QVERIFY(!w->IsRunning());
    QCOMPARE(log()->toPlainText(), QString("weiter"));
}

void HostileTest::brokenSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray garbage;
    for (int i = 0; i < 2048; ++i)
        garbage += char((i * 131 + 7) % 256);
    QTest::newRow("garbage") << garbage + "\n[main]\nleft=links\nwidth=\nheight=0x\nstate=zwei\npaste=--5\n"
                                          "panelleft=$\nshowtoolbar=ja\n[main\n=\n";
    QTest::newRow("huge numbers") << QByteArray("[main]\nleft=2147483647\ntop=-2147483648\nwidth=$7FFFFFFF\n"
                                                "height=99999999999999999999\nstate=-7\npanelleft=2147483647\n"
                                                "panelmodule=$FFFFFFFF\npanelmessages=-2147483648\n"
                                                "paste=2147483647\nshowtoolbar=$80000000\n");
    QTest::newRow("far off every screen") << QByteArray("[main]\nleft=-90000\ntop=70000\nwidth=700\nheight=500\n");
    QTest::newRow("tiny and minimised") << QByteArray("[main]\nleft=5\ntop=5\nwidth=1\nheight=1\nstate=1\n"
                                                      "panelleft=0\npanelmodule=0\npanelmessages=0\n");
}

void HostileTest::brokenSettings()
{
    QFETCH(QByteArray, content);
    {
        QFile f(settingsPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    openWindow();

    // A window on a screen, of a size one can work with, with room for the editor and the log.
    QRect screens;
    for (QScreen* sc : QGuiApplication::screens())
        screens |= sc->availableGeometry();
    QVERIFY2(screens.intersects(w->frameGeometry()), qPrintable(QString("window at %1,%2").arg(w->x()).arg(w->y())));
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
    QVERIFY(w->width() >= 200 && w->height() >= 150);
    auto* log = w->findChild<QWidget*>("MemoLog");
    QVERIFY2(w->editor()->width() > 20 && w->editor()->height() > 20,
             qPrintable(QString("editor %1 x %2").arg(w->editor()->width()).arg(w->editor()->height())));
    QVERIFY2(log->height() > 0 || !log->isVisible(), "message log squeezed away");
    const int speed = w->findChild<QSlider*>("TrackBar")->value();
    QVERIFY(speed >= 0 && speed <= 99);
    QVERIFY(w->Delay() >= 0 && w->Delay() <= 1000);
    QVERIFY(faults.isEmpty());

    // It runs a program.
    w->SetSpeed(100);
    w->editor()->setText("message(\"geht\");\n");
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QCOMPARE(this->log()->toPlainText(), QString("geht"));

    // What it writes back is sane, and a second start reads it as it was written.
    const QRect shownAt = w->geometry();
    delete w;
    w = nullptr;
    const TIniFile ini(settingsPath);
    QVERIFY(ini.ReadInteger("main", "width", 0) > 0 && ini.ReadInteger("main", "height", 0) > 0);
    const int paste = ini.ReadInteger("main", "paste", -1);
    QVERIFY(paste >= 0 && paste <= 99);
    openWindow();
    QCOMPARE(w->geometry().size(), shownAt.size());
}

void HostileTest::settingsCannotBeWritten()
{
    // A folder stands where the settings file should be: nothing can read or replace it (this
    // holds for any user, unlike access rights, which do not stop an administrator).
    QVERIFY(QDir().mkpath(settingsPath));
    openWindow();
    QVERIFY(w->width() >= 200 && w->height() >= 150);
    QVERIFY(w->SearchForUpdate());
    w->editor()->setText("message(\"geht\");\n");
    w->action("AcStart")->trigger();
    QVERIFY(waitIdle());
    QCOMPARE(log()->toPlainText(), QString("geht"));
    QVERIFY(w->close());
    delete w;
    w = nullptr;
    QVERIFY(faults.isEmpty());
    QVERIFY(QFileInfo(settingsPath).isDir());
    QVERIFY(QDir(settingsPath).removeRecursively());
}

void HostileTest::updateServerMisbehaves_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("huge body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n") +
                                      QByteArray(8 * 1024 * 1024, '9')
                               << false;
    QTest::newRow("closed mid-reply") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n3.") << true;
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 97 + 3) % 256);
    QTest::newRow("binary garbage") << garbage << false;
}

void HostileTest::updateServerMisbehaves()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, cutShort);
    TLoopbackServer server(reply, cutShort);
    QVERIFY(server.port > 0);
    {
        QFile f(settingsPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QString("[main]\nupdatehost=http://127.0.0.1:%1\n").arg(server.port).toUtf8());
    }
    QElapsedTimer clock;
    clock.start();
    openWindow();
    // The start-up ends by itself: no error, no announcement, well within the check's own bounds.
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 15000);
    qInfo("start-up took %lld ms", clock.elapsed());
    QCOMPARE(server.requests.load(), 1);
    QVERIFY(!w->NewVersionFound());
    QVERIFY2(infos.isEmpty(), qPrintable(infos.join('|')));
    QVERIFY(faults.isEmpty());
}

QTEST_MAIN(HostileTest)
#include "hostile_test.moc"
