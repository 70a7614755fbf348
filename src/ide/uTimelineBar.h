// TTimelineBar: the run's history as a bar from its first statement to its newest, with a handle at
// the step shown and marks where something happened. Dragging, clicking and the keys ask for a
// step (seekRequested); the window goes there and sets the position back.
#pragma once

#include <QWidget>
#include <vector>

#include "uTimeline.h"

class TTimelineBar : public QWidget {
    Q_OBJECT
public:
    using TMarkKind = vexo::TMarkKind;
    static constexpr TMarkKind mkRowDeleted = TMarkKind::rowDeleted;
    static constexpr TMarkKind mkStoneLanded = TMarkKind::stoneLanded;
    static constexpr TMarkKind mkError = TMarkKind::error;
    struct TMark {
        long long step;
        TMarkKind kind;
    };

    explicit TTimelineBar(QWidget* parent = nullptr);

    // The newest step (0: nothing recorded yet), and the step shown.
    void setLast(long long last);
    void setPosition(long long step);
    long long last() const { return lastStep; }
    long long position() const { return pos; }
    // Steps beyond `limit` are shown on the bar but cannot be gone to (the step that ended the run).
    void setLimit(long long limit);
    // Whether the learner may move it (the program pauses); otherwise it only shows the run's progress.
    void setInteractive(bool on);
    bool interactive() const { return active; }
    void setMarks(std::vector<TMark> marks);
    // Paints with the high-contrast theme's colours rather than the palette's.
    void setHighContrast(bool on);
    const std::vector<TMark>& marks() const { return markList; }

    // The caption of a mark, as its tool tip and the status line show it.
    static QString MarkCaption(TMarkKind kind);
    // The step a click at `x` goes to: the nearest mark within a few pixels, else the step there.
    long long StepAt(int x, bool snapToMarks) const;
    // The marks before and after the position (-1: none).
    long long PreviousMark() const;
    long long NextMark() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void seekRequested(long long step);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QRect groove() const;
    int xOf(long long step) const;
    void request(long long step);
    void updateDescription();

    long long lastStep = 0;
    long long pos = 0;
    long long limitStep = -1;  // -1: up to the last
    bool active = false;
    bool dragging = false;
    bool highContrast = false;
    std::vector<TMark> markList;  // by step
};
