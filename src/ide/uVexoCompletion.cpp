// TVexoCompletion: the completion list and the parameter hint of the source editor, two small
// pop-ups of our own, as the editor component's own lists cannot show bold text.
#include "uVexoCompletion.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <Qsci/qsciscintilla.h>

#include "uFonts.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoParser.h"

namespace {

// Characters of a name, as the parser reads them.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Typed while the list is open, these characters first complete the chosen name.
const QString kEndOfToken = "()[]. ";
constexpr int kListLines = 8;

QFont ProposalFont()
{
    return DesignFont("MS Sans Serif", 11);
}

// The line's text without its line break.
QString LineText(const QsciScintilla* ed, int line)
{
    QString t = ed->text(line);
    while (t.endsWith('\n') || t.endsWith('\r'))
        t.chop(1);
    return t;
}

enum : int { NameRole = Qt::UserRole, DetailRole };

// Draws an entry as its name in bold followed by the rest of the signature in regular style.
class TEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString name = index.data(NameRole).toString();
        const QString detail = index.data(DetailRole).toString();
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QRect r = opt.rect.adjusted(3, 0, -2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        p->save();
        p->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QFont bold = opt.font;
        bold.setBold(true);
        p->setFont(bold);
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, name);
        const int x = QFontMetrics(bold).horizontalAdvance(name);
        p->setFont(opt.font);
        p->drawText(r.adjusted(x, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, detail);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QFont bold = option.font;
        bold.setBold(true);
        const int w = QFontMetrics(bold).horizontalAdvance(index.data(NameRole).toString()) +
                      QFontMetrics(option.font).horizontalAdvance(index.data(DetailRole).toString()) + 8;
        return QSize(w, QFontMetrics(bold).height() + 2);
    }
};

}  // namespace

bool ParamHintFor(vexo::TProgram& prog, const std::string& textLeftOfCaret, int& argIndex,
                  std::vector<std::vector<std::string>>& lines)
{
    lines.clear();
    argIndex = -1;
    std::string name;
    int index = 0;
    if (!vexo::findCallContext(textLeftOfCaret, name, index) || !prog.FunctionExists(name))
        return false;
    argIndex = index;
    vexo::TFunctionList& fl = prog.FunctionList();
    for (int i = 0; i < fl.Count(); ++i) {
        const vexo::TFunction* f = fl.GetItems(i);
        if (f->Name() != name)
            continue;
        std::vector<std::string> entries;
        const vexo::TDeclarationList& params = f->Parameter();
        if (params.Count() == 0)
            entries.push_back("<ohne Parameter>");
        for (int k = 0; k < params.Count(); ++k) {
            const vexo::TDeclaration* d = params.GetDeclaration(k);
            entries.push_back(std::string(vexo::TypeName(d->ValueType())) + " " + d->Name());
        }
        lines.push_back(std::move(entries));
    }
    return true;
}

TVexoCompletion::TVexoCompletion(QsciScintilla* editor, QObject* parent) : QObject(parent), ed(editor)
{
    // Both pop-ups float over the editor without taking the focus from it: the learner goes on
    // typing while they are open.
    list = new QListWidget;
    list->setObjectName("SynCompList");
    list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    list->setAttribute(Qt::WA_ShowWithoutActivating);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFont(ProposalFont());
    list->setItemDelegate(new TEntryDelegate(list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        list->setCurrentItem(item);
        Complete();
    });

    hint = new QLabel;
    hint->setObjectName("SynParamsHint");
    hint->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setFocusPolicy(Qt::NoFocus);
    hint->setFont(ProposalFont());
    hint->setTextFormat(Qt::RichText);
    hint->setFrameShape(QFrame::Box);
    hint->setMargin(2);
    hint->setAutoFillBackground(true);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QToolTip::palette().color(QPalette::ToolTipText));
    hint->setPalette(pal);

    paramTimer = new QTimer(this);
    paramTimer->setSingleShot(true);
    paramTimer->setInterval(TimerInterval);
    connect(paramTimer, &QTimer::timeout, this, &TVexoCompletion::ShowParams);

    if (ed) {
        ed->installEventFilter(this);
        ed->viewport()->installEventFilter(this);
        // Other editor features filter the keys too, and some take them all; the list's keys
        // must reach this filter first, so it goes to the front once the window is built.
        QTimer::singleShot(0, this, [this] {
            if (!ed)
                return;
            ed->installEventFilter(this);
            ed->viewport()->installEventFilter(this);
            topWindow = ed->window();
            if (topWindow != ed)
                topWindow->installEventFilter(this);
        });
        connect(ed, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { caretMoved(); });
    }
}

TVexoCompletion::~TVexoCompletion()
{
    delete list;
    delete hint;
}

void TVexoCompletion::setEntries(const QList<TCompletionEntry>& entries)
{
    items = entries;
    if (completionVisible())
        refilter();
}

