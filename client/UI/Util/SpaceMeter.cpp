#include "client/UI/Util/SpaceMeter.h"

#include "client/UI/Shared/Colors.h"

#include <QGuiApplication>
#include <QPainter>

MultipleTypeSpaceMeter::MultipleTypeSpaceMeter(QWidget* parent, std::optional<bool> rightToLeft)
    : QWidget(parent), mRightToLeft(rightToLeft.value_or(QGuiApplication::layoutDirection() == Qt::RightToLeft)) {
  setObjectName(QStringLiteral("MultipleTypeSpaceMeter"));
  setMinimumHeight(12);
}

void MultipleTypeSpaceMeter::setTotalSize(quint64 totalSize, const QList<QPair<quint64, QColor>>& widthsToColors) {
  if (totalSize == 0) return;
  const double barWidth = width();
  QList<float> widths;
  QList<QColor> colors;
  for (const auto& [size, colour] : widthsToColors) {
    widths << float(double(size) / double(totalSize) * barWidth);
    colors << colour;
  }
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
