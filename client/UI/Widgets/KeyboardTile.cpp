#include "client/UI/Widgets/KeyboardTile.h"

#include "client/UI/Widgets/AccessibleRoles.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <limits>

namespace keyboard_tile {

namespace {

constexpr char kTile[] = "ostrelKeyboardTile";
constexpr char kOpenable[] = "ostrelKeyboardTileOpenable";

bool openable(const QWidget* tile) { return tile->property(kOpenable).toBool(); }

// The tiles among which the arrow keys move: those below the nearest ancestor that holds more than
// this one.
QList<QWidget*> neighbours(QWidget* tile) {
  for (QWidget* ancestor = tile->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    QList<QWidget*> tiles;
    for (QWidget* w : ancestor->findChildren<QWidget*>())
      if (w != tile && isTile(w) && openable(w) && w->isVisible() && w->isEnabled()) tiles << w;
    if (!tiles.isEmpty() || ancestor->isWindow()) return tiles;
  }
  return {};
}

// The nearest tile in the arrow's direction: along it first, then across it (a tile of the next
// row sits under this one or as near below as there is).
QWidget* nextTile(QWidget* tile, int key) {
  const QWidget* window = tile->window();
  const QRect here(tile->mapTo(window, QPoint(0, 0)), tile->size());
  const bool rightToLeft = tile->layoutDirection() == Qt::RightToLeft;
  if (rightToLeft && key == Qt::Key_Left) key = Qt::Key_Right;
  else if (rightToLeft && key == Qt::Key_Right) key = Qt::Key_Left;
  QWidget* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  for (QWidget* other : neighbours(tile)) {
    const QRect there(other->mapTo(window, QPoint(0, 0)), other->size());
    const QPoint d = there.center() - here.center();
    double along = 0, across = 0;
    switch (key) {
      case Qt::Key_Right: along = d.x(), across = d.y(); break;
      case Qt::Key_Left: along = -d.x(), across = d.y(); break;
      case Qt::Key_Down: along = d.y(), across = d.x(); break;
      case Qt::Key_Up: along = -d.y(), across = d.x(); break;
      default: return nullptr;
    }
    if (along <= 1) continue;
    const double score = along + 2 * std::abs(across);
    if (score < bestScore) bestScore = score, best = other;
  }
  return best;
}

void showInScrollArea(QWidget* tile) {
  for (QWidget* w = tile->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      area->ensureWidgetVisible(tile, 8, 8);
      return;
    }
}

class TileKeys : public QObject {
 public:
  TileKeys(QWidget* tile, std::function<void()> open) : QObject(tile), mTile(tile), mOpen(std::move(open)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != mTile) return false;
    if (event->type() == QEvent::FocusIn) {
      showInScrollArea(mTile);
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier)) return false;
    switch (key->key()) {
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (key->isAutoRepeat() || !openable(mTile)) return true;
        // Opened once the key's own handling is done: opening may take the tile away.
        QTimer::singleShot(0, mTile, [open = mOpen] {
          if (open) open();
        });
        return true;
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (QWidget* next = nextTile(mTile, key->key())) next->setFocus(Qt::TabFocusReason);
        return true;
      default: return false;
    }
  }

 private:
  QWidget* mTile;
  std::function<void()> mOpen;
};

}  // namespace

void install(QWidget* tile, std::function<void()> open) {
  tile->setProperty(kTile, true);
  tile->installEventFilter(new TileKeys(tile, std::move(open)));
  accessible_roles::setRole(tile, QAccessible::Button);
  setOpenable(tile, true);
}

void setName(QWidget* tile, const QString& name) { tile->setAccessibleName(name); }

void setOpenable(QWidget* tile, bool can) {
  tile->setProperty(kOpenable, can);
  tile->setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus);
  if (!can && tile->hasFocus()) tile->clearFocus();
}

bool isTile(const QWidget* widget) { return widget->property(kTile).toBool(); }

}  // namespace keyboard_tile
