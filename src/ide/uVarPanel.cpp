// TVarPanel: the variable view of a run session.
#include "uVarPanel.h"

#include <QTreeWidget>

#include "uTheme.h"
#include "uVexoCode.h"

bool IsUserFunction(const vexo::TFunction* f);
QString CutText(const std::string& text, std::size_t max);

namespace {
// A value of up to 64 MiB is cut before it becomes a QString, at every refresh.
constexpr std::size_t kMaxShownValueBytes = 1000;
// The variable view: frame headings and the values the last step changed stand out, in black on
// their light backgrounds whatever the view's own text colour (light in high contrast).
const QColor kHeadingBack = QColor::fromRgb(hc::VarHeadingBack);
const QColor kChangedBack = QColor::fromRgb(hc::VarChangedBack);
const QColor kMarkedText = QColor::fromRgb(hc::VarMarkedText);
const QString kFoldedMark = QString::fromUtf8("▸ ");
const QString kOpenMark = QString::fromUtf8("▾ ");
constexpr int kFrameKeyRole = Qt::UserRole + 1;
// The row of the program's return value, shown once it has ended.
constexpr int kReturnRole = Qt::UserRole + 3;

// One row of the variable view as both lists show it.
struct TVarRow {
    QString name, value, frameKey, tip;
    int line = 0;  // a heading's frame line, 1-based
    bool heading = false, changed = false, hidden = false;
};

// The heading of the program's own frame in the variable view.
TVarRow ProgramHeading(bool folded)
{
    TVarRow h;
    h.heading = true;
    h.frameKey = "0|";
    h.name = (folded ? kFoldedMark : kOpenMark) + "Programm";
    h.tip = "Programm";
    return h;
}

}  // namespace

TVarPanel::TVarPanel(QTreeWidget* v, vexo::TRunSession& s, QObject* parent) : QObject(parent), view(v), session(s)
{
    session.Subscribe(this);
}

TVarPanel::~TVarPanel()
{
    session.Unsubscribe(this);
}

void TVarPanel::Parsed(bool ok, const vexo::TMessageLines&, const vexo::TMessageLines&)
{
    valueChanges.Clear();
    // A program with functions of its own shows its variables by frame.
    grouped = false;
    if (const vexo::TProgram* p = session.Program(); ok && p) {
        auto& functions = const_cast<vexo::TProgram*>(p)->FunctionList();
        for (int i = 0; i < functions.Count(); ++i)
            if (IsUserFunction(functions.GetItems(i)))
                grouped = true;
    }
}

void TVarPanel::Paused(const vexo::THalt& halt)
{
    Refresh();
    // A watched variable that changed: its row comes into view, wherever it stands.
    if (halt.reason != vexo::THaltReason::event)
        return;
    for (const std::string& name : session.Watched())
        if (vexo::RunEventCaption(vexo::TRunEvent::valueChanged, name) == halt.caption)
            ShowVariable(QString::fromStdString(name));
}

void TVarPanel::Ended(const vexo::TRunEnd&)
{
    Refresh();
}

