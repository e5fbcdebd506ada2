#include "client/tests/harness/DrawnLook.h"

#include "client/tests/support/PageInspector.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace drawn_look {

namespace {

QString path(const QWidget* widget) {
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    if (w->isWindow()) break;
  }
  return parts.join(QLatin1Char('/'));
}

bool shown(const QWidget* widget, const QWidget* window) {
  return widget->isVisibleTo(window) && widget->width() > 0 && widget->height() > 0 &&
         !widget->visibleRegion().isEmpty();
}

// The text a widget draws, when it draws one.
QString textOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (!label->pixmap().isNull()) return {};
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
      QTextDocument document;
      document.setHtml(label->text());
      return document.toPlainText().trimmed();
    }
    return label->text().trimmed();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text().trimmed();
  return {};
}

// The part of the picture the widget covers.
QImage area(const QWidget* widget, const QWidget* window, const QImage& picture) {
  const qreal ratio = picture.devicePixelRatio();
  const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
  const QRect pixels(QPoint(int(place.x() * ratio), int(place.y() * ratio)),
                     QSize(int(place.width() * ratio), int(place.height() * ratio)));
  return picture.copy(pixels.intersected(picture.rect()));
}

// The text's contrast on what it is drawn on: the commonest colour of its area is the ground,
// the colour farthest from it the ink.
double inkContrast(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  QRgb ground = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), ground = it.key();
  double best = 1.0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, contrast(QColor(ground), QColor(it.key())));
  return best;
}

// The width the text needs on one line, and the room the widget gives it.
bool cut(const QWidget* widget, const QString& text) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->wordWrap()) return label->heightForWidth(label->width()) > label->height() + 1;
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const int indent = label->indent() > 0 ? label->indent() : 0;
    // A text of several lines needs the width of its widest.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    return widest > room.width() - indent + 1;
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))
      return button->sizeHint().width() > button->width() + 1;
    return button->fontMetrics().horizontalAdvance(text) > button->width();
  }
  return false;
}

}  // namespace

double contrast(const QColor& a, const QColor& b) { return page_inspector::contrast(a, b); }

QStringList faults(const QWidget* window, const QImage& picture) {
  QStringList out;
  const qreal ratio = picture.devicePixelRatio();
  for (const QWidget* widget : window->findChildren<const QWidget*>()) {
    if (!shown(widget, window)) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->pixmap().isNull()) {
      if (label->pixmap().devicePixelRatio() + 0.01 < ratio && !label->hasScaledContents())
        out << QStringLiteral("%1: a picture drawn for %2x shown at %3x")
                   .arg(path(widget))
                   .arg(label->pixmap().devicePixelRatio())
                   .arg(ratio);
      continue;
    }
    const QString text = textOf(widget);
    if (text.isEmpty() || !widget->isEnabled()) continue;
    // Two pixels of ink at least: a one-character text of a tiny widget says nothing of contrast.
    const QImage image = area(widget, window, picture);
    if (image.isNull()) continue;
    if (const double c = inkContrast(image); c < 2.5)
      out << QStringLiteral("%1: \"%2\" hardly stands out (contrast %3)")
                 .arg(path(widget), text.left(40))
                 .arg(c, 0, 'f', 2);
    if (cut(widget, text)) out << QStringLiteral("%1: \"%2\" is cut").arg(path(widget), text.left(40));
  }
  return out;
}

}  // namespace drawn_look
