// The parser's hints in the IDE: underlines with tooltips in the editor, hint lines in the error list.
#include "uVexoHints.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QToolTip>
#include <Qsci/qsciscintilla.h>

#include "uVexoParser.h"

namespace {
using Sci = QsciScintillaBase;
// How long the mouse rests on a word before its hint shows, in milliseconds.
constexpr int kDwellMs = 400;
// Indent of a hint line below its entry, in pixels.
constexpr int kHintIndent = 24;
}  // namespace

TVexoHints::TVexoHints(QsciScintilla* editor) : QObject(editor), ed(editor)
{
    setObjectName("EditorHints");
    ed->indicatorDefine(QsciScintilla::SquiggleIndicator, Indicator);
    ed->setIndicatorForegroundColor(QColor(220, 0, 0), Indicator);
    // Draws the wavy line beneath the characters so that it does not cover them.
    ed->SendScintilla(Sci::SCI_INDICSETUNDER, Indicator, 1L);
    ed->SendScintilla(Sci::SCI_SETMOUSEDWELLTIME, kDwellMs);
    connect(ed, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int pos, int x, int y) { ShowTip(pos, x, y); });
    connect(ed, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    // A line the learner changes no longer holds what the parser saw: its underline goes.
    connect(ed, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int pos, int type, const char*, int, int, int, int, int, int, int) {
                // Filling or clearing an indicator raises SCN_MODIFIED as well. Without this test,
                // the underline Show has just drawn would be wiped by ClearLine at once.
                if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))
                    ClearLine(pos);
            });
}

// The list and the indicator values must go together: a value left in the text would later point
// at a different hint.
void TVexoHints::Clear()
{
    hints.clear();
    ed->SendScintilla(Sci::SCI_SETINDICATORCURRENT, Indicator);
    ed->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0L, ed->SendScintilla(Sci::SCI_GETLENGTH));
}

void TVexoHints::Show(const std::vector<vexo::TMessageLine>& lines)
{
    Clear();
    const long lineCount = ed->SendScintilla(Sci::SCI_GETLINECOUNT);
    for (const vexo::TMessageLine& m : lines) {
        // The text may have become shorter since it was parsed, so a line number past the end is
        // skipped.
        if (m.hint.empty() || m.word.empty() || m.word.line > lineCount)
            continue;
        const long lineStart = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(m.word.line - 1));
        const long lineEnd = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(m.word.line - 1));
        const long from = lineStart + m.word.from;
        // Columns are cut at the line's end. With a line from 100 to 106, columns 4 to 9 give 104
        // to 106; a word starting beyond the end leaves nothing and is skipped.
        const long to = std::min(lineStart + m.word.to, lineEnd);
        if (from >= to)
            continue;
        // The indicator's value finds the hint again under the mouse.
        hints.append(QString::fromStdString(m.hint));
        ed->SendScintilla(Sci::SCI_SETINDICATORCURRENT, Indicator);
        // The size after appending is the value, so the first hint gets 1. Value 0 has to stay
        // free, as it means no underline. Where two words overlap, the later fill wins.
        ed->SendScintilla(Sci::SCI_SETINDICATORVALUE, static_cast<unsigned long>(hints.size()));
        ed->SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), to - from);
    }
}

QString TVexoHints::HintAt(long position) const
{
    const long value = ed->SendScintilla(Sci::SCI_INDICATORVALUEAT, Indicator, position);
    // The upper bound keeps a value without a list entry from reading past the end.
    if (value <= 0 || value > hints.size())
        return QString();
    return hints.at(static_cast<int>(value - 1));
}

// Walks the document in runs of equal indicator value and keeps those above 0. With value 1 on
// bytes 5 to 9 of 20, the runs are 0 to 5, 5 to 9 and 9 to 20, and one underline is returned.
// Neighbouring words stay separate because their values differ.
QList<TVexoHints::TUnderline> TVexoHints::Underlines() const
{
    QList<TUnderline> found;
    const long length = ed->SendScintilla(Sci::SCI_GETLENGTH);
    long pos = 0;
    while (pos < length) {
        const long end = ed->SendScintilla(Sci::SCI_INDICATOREND, Indicator, pos);
        // A run that does not advance would keep the loop going forever.
        if (end <= pos)
            break;
        if (ed->SendScintilla(Sci::SCI_INDICATORVALUEAT, Indicator, pos) > 0) {
            const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
            const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
            found.append({static_cast<int>(line + 1), static_cast<int>(pos - start), static_cast<int>(end - start),
                          HintAt(pos)});
        }
        pos = end;
    }
    return found;
}

