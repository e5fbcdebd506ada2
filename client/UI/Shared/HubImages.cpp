#include "client/UI/Shared/HubImages.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using ostrel_images::registerImage;

void disc(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
}

QPen whitePen(const QRectF& r, double width = 0.12) {
  return QPen(Qt::white, r.width() * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void checkBadge(QPainter& p, const QRectF& r) {
  disc(p, r, Colors::sharedInstance().green);
  p.setPen(whitePen(r));
  const QPainterPath tick = ostrel_images::pathThrough(r, {{0.28, 0.52}, {0.44, 0.68}, {0.72, 0.36}});
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

void errorBadge(QPainter& p, const QRectF& r) {
  disc(p, r, Colors::sharedInstance().red);
  p.setPen(whitePen(r));
  const QPointF c = r.center();
  const double d = r.width() * 0.17;
  p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
  p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
}

void warningBadge(QPainter& p, const QRectF& r) {
  disc(p, r, Colors::sharedInstance().orange);
  p.setPen(whitePen(r));
  const double x = r.center().x();
  p.drawLine(QPointF(x, r.top() + r.height() * 0.25), QPointF(x, r.top() + r.height() * 0.56));
  p.drawPoint(QPointF(x, r.top() + r.height() * 0.74));
}

void refreshBadge(QPainter& p, const QRectF& r, const QColor& colour) {
  disc(p, r, colour);
  p.setPen(whitePen(r, 0.1));
  p.setBrush(Qt::NoBrush);
  const QRectF arc = r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25);
  p.drawArc(arc, 30 * 16, 140 * 16);
  p.drawArc(arc, 210 * 16, 140 * 16);
}

void lockBadge(QPainter& p, const QRectF& r) {
  disc(p, r, Colors::sharedInstance().darkGrey);
  p.setPen(whitePen(r, 0.08));
  p.setBrush(Qt::NoBrush);
  const double w = r.width(), h = r.height();
  p.drawArc(QRectF(r.left() + w * 0.36, r.top() + h * 0.2, w * 0.28, h * 0.3), 0, 180 * 16);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r.left() + w * 0.3, r.top() + h * 0.42, w * 0.4, h * 0.32), 2, 2);
}

void boat(QPainter& p, const QRectF& r) {
  const QColor blue = Colors::sharedInstance().blue;
  const QPainterPath hull = ostrel_images::pathThrough(r, {{0.1, 0.62}, {0.9, 0.62}, {0.75, 0.8}, {0.25, 0.8}}, true);
  const QPainterPath sail = ostrel_images::pathThrough(r, {{0.5, 0.12}, {0.5, 0.56}, {0.2, 0.56}}, true);
  const QPainterPath jib = ostrel_images::pathThrough(r, {{0.55, 0.2}, {0.55, 0.56}, {0.8, 0.56}}, true);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawPath(hull);
  p.drawPath(sail);
  p.setBrush(blue.lighter(130));
  p.drawPath(jib);
}

void device(QPainter& p, const QRectF& r) {
  const Colors& colors = Colors::sharedInstance();
  const QRectF body = r.adjusted(r.width() * 0.22, r.height() * 0.08, -r.width() * 0.22, -r.height() * 0.08);
  p.setPen(QPen(colors.almostBlack, r.width() * 0.03));
  p.setBrush(colors.darkGrey);
  p.drawRoundedRect(body, r.width() * 0.08, r.width() * 0.08);
  p.setBrush(colors.lightBlue);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(body.adjusted(body.width() * 0.12, body.height() * 0.1, -body.width() * 0.12, -body.height() * 0.3),
                    3, 3);
  p.setBrush(colors.grey);
  p.drawEllipse(QPointF(body.center().x(), body.bottom() - body.height() * 0.14), body.width() * 0.1,
                body.width() * 0.1);
}

