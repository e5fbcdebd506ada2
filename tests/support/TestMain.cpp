// Main of the Qt-based test programs: every test process gets its own empty home, so the
// XDG folders, user defaults and logs of one test never meet another's.

#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#ifdef OSTREL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  ostrel::test::TestHome home;  // before the application object, which reads the environment
  // Without a display (CI, test discovery) the programs' windows and tray draw offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The web engine refuses to run as root with its sandbox; tests (and the programs they start)
  // run as root on CI, so the sandbox is off there (the programs turn it off as root too, with a
  // warning, before their first web page).
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#ifdef OSTREL_TEST_WEB
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("ostrel-tests"));
  return RUN_ALL_TESTS();
}
