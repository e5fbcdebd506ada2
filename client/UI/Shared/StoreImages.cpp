#include "client/UI/Shared/StoreImages.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using ostrel_images::registerImage;

void ring(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(QPen(colour, r.width() * 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(r.adjusted(r.width() * 0.08, r.height() * 0.08, -r.width() * 0.08, -r.height() * 0.08));
}

void disc(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06));
}

// An arrow down onto a tray: send to the device.
void download(QPainter& p, const QRectF& r, const QColor& colour) {
  ring(p, r, colour);
  const double w = r.width(), h = r.height();
  p.setPen(QPen(colour, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double x = r.left() + w * 0.5;
  p.drawLine(QPointF(x, r.top() + h * 0.26), QPointF(x, r.top() + h * 0.6));
  p.drawPolyline(QPolygonF({QPointF(r.left() + w * 0.36, r.top() + h * 0.47), QPointF(x, r.top() + h * 0.61),
                            QPointF(r.left() + w * 0.64, r.top() + h * 0.47)}));
  p.drawLine(QPointF(r.left() + w * 0.34, r.top() + h * 0.73), QPointF(r.left() + w * 0.66, r.top() + h * 0.73));
}

// A minus in a ring: remove from the device.
void remove(QPainter& p, const QRectF& r, const QColor& colour) {
  ring(p, r, colour);
  p.setPen(QPen(colour, r.width() * 0.1, Qt::SolidLine, Qt::RoundCap));
  const double y = r.center().y();
  p.drawLine(QPointF(r.left() + r.width() * 0.32, y), QPointF(r.right() - r.width() * 0.32, y));
}

void tick(QPainter& p, const QRectF& r, const QColor& colour) {
  disc(p, r, colour);
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.29, r.top() + r.height() * 0.52),
                            QPointF(r.left() + r.width() * 0.44, r.top() + r.height() * 0.67),
                            QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.36)}));
}

void cross(QPainter& p, const QRectF& r, const QColor& colour) {
  disc(p, r, colour);
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = r.center();
  const double d = r.width() * 0.17;
  p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
  p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
}

void info(QPainter& p, const QRectF& r, const QColor& colour) {
  ring(p, r, colour);
  p.setPen(QPen(colour, r.width() * 0.1, Qt::SolidLine, Qt::RoundCap));
  const double x = r.center().x();
  p.drawPoint(QPointF(x, r.top() + r.height() * 0.3));
  p.drawLine(QPointF(x, r.top() + r.height() * 0.46), QPointF(x, r.top() + r.height() * 0.72));
}

// A loudspeaker with one wave: hear a preview.
void preview(QPainter& p, const QRectF& r, const QColor& colour) {
  const double w = r.width(), h = r.height();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(
      QPolygonF({QPointF(r.left() + w * 0.14, r.top() + h * 0.38), QPointF(r.left() + w * 0.3, r.top() + h * 0.38),
                 QPointF(r.left() + w * 0.52, r.top() + h * 0.18), QPointF(r.left() + w * 0.52, r.top() + h * 0.82),
                 QPointF(r.left() + w * 0.3, r.top() + h * 0.62), QPointF(r.left() + w * 0.14, r.top() + h * 0.62)}));
  p.setPen(QPen(colour, w * 0.08, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(r.left() + w * 0.42, r.top() + h * 0.3, w * 0.3, h * 0.4), -60 * 16, 120 * 16);
  p.drawArc(QRectF(r.left() + w * 0.36, r.top() + h * 0.16, w * 0.5, h * 0.68), -60 * 16, 120 * 16);
}

// A cog: the app's settings.
void cog(QPainter& p, const QRectF& r, const QColor& colour) {
  const QPointF c = r.center();
  const double w = r.width();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(c);
    p.rotate(i * 45.0);
    p.drawRoundedRect(QRectF(-w * 0.08, -w * 0.46, w * 0.16, w * 0.2), w * 0.03, w * 0.03);
    p.restore();
  }
  p.setPen(QPen(colour, w * 0.14));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, w * 0.22, w * 0.22);
}

