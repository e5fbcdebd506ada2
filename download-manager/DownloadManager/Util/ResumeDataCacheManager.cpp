#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"

#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <mutex>

namespace {

// Read-modify-write of the one dictionary, one at a time within the process.
std::mutex gStoreMutex;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
QString cacheKey() { return QString::fromLatin1(ResumeDataCacheManager::kResumeDataCacheKey); }

bool partialExists(const QString& filePath) {
  return QFileInfo(ResumeDataCacheManager::partialPathForFilePath(filePath)).isFile();
}

}  // namespace

QString ResumeDataCacheManager::partialPathForFilePath(const QString& filePath) {
  return filePath + QStringLiteral(".partial");
}

void ResumeDataCacheManager::storeResumeData(const QVariantMap& data, const QString& filePath) {
  if (!partialExists(filePath)) return;
  std::lock_guard lock(gStoreMutex);
  QVariantMap cache = defaults().dictionaryForKey(cacheKey());
  cache.insert(filePath, data);
  defaults().setObject(cache, cacheKey());
  // In the file when this returns: a program killed right after still finds them.
  defaults().synchronize();
}

std::optional<QVariantMap> ResumeDataCacheManager::getResumeDataForFilePath(const QString& filePath) {
  std::lock_guard lock(gStoreMutex);
  QVariantMap cache = defaults().dictionaryForKey(cacheKey());
  const auto it = cache.constFind(filePath);
  if (it == cache.constEnd()) return std::nullopt;
  if (!partialExists(filePath)) {
    cache.remove(filePath);
    defaults().setObject(cache, cacheKey());
    return std::nullopt;
  }
  return it->toMap();
}

void ResumeDataCacheManager::clearCacheForFilePath(const QString& filePath) {
  std::lock_guard lock(gStoreMutex);
  QVariantMap cache = defaults().dictionaryForKey(cacheKey());
  if (cache.remove(filePath) == 0) return;
  defaults().setObject(cache, cacheKey());
}

void ResumeDataCacheManager::cleanUpCache() {
  std::lock_guard lock(gStoreMutex);
  QVariantMap cache = defaults().dictionaryForKey(cacheKey());
  const auto gone = cache.removeIf([](QVariantMap::iterator entry) { return !partialExists(entry.key()); });
  if (gone > 0) defaults().setObject(cache, cacheKey());
}
