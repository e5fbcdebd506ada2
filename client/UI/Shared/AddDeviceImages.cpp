#include "client/UI/Shared/AddDeviceImages.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

using Painter = ostrel_images::ImagePainter;

const Colors& palette() { return Colors::sharedInstance(); }

using ostrel_images::at;
QRectF box(const QRectF& r, double x, double y, double w, double h) {
  return {r.left() + r.width() * x, r.top() + r.height() * y, r.width() * w, r.height() * h};
}
QPen outline(const QRectF& r, const QColor& colour, double width = 0.025) {
  return QPen(colour, std::max(1.0, r.width() * width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void laptop(QPainter& p, const QRectF& r) {
  p.setPen(outline(r, palette().darkGrey));
  p.setBrush(palette().lightGrey);
  p.drawRoundedRect(box(r, 0.12, 0.18, 0.56, 0.42), 3, 3);
  p.setBrush(palette().lightBlue.lighter(150));
  p.drawRect(box(r, 0.16, 0.23, 0.48, 0.32));
  p.setBrush(palette().grey);
  const QPainterPath base = ostrel_images::pathThrough(r, {{0.04, 0.66}, {0.76, 0.66}, {0.7, 0.6}, {0.1, 0.6}}, true);
  p.drawPath(base);
}

void cableTo(QPainter& p, const QRectF& r, QPointF from, QPointF to) {
  p.setPen(outline(r, palette().almostBlack, 0.02));
  p.setBrush(Qt::NoBrush);
  QPainterPath cable;
  cable.moveTo(from);
  cable.cubicTo(QPointF(from.x() + r.width() * 0.1, from.y()), QPointF(to.x() - r.width() * 0.1, to.y()), to);
  p.drawPath(cable);
}

void plugHead(QPainter& p, const QRectF& r, QPointF tip) {
  p.setPen(outline(r, palette().darkGrey, 0.015));
  p.setBrush(palette().grey);
  p.drawRect(QRectF(tip.x(), tip.y() - r.height() * 0.025, r.width() * 0.06, r.height() * 0.05));
}

void antStick(QPainter& p, const QRectF& r, double x, double y, double scale = 1.0) {
  p.setPen(outline(r, palette().darkGrey, 0.015));
  p.setBrush(palette().grey);
  p.drawRect(box(r, x, y + 0.02 * scale, 0.06 * scale, 0.06 * scale));
  p.setBrush(palette().darkBlue);
  p.drawRoundedRect(box(r, x + 0.06 * scale, y, 0.14 * scale, 0.1 * scale), 3, 3);
  p.setPen(outline(r, Qt::white, 0.012));
  p.drawArc(box(r, x + 0.1 * scale, y + 0.025 * scale, 0.06 * scale, 0.05 * scale), -60 * 16, 120 * 16);
}

void sdCard(QPainter& p, const QRectF& r, double x, double y, double scale = 1.0) {
  const QPainterPath card = ostrel_images::pathThrough(r,
                                                       {{x, y},
                                                        {x + 0.09 * scale, y},
                                                        {x + 0.12 * scale, y + 0.04 * scale},
                                                        {x + 0.12 * scale, y + 0.18 * scale},
                                                        {x, y + 0.18 * scale}},
                                                       true);
  p.setPen(outline(r, palette().darkGrey, 0.012));
  p.setBrush(palette().darkBlue);
  p.drawPath(card);
  p.setBrush(palette().orange);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i)
    p.drawRect(box(r, x + (0.015 + i * 0.03) * scale, y + 0.02 * scale, 0.02 * scale, 0.04 * scale));
}

// A wrist device: a strap and a face; `round` for a watch, else a band.
void wristDevice(QPainter& p, const QRectF& r, bool round, const QColor& strap, const QColor& ring = {}) {
  p.setPen(Qt::NoPen);
  p.setBrush(strap);
  p.drawRoundedRect(box(r, 0.38, 0.04, 0.24, 0.92), r.width() * 0.06, r.width() * 0.06);
  p.setPen(outline(r, palette().almostBlack, 0.03));
  p.setBrush(palette().almostBlack);
  const QRectF face = round ? box(r, 0.26, 0.28, 0.48, 0.44) : box(r, 0.33, 0.3, 0.34, 0.4);
  if (round) p.drawEllipse(face);
  else p.drawRoundedRect(face, r.width() * 0.05, r.width() * 0.05);
  p.setPen(Qt::NoPen);
  p.setBrush(palette().lightBlue);
  const QRectF screen =
      face.adjusted(face.width() * 0.18, face.height() * 0.2, -face.width() * 0.18, -face.height() * 0.2);
  if (round) p.drawEllipse(screen);
  else p.drawRoundedRect(screen, 2, 2);
  if (ring.isValid()) {
    p.setPen(outline(r, ring, 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face.adjusted(-r.width() * 0.06, -r.width() * 0.06, r.width() * 0.06, r.width() * 0.06));
  }
}

// A hand-held device: a body with a screen, an antenna when `antenna`, landscape when `wide`.
void handheld(QPainter& p, const QRectF& r, bool antenna, bool wide, const QColor& body) {
  p.setPen(outline(r, palette().almostBlack, 0.03));
  p.setBrush(body);
  const QRectF shell = wide ? box(r, 0.1, 0.24, 0.8, 0.52) : box(r, 0.28, 0.16, 0.44, 0.74);
  p.drawRoundedRect(shell, r.width() * 0.06, r.width() * 0.06);
  if (antenna) p.drawRoundedRect(box(r, 0.56, 0.04, 0.08, 0.14), 2, 2);
  p.setBrush(palette().lightBlue.lighter(120));
  const QRectF screen = shell.adjusted(shell.width() * 0.1, shell.height() * 0.1, -shell.width() * 0.1,
                                       -shell.height() * (wide ? 0.1 : 0.38));
  p.drawRect(screen);
  // A route on the screen.
  p.setPen(outline(r, palette().red, 0.02));
  p.drawPolyline(QPolygonF({QPointF(screen.left() + screen.width() * 0.15, screen.bottom() - screen.height() * 0.2),
                            QPointF(screen.left() + screen.width() * 0.45, screen.top() + screen.height() * 0.5),
                            QPointF(screen.right() - screen.width() * 0.2, screen.top() + screen.height() * 0.25)}));
  if (!wide) {
    p.setPen(Qt::NoPen);
    p.setBrush(palette().grey);
    p.drawEllipse(QPointF(shell.center().x(), shell.bottom() - shell.height() * 0.2), shell.width() * 0.12,
                  shell.width() * 0.12);
  }
}

void scale(QPainter& p, const QRectF& r, bool button) {
  p.setPen(outline(r, palette().darkGrey, 0.03));
  p.setBrush(palette().lightGrey);
  p.drawRoundedRect(box(r, 0.1, 0.3, 0.8, 0.46), r.width() * 0.08, r.width() * 0.08);
  p.setBrush(palette().almostBlack);
  p.drawRoundedRect(box(r, 0.36, 0.38, 0.28, 0.12), 3, 3);
  if (button) {
    p.setPen(outline(r, palette().orange, 0.04));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box(r, 0.44, 0.56, 0.12, 0.12));
  }
}

void carDash(QPainter& p, const QRectF& r) {
  p.setPen(outline(r, palette().almostBlack, 0.03));
  p.setBrush(palette().darkGrey);
  QPainterPath dash;
  dash.moveTo(at(r, 0.04, 0.7));
  dash.cubicTo(at(r, 0.2, 0.3), at(r, 0.8, 0.3), at(r, 0.96, 0.7));
  dash.lineTo(at(r, 0.96, 0.86));
  dash.lineTo(at(r, 0.04, 0.86));
  dash.closeSubpath();
  p.drawPath(dash);
  p.setBrush(palette().lightBlue);
  p.drawRoundedRect(box(r, 0.3, 0.46, 0.4, 0.24), 3, 3);
}

void boat(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(palette().blue);
  const QPainterPath hull = ostrel_images::pathThrough(r, {{0.1, 0.62}, {0.9, 0.62}, {0.75, 0.8}, {0.25, 0.8}}, true);
  p.drawPath(hull);
  const QPainterPath sail = ostrel_images::pathThrough(r, {{0.5, 0.12}, {0.5, 0.56}, {0.2, 0.56}}, true);
  p.drawPath(sail);
}

// A band on the wrist with its screen's text running across (landscape) or along (portrait)
// the band.
void bandScreen(QPainter& p, const QRectF& r, bool portrait) {
  p.setPen(Qt::NoPen);
  p.setBrush(palette().darkBlue);
  p.drawRoundedRect(box(r, 0.04, 0.36, 0.92, 0.28), r.height() * 0.06, r.height() * 0.06);
  p.setPen(outline(r, palette().almostBlack, 0.03));
  p.setBrush(palette().almostBlack);
  const QRectF face = box(r, 0.3, 0.3, 0.4, 0.4);
  p.drawRoundedRect(face, r.width() * 0.05, r.width() * 0.05);
  p.setPen(outline(r, palette().lightBlue, 0.035));
  for (int i = 0; i < 3; ++i) {
    if (portrait) {
      const double x = 0.4 + i * 0.1;
      p.drawLine(at(r, x, 0.36), at(r, x, i == 1 ? 0.58 : 0.64));
    } else {
      const double y = 0.4 + i * 0.1;
      p.drawLine(at(r, 0.36, y), at(r, i == 1 ? 0.58 : 0.64, y));
    }
  }
}

void phone(QPainter& p, const QRectF& r) {
  p.setPen(outline(r, palette().almostBlack, 0.03));
  p.setBrush(palette().almostBlack);
  p.drawRoundedRect(box(r, 0.32, 0.1, 0.36, 0.8), r.width() * 0.05, r.width() * 0.05);
  p.setBrush(palette().blue);
  p.drawRect(box(r, 0.36, 0.18, 0.28, 0.6));
  p.setPen(outline(r, Qt::white, 0.03));
  p.drawPolyline(QPolygonF({at(r, 0.4, 0.5), at(r, 0.46, 0.5), at(r, 0.5, 0.38), at(r, 0.55, 0.6), at(r, 0.6, 0.48)}));
}

void router(QPainter& p, const QRectF& r) {
  p.setPen(outline(r, palette().darkGrey, 0.03));
  p.setBrush(palette().lightGrey);
  p.drawRoundedRect(box(r, 0.14, 0.52, 0.72, 0.22), 4, 4);
  p.drawLine(at(r, 0.26, 0.52), at(r, 0.22, 0.26));
  p.drawLine(at(r, 0.74, 0.52), at(r, 0.78, 0.26));
  p.setPen(Qt::NoPen);
  p.setBrush(palette().green);
  for (int i = 0; i < 3; ++i) p.drawEllipse(at(r, 0.3 + i * 0.1, 0.63), r.width() * 0.025, r.width() * 0.025);
  p.setPen(outline(r, palette().blue, 0.03));
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 2; ++i) p.drawArc(box(r, 0.5 - 0.1 * i, 0.22 - 0.06 * i, 0.2 * i, 0.2 * i), 45 * 16, 90 * 16);
}

void question(QPainter& p, const QRectF& r) {
  p.setPen(outline(r, palette().almostBlack, 0.03));
  p.setBrush(palette().grey);
  p.drawRoundedRect(box(r, 0.28, 0.16, 0.44, 0.74), r.width() * 0.06, r.width() * 0.06);
  p.setBrush(palette().lightBlue.lighter(120));
  p.drawRect(box(r, 0.32, 0.22, 0.36, 0.4));
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPixelSize(int(r.height() * 0.3));
  p.setFont(font);
  p.setPen(palette().darkBlue);
  p.drawText(box(r, 0.28, 0.2, 0.44, 0.4), Qt::AlignCenter, QStringLiteral("?"));
}

void communicator(QPainter& p, const QRectF& r) {
  handheld(p, r, true, false, palette().orange);
  p.setPen(outline(r, palette().almostBlack, 0.02));
  p.setBrush(Qt::NoBrush);
  p.drawArc(box(r, 0.66, 0.02, 0.2, 0.2), 0, 90 * 16);
  p.drawArc(box(r, 0.62, -0.02, 0.3, 0.3), 0, 90 * 16);
}

void usbSymbol(QPainter& p, const QRectF& r) {
  p.setPen(outline(r, palette().darkBlue, 0.05));
  p.setBrush(palette().darkBlue);
  p.drawLine(at(r, 0.5, 0.15), at(r, 0.5, 0.8));
  p.drawEllipse(at(r, 0.5, 0.82), r.width() * 0.07, r.width() * 0.07);
  p.drawLine(at(r, 0.5, 0.55), at(r, 0.3, 0.42));
  p.drawLine(at(r, 0.5, 0.65), at(r, 0.7, 0.5));
  p.drawEllipse(at(r, 0.3, 0.38), r.width() * 0.05, r.width() * 0.05);
  p.drawRect(box(r, 0.66, 0.42, 0.08, 0.08));
  const QPainterPath arrow = ostrel_images::pathThrough(r, {{0.5, 0.06}, {0.42, 0.18}, {0.58, 0.18}}, true);
  p.drawPath(arrow);
}

// A laptop with a cable from `kind` plugged in: 'u' a device cable, 'f' a flash drive, 's' an
// ANT stick, 'd' a card, 'a' card, cable and stick together.
void plugScene(QPainter& p, const QRectF& r, char kind) {
  laptop(p, r);
  const QPointF port = at(r, 0.76, 0.63);
  switch (kind) {
    case 'u':
      plugHead(p, r, port);
      cableTo(p, r, at(r, 0.82, 0.63), at(r, 0.96, 0.35));
      handheld(p, box(r, 0.8, 0.05, 0.22, 0.32), false, false, palette().grey);
      break;
    case 'f':
      p.setPen(outline(r, palette().darkGrey, 0.015));
      p.setBrush(palette().blue);
      p.drawRoundedRect(box(r, 0.78, 0.6, 0.16, 0.06), 2, 2);
      break;
    case 's': antStick(p, r, 0.76, 0.58); break;
    case 'd': sdCard(p, r, 0.8, 0.3); break;
    default:
      plugHead(p, r, port);
      cableTo(p, r, at(r, 0.82, 0.63), at(r, 0.96, 0.4));
      sdCard(p, r, 0.82, 0.08, 0.9);
      antStick(p, r, 0.76, 0.72, 0.9);
      break;
  }
}

struct Drawing {
  const char* name;
  QSize size;
  Painter paint;
};

QList<Drawing> drawings() {
  const Colors& c = palette();
  auto band = [](QColor strap, QColor ring = {}) {
    return [strap, ring](QPainter& p, const QRectF& r) { wristDevice(p, r, false, strap, ring); };
  };
  auto watch = [](QColor strap, QColor ring = {}) {
    return [strap, ring](QPainter& p, const QRectF& r) { wristDevice(p, r, true, strap, ring); };
  };
  const QSize family(96, 96);
  const QSize help(150, 150);
  return {
      // The families of the no-devices page.
      {"Ostrel_Add_Help_pnd", family,
       [](QPainter& p, const QRectF& r) { handheld(p, r, false, true, palette().darkGrey); }},
      {"Ostrel_Add_Help_spindra", family, watch(c.darkGrey)},
      {"Ostrel_Add_Help_outdoor", family,
       [](QPainter& p, const QRectF& r) { handheld(p, r, true, false, palette().orange); }},
      {"Ostrel_Add_Help_pellith", family,
       [](QPainter& p, const QRectF& r) { handheld(p, r, false, false, palette().darkBlue); }},
      {"Ostrel_Add_Help_aoem", family, carDash},
      {"Ostrel_Add_Help_Balvor_Device", family, [](QPainter& p, const QRectF& r) { scale(p, r, false); }},
      {"Ostrel_Add_Help_marine", family, boat},
      {"Ostrel_Add_Help_trunnel", family, band(c.blue)},
      {"Ostrel_Add_Help_Question_Device", family, question},
      {"Ostrel_Add_Help_trunnelactive", family, band(c.green)},
      {"Ostrel_Add_Help_trunnelfit", family, band(c.darkBlue)},
      {"Ostrel_Add_Help_trunnelmove", family, watch(c.blue)},
      {"Ostrel_Add_Help_trunnelmoveHR", family, watch(c.red)},
      {"Ostrel_Add_Help_trunnelsmart", family, band(c.almostBlack)},
      {"Ostrel_Add_Help_trunnelsport", family, watch(c.orange)},
      // The pictures of the help pages.
      {"Ostrel_Add_Help_USB_Plug", help, [](QPainter& p, const QRectF& r) { plugScene(p, r, 'u'); }},
      {"Ostrel_Add_Help_Flash_Plug", help, [](QPainter& p, const QRectF& r) { plugScene(p, r, 'f'); }},
      {"Ostrel_Add_Help_ANT_Stick_Plug", help, [](QPainter& p, const QRectF& r) { plugScene(p, r, 's'); }},
      {"Ostrel_Add_Help_ANT_Sticks", help,
       [](QPainter& p, const QRectF& r) {
         antStick(p, r, 0.2, 0.3, 2.0);
         antStick(p, r, 0.3, 0.6, 1.4);
       }},
      {"Ostrel_Add_Help_USB", help, usbSymbol},
      {"Ostrel_Add_Help_Balvor", help, [](QPainter& p, const QRectF& r) { scale(p, r, true); }},
      {"Ostrel_Default_Device_Drovas", help, communicator},
      {"Ostrel_Add_Help_trunnelfit_PAIR", help, band(c.darkBlue, c.blue)},
      {"Ostrel_Add_Help_trunnelfit4", help, band(c.darkBlue)},
      {"Ostrel_Add_Help_trunnelmove_Pair_OrangeCircle", help, watch(c.blue, c.orange)},
      {"Ostrel_Sync_Help_trunnelmove_Pair_OrangeCircle", help, watch(c.blue, c.orange)},
      {"Ostrel_Add_Help_Atlas_Router", help, router},
      {"Ostrel_Add_Help_Kinexa_Mobile", help, phone},
      // The search page's hints.
      {"Ostrel_Plug_Prompt_SD", QSize(220, 150), [](QPainter& p, const QRectF& r) { plugScene(p, r, 'd'); }},
      {"Ostrel_Plug_Prompt_SD_Ant_plug", QSize(220, 150), [](QPainter& p, const QRectF& r) { plugScene(p, r, 'a'); }},
      // The settings step's screen orientations.
      {"Ostrel_Add_Settings_Landscape", QSize(96, 96), [](QPainter& p, const QRectF& r) { bandScreen(p, r, false); }},
      {"Ostrel_Add_Settings_Portrait", QSize(96, 96), [](QPainter& p, const QRectF& r) { bandScreen(p, r, true); }},
      // The set-up tips.
      {"Ostrel_Setup_Tip_Wear", help, band(c.blue)},
      {"Ostrel_Setup_Tip_Sync", help, phone},
      {"Ostrel_Setup_Tip_Charge", help, [](QPainter& p, const QRectF& r) { plugScene(p, r, 'u'); }},
  };
}

}  // namespace

