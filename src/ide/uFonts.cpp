// The design fonts and their stand-ins.
#include "uFonts.h"

#include <QStringList>

QFont DesignFont(const QString& family, int pixelSize)
{
    QFont f(family);
    if (family == "Lucida Console") {
        f.setFamilies({family, "DejaVu Sans Mono", "Liberation Mono"});
        f.setStyleHint(QFont::Monospace);
    } else if (family == "Courier New") {
        f.setFamilies({family, "Liberation Mono", "DejaVu Sans Mono"});
        f.setStyleHint(QFont::TypeWriter);
    } else {
        f.setFamilies({family, "DejaVu Sans", "Liberation Sans"});
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPixelSize(pixelSize);
    return f;
}