// A marine device of no picture of its own: a chart plotter, wide, its screen showing water and
// a coast, its keys beside the screen.
void marineDevice(QPainter& p, const QRectF& r) {
  const Colors& colors = Colors::sharedInstance();
  const QRectF body = r.adjusted(r.width() * 0.06, r.height() * 0.24, -r.width() * 0.06, -r.height() * 0.24);
  p.setPen(QPen(colors.almostBlack, r.width() * 0.03));
  p.setBrush(colors.darkGrey);
  p.drawRoundedRect(body, r.width() * 0.06, r.width() * 0.06);
  const QRectF screen =
      body.adjusted(body.width() * 0.06, body.height() * 0.12, -body.width() * 0.3, -body.height() * 0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.lightBlue);
  p.drawRoundedRect(screen, 2, 2);
  p.setBrush(colors.grey);
  p.drawPath(ostrel_images::pathThrough(screen, {{0.0, 0.0}, {0.45, 0.0}, {0.3, 0.35}, {0.4, 0.7}, {0.0, 1.0}}, true));
  for (int key = 0; key < 3; ++key)
    p.drawEllipse(QPointF(body.right() - body.width() * 0.13, body.top() + body.height() * (0.27 + 0.23 * key)),
                  body.width() * 0.045, body.width() * 0.045);
}

