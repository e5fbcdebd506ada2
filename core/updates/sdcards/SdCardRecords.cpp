#include "core/updates/sdcards/SdCardRecords.h"

#include "core/updates/UpdateKey.h"
#include "core/updates/marine/ChartRecords.h"
#include "core/updates/marine/MarineJson.h"

#include <algorithm>
#include <mutex>

using marine_json::stringForKey;

namespace {

template <typename T>
QList<T> readList(const QJsonObject& json, const QString& key) {
  QList<T> out;
  for (const QJsonObject& element : marine_json::objectsForKey(json, key)) out.append(T::fromJson(element));
  return out;
}

QJsonObject objectForKey(const QJsonObject& json, const QString& key) { return json.value(key).toObject(); }

bool samePresent(const QString& a, const QString& b) { return !a.isNull() && !b.isNull() && a == b; }
quint64 hashOf(const QString& value) { return value.isNull() ? 0 : stringHash(value); }

}  // namespace

SdCardMapIdentifier SdCardMapIdentifier::fromJson(const QJsonObject& json) {
  SdCardMapIdentifier identifier;
  identifier.mCardPartNumber = stringForKey(json, QStringLiteral("cardPartNumber"));
  identifier.mMapImagePartNumbers = marine_json::stringsForKey(json, QStringLiteral("mapImagePartNumbers"));
  return identifier;
}

UpdatableSdCardFiles UpdatableSdCardFiles::fromJson(const QJsonObject& json) {
  UpdatableSdCardFiles files;
  files.mPartNumber = stringForKey(json, QStringLiteral("partNumber"));
  files.mFileName = stringForKey(json, QStringLiteral("fileName"));
  files.mDataType = stringForKey(json, QStringLiteral("dataType"));
  files.mDeliverableOptions = readList<DeliverableOption>(json, QStringLiteral("deliverableOptions"));
  return files;
}

quint64 UpdatableSdCardFiles::contentSize() const {
  const auto it =
      std::find_if(mDeliverableOptions.cbegin(), mDeliverableOptions.cend(),
                   [](const DeliverableOption& option) { return option.type() == DeliverableOption::kSizedType; });
  return it == mDeliverableOptions.cend() ? 0 : it->sizeInBytes();
}

bool operator==(const UpdatableSdCardFiles& a, const UpdatableSdCardFiles& b) {
  return samePresent(a.mPartNumber, b.mPartNumber) && samePresent(a.mFileName, b.mFileName) &&
         samePresent(a.mDataType, b.mDataType) && a.mDeliverableOptions == b.mDeliverableOptions;
}

quint64 UpdatableSdCardFiles::hash() const {
  quint64 options = 1;
  for (const DeliverableOption& option : mDeliverableOptions) options = options * 31 + option.hash();
  return hashOf(mPartNumber) ^ hashOf(mFileName) ^ hashOf(mDataType) ^ options;
}

UpdatableSdCardDownloadHosts UpdatableSdCardDownloadHosts::fromJson(const QJsonObject& json) {
  UpdatableSdCardDownloadHosts hosts;
  hosts.mBackgroundPrimaryHost = marineURLFromString(stringForKey(json, QStringLiteral("backgroupndPrimaryHost")));
  hosts.mForegroundPrimaryHost = marineURLFromString(stringForKey(json, QStringLiteral("foregroundPrimaryHost")));
  for (const QString& host : marine_json::stringsForKey(json, QStringLiteral("failOverHosts"))) {
    if (auto url = marineURLFromString(host)) hosts.mFailOverHosts.append(*url);
  }
  return hosts;
}

PurchasableSdCardUpdate PurchasableSdCardUpdate::fromJson(const QJsonObject& json) {
  PurchasableSdCardUpdate update;
  update.mPartNumber = stringForKey(json, QStringLiteral("partNumber"));
  update.mCardPartNumber = stringForKey(json, QStringLiteral("cardPartNumber"));
  update.mDisplayName = stringForKey(json, QStringLiteral("displayName"));
  update.mReleaseInfo = Release::fromJson(objectForKey(json, QStringLiteral("release")));
  update.mSizeInBytes = marine_json::unsignedForKey(json, QStringLiteral("sizeInBytes"));
  return update;
}

SdCardDetails SdCardDetails::fromJson(const QJsonObject& json) {
  SdCardDetails details;
  details.mAdditionalProp1 = stringForKey(json, QStringLiteral("additionalProp1"));
  details.mAdditionalProp2 = stringForKey(json, QStringLiteral("additionalProp2"));
  details.mAdditionalProp3 = stringForKey(json, QStringLiteral("additionalProp3"));
  return details;
}

SdCardMap SdCardMap::fromJson(const QJsonObject& json) {
  SdCardMap map;
  map.mReleaseInfo = Release::fromJson(objectForKey(json, QStringLiteral("release")));
  map.mDisplayName = stringForKey(json, QStringLiteral("displayName"));
  map.mMapType = stringForKey(json, QStringLiteral("mapType"));
  map.mFilesToRemove = readList<FileToRemove>(json, QStringLiteral("filesToRemove"));
  map.mIdentifier = SdCardMapIdentifier::fromJson(objectForKey(json, QStringLiteral("identifier")));
  map.mFiles = readList<UpdatableSdCardFiles>(json, QStringLiteral("files"));
  map.mPurchasableUpdate = PurchasableSdCardUpdate::fromJson(objectForKey(json, QStringLiteral("purchasableUpdate")));
  map.mEulaUrls = marine_json::stringsForKey(json, QStringLiteral("eulaUrls"));
  map.mDownloadHosts = UpdatableSdCardDownloadHosts::fromJson(objectForKey(json, QStringLiteral("downloadHosts")));
  map.mIsReinstall = marine_json::boolForKey(json, QStringLiteral("isReinstall"));
  return map;
}

QString SdCardMap::displayVersion() const {
  return QStringLiteral("%1.%2").arg(mReleaseInfo.majorVersion()).arg(mReleaseInfo.minorVersion());
}

QString SdCardMap::displayNameWithVersion() const { return mDisplayName + QLatin1Char(' ') + displayVersion(); }

quint64 SdCardMap::getContentSize() const {
  quint64 total = 0;
  for (const UpdatableSdCardFiles& file : mFiles) total += file.contentSize();
  return total;
}

bool SdCardMap::hasSafeFileNames() const {
  return std::all_of(mFiles.cbegin(), mFiles.cend(),
                     [](const UpdatableSdCardFiles& f) { return f.hasSafeFileName(); }) &&
         std::all_of(mFilesToRemove.cbegin(), mFilesToRemove.cend(),
                     [](const FileToRemove& f) { return f.hasSafeFileName(); });
}

SdCardUpdateResponse SdCardUpdateResponse::fromJson(const QJsonObject& json) {
  SdCardUpdateResponse response;
  response.mUniqueCardId = stringForKey(json, QStringLiteral("uniqueCardId"));
  const auto maps = readList<SdCardMap>(json, QStringLiteral("maps"));
  if (!maps.isEmpty()) response.mMaps = maps;
  response.mDetails = SdCardDetails::fromJson(objectForKey(json, QStringLiteral("details")));
  return response;
}

SdCardUpdateDisplayInfoResponse SdCardUpdateDisplayInfoResponse::fromJson(const QJsonObject& json) {
  SdCardUpdateDisplayInfoResponse response;
  response.mUniqueCardId = stringForKey(json, QStringLiteral("uniqueCardId"));
  response.mDisplayName = stringForKey(json, QStringLiteral("displayName"));
  return response;
}
