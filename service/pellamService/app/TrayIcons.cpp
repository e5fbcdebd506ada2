#include "service/pellamService/app/TrayIcons.h"

#include "core/util/AppIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <mutex>

namespace {

constexpr int kFrames = 12;

// One picture at one size: a rounded watch face with a ring; `arcFrame` >= 0 adds the bright
// arc of that animation frame.
QPixmap draw(int size, const QColor& face, const QColor& ring, int arcFrame) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 22.0;
  const QRectF outer(2 * unit, 2 * unit, 18 * unit, 18 * unit);
  // A light rim keeps the dark face visible on dark panels.
  painter.setPen(QPen(QColor(255, 255, 255, 200), 1.2 * unit));
  painter.setBrush(face);
  painter.drawEllipse(outer);
  painter.setPen(QPen(ring, 2.0 * unit, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  const QRectF inner = outer.adjusted(4 * unit, 4 * unit, -4 * unit, -4 * unit);
  if (arcFrame < 0) {
    painter.drawEllipse(inner);
    // Two hands.
    const QPointF centre = inner.center();
    painter.drawLine(centre, centre + QPointF(0, -3.5 * unit));
    painter.drawLine(centre, centre + QPointF(2.5 * unit, 0));
  } else {
    QColor dim = ring;
    dim.setAlpha(90);
    painter.setPen(QPen(dim, 2.0 * unit));
    painter.drawEllipse(inner);
    painter.setPen(QPen(ring, 2.4 * unit, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
    const int start = (90 - arcFrame * (360 / kFrames)) * 16;
    painter.drawArc(inner, start, -120 * 16);
  }
  return pixmap;
}

QIcon make(const QString& name) {
  QColor face(40, 40, 40);
  QColor ring(235, 235, 235);
  int frame = -1;
  if (name == QLatin1String("status_icon_white")) {
    face = QColor(245, 245, 245);
    ring = QColor(30, 30, 30);
  } else if (name.startsWith(QLatin1String("status_icon_ani_"))) {
    bool ok = false;
    const int n = name.mid(16).toInt(&ok);
    if (ok && n >= 0 && n < kFrames) frame = n;
  }
  QIcon icon;
  for (int size : {16, 22, 32, 44, 64}) icon.addPixmap(draw(size, face, ring, frame));
  // At rest the item shows the program's own status-area icon where the desktop's theme has it.
  if (name == QLatin1String("status_icon_black")) return AppIcons::symbolicIcon(icon);
  return icon;
}

}  // namespace

QString TrayIcons::animationFrameName(int frame) { return QStringLiteral("status_icon_ani_%1").arg(frame); }

QIcon TrayIcons::named(const QString& name) {
  static std::mutex mutex;
  static QHash<QString, QIcon>* cache = new QHash<QString, QIcon>;  // pictures live as long as the program
  std::lock_guard lock(mutex);
  auto it = cache->constFind(name);
  if (it != cache->cend()) return *it;
  QIcon icon = make(name);
  cache->insert(name, icon);
  return icon;
}
