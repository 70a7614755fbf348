// TfrmVexoIDE: the message log, the error list, the variable view and the breakpoint commands.
#include <algorithm>
#include <deque>
#include <functional>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uVexoCode.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {

// A program may print without end. The log keeps the newest lines only, each of a bounded length,
// so its memory stays bounded; how many older lines it no longer shows it says in a line on top.
constexpr qsizetype kMaxLogLines = 10000;
constexpr qsizetype kMaxLineChars = 1000;
// While held (a run at top speed) new lines are shown at most this often, and one showing brings
// at most this many into view: the time a showing takes grows with its lines, and the program
// and the window wait meanwhile. Releasing the hold shows all kept lines again.
constexpr int kHeldFlushMs = 100;
constexpr qsizetype kHeldViewLines = 2000;

// The log's state, a child of the log control and found through it. The kept lines are the
// record; the control shows a tail of them below the note.
class TMessageLog : public QObject {
public:
    explicit TMessageLog(QPlainTextEdit* memo) : QObject(memo), memo(memo)
    {
        setObjectName("MessageLogState");
        // A log needs no undo; its history would keep every line ever shown.
        memo->setUndoRedoEnabled(false);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this] { flush(); });
    }

    static TMessageLog* of(QPlainTextEdit* memo)
    {
        // Only this class makes a child of that name.
        QObject* log = memo->findChild<QObject*>("MessageLogState", Qt::FindDirectChildrenOnly);
        return log ? static_cast<TMessageLog*>(log) : new TMessageLog(memo);
    }

    void add(const QString& text)
    {
        QString t = text;
        t.replace("\r\n", "\n").replace('\r', '\n');
        for (QString& line : t.split('\n')) {
            if (line.size() > kMaxLineChars)
                line = line.left(kMaxLineChars) +
                       QString::fromUtf8(" … (%1 weitere Zeichen)").arg(line.size() - kMaxLineChars);
            lines.push_back(std::move(line));
            ++total;
            if (static_cast<qsizetype>(lines.size()) > kMaxLogLines)
                lines.pop_front();
        }
        if (!held)
            flush();
        else if (!timer.isActive())
            timer.start(kHeldFlushMs);
    }

    void hold(bool on)
    {
        held = on;
        if (!on)
            flush();
    }

    void clear()
    {
        timer.stop();
        lines.clear();
        total = viewFirst = viewEnd = 0;
        memo->clear();
    }

    // Brings the view up to the kept lines.
    void flush()
    {
        timer.stop();
        if (memo->document()->isEmpty() && viewEnd > viewFirst) {
            // Cleared by someone else: what was shown is gone, the count starts again.
            const qint64 size = static_cast<qint64>(lines.size());
            const qint64 shownKept = std::clamp<qint64>(viewEnd - (total - size), 0, size);
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shownKept));
            total -= viewEnd;
            viewFirst = viewEnd = 0;
        }
        const qint64 kept = total - static_cast<qint64>(lines.size());  // number of the oldest kept line
        if (viewEnd == total && viewFirst == kept)
            return;
        // A view whose lines are all gone, one that shows too little once released, or too many new
        // lines for one showing while held: a new text.
        const bool allGone = viewEnd < kept || (viewEnd == kept && viewEnd > viewFirst);
        if (allGone || (!held && viewFirst > kept) || (held && total - viewEnd > kHeldViewLines))
            rebuild(held ? std::max(kept, total - kHeldViewLines) : kept);
        else
            append(kept);
        if (shown)
            shown(total);
    }

    // Called after lines came into view, with the number of lines written since the last clear.
    std::function<void(qint64)> shown;

