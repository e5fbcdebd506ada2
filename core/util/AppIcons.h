#pragma once
// The program's icons: from the desktop's icon theme, where the installed package put them,
// else the copies built into the programs (a program run from its build folder).

#include <QIcon>

namespace AppIcons {

// The program's icon (kApplicationId): windows and the desktop's panel show it.
QIcon applicationIcon();
// The copies built into the programs alone, without a look into the icon theme (which reads the
// theme's folders: a program's start can set this one and the theme's later).
QIcon builtInApplicationIcon();
// The status-area variant, one colour that the desktop recolours ("<id>-symbolic"), when the
// theme has it; else `fallback`.
QIcon symbolicIcon(const QIcon& fallback);

}  // namespace AppIcons
