#include "client/UI/Widgets/ErrorButton.h"

#include "client/UI/Colors.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ErrorButton::ErrorButton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("errorButton"));
  setFixedSize(18, 18);
  setCursor(Qt::PointingHandCursor);
  mPopover = new QFrame(this, Qt::Popup);
  mPopover->setObjectName(QStringLiteral("popover"));
  mPopover->setFrameShape(QFrame::Box);
  auto* layout = new QVBoxLayout(mPopover);
  layout->setContentsMargins(10, 8, 10, 8);
  mLabel = new QLabel(mPopover);
  mLabel->setObjectName(QStringLiteral("label"));
  mLabel->setTextFormat(Qt::PlainText);
  mLabel->setWordWrap(true);
  mLabel->setFixedWidth(kPopoverTextWidth);
  layout->addWidget(mLabel);
}

ErrorButton::~ErrorButton() {
  if (mPopover) mPopover->close();
}

void ErrorButton::setErrorText(const QString& text) {
  mErrorText = text;
  mLabel->setText(text);
}

void ErrorButton::showPopover() {
  if (!window() || !window()->isVisible() || !isVisible()) return;
  mPopover->adjustSize();
  mPopover->move(mapToGlobal(QPoint(width() / 2 - mPopover->width() / 2, height() + 2)));
  mPopover->show();
}

bool ErrorButton::isPopoverVisible() const { return mPopover && mPopover->isVisible(); }

void ErrorButton::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (!visible && mPopover) mPopover->hide();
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
