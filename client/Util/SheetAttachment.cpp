#include "client/Util/SheetAttachment.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {

// Places a sheet over the middle of its parent's window as it is first shown (where nothing
// placed it yet, the desktop would put it at the screen's corner), inside the screen.
class CentreOverParent final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* sheet = static_cast<QWidget*>(watched);
    if (const QWidget* parent = sheet->parentWidget()) {
      const QRect over = parent->window()->frameGeometry();
      QPoint at = over.center() - QPoint(sheet->width() / 2, sheet->height() / 2);
      if (const QScreen* screen = parent->window()->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - sheet->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - sheet->height())));
      }
      sheet->move(at);
    }
    watched->removeEventFilter(this);
    deleteLater();
    return false;
  }
};

// Where nothing placed the dialog yet, it goes over the middle of its parent's window.
void centreOverParentWhenShown(QDialog* dialog) {
  if (dialog->parentWidget() && !dialog->isVisible()) dialog->installEventFilter(new CentreOverParent(dialog));
}

}  // namespace

namespace {
QPointer<QWidget>& namedProgramWindow() {
  static QPointer<QWidget> window;
  return window;
}
}  // namespace

void setProgramWindow(QWidget* window) { namedProgramWindow() = window; }

QWidget* programWindow() {
  if (QWidget* window = namedProgramWindow(); window && window->isVisible()) return window;
  return QApplication::activeWindow();
}

void ownByProgramWindow(QDialog* dialog) {
  if (!dialog || dialog->parentWidget()) return;
  QWidget* owner = programWindow();
  if (!owner || owner == dialog) return;
  dialog->setParent(owner, (dialog->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  centreOverParentWhenShown(dialog);
}

void attachSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) {
  // The desktop has no sheets: the sheet is a dialog of the parent's window, shown over it and
  // without a taskbar entry of its own. (A sheet's type laid over a dialog's makes a drawer, which
  // the desktop takes for a window of its own.)
  const Qt::WindowFlags flags = (sheet->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog;
  if (parent && sheet->parentWidget() != parent->window()) sheet->setParent(parent->window(), flags);
  else if (sheet->windowType() != Qt::Dialog) sheet->setWindowFlags(flags);
  centreOverParentWhenShown(sheet);
  sheet->setWindowModality(Qt::WindowModal);
  QObject::connect(
      sheet, &QDialog::finished, sheet,
      [ended = std::move(ended)](int code) {
        if (ended) ended(code);
      },
      Qt::SingleShotConnection);
}
