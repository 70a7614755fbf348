// TMessageLog: the "Meldungen" page, a view of the messages a run session sends. It keeps the newest
// lines, each of a bounded length, shows them in batches while a run goes at top speed, and knows
// for every row which of the session's messages it came from.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include <QObject>
#include <QString>
#include <QTimer>

#include "uRunSession.h"

class QPlainTextEdit;
class QTabWidget;
class QWidget;

// A text of up to 64 MiB cut before it becomes a QString at all (twice its size): its first `max`
// bytes and how long it was.
QString CutText(const std::string& text, std::size_t max);

class TMessageLog : public QObject, private vexo::TRunListener {
public:
    // A program may print without end: the log keeps this many of the newest lines, each cut to
    // this many characters.
    static constexpr qsizetype kMaxLines = 10000;
    static constexpr qsizetype kMaxLineChars = 1000;

    // `page` is the page of `pages` that holds `memo`; it comes to the front when lines come.
    TMessageLog(QPlainTextEdit* memo, QTabWidget* pages, QWidget* page, vexo::TRunSession& session,
                QObject* parent = nullptr);
    ~TMessageLog() override;

    // A line (or several, split at line breaks) of the window's own, or of the session's message
    // number `message` (an index of Messages() when it came).
    void Add(const QString& text, long long message = -1);
    // Held during a run at top speed, lines are shown in batches rather than one by one; releasing
    // the hold shows what is pending.
    void Hold(bool on);
    // An empty log, its counts afresh, under its plain caption and in front.
    void Reset();
    // The log as it stood after `step`, from the session's messages.
    void ShowUpTo(long long step);
    // Which of the session's messages row `row` of the view shows: an index of Messages() now, or
    // -1 (the note on removed lines, a line of the window's own, a message the session no longer
    // keeps).
    long long MessageAt(int row) const;
    QPlainTextEdit* View() const { return memo; }

private:
    void Parsed(bool ok, const vexo::TMessageLines& errors, const vexo::TMessageLines& warnings) override;
    void Moved(long long step) override;
    void Paused(const vexo::THalt& halt) override;
    void Message(long long step, const std::string& text) override;
    void Fault(const vexo::TRunFault& fault) override;
    void Ended(const vexo::TRunEnd& end) override;

    void clear();
    void skip(qint64 count);
    // Brings the view up to the kept lines.
    void flush();
    void shown();
    QString note(qint64 hidden) const;
    QString join(qint64 from, qint64 to) const;
    void rebuild(qint64 from);
    void append(qint64 kept);

    QPlainTextEdit* memo;
    QTabWidget* pages;
    QWidget* page;
    vexo::TRunSession& session;
    // The kept lines and the session's message each came from, counted from the run's first
    // (-1: none).
    std::deque<QString> lines;
    std::deque<long long> origins;
    QTimer timer;
    bool held = false;
    qint64 total = 0;      // lines written since the last clear
    qint64 viewFirst = 0;  // the lines [viewFirst, viewEnd) are in view, below the note if any
    qint64 viewEnd = 0;
};
