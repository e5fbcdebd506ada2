#pragma once
// What a window looks like once drawn, checked on its picture: every text stands out from what it
// is drawn on (nothing dark on dark or light on light), no text is cut by its widget, and every
// picture of a label is drawn for the screen's pixel density (never a smaller one blown up).
// One line per fault, with the widget's path.

#include <QImage>
#include <QStringList>

class QWidget;

namespace drawn_look {

// `picture`: the window grabbed as it is shown (at its device pixel ratio).
QStringList faults(const QWidget* window, const QImage& picture);

// The contrast of two colours as the accessibility guidelines count it: 1 (the same) to 21.
double contrast(const QColor& a, const QColor& b);

}  // namespace drawn_look
