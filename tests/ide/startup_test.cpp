// The window's start: the splash, the update check against a loopback server, the About window.
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "IdeTestSupport.h"
#include "fAbout.h"
#include "fBrixelBuilderIDE.h"
#include "uIniFile.h"

namespace {

// A web server on the loopback that counts the connections it gets and answers each request with
// a fixed body, or not at all. Plain sockets, driven by the test's event loop.
class TVersionServer : public QObject {
public:
    // The tests set body and silent before the window is shown, since the request can come at any
    // time after that.
    QByteArray body;
    bool silent = false;
    int connections = 0;

    TVersionServer()
    {
        // Server and window share one thread, so no call may block: a waiting accept or read would
        // stop the event loop that the window needs in order to send its request.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The port stays 0, which lets the system choose a free one. getsockname then reads back
        // the chosen number for host(), so test runs side by side do not get in each other's way.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            qFatal("no loopback server");
        port = ntohs(addr.sin_port);
        auto* n = new QSocketNotifier(listener, QSocketNotifier::Read, this);
        // The lambda calls the member accept(), which shares its name with the socket function;
        // the socket functions proper are written with a leading "::".
        connect(n, &QSocketNotifier::activated, this, [this] { accept(); });
    }
    ~TVersionServer() override
    {
        dropAll();
        ::close(listener);
    }
    QString host() const { return QString("http://127.0.0.1:%1").arg(port); }
    // A silent server gives its answer after all, to every request it holds.
    void answerAll()
    {
        // Answering closes a client but leaves its entry in the list, so the index stays right
        // during the loop.
        for (qsizetype i = 0; i < clients.size(); ++i)
            if (clients[i].fd >= 0) {
                // From here on serve answers new requests at once. This is reached only when a
                // connection is open; with none, the server stays silent.
                silent = false;
                reply(clients[i]);
            }
    }
    void dropAll()
    {
        for (auto& c : clients)
            if (c.fd >= 0) {
                // The notifier goes first, because it must not watch a descriptor that is already
                // closed. It can be deleted directly, as this does not run inside its own signal;
                // close() has to wait with deleteLater.
                delete c.notifier;
                ::close(c.fd);
                c.fd = -1;
            }
    }

private:
    // An fd of -1 marks a finished connection. Entries are not removed, because the notifiers'
    // lambdas hold their index.
    struct TClient {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray request;
    };
    void accept()
    {
        // One signal can stand for several waiting connections, so they are taken until accept4
        // has no more and returns a negative value.
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            ++connections;
            // The index is kept and not a pointer, since the list may move its entries in memory
            // when it grows.
            const qsizetype i = clients.size();
            clients.push_back({fd, new QSocketNotifier(fd, QSocketNotifier::Read, this), {}});
            connect(clients[i].notifier, &QSocketNotifier::activated, this, [this, i] { serve(i); });
        }
    }
    void serve(qsizetype i)
    {
        TClient& c = clients[i];
        char buf[4096];
        // A request may come in pieces. Each call appends what is there, and the notifier fires
        // again for the rest.
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n > 0)
            c.request.append(buf, n);
        // Zero bytes mean that the other side has closed the connection. On an error, a negative
        // result, nothing happens.
        if (n == 0) {
            // The blank line after the headers ends a request without a body, so the answer waits
            // for it. While silent is set, the request is collected but left unanswered.
            close(c);
        } else if (!silent && c.request.contains("\r\n\r\n")) {
            reply(c);
        }
    }
    void reply(TClient& c)
    {
        // The length and "Connection: close" tell the client where the answer ends, also for an
        // empty body, which is sent with a length of 0.
        const QByteArray text = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] const ssize_t sent = ::write(c.fd, text.constData(), size_t(text.size()));
        close(c);
    }
    void close(TClient& c)
    {
        // This is called from serve, which runs inside the notifier's own signal, so the notifier
        // may only be deleted once control is back in the event loop.
        c.notifier->deleteLater();
        ::close(c.fd);
        c.fd = -1;
    }

    int listener = -1;
    quint16 port = 0;
    QList<TClient> clients;
};

