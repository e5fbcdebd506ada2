#include "core/updates/marine/MarineSoftwareRecords.h"

#include "core/Shared/Query/SafeJSON.h"
#include "core/updates/marine/MarineJson.h"

#include <QJsonArray>

using marine_json::boolForKey;
using marine_json::stringForKey;

namespace {

// An array as it stands; absent when the value is missing, null or no array.
std::optional<QJsonArray> arrayForKey(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isArray()) return std::nullopt;
  return value.toArray();
}

// The records of a non-empty array, in order; absent for a missing or empty array.
template <typename T>
std::optional<QList<T>> nonEmptyRecordsForKey(const QJsonObject& json, const QString& key) {
  const QJsonArray array = json.value(key).toArray();
  if (array.isEmpty()) return std::nullopt;
  QList<T> out;
  for (const QJsonValue& element : array) out.append(T::fromJson(element.toObject()));
  return out;
}

}  // namespace

DeviceSoftwareUpdateReleaseNote DeviceSoftwareUpdateReleaseNote::fromJson(const QJsonObject& json) {
  DeviceSoftwareUpdateReleaseNote note;
  note.mChangeLog = stringForKey(json, QStringLiteral("changeLog"));
  note.mVersion = stringForKey(json, QStringLiteral("version"));
  return note;
}

DeviceSoftwareUpdateDeliverable DeviceSoftwareUpdateDeliverable::fromJson(const QJsonObject& json) {
  DeviceSoftwareUpdateDeliverable deliverable;
  deliverable.mDownloadUrl = stringForKey(json, QStringLiteral("downloadUrl"));
  deliverable.mMd5 = stringForKey(json, QStringLiteral("md5"));
  deliverable.mSizeInBytes = marine_json::unsignedForKey(json, QStringLiteral("sizeInBytes"));
  return deliverable;
}

DeviceSoftwareUpdateInstallation DeviceSoftwareUpdateInstallation::fromJson(const QJsonObject& json) {
  DeviceSoftwareUpdateInstallation installation;
  installation.mIsProductInstalled = boolForKey(json, QStringLiteral("isProductInstalled"));
  installation.mIsReinstall = boolForKey(json, QStringLiteral("isReinstall"));
  installation.mPath = stringForKey(json, QStringLiteral("path"));
  installation.mFileName = stringForKey(json, QStringLiteral("fileName"));
  installation.mOrder = SafeJSON::safeIntegerForKey<qint32>(json, QStringLiteral("order")).value_or(0);
  installation.mInstructions = arrayForKey(json, QStringLiteral("instructions"));
  installation.mIsRestartRequired = boolForKey(json, QStringLiteral("isRestartRequired"));
  installation.mIsDelta = boolForKey(json, QStringLiteral("isDelta"));
  return installation;
}

DeviceSoftwareUpdate DeviceSoftwareUpdate::fromJson(const QJsonObject& json) {
  DeviceSoftwareUpdate u;
  u.mPartNumber = stringForKey(json, QStringLiteral("partNumber"));
  u.mProductName = stringForKey(json, QStringLiteral("productName"));
  u.mVersion = stringForKey(json, QStringLiteral("version"));
  u.mIsPrimaryFirmware = boolForKey(json, QStringLiteral("isPrimaryFirmware"));
  u.mDataType = stringForKey(json, QStringLiteral("dataType"));
  u.mUpdateDescription = stringForKey(json, QStringLiteral("description"));
  u.mLocale = stringForKey(json, QStringLiteral("locale"));
  u.mSeverity = stringForKey(json, QStringLiteral("severity"));
  u.mEulaUrl = stringForKey(json, QStringLiteral("eulaUrl"));
  u.mReleaseState = stringForKey(json, QStringLiteral("releaseState"));
  u.mReleaseDate = stringForKey(json, QStringLiteral("releaseDate"));
  u.mReleaseNotes = nonEmptyRecordsForKey<DeviceSoftwareUpdateReleaseNote>(json, QStringLiteral("releaseNotes"));
  u.mDeliverable = DeviceSoftwareUpdateDeliverable::fromJson(json.value(QStringLiteral("deliverable")).toObject());
  u.mInstallation = DeviceSoftwareUpdateInstallation::fromJson(json.value(QStringLiteral("installation")).toObject());
  u.mDeliveryRestrictions = arrayForKey(json, QStringLiteral("deliveryRestrictions"));
  return u;
}

DeviceSoftwareUpdateResponse DeviceSoftwareUpdateResponse::fromJson(const QJsonObject& json) {
  DeviceSoftwareUpdateResponse response;
  response.mDeviceSoftwareUpdates = nonEmptyRecordsForKey<DeviceSoftwareUpdate>(json, QStringLiteral("updates"));
  response.mAccessLevel = stringForKey(json, QStringLiteral("accessLevel"));
  return response;
}
