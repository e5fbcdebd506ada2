#pragma once
// A layout that places its widgets in rows, wrapping at the container's width: left to right, or
// right to left when the container is laid out right to left. The margins are taken as they are
// (the left margin is always on the left).

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 10);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return mItems.size(); }
  QLayoutItem* itemAt(int index) const override { return mItems.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
  QSize minimumSize() const override;
  QSize sizeHint() const override { return minimumSize(); }
  void setGeometry(const QRect& rect) override;

 private:
  int doLayout(const QRect& rect, bool testOnly) const;

  QList<QLayoutItem*> mItems;
  int mSpacing;
};
