// TRunDriver: the window's pace for a run session. It asks the session for steps from the event
// loop: at top speed slices of about 8 ms with a repaint after each, otherwise one statement after
// every delay. What the run reports goes to the session's listeners, not through here.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>

class QTimer;

namespace vexo {
class TRunSession;
}

class TRunDriver : public QObject {
    Q_OBJECT
public:
    TRunDriver(vexo::TRunSession& session, QObject* parent = nullptr);

    // The wait before each statement in milliseconds; 0 is top speed. A run that is waiting takes a
    // new delay at once, counting the time it already waited.
    void SetDelay(int ms);
    int Delay() const { return delay; }
    // Drives the session while it runs; stops by itself once it no longer does.
    void Go();
    // Stops asking for steps (the run paused, ended or the window goes).
    void Halt();
    bool Active() const { return active; }

    // Before the steps of a tick (top speed: a slice of many).
    std::function<void(bool topSpeed)> BeforeSteps;
    // After a delayed statement, and at top speed at display rate: the board, the values, the bar.
    std::function<void(bool display)> AfterSteps;

private:
    void tick();
    void schedule();

    vexo::TRunSession& session;
    QTimer* timer = nullptr;
    QElapsedTimer waitClock;
    QElapsedTimer displayClock;
    int delay = 0;
    bool active = false;
};
