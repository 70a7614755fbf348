// Runs one VexoCode program at top speed in the real main window (offscreen) and prints how many
// statements it executed and how fast; the headless count comes from the same program tree.
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "fBrixelBuilderIDE.h"
#include "uTextCodec.h"
#include "uVcSandbox.h"
#include "uVexoCode.h"
#include "uVexoParser.h"
#include "uVexoVM.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Steps the program without any window: the number of statements, and the time they took.
bool CountHeadless(const std::vector<std::string>& lines, long long& steps, double& seconds)
{
    vexo::TSandboxBrixel sb;
    sb.OnMsg = [](const std::string&) {};
    sb.Field.SetSize(10, 16);
    vexo::TProgram prog;
    sb.AddFunctions(prog);
    vexo::TMessageLines errors, warnings;
    if (!vexo::ParseProgram(lines, prog, errors, warnings)) {
        for (const auto& e : errors)
            std::fprintf(stderr, "%s\n", e.text.c_str());
        return false;
    }
    vexo::UseCompiledEngine(prog);
    steps = 0;
    const auto t0 = std::chrono::steady_clock::now();
    prog.Run();
    while (prog.Next())
        ++steps;
    seconds = Seconds(std::chrono::steady_clock::now() - t0);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: ide_speed DATEI\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the figures belong on the terminal, not the offscreen platform's chatter.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);
    std::vector<std::string> lines;
    vexo::TTextEncoding enc;
    std::string error;
    if (!vexo::ReadTextFile(argv[1], lines, enc, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    long long steps = 0;
    double headless = 0;
    if (!CountHeadless(lines, steps, headless))
        return 1;

    TfrmBrixelBuilderIDE w;
    w.FaultBox = [](const QString& msg) { std::fprintf(stderr, "%s\n", qPrintable(msg)); };
    w.show();
    // The window's start-up work (it loads the file named on the command line) goes first.
    QCoreApplication::processEvents();
    if (!w.LoadCodeFile(QString::fromLocal8Bit(argv[1])))
        return 1;
    w.SetSpeed(100);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w.IsRunning() || !w.runFlag())
            loop.quit();
    });
    const auto t0 = std::chrono::steady_clock::now();
    w.action("AcStart")->trigger();
    poll.start(5);
    loop.exec();
    const double ide = Seconds(std::chrono::steady_clock::now() - t0);
    if (w.IsRunning() || w.program()->Return().empty()) {
        std::fprintf(stderr, "Das Programm lief im Fenster nicht bis zu seinem Ende.\n");
        return 1;
    }

    std::printf("Anweisungen:     %lld\n", steps);
    std::printf("ohne Fenster:    %.3f s  %.0f Anweisungen/s\n", headless, steps / headless);
    std::printf("Fenster (IDE):   %.3f s  %.0f Anweisungen/s\n", ide, steps / ide);
    return 0;
}