QStringList TVexoCompletion::InsertList() const
{
    QStringList names;
    for (const TCompletionEntry& e : items)
        names << e.name;
    return names;
}

bool TVexoCompletion::completionVisible() const
{
    return list->isVisible();
}

QStringList TVexoCompletion::shownNames() const
{
    QStringList names;
    if (completionVisible())
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->data(NameRole).toString();
    return names;
}

QString TVexoCompletion::currentName() const
{
    const QListWidgetItem* item = list->currentItem();
    return item ? item->data(NameRole).toString() : QString();
}

void TVexoCompletion::ShowCompletion()
{
    // Nothing can be inserted into an editor that is read-only (a program runs or is paused).
    if (!ed || ed->isReadOnly() || items.isEmpty())
        return;
    int line = 0, index = 0;
    ed->getCursorPosition(&line, &index);
    const QString text = LineText(ed, line);
    int start = std::min(index, static_cast<int>(text.size()));
    while (start > 0 && isNameChar(text[start - 1]))
        --start;
    wordLine = line;
    wordStart = start;
    // Shown once to know its size, then filtered to the typed part of the word.
    list->clear();
    refilter();
}

void TVexoCompletion::HideCompletion()
{
    list->hide();
    wordLine = -1;
}

// The list keeps only the entries that begin with the part of the word left of the caret.
void TVexoCompletion::refilter()
{
    if (!ed || wordLine < 0) {
        HideCompletion();
        return;
    }
    int line = 0, index = 0;
    ed->getCursorPosition(&line, &index);
    const QString text = LineText(ed, line);
    if (line != wordLine || index < wordStart || index > text.size()) {
        HideCompletion();
        return;
    }
    const QString typed = text.mid(wordStart, index - wordStart);
    if (!std::all_of(typed.begin(), typed.end(), isNameChar)) {
        HideCompletion();
        return;
    }
    const QString keep = currentName();
    list->clear();
    int current = -1;
    for (const TCompletionEntry& e : items) {
        if (!e.name.startsWith(typed, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(e.name + e.detail, list);
        item->setData(NameRole, e.name);
        item->setData(DetailRole, e.detail);
        if (current < 0 && e.name == keep)
            current = list->count() - 1;
    }
    if (list->count() == 0) {
        HideCompletion();
        return;
    }
    list->setCurrentRow(current < 0 ? 0 : current);
    int width = 0;
    for (int i = 0; i < list->count(); ++i)
        width = std::max(width, list->sizeHintForIndex(list->model()->index(i, 0)).width());
    const int rows = std::min(list->count(), kListLines);
    const int rowHeight = list->sizeHintForRow(0);
    const int scroll = list->count() > kListLines ? list->verticalScrollBar()->sizeHint().width() : 0;
    list->resize(std::max(width + scroll + 2 * list->frameWidth(), 120),
                 rows * rowHeight + 2 * list->frameWidth());
    placeBelow(list, ed->positionFromLineIndex(wordLine, wordStart));
    if (!list->isVisible())
        list->show();
    list->scrollToItem(list->currentItem());
}

void TVexoCompletion::Complete()
{
    const QString name = currentName();
    const int line = wordLine;
    HideCompletion();
    if (!ed || name.isEmpty() || line < 0 || ed->isReadOnly())
        return;
    int caretLine = 0, index = 0;
    ed->getCursorPosition(&caretLine, &index);
    const QString text = LineText(ed, line);
    if (caretLine != line || index < wordStart)
        return;
    // The whole word at the caret gives way to the name.
    int end = std::min(index, static_cast<int>(text.size()));
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    ed->beginUndoAction();
    ed->setSelection(line, wordStart, line, end);
    ed->replaceSelectedText(name);
    ed->endUndoAction();
}

bool TVexoCompletion::ParamsExecute(int& index, std::vector<std::vector<std::string>>& lines)
{
    index = -1;
    lines.clear();
    if (!ed)
        return false;
    int line = 0, col = 0;
    ed->getCursorPosition(&line, &col);
    QString text = LineText(ed, line);
    // Only what stands left of the caret counts; a caret beyond the line's end takes it all.
    if (col < text.size())
        text = text.left(col);
    if (Running && Running())
        return false;
    vexo::TProgram* prog = Program ? Program() : nullptr;
    if (!prog)
        return false;
    return ParamHintFor(*prog, vexo::Trim(text.toStdString()), index, lines);
}

void TVexoCompletion::ShowParams()
{
    paramTimer->stop();
    int index = -1;
    std::vector<std::vector<std::string>> lines;
    if (!ParamsExecute(index, lines)) {
        HideParams();
        return;
    }
    hintIndex = index;
    hintLines = std::move(lines);
    hint->setText(paramsText());
    hint->adjustSize();
    placeBelow(hint, ed->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    if (!hint->isVisible())
        hint->show();
}

void TVexoCompletion::HideParams()
{
    paramTimer->stop();
    hint->hide();
    hintIndex = -1;
    hintLines.clear();
}

bool TVexoCompletion::paramsVisible() const
{
    return hint->isVisible();
}

bool TVexoCompletion::paramTimerActive() const
{
    return paramTimer->isActive();
}

QStringList TVexoCompletion::paramLines() const
{
    QStringList out;
    for (const auto& entries : hintLines) {
        QStringList l;
        for (const std::string& e : entries)
            l << QString::fromStdString(e);
        out << l.join(' ');
    }
    return out;
}

// One line per function of the name, its entries separated by blanks, the current one in bold;
// an argument beyond the last parameter emphasises nothing.
QString TVexoCompletion::paramsText() const
{
    QStringList out;
    for (const auto& entries : hintLines) {
        QStringList l;
        for (size_t i = 0; i < entries.size(); ++i) {
            const QString e = QString::fromStdString(entries[i]).toHtmlEscaped();
            l << (static_cast<int>(i) == hintIndex ? "<b>" + e + "</b>" : e);
        }
        out << l.join(' ');
    }
    return "<span style=\"white-space:pre\">" + out.join("<br>") + "</span>";
}

QPoint TVexoCompletion::belowPosition(long pos) const
{
    const int x = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, pos));
    const long line = ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, pos);
    const int h = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, line));
    return ed->viewport()->mapToGlobal(QPoint(x, y + h));
}

