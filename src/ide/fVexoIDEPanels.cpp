// TfrmVexoIDE: the message log, the error list, the variable view and the breakpoint commands.
#include <algorithm>
#include <bit>
#include <deque>
#include <functional>

#include <QComboBox>
#include <QListWidget>
#include <QRegularExpression>
#include <QToolTip>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "fVexoIDE.h"
#include "uVcTypes.h"
#include "uVexoCode.h"
#include "uVexoVM.h"
#include "uVexoDebugSyneditPlugin.h"

namespace {

// A program may print without end. The log keeps the newest lines only, each of a bounded length,
// so its memory stays bounded; how many older lines it no longer shows it says in a line on top.
constexpr qsizetype kMaxLogLines = 10000;
constexpr qsizetype kMaxLineChars = 1000;
// A text of up to 64 MiB is cut before it becomes a QString at all (twice its size), for a value
// in a row of the variables at every refresh and for a message in the history of the run.
constexpr std::size_t kMaxShownValueBytes = 1000;
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

QString CutText(const std::string& text, std::size_t max)
{
    if (text.size() <= max)
        return QString::fromStdString(text);
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a character
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(cut)) +
           QString::fromUtf8(" … (%1 Bytes insgesamt)").arg(text.size());
}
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

    // Lines that came before the ones about to be added and are not kept.
    void skip(qint64 count) { total += count; }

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

void TfrmVexoIDE::ShowMessagesUpTo(long long step)
{
    // The messages sent up to the step, sorted by step; the log shows the newest it keeps and
    // counts the ones before as gone, as it did when they came.
    const auto end = std::upper_bound(messageHistory.begin(), messageHistory.end(), step,
                                      [](long long s, const std::pair<long long, QString>& m) { return s < m.first; });
    const auto first = end - std::min<std::ptrdiff_t>(end - messageHistory.begin(), kMaxLogLines);
    qint64 skipped = 0;
    for (auto it = messageHistory.begin(); it != first; ++it) {
        const QString& t = it->second;
        skipped += 1 + t.count('\n') + t.count('\r') - t.count(QStringLiteral("\r\n"));
    }
    HoldMessageLog(MemoLog, true);
    ClearMessageLog(MemoLog);
    TMessageLog::of(MemoLog)->skip(skipped);
    for (auto it = first; it != end; ++it)
        AddMessage(it->second);
    HoldMessageLog(MemoLog, false);
    if (end == messageHistory.begin())
        PctrlMsg->setTabText(PctrlMsg->indexOf(tsMsg), "Meldungen");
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
    // A message sent again while the history replays is shown from the history instead.
    if (replaying)
        return;
    const QString text = CutText(msg, kMaxMessageBytes);
    if (IsRunning()) {
        messageHistory.emplace_back(runStep + batchDone, text);
        if (messageHistory.size() > kMessageHistory)
            messageHistory.pop_front();
    }
    AddMessage(text);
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

namespace {
// The variable view: frame headings and the values the last step changed stand out.
const QColor kHeadingBack(230, 230, 180);
const QColor kChangedBack(255, 200, 110);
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

// Whether `pos` of a source line lies inside a text literal.
bool InsideText(const QString& text, qsizetype pos)
{
    bool inside = false;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i)
        if (text[i] == '"')
            inside = !inside;
    return inside;
}
}  // namespace

QString TfrmVexoIDE::CallText(int callLine, const QString& function) const
{
    const QString fallback = function + "()";
    if (callLine < 0 || callLine >= MemoCode->lines())
        return fallback;
    QString text = MemoCode->text(callLine);
    const QRegularExpression call("(?<![\\w])" + QRegularExpression::escape(function) + "\\s*\\(",
                                  QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (InsideText(text, m.capturedStart()))
            continue;
        int depth = 0;
        bool inText = false;
        for (qsizetype j = m.capturedEnd() - 1; j < text.size(); ++j) {
            const QChar c = text[j];
            if (c == '"')
                inText = !inText;
            else if (!inText && c == '(')
                ++depth;
            else if (!inText && c == ')' && --depth == 0)
                return text.mid(m.capturedStart(), j + 1 - m.capturedStart());
        }
    }
    return fallback;
}

