#include "client/UI/Manage/WifiClock.h"

#include "client/Util/UIConstants.h"

#include <QTimer>

WifiClock WifiClock::standard() {
  WifiClock clock;
  clock.now = [] { return UIConstants::now(); };
  clock.after = [](QObject* context, double seconds, std::function<void()> block) {
    QTimer::singleShot(UIConstants::scaledMilliseconds(seconds), context, std::move(block));
  };
  return clock;
}