void TVexoHints::ShowTip(long position, int x, int y)
{
    if (position < 0)
        return;
    const QString hint = HintAt(position);
    // The notification gives coordinates within the editor's viewport, while the tooltip wants
    // screen coordinates.
    if (!hint.isEmpty())
        QToolTip::showText(ed->viewport()->mapToGlobal(QPoint(x, y)), hint, ed->viewport());
}

// Removes the underlines on the line of `position` only. Their texts stay in `hints`, because
// removing an entry would shift the later ones away from the values still in the document.
void TVexoHints::ClearLine(long position)
{
    if (hints.isEmpty())
        return;
    const long line = ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    ed->SendScintilla(Sci::SCI_SETINDICATORCURRENT, Indicator);
    ed->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(start), end - start);
}

// ---- error list ---------------------------------------------------------------------------------

QColor TErrorHintDelegate::HintColor()
{
    return QColor(0, 90, 160);
}

QSize TErrorHintDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString hint = index.data(HintRole).toString();
    if (!hint.isEmpty()) {
        const QFontMetrics fm(option.font);
        // The extra height must equal hintHeight in paint, which takes it off again to find the
        // entry's own part. A 20 pixel entry with a 15 pixel font becomes 37 high.
        size.setHeight(size.height() + fm.height() + 2);
        size.setWidth(std::max(size.width(), kHintIndent + fm.horizontalAdvance(hint) + 8));
    }
    return size;
}

// Draws in three passes: the background over the full height, the entry's text in the upper part,
// then the hint below it.
void TErrorHintDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString hint = index.data(HintRole).toString();
    if (hint.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The entry's own line keeps the look of every other entry; the hint goes below it.
    const QFontMetrics fm(option.font);
    const int hintHeight = fm.height() + 2;
    QStyleOptionViewItem top = option;
    // Fills the copy with the item's text, icon and brushes; the option passed in does not carry
    // them yet.
    initStyleOption(&top, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The selection spans both lines.
    QStyleOptionViewItem background = top;
    // Without text, this pass leaves just the background, selection and focus frame.
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    top.rect.setHeight(option.rect.height() - hintHeight);
    // The brush and focus frame are already drawn at full height; repeating them would fill or
    // frame the upper part a second time.
    top.backgroundBrush = Qt::NoBrush;
    top.state &= ~QStyle::State_HasFocus;
    QStyleOptionViewItem text = top;
    // Taking the selected state away stops a second selection bar, but also the selected text
    // colour, so that is put into the palette by hand.
    text.state &= ~QStyle::State_Selected;
    if (option.state & QStyle::State_Selected)
        text.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
    // The painter is shared with the other entries, so its font and pen must be restored.
    painter->save();
    QFont italic = option.font;
    italic.setItalic(true);
    painter->setFont(italic);
    painter->setPen((option.state & QStyle::State_Selected) ? option.palette.color(QPalette::HighlightedText)
                                                              : HintColor());
    // QRect::bottom() is top + height - 1, hence the + 1. For a 37 pixel entry starting at 0 with
    // a 17 pixel hint, the hint starts at 36 - 17 + 1 = 20, right below the entry.
    const QRect hintRect(option.rect.left() + kHintIndent, option.rect.bottom() - hintHeight + 1,
                         option.rect.width() - kHintIndent, hintHeight);
    painter->drawText(hintRect, Qt::AlignLeft | Qt::AlignVCenter, hint);
    painter->restore();
}

void AttachHints(QListWidget* list, int first, const std::vector<vexo::TMessageLine>& lines)
{
    // Row first + i belongs to lines[i], so messages without a hint must have a row in the list as
    // well. Rows that do not exist are skipped.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QListWidgetItem* item = list->item(first + static_cast<int>(i));
        if (!item || lines[i].hint.empty())
            continue;
        const QString hint = QString::fromStdString(lines[i].hint);
        item->setData(HintRole, hint);
        item->setToolTip(hint);
        // Screen readers read the entry with its hint.
        item->setData(Qt::AccessibleTextRole, item->text() + " – Hinweis: " + hint);
    }
}
