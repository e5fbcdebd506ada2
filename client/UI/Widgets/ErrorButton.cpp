#include "client/UI/Widgets/ErrorButton.h"

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

ErrorButton::ErrorButton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("errorButton"));
  setFixedSize(18, 18);
  setCursor(Qt::PointingHandCursor);
  // Space or Return shows the error as a click does; a screen reader reads the error itself, as
  // an alert about the field beside it (no button: there is nothing the mark does to the form).
  keyboard_tile::install(this, [this] { showPopover(); });
  accessible_roles::setRole(this, QAccessible::AlertMessage);
  keyboard_tile::setName(this, localizedString(QStringLiteral("Error")));
  // A window that never takes the keyboard: what the user types goes on into the form. It closes
  // at the next click or key anywhere in the application, as a popup would.
  mPopover = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  mPopover->setAttribute(Qt::WA_ShowWithoutActivating);
  mPopover->setObjectName(QStringLiteral("popover"));
  mPopover->setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(mPopover);
  layout->setContentsMargins(margin_set::kCompact);
  mLabel = new QLabel(mPopover);
  mLabel->setObjectName(QStringLiteral("label"));
  mLabel->setTextFormat(Qt::PlainText);
  mLabel->setWordWrap(true);
  mLabel->setFixedWidth(kPopoverTextWidth);
  layout->addWidget(mLabel);
}

ErrorButton::~ErrorButton() {
  qApp->removeEventFilter(this);
  if (mPopover) mPopover->close();
}

void ErrorButton::setErrorText(const QString& text) {
  mErrorText = text;
  mLabel->setText(text);
  keyboard_tile::setName(this, text.isEmpty() ? localizedString(QStringLiteral("Error")) : text);
}

void ErrorButton::showPopover() {
  if (!window() || !window()->isVisible() || !isVisible()) return;
  mPopover->adjustSize();
  // Under the button, and inside the button's window where it fits there.
  const QPoint below = mapToGlobal(QPoint(width() / 2 - mPopover->width() / 2, height() + 2));
  const QRect area(window()->mapToGlobal(QPoint(0, 0)), window()->size());
  const int x = std::max(area.left(), std::min(below.x(), area.right() + 1 - mPopover->width()));
  mPopover->move(x, freeTop(QRect(QPoint(x, below.y()), mPopover->size()), area));
  mPopover->show();
  // It closes from the next turn on: the key or click that asked for it (a Return that ends a
  // field's editing, a click that moves the focus away) is still on its way through the widgets.
  QTimer::singleShot(0, this, [this] {
    if (isPopoverVisible()) qApp->installEventFilter(this);
  });
}

int ErrorButton::freeTop(QRect balloon, const QRect& area) const {
  // The window's controls and texts in screen coordinates: the balloon covers none of them.
  QList<QRect> taken;
  for (QWidget* widget : window()->findChildren<QWidget*>()) {
    if (widget == this || !widget->isVisible() || widget->window() != window()) continue;
    if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLineEdit*>(widget) &&
        !qobject_cast<QComboBox*>(widget) && !qobject_cast<QLabel*>(widget))
      continue;
    taken << QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  }
  const auto firstCovered = [&](const QRect& where) -> std::optional<QRect> {
    for (const QRect& control : std::as_const(taken))
      if (control.intersects(where)) return control;
    return std::nullopt;
  };
  // Down past what it would cover, in the window where there is room there; else up past what it
  // would cover above the button; else under the window's last control it would cover, past the
  // window's edge where need be.
  QRect down = balloon;
  for (std::optional<QRect> covered = firstCovered(down); covered; covered = firstCovered(down))
    down.moveTop(covered->bottom() + 3);
  if (down.bottom() <= area.bottom()) return down.top();
  QRect up = balloon;
  up.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 3);
  for (std::optional<QRect> covered = firstCovered(up); covered && up.top() >= area.top(); covered = firstCovered(up))
    up.moveBottom(covered->top() - 3);
  if (up.top() >= area.top() && !firstCovered(up)) return up.top();
  return down.top();
}

bool ErrorButton::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::WindowDeactivate:
      if (mPopover && mPopover->isVisible() && watched != this) hidePopover();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
      // Its window dragged by the title bar (which gives the application no click), resized or
      // closed: the balloon would stand where the button no longer is.
      if (watched == window()) hidePopover();
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void ErrorButton::hidePopover() {
  qApp->removeEventFilter(this);
  if (mPopover) mPopover->hide();
}

bool ErrorButton::isPopoverVisible() const { return mPopover && mPopover->isVisible(); }

void ErrorButton::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (!visible) hidePopover();
}

void ErrorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Colors::sharedInstance().red);
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  const double x = width() / 2.0;
  p.drawLine(QPointF(x, height() * 0.25), QPointF(x, height() * 0.58));
  p.drawPoint(QPointF(x, height() * 0.76));
}

void ErrorButton::mousePressEvent(QMouseEvent* event) {
  showPopover();
  event->accept();
}