private:
    QString note(qint64 hidden) const
    {
        return QString::fromUtf8("… %1 ältere Meldungen wurden entfernt …").arg(hidden);
    }

    QString join(qint64 from, qint64 to) const
    {
        const qint64 kept = total - static_cast<qint64>(lines.size());
        QString text;
        for (qint64 i = from; i < to; ++i) {
            if (i > from)
                text += '\n';
            text += lines[static_cast<size_t>(i - kept)];
        }
        return text;
    }

    // One new text, from line `from` on; cheaper than cutting when little of the old one stays.
    void rebuild(qint64 from)
    {
        QString text = join(from, total);
        if (from > 0)
            text.prepend(note(from) + '\n');
        memo->setPlainText(text);
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        viewFirst = from;
        viewEnd = total;
    }

    // Appends the lines not yet shown and cuts the view's top down to the kept lines.
    void append(qint64 kept)
    {
        QScrollBar* bar = memo->verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        QTextDocument* doc = memo->document();
        QTextCursor c(doc);
        c.beginEditBlock();
        const int noteLines = viewFirst > 0 ? 1 : 0;
        const qint64 first = std::max(viewFirst, kept);
        if (first > viewFirst) {
            c.setPosition(doc->findBlockByNumber(noteLines).position());
            c.setPosition(doc->findBlockByNumber(static_cast<int>(noteLines + first - viewFirst)).position(),
                          QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        c.movePosition(QTextCursor::End);
        if (viewEnd < total) {
            if (!doc->isEmpty())
                c.insertBlock();
            c.insertText(join(viewEnd, total));
        }
        if (first > 0) {
            c.movePosition(QTextCursor::Start);
            if (noteLines > 0)
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            c.insertText(note(first));
            if (noteLines == 0)
                c.insertBlock();
        }
        c.endEditBlock();
        if (atEnd)
            bar->setValue(bar->maximum());
        viewFirst = first;
        viewEnd = total;
    }

    QPlainTextEdit* memo;
    std::deque<QString> lines;
    QTimer timer;
    bool held = false;
    qint64 total = 0;      // lines written since the last clear
    qint64 viewFirst = 0;  // the lines [viewFirst, viewEnd) are in view, below the note if any
    qint64 viewEnd = 0;
};

}  // namespace

void HoldMessageLog(QPlainTextEdit* memo, bool hold)
{
    TMessageLog::of(memo)->hold(hold);
}

void ClearMessageLog(QPlainTextEdit* memo)
{
    TMessageLog::of(memo)->clear();
}

void TfrmVexoIDE::AddMessage(const QString& text)
{
    TMessageLog* log = TMessageLog::of(MemoLog);
    if (!log->shown)
        log->shown = [this](qint64 lines) {
            PctrlMsg->setCurrentWidget(tsMsg);
            PctrlMsg->setTabText(PctrlMsg->indexOf(tsMsg), QString("Meldungen (%1)").arg(lines));
        };
    log->add(text);
}

void TfrmVexoIDE::AddError(const QString& text, int line)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, line);
    lBoxErrors->addItem(item);
    PctrlMsg->setCurrentWidget(tsErrors);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), QString("Fehler (%1)").arg(lBoxErrors->count()));
}

void TfrmVexoIDE::AddErrors(const std::vector<std::pair<QString, int>>& list)
{
    for (const auto& [text, line] : list) {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, line);
        lBoxErrors->addItem(item);
    }
    PctrlMsg->setCurrentWidget(tsErrors);
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsErrors), QString("Fehler (%1)").arg(lBoxErrors->count()));
}

void TfrmVexoIDE::SandboxMessage(const std::string& msg)
{
    AddMessage(QString::fromStdString(msg));
}

void TfrmVexoIDE::lBoxErrorsDblClick()
{
    const int i = lBoxErrors->currentRow();
    if (lBoxErrors->count() == 0 || i < 0 || i >= lBoxErrors->count())
        return;
    const int line = lBoxErrors->item(i)->data(Qt::UserRole).toInt();
    if (line <= 0)
        return;
    redMarkedLine = line;
    GotoLine(line);
    debugPlugin->Repaint();
    // The learner goes on typing where the jump led.
    MemoCode->setFocus(Qt::OtherFocusReason);
}

