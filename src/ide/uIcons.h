// The pictures of the actions and of the debugger gutter, painted at run time so they stay sharp
// at any screen scale.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// Names: close new load save saveas find findnext findprev replace fontplus fontminus addbreak
// removebreak start stop pause step parse help about slow fast copy paste cut selectall left right
// down rotate options. In high contrast the lines are light and a disabled icon is its shape in the
// disabled text's colour.
QIcon ActionIcon(const QString& name, bool highContrast = false);

// An action's or a button's picture, its name kept with it ("iconName") so that a change of theme
// paints it anew.
template <class T>
void SetNamedIcon(T* target, const QString& name)
{
    target->setIcon(ActionIcon(name));
    target->setProperty("iconName", name);
}

// The five gutter images, 11 x 14 pixels at the given scale, in the plug-in's index order:
// executable, current line, current breakpoint, executable breakpoint, breakpoint.
QImage GutterImage(int index, qreal scale = 1.0);
