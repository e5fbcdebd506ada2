#pragma once
// A tile (a panel the user opens as a whole: a device of the hub, a pod of a dashboard) worked by
// keys as a button is: Tab reaches it, the arrow keys go to the nearest tile in their direction
// (the scroll area around it follows), Space and Return open it, and a screen reader reads it as
// a button with the tile's name. The focus ring is the program's (installOstrelStyle). A tile
// that cannot be opened at the moment (a dimmed pod) is out of the tab chain.

#include <QString>
#include <functional>

class QWidget;

namespace keyboard_tile {

// Makes `tile` a tile that `open` opens.
void install(QWidget* tile, std::function<void()> open);
// The tile's name, as a screen reader reads it.
void setName(QWidget* tile, const QString& name);
// Whether the tile can be opened now (it stays shown either way).
void setOpenable(QWidget* tile, bool openable);
// Whether the widget is such a tile.
bool isTile(const QWidget* widget);

}  // namespace keyboard_tile
