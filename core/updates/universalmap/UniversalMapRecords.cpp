#include "core/updates/universalmap/UniversalMapRecords.h"

#include "core/DLC/DLCJson.h"
#include "core/Shared/Query/SafeJSON.h"

namespace {

template <typename T>
QList<T> readRecords(const QJsonObject& json, const char* key) {
  QList<T> out;
  for (const QJsonObject& element : dlcjson::objectList(json, key)) out.append(T::fromJson(element));
  return out;
}

template <typename T>
std::optional<QList<T>> nonEmpty(QList<T> list) {
  if (list.isEmpty()) return std::nullopt;
  return list;
}

}  // namespace

UniversalDownloadHosts UniversalDownloadHosts::fromJson(const QJsonObject& json) {
  return UniversalDownloadHosts(dlcjson::text(json, "backgroupndPrimaryHost"),
                                dlcjson::text(json, "foregroundPrimaryHost"),
                                dlcjson::stringList(json, "failOverHosts"));
}

UniversalMap UniversalMap::fromJson(const QJsonObject& json) {
  UniversalMap map;
  map.mDisplayName = dlcjson::text(json, "displayName");
  map.mIsReinstall = dlcjson::boolean(json, "isReinstall");
  map.mCanUninstall = dlcjson::boolean(json, "canUninstall");
  map.mPurchasableUpdatePartNumber = dlcjson::text(json, "purchasableUpdatePartNumber");
  map.mEulaUrls = dlcjson::stringList(json, "eulaUrls");
  map.mReleaseInfo = Release::fromJson(dlcjson::object(json, "release"));
  map.mFilesToRemove = readRecords<FileToRemove>(json, "filesToRemove");
  map.mInstallOptions = readRecords<MapInstallOption>(json, "installOptions");
  map.mDownloadHosts = UniversalDownloadHosts::fromJson(dlcjson::object(json, "downloadHosts"));
  map.mMapType = dlcjson::text(json, "mapType");
  map.mRestriction = Restriction::fromJson(dlcjson::object(json, "restriction"));
  map.mComputerInstall = ComputerInstall::fromJson(dlcjson::object(json, "computerInstall"));
  map.mInstallationState = SafeJSON::safeIntegerForKey<qint32>(json, QStringLiteral("installationState")).value_or(0);
  return map;
}

std::optional<MapInstallOption> UniversalMap::getPreferredInstallOption(const UniversalMap& map) {
  for (const MapInstallOption& option : map.mInstallOptions) {
    if (option.isPreferred()) return option;
  }
  return std::nullopt;
}

QString UniversalMap::getDisplayVersion(const UniversalMap& map) {
  return QStringLiteral("%1.%2").arg(map.mReleaseInfo.majorVersion()).arg(map.mReleaseInfo.minorVersion());
}

GetUpdatesResponse GetUpdatesResponse::fromJson(const QJsonObject& json) {
  return GetUpdatesResponse(nonEmpty(readRecords<UniversalMap>(json, "maps")),
                            nonEmpty(readRecords<FileToRemove>(json, "filesToRemove")));
}
