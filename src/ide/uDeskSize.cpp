// Puts a window back at a saved place while keeping it on the monitors that exist now.
#include "uDeskSize.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Moves a saved window rectangle onto the monitors present, keeping its size where it fits.
// FitDeskRect does the geometry on plain rectangles, FitFormRect feeds it the screens of the
// application, and SetFormBounds adds the window state. A TDeskRect's right and bottom lie just
// past the last pixel, unlike QRect's, so they are computed from the width and height.
TDeskRect DeskRectFromQRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect QRectFromDeskRect(const TDeskRect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

namespace {

// Horizontally the union, vertically the band common to both.
void Combine(std::optional<TDeskRect>& area, const TDeskRect& m)
{
    if (!area) {
        area = m;
        return;
    }
    // Monitors 0 to 1920 by 0 to 1080 and 1920 to 3200 by 0 to 1024 give 0 to 3200 by 0 to 1024, a
    // height that every column of the area has.
    area->left = std::min(area->left, m.left);
    area->right = std::max(area->right, m.right);
    area->top = std::max(area->top, m.top);
    area->bottom = std::min(area->bottom, m.bottom);
}

bool Overlaps(const TDeskRect& a, const TDeskRect& b)
{
    // Strict comparisons: a window ending at 1920 does not touch a monitor that starts there.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const TDeskRect& r, const TDeskRect& area)
{
    return r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom;
}

// Keeps the size and moves the rectangle into the area; fails, changing nothing, when it is too big.
bool ShiftInto(TDeskRect& r, const std::optional<TDeskRect>& area)
{
    // Once the size is known to fit, the rectangle can stick out on only one side in each
    // direction, which is why else if is enough below.
    if (!area || area->width() < r.width() || area->height() < r.height())
        return false;
    int dx = 0, dy = 0;
    if (r.left < area->left)
        dx = area->left - r.left;
    else if (r.right > area->right)
        dx = area->right - r.right;
    if (r.top < area->top)
        dy = area->top - r.top;
    else if (r.bottom > area->bottom)
        dy = area->bottom - r.bottom;
    r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    return true;
}

}  // namespace

TDeskRect FitDeskRect(const TDeskRect& rect, const std::vector<TDeskRect>& monitors,
                      const std::optional<TDeskRect>& taskbar)
{
    std::optional<TDeskRect> all, touched;
    bool visible = false;
    // A copy, as the taskbar's strip is cut off it and the caller's list must stay as it is.
    for (TDeskRect m : monitors) {
        if (taskbar) {
            const TDeskRect& t = *taskbar;
            // A taskbar as wide as the monitor lies along its top or bottom: one from 1040 to 1080
            // cuts a monitor ending at 1080 back to 1040.
            if (t.left == m.left && t.right == m.right) {
                if (t.top <= m.top && m.top < t.bottom)
                    m.top = t.bottom;
                if (m.bottom <= t.bottom && t.top < m.bottom)
                    m.bottom = t.top;
            }
            if (t.top == m.top && t.bottom == m.bottom) {
                if (t.left <= m.left && m.left < t.right)
                    m.left = t.right;
                if (m.right <= t.right && t.left < m.right)
                    m.right = t.left;
            }
        }
        Combine(all, m);
        if (Overlaps(rect, m))
            Combine(touched, m);
        // Tested after each monitor, so a window across two side by side is accepted once both are
        // joined. Stopping early leaves the joined area incomplete, but it is not used then.
        if (touched && Inside(rect, *touched)) {
            visible = true;
            break;
        }
    }
    if (visible || !all)
        return rect;
    TDeskRect r = rect;
    // The monitors the window already touches come first, so it moves no further than needed; a
    // failed attempt leaves r unchanged for the second.
    if (ShiftInto(r, touched) || ShiftInto(r, all))
        return r;
    // Too big for either area: placed at the top left corner and cut to fit, so a width of 3000 on
    // 0 to 1920 becomes 1920.
    r = {all->left, all->top, all->left + rect.width(), all->top + rect.height()};
    r.right = std::min(r.right, all->right);
    r.bottom = std::min(r.bottom, all->bottom);
    return r;
}

void FitFormRect(QWidget* form, QRect& rect, bool apply)
{
    std::vector<TDeskRect> monitors;
    for (QScreen* s : QGuiApplication::screens())
        monitors.push_back(DeskRectFromQRect(s->availableGeometry()));
    // The available geometry already leaves out taskbars, so none is passed. The fitted rectangle
    // also goes back to the caller through rect, whether or not it is applied.
    rect = QRectFromDeskRect(FitDeskRect(DeskRectFromQRect(rect), monitors, std::nullopt));
    if (apply && form && !(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        form->setGeometry(rect);
}

void SetFormBounds(QWidget* form, const QRect& rect, Qt::WindowState state)
{
    QRect r = rect;
    if (state == Qt::WindowNoState) {
        // Must come before the fitting, because FitFormRect sets no geometry on a minimized or
        // maximized window.
        if (form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            form->setWindowState(Qt::WindowNoState);
        FitFormRect(form, r, true);
        return;
    }
    FitFormRect(form, r, false);
    // The normal geometry is what the window returns to when restored.
    if (form->windowState() != Qt::WindowNoState)
        form->setWindowState(Qt::WindowNoState);
    form->setGeometry(r);
    // Last, so that the geometry above is set on a normal window and not on a maximized one.
    form->setWindowState(state);
}
