#pragma once
// The small turning arrow of the queue pod's retry view, drawn by the program: it turns while
// animating and rests as a refresh symbol otherwise.

#include <QTimer>
#include <QWidget>

class RefreshSpinner : public QWidget {
  Q_OBJECT

 public:
  explicit RefreshSpinner(QWidget* parent = nullptr);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return mTimer.isActive(); }
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer mTimer;
  int mAngle = 0;
};
