#include "client/UI/Widgets/RefreshSpinner.h"

#include "client/Util/Colors.h"

#include <QPainter>
#include <QPainterPath>

RefreshSpinner::RefreshSpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  mTimer.setInterval(50);
  connect(&mTimer, &QTimer::timeout, this, [this] {
    mAngle = (mAngle + 30) % 360;
    update();
  });
}

void RefreshSpinner::startAnimation() { mTimer.start(); }

void RefreshSpinner::stopAnimation() {
  mTimer.stop();
  mAngle = 0;
  update();
}

void RefreshSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
  p.translate(r.center());
  p.rotate(mAngle);
  p.translate(-r.center());
  QPen pen(Colors::sharedInstance().buttonBlue, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawArc(r, 60 * 16, 290 * 16);
  // The arrow head at the arc's start.
  const QPointF tip(r.center().x() + r.width() / 2.0 * 0.5, r.top() - 0.5);
  QPainterPath head;
  head.moveTo(tip + QPointF(-3.0, -2.5));
  head.lineTo(tip + QPointF(1.0, 0.5));
  head.lineTo(tip + QPointF(-3.0, 3.0));
  p.drawPath(head);
}
