#include "client/UI/Util/OstrelImages.h"

#include "client/UI/Util/MakerRegistry.h"
#include "client/Util/Colors.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <functional>

namespace ostrel_images {
namespace {

using Painter = std::function<void(QPainter&, const QRectF&)>;

struct Entry {
  QSize size;
  Painter paint;
};

void circleIcon(QPainter& p, const QRectF& r, const QColor& ring) {
  p.setPen(QPen(ring, r.width() * 0.1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(r.adjusted(r.width() * 0.08, r.height() * 0.08, -r.width() * 0.08, -r.height() * 0.08));
}

void errorIcon(QPainter& p, const QRectF& r) {
  circleIcon(p, r, Qt::white);
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = r.center();
  const double d = r.width() * 0.17;
  p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
  p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
}

void warningIcon(QPainter& p, const QRectF& r) {
  QPainterPath triangle;
  triangle.moveTo(r.center().x(), r.top() + r.height() * 0.1);
  triangle.lineTo(r.right() - r.width() * 0.06, r.bottom() - r.height() * 0.1);
  triangle.lineTo(r.left() + r.width() * 0.06, r.bottom() - r.height() * 0.1);
  triangle.closeSubpath();
  p.setPen(QPen(Qt::white, r.width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(triangle);
  p.setPen(QPen(Qt::white, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap));
  const double x = r.center().x();
  p.drawLine(QPointF(x, r.top() + r.height() * 0.38), QPointF(x, r.top() + r.height() * 0.6));
  p.drawPoint(QPointF(x, r.top() + r.height() * 0.75));
}

void infoIcon(QPainter& p, const QRectF& r) {
  circleIcon(p, r, Qt::white);
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
  const double x = r.center().x();
  p.drawPoint(QPointF(x, r.top() + r.height() * 0.3));
  p.drawLine(QPointF(x, r.top() + r.height() * 0.46), QPointF(x, r.top() + r.height() * 0.72));
}

void checkIcon(QPainter& p, const QRectF& r) {
  circleIcon(p, r, Qt::white);
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPainterPath tick = pathThrough(r, {{0.3, 0.52}, {0.45, 0.67}, {0.72, 0.36}});
  p.drawPath(tick);
}

void cartIcon(QPainter& p, const QRectF& r) {
  p.setPen(QPen(Qt::white, r.width() * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double w = r.width(), h = r.height();
  const QPainterPath basket =
      pathThrough(r, {{0.08, 0.2}, {0.25, 0.2}, {0.35, 0.62}, {0.82, 0.62}, {0.9, 0.32}, {0.28, 0.32}});
  p.drawPath(basket);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(r.left() + w * 0.4, r.top() + h * 0.8), w * 0.05, w * 0.05);
  p.drawEllipse(QPointF(r.left() + w * 0.76, r.top() + h * 0.8), w * 0.05, w * 0.05);
}

void dot(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15));
}

void sdCard(QPainter& p, const QRectF& r) {
  const Colors& colors = Colors::sharedInstance();
  const double w = r.width(), h = r.height();
  const QPainterPath card = pathThrough(r, {{0.22, 0.08}, {0.66, 0.08}, {0.8, 0.22}, {0.8, 0.92}, {0.22, 0.92}}, true);
  // The card is a thing: its light grey on every palette (the palette's grey drew it dark grey on
  // a dark window), with an outline in the text colour where the window is light.
  p.setPen(QPen(Colors::asText(colors.darkGrey), w * 0.02));
  p.setBrush(QColor(204, 204, 204));
  p.drawPath(card);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.darkBlue);
  for (int i = 0; i < 4; ++i)
    p.drawRect(QRectF(r.left() + w * (0.3 + i * 0.12), r.top() + h * 0.15, w * 0.07, h * 0.2));
}

void homeIcon(QPainter& p, const QRectF& r, const QColor& colour) {
  const QPainterPath house = pathThrough(r,
                                         {{0.5, 0.12},
                                          {0.9, 0.5},
                                          {0.78, 0.5},
                                          {0.78, 0.88},
                                          {0.58, 0.88},
                                          {0.58, 0.64},
                                          {0.42, 0.64},
                                          {0.42, 0.88},
                                          {0.22, 0.88},
                                          {0.22, 0.5},
                                          {0.1, 0.5}},
                                         true);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(house);
}

void backIcon(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(QPen(colour, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath chevron;
  chevron.moveTo(r.left() + r.width() * 0.62, r.top() + r.height() * 0.2);
  chevron.lineTo(r.left() + r.width() * 0.35, r.center().y());
  chevron.lineTo(r.left() + r.width() * 0.62, r.bottom() - r.height() * 0.2);
  p.drawPath(chevron);
}

void closeIcon(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(QPen(colour, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = r.center();
  const double d = r.width() * 0.25;
  p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
  p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
}

void progressCircle(QPainter& p, const QRectF& r, const QColor& fill, bool check) {
  p.setPen(QPen(Qt::white, r.width() * 0.08));
  p.setBrush(fill);
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  if (!check) return;
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPainterPath tick = pathThrough(r, {{0.28, 0.52}, {0.44, 0.68}, {0.72, 0.36}});
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

// A skipped step: the pending circle crossed by a dash.
void skippedCircle(QPainter& p, const QRectF& r, const QColor& fill) {
  progressCircle(p, r, fill, false);
  p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.left() + r.width() * 0.3, r.center().y()), QPointF(r.left() + r.width() * 0.7, r.center().y()));
}

void externalLink(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(QPen(colour, r.width() * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double w = r.width(), h = r.height();
  const QPainterPath box = pathThrough(r, {{0.45, 0.2}, {0.15, 0.2}, {0.15, 0.85}, {0.8, 0.85}, {0.8, 0.55}});
  p.drawPath(box);
  p.drawLine(QPointF(r.left() + w * 0.45, r.top() + h * 0.55), QPointF(r.left() + w * 0.88, r.top() + h * 0.12));
  p.drawLine(QPointF(r.left() + w * 0.6, r.top() + h * 0.12), QPointF(r.left() + w * 0.88, r.top() + h * 0.12));
  p.drawLine(QPointF(r.left() + w * 0.88, r.top() + h * 0.12), QPointF(r.left() + w * 0.88, r.top() + h * 0.4));
}

const QHash<QString, Entry>& table() {
  static const QHash<QString, Entry> entries = [] {
    const Colors& colors = Colors::sharedInstance();
    QHash<QString, Entry> t;
    t.insert(QStringLiteral("Ostrel_Hub_Icon_Error_White"), {QSize(20, 20), errorIcon});
    t.insert(QStringLiteral("Ostrel_Hub_Icon_Warning_White"), {QSize(20, 20), warningIcon});
    t.insert(QStringLiteral("Ostrel_Notification_Icon_Info"), {QSize(20, 20), infoIcon});
    t.insert(QStringLiteral("Ostrel_Notification_Icon_Check"), {QSize(20, 20), checkIcon});
    t.insert(QStringLiteral("Ostrel_Notification_Icon_Cart"), {QSize(20, 20), cartIcon});
    t.insert(QStringLiteral("Ostrel_Connected_Green_Circle"),
             {QSize(10, 10), [&colors](QPainter& p, const QRectF& r) { dot(p, r, colors.green); }});
    t.insert(QStringLiteral("Ostrel_Disconnected_Gray_Circle"),
             {QSize(10, 10), [&colors](QPainter& p, const QRectF& r) { dot(p, r, colors.mediumGrey); }});
    t.insert(QStringLiteral("Ostrel_Icon_SD_Card"), {QSize(48, 48), sdCard});
    // The cards of the install-location choices: a full-size card, and a micro card drawn
    // smaller in the same frame.
    t.insert(QStringLiteral("Ostrel_Icon_Space_SD_Card"), {QSize(64, 64), sdCard});
    t.insert(QStringLiteral("Ostrel_Icon_Space_Micro_SD_Card"),
             {QSize(64, 64), [](QPainter& p, const QRectF& r) {
                sdCard(p, r.adjusted(r.width() * 0.2, r.height() * 0.3, -r.width() * 0.2, -r.height() * 0.1));
              }});
    t.insert(QStringLiteral("Ostrel_Progress_Grey_Circle"),
             {QSize(22, 22), [&colors](QPainter& p, const QRectF& r) { progressCircle(p, r, colors.grey, false); }});
    t.insert(QStringLiteral("Ostrel_Progress_Blue_Circle"), {QSize(22, 22), [&colors](QPainter& p, const QRectF& r) {
                                                               progressCircle(p, r, colors.buttonBlue, false);
                                                             }});
    t.insert(QStringLiteral("Ostrel_Progress_Green_Check"),
             {QSize(22, 22), [&colors](QPainter& p, const QRectF& r) { progressCircle(p, r, colors.green, true); }});
    t.insert(QStringLiteral("Ostrel_Progress_Grey_Skipped"),
             {QSize(22, 22), [&colors](QPainter& p, const QRectF& r) { skippedCircle(p, r, colors.darkGrey); }});
    t.insert(QStringLiteral("Ostrel_External_Link_Icon_Normal"),
             {QSize(12, 12), [&colors](QPainter& p, const QRectF& r) { externalLink(p, r, colors.buttonBlue); }});
    t.insert(QStringLiteral("Ostrel_External_Link_Icon_Hover"),
             {QSize(12, 12), [&colors](QPainter& p, const QRectF& r) { externalLink(p, r, colors.blue); }});
    t.insert(QStringLiteral("Ostrel_External_Link_Icon_Pressed"),
             {QSize(12, 12), [&colors](QPainter& p, const QRectF& r) { externalLink(p, r, colors.red); }});
    const struct {
      const char* base;
      QSize size;
      void (*draw)(QPainter&, const QRectF&, const QColor&);
    } families[] = {{"Ostrel_Home", QSize(24, 24), homeIcon},
                    {"Ostrel_Back", QSize(16, 16), backIcon},
                    {"Ostrel_Close", QSize(12, 12), closeIcon}};
    for (const auto& f : families) {
      const auto draw = f.draw;
      const QString base = QString::fromLatin1(f.base);
      t.insert(base + QStringLiteral("_Normal"),
               {f.size, [draw](QPainter& p, const QRectF& r) { draw(p, r, Qt::white); }});
      t.insert(base + QStringLiteral("_Highlight"),
               {f.size, [draw, &colors](QPainter& p, const QRectF& r) { draw(p, r, colors.lightBlue); }});
      t.insert(base + QStringLiteral("_Disabled"),
               {f.size, [draw, &colors](QPainter& p, const QRectF& r) { draw(p, r, colors.mediumGrey); }});
    }
    return t;
  }();
  return entries;
}

QHash<QString, Entry>& registered() {
  static QHash<QString, Entry> entries;
  return entries;
}

const Entry* find(const QString& name) {
  const auto it = table().constFind(name);
  if (it != table().constEnd()) return &*it;
  const auto other = registered().constFind(name);
  return other == registered().constEnd() ? nullptr : &*other;
}

}  // namespace

void registerImage(const QString& name, const QSize& size, ImagePainter paint) {
  if (table().contains(name) || registered().contains(name)) return maker_registry::refuse("image", name);
  registered().insert(name, {size, std::move(paint)});
}

bool hasImage(const QString& name) { return find(name) != nullptr; }

QPointF at(const QRectF& r, double x, double y) { return {r.left() + r.width() * x, r.top() + r.height() * y}; }

QPainterPath pathThrough(const QRectF& r, std::initializer_list<QPointF> points, bool closed) {
  QPainterPath path;
  for (const QPointF& point : points) {
    const QPointF there = at(r, point.x(), point.y());
    if (path.elementCount() == 0) path.moveTo(there);
    else path.lineTo(there);
  }
  if (closed) path.closeSubpath();
  return path;
}

QPixmap image(const QString& name, const QSize& size) {
  const Entry* it = find(name);
  if (!it) return {};
  const QSize target = size.isEmpty() ? it->size : size;
  // A name keeps its drawing, so each image is drawn once for each size.
  const QString key = QStringLiteral("ostrel_images:%1:%2x%3").arg(name).arg(target.width()).arg(target.height());
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap(target * 2);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  it->paint(p, QRectF(QPointF(0, 0), QSizeF(target)));
  p.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QStringList family(const QString& normalName) {
  static const QString normal = QStringLiteral("_Normal");
  if (!normalName.contains(normal)) return {normalName};
  QString highlight = normalName, disabled = normalName;
  highlight.replace(normal, QStringLiteral("_Highlight"));
  disabled.replace(normal, QStringLiteral("_Disabled"));
  return {normalName, highlight, disabled};
}

}  // namespace ostrel_images
