// Plays brixel.bxc at top speed in the real main window (offscreen) for 10 million and then 200
// million statements, pauses, and times what the learner waits for: a step back, clicks anywhere on
// the timeline, and a drag across it (each until the window shows the step).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "fBrixelBuilderIDE.h"
#include "uTimelineBar.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs on at top speed until the history holds `statements` steps, then pauses; false when the
// program ended first.
bool RunTo(TfrmBrixelBuilderIDE& w, TTimelineBar& bar, long long statements)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w.IsRunning() || bar.last() >= statements) {
            w.PauseProgram();
            loop.quit();
        }
    });
    w.action("AcStart")->trigger();
    poll.start(1);
    loop.exec();
    return w.IsRunning();
}

// Asks the bar for a step as a click does and waits until the window has shown it.
double Seek(TTimelineBar& bar, long long step)
{
    const auto t0 = Clock::now();
    emit bar.seekRequested(step);
    QCoreApplication::processEvents();
    if (bar.position() != step)
        std::fprintf(stderr, "Schritt %lld nicht erreicht (%lld)\n", step, bar.position());
    return Ms(t0);
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);
    QFile file(QString(SOURCE_DIR) + "/examples/brixel.bxc");
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    TfrmBrixelBuilderIDE w;
    w.FaultBox = [](const QString& msg) { std::fprintf(stderr, "%s\n", qPrintable(msg)); };
    w.show();
    QCoreApplication::processEvents();
    w.editor()->setText(QString::fromUtf8(file.readAll()));
    w.SetSpeed(100);
    auto* bar = w.findChild<TTimelineBar*>("TimelineBar");
    std::mt19937 random(11);
    for (long long statements : {10'000'000LL, 200'000'000LL}) {
        if (!RunTo(w, *bar, statements)) {
            std::fprintf(stderr, "Das Spiel endete vorher.\n");
            return 1;
        }
        const long long end = bar->last();
        auto t0 = Clock::now();
        w.action("AcStepBack")->trigger();
        const double back = Ms(t0);
        double worst = 0;
        for (int i = 0; i < 20; ++i)
            worst = std::max(worst, Seek(*bar, static_cast<long long>(random() % end)));
        // A drag from the end to the start: 200 positions, as many as a bar of 200 pixels has.
        double dragWorst = 0, dragSum = 0;
        for (int i = 200; i >= 0; --i) {
            const double ms = Seek(*bar, end / 200 * i);
            dragWorst = std::max(dragWorst, ms);
            dragSum += ms;
        }
        Seek(*bar, end);
        std::printf("nach %lld Anweisungen im Fenster: Schritt zurück %.1f ms, Klick irgendwohin höchstens %.1f ms "
                    "(Ziel: höchstens %s); Ziehen: %.1f ms je Stelle, höchstens %.1f ms\n",
                    end, back, worst, statements <= 10'000'000 ? "100 ms" : "1 s", dragSum / 201, dragWorst);
    }
    w.StopProgram();
    return 0;
}
