// TMessageLog: the "Meldungen" page of a run session.
#include "uMessageLog.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// A message is cut before it becomes a QString at all.
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;
// While held (a run at top speed) new lines are shown at most this often, and one showing brings
// at most this many into view: the time a showing takes grows with its lines, and the program
// and the window wait meanwhile. Releasing the hold shows all kept lines again.
constexpr int kHeldFlushMs = 100;
constexpr qsizetype kHeldViewLines = 2000;

// How many lines of the log a message makes.
qint64 LineCount(const std::string& t)
{
    const auto lf = std::count(t.begin(), t.end(), '\n');
    const auto cr = std::count(t.begin(), t.end(), '\r');
    qint64 crlf = 0;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        crlf += t[i] == '\r' && t[i + 1] == '\n';
    return 1 + lf + cr - crlf;
}
}  // namespace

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

TMessageLog::TMessageLog(QPlainTextEdit* m, QTabWidget* p, QWidget* pg, vexo::TRunSession& s, QObject* parent)
    : QObject(parent), memo(m), pages(p), page(pg), session(s)
{
    // A log needs no undo; its history would keep every line ever shown.
    memo->setUndoRedoEnabled(false);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { flush(); });
    session.Subscribe(this);
}

TMessageLog::~TMessageLog()
{
    session.Unsubscribe(this);
}

void TMessageLog::Parsed(bool, const vexo::TMessageLines&, const vexo::TMessageLines&)
{
    // A run starts with an empty log.
    Reset();
}

void TMessageLog::Moved(long long step)
{
    ShowUpTo(step);
}

void TMessageLog::Paused(const vexo::THalt&)
{
    Hold(false);
}

void TMessageLog::Message(long long, const std::string& text)
{
    // The session keeps what a program under way sends, as its newest message.
    const auto& kept = session.Messages();
    const long long number = session.ProgramRunning() && !kept.empty()
                                 ? static_cast<long long>(session.MessagesDropped() + kept.size()) - 1
                                 : -1;
    Add(CutText(text, kMaxMessageBytes), number);
}

void TMessageLog::Fault(const vexo::TRunFault&)
{
    Hold(false);
}

void TMessageLog::Ended(const vexo::TRunEnd&)
{
    Hold(false);
}

void TMessageLog::Reset()
{
    clear();
    pages->setTabText(pages->indexOf(page), "Meldungen");
    pages->setCurrentWidget(page);
}

void TMessageLog::ShowUpTo(long long step)
{
    // The messages sent up to the step, sorted by step; the log shows the newest it keeps and
    // counts the ones before as gone, as it did when they came.
    const std::deque<vexo::TRunMessage>& messages = session.Messages();
    const auto end = messages.begin() + static_cast<std::ptrdiff_t>(session.MessagesUpTo(step));
    const auto first = end - std::min<std::ptrdiff_t>(end - messages.begin(), kMaxLines);
    qint64 skipped = 0;
    for (auto it = messages.begin(); it != first; ++it)
        skipped += LineCount(it->text);
    Hold(true);
    clear();
    skip(skipped);
    const long long dropped = static_cast<long long>(session.MessagesDropped());
    for (auto it = first; it != end; ++it)
        Add(CutText(it->text, kMaxMessageBytes), dropped + (it - messages.begin()));
    Hold(false);
    if (end == messages.begin())
        pages->setTabText(pages->indexOf(page), "Meldungen");
}

long long TMessageLog::MessageAt(int row) const
{
    const int noteLines = viewFirst > 0 ? 1 : 0;
    const qint64 line = viewFirst + row - noteLines;
    const qint64 kept = total - static_cast<qint64>(lines.size());
    if (row < noteLines || line >= viewEnd || line < kept)
        return -1;
    const long long number = origins[static_cast<std::size_t>(line - kept)];
    const long long index = number - static_cast<long long>(session.MessagesDropped());
    return number >= 0 && index >= 0 && index < static_cast<long long>(session.Messages().size()) ? index : -1;
}

void TMessageLog::Add(const QString& text, long long message)
{
    QString t = text;
    t.replace("\r\n", "\n").replace('\r', '\n');
    for (QString& line : t.split('\n')) {
        if (line.size() > kMaxLineChars)
            line = line.left(kMaxLineChars) +
                   QString::fromUtf8(" … (%1 weitere Zeichen)").arg(line.size() - kMaxLineChars);
        lines.push_back(std::move(line));
        origins.push_back(message);
        ++total;
        if (static_cast<qsizetype>(lines.size()) > kMaxLines) {
            lines.pop_front();
            origins.pop_front();
        }
    }
    if (!held)
        flush();
    else if (!timer.isActive())
        timer.start(kHeldFlushMs);
}

void TMessageLog::Hold(bool on)
{
    held = on;
    if (!on)
        flush();
}

// Lines that came before the ones about to be added and are not kept.
void TMessageLog::skip(qint64 count)
{
    total += count;
}

void TMessageLog::clear()
{
    timer.stop();
    lines.clear();
    origins.clear();
    total = viewFirst = viewEnd = 0;
    memo->clear();
}

void TMessageLog::flush()
{
    timer.stop();
    if (memo->document()->isEmpty() && viewEnd > viewFirst) {
        // Cleared by someone else: what was shown is gone, the count starts again.
        const qint64 size = static_cast<qint64>(lines.size());
        const qint64 shownKept = std::clamp<qint64>(viewEnd - (total - size), 0, size);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shownKept));
        origins.erase(origins.begin(), origins.begin() + static_cast<std::ptrdiff_t>(shownKept));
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
    shown();
}

// Lines came into view: the page comes to the front and counts the lines written since the last
// clear.
void TMessageLog::shown()
{
    pages->setCurrentWidget(page);
    pages->setTabText(pages->indexOf(page), QString("Meldungen (%1)").arg(total));
}

QString TMessageLog::note(qint64 hidden) const
{
    return QString::fromUtf8("… %1 ältere Meldungen wurden entfernt …").arg(hidden);
}

QString TMessageLog::join(qint64 from, qint64 to) const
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
void TMessageLog::rebuild(qint64 from)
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
void TMessageLog::append(qint64 kept)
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
