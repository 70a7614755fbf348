// What a screen reader needs beyond the controls' names: labels that show a value say it, the game
// board is told as text, and the game's events are announced.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "uRunSession.h"

class QLabel;
class QWidget;

// Registers, once, how a label with a name of its own is read: the name, and what it shows as its
// description and value ("Punkte", "40"), so that the name no longer hides the text.
void InstallValueLabels();

// The contrast ratio of two colours by the relative luminance of sRGB (1 to 21).
double ContrastRatio(unsigned rgbA, unsigned rgbB);

// Keeps the board's description in step with the session and announces the game's events: rows
// deleted, stones landed, the end. Attached to the board widget; owned by it.
class TGameSpeaker : public QObject, private vexo::TRunListener {
    Q_OBJECT
public:
    // `announcer` shows the last announcement and is what the announcement is sent from.
    TGameSpeaker(QWidget* board, QLabel* announcer, vexo::TRunSession& session);
    ~TGameSpeaker() override;

    // The board's text anew; while the program runs on at most once a second unless `now`.
    void Refresh(bool now);
    // Says a text: shown on the announcer and sent to screen readers.
    void Announce(const QString& text);
    QString LastAnnouncement() const { return lastAnnouncement; }

    // Every game event said, for the message log when the learner wants it there.
    std::function<void(const QString&)> OnGameEvent;
    // Everything said.
    std::function<void(const QString&)> OnSaid;
    // Reads the row under the falling stone (the board's key).
    void SayRowUnderStone();

    static constexpr int kRunningInterval = 1000;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void StateChanged(vexo::TRunState state) override;
    void Stepped(long long from, long long to) override;
    void Moved(long long step) override;
    void Paused(const vexo::THalt& halt) override;
    void Ended(const vexo::TRunEnd& end) override;
    void MarksChanged() override;
    // The marks new since the last look, said in one sentence.
    void SayNewMarks();
    void SayGameEvent(const QString& text);

    QWidget* board;
    QLabel* announcer;
    vexo::TRunSession& session;
    QElapsedTimer sinceRefresh;
    QString lastAnnouncement;
    long long marksSeenUpTo = -1;
    bool marksPending = false;
};
