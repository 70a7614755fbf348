// TFlowLayout: a row of items that wraps.
#include "uFlowLayout.h"

#include <QWidget>

// Arranges items from left to right and opens a new row when the next one would cross the right
// edge. One routine, doLayout, serves both heightForWidth and setGeometry, so the height asked for
// matches the rows placed. The layout owns its items and deletes them when it goes.
TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap(spacing) {}

TFlowLayout::~TFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem* item)
{
    items.append(item);
}

QLayoutItem* TFlowLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

QSize TFlowLayout::minimumSize() const
{
    // Narrow enough for the widest single item; the rows take care of the rest.
    QSize size;
    for (const QLayoutItem* item : items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // One row of everything.
    int width = 0, height = 0;
    for (const QLayoutItem* item : items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        width += (width > 0 ? gap : 0) + s.width();
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int TFlowLayout::doLayout(const QRect& rect, bool place) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem* item : items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // The + 1 is there because right() is the last pixel inside. In an area 100 wide with gap
        // 4, two items of 48 end at exactly 100 and share a row; two of 49 reach 102 and wrap. A
        // row's first item never wraps, however wide.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + gap;
        rowHeight = std::max(rowHeight, s.height());
    }
    return y + rowHeight - rect.y() + m.bottom();
}
