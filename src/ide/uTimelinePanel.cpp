// TTimelinePanel: the timeline bar of a run session.
#include "uTimelinePanel.h"

#include <algorithm>
#include <vector>

#include <QLabel>
#include <QLocale>
#include <QTimer>

#include "uTimelineBar.h"

// Keeps a timeline bar and its step label in line with a run session. Each session callback
// ignores its argument and calls Refresh, which reads the state anew from the session. In the
// other direction, the bar's requests pass through seek to GoToStep. The panel subscribes here and
// unsubscribes in its destructor, so the session must outlive it.
TTimelinePanel::TTimelinePanel(TTimelineBar* b, QLabel* l, vexo::TRunSession& s, QObject* parent)
    : QObject(parent), bar(b), stepLabel(l), session(s)
{
    connect(bar, &TTimelineBar::seekRequested, this, [this](long long step) { seek(step); });
    session.Subscribe(this);
}

TTimelinePanel::~TTimelinePanel()
{
    session.Unsubscribe(this);
}

void TTimelinePanel::StateChanged(vexo::TRunState)
{
    Refresh();
}

void TTimelinePanel::Moved(long long)
{
    Refresh();
}

void TTimelinePanel::Paused(const vexo::THalt&)
{
    Refresh();
}

void TTimelinePanel::Ended(const vexo::TRunEnd&)
{
    Refresh();
}

void TTimelinePanel::MarksChanged()
{
    Refresh();
}

// Merges bursts of requests: pendingSeek holds the newest step, or -1 when no timer is waiting.
// Requests for 10, 20 and 30 before the event loop runs lead to one jump to 30.
void TTimelinePanel::seek(long long step)
{
    // While the bar is dragged, requests come faster than steps are shown: the newest one counts.
    const bool queued = pendingSeek >= 0;
    pendingSeek = step;
    if (queued)
        return;
    QTimer::singleShot(0, this, [this] {
        const long long target = pendingSeek;
        // Cleared before the jump, so a request arriving during it starts a new timer.
        pendingSeek = -1;
        // The end is read again because it may have changed since the request. If the jump fails,
        // Refresh puts the bar back to the session's position.
        if (target < 0 || !session.GoToStep(std::min(target, session.HistoryEnd())))
            Refresh();
    });
}

// Setting the bar's values emits no seekRequested, so a refresh cannot start another seek. A
// negative last step means there is no history, and the bar then shows 0 and the label is empty.
void TTimelinePanel::Refresh()
{
    const long long last = session.HistoryLast();
    const bool have = last >= 0;
    const long long position = session.Position();
    bar->setLast(have ? last : 0);
    bar->setPosition(have ? position : 0);
    bar->setLimit(session.HistoryEnd());
    bar->setInteractive(have && session.Browsable());
    const std::uint64_t version = have ? session.MarkVersion() : 0;
    // The marks are copied only when their version changes, not on every step.
    if (version != shownMarks) {
        std::vector<TTimelineBar::TMark> marks;
        if (const vexo::TTimeline* history = have ? session.History() : nullptr) {
            marks.reserve(history->Marks().size());
            for (const auto& [step, kind] : history->Marks())
                marks.push_back({step, kind});
        }
        bar->setMarks(std::move(marks));
        shownMarks = version;
    }
    const QLocale de(QLocale::German);
    const QString text = have ? QString("Schritt %1 / %2").arg(de.toString(position), de.toString(last)) : QString();
    if (stepLabel->text() != text)
        stepLabel->setText(text);
}
