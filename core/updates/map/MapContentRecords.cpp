#include "core/updates/map/MapContentRecords.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/updates/UpdateKey.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <algorithm>

namespace {

// Strings of these records: the text under the key, null when absent or not text.
QString text(const QJsonObject& json, const char* key) {
  return SafeJSON::safeStringForKey(json, QLatin1String(key)).value_or(QString());
}

// Sizes the server sends as 32-bit unsigned numbers: larger values wrap modulo 2^32; a number
// beyond 64 bits counts as absent.
quint64 unsigned32(const QJsonObject& json, const char* key) {
  return quint32(SafeJSON::safeIntegerForKey<qint64>(json, QLatin1String(key)).value_or(0));
}

// Equal only when both strings are present.
bool samePresent(const QString& a, const QString& b) { return !a.isNull() && !b.isNull() && a == b; }

quint64 hashOf(const QString& value) { return value.isNull() ? 0 : stringHash(value); }

template <typename T>
QList<T> readList(const QJsonObject& json, const char* key) {
  QList<T> out;
  for (const QJsonValue& element : json.value(QLatin1String(key)).toArray()) {
    if (element.isObject()) out.append(T::fromJson(element.toObject()));
  }
  return out;
}

}  // namespace

bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isSafeDevicePath(const QString& path) {
  if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))) return false;
  const QStringList parts = path.split(QLatin1Char('/'));
  return std::all_of(parts.cbegin(), parts.cend(), isPlainFileName);
}

bool Content::hasSafeFileNames() const {
  return isSafeDevicePath(mFileName) && (mExternalFileName.isEmpty() || isSafeDevicePath(mExternalFileName));
}

DeliverableOption DeliverableOption::fromJson(const QJsonObject& json) {
  DeliverableOption option;
  option.mMd5 = text(json, "md5");
  option.mSizeInBytes = unsigned32(json, "sizeInBytes");
  option.mUrl = text(json, "url");
  option.mType = SafeJSON::safeIntegerForKey<qint32>(json, QStringLiteral("type")).value_or(0);
  return option;
}

bool operator==(const DeliverableOption& a, const DeliverableOption& b) {
  return samePresent(a.mMd5, b.mMd5) && samePresent(a.mUrl, b.mUrl) && a.mSizeInBytes == b.mSizeInBytes &&
         a.mType == b.mType;
}

quint64 DeliverableOption::hash() const {
  quint64 hash = 1;
  hash = hash * 31 + hashOf(mMd5);
  hash = hash * 31 + hashOf(mUrl);
  hash = hash * 31 + mSizeInBytes;
  return hash * 31 + quint32(mType);
}

Content Content::fromJson(const QJsonObject& json) {
  Content content;
  content.mPartNumber = text(json, "partNumber");
  content.mFileName = text(json, "fileName");
  content.mExternalFileName = text(json, "externalFileName");
  content.mDataType = text(json, "dataType");
  content.mDeliverableOptions = readList<DeliverableOption>(json, "deliverableOptions");
  content.mLocale = text(json, "locale");
  return content;
}

bool operator==(const Content& a, const Content& b) {
  return samePresent(a.mPartNumber, b.mPartNumber) && samePresent(a.mFileName, b.mFileName) &&
         samePresent(a.mExternalFileName, b.mExternalFileName) && samePresent(a.mDataType, b.mDataType) &&
         a.mDeliverableOptions == b.mDeliverableOptions && samePresent(a.mLocale, b.mLocale);
}

quint64 Content::hash() const {
  return hashOf(mPartNumber) ^ hashOf(mFileName) ^ hashOf(mExternalFileName) ^ hashOf(mDataType) ^
         quint64(mDeliverableOptions.size()) ^ hashOf(mLocale);
}

