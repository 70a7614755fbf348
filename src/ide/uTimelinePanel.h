// TTimelinePanel: the timeline bar and its step label as a view of a run session's history. It
// follows the run, and a step chosen on the bar goes to the session (several while dragging are
// taken as the last one).
#pragma once

#include <cstdint>

#include <QObject>

#include "uRunSession.h"

class QLabel;
class TTimelineBar;

class TTimelinePanel : public QObject, private vexo::TRunListener {
public:
    TTimelinePanel(TTimelineBar* bar, QLabel* stepLabel, vexo::TRunSession& session, QObject* parent = nullptr);
    ~TTimelinePanel() override;

    // Shows the history as the session holds it now (the window calls it at display rate while the
    // run goes on, and after commands that report nothing).
    void Refresh();

private:
    void StateChanged(vexo::TRunState state) override;
    void Moved(long long step) override;
    void Paused(const vexo::THalt& halt) override;
    void Ended(const vexo::TRunEnd& end) override;
    void MarksChanged() override;
    void seek(long long step);

    TTimelineBar* bar;
    QLabel* stepLabel;
    vexo::TRunSession& session;
    // The step asked for while dragging, not yet gone to (-1: none).
    long long pendingSeek = -1;
    // The marks' version the bar shows.
    std::uint64_t shownMarks = static_cast<std::uint64_t>(-1);
};