void plus(QPainter& p, const QRectF& r, const QColor& colour) {
  p.setPen(QPen(colour, r.width() * 0.06));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(r.adjusted(r.width() * 0.08, r.height() * 0.08, -r.width() * 0.08, -r.height() * 0.08));
  p.setPen(QPen(colour, r.width() * 0.08, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = r.center();
  const double d = r.width() * 0.22;
  p.drawLine(c + QPointF(-d, 0), c + QPointF(d, 0));
  p.drawLine(c + QPointF(0, -d), c + QPointF(0, d));
}

// A pod icon: a glyph in the pod's colour.
void podGlyph(QPainter& p, const QRectF& r, const QColor& colour, char glyph) {
  const double w = r.width(), h = r.height();
  p.setPen(QPen(colour, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case 'm':  // music: a note
      p.drawLine(QPointF(r.left() + w * 0.62, r.top() + h * 0.18), QPointF(r.left() + w * 0.62, r.top() + h * 0.7));
      p.drawLine(QPointF(r.left() + w * 0.62, r.top() + h * 0.18), QPointF(r.left() + w * 0.8, r.top() + h * 0.28));
      p.setBrush(colour);
      p.drawEllipse(QPointF(r.left() + w * 0.5, r.top() + h * 0.72), w * 0.13, h * 0.1);
      break;
    case 'a':  // apps: four tiles
      for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(
            QRectF(r.left() + w * (0.2 + 0.32 * (i % 2)), r.top() + h * (0.2 + 0.32 * (i / 2)), w * 0.26, h * 0.26), 3,
            3);
      break;
    case 't':  // tools: a wrench-like bar with a ring
      p.drawLine(QPointF(r.left() + w * 0.25, r.top() + h * 0.75), QPointF(r.left() + w * 0.6, r.top() + h * 0.4));
      p.drawEllipse(QPointF(r.left() + w * 0.66, r.top() + h * 0.34), w * 0.14, h * 0.14);
      break;
    case 's':  // sound: a speaker
      p.drawRect(QRectF(r.left() + w * 0.2, r.top() + h * 0.4, w * 0.14, h * 0.2));
      p.drawLine(QPointF(r.left() + w * 0.34, r.top() + h * 0.4), QPointF(r.left() + w * 0.52, r.top() + h * 0.24));
      p.drawLine(QPointF(r.left() + w * 0.34, r.top() + h * 0.6), QPointF(r.left() + w * 0.52, r.top() + h * 0.76));
      p.drawLine(QPointF(r.left() + w * 0.52, r.top() + h * 0.24), QPointF(r.left() + w * 0.52, r.top() + h * 0.76));
      p.drawArc(QRectF(r.left() + w * 0.45, r.top() + h * 0.3, w * 0.3, h * 0.4), -60 * 16, 120 * 16);
      break;
    case 'c':  // cart
      p.drawLine(QPointF(r.left() + w * 0.15, r.top() + h * 0.25), QPointF(r.left() + w * 0.28, r.top() + h * 0.25));
      p.drawPolygon(QPolygonF(
          {QPointF(r.left() + w * 0.28, r.top() + h * 0.32), QPointF(r.left() + w * 0.82, r.top() + h * 0.32),
           QPointF(r.left() + w * 0.74, r.top() + h * 0.6), QPointF(r.left() + w * 0.34, r.top() + h * 0.6)}));
      p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + h * 0.76), w * 0.06, h * 0.06);
      p.drawEllipse(QPointF(r.left() + w * 0.7, r.top() + h * 0.76), w * 0.06, h * 0.06);
      break;
    case 'p':  // plane
      p.drawLine(QPointF(r.left() + w * 0.5, r.top() + h * 0.15), QPointF(r.left() + w * 0.5, r.top() + h * 0.85));
      p.drawLine(QPointF(r.left() + w * 0.15, r.top() + h * 0.52), QPointF(r.left() + w * 0.85, r.top() + h * 0.52));
      p.drawLine(QPointF(r.left() + w * 0.35, r.top() + h * 0.82), QPointF(r.left() + w * 0.65, r.top() + h * 0.82));
      break;
    case 'k':  // fitness service: a pulse line
      p.drawPolyline(QPolygonF(
          {QPointF(r.left() + w * 0.12, r.top() + h * 0.55), QPointF(r.left() + w * 0.35, r.top() + h * 0.55),
           QPointF(r.left() + w * 0.45, r.top() + h * 0.25), QPointF(r.left() + w * 0.58, r.top() + h * 0.8),
           QPointF(r.left() + w * 0.68, r.top() + h * 0.5), QPointF(r.left() + w * 0.88, r.top() + h * 0.5)}));
      break;
    case 'g':  // camera editor: a camera
      p.drawRoundedRect(QRectF(r.left() + w * 0.15, r.top() + h * 0.3, w * 0.7, h * 0.45), 4, 4);
      p.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.52), w * 0.13, h * 0.13);
      break;
    case 'h':  // dog collar: a ring with a tag
      p.drawEllipse(QRectF(r.left() + w * 0.2, r.top() + h * 0.2, w * 0.6, h * 0.4));
      p.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.75), w * 0.08, h * 0.08);
      break;
    case 'r':  // charts: a folded map
      p.drawPolygon(QPolygonF(
          {QPointF(r.left() + w * 0.15, r.top() + h * 0.25), QPointF(r.left() + w * 0.38, r.top() + h * 0.18),
           QPointF(r.left() + w * 0.62, r.top() + h * 0.25), QPointF(r.left() + w * 0.85, r.top() + h * 0.18),
           QPointF(r.left() + w * 0.85, r.top() + h * 0.75), QPointF(r.left() + w * 0.62, r.top() + h * 0.82),
           QPointF(r.left() + w * 0.38, r.top() + h * 0.75), QPointF(r.left() + w * 0.15, r.top() + h * 0.82)}));
      break;
    case 'v':  // garage: a car seen from the side
      p.drawPolyline(QPolygonF(
          {QPointF(r.left() + w * 0.12, r.top() + h * 0.64), QPointF(r.left() + w * 0.12, r.top() + h * 0.5),
           QPointF(r.left() + w * 0.3, r.top() + h * 0.46), QPointF(r.left() + w * 0.4, r.top() + h * 0.3),
           QPointF(r.left() + w * 0.66, r.top() + h * 0.3), QPointF(r.left() + w * 0.78, r.top() + h * 0.46),
           QPointF(r.left() + w * 0.88, r.top() + h * 0.5), QPointF(r.left() + w * 0.88, r.top() + h * 0.64)}));
      p.drawEllipse(QPointF(r.left() + w * 0.3, r.top() + h * 0.68), w * 0.08, h * 0.08);
      p.drawEllipse(QPointF(r.left() + w * 0.7, r.top() + h * 0.68), w * 0.08, h * 0.08);
      break;
    default: plus(p, r, colour);
  }
}

}  // namespace