namespace add_device_images {

void registerImages() {
  static const bool done = [] {
    for (const Drawing& d : drawings()) ostrel_images::registerImage(QString::fromLatin1(d.name), d.size, d.paint);
    return true;
  }();
  (void)done;
}

QPixmap image(const QString& name) {
  registerImages();
  return ostrel_images::image(name);
}

QPixmap devicePicture(const QString& path, int height, qreal ratio) {
  if (path.isEmpty()) return {};
  QPixmap picture(path);
  if (picture.isNull()) return {};
  if (ratio <= 0) ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // A file with more pixels than the height needs is drawn with as many of them as the screen
  // has (a sharp picture on a screen of scale 2), never blown up.
  const qreal fileRatio = std::clamp(qreal(picture.height()) / height, 1.0, ratio);
  const int pixels = int(std::lround(height * fileRatio));
  if (picture.height() > pixels) picture = picture.scaledToHeight(pixels, Qt::SmoothTransformation);
  if (picture.height() > height) picture.setDevicePixelRatio(qreal(picture.height()) / height);
  return picture;
}

QPixmap devicePicture(const QString& path, const QSize& box, qreal ratio) {
  if (path.isEmpty()) return {};
  return fittedPicture(QPixmap(path), box, ratio);
}

QPixmap fittedPicture(QPixmap picture, const QSize& box, qreal ratio) {
  if (picture.isNull() || box.isEmpty()) return {};
  if (ratio <= 0) ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  const QSizeF points = QSizeF(picture.size()).scaled(QSizeF(box), Qt::KeepAspectRatio);
  // A smaller file fills the box at a ratio of 1, as it always has; a larger one keeps as many
  // of its pixels as the screen has.
  const qreal fileRatio = std::clamp(qreal(picture.width()) / points.width(), 1.0, std::max(ratio, 1.0));
  const QSize pixels = (points * fileRatio).toSize();
  if (picture.size() != pixels) picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  picture.setDevicePixelRatio(fileRatio);
  return picture;
}

QPixmap serviceImage(const QString& name, int height, qreal ratio) {
  return devicePicture(
      QDir(platform::Bundle::main().resourcePath()).filePath(QStringLiteral("DeviceImages/%1.png").arg(name)), height,
      ratio);
}

bool hasAnimation(const QString& name) { return QFileInfo::exists(scaleGifPath(name, 1.0)); }

}  // namespace add_device_images

