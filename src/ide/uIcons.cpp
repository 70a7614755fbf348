// The pictures of the actions and of the debugger gutter, painted at run time.
#include "uIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include "uTheme.h"

namespace {

// Paints action icons and gutter marks from simple shapes given in small design units, which the
// painter scales to the wanted size. ActionIcon selects an ink set in gInks, lets PaintIcon draw
// the named picture once per size with the shape helpers, and then restores the design inks.
// GutterImage chooses its mark by index and uses fixed colours only. Since gInks is shared without
// a lock, icons must not be painted from two threads at once.
const QColor kGreen(30, 150, 50);
const QColor kRed(200, 30, 30);

// The lines and the blue of the pictures: dark on the usual light buttons, light on the
// high-contrast theme's black ones; set while one icon is painted.
struct TInks {
    QColor ink, blue;
};
const TInks kDesignInks{QColor(60, 60, 70), QColor(40, 90, 200)};
const TInks kContrastInks{QColor::fromRgb(hc::IconInk), QColor::fromRgb(hc::IconBlue)};
// Copied from kDesignInks at start-up, so it has to stay below it. Ink() and Blue() read it at
// every stroke.
TInks gInks = kDesignInks;

QColor Ink()
{
    return gInks.ink;
}

QColor Blue()
{
    return gInks.blue;
}
const QColor kPaper(250, 250, 245);
const QColor kFolder(230, 180, 60);

// Draws the shaft and two barbs of 4 units. The helper line runs from the tip back to the start,
// so turning it 35 degrees either way gives barbs that trail the tip in any direction. The pen
// stays changed afterwards.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c)
{
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    QLineF l(to, from);
    QLineF a = l;
    a.setLength(4);
    a.setAngle(l.angle() + 35);
    QLineF b = l;
    b.setLength(4);
    b.setAngle(l.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

void Page(QPainter& p)
{
    p.setPen(QPen(Ink(), 1));
    p.setBrush(kPaper);
    QPolygonF poly({{3, 1.5}, {10, 1.5}, {13, 4.5}, {13, 14.5}, {3, 14.5}});
    p.drawPolygon(poly);
}

void Disk(QPainter& p)
{
    p.setPen(QPen(Ink(), 1));
    p.setBrush(Blue());
    // Coordinates ending in .5 centre a 1-unit pen on a pixel at size 16, which keeps straight
    // edges crisp under antialiasing.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

// c is the centre of the glass and the handle reaches 5.5 units right of and below it: a lens at
// (6.5, 6.5) ends at (12, 12).
void Lens(QPainter& p, QPointF c)
{
    p.setPen(QPen(Ink(), 1.5));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(c, 3.5, 3.5);
    p.setPen(QPen(Ink(), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(2.6, 2.6), c + QPointF(5.5, 5.5));
}

void Dot(QPainter& p, QPointF c, qreal r, const QColor& fill)
{
    p.setPen(QPen(fill.darker(150), 1));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

// Centres the text in the whole 16 x 16 box, whatever is already drawn there. px counts design
// units, since the painter's scale enlarges text too.
void Letters(QPainter& p, const QString& text, const QColor& c, int px = 12)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

// Paints one icon into the 16 x 16 design box.
void PaintIcon(QPainter& p, const QString& n)
{
    // Names must match exactly; an unknown one paints nothing and leaves the icon transparent.
    // Within a branch, later shapes cover earlier ones.
    if (n == "close") {
        p.setPen(QPen(Ink(), 1));
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(QRectF(2.5, 1.5, 8, 13));
        Arrow(p, {8, 8}, {15, 8}, kRed);
    } else if (n == "new") {
        Page(p);
        Dot(p, {12, 4}, 2.5, QColor(255, 210, 0));
    } else if (n == "load") {
        p.setPen(QPen(Ink(), 1));
        p.setBrush(kFolder);
        p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
        p.setBrush(kFolder.lighter(120));
        p.drawPolygon(QPolygonF({{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {14.5, 13.5}}));
    } else if (n == "save") {
        Disk(p);
    } else if (n == "saveas") {
        Disk(p);
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 14), QPointF(15, 8));
    } else if (n == "find") {
        Lens(p, {6.5, 6.5});
    } else if (n == "findnext") {
        Lens(p, {5, 5.5});
        Arrow(p, {9, 14}, {15.5, 14}, Blue());
    } else if (n == "findprev") {
        Lens(p, {8, 5.5});
        Arrow(p, {7, 14}, {0.5, 14}, Blue());
    } else if (n == "replace") {
        Lens(p, {5, 5});
        Letters(p, "", Ink());
        p.setPen(QPen(Blue(), 1.5));
        p.drawLine(QPointF(9, 11), QPointF(15, 11));
        p.drawLine(QPointF(9, 14), QPointF(15, 14));
    } else if (n == "fontplus" || n == "fontminus") {
        QFont f("DejaVu Serif");
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Ink());
        p.drawText(QRectF(0, 1, 11, 15), Qt::AlignCenter, "A");
        // Both names share the letter and the level bar; the upright bar added below makes the
        // plus.
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPointF(10, 5), QPointF(16, 5));
        if (n == "fontplus")
            p.drawLine(QPointF(13, 2), QPointF(13, 8));
    } else if (n == "addbreak" || n == "removebreak") {
        Dot(p, {7, 9}, 5, kRed);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 9), QPointF(9.5, 9));
        if (n == "addbreak")
            p.drawLine(QPointF(7, 6.5), QPointF(7, 11.5));
    } else if (n == "start") {
        p.setPen(QPen(kGreen.darker(130), 1));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
    } else if (n == "stop") {
        p.setPen(QPen(kRed.darker(130), 1));
        p.setBrush(kRed);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
    } else if (n == "pause") {
        p.setPen(Qt::NoPen);
        p.setBrush(Blue());
        p.drawRect(QRectF(3.5, 3, 3.5, 10));
        p.drawRect(QRectF(9, 3, 3.5, 10));
    } else if (n == "step") {
        p.setPen(QPen(Ink(), 1.2));
        for (int y : {3, 13})
            p.drawLine(QPointF(2, y), QPointF(14, y));
        Arrow(p, {3, 3.5}, {11, 8}, Blue());
        // Arrow left its blue pen behind, so the ink has to be set again for the middle line.
        p.setPen(QPen(Ink(), 1.2));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
    } else if (n == "stepover") {
        // An arc over a line: the call below runs in one go.
        p.setPen(QPen(Ink(), 1.2));
        p.drawLine(QPointF(2, 13), QPointF(14, 13));
        p.setPen(QPen(Blue(), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. This is the
        // upper half of the ellipse, from (12, 9) over (7.5, 4) to (3, 9), and the arrow continues
        // down from its right end.
        p.drawArc(QRectF(3, 4, 9, 10), 0, 180 * 16);
        Arrow(p, {12, 8}, {12, 10.5}, Blue());
    } else if (n == "stepout") {
        // Up and out of the block the program stands in.
        p.setPen(QPen(Ink(), 1.2));
        for (int y : {6, 13})
            p.drawLine(QPointF(2, y), QPointF(9, y));
        p.drawLine(QPointF(2, 6), QPointF(2, 13));
        Arrow(p, {6, 10}, {14, 2.5}, Blue());
    } else if (n == "stepback") {
        // Back up to the line before.
        p.setPen(QPen(Ink(), 1.2));
        for (int y : {3, 13})
            p.drawLine(QPointF(2, y), QPointF(14, y));
        Arrow(p, {11, 11.5}, {4, 6}, Blue());
    } else if (n == "parse") {
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
    } else if (n == "help") {
        Dot(p, {8, 8}, 7, Blue());
        Letters(p, "?", Qt::white);
    } else if (n == "about") {
        Dot(p, {8, 8}, 7, kGreen);
        Letters(p, "i", Qt::white);
    } else if (n == "slow") {
        p.setPen(Qt::NoPen);
        p.setBrush(Ink());
        p.drawPolygon(QPolygonF({{8, 3}, {2, 8}, {8, 13}}));
        p.drawPolygon(QPolygonF({{14, 3}, {8, 8}, {14, 13}}));
    } else if (n == "fast") {
        p.setPen(Qt::NoPen);
        p.setBrush(Ink());
        p.drawPolygon(QPolygonF({{2, 3}, {8, 8}, {2, 13}}));
        p.drawPolygon(QPolygonF({{8, 3}, {14, 8}, {8, 13}}));
    } else if (n == "copy") {
        // The moves add up: the first page lies at (-1.5, -1) and the second at (1.5, 1), partly
        // covering it. The painter is not moved back, so anything drawn after this would be
        // shifted.
        p.translate(-1.5, -1);
        Page(p);
        p.translate(3, 2);
        Page(p);
    } else if (n == "paste") {
        p.setPen(QPen(Ink(), 1));
        p.setBrush(kFolder);
        p.drawRoundedRect(QRectF(2.5, 2.5, 10, 12), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(6.5, 6.5, 8, 8.5));
    } else if (n == "cut") {
        p.setPen(QPen(Ink(), 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4.5, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(11.5, 12), 2.5, 2.5);
        p.drawLine(QPointF(6, 10), QPointF(12, 1.5));
        p.drawLine(QPointF(10, 10), QPointF(4, 1.5));
    } else if (n == "selectall") {
        p.setPen(QPen(Blue(), 1, Qt::DashLine));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.fillRect(QRectF(5, 5, 6, 6), Blue().lighter(150));
    } else if (n == "left") {
        Arrow(p, {14, 8}, {2, 8}, Ink());
    } else if (n == "right") {
        Arrow(p, {2, 8}, {14, 8}, Ink());
    } else if (n == "down") {
        Arrow(p, {8, 2}, {8, 14}, Ink());
    } else if (n == "rotate") {
        p.setPen(QPen(Ink(), 1.6));
        // A negative span runs clockwise: from twelve o'clock through 270 degrees to nine o'clock,
        // leaving the upper left quarter open. The arrow head sits at the top, where the arc
        // begins.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, -270 * 16);
        Arrow(p, {5, 3}, {8.5, 3}, Ink());
    } else if (n == "options") {
        p.setPen(QPen(Ink(), 1.5));
        for (int y : {4, 8, 12})
            p.drawLine(QPointF(2, y), QPointF(14, y));
        p.setBrush(Blue());
        p.drawEllipse(QPointF(5, 4), 1.8, 1.8);
        p.drawEllipse(QPointF(11, 8), 1.8, 1.8);
        p.drawEllipse(QPointF(7, 12), 1.8, 1.8);
    }
}

}  // namespace

QIcon ActionIcon(const QString& name, bool highContrast)
{
    gInks = highContrast ? kContrastInks : kDesignInks;
    QIcon icon;
    // Each size is painted from the shapes instead of being stretched from one bitmap, so lines
    // stay sharp.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The 16 design units fill the pixmap: at 24 pixels the factor is 1.5, and a 1-unit pen
        // becomes 1.5 pixels wide.
        p.scale(size / 16.0, size / 16.0);
        PaintIcon(p, name);
        p.end();
        icon.addPixmap(pm);
        if (highContrast) {
            // The toolkit's own disabled picture is a grey that almost vanishes on black: the
            // shape in the disabled text's colour instead.
            QPixmap off = pm;
            QPainter q(&off);
            // SourceIn keeps the transparency already in the copy and replaces only its colour, so
            // the soft edges survive. Painting on the copy leaves pm itself unchanged.
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            q.fillRect(off.rect(), QColor::fromRgb(hc::DisabledText));
            q.end();
            icon.addPixmap(off, QIcon::Disabled);
        }
    }
    gInks = kDesignInks;
    return icon;
}

// An index outside 0 to 4 gives a fully transparent image of the usual size.
QImage GutterImage(int index, qreal scale)
{
    // Whole pixels are needed here, so scale 1.25 gives 14 x 18 for 13.75 x 17.5, while the
    // drawing keeps the exact scale.
    const int w = qRound(11 * scale), h = qRound(14 * scale);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QPointF c(5.5, 7);
    auto arrow = [&](const QColor& fill) {
        p.setPen(QPen(fill.darker(160), 0.8));
        p.setBrush(fill);
        p.drawPolygon(QPolygonF({{1, 4}, {5.5, 4}, {5.5, 1.5}, {10.5, 7}, {5.5, 12.5}, {5.5, 10}, {1, 10}}));
    };
    switch (index) {
    case 0:  // a line that holds a statement
        Dot(p, c, 2, QColor(60, 170, 80));
        break;
    case 1:  // the line that executes next
        arrow(QColor(40, 90, 230));
        break;
    case 2:  // the line that executes next, also a breakpoint
        Dot(p, c, 5, kRed);
        // The arrow comes after the dot so that it lies on top, with the red still showing around
        // it.
        arrow(QColor(255, 230, 60));
        break;
    case 3:  // a breakpoint on a statement
        Dot(p, c, 5, kRed);
        p.setPen(QPen(Qt::white, 1.4));
        // Two strokes that meet at (5, 9) form a tick.
        p.drawLine(QPointF(3.5, 7.5), QPointF(5, 9));
        p.drawLine(QPointF(5, 9), QPointF(7.8, 5));
        break;
    case 4:  // a breakpoint where nothing executes
        p.setPen(QPen(kRed, 1.4));
        p.setBrush(QColor(255, 210, 210));
        p.drawEllipse(c, 4.3, 4.3);
        break;
    default:
        break;
    }
    return img;
}
