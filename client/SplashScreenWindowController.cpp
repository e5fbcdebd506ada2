#include "client/SplashScreenWindowController.h"

#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

SplashScreenWindowController::SplashScreenWindowController(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashScreen"));
  setFixedSize(480, 300);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SplashScreenWindowController::paintEvent(QPaintEvent*) {
  const Colors& colors = Colors::sharedInstance();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, colors.darkBlue);
  sky.setColorAt(1, colors.superBarMapsColor);
  p.fillRect(rect(), sky);
  // Contour lines of a hill, and a route over it.
  p.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
  for (int i = 0; i < 6; ++i) {
    const double inset = 30.0 * i;
    p.drawEllipse(QRectF(200 + inset, 120 + inset * 0.45, 360 - 2 * inset, 260 - inset * 0.9));
  }
  QPainterPath route;
  route.moveTo(40, 250);
  route.cubicTo(140, 200, 180, 270, 280, 210);
  route.cubicTo(340, 175, 380, 205, 440, 150);
  p.setPen(QPen(colors.orange, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(route);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.lightBlue);
  p.drawEllipse(QPointF(440, 150), 8, 8);
  // The mark and the name.
  p.setBrush(colors.lightBlue);
  p.drawEllipse(QPointF(60, 70), 22, 22);
  p.setBrush(colors.darkBlue);
  p.drawEllipse(QPointF(60, 70), 10, 10);
  p.setPen(Qt::white);
  QFont title = font();
  title.setPointSizeF(title.pointSizeF() * 2.0);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRectF(96, 40, width() - 110, 60), Qt::AlignVCenter | Qt::AlignLeft,
             localizedString(QStringLiteral("DodozeOstrel")));
  QFont small = font();
  p.setFont(small);
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(QRectF(24, height() - 40, width() - 48, 24), Qt::AlignLeft | Qt::AlignVCenter,
             localizedString(QStringLiteral("SplashStarting")));
}
