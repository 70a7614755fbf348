// TContrastStyle: the toolkit's style with the outlines it derives from the window colour (check
// boxes, radio buttons, edit fields, group boxes, combo and spin boxes) drawn visibly on the
// high-contrast theme's black; with any other palette it draws exactly as the style it wraps.
#pragma once

#include <QProxyStyle>

class TContrastStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // Whether a palette is the high-contrast theme's: black window and fields.
    static bool IsContrast(const QPalette& pal);
    // Installs the style for the whole application, once.
    static void Install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
