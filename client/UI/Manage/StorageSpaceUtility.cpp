#include "client/UI/Manage/StorageSpaceUtility.h"

#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

namespace {

// (total - free) * 100 / total without rounding error and without overflow; a free size above
// the total counts as nothing used.
unsigned __int128 usedHundredths(quint64 freeSpace, quint64 totalSpace) {
  const quint64 used = freeSpace >= totalSpace ? 0 : totalSpace - freeSpace;
  return static_cast<unsigned __int128>(used) * 100u;
}

}  // namespace

double StorageSpaceUtility::diskSpaceMaxLevel() { return kMaxLevel; }
double StorageSpaceUtility::diskSpaceWarningLevel() { return kMaxLevel * kProgressBarWarningPercent / 100.0; }
double StorageSpaceUtility::diskSpaceCriticalLevel() { return kMaxLevel * kProgressBarCriticalPercent / 100.0; }

double StorageSpaceUtility::diskSpaceLevel(quint64 freeSpace, quint64 totalSpace) {
  if (totalSpace == 0) return 0.0;
  return kMaxLevel * (1.0 - double(freeSpace) / double(totalSpace));
}

std::optional<int> StorageSpaceUtility::usedPercent(quint64 freeSpace, quint64 totalSpace) {
  if (totalSpace == 0) return std::nullopt;
  return int(usedHundredths(freeSpace, totalSpace) / totalSpace);
}

bool StorageSpaceUtility::isAtWarningLevel(quint64 freeSpace, quint64 totalSpace) {
  if (totalSpace == 0) return false;
  return usedHundredths(freeSpace, totalSpace) >=
         static_cast<unsigned __int128>(totalSpace) * unsigned(kProgressBarWarningPercent);
}

std::optional<QString> StorageSpaceUtility::diskSpacePercentDisplay(quint64 freeSpace, quint64 totalSpace,
                                                                    const QString& displayString) {
  const std::optional<int> percent = usedPercent(freeSpace, totalSpace);
  if (!percent) return std::nullopt;
  return fillPlaceholders(displayString, {QString::number(*percent)});
}

QString StorageSpaceUtility::diskSpaceRemainingDisplay(quint64 freeSpace, quint64) {
  // Kibibytes in single precision, as sizes are shown.
  const float kibibytes = freeSpace == 0 ? 0.0f : float(freeSpace) / 1024.0f;
  const QString size = kibibytes > 0 ? UpdateUtilities::getFriendlyUpdateSize(quint64(double(kibibytes) * 1024.0))
                                     : localizedString(QStringLiteral("Unknown"));
  return fillText(QStringLiteral("RemainingSpace"), {size});
}
