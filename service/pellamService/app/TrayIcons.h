#pragma once
// The status item's pictures, drawn at run time: the normal icon "status_icon_black" (the
// program's symbolic icon from the desktop's theme where it has one), the
// highlighted one "status_icon_white" and the twelve animation frames "status_icon_ani_0" to
// "status_icon_ani_11" (a ring whose bright arc turns a twelfth of a turn per frame).

#include <QIcon>
#include <QString>

namespace TrayIcons {
// The named picture; an unknown name gives the normal icon.
QIcon named(const QString& name);
// Starts drawing the named picture on another thread; named() then takes it from there.
void drawAhead(const QString& name);
QString animationFrameName(int frame);
}  // namespace TrayIcons
