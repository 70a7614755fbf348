// Steps over a call of a function that runs about 1,000,000 statements in the real main window
// (offscreen, top speed; another count as the first argument), and runs the same call at top speed with Start; prints both times.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "fBrixelBuilderIDE.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {

// lang(n) runs 2n + 2 statements: the loop's check and body n times, the declaration, the result.
QString Program(long long statements)
{
    return QString("function lang(int n): int\n"
                   "   int i = 0;\n"
                   "   while (i < n)\n"
                   "      i = i + 1;\n"
                   "   endwhile\n"
                   "   result = i;\n"
                   "endfunction\n"
                   "int x = 0;\n"
                   "x = lang(%1);\n"
                   "x = x + 1;\n")
        .arg((statements - 2) / 2);
}
constexpr int kCallLine = 9;

// Waits until the window no longer runs the program on (paused or ended); the seconds it took.
double RunAndWait(TfrmBrixelBuilderIDE& w, const char* action)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w.IsRunning() || !w.runFlag())
            loop.quit();
    });
    const auto t0 = std::chrono::steady_clock::now();
    w.action(action)->trigger();
    poll.start(1);
    loop.exec();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Paused on the line with the call, at top speed.
bool PauseAtCall(TfrmBrixelBuilderIDE& w)
{
    w.StopProgram();
    w.SetSpeed(100);
    w.action("AcStep")->trigger();
    w.action("AcStep")->trigger();
    return w.IsRunning() && w.plugin()->CurrentLine() == kCallLine;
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
    TfrmBrixelBuilderIDE w;
    w.FaultBox = [](const QString& msg) { std::fprintf(stderr, "%s\n", qPrintable(msg)); };
    w.show();
    QCoreApplication::processEvents();
    // The statements the call runs: 1,000,000 unless given.
    const long long statements = argc > 1 ? std::atoll(argv[1]) : 1000000;
    if (statements < 4)
        return 2;
    w.editor()->setText(Program(statements));
    const int rounds = 5;
    double over = 1e9, start = 1e9;
    for (int r = 0; r < rounds; ++r) {
        if (!PauseAtCall(w))
            return 1;
        over = std::min(over, RunAndWait(w, "AcStepOver"));
        if (!w.IsRunning() || w.plugin()->CurrentLine() != kCallLine + 1) {
            std::fprintf(stderr, "Schritt über hielt nicht auf der Zeile nach dem Aufruf.\n");
            return 1;
        }
        if (!PauseAtCall(w))
            return 1;
        start = std::min(start, RunAndWait(w, "AcStart"));
        if (w.IsRunning()) {
            std::fprintf(stderr, "Start lief nicht bis zum Ende.\n");
            return 1;
        }
    }
    std::printf("Aufruf mit %lld Anweisungen (bestes von %d):\n", statements, rounds);
    std::printf("Schritt über:          %.3f s\n", over);
    std::printf("Start, volle Geschw.:  %.3f s\n", start);
    return 0;
}
