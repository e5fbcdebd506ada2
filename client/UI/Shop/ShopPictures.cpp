#include "client/UI/Shop/ShopPictures.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"
#include "core/Shared/Query/DeviceImageDownload.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace shop_pictures {

bool isAcceptableAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return url.isValid() && DeviceImageDownload::isAcceptableAddress(url);
}

void fetch(const QStringList& addresses, QObject* context, std::function<void(QList<QImage>)> done) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([addresses, guard, done = std::move(done)]() mutable {
    QList<QImage> images;
    for (const QString& address : addresses) {
      QImage image;
      if (isAcceptableAddress(address)) {
        Error error;
        if (const auto picture = DeviceImageDownload::fetch(QUrl(address), &error))
          image = QImage::fromData(picture->data);
        else DLOG_WARN("ShopPictures - no picture: {}", error.localizedDescription());
      }
      images << image;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, images = std::move(images), done = std::move(done)]() {
          if (guard) done(images);
        },
        Qt::QueuedConnection);
  });
}

namespace {

using ostrel_images::registerImage;

// The round ground a category's picture stands on.
void drawGround(QPainter& p, const QRectF& r, const QColor& ground) {
  const double w = r.width(), h = r.height();
  p.setPen(Qt::NoPen);
  p.setBrush(ground);
  p.drawEllipse(r.adjusted(w * 0.02, h * 0.02, -w * 0.02, -h * 0.02));
}

// A camera on a pole with its flash: the safety-camera category.
void safetyCamera(QPainter& p, const QRectF& r, const Colors& colors, const QColor& ground) {
  const double w = r.width(), h = r.height();
  drawGround(p, r, ground);
  p.setBrush(colors.darkGrey);
  p.drawRect(QRectF(r.left() + w * 0.47, r.top() + h * 0.5, w * 0.06, h * 0.36));
  QPainterPath body;
  body.addRoundedRect(QRectF(r.left() + w * 0.26, r.top() + h * 0.3, w * 0.42, h * 0.24), w * 0.04, w * 0.04);
  p.setBrush(colors.darkBlue);
  p.drawPath(body);
  p.setBrush(colors.blue);
  p.drawEllipse(QPointF(r.left() + w * 0.36, r.top() + h * 0.42), w * 0.07, w * 0.07);
  p.setBrush(colors.orange);
  p.drawPolygon(
      QPolygonF({QPointF(r.left() + w * 0.68, r.top() + h * 0.36), QPointF(r.left() + w * 0.84, r.top() + h * 0.26),
                 QPointF(r.left() + w * 0.84, r.top() + h * 0.58), QPointF(r.left() + w * 0.68, r.top() + h * 0.48)}));
}

// A road with cars in a queue: the traffic category.
void traffic(QPainter& p, const QRectF& r, const Colors& colors, const QColor& ground) {
  const double w = r.width(), h = r.height();
  drawGround(p, r, ground);
  p.setBrush(colors.darkGrey);
  p.drawPolygon(
      QPolygonF({QPointF(r.left() + w * 0.42, r.top() + h * 0.12), QPointF(r.left() + w * 0.58, r.top() + h * 0.12),
                 QPointF(r.left() + w * 0.8, r.top() + h * 0.9), QPointF(r.left() + w * 0.2, r.top() + h * 0.9)}));
  p.setPen(QPen(Qt::white, w * 0.02, Qt::DashLine));
  p.drawLine(QPointF(r.left() + w * 0.5, r.top() + h * 0.14), QPointF(r.left() + w * 0.5, r.top() + h * 0.88));
  p.setPen(Qt::NoPen);
  const QColor cars[] = {colors.red, colors.orange, colors.red};
  for (int i = 0; i < 3; ++i) {
    const double y = r.top() + h * (0.3 + 0.18 * i), half = w * (0.06 + 0.02 * i);
    p.setBrush(cars[i]);
    p.drawRoundedRect(QRectF(r.left() + w * 0.38 - half * 0.5, y, half * 1.4, h * 0.1), w * 0.02, w * 0.02);
  }
}

// A folded map with a route: the picture of a product without one of its own.
void mapArt(QPainter& p, const QRectF& r, const Colors& colors) {
  const double w = r.width(), h = r.height();
  p.fillRect(r, colors.controlBackground);
  const QRectF sheet = r.adjusted(w * 0.12, h * 0.16, -w * 0.12, -h * 0.16);
  const double third = sheet.width() / 3.0;
  const QColor panels[] = {colors.lightBlue, colors.musicColor, colors.widgetColor};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(panels[i]);
    const double skew = (i % 2 == 0) ? h * 0.04 : -h * 0.04;
    p.drawPolygon(QPolygonF({QPointF(sheet.left() + third * i, sheet.top() + (i % 2 ? h * 0.04 : 0)),
                             QPointF(sheet.left() + third * (i + 1), sheet.top() + skew + (i % 2 ? 0 : h * 0.04)),
                             QPointF(sheet.left() + third * (i + 1), sheet.bottom() + skew),
                             QPointF(sheet.left() + third * i, sheet.bottom() + (i % 2 ? h * 0.04 : 0))}));
  }
  p.setPen(QPen(colors.darkBlue, w * 0.025, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath route(QPointF(sheet.left() + third * 0.3, sheet.bottom() - h * 0.1));
  route.cubicTo(QPointF(sheet.left() + third, sheet.top()), QPointF(sheet.left() + third * 2, sheet.bottom()),
                QPointF(sheet.right() - third * 0.3, sheet.top() + h * 0.12));
  p.drawPath(route);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.red);
  p.drawEllipse(QPointF(sheet.right() - third * 0.3, sheet.top() + h * 0.12), w * 0.035, w * 0.035);
}

}  // namespace

void registerShopImages() {
  static bool done = false;
  if (done) return;
  done = true;
  const Colors& colors = Colors::sharedInstance();
  const QSize tile(96, 96);
  // The highlight looks (pointer over the tile) have a blue ground.
  const QColor highlight = colors.lightBlue.lighter(160);
  registerImage(QStringLiteral("Ostrel_Product_Page_Icon_Safety_Camera_Normal"), tile,
                [&colors](QPainter& p, const QRectF& r) { safetyCamera(p, r, colors, colors.lightGrey); });
  registerImage(QStringLiteral("Ostrel_Product_Page_Icon_Safety_Camera_Highlight"), tile,
                [&colors, highlight](QPainter& p, const QRectF& r) { safetyCamera(p, r, colors, highlight); });
  registerImage(QStringLiteral("Ostrel_Product_Page_Icon_Traffic_Normal"), tile,
                [&colors](QPainter& p, const QRectF& r) { traffic(p, r, colors, colors.lightGrey); });
  registerImage(QStringLiteral("Ostrel_Product_Page_Icon_Traffic_Highlight"), tile,
                [&colors, highlight](QPainter& p, const QRectF& r) { traffic(p, r, colors, highlight); });
  registerImage(QStringLiteral("Ostrel_Default_Map_Art"), QSize(160, 120),
                [&colors](QPainter& p, const QRectF& r) { mapArt(p, r, colors); });
}

}  // namespace shop_pictures
