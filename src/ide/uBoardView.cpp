// The game view's grids and the painting of one board tile.
#include "uBoardView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "uBoardText.h"
#include "uTheme.h"

// Paints board tiles in a normal and a high-contrast style, and provides a grid widget that leaves
// the content of its cells to a callback. A repaint turns the exposed area into a range of columns
// and rows and calls OnDrawCell for each of those cells, with its rectangle and whether it is the
// selection. Mouse positions go out through OnMouseMove in widget pixels; MouseCoord turns them
// into cells, and the grid does not move the selection itself. Stone colours pass through
// ToQColor, which takes red from the lowest byte, so 0x0000FF is pure red.
QColor ToQColor(vexo::TColor c)
{
    c = vexo::ResolveColor(c);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Changes the painter's pen, brush and render hint without restoring them, so a caller must set
// its own before drawing on.
void DrawTile(QPainter& p, const QRect& r, vexo::TColor color, bool drawVirtual)
{
    // Edges are drawn one pixel inside the right and bottom, as the rectangle's end points are
    // exclusive.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (drawVirtual) {
        p.fillRect(r, Qt::white);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        // An outline covers one pixel more than the rectangle's size, hence the - 1: a tile 20
        // wide is drawn with 19 and fills exactly its 20 pixels.
        p.drawRect(left, top, r.width() - 1, r.height() - 1);
        return;
    }
    p.fillRect(r, ToQColor(color));
    if (vexo::ResolveColor(color) == vexo::clWhite)
        return;
    p.setPen(QPen(ToQColor(vexo::ShadeColor(color, 300)), 0));
    p.drawLine(left, bottom - 1, left, top);
    p.drawLine(left, top, right - 1, top);
    // The dark edges come after the light ones and so own the two corners they share, top right
    // and bottom left.
    p.setPen(QPen(ToQColor(vexo::ShadeColor(color, -300)), 0));
    p.drawLine(right - 1, top, right - 1, bottom - 1);
    p.drawLine(right - 1, bottom - 1, left, bottom - 1);
}

void DrawContrastTile(QPainter& p, const QRect& r, vexo::TColor color, bool drawVirtual)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(r, QColor::fromRgb(hc::Back));
    // One smaller than the tile, so that an outline drawn on it ends on the tile's last pixel
    // column and row.
    const QRect inner = r.adjusted(0, 0, -1, -1);
    if (drawVirtual) {
        p.setPen(QPen(QColor::fromRgb(hc::Text), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(inner.adjusted(1, 1, -1, -1));
        return;
    }
    if (vexo::ResolveColor(color) == vexo::clWhite) {
        p.setPen(QPen(QColor::fromRgb(hc::GridLine), 0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(inner);
        return;
    }
    p.fillRect(inner, ToQColor(color));
    p.setPen(QPen(QColor::fromRgb(hc::StoneOutline), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner);
    const char letter = vexo::StoneLetter(color);
    // Multiplied before dividing, as 3 / 5 alone would be 0 in integers. A tile 20 wide gets a
    // badge of 12, which starts at 9 - 6 + 1 = 4 and leaves 4 pixels on either side.
    const int side = std::max(4, r.width() * 3 / 5);
    const QRect badge(r.center().x() - side / 2 + 1, r.center().y() - side / 2 + 1, side, side);
    if (!letter) {
        // Starts one pixel further in, so the hatching does not run over the outline drawn before.
        p.fillRect(inner.adjusted(1, 1, 0, 0), QBrush(QColor::fromRgb(hc::StoneOutline), Qt::BDiagPattern));
        return;
    }
    p.fillRect(badge, QColor::fromRgb(hc::StoneLetterBack));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(std::max(5, side - 2));
    p.setFont(f);
    p.setPen(QColor::fromRgb(hc::StoneLetter));
    p.drawText(badge, Qt::AlignCenter, QString(QChar(letter)));
}

TDrawGrid::TDrawGrid(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events would arrive only while a mouse button is held down.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDrawGrid::setColCount(int n)
{
    if (n != iCols) {
        iCols = std::max(0, n);
        update();
    }
}

void TDrawGrid::setRowCount(int n)
{
    if (n != iRows) {
        iRows = std::max(0, n);
        update();
    }
}

void TDrawGrid::setDefaultColWidth(int w)
{
    if (w != iColWidth) {
        // At least 1, because MouseCoord and paintEvent divide by it; the row height is kept the
        // same way.
        iColWidth = std::max(1, w);
        update();
    }
}

void TDrawGrid::setDefaultRowHeight(int h)
{
    if (h != iRowHeight) {
        iRowHeight = std::max(1, h);
        update();
    }
}

void TDrawGrid::setSelection(QPoint cell)
{
    if (cell == iSelection)
        return;
    const QPoint old = iSelection;
    iSelection = cell;
    // Only the cell left and the cell entered are repainted; a negative column means there was or
    // is no selection.
    if (old.x() >= 0)
        update(CellRect(old.x(), old.y()));
    if (cell.x() >= 0)
        update(CellRect(cell.x(), cell.y()));
}

QRect TDrawGrid::CellRect(int col, int row) const
{
    return QRect(col * iColWidth, row * iRowHeight, iColWidth, iRowHeight);
}

QPoint TDrawGrid::MouseCoord(QPoint pos) const
{
    // Tested before dividing, because integer division rounds towards zero: with cells 20 wide, x
    // = -5 would give column 0.
    if (pos.x() < 0 || pos.y() < 0)
        return {-1, -1};
    const int c = pos.x() / iColWidth, r = pos.y() / iRowHeight;
    if (c >= iCols || r >= iRows)
        return {-1, -1};
    return {c, r};
}

void TDrawGrid::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), palette().color(QPalette::Button));
    if (!OnDrawCell)
        return;
    const QRect dirty = e->rect();
    // QRect's right and bottom are the last pixels inside, so both ends count: with cells 20 wide,
    // pixels 25 to 64 touch columns 1 to 3. A grid without columns gives c1 = -1 and the loop does
    // not run.
    const int c0 = std::max(0, dirty.left() / iColWidth), c1 = std::min(iCols - 1, dirty.right() / iColWidth);
    const int r0 = std::max(0, dirty.top() / iRowHeight), r1 = std::min(iRows - 1, dirty.bottom() / iRowHeight);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            OnDrawCell(p, c, r, CellRect(c, r), iSelection == QPoint(c, r));
    // The keyboard's place must show: a frame round the cells while the grid has the focus.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        p.setBrush(Qt::NoBrush);
        // The pen is 3 wide and centred on its path, so the path is moved in to keep the frame on
        // the cells: for 80 pixels it runs from 1 to 78 and covers 0 to 2 and 77 to 79. The
        // smaller of widget and cells keeps it in view.
        p.drawRect(QRect(0, 0, std::min(width(), iCols * iColWidth), std::min(height(), iRows * iRowHeight)).adjusted(1, 1, -2, -2));
    }
}

void TDrawGrid::focusInEvent(QFocusEvent* e)
{
    update();
    QWidget::focusInEvent(e);
}

void TDrawGrid::focusOutEvent(QFocusEvent* e)
{
    update();
    QWidget::focusOutEvent(e);
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e->position().toPoint());
    QWidget::mouseMoveEvent(e);
}

// The point (-1, -1) is one that MouseCoord maps to no cell.
void TDrawGrid::leaveEvent(QEvent* e)
{
    // Off the grid is off the board.
    if (OnMouseMove)
        OnMouseMove({-1, -1});
    QWidget::leaveEvent(e);
}