// Notes when a widget is shown and hidden.
class TShowWatch : public QObject {
public:
    QElapsedTimer clock;
    // Milliseconds since the watch was made, with -1 for not seen yet. Only the difference of the
    // two is used, so it does not matter how long before the show the watch was made.
    qint64 shownAt = -1, hiddenAt = -1;
    TShowWatch() { clock.start(); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show && shownAt < 0)
            shownAt = clock.elapsed();
        // A hide counts only after a show, and only the first of each is kept, so later changes do
        // not shift the measured time.
        if (e->type() == QEvent::Hide && shownAt >= 0 && hiddenAt < 0)
            hiddenAt = clock.elapsed();
        // The event is only watched; returning true would keep it from the widget.
        return false;
    }
};

}  // namespace

// Each test starts the real window in a temporary program folder. The order is the same
// throughout: writeSettings, makeWindow, show, then waiting for StartUpDone while the event loop
// runs. The update tests put a TVersionServer on the loopback into the settings as the host, so no
// request leaves the machine. Message boxes end up in infos instead of on the screen.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splashStaysAtLeastItsTime();
    void updateCheck_data();
    void updateCheck();
    void slowHostDoesNotHoldTheStart();
    void closingDuringTheCheck();
    void typingBeforeTheFileIsLoaded_data();
    void typingBeforeTheFileIsLoaded();
    void aboutWindow();

private:
    void writeSettings(const QByteArray& main);
    TfrmBrixelBuilderIDE* makeWindow();

    std::unique_ptr<QTemporaryDir> dir;
    // Kept as a member so that cleanup also removes the window when a failed check has left the
    // test early. Tests that delete it themselves set it to null.
    TfrmBrixelBuilderIDE* w = nullptr;
    QStringList infos;
};

void StartupTest::initTestCase()
{
    QuietOffscreenPlatform();
}

void StartupTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // This has to come before writeSettings, which asks SettingsFilePath() for the place to write
    // to.
    SetAppFolderForTests(dir->path());
    infos.clear();
}

void StartupTest::cleanup()
{
    // The window goes while its folder still exists, in case it writes something on closing; the
    // folder is removed last.
    delete w;
    w = nullptr;
    SetAppFolderForTests(QString());
    dir.reset();
}

void StartupTest::writeSettings(const QByteArray& main)
{
    // The file object is closed when the function ends, so the settings are complete on disk
    // before makeWindow is called.
    QFile f(SettingsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Callers pass only the lines of the section, each with its line break; the section's heading
    // is added here.
    f.write("[main]\r\n" + main);
}

TfrmBrixelBuilderIDE* StartupTest::makeWindow()
{
    w = new TfrmBrixelBuilderIDE;
    // A real box would wait for a click and hold the test. Only the text is kept; the icon and the
    // title are not looked at.
    w->InfoBox = [this](QMessageBox::Icon, const QString&, const QString& text) { infos << text; };
    return w;
}

void StartupTest::splashStaysAtLeastItsTime()
{
    // Without the update check the splash's own time is all that can delay the start.
    writeSettings("search4update=0\r\n");
    makeWindow();
    TShowWatch watch;
    // The filter has to be in place before the window is shown, or it could miss the show event
    // and the waiting below would fail.
    w->getSplash()->installEventFilter(&watch);
    w->show();
    QTRY_VERIFY(watch.shownAt >= 0);
    // It stands inside the window, and the window takes input meanwhile.
    QCOMPARE(w->getSplash()->parentWidget(), static_cast<QWidget*>(w));
    w->editor()->setText("x");
    QCOMPARE(w->editor()->text(), QString("x"));
    // The start is still going on although the editor already takes text.
    QVERIFY(!w->StartUpDone());
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 5000);
    QVERIFY(watch.hiddenAt >= 0);
    // Hidden at 1240 ms after being shown at 50 ms would be 1190 ms and fail. The time counts from
    // the moment the splash appears, not from the window's creation.
    QVERIFY2(watch.hiddenAt - watch.shownAt >= 1200, qPrintable(QString::number(watch.hiddenAt - watch.shownAt)));
    QVERIFY(!w->getSplash()->isVisible());
    QVERIFY(infos.isEmpty());
}

