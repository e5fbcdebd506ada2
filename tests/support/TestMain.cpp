// Main of the Qt-based test programs: every test process gets its own empty home, so the
// XDG folders, user defaults and logs of one test never meet another's.

#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  TestApplication app(argc, argv);
  TestApplication::setApplicationName(QStringLiteral("ostrel-tests"));
  return RUN_ALL_TESTS();
}
