// The product's pictures, painted with QPainter.
#include "uLogo.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// One block with a bevel: light on the top and left, dark on the bottom and right.
void Block(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(r);
    const qreal b = std::max<qreal>(1.0, r.width() / 6.0);
    QPainterPath light;
    light.moveTo(r.topLeft());
    light.lineTo(r.topRight());
    light.lineTo(r.topRight() + QPointF(-b, b));
    light.lineTo(r.topLeft() + QPointF(b, b));
    light.lineTo(r.bottomLeft() + QPointF(b, -b));
    light.lineTo(r.bottomLeft());
    light.closeSubpath();
    p.setBrush(c.lighter(150));
    p.drawPath(light);
    QPainterPath dark;
    dark.moveTo(r.bottomRight());
    dark.lineTo(r.bottomLeft());
    dark.lineTo(r.bottomLeft() + QPointF(b, -b));
    dark.lineTo(r.bottomRight() + QPointF(-b, -b));
    dark.lineTo(r.topRight() + QPointF(-b, b));
    dark.lineTo(r.topRight());
    dark.closeSubpath();
    p.setBrush(c.darker(160));
    p.drawPath(dark);
}

QPixmap Transparent(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

const QColor kRed(220, 50, 47), kBlue(38, 110, 210), kGreen(60, 170, 70), kYellow(240, 190, 30),
    kPurple(150, 70, 190), kCyan(30, 170, 190);

// Draws cells of a shape given as (column, row) pairs, each `cell` wide, from `origin`.
void Shape(QPainter& p, QPointF origin, qreal cell, std::initializer_list<QPoint> cells, const QColor& c)
{
    for (const QPoint& q : cells)
        Block(p, QRectF(origin.x() + q.x() * cell, origin.y() + q.y() * cell, cell, cell), c);
}

}  // namespace

QPixmap ProductLogo(int size)
{
    QPixmap pm = Transparent(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A 5 x 5 grid of 8-pixel cells at design size 40.
    p.scale(size / 40.0, size / 40.0);
    const qreal c = 8;
    // The T stone on its way down, with two trails above it.
    p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
    p.drawLine(QPointF(12, 0), QPointF(12, 6));
    p.drawLine(QPointF(28, 0), QPointF(28, 6));
    Shape(p, {0, 0}, c, {{1, 1}, {2, 1}, {3, 1}, {2, 2}}, kPurple);
    // The stack at the bottom, with the gap the stone will fill.
    Shape(p, {0, 0}, c, {{0, 3}, {0, 4}, {1, 4}}, kBlue);
    Shape(p, {0, 0}, c, {{3, 3}, {4, 3}, {3, 4}}, kGreen);
    Shape(p, {0, 0}, c, {{4, 4}}, kYellow);
    Shape(p, {0, 0}, c, {{2, 4}}, kRed);
    return pm;
}

QPixmap ProductPicture()
{
    const int w = 139, h = 96;
    QPixmap pm = Transparent(w, h);
    QPainter p(&pm);
    const qreal c = 10;
    const QPointF well(24, 6);
    // The well: 8 columns by 8 rows, open at the top.
    p.setPen(QPen(QColor(60, 60, 90), 2));
    p.drawLine(well + QPointF(-2, 0), well + QPointF(-2, 8 * c + 2));
    p.drawLine(well + QPointF(-2, 8 * c + 2), well + QPointF(8 * c + 2, 8 * c + 2));
    p.drawLine(well + QPointF(8 * c + 2, 8 * c + 2), well + QPointF(8 * c + 2, 0));
    // The stack.
    Shape(p, well, c, {{0, 7}, {1, 7}, {0, 6}, {0, 5}}, kBlue);
    Shape(p, well, c, {{2, 7}, {3, 7}, {3, 6}, {4, 6}}, kGreen);
    Shape(p, well, c, {{5, 7}, {6, 7}, {7, 7}, {7, 6}}, kYellow);
    Shape(p, well, c, {{4, 7}}, kRed);
    Shape(p, well, c, {{6, 6}, {5, 6}, {6, 5}}, kCyan);
    // A stone falling, with its trails.
    p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
    for (qreal x : {well.x() + 1.5 * c, well.x() + 2.5 * c, well.x() + 3.5 * c})
        p.drawLine(QPointF(x, well.y()), QPointF(x, well.y() + 1.8 * c));
    Shape(p, well, c, {{1, 2}, {2, 2}, {3, 2}, {2, 3}}, kPurple);
    // One more stone waiting beside the well.
    Shape(p, QPointF(well.x() + 8 * c + 8, well.y() + 4), 7, {{0, 0}, {0, 1}, {1, 1}, {1, 2}}, kRed);
    return pm;
}

QPixmap MakerLogo()
{
    QPixmap pm = Transparent(21, 15);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A hollow frame of eight dots: the bits of one byte around an empty middle.
    p.setPen(QPen(QColor(40, 60, 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 20, 14);
    for (int i = 0; i < 4; ++i) {
        const QColor bit = (i % 2) ? QColor(40, 60, 110) : QColor(220, 50, 47);
        p.fillRect(3 + i * 4, 3, 3, 3, bit);
        p.fillRect(3 + i * 4, 9, 3, 3, (i % 2) ? QColor(220, 50, 47) : QColor(40, 60, 110));
    }
    return pm;
}