void StartupTest::updateCheck_data()
{
    // Holds the complete line for the settings, or nothing, so that a missing key can be tested as
    // well.
    QTest::addColumn<QByteArray>("search4update");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("announced");
    // The server would offer another version, but with the check off it must not even get a
    // connection.
    QTest::newRow("switched off") << QByteArray("search4update=0\r\n") << QByteArray("2.1") << 0 << false;
    // A missing key means that the check is on. The line break after the number is not part of the
    // version.
    QTest::newRow("a newer version") << QByteArray() << QByteArray("2.1\r\n") << 1 << true;
    // The window calls itself 2.0. Any other version number is announced, not only a higher one,
    // so 1.9 counts too.
    QTest::newRow("an older one counts as well") << QByteArray("search4update=$1\r\n") << QByteArray("1.9") << 1 << true;
    QTest::newRow("the same version") << QByteArray() << QByteArray(" 2.0\r\n") << 1 << false;
    // The page contains "2.1", but the reply as a whole is not a version number, so it is not
    // announced. A proxy's error page would look like this.
    QTest::newRow("an HTML page") << QByteArray() << QByteArray("<html>2.1</html>") << 1 << false;
    QTest::newRow("an empty reply") << QByteArray() << QByteArray() << 1 << false;
}

void StartupTest::updateCheck()
{
    QFETCH(QByteArray, search4update);
    QFETCH(QByteArray, reply);
    QFETCH(int, connections);
    QFETCH(bool, announced);
    TVersionServer server;
    server.body = reply;
    writeSettings(search4update + "updatehost=" + server.host().toUtf8() + "\r\n");
    makeWindow();
    w->show();
    // The start does not wait for the answer, so the checks below count on the loopback server
    // answering while the splash still stands.
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 15000);
    QCOMPARE(server.connections, connections);
    QCOMPARE(w->NewVersionFound(), announced);
    QCOMPARE(infos, announced ? QStringList{"Es steht eine neue Version zum Download bereit."} : QStringList());
    // The switch is read, never written.
    delete w;
    w = nullptr;
    // The window is deleted first so that whatever it saves on closing is in the file. In the rows
    // without the key it must not have been added, and the host must read as it was written.
    QCOMPARE(TIniFile(SettingsFilePath()).ValueExists("main", "search4update"), !search4update.isEmpty());
    QCOMPARE(TIniFile(SettingsFilePath()).ReadString("main", "updatehost", ""), server.host());
}

// A host that takes the request and does not answer (a school's filtering proxy does the same):
// the picture goes after its 1.2 s, the window is the learner's, and the news comes when the answer
// does.
void StartupTest::slowHostDoesNotHoldTheStart()
{
    TVersionServer server;
    server.silent = true;
    server.body = "2.1";
    writeSettings("updatehost=" + server.host().toUtf8() + "\r\n");
    makeWindow();
    TShowWatch watch;
    w->getSplash()->installEventFilter(&watch);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 3000);
    // The splash goes on its own time: the server has still not answered, so a start that waited
    // for it would not get this far.
    QVERIFY(watch.hiddenAt - watch.shownAt < 2500);
    QVERIFY(!w->getSplash()->isVisible());
    // The request has reached the server and is being held there, so the check is really under way
    // and not just late.
    QCOMPARE(server.connections, 1);
    QCOMPARE(RunningUpdateChecks(), 1);
    QVERIFY(infos.isEmpty());
    server.answerAll();
    // The news is shown by the window long after its start is over, once the held request is
    // answered.
    QTRY_COMPARE_WITH_TIMEOUT(infos, QStringList{"Es steht eine neue Version zum Download bereit."}, 10000);
    QCOMPARE(RunningUpdateChecks(), 0);
    QVERIFY(w->NewVersionFound());
}

void StartupTest::closingDuringTheCheck()
{
    TVersionServer server;
    server.silent = true;
    server.body = "2.1";
    writeSettings("updatehost=" + server.host().toUtf8() + "\r\n");
    makeWindow();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 3000);
    // Makes sure that the window is deleted in the middle of a check and not after it.
    QCOMPARE(RunningUpdateChecks(), 1);
    delete w;
    w = nullptr;
    // The check goes on without its window; its answer comes to nobody.
    server.answerAll();
    // The count going back to 0 shows that the check ended by itself without the window it was
    // started from.
    QTRY_COMPARE_WITH_TIMEOUT(RunningUpdateChecks(), 0, 15000);
    // Gives events that are still queued time to run. The box callback writes into the test's own
    // list, so a late message would be seen.
    QTest::qWait(300);
    QVERIFY(infos.isEmpty());
}

