// The user interface's start-up for the launch benchmark: the program's own application object
// and start-up against the running service, with the minimum-display times at 0. Prints "SHOWN"
// when the main window has been drawn for the first time, then stays idle.

#include "client/AppDelegate.h"
#include "client/OstrelApplication.h"
#include "client/UI/UIConstants.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QEvent>
#include <cstdio>

namespace {
// Says "SHOWN" at the first paint of the watched window.
class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !mSaid) {
      mSaid = true;
      std::printf("SHOWN\n");
      std::fflush(stdout);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool mSaid = false;
};
}  // namespace

int main(int argc, char** argv) {
  OstrelApplication app(argc, argv);
  QCoreApplication::setApplicationName(kClientApplicationName);
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationClientBundleId);
  UIConstants::setTimeScale(0);
  AppDelegate::Options options;
  options.launchService = [] { return false; };  // it runs already
  options.startNetworkTime = false;
  AppDelegate delegate(std::move(options));
  FirstPaint firstPaint;
  QObject::connect(&delegate, &AppDelegate::mainWindowOpened,
                   [&] { delegate.mainWindowController()->installEventFilter(&firstPaint); });
  delegate.applicationWillFinishLaunching();
  delegate.applicationDidFinishLaunching();
  QApplication::setQuitOnLastWindowClosed(false);
  return OstrelApplication::exec();
}
