#pragma once
// How full a device's storage is, as the storage pod's gauges show it: a level of 0 to 20 that
// grows as space is used, warning at 90 % used and critical at 95 %, the used percentage and the
// space that remains. Sizes are bytes.

#include <QString>
#include <optional>

class StorageSpaceUtility {
 public:
  static constexpr double kMaxLevel = 20.0;
  static constexpr double kProgressBarWarningPercent = 90.0;
  static constexpr double kProgressBarCriticalPercent = 95.0;

  static double diskSpaceMaxLevel();
  static double diskSpaceWarningLevel();
  static double diskSpaceCriticalLevel();
  // 0 for a total of 0.
  static double diskSpaceLevel(quint64 freeSpace, quint64 totalSpace);
  // The whole percent used, rounded down, in exact arithmetic; none for a total of 0.
  static std::optional<int> usedPercent(quint64 freeSpace, quint64 totalSpace);
  // Whether at least the warning percentage is used, exactly.
  static bool isAtWarningLevel(quint64 freeSpace, quint64 totalSpace);
  // The used percent put into `displayString` (a format with one "%@"); none for a total of 0.
  static std::optional<QString> diskSpacePercentDisplay(quint64 freeSpace, quint64 totalSpace,
                                                        const QString& displayString);
  // The free space in the text of key "RemainingSpace"; "Unknown" in its place when none is free.
  static QString diskSpaceRemainingDisplay(quint64 freeSpace, quint64 totalSpace);
};
