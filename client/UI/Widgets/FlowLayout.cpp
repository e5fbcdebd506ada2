#include "client/UI/Widgets/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), mSpacing(spacing) {}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { mItems.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= mItems.size()) return nullptr;
  return mItems.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : mItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = area.x(), y = area.y(), lineHeight = 0;
  for (QLayoutItem* item : mItems) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    int nextX = x + hint.width() + mSpacing;
    if (nextX - mSpacing > area.right() + 1 && lineHeight > 0) {
      x = area.x();
      y += lineHeight + mSpacing;
      nextX = x + hint.width() + mSpacing;
      lineHeight = 0;
    }
    if (!testOnly) {
      QRect place(QPoint(x, y), hint);
      // Mirrored inside the area: the first item sits at the right edge.
      if (rightToLeft) place.moveLeft(area.x() + area.right() - place.right());
      item->setGeometry(place);
    }
    x = nextX;
    lineHeight = qMax(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y() + m.bottom();
}
