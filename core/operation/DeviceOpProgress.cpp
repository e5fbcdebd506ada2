#include "core/operation/DeviceOpProgress.h"

QString DeviceOpProgress::description() const {
  return QStringLiteral("[%1] Phase:%2 Barriers:%3 Progress %4%")
      .arg(mDisplayName.isNull() ? QStringLiteral("(null)") : mDisplayName)
      .arg(mPhase)
      .arg(mBarriers)
      .arg(mPercentComplete, 0, 'f', 6);
}
