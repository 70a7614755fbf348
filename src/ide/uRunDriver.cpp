// TRunDriver: the event-loop pace of a run session in the window.
#include "uRunDriver.h"

#include <algorithm>

#include <QTimer>

#include "uRunSession.h"

namespace {
// At top speed statements run back to back for a slice this long, then the window's events get
// their turn: short enough for input to be handled within a few milliseconds.
constexpr qint64 kTopSpeedSliceNs = 8'000'000;
// Statements run in batches and the clock is read between them: reading it costs as much as a
// statement.
constexpr long long kStatementsPerClockRead = 256;
// At top speed the variables and the game values are shown afresh this often: a display rate that
// a learner can read, at a cost the run does not notice.
constexpr qint64 kDisplayRefreshMs = 90;
}  // namespace

TRunDriver::TRunDriver(vexo::TRunSession& s, QObject* parent) : QObject(parent), session(s)
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    // A delay of 10 ms must be 10 ms, not whatever the coarse timers make of it.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &TRunDriver::tick);
}

void TRunDriver::SetDelay(int ms)
{
    delay = std::max(0, ms);
    if (active && timer->isActive())
        timer->start(static_cast<int>(std::max<qint64>(0, delay - waitClock.elapsed())));
}

void TRunDriver::Go()
{
    if (active)
        return;
    active = true;
    displayClock.start();
    schedule();
}

void TRunDriver::Halt()
{
    timer->stop();
    active = false;
}

// Starts the wait before the next statement; the window handles its events (Pause, Stop, keys)
// meanwhile.
void TRunDriver::schedule()
{
    waitClock.start();
    timer->start(delay);
}

void TRunDriver::tick()
{
    if (!active)
        return;
    if (session.State() != vexo::TRunState::running) {
        Halt();
        return;
    }
    if (delay > 0) {
        // The delay may have grown while the timer ran.
        if (const qint64 left = delay - waitClock.elapsed(); left > 0) {
            timer->start(static_cast<int>(left));
            return;
        }
        if (BeforeSteps)
            BeforeSteps(false);
        session.RunSlice(1);
        if (active && session.State() == vexo::TRunState::running && AfterSteps)
            AfterSteps(true);
    } else {
        QElapsedTimer slice;
        slice.start();
        if (BeforeSteps)
            BeforeSteps(true);
        while (session.RunSlice(kStatementsPerClockRead) > 0 && session.State() == vexo::TRunState::running &&
               delay <= 0 && slice.nsecsElapsed() < kTopSpeedSliceNs) {
        }
        if (active && session.State() == vexo::TRunState::running && AfterSteps) {
            const bool display = displayClock.elapsed() >= kDisplayRefreshMs;
            AfterSteps(display);
            if (display)
                displayClock.start();
        }
    }
    if (active && session.State() == vexo::TRunState::running)
        schedule();
    else
        Halt();
}
