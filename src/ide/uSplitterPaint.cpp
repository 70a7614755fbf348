// Splitters between the main window's panels, painted as dotted grips.
#include "uSplitterPaint.h"

#include <QPaintEvent>
#include <QPainter>

// Paints the handles of a splitter as dotted grips: the splitter creates its own handle type,
// whose paint event passes its size and palette colours to this function.
void PaintSplitter(QPainter& p, const QRect& clip, bool vertical, int width, int height,
                   const QColor& background, const QColor& dots)
{
    p.fillRect(clip, background);
    QPen pen(dots);
    pen.setStyle(Qt::DotLine);
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
    pen.setWidth(0);
    p.setPen(pen);
    if (vertical) {
        // One pixel stays free at either edge: a width of 5 gives lines at 1, 2 and 3.
        for (int i = 1; i <= width - 2; ++i)
            p.drawLine(clip.left() + i, clip.top(), clip.left() + i, clip.bottom());
    } else {
        for (int i = 1; i <= height - 2; ++i)
            p.drawLine(clip.left(), clip.top() + i, clip.right(), clip.top() + i);
    }
}

void TDottedSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The handle of a horizontal splitter is an upright bar.
    PaintSplitter(p, rect(), orientation() == Qt::Horizontal, width(), height(),
                  palette().color(QPalette::Window), palette().color(QPalette::Shadow));
}

TDottedSplitter::TDottedSplitter(Qt::Orientation o, QWidget* parent) : QSplitter(o, parent)
{
    setHandleWidth(5);
    // Keeps the user from dragging a panel down to nothing.
    setChildrenCollapsible(false);
}

QSplitterHandle* TDottedSplitter::createHandle()
{
    return new TDottedSplitterHandle(orientation(), this);
}
