#include "client/UI/UIConstants.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<double> gTimeScale{1.0};
}  // namespace

double UIConstants::timeScale() { return gTimeScale.load(); }

void UIConstants::setTimeScale(double scale) { gTimeScale.store(scale < 0 ? 0 : scale); }

int UIConstants::scaledMilliseconds(double seconds) {
  const double ms = seconds * 1000.0 * timeScale();
  return ms <= 0 ? 0 : int(std::ceil(ms));
}

double UIConstants::now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

int UIConstants::dispatchDelay(double start, double minimum) {
  const double elapsed = (now() - start) / (timeScale() > 0 ? timeScale() : 1.0);
  if (minimum <= elapsed) return 0;
  return scaledMilliseconds(minimum - elapsed);
}