std::optional<ContentUrl> ContentUrl::fromJson(const std::optional<QJsonObject>& json, Error* error) {
  const auto fail = [error](const char* message) {
    vastelError(kVastelInvalidJSONResponseError, QString::fromLatin1(message)).assignTo(error);
    return std::nullopt;
  };
  if (!json) return fail("JSON for ContentUrl is nil");
  const auto type = SafeJSON::safeIntegerForKey<qint64>(*json, QStringLiteral("Type"));
  if (!type) return fail("Missing Type");
  const auto urlText = SafeJSON::safeStringForKey(*json, QStringLiteral("Url"));
  if (!urlText) return fail("Missing Url");
  const auto url = safeURLWithString(*urlText);
  if (!url) return fail("Invalid Url");
  const auto md5 = SafeJSON::safeObjectForKey(*json, QStringLiteral("Md5"));
  if (!md5) return fail("Invalid Md5");
  const auto size = SafeJSON::safeIntegerForKey<qint64>(*json, QStringLiteral("SizeInBytes"));
  if (!size) return fail("Missing SizeInBytes");

  QString checksum = QStringLiteral("");
  for (const QJsonValue& byte : md5->toArray()) {
    checksum += QStringLiteral("%1").arg(quint32(byte.toInt()), 2, 16, QLatin1Char('0'));
  }
  return ContentUrl(*type, url, checksum, quint64(*size));
}

FileToRemove FileToRemove::fromJson(const QJsonObject& json) {
  FileToRemove file;
  file.mFileName = text(json, "fileName");
  file.mPartNumber = text(json, "partNumber");
  file.mSizeInBytes = unsigned32(json, "sizeInBytes");
  return file;
}

MapInstallIdentifier MapInstallIdentifier::fromJson(const QJsonObject& json) {
  MapInstallIdentifier identifier;
  identifier.mRegionPartNumber = text(json, "regionPartNumber");
  identifier.mMapImagePartNumber = text(json, "mapImagePartNumber");
  return identifier;
}

bool operator==(const MapInstallIdentifier& a, const MapInstallIdentifier& b) {
  return samePresent(a.mRegionPartNumber, b.mRegionPartNumber) &&
         samePresent(a.mMapImagePartNumber, b.mMapImagePartNumber);
}

quint64 MapInstallIdentifier::hash() const { return hashOf(mRegionPartNumber) ^ hashOf(mMapImagePartNumber); }

Release Release::fromJson(const QJsonObject& json) {
  Release release;
  release.mProductGroupName = text(json, "productGroupName");
  release.mProductGroupCode = text(json, "productGroupCode");
  release.mMajorVersion = unsigned32(json, "majorVersion");
  release.mMinorVersion = unsigned32(json, "minorVersion");
  release.mTags = json.value(QStringLiteral("tags")).toArray();
  return release;
}

MapInstallOption MapInstallOption::fromJson(const QJsonObject& json) {
  MapInstallOption option;
  option.mDisplayName = text(json, "displayName");
  option.mIdentifier = MapInstallIdentifier::fromJson(json.value(QStringLiteral("identifier")).toObject());
  option.mPreviewUrl = text(json, "previewUrl");
  option.mIsPreferred = SafeJSON::safeNumberForKey(json, QStringLiteral("isPreferred")).value_or(0) != 0;
  option.mFiles = readList<Content>(json, "files");
  return option;
}

QString MapInstallOption::displayNameWithVersion(const Release& release) const {
  return QStringLiteral("%1 %2.%3").arg(mDisplayName).arg(release.majorVersion()).arg(release.minorVersion());
}

bool operator==(const MapInstallOption& a, const MapInstallOption& b) {
  return a.mIdentifier == b.mIdentifier && samePresent(a.mDisplayName, b.mDisplayName) &&
         samePresent(a.mPreviewUrl, b.mPreviewUrl) && a.mFiles == b.mFiles && a.mIsPreferred == b.mIsPreferred;
}

quint64 MapInstallOption::hash() const {
  quint64 hash = 1;
  hash = hash * 31 + mIdentifier.hash();
  hash = hash * 31 + hashOf(mDisplayName);
  hash = hash * 31 + hashOf(mPreviewUrl);
  hash = hash * 31 + quint64(mFiles.size());
  return hash * 31 + (mIsPreferred ? 1231 : 1237);
}

Restriction Restriction::fromJson(const QJsonObject& json) {
  Restriction restriction;
  restriction.mRestrictionType = text(json, "restrictionType");
  restriction.mCountry = text(json, "country");
  return restriction;
}

ComputerInstall ComputerInstall::fromJson(const QJsonObject& json) {
  ComputerInstall install;
  install.mManifest = text(json, "manifest");
  return install;
}
