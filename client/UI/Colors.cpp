#include "client/UI/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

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