// What the learner types while the picture stands goes into the file named on the command line,
// once it is there; the empty editor before it never holds a text to be saved. An example named
// with --beispiel opens as a copy, as "Beispiele" opens it: saving asks for a name.
void StartupTest::typingBeforeTheFileIsLoaded_data()
{
    QTest::addColumn<bool>("example");
    QTest::newRow("Datei") << false;
    QTest::newRow("--beispiel") << true;
}

void StartupTest::typingBeforeTheFileIsLoaded()
{
    QFETCH(bool, example);
    writeSettings("search4update=0\r\n");
    const QString file = dir->filePath("spiel.vc");
    {
        // The inner block closes the file, so its text is on disk before the window is made.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("message(\"da\");\n");
    }
    makeWindow();
    QStringList asked;
    // The callback notes each question and cancels it. None is expected, because the empty editor
    // that the file replaces holds nothing to be saved.
    w->QuestionBox = [&](const QString& text) {
        asked << text;
        return QMessageBox::Cancel;
    };
    // As on a real command line, the first entry is the program's name. The arguments are set
    // before show, since the file is loaded in the course of the start.
    w->StartArguments = {"brixelbuilder", example ? "--beispiel=" + file : file};
    w->show();
    QTest::keyClicks(w->editor(), "// ");
    QVERIFY(!w->StartUpDone());
    // The keys were sent while the splash stood and are held back: the editor shows nothing of
    // them until the file is loaded.
    QCOMPARE(w->editor()->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(w->StartUpDone(), 5000);
    QVERIFY(asked.isEmpty());
    // The copy of an example has no file name, so saving cannot overwrite the example itself.
    QCOMPARE(w->CodeFileName(), example ? QString() : QFileInfo(file).absoluteFilePath());
    QCOMPARE(w->windowTitle(), example ? QString("BrixelBuilder - spiel.vc (Kopie)*") : QString("BrixelBuilder - spiel.vc*"));
    // The held keys go in at the start of the loaded text, "// " in front of "message". The line
    // break at the end of the file is not part of the editor's text.
    QCOMPARE(w->editor()->text(), QString("// message(\"da\");"));
    // The typed characters count as a change by the user, which is also what the star in the title
    // shows.
    QVERIFY(w->IsCodeModified());
}

void StartupTest::aboutWindow()
{
    writeSettings("search4update=0\r\ninfourl=https://example.org/brixel\r\n");
    makeWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->action("AcAbout")->trigger();
    TfrmAbout* about = w->aboutWindow();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->windowTitle(), QString("about Quillmoor"));
    QCOMPARE(about->LVersion->text(), QString("BrixelBuilder v2.0"));
    QVERIFY(about->LinkLabel1->isVisible());
    // The address comes from infourl in the settings written above.
    QVERIFY(about->LinkLabel1->text().contains("href=\"https://example.org/brixel\""));
    QStringList texts;
    for (QLabel* l : about->findChildren<QLabel*>())
        texts << l->text();
    for (const char* t : {"Software zum spielerischen Lernen", "Updates und Infos unter:", "by Hollowbyte"})
        QVERIFY2(texts.contains(t), t);
    // Esc hides it; asked again, the same window comes back, also from minimised.
    QTest::keyClick(about, Qt::Key_Escape);
    QVERIFY(!about->isVisible());
    // Minimising brings the window into the state in which showing it again is not enough; the
    // command also has to take the minimised state away.
    about->showMinimized();
    w->action("AcAbout")->trigger();
    QCOMPARE(w->aboutWindow(), about);
    QVERIFY(about->isVisible());
    QVERIFY(!(about->windowState() & Qt::WindowMinimized));

    // Only a web address becomes a link; without one there is none.
    for (const QString& url : {QString(), QString("file:///etc/passwd"), QString("javascript:alert(1)")}) {
        TfrmAbout other(nullptr, "2.0", url);
        // This window is never shown, so isVisible() would be false whatever the address.
        // isHidden() is true only if the label was hidden on purpose.
        QVERIFY2(other.LinkLabel1->isHidden(), qPrintable(url));
    }
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