void TVarPanel::Refresh()
{
    // A run under way shows its frames; one that is over the values it had at its end (the session
    // keeps them) and below them what the program returned; without a run nothing is shown.
    const bool running = session.ProgramRunning();
    const bool ended = session.State() == vexo::TRunState::ended;
    if (!running && !ended)
        return;
    std::vector<TVarRow> rows;
    session.Frames(frameViews);
    const bool byFrame = grouped && session.HasFrames() && !frameViews.empty();
    if (!byFrame) {
        // One list: the program's variables (the tree knows no frames).
        session.Variables(varViews);
        frameViews.assign(1, vexo::TFrameView{});
        frameViews.front().vars = varViews;
    }
    valueChanges.Show(frameViews, session.Position(), running, changedMarks);
    auto addVar = [&](std::size_t k, std::size_t i, bool hidden) {
        const vexo::TVarView& v = frameViews[k].vars[i];
        TVarRow r;
        r.name = QString::fromStdString(v.name);
        r.value = "= " + CutText(v.value, kMaxShownValueBytes);
        r.hidden = hidden;
        r.changed = k < changedMarks.size() && i < changedMarks[k].size() && changedMarks[k][i];
        rows.push_back(std::move(r));
    };
    if (byFrame) {
        // Innermost call first, the program last; each frame under a heading of its own.
        const int n = static_cast<int>(frameViews.size());
        for (int k = 0; k < n; ++k) {
            const vexo::TFrameView& f = frameViews[static_cast<size_t>(k)];
            // The program's own `exit` has nothing to show.
            if (f.function && !IsUserFunction(f.function))
                continue;
            const QString fn = f.function ? QString::fromStdString(f.function->Name()) : QString();
            TVarRow h;
            h.heading = true;
            h.frameKey = QString("%1|%2").arg(n - 1 - k).arg(fn);
            const bool folded = foldedFrames.contains(h.frameKey);
            if (f.function) {
                const QString call = (CallText ? CallText(f.callLine, fn) : fn + "()");
                h.name = (folded ? kFoldedMark : kOpenMark) + call;
                h.value = QString("Zeile %1").arg(f.callLine + 1);
                h.tip = call + ", aufgerufen in Zeile " + QString::number(f.callLine + 1);
            } else {
                h = ProgramHeading(folded);
            }
            h.line = f.line + 1;
            rows.push_back(std::move(h));
            for (std::size_t i = 0; i < f.vars.size(); ++i)
                addVar(static_cast<std::size_t>(k), i, folded);
        }
    } else {
        // At its very end a program with functions has no frames left, only its own variables.
        const bool framed = grouped && session.HasFrames();
        const bool folded = framed && foldedFrames.contains("0|");
        if (framed)
            rows.push_back(ProgramHeading(folded));
        for (std::size_t i = 0; i < frameViews.front().vars.size(); ++i)
            addVar(0, i, folded);
    }
    if (ended) {
        TVarRow r;
        r.name = "Return";
        r.value = "= " + QString::fromStdString(session.End().returnValue);
        rows.push_back(std::move(r));
    }

    view->setUpdatesEnabled(false);
    // Rows are reused in place so that the view does not flicker or lose its scroll position.
    const int count = static_cast<int>(rows.size());
    while (view->topLevelItemCount() > count)
        delete view->takeTopLevelItem(view->topLevelItemCount() - 1);
    for (int i = 0; i < count; ++i) {
        const TVarRow& r = rows[static_cast<size_t>(i)];
        QTreeWidgetItem* item = view->topLevelItem(i);
        if (!item) {
            item = new QTreeWidgetItem;
            view->addTopLevelItem(item);
        }
        const QBrush back = r.heading ? QBrush(kHeadingBack) : r.changed ? QBrush(kChangedBack) : QBrush();
        const QBrush fore = r.heading || r.changed ? QBrush(kMarkedText) : QBrush();
        for (int col = 0; col < 2; ++col) {
            const QString& text = col == 0 ? r.name : r.value;
            if (item->text(col) != text)
                item->setText(col, text);
            if (item->font(col).bold() != r.heading) {
                QFont f = item->font(col);
                f.setBold(r.heading);
                item->setFont(col, f);
            }
            if (item->background(col) != back)
                item->setBackground(col, back);
            if (item->foreground(col) != fore)
                item->setForeground(col, fore);
            // Screen readers hear what the colour shows.
            const QString said = r.changed ? text + QString::fromUtf8(" (geändert)") : QString();
            if (item->data(col, Qt::AccessibleTextRole).toString() != said)
                item->setData(col, Qt::AccessibleTextRole, said.isEmpty() ? QVariant() : QVariant(said));
        }
        if (item->isHidden() != r.hidden)
            item->setHidden(r.hidden);
        if (item->data(0, kFrameKeyRole).toString() != r.frameKey) {
            item->setData(0, kFrameKeyRole, r.frameKey);
            item->setToolTip(0, r.tip);
            item->setToolTip(1, r.tip);
        }
        if (item->data(0, Qt::UserRole).toInt() != r.line)
            item->setData(0, Qt::UserRole, r.line);
    }
    view->setUpdatesEnabled(true);
}

void TVarPanel::Clear()
{
    valueChanges.Clear();
    view->clear();
}

void TVarPanel::ShowVariable(const QString& name)
{
    // The row the last step changed, where the name stands in several frames.
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view->topLevelItem(i);
        if (item->isHidden() || item->text(0) != name || !item->data(0, kFrameKeyRole).toString().isEmpty())
            continue;
        if (!found || item->background(0) == QBrush(kChangedBack))
            found = item;
        if (item->background(0) == QBrush(kChangedBack))
            break;
    }
    if (!found)
        return;
    view->setCurrentItem(found);
    view->scrollToItem(found);
}

void TVarPanel::HeadingClicked(int row, bool fold)
{
    if (row < 0 || row >= view->topLevelItemCount())
        return;
    QTreeWidgetItem* item = view->topLevelItem(row);
    const QString key = item->data(0, kFrameKeyRole).toString();
    if (key.isEmpty())
        return;
    if (fold) {
        if (!foldedFrames.remove(key))
            foldedFrames.insert(key);
        Refresh();
        return;
    }
    // Where that frame stands; what executes next stays as it is.
    const int line = item->data(0, Qt::UserRole).toInt();
    if (session.State() == vexo::TRunState::paused && line > 0 && MarkFrameLine)
        MarkFrameLine(line);
}


QString TVarPanel::QuestionName(int row) const
{
    QTreeWidgetItem* item = view->topLevelItem(row);
    if (!item || !item->data(0, kFrameKeyRole).toString().isEmpty() || item->data(0, kReturnRole).toBool() ||
        item->text(0) == "Return")
        return QString();
    // The frame is the nearest heading above; its key is "depth|function" (no function: the program).
    for (int i = row - 1; i >= 0; --i) {
        const QString key = view->topLevelItem(i)->data(0, kFrameKeyRole).toString();
        if (key.isEmpty())
            continue;
        const QString function = key.section('|', 1);
        return function.isEmpty() ? item->text(0) : function + "." + item->text(0);
    }
    return item->text(0);
}
