#include "client/UI/Widgets/SpaceMeter.h"

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Colors.h"

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

MultipleTypeSpaceMeter::MultipleTypeSpaceMeter(QWidget* parent, std::optional<bool> rightToLeft)
    : QWidget(parent), mRightToLeft(rightToLeft.value_or(QGuiApplication::layoutDirection() == Qt::RightToLeft)) {
  setObjectName(QStringLiteral("MultipleTypeSpaceMeter"));
  setMinimumHeight(12);
  // A screen reader reads the gauge as a progress bar: the share of the space in use.
  accessible_roles::setRole(this, QAccessible::ProgressBar);
  setProperty("value", 0.0);
}

void MultipleTypeSpaceMeter::setTotalSize(quint64 totalSize, const QList<QPair<quint64, QColor>>& widthsToColors) {
  if (totalSize == 0) return;
  const double barWidth = width();
  QList<float> widths;
  QList<QColor> colors;
  quint64 used = 0;
  for (const auto& [size, colour] : widthsToColors) {
    widths << float(double(size) / double(totalSize) * barWidth);
    colors << colour;
    used += size;
  }
  setProperty("value", std::min(100.0, double(used) / double(totalSize) * 100.0));
  mWidths = widths;
  mColors = colors;
  update();
}

QList<QRectF> MultipleTypeSpaceMeter::segmentRects() const {
  QList<QRectF> rects;
  double x = mRightToLeft ? width() : 0.0;
  for (float w : mWidths) {
    if (mRightToLeft) x -= w;
    rects << QRectF(x, 0, w, height());
    if (!mRightToLeft) x += w;
  }
  return rects;
}

void MultipleTypeSpaceMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Colors::sharedInstance().customMediumGrey);
  const QList<QRectF> rects = segmentRects();
  for (qsizetype i = 0; i < rects.size(); ++i) p.fillRect(rects.at(i), mColors.at(i));
}