// ---- The animation view

AnimatedImageView::AnimatedImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

AnimatedImageView::~AnimatedImageView() = default;

double AnimatedImageView::currentRatio() const {
  if (const QWindow* handle = window() ? window()->windowHandle() : nullptr)
    if (handle->screen()) return handle->screen()->devicePixelRatio();
  return qApp ? qApp->devicePixelRatio() : 1.0;
}

bool AnimatedImageView::setAnimationName(const QString& name) {
  if (!add_device_images::hasAnimation(name)) {
    DLOG_WARN("AnimatedImageView - no animation named {}", name);
    return false;
  }
  mName = name;
  load(currentRatio());
  return true;
}

void AnimatedImageView::setStill(const QPixmap& still) {
  if (mMovie) {
    mMovie->stop();
    mMovie->deleteLater();
    mMovie = nullptr;
  }
  mName.clear();
  mFile.clear();
  setPixmap(still);
}

void AnimatedImageView::load(double ratio) {
  if (mMovie) {
    mMovie->stop();
    mMovie->deleteLater();
    mMovie = nullptr;
  }
  mRatio = ratio;
  mFile = scaleGifPath(mName, ratio);
  auto* movie = new QMovie(mFile, QByteArray(), this);
  mMovie = movie;
  setMovie(movie);
  movie->start();
  ++mLoads;
}

void AnimatedImageView::screenRatioChanged(double ratio) {
  if (!mMovie || mName.isEmpty() || ratio == mRatio) return;
  load(ratio);
}

void AnimatedImageView::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  if (mWatchingScreen) return;
  QWindow* handle = window() ? window()->windowHandle() : nullptr;
  if (!handle) return;
  mWatchingScreen = true;
  connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
    if (screen) screenRatioChanged(screen->devicePixelRatio());
  });
  screenRatioChanged(currentRatio());
}
