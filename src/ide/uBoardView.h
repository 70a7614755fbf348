// The game view's grids: a grid of square cells painted by a callback, with the cell under the
// mouse as its selection, and the painting of one board tile.
#pragma once

#include <functional>

#include <QWidget>

#include "uTile.h"

// Paints one tile: its colour with a bevel (light left and top, dark right and bottom edges), plain
// white when empty; the virtual style is white with a black outline.
void DrawTile(QPainter& p, const QRect& r, vexo::TColor color, bool drawVirtual);
QColor ToQColor(vexo::TColor c);
// The tile of the high-contrast view: black when empty, framed by a light grid line; a stone's
// colour framed in white with its kind's letter on black in the middle (another colour hatched), so
// that no stone is told apart by its colour alone. The virtual style is a dashed white outline.
void DrawContrastTile(QPainter& p, const QRect& r, vexo::TColor color, bool drawVirtual);

class TDrawGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDrawGrid(QWidget* parent = nullptr);

    int ColCount() const { return iCols; }
    int RowCount() const { return iRows; }
    void setColCount(int n);
    void setRowCount(int n);
    int DefaultColWidth() const { return iColWidth; }
    int DefaultRowHeight() const { return iRowHeight; }
    void setDefaultColWidth(int w);
    void setDefaultRowHeight(int h);
    // The framed cell; (-1, -1) for none.
    QPoint Selection() const { return iSelection; }
    void setSelection(QPoint cell);
    // The cell at a point of the widget, (-1, -1) outside the cells.
    QPoint MouseCoord(QPoint pos) const;
    QRect CellRect(int col, int row) const;

    std::function<void(QPainter& p, int col, int row, const QRect& r, bool selected)> OnDrawCell;
    std::function<void(QPoint pos)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int iCols = 4, iRows = 4, iColWidth = 20, iRowHeight = 20;
    QPoint iSelection{-1, -1};
};
