#include "client/Util/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

const Colors& Colors::sharedInstance() {
  static const Colors palette;
  return palette;
}

Colors::Colors() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5) {
    followDarkPalette();
  }
}

namespace {

double luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QColor Colors::expiryColor(bool expired) { return asText(expired ? sharedInstance().red : sharedInstance().orange); }

QColor Colors::asText(const QColor& colour) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return colour;
  const QPalette palette = QGuiApplication::palette();
  const QColor window = palette.color(QPalette::Window);
  const QColor text = palette.color(QPalette::WindowText);
  constexpr double kLeast = 4.5;
  QColor out = colour;
  for (int step = 1; step <= 10 && contrast(out, window) < kLeast; ++step) {
    const float share = float(step) / 10.0f;
    out = QColor::fromRgbF(colour.redF() + (text.redF() - colour.redF()) * share,
                           colour.greenF() + (text.greenF() - colour.greenF()) * share,
                           colour.blueF() + (text.blueF() - colour.blueF()) * share);
  }
  return out;
}

QColor Colors::inkOn(const QColor& fill) {
  const Colors& colors = sharedInstance();
  return contrast(colors.almostBlack, fill) > contrast(colors.background, fill) ? colors.almostBlack
                                                                                : colors.background;
}

void Colors::followDarkPalette() {
  const QPalette palette = QGuiApplication::palette();
  const QColor window = palette.color(QPalette::Window);
  const QColor text = palette.color(QPalette::WindowText);
  // A grey of the light palette, from its background (253) to its texts (36): the same share of
  // the way from the desktop's window colour to its text colour.
  const auto neutral = [&](QColor& colour) {
    const double share = std::clamp((253.0 - colour.lightness()) / (253.0 - 36.0), 0.0, 1.0);
    colour = QColor::fromRgbF(float(window.redF() + (text.redF() - window.redF()) * share),
                              float(window.greenF() + (text.greenF() - window.greenF()) * share),
                              float(window.blueF() + (text.blueF() - window.blueF()) * share));
  };
  for (QColor* colour : {&almostBlack, &darkGrey, &grey, &mediumGrey, &customMediumGrey, &lightGrey, &background,
                         &controlBackground, &superBarAvailableColor})
    neutral(*colour);
}