// A tick on a tag: the app came with the device.
void builtIn(QPainter& p, const QRectF& r, const QColor& colour) {
  const double w = r.width(), h = r.height();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(r.left() + w * 0.12, r.top() + h * 0.22, w * 0.76, h * 0.56), w * 0.12, w * 0.12);
  p.setPen(QPen(Qt::white, w * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(
      QPolygonF({QPointF(r.left() + w * 0.33, r.top() + h * 0.5), QPointF(r.left() + w * 0.45, r.top() + h * 0.62),
                 QPointF(r.left() + w * 0.67, r.top() + h * 0.38)}));
}

// The maker's triangle on a rounded tile: an app without an icon of its own.
void triangle(QPainter& p, const QRectF& r, const Colors& colors) {
  const double w = r.width(), h = r.height();
  p.setPen(Qt::NoPen);
  p.setBrush(colors.darkBlue);
  p.drawRoundedRect(r.adjusted(w * 0.04, h * 0.04, -w * 0.04, -h * 0.04), w * 0.2, w * 0.2);
  p.setBrush(colors.buttonBlue);
  p.drawPolygon(
      QPolygonF({QPointF(r.left() + w * 0.5, r.top() + h * 0.2), QPointF(r.left() + w * 0.8, r.top() + h * 0.74),
                 QPointF(r.left() + w * 0.2, r.top() + h * 0.74)}));
  p.setBrush(colors.darkBlue);
  p.drawPolygon(
      QPolygonF({QPointF(r.left() + w * 0.5, r.top() + h * 0.42), QPointF(r.left() + w * 0.63, r.top() + h * 0.66),
                 QPointF(r.left() + w * 0.37, r.top() + h * 0.66)}));
}

}  // namespace

void registerStoreImages() {
  static bool done = false;
  if (done) return;
  done = true;
  const Colors& colors = Colors::sharedInstance();
  const QSize button(28, 28);
  registerImage(QStringLiteral("Ostrel_Icon_Download_Normal"), button,
                [&colors](QPainter& p, const QRectF& r) { download(p, r, colors.buttonBlue); });
  registerImage(QStringLiteral("Ostrel_Icon_Download_Disabled"), button,
                [&colors](QPainter& p, const QRectF& r) { download(p, r, colors.mediumGrey); });
  registerImage(QStringLiteral("Ostrel_Icon_Remove_Normal"), button,
                [&colors](QPainter& p, const QRectF& r) { remove(p, r, colors.buttonRed); });
  registerImage(QStringLiteral("Ostrel_Icon_Remove_Disabled"), button,
                [&colors](QPainter& p, const QRectF& r) { remove(p, r, colors.mediumGrey); });
  registerImage(QStringLiteral("Ostrel_Icon_Install_Complete"), QSize(18, 18),
                [&colors](QPainter& p, const QRectF& r) { tick(p, r, colors.green); });
  registerImage(QStringLiteral("Ostrel_Icon_Install_Failed"), QSize(18, 18),
                [&colors](QPainter& p, const QRectF& r) { cross(p, r, colors.red); });
  registerImage(QStringLiteral("Ostrel_Icon_Info"), QSize(22, 22),
                [&colors](QPainter& p, const QRectF& r) { info(p, r, colors.darkGrey); });
  registerImage(QStringLiteral("Ostrel_Icon_Preview"), QSize(22, 22),
                [&colors](QPainter& p, const QRectF& r) { preview(p, r, colors.darkGrey); });
  registerImage(QStringLiteral("Ostrel_Icon_Settings"), QSize(22, 22),
                [&colors](QPainter& p, const QRectF& r) { cog(p, r, colors.darkGrey); });
  registerImage(QStringLiteral("Ostrel_Icon_Built_In"), QSize(16, 16),
                [&colors](QPainter& p, const QRectF& r) { builtIn(p, r, colors.mediumBlue); });
  registerImage(QStringLiteral("Ostrel_Icon_Dodoze_Triangle"), QSize(96, 96),
                [&colors](QPainter& p, const QRectF& r) { triangle(p, r, colors); });
}
