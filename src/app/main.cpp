// brixelbuilder: starts the IDE with the game window as its main window.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "fBrixelBuilderIDE.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("BrixelBuilder");
    // Qt's own buttons and dialogs speak German, as the rest of the program does.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTranslator qtGerman;
    if (qtGerman.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtGerman);
    TfrmBrixelBuilderIDE w;
    w.show();
    return app.exec();
}
