#pragma once
// An on/off switch: a rounded track with a knob that sits right when on. It is a checkable
// button, so it takes the keyboard and tells its clicks like one; a disabled switch is drawn
// faded and ignores clicks.

#include <QAbstractButton>

class SwitchButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit SwitchButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
