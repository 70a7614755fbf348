// TTimelineBar: the run's history as a bar with a handle and marks.
#include "uTimelineBar.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "uTheme.h"

namespace {
// Draws a step history as a horizontal bar and turns mouse and key input into requests for a step.
// Painting and hit testing share one scale: xOf maps a step to a pixel column and StepAt maps a
// column back to a step. Mouse and keys both end in request, which clamps the step and emits
// seekRequested but leaves the position alone, so the handle moves only when setPosition is
// called. Set the last step before the position, because setPosition clamps against it.
constexpr int kMargin = 5;      // room for the handle at both ends
constexpr int kSnapPixels = 4;  // a click this near a mark goes to the mark

// The high-contrast colours come from the hc list, where each is paired with the backgrounds it is
// drawn on; the others are fixed and do not follow the palette.
QColor markColor(TTimelineBar::TMarkKind kind, bool highContrast)
{
    switch (kind) {
    case TTimelineBar::mkRowDeleted: return highContrast ? QColor::fromRgb(hc::MarkRowDeleted) : QColor(0, 150, 60);
    case TTimelineBar::mkStoneLanded: return highContrast ? QColor::fromRgb(hc::MarkStoneLanded) : QColor(110, 110, 150);
    case TTimelineBar::mkError: return highContrast ? QColor::fromRgb(hc::MarkError) : QColor(210, 0, 0);
    }
    return Qt::black;
}
}  // namespace

TTimelineBar::TTimelineBar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateDescription();
}

QString TTimelineBar::MarkCaption(TMarkKind kind)
{
    switch (kind) {
    case mkRowDeleted: return QString::fromUtf8("Reihe gelöscht");
    case mkStoneLanded: return "Stein gelandet";
    case mkError: return "Fehler";
    }
    return QString();
}

// A negative value counts as 0, and an unchanged one returns early, so frequent calls cost no
// repaint.
void TTimelineBar::setLast(long long last)
{
    last = std::max(0LL, last);
    if (last == lastStep)
        return;
    lastStep = last;
    updateDescription();
    update();
}

void TTimelineBar::setPosition(long long step)
{
    step = std::clamp(step, 0LL, lastStep);
    if (step == pos)
        return;
    pos = step;
    updateDescription();
    update();
}

// Needs no repaint: the limit only restricts what request asks for and is not drawn. A negative
// limit means there is none.
void TTimelineBar::setLimit(long long limit)
{
    limitStep = limit;
}

void TTimelineBar::setInteractive(bool on)
{
    if (on == active)
        return;
    active = on;
    // Ends a drag in progress, so that moves arriving after the bar is switched on again do not
    // seek until a new press.
    dragging = false;
    update();
}

// The marks must come sorted by step, since PreviousMark and NextMark rely on that order.
void TTimelineBar::setMarks(std::vector<TMark> marks)
{
    markList = std::move(marks);
    update();
}

QSize TTimelineBar::sizeHint() const
{
    return QSize(200, std::max(12, fontMetrics().height()));
}

QSize TTimelineBar::minimumSizeHint() const
{
    return QSize(60, sizeHint().height());
}

QRect TTimelineBar::groove() const
{
    return rect().adjusted(kMargin, 2, -kMargin, -2);
}

int TTimelineBar::xOf(long long step) const
{
    const QRect g = groove();
    // Without any steps the handle rests at the left end; this also avoids dividing by zero.
    if (lastStep <= 0)
        return g.left();
    return g.left() + static_cast<int>(std::llround(static_cast<double>(step) / static_cast<double>(lastStep) * g.width()));
}

// Inverts xOf. For a bar 200 pixels wide the groove starts at 5 and is 190 wide, so with a last
// step of 1000, x = 100 gives 95 / 190 = 0.5 and step 500. Columns outside the groove give the
// first or last step.
long long TTimelineBar::StepAt(int x, bool snapToMarks) const
{
    if (snapToMarks && !markList.empty()) {
        // The nearest mark on screen; at the same distance an error before a deleted row before a
        // landing, and among equals the first.
        auto rank = [](TMarkKind k) { return k == mkError ? 2 : k == mkRowDeleted ? 1 : 0; };
        const TMark* best = nullptr;
        // One more than the snap range, so a mark 4 pixels away is taken and one 5 pixels away is
        // not.
        int bestDistance = kSnapPixels + 1;
        for (const TMark& m : markList) {
            const int d = std::abs(xOf(m.step) - x);
            if (d < bestDistance || (best && d == bestDistance && rank(m.kind) > rank(best->kind))) {
                best = &m;
                bestDistance = d;
            }
        }
        if (best)
            return best->step;
    }
    const QRect g = groove();
    if (g.width() <= 0 || lastStep <= 0)
        return 0;
    const double f = std::clamp(static_cast<double>(x - g.left()) / g.width(), 0.0, 1.0);
    return std::llround(f * static_cast<double>(lastStep));
}

// Keeps overwriting the result while marks lie before the position, so the last one found is the
// nearest. Marks at the position itself are skipped, which lets repeated jumps move on.
long long TTimelineBar::PreviousMark() const
{
    long long found = -1;
    for (const TMark& m : markList)
        if (m.step < pos)
            found = m.step;
    return found;
}

