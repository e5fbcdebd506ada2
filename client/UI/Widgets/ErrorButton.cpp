#include "client/UI/Widgets/ErrorButton.h"

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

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
  mPopover->move(x, below.y());
  mPopover->show();
  // It closes from the next turn on: the key or click that asked for it (a Return that ends a
  // field's editing, a click that moves the focus away) is still on its way through the widgets.
  QTimer::singleShot(0, this, [this] {
    if (isPopoverVisible()) qApp->installEventFilter(this);
  });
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
