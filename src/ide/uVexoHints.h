// The parser's hints in the IDE: a wavy red line under each wrong word in the editor with the hint
// as its tooltip, and the hint under its message line in the error list.
#pragma once

#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QStyledItemDelegate>

class QListWidget;
class QsciScintilla;

namespace vexo {
struct TMessageLine;
}

// The item data of an error-list entry that holds its hint.
constexpr int HintRole = Qt::UserRole + 1;

// Attached to the editor; owned by it.
class TVexoHints : public QObject {
    Q_OBJECT
public:
    explicit TVexoHints(QsciScintilla* editor);

    // Underlines the words of all lines that carry a hint and a place; earlier underlines go.
    void Show(const std::vector<vexo::TMessageLine>& lines);
    void Clear();

    // An underlined stretch: 1-based line, byte columns [from, to) as the parser counts them.
    struct TUnderline {
        int line;
        int from;
        int to;
        QString hint;
    };
    QList<TUnderline> Underlines() const;
    // The hint of the underline at a document position; empty when there is none.
    QString HintAt(long position) const;

    // The indicator the underlines are drawn with.
    static constexpr int Indicator = 24;

private:
    void ShowTip(long position, int x, int y);
    void ClearLine(long position);

    QsciScintilla* ed;
    QStringList hints;  // indicator value v holds hints[v - 1]
};

// Draws an error-list entry and, below it, indented and in another colour, its hint.
class TErrorHintDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The colour of the hint lines.
    static QColor HintColor();
};

// Gives the entries of `list` from row `first` on the hints of `lines`, one entry per line.
void AttachHints(QListWidget* list, int first, const std::vector<vexo::TMessageLine>& lines);