void registerHubImages() {
  static bool done = false;
  if (done) return;
  done = true;
  const Colors& colors = Colors::sharedInstance();
  registerImage(QStringLiteral("Ostrel_Hub_Icon_Number"), QSize(28, 28),
                [&colors](QPainter& p, const QRectF& r) { disc(p, r, colors.buttonBlue); });
  registerImage(QStringLiteral("Ostrel_Hub_Icon_Check"), QSize(28, 28), checkBadge);
  registerImage(QStringLiteral("Ostrel_Hub_Icon_Warning"), QSize(28, 28), warningBadge);
  registerImage(QStringLiteral("Ostrel_Hub_Icon_Error"), QSize(28, 28), errorBadge);
  registerImage(QStringLiteral("Ostrel_Hub_Icon_Refresh.gif"), QSize(28, 28),
                [&colors](QPainter& p, const QRectF& r) { refreshBadge(p, r, colors.buttonBlue); });
  registerImage(QStringLiteral("Ostrel_Icon_Refresh_10.gif"), QSize(16, 16),
                [&colors](QPainter& p, const QRectF& r) { refreshBadge(p, r, Colors::asText(colors.darkGrey)); });
  registerImage(QStringLiteral("Ostrel_Icon_Refresh_10@2x.gif"), QSize(16, 16),
                [&colors](QPainter& p, const QRectF& r) { refreshBadge(p, r, Colors::asText(colors.darkGrey)); });
  registerImage(QStringLiteral("Ostrel_Hub_Icon_Lock"), QSize(28, 28), lockBadge);
  registerImage(QStringLiteral("Ostrel_MyBoat_Blue"), QSize(110, 110), boat);
  registerImage(QStringLiteral("Ostrel_Hub_Device_Generic"), QSize(110, 110), device);
  registerImage(QStringLiteral("Ostrel_Marine_Device_Generic"), QSize(110, 110), marineDevice);
  const struct {
    const char* base;
    char glyph;
  } pods[] = {{"Ostrel_Pod_Icon_Add", '+'},       {"Ostrel_Pod_Icon_Music", 'm'},     {"Ostrel_Pod_Icon_Zantrio", 'a'},
              {"Ostrel_Pod_Icon_Tools", 't'},     {"Ostrel_Pod_Icon_Pro_Sound", 's'}, {"Ostrel_Pod_Icon_Cart", 'c'},
              {"Ostrel_Pod_Icon_Plane", 'p'},     {"Ostrel_Pod_Icon_Kinexa", 'k'},    {"Ostrel_Pod_Icon_Galdor", 'g'},
              {"Ostrel_Pod_Icon_Houndlink", 'h'}, {"Ostrel_Pod_Icon_Charts", 'r'},    {"Ostrel_Pod_Icon_Garage", 'v'}};
  for (const auto& pod : pods) {
    const QString base = QString::fromLatin1(pod.base);
    const char glyph = pod.glyph;
    const struct {
      const char* state;
      QColor colour;
    } states[] = {{"_Normal", colors.buttonBlue}, {"_Highlight", colors.blue}, {"_Disabled", colors.mediumGrey}};
    for (const auto& state : states) {
      const QColor colour = state.colour;
      const auto paint = [colour, glyph](QPainter& p, const QRectF& r) { podGlyph(p, r, colour, glyph); };
      registerImage(base + QString::fromLatin1(state.state), QSize(48, 48), paint);
      registerImage(base + QString::fromLatin1(state.state) + QStringLiteral("_Mac"), QSize(48, 48), paint);
      registerImage(base + QString::fromLatin1(state.state) + QStringLiteral("_Smaller"), QSize(32, 32), paint);
    }
  }
}
