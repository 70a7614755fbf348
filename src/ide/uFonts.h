// The fonts the windows are designed with, each with the stand-ins a free desktop has.
#pragma once

#include <QFont>
#include <QString>

// A design font ("Tahoma", "MS Sans Serif", "Lucida Console", "Courier New") at a size in pixels.
// Where the font itself is missing, metric stand-ins take its place: DejaVu and Liberation.
QFont DesignFont(const QString& family, int pixelSize);