void TfrmVexoIDE::RefreshVariables()
{
    if (keepVarView)
        return;
    std::vector<TVarRow> rows;
    QHash<QString, QString> values;
    QSet<QString> frames;
    // A row's value counts as changed when its frame was shown before and the value differs; a
    // variable new in it counts only when a single statement ran since (after a run at top speed
    // everything declared meanwhile would light up).
    const bool oneStep = varBaselineOneStep;
    varBaselineOneStep = true;
    auto addVar = [&](const QString& frameKey, const std::string& name, const std::string& value, bool hidden) {
        TVarRow r;
        r.name = QString::fromStdString(name);
        r.value = "= " + CutText(value, kMaxShownValueBytes);
        r.hidden = hidden;
        const QString key = frameKey + '|' + r.name;
        if (shownFrames.contains(frameKey)) {
            auto it = shownValues.constFind(key);
            r.changed = it == shownValues.constEnd() ? oneStep : *it != r.value;
        }
        values.insert(key, r.value);
        rows.push_back(std::move(r));
    };
    vexo::TCompiledEngine* engine = groupedVarView && IsRunning() ? CompiledEngine() : nullptr;
    if (engine)
        engine->Frames(frameViews);
    if (engine && !frameViews.empty()) {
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
                const QString call = CallText(f.callLine, fn);
                h.name = (folded ? kFoldedMark : kOpenMark) + call;
                h.value = QString("Zeile %1").arg(f.callLine + 1);
                h.tip = call + ", aufgerufen in Zeile " + QString::number(f.callLine + 1);
            } else {
                h = ProgramHeading(folded);
            }
            h.line = f.line + 1;
            frames.insert(h.frameKey);
            const QString frameKey = h.frameKey;
            rows.push_back(std::move(h));
            for (const vexo::TVarView& v : f.vars)
                addVar(frameKey, v.name, v.value, folded);
        }
    } else if (myProgram) {
        myProgram->Variables(varViews);
        const QString frameKey = "0|";
        // At its very end the program has no frames left, only its own variables.
        const bool folded = engine && foldedFrames.contains(frameKey);
        if (engine)
            rows.push_back(ProgramHeading(folded));
        for (const vexo::TVarView& v : varViews)
            addVar(frameKey, v.name, v.value, folded);
        if (IsRunning()) {
            frames.insert(frameKey);
        } else {
            TVarRow r;
            r.name = "Return";
            r.value = "= " + QString::fromStdString(myProgram->Return());
            rows.push_back(std::move(r));
        }
    }
    // Once the program is over, nothing counts as changed at the next start.
    if (!IsRunning()) {
        values.clear();
        frames.clear();
        for (TVarRow& r : rows)
            r.changed = false;
    }
    shownValues.swap(values);
    shownFrames.swap(frames);

    lBoxCodeVars->setUpdatesEnabled(false);
    // Rows are reused in place so that the view does not flicker or lose its scroll position.
    const int count = static_cast<int>(rows.size());
    while (lBoxCodeVars->topLevelItemCount() > count)
        delete lBoxCodeVars->takeTopLevelItem(lBoxCodeVars->topLevelItemCount() - 1);
    for (int i = 0; i < count; ++i) {
        const TVarRow& r = rows[static_cast<size_t>(i)];
        QTreeWidgetItem* item = lBoxCodeVars->topLevelItem(i);
        if (!item) {
            item = new QTreeWidgetItem;
            lBoxCodeVars->addTopLevelItem(item);
        }
        const QBrush back = r.heading ? QBrush(kHeadingBack) : r.changed ? QBrush(kChangedBack) : QBrush();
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
    lBoxCodeVars->setUpdatesEnabled(true);
}

void TfrmVexoIDE::ProgramEnding(vexo::TProgram* sender)
{
    // Once it has ended, the program's variables are gone; the view keeps them as they were at its
    // end (as after a fault) until the next start or a change of the text.
    if (sender != myProgram.get() || replaying || keepVarView)
        return;
    RefreshVariables();
    keepVarView = true;
}

void TfrmVexoIDE::ShowReturnRow()
{
    const QString value = "= " + QString::fromStdString(myProgram ? myProgram->Return() : std::string());
    const int last = lBoxCodeVars->topLevelItemCount() - 1;
    QTreeWidgetItem* item = last >= 0 ? lBoxCodeVars->topLevelItem(last) : nullptr;
    if (!item || !item->data(0, kReturnRole).toBool()) {
        item = new QTreeWidgetItem({"Return", value});
        item->setData(0, kReturnRole, true);
        lBoxCodeVars->addTopLevelItem(item);
    }
    item->setText(1, value);
}

