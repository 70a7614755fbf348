// brixelbuilder: starts the IDE with the game window as its main window.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "fBrixelBuilderIDE.h"
#include "uClassCheck.h"
#include "uLogo.h"

namespace {

const char* const kUsage =
    "Aufruf: brixelbuilder [DATEI]\n"
    "        brixelbuilder --beispiel=DATEI\n"
    "        brixelbuilder --seed=N [DATEI]\n"
    "\n"
    "Startet die Lernumgebung BrixelBuilder und öffnet DATEI (.vc oder .bxc).\n"
    "\n"
    "  --beispiel=DATEI  öffnet eine Kopie von DATEI: Das Original bleibt, wie es ist,\n"
    "                    und das erste Speichern fragt nach einem Namen.\n"
    "  --seed=N          jeder Lauf beginnt mit demselben Zufall N, wie bei vexo run --seed N:\n"
    "                    dieselben Steine in derselben Reihenfolge.\n"
    "  -h, --help        zeigt diese Hilfe.\n"
    "\n"
    "BrixelBuilder braucht eine grafische Oberfläche. Ohne sie (etwa über SSH) prüft und\n"
    "startet vexo VexoCode-Programme im Terminal: vexo --help, man vexo.\n";

const char* const kNoDisplay =
    "BrixelBuilder braucht eine grafische Oberfläche (einen Desktop), findet hier aber keine.\n"
    "Starte es in einer Sitzung mit Desktop. Im Terminal (etwa über SSH) prüft und startet\n"
    "vexo VexoCode-Programme ohne Fenster: vexo --help, man vexo.\n";

// The value of --seed=N, or none; false where it is no number from 0 to 4294967295.
bool SeedOption(int argc, char* argv[], std::optional<std::uint32_t>& seed)
{
    const char* const option = "--seed=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, std::strlen(option)) != 0)
            continue;
        const char* text = argv[i] + std::strlen(option);
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(text, &end, 10);
        if (!std::isdigit(static_cast<unsigned char>(*text)) || *end || errno || n > UINT32_MAX)
            return false;
        seed = static_cast<std::uint32_t>(n);
    }
    return true;
}

bool Set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Qt ends the process when it finds no window system, with an English note that advises
// reinstalling; the learner is told in German what is missing and what works without one.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The platform's own notes on the display it could not reach are the same news in English.
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
}

}  // namespace

int main(int argc, char* argv[])
{
    // "Aufgabe prüfen" runs the cases in copies of this program, without a window.
    if (vexo::IsChildMode(argc, argv))
        return vexo::ChildMain(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    std::optional<std::uint32_t> seed;
    if (!SeedOption(argc, argv, seed)) {
        std::fputs("brixelbuilder: --seed= erwartet eine Zahl von 0 bis 4294967295.\n", stderr);
        return 64;
    }
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    const QtMessageHandler previous = qInstallMessageHandler(NoDisplayHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName("BrixelBuilder");
    QGuiApplication::setDesktopFileName(BB_APP_ID);
    QApplication::setWindowIcon(QIcon(ProductLogo(64)));
    // Qt's own buttons and dialogs speak German, as the rest of the program does.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtGerman;
    if (qtGerman.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtGerman);
    int rc = 0;
    {
        TfrmBrixelBuilderIDE w;
        if (seed)
            w.Session().SetSeed(seed);
        w.show();
        rc = app.exec();
    }
    // An update check still waiting for a slow server must not meet the libraries being torn
    // down around it: the settings are written by now, so the process ends here.
    if (RunningUpdateChecks() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
