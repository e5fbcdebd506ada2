#include "service/pellamService/app/TrayIcons.h"

#include "core/util/AppIcons.h"
#include "platform/Dispatch.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int kFrames = 12;
constexpr int kSizes[] = {16, 22, 32, 44, 64};

// One picture at one size: a rounded watch face with a ring; `arcFrame` >= 0 adds the bright
// arc of that animation frame. Drawn in an image (in the format a transparent pixmap paints
// in), so that any thread can draw it.
QImage draw(int size, const QColor& face, const QColor& ring, int arcFrame) {
  QImage pixmap(size, size, QImage::Format_ARGB32_Premultiplied);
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

// The named picture at every size.
QList<QImage> drawAll(const QString& name) {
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
  QList<QImage> images;
  for (int size : kSizes) images << draw(size, face, ring, frame);
  return images;
}

QIcon make(const QString& name, const QList<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  // At rest the item shows the program's own status-area icon where the desktop's theme has it.
  if (name == QLatin1String("status_icon_black")) return AppIcons::symbolicIcon(icon);
  return icon;
}

// A picture handed to another thread to draw. Whoever needs it first while it still waits in
// the queue draws it itself (the queue's threads may be busy); one being drawn is waited for.
struct Ahead {
  enum class State { Queued, Drawing, Done, Taken };
  std::mutex mutex;
  std::condition_variable done;
  State state = State::Queued;
  QList<QImage> images;
};

std::mutex gMutex;
QHash<QString, std::shared_ptr<Ahead>>& drawingAhead() {
  static auto* pending = new QHash<QString, std::shared_ptr<Ahead>>;
  return *pending;
}

QList<QImage> takeAhead(const QString& name, const std::shared_ptr<Ahead>& ahead) {
  if (ahead) {
    std::unique_lock lock(ahead->mutex);
    if (ahead->state != Ahead::State::Queued) {
      ahead->done.wait(lock, [&] { return ahead->state == Ahead::State::Done; });
      return ahead->images;
    }
    ahead->state = Ahead::State::Taken;
  }
  return drawAll(name);
}

}  // namespace

QString TrayIcons::animationFrameName(int frame) { return QStringLiteral("status_icon_ani_%1").arg(frame); }

void TrayIcons::drawAhead(const QString& name) {
  auto ahead = std::make_shared<Ahead>();
  {
    std::lock_guard lock(gMutex);
    if (drawingAhead().contains(name)) return;
    drawingAhead().insert(name, ahead);
  }
  platform::dispatchGlobal([ahead, name] {
    {
      std::lock_guard lock(ahead->mutex);
      if (ahead->state != Ahead::State::Queued) return;
      ahead->state = Ahead::State::Drawing;
    }
    QList<QImage> images = drawAll(name);
    {
      std::lock_guard lock(ahead->mutex);
      ahead->images = std::move(images);
      ahead->state = Ahead::State::Done;
    }
    ahead->done.notify_all();
  });
}

QIcon TrayIcons::named(const QString& name) {
  static QHash<QString, QIcon>* cache = new QHash<QString, QIcon>;  // pictures live as long as the program
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard lock(gMutex);
    auto it = cache->constFind(name);
    if (it != cache->cend()) return *it;
    ahead = drawingAhead().take(name);
  }
  const QIcon icon = make(name, takeAhead(name, ahead));
  std::lock_guard lock(gMutex);
  return *cache->insert(name, icon);
}
