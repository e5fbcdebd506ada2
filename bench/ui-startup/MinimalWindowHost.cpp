// The peer of the launch benchmark: a minimal Qt Widgets program that shows one main window of
// the user interface's size with one line of text (so it loads fonts, as every real window
// does) and prints "SHOWN" when the window has been drawn for the first time.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>

namespace {
class Window final : public QMainWindow {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint && !mSaid) {
      mSaid = true;
      std::printf("SHOWN\n");
      std::fflush(stdout);
    }
    return QMainWindow::event(event);
  }

 private:
  bool mSaid = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
  window.resize(1000, 700);
  window.show();
  return QApplication::exec();
}
