#include "client/Util/DelayedDispatch.h"

#include "client/Util/UIConstants.h"

DelayedDispatch::DelayedDispatch(QObject* parent) : QObject(parent) {
  mTimer.setSingleShot(true);
  mTimer.setTimerType(Qt::PreciseTimer);  // a minimum display time is a minimum
  connect(&mTimer, &QTimer::timeout, this, &DelayedDispatch::dispatch);
}

void DelayedDispatch::startWithDelay(double seconds, std::function<void()> work) {
  mStarted = true;
  mWork = std::move(work);
  mTimer.stop();
  if (seconds <= 0) {
    dispatch();
    return;
  }
  mTimer.start(UIConstants::scaledMilliseconds(seconds));
}

void DelayedDispatch::dispatch() {
  mDispatched = true;
  if (mWork) {
    const auto work = mWork;  // the work may start this object again
    work();
  }
}

void DelayedDispatch::cancel() {
  mTimer.stop();
  mDispatched = false;
  mStarted = false;
}