void TfrmVexoIDE::ClearVariableView()
{
    keepVarView = false;
    shownValues.clear();
    shownFrames.clear();
    lBoxCodeVars->clear();
}

void TfrmVexoIDE::ShowVariable(const QString& name)
{
    // The row the last step changed, where the name stands in several frames.
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < lBoxCodeVars->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lBoxCodeVars->topLevelItem(i);
        if (item->isHidden() || item->text(0) != name || !item->data(0, kFrameKeyRole).toString().isEmpty())
            continue;
        if (!found || item->background(0) == QBrush(kChangedBack))
            found = item;
        if (item->background(0) == QBrush(kChangedBack))
            break;
    }
    if (!found)
        return;
    lBoxCodeVars->setCurrentItem(found);
    lBoxCodeVars->scrollToItem(found);
}

void TfrmVexoIDE::VarViewHeadingClicked(int row, bool fold)
{
    if (row < 0 || row >= lBoxCodeVars->topLevelItemCount())
        return;
    QTreeWidgetItem* item = lBoxCodeVars->topLevelItem(row);
    const QString key = item->data(0, kFrameKeyRole).toString();
    if (key.isEmpty())
        return;
    if (fold) {
        if (!foldedFrames.remove(key))
            foldedFrames.insert(key);
        RefreshVariables();
        return;
    }
    // Where that frame stands; what executes next stays as it is.
    const int line = item->data(0, Qt::UserRole).toInt();
    if (IsRunning() && !doRun && line > 0)
        debugPlugin->setFrameLine(line);
}

int TfrmVexoIDE::FrameMarkedLine() const
{
    return debugPlugin->FrameLine();
}

QString TfrmVexoIDE::VariableHoverText(int line, const QString& name)
{
    if (!IsRunning() || doRun || name.isEmpty() || line < 1 || !myProgram)
        return QString();
    // The function whose body holds the line: the nearest header above, unless an endfunction
    // comes first.
    static const QRegularExpression header("^\\s*function\\s+([A-Za-z_]\\w*)",
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression footer("^\\s*endfunction\\b", QRegularExpression::CaseInsensitiveOption);
    QString function;
    for (int i = std::min(line, MemoCode->lines()) - 1; i >= 0; --i) {
        const QString text = MemoCode->text(i);
        if (const auto m = header.match(text); m.hasMatch()) {
            function = m.captured(1);
            break;
        }
        if (i < line - 1 && footer.match(text).hasMatch())
            break;
    }
    const std::string wanted = name.toStdString();
    std::string value;
    bool found = false;
    const vexo::TDeclaration* decl = nullptr;
    if (vexo::TCompiledEngine* engine = CompiledEngine()) {
        engine->Frames(frameViews);
        // The innermost active call of that function; the program for a line outside every function.
        for (const vexo::TFrameView& f : frameViews) {
            const bool match = function.isEmpty() ? f.function == nullptr
                                                  : f.function && f.function->Name() == function.toStdString();
            if (!match)
                continue;
            for (const vexo::TVarView& v : f.vars)
                if (v.name == wanted) {
                    value = v.value;
                    found = true;
                    break;
                }
            if (f.function) {
                auto* fn = const_cast<vexo::TFunction*>(f.function);
                decl = fn->Return() && fn->Return()->Name() == wanted ? fn->Return() : fn->FindDeclaration(wanted);
            }
            break;
        }
    } else {
        // The tree walker knows no frames: the first live variable of that name.
        myProgram->Variables(varViews);
        for (const vexo::TVarView& v : varViews)
            if (v.name == wanted) {
                value = v.value;
                found = true;
                break;
            }
    }
    if (!found)
        return QString();
    if (!decl && function.isEmpty())
        decl = myProgram->FindDeclaration(wanted);
    QString text = name;
    if (decl) {
        const std::string_view type = vexo::TypeName(decl->ValueType());
        text += " (" + QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())) + ")";
    }
    return text + " = " + CutText(value, kMaxShownValueBytes);
}

