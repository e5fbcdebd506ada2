#pragma once
// The window shown while the program waits for the service.

#include <QWidget>

class SplashScreenWindowController : public QWidget {
  Q_OBJECT

 public:
  explicit SplashScreenWindowController(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
