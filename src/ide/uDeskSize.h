// Puts a window back at a saved place while keeping it on the monitors that exist now.
#pragma once

#include <optional>
#include <vector>

#include <QRect>

class QWidget;

// Screen rectangle with exclusive right and bottom edges, as the settings file stores it.
struct TDeskRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const TDeskRect&) const = default;
};

TDeskRect DeskRectFromQRect(const QRect& r);
QRect QRectFromDeskRect(const TDeskRect& r);

// The pure fitting rule: `monitors` in the order the system lists them (full bounds), `taskbar`
// when there is one. Returns the rectangle moved (and, if nothing else helps, cut) so that it is
// visible.
TDeskRect FitDeskRect(const TDeskRect& rect, const std::vector<TDeskRect>& monitors,
                      const std::optional<TDeskRect>& taskbar);

// Fits `rect` onto the screens Qt reports (their available areas already exclude task bars and
// docks) and, when `apply` and the window is in the normal state, moves the window there.
void FitFormRect(QWidget* form, QRect& rect, bool apply);
// Restores a window to a saved rectangle and state; minimized and maximized windows return to the
// fitted rectangle when restored.
void SetFormBounds(QWidget* form, const QRect& rect, Qt::WindowState state);