void TfrmVexoIDE::VariableHover(int position, int x, int y)
{
    if (!IsRunning() || doRun || position < 0)
        return;
    const QPoint at(x, y);
    const QString word = MemoCode->wordAtPoint(at);
    const int line = MemoCode->lineAt(at);
    const QString text = VariableHoverText(line + 1, word);
    if (!text.isEmpty())
        QToolTip::showText(MemoCode->viewport()->mapToGlobal(at), text, MemoCode->viewport());
}

// ---- halting on events ----

void TfrmVexoIDE::StopOnChanged()
{
    stopEvents = 0;
    stopValues.clear();
    for (int i = 0; i < lBoxStopOn->count(); ++i) {
        const QListWidgetItem* item = lBoxStopOn->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const int e = item->data(Qt::UserRole).toInt();
        if (e == static_cast<int>(vexo::TRunEvent::valueChanged))
            stopValues << item->data(kFrameKeyRole).toString();
        else
            stopEvents |= 1u << e;
    }
    const int ticked = static_cast<int>(std::popcount(stopEvents)) + static_cast<int>(stopValues.size());
    PctrlMsg->setTabText(PctrlMsg->indexOf(tsStopOn),
                         ticked == 0 ? QString("Anhalten bei") : QString("Anhalten bei (%1)").arg(ticked));
    UpdateEventListeners();
}

void TfrmVexoIDE::UpdateEventListeners()
{
    ListenToGameEvents(stopEvents != 0);
    if (!myProgram)
        return;
    std::vector<std::string> names;
    for (const QString& n : stopValues)
        names.push_back(n.toStdString());
    if (names.empty())
        myProgram->OnRunEvent = nullptr;
    else
        myProgram->OnRunEvent = [this](vexo::TRunEvent e, const std::string& detail) { RunEventRaised(e, detail); };
    // The engine compares watched values after every step; with none it does nothing.
    if (IsRunning())
        if (vexo::TCompiledEngine* engine = CompiledEngine())
            engine->Watch(names);
}

void TfrmVexoIDE::SetStopOn(vexo::TRunEvent event, bool on, const QString& name)
{
    const int e = static_cast<int>(event);
    const bool value = event == vexo::TRunEvent::valueChanged;
    for (int i = 0; i < lBoxStopOn->count(); ++i) {
        QListWidgetItem* item = lBoxStopOn->item(i);
        if (item->data(Qt::UserRole).toInt() == e && (!value || item->data(kFrameKeyRole).toString() == name)) {
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return;
        }
    }
    if (!value || !on || name.isEmpty())
        return;
    auto* item = new QListWidgetItem(QString::fromStdString(vexo::RunEventCaption(event, name.toStdString())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, e);
    item->setData(kFrameKeyRole, name);
    item->setCheckState(Qt::Checked);
    const bool blocked = lBoxStopOn->blockSignals(true);
    lBoxStopOn->addItem(item);
    lBoxStopOn->blockSignals(blocked);
    lBoxStopOn->setCurrentItem(item);
    StopOnChanged();
}

void TfrmVexoIDE::AddStopOnValue()
{
    const QString name = cbStopOnVar->currentText().trimmed();
    static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]*$");
    if (!identifier.match(name).hasMatch()) {
        if (InfoBox)
            InfoBox(QMessageBox::Warning, AppCaption(),
                    name.isEmpty() ? QString::fromUtf8("Bitte wähle zuerst eine Variable aus.")
                                   : QString::fromUtf8("„%1“ ist kein Variablenname.").arg(name));
        return;
    }
    SetStopOn(vexo::TRunEvent::valueChanged, true, name);
}

void TfrmVexoIDE::FillStopOnVariables()
{
    QStringList names;
    auto add = [&names](vexo::TCode& code) {
        for (int i = 0; i < code.Declarations().Count(); ++i)
            names << QString::fromStdString(code.Declarations().GetDeclaration(i)->Name());
    };
    if (myProgram) {
        add(*myProgram);
        for (int i = 0; i < myProgram->FunctionList().Count(); ++i)
            if (auto* f = myProgram->FunctionList().GetItems(i); IsUserFunction(f)) {
                for (int p = 0; p < f->Parameter().Count(); ++p)
                    names << QString::fromStdString(f->Parameter().GetDeclaration(p)->Name());
                add(*f);
            }
    }
    names.removeAll(QString());
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    const QString typed = cbStopOnVar->currentText();
    cbStopOnVar->clear();
    cbStopOnVar->addItems(names);
    cbStopOnVar->setEditText(typed);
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