// Below the line of `pos`, or above it when the screen ends first.
void TVexoCompletion::placeBelow(QWidget* popup, long pos)
{
    QPoint p = belowPosition(pos);
    if (QScreen* screen = ed->screen()) {
        const QRect avail = screen->availableGeometry();
        if (p.y() + popup->height() > avail.bottom()) {
            const long line = ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, pos);
            const int h = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, line));
            p.setY(p.y() - h - popup->height());
        }
        p.setX(std::max(avail.left(), std::min(p.x(), avail.right() - popup->width())));
    }
    popup->move(p);
}

void TVexoCompletion::caretMoved()
{
    if (completionVisible())
        refilter();
    if (paramsVisible())
        ShowParams();
}

bool TVexoCompletion::handleKey(QKeyEvent* ke)
{
    const Qt::KeyboardModifiers mods = ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (ke->key() == Qt::Key_Space && mods == Qt::ControlModifier) {
        ShowCompletion();
        return true;
    }
    if (ke->key() == Qt::Key_Space && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        ShowParams();
        return true;
    }
    if (completionVisible()) {
        switch (ke->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int step = (ke->key() == Qt::Key_PageUp || ke->key() == Qt::Key_PageDown) ? kListLines - 1 : 1;
            const int dir = (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_PageUp) ? -1 : 1;
            list->setCurrentRow(std::clamp(list->currentRow() + dir * step, 0, list->count() - 1));
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            Complete();
            return true;
        case Qt::Key_Escape:
            HideCompletion();
            return true;
        default:
            if (ke->text().size() == 1 && kEndOfToken.contains(ke->text()))
                Complete();  // and the character itself is typed after the name
            break;
        }
    } else if (paramsVisible() && ke->key() == Qt::Key_Escape) {
        HideParams();
        return true;
    }
    // The hint comes a moment after an opening bracket, unless the learner types on.
    if (ke->text() == "(")
        paramTimer->start();
    else if (!ke->text().isEmpty() || (ke->key() != Qt::Key_Shift && ke->key() != Qt::Key_Control &&
                                       ke->key() != Qt::Key_Alt && ke->key() != Qt::Key_Meta))
        paramTimer->stop();
    return false;
}

bool TVexoCompletion::eventFilter(QObject* obj, QEvent* e)
{
    // The pop-ups float on their own: when the window moves or changes size they would stand
    // beside their line.
    if (obj == topWindow && (e->type() == QEvent::Move || e->type() == QEvent::Resize ||
                             e->type() == QEvent::WindowStateChange)) {
        HideCompletion();
        HideParams();
        return false;
    }
    if (ed && !forwarding && (obj == ed || obj == ed->viewport())) {
        switch (e->type()) {
        case QEvent::KeyPress: {
            if (handleKey(static_cast<QKeyEvent*>(e)))
                return true;
            if (!completionVisible() && !paramsVisible())
                break;
            // The editor handles the key now, so that an open pop-up follows its effect at once
            // (the editor itself reports a moved caret only when it next paints).
            QPointer<QObject> guard(this);
            forwarding = true;
            QCoreApplication::sendEvent(obj, e);
            if (!guard)
                return true;
            forwarding = false;
            caretMoved();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // A click into the editor closes whatever is open; so does scrolling it away.
            HideCompletion();
            HideParams();
            break;
        case QEvent::FocusOut:
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                HideCompletion();
                HideParams();
            }
            break;
        case QEvent::Hide:
            HideCompletion();
            HideParams();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(obj, e);
}
