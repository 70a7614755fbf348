// Wrapped item texts in a tree view.
#include "uWrapDelegate.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

namespace {

// The tree asks its delegate for a row's height without telling it the column's width, and so
// would make every row one line high; this delegate looks the width up itself.
class TWrapDelegate : public QStyledItemDelegate {
public:
    explicit TWrapDelegate(QTreeView* view) : QStyledItemDelegate(view), view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        o.rect = QRect(0, 0, view->columnWidth(index.column()), 1);
        o.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(o, index);
    }

private:
    QTreeView* view;
};

}  // namespace

void WrapItemTexts(QTreeView* view)
{
    view->setWordWrap(true);
    view->setTextElideMode(Qt::ElideNone);
    view->setUniformRowHeights(false);
    view->setItemDelegate(new TWrapDelegate(view));
    // Heights follow a new column width once the resize is over (a layout within it would resize
    // the columns again).
    QObject::connect(view->header(), &QHeaderView::sectionResized, view, [v = QPointer<QTreeView>(view)] {
        QTimer::singleShot(0, v, [v] {
            if (v)
                v->doItemsLayout();
        });
    });
}
