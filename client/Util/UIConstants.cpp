#include "client/Util/UIConstants.h"

#include <QTimer>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
std::atomic<double> gTimeScale{1.0};
std::mutex gClockMutex;
std::function<double()> gClock;
}  // namespace

double UIConstants::timeScale() { return gTimeScale.load(); }

void UIConstants::setTimeScale(double scale) { gTimeScale.store(scale < 0 ? 0 : scale); }

int UIConstants::scaledMilliseconds(double seconds) {
  const double ms = seconds * 1000.0 * timeScale();
  return ms <= 0 ? 0 : int(std::ceil(ms));
}

double UIConstants::now() {
  {
    std::lock_guard lock(gClockMutex);
    if (gClock) return gClock();
  }
  return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void UIConstants::setClock(std::function<double()> clock) {
  std::lock_guard lock(gClockMutex);
  gClock = std::move(clock);
}

int UIConstants::dispatchDelay(double start, double minimum) {
  const double elapsed = (now() - start) / (timeScale() > 0 ? timeScale() : 1.0);
  if (minimum <= elapsed) return 0;
  return scaledMilliseconds(minimum - elapsed);
}

void UIConstants::afterMinimum(QObject* context, double start, double minimum, std::function<void()> work) {
  // The clock is asked again when the timer fires: one that has not reached the minimum waits on.
  // A precise timer: a coarse one (Qt's choice from two seconds up) may fire 5% early.
  QTimer::singleShot(dispatchDelay(start, minimum), Qt::PreciseTimer, context,
                     [context, start, minimum, work = std::move(work)] {
                       if (dispatchDelay(start, minimum) > 0) afterMinimum(context, start, minimum, work);
                       else work();
                     });
}
