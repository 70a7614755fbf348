// brixelbuilder: starts the IDE with the game window as its main window.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#include "fBrixelBuilderIDE.h"
#include "uClassCheck.h"
#include "uLogo.h"

int main(int argc, char* argv[])
{
    // "Aufgabe prüfen" runs the cases in copies of this program, without a window.
    if (vexo::IsChildMode(argc, argv))
        return vexo::ChildMain(argc, argv);
    QApplication app(argc, argv);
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