void TfrmVexoIDE::RefreshVariables()
{
    if (keepVarView)
        return;
    lBoxCodeVarNames->setUpdatesEnabled(false);
    lBoxCodeVarValues->setUpdatesEnabled(false);
    QStringList names, values;
    if (myProgram) {
        myProgram->Variables(varViews);
        for (const vexo::TVarView& v : varViews) {
            names << QString::fromStdString(v.name);
            values << "= " + QString::fromStdString(v.value);
        }
        if (!IsRunning()) {
            names << "Return";
            values << "= " + QString::fromStdString(myProgram->Return());
        }
    }
    // Rows are reused in place so that the lists do not flicker or lose their scroll position.
    auto fill = [](QListWidget* lb, const QStringList& texts) {
        while (lb->count() > texts.size())
            delete lb->takeItem(lb->count() - 1);
        for (int i = 0; i < texts.size(); ++i) {
            if (i < lb->count()) {
                if (lb->item(i)->text() != texts[i])
                    lb->item(i)->setText(texts[i]);
            } else {
                lb->addItem(texts[i]);
            }
        }
    };
    fill(lBoxCodeVarNames, names);
    fill(lBoxCodeVarValues, values);
    lBoxCodeVarNames->setUpdatesEnabled(true);
    lBoxCodeVarValues->setUpdatesEnabled(true);
}

// ---- breakpoints ----

void TfrmVexoIDE::RefreshBreakpointList()
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    while (lBoxBreaks->count() < bps.Count())
        lBoxBreaks->addItem(QString());
    while (lBoxBreaks->count() > bps.Count())
        delete lBoxBreaks->takeItem(lBoxBreaks->count() - 1);
    for (int i = 0; i < bps.Count(); ++i)
        lBoxBreaks->item(i)->setText(QString("Zeile %1").arg(bps[i]));
    const int page = PctrlMsg->indexOf(tsBreaks);
    if (bps.Count() == 0) {
        PctrlMsg->setTabText(page, "Haltepunkte");
    } else {
        PctrlMsg->setTabText(page, QString("Haltepunkte (%1)").arg(bps.Count()));
        PctrlMsg->setCurrentWidget(tsBreaks);
    }
    debugPlugin->Repaint();
}

void TfrmVexoIDE::AcAddBreakExecute()
{
    int line = 0, index = 0;
    MemoCode->getCursorPosition(&line, &index);
    debugPlugin->Breakpoints().Add(line + 1);
    RefreshBreakpointList();
}

void TfrmVexoIDE::AcRemoveBreakExecute()
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    const int sel = lBoxBreaks->currentRow();
    // The focus may have moved to the menu or tool bar that runs this command; the list counts as
    // focused when it was the last focused control of the window.
    const bool listFocused = lBoxBreaks->hasFocus() || focusWidget() == lBoxBreaks;
    if (listFocused && sel >= 0 && sel < bps.Count()) {
        bps.Delete(sel);
    } else {
        int line = 0, index = 0;
        MemoCode->getCursorPosition(&line, &index);
        bps.Remove(line + 1);
    }
    RefreshBreakpointList();
}

void TfrmVexoIDE::MemoCodeGutterClick(int line)
{
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    if (bps.isIn(line))
        bps.Remove(line);
    else
        bps.Add(line);
    RefreshBreakpointList();
}

void TfrmVexoIDE::lBoxBreaksDblClick()
{
    const int i = lBoxBreaks->currentRow();
    vexo::TIdList& bps = debugPlugin->Breakpoints();
    if (i < 0 || i >= bps.Count())
        return;
    const int line = bps[i];
    redMarkedLine = line;
    GotoLine(line);
    debugPlugin->Repaint();
    MemoCode->setFocus(Qt::OtherFocusReason);
}

void TfrmVexoIDE::GotoLine(int line)
{
    int caretLine = 0, index = 0;
    MemoCode->getCursorPosition(&caretLine, &index);
    if (line >= 1 && caretLine != line - 1) {
        MemoCode->setCursorPosition(line - 1, 0);
        MemoCode->ensureLineVisible(line - 1);
    }
}
