#pragma once
// How a device's space is used: one bar split into coloured segments, one per kind of content,
// the free rest in light grey. Widths are computed when the sizes are set, not when drawn; the
// first segment sits at the leading edge (the right one in a right-to-left layout).

#include <QColor>
#include <QList>
#include <QPair>
#include <QWidget>
#include <optional>

class MultipleTypeSpaceMeter : public QWidget {
  Q_OBJECT

 public:
  // `rightToLeft`: unset takes the application's layout direction.
  explicit MultipleTypeSpaceMeter(QWidget* parent = nullptr, std::optional<bool> rightToLeft = std::nullopt);

  // Sizes in any unit the total shares; a total of 0 keeps the previous segments.
  void setTotalSize(quint64 totalSize, const QList<QPair<quint64, QColor>>& widthsToColors);
  const QList<float>& widths() const { return mWidths; }
  const QList<QColor>& colors() const { return mColors; }
  // The segments' rectangles as drawn.
  QList<QRectF> segmentRects() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<float> mWidths;
  QList<QColor> mColors;
  bool mRightToLeft = false;
};
