#include "service/pellamService/operations/DownloadUtil.h"

#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

namespace {

constexpr quint64 kAllOperationTypes = 0xFFFFFFFF;

}  // namespace

std::optional<quint64> DownloadUtil::volumeFreeSpace(const QString& path, Error* error) {
  Error failure;
  const quint64 free = freeSpaceOnVolumeContainingPath(path, &failure);
  if (!failure.domain().isEmpty()) {
    failure.assignTo(error);
    return std::nullopt;
  }
  return free;
}

QString DownloadUtil::diskSpaceNeededKey() {
  return QString::fromLatin1(kDodozeIdentifierPrefix) + QStringLiteral("service.diskSpaceNeeded");
}

DownloadUtil::DownloadUtil(RunningOperationsCount runningOperationsCount, FreeSpace freeSpace)
    : mRunningOperationsCount(std::move(runningOperationsCount)),
      mFreeSpace(freeSpace ? std::move(freeSpace) : FreeSpace(volumeFreeSpace)) {}

bool DownloadUtil::tryClearMapCacheWithSizeNeeded(quint64 sizeNeeded, Error* error) {
  const QString volume = NonVol::appSupportPath();
  const auto free = mFreeSpace(volume, error);
  if (!free) return false;

  const qint64 shortfall = qint64(sizeNeeded) - qint64(*free);
  const Error insufficient(
      QString::fromLatin1(kVastelErrorDomain), kVastelDiskFullError,
      {{QString::fromLatin1(kLocalizedDescriptionKey), QStringLiteral("Insufficient disk space cache on computer.")},
       {diskSpaceNeededKey(), shortfall}});

  if (!mRunningOperationsCount || mRunningOperationsCount(kAllOperationTypes) != 1) {
    DLOG_INFO("Can't clear cache since this is not the last operation, failing operation");
    insufficient.assignTo(error);
    return false;
  }

  const QString mapCache = NonVol::mapCachePath();
  const QString brindleCache = NonVol::brindleCachePath();
  const QString chartsCache = NonVol::chartsCachePath();
  const quint64 cacheSize = sizeOfItemAtPath(mapCache) + sizeOfItemAtPath(brindleCache) + sizeOfItemAtPath(chartsCache);
  if (qint64(cacheSize) < shortfall) {
    DLOG_INFO("Clearing cache wouldn't free up enough room, failing operation");
    insufficient.assignTo(error);
    return false;
  }

  const struct {
    QString path;
    const char* what;
  } caches[] = {{mapCache, "map"}, {brindleCache, "Brindle"}, {chartsCache, "charts"}};
  for (const auto& cache : caches) {
    Error removal;
    if (!safelyRemoveItemAtPath(cache.path, &removal))
      DLOG_ERROR("Error deleting {} cache: {}", cache.what, removal.localizedDescription());
  }

  const auto freeAfter = mFreeSpace(volume, error);
  if (!freeAfter) return false;
  if (*freeAfter < sizeNeeded) {
    DLOG_INFO("Clearing cache did not free enough space, failing operation");
    insufficient.assignTo(error);
    return false;
  }
  return true;
}