long long TTimelineBar::NextMark() const
{
    for (const TMark& m : markList)
        if (m.step > pos)
            return m.step;
    return -1;
}

// Clamps to the limit as well as the last step: with a last step of 1000 and a limit of 999, the
// End key asks for 999. Nothing is emitted when the clamped step is already shown, as with Left at
// step 0.
void TTimelineBar::request(long long step)
{
    const long long top = limitStep >= 0 ? std::min(limitStep, lastStep) : lastStep;
    step = std::clamp(step, 0LL, std::max(0LL, top));
    if (step != pos)
        emit seekRequested(step);
}

void TTimelineBar::updateDescription()
{
    const QLocale de(QLocale::German);
    setAccessibleDescription(QString("Schritt %1 von %2").arg(de.toString(pos), de.toString(lastStep)));
}

bool TTimelineBar::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && active) {
        // The arrow keys move the bar while it has the focus, not the game's stone.
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Accepting the override makes Qt deliver the key as an ordinary press, which
            // keyPressEvent handles, instead of triggering a shortcut bound to it.
            e->accept();
            return true;
        default:
            break;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QLocale de(QLocale::German);
        // Snaps as a click does, so the tip names the step a click there would pick. Several marks
        // on that step are all appended.
        const long long step = StepAt(help->pos().x(), true);
        QString tip = QString("Schritt %1").arg(de.toString(step));
        for (const TMark& m : markList)
            if (m.step == step)
                tip += ": " + MarkCaption(m.kind);
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void TTimelineBar::setHighContrast(bool on)
{
    highContrast = on;
    update();
}

void TTimelineBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect g = groove();
    const QPalette& pal = palette();
    auto color = [&](QPalette::ColorRole role, QRgb contrast) {
        return highContrast ? QColor::fromRgb(contrast) : pal.color(role);
    };
    // The groove, the part already run a little darker.
    p.fillRect(g, color(QPalette::Base, hc::Back));
    p.setPen(color(QPalette::Mid, hc::TimelineOutline));
    // One less in width and height, because a one-pixel pen draws the right and bottom edges just
    // outside the given size.
    p.drawRect(g.adjusted(0, 0, -1, -1));
    const int xPos = xOf(pos);
    p.fillRect(QRect(g.left() + 1, g.top() + 1, std::max(0, xPos - g.left() - 1), g.height() - 2),
               color(QPalette::Midlight, hc::TimelineRun));
    // Marks, at most one per pixel and kind; an error over a row over a landing.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(std::max(1, width())), 0);
    for (TMarkKind kind : {mkStoneLanded, mkRowDeleted, mkError}) {
        p.setPen(markColor(kind, highContrast));
        // Landings fill only the lower half, which leaves the other kinds distinguishable by
        // height as well as colour.
        const int top = kind == mkStoneLanded ? g.center().y() + 1 : g.top() + 1;
        const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
        for (const TMark& m : markList) {
            if (m.kind != kind)
                continue;
            // The clamp keeps the column a valid index into seen.
            const int x = std::clamp(xOf(m.step), 0, width() - 1);
            auto& bits = seen[static_cast<std::size_t>(x)];
            if (bits & bit)
                continue;
            bits |= bit;
            p.drawLine(x, top, x, g.bottom() - 1);
            if (kind == mkError)
                p.drawLine(x + 1, top, x + 1, g.bottom() - 1);
        }
    }
    // The handle.
    const QColor handle =
        active ? color(QPalette::Highlight, hc::TimelineHandleActive) : color(QPalette::Dark, hc::TimelineHandle);
    // Five pixels wide and centred on the position; kMargin keeps it inside the widget at both
    // ends.
    p.fillRect(QRect(xPos - 2, 0, 5, height()), handle);
    if (hasFocus()) {
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
}

void TTimelineBar::mousePressEvent(QMouseEvent* e)
{
    if (!active || e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    dragging = true;
    request(StepAt(static_cast<int>(e->position().x()), true));
}

void TTimelineBar::mouseMoveEvent(QMouseEvent* e)
{
    // Dragged near a mark, the handle stops on it.
    if (dragging && active)
        request(StepAt(static_cast<int>(e->position().x()), true));
}

void TTimelineBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        dragging = false;
}

void TTimelineBar::keyPressEvent(QKeyEvent* e)
{
    if (!active) {
        QWidget::keyPressEvent(e);
        return;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // A page is a twentieth of the history, 50 steps of 1000, but at least one step, so the keys
    // still work on histories shorter than 20.
    const long long page = std::max(1LL, lastStep / 20);
    switch (e->key()) {
    case Qt::Key_Left:
        if (ctrl) {
            if (const long long m = PreviousMark(); m >= 0)
                request(m);
        } else {
            request(pos - 1);
        }
        break;
    case Qt::Key_Right:
        if (ctrl) {
            if (const long long m = NextMark(); m >= 0)
                request(m);
        } else {
            request(pos + 1);
        }
        break;
    case Qt::Key_PageUp: request(pos - page); break;
    case Qt::Key_PageDown: request(pos + page); break;
    case Qt::Key_Home: request(0); break;
    case Qt::Key_End: request(lastStep); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}
