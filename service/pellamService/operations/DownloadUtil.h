#pragma once
// Makes room on the computer for a large download: when the volume of the application-support
// folder lacks the space needed, the map, regional-map and chart caches are cleared, but only
// when that would be enough and no other operation is running.

#include "platform/Error.h"

#include <QString>
#include <functional>
#include <optional>

class DownloadUtil {
 public:
  // How many operations run whose type bits lie within the mask (the operation service's
  // running-operations count; the calling operation counts itself).
  using RunningOperationsCount = std::function<quint64(quint64 mask)>;
  // Free bytes of the volume holding a path, or nothing with the file system's error.
  using FreeSpace = std::function<std::optional<quint64>(const QString& path, Error* error)>;

  // The user-info key of the shortfall in bytes.
  static QString diskSpaceNeededKey();
  // The file system's free bytes of the volume holding the path (its nearest existing folder).
  static std::optional<quint64> volumeFreeSpace(const QString& path, Error* error = nullptr);

  explicit DownloadUtil(RunningOperationsCount runningOperationsCount, FreeSpace freeSpace = {});

  // True when there is now room for `sizeNeeded` bytes; otherwise false with VastelErrorDomain
  // 99 (the shortfall under diskSpaceNeededKey()), or the file system's error when the free
  // space cannot be read.
  bool tryClearMapCacheWithSizeNeeded(quint64 sizeNeeded, Error* error);

 private:
  RunningOperationsCount mRunningOperationsCount;
  FreeSpace mFreeSpace;
};
