// Splitters between the main window's panels, painted as dotted grips.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

class QPainter;

// Clears `clip` to `background` and draws dotted lines across the bar's thickness (none for a bar
// of 2 pixels or less). `vertical`: the bar stands upright (it divides left from right).
void PaintSplitter(QPainter& p, const QRect& clip, bool vertical, int width, int height,
                   const QColor& background, const QColor& dots);

class TDottedSplitterHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TDottedSplitter : public QSplitter {
public:
    explicit TDottedSplitter(Qt::Orientation o, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};
