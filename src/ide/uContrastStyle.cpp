// TContrastStyle: visible outlines of indicators and fields on the high-contrast theme's black.
#include "uContrastStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "uTheme.h"

namespace {
// Draws check marks, radio buttons and outlines itself when the palette is the high-contrast one,
// and passes everything else to the wrapped style. Each drawing call decides by the palette in its
// own option, so the style can stay installed while the theme changes. Colours are compared
// without their alpha byte, which QColor::rgb always sets.
QRgb Rgb(const QColor& c)
{
    return c.rgb() & 0xFFFFFF;
}

// Lines in the text's colour, or the disabled text's for a disabled control.
QColor Ink(const QStyleOption* option)
{
    return QColor::fromRgb((option->state & QStyle::State_Enabled) ? hc::Text : hc::DisabledText);
}

// A frame's outline: light grey, the board grid's colour.
void Outline(QPainter* p, const QRect& r)
{
    // Saved and restored, as the painter belongs to the caller and goes on being used after the
    // outline.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QColor::fromRgb(hc::GridLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->restore();
}
}  // namespace

bool TContrastStyle::IsContrast(const QPalette& pal)
{
    // The text is read from the active group, because a disabled control's current group may hold
    // another text colour and the control would not be recognised.
    return Rgb(pal.color(QPalette::Window)) == hc::Back && Rgb(pal.color(QPalette::Base)) == hc::Back &&
           Rgb(pal.color(QPalette::Active, QPalette::Text)) == hc::Text;
}

void TContrastStyle::Install()
{
    // The check keeps a second call from wrapping the style in itself. The wrapper is built from
    // the current style's name and not its pointer, since setStyle may delete the style it
    // replaces.
    if (!qobject_cast<TContrastStyle*>(QApplication::style()))
        QApplication::setStyle(new TContrastStyle(QApplication::style()->name()));
}

void TContrastStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                                   const QWidget* widget) const
{
    if (!option || !IsContrast(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, p, widget);
        return;
    }
    const QRect r = option->rect;
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        // A square box, a tick when checked, a dash when partly.
        const int side = std::min(r.width(), r.height()) - 1;
        // The largest centred square, less one pixel: a 16 by 16 area gives a box of 15.
        const QRect box(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
        p->save();
        // The box's edge on whole pixels, the tick smooth.
        p->setRenderHint(QPainter::Antialiasing, false);
        p->fillRect(box, QColor::fromRgb(hc::Back));
        p->setPen(QPen(Ink(option), 1));
        p->drawRect(box.adjusted(0, 0, -1, -1));
        p->setRenderHint(QPainter::Antialiasing, true);
        // The tick grows with the box but stays at least 1.5 wide: a side of 15 gives about 2.1, a
        // side of 10 would give 1.43 and is raised.
        p->setPen(QPen(Ink(option), std::max(1.5, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (option->state & State_On) {
            const QPointF at = box.topLeft();
            p->drawPolyline(QPolygonF({at + QPointF(side * 0.2, side * 0.5), at + QPointF(side * 0.42, side * 0.75),
                                       at + QPointF(side * 0.8, side * 0.25)}));
        } else if (option->state & State_NoChange) {
            const QPointF at = box.topLeft();
            p->drawLine(at + QPointF(side * 0.25, side * 0.5), at + QPointF(side * 0.75, side * 0.5));
        }
        p->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const int side = std::min(r.width(), r.height()) - 1;
        const QRectF ring(r.x() + (r.width() - side) / 2.0, r.y() + (r.height() - side) / 2.0, side, side);
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QPen(Ink(option), 1));
        p->setBrush(QColor::fromRgb(hc::Back));
        // Moved in by half a pixel, so that the pen, centred on the path, stays within the ring's
        // square.
        p->drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
        if (option->state & State_On) {
            p->setPen(Qt::NoPen);
            p->setBrush(Ink(option));
            // The two sizes are radii, so the dot is half as wide as the ring.
            p->drawEllipse(ring.center(), side * 0.25, side * 0.25);
        }
        p->restore();
        return;
    }
    case PE_PanelLineEdit:
    case PE_FrameLineEdit:
    case PE_FrameGroupBox:
    case PE_FrameTabWidget:
        // The wrapped style paints first; its panel or frame would otherwise cover the outline.
        QProxyStyle::drawPrimitive(element, option, p, widget);
        Outline(p, r);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, p, widget);
    }
}

void TContrastStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                                        const QWidget* widget) const
{
    // The whole control with its buttons is painted first, then one outline goes round all of it.
    QProxyStyle::drawComplexControl(control, option, p, widget);
    if (option && IsContrast(option->palette) && (control == CC_ComboBox || control == CC_SpinBox))
        Outline(p, option->rect);
}
