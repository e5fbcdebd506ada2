#include "core/updates/marine/ChartRecords.h"

#include "UtilLib/DateAdditions.h"
#include "UtilLib/URLAdditions.h"
#include "core/updates/marine/MarineJson.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>

using marine_json::stringForKey;

namespace {

QString withoutSpaces(QString text) { return text.remove(QLatin1Char(' ')); }

QList<QUrl> urlsFromStrings(const QStringList& texts) {
  QList<QUrl> urls;
  for (const QString& text : texts) {
    if (auto url = marineURLFromString(text)) urls.append(*url);
  }
  return urls;
}

}  // namespace

std::optional<QUrl> marineURLFromString(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text);
  if (!url.isValid() || url.isEmpty()) return std::nullopt;
  return url;
}

// --- chart info, update and chart

ChartInfo::ChartInfo(QString partNumber, QString regionId, quint64 majorVersion, quint64 minorVersion)
    : mDownloadPartNumber(std::move(partNumber)),
      mSellableChartRegionId(std::move(regionId)),
      mMajorVersion(majorVersion),
      mMinorVersion(minorVersion),
      mUpdateKey(mSellableChartRegionId) {}

std::optional<ChartInfo> ChartInfo::fromJson(const QJsonObject& json) {
  const QString partNumber = withoutSpaces(stringForKey(json, QStringLiteral("DownloadPartNumber")));
  const QString regionId = withoutSpaces(stringForKey(json, QStringLiteral("SellableChartRegionId")));
  if (partNumber.isEmpty() || regionId.isEmpty()) return std::nullopt;
  return ChartInfo(partNumber, regionId, marine_json::unsignedForKey(json, QStringLiteral("MajorVersion")),
                   marine_json::unsignedForKey(json, QStringLiteral("MinorVersion")));
}

ChartUpdate::ChartUpdate(QString partNumber, QString regionId, quint64 majorVersion, quint64 minorVersion, bool free,
                         std::optional<QDateTime> freeExpirationDate)
    : ChartInfo(std::move(partNumber), std::move(regionId), majorVersion, minorVersion),
      mFree(free),
      mFreeExpirationDate(std::move(freeExpirationDate)) {}

std::optional<ChartUpdate> ChartUpdate::fromJson(const QJsonObject& json) {
  const auto info = ChartInfo::fromJson(json);
  if (!info) return std::nullopt;
  std::optional<QDateTime> expires;
  // A full date and time with its zone; a date alone gives no date.
  const QString text = stringForKey(json, QStringLiteral("FreeUpdateExpirationDate"));
  if (!text.isEmpty()) expires = dateFromISO8601String(text);
  return ChartUpdate(info->downloadPartNumber(), info->sellableChartRegionId(), info->majorVersion(),
                     info->minorVersion(), marine_json::boolForKey(json, QStringLiteral("IsFree")), expires);
}

Chart::Chart(QString partNumber, QString regionId, quint64 majorVersion, quint64 minorVersion,
             std::optional<ChartUpdate> update, QString productName, QString shortDescription,
             std::optional<QUrl> coverageAreaImageURL, std::optional<QDateTime> utcTimestamp, quint64 redeemStatus,
             QString groupCode)
    : ChartInfo(std::move(partNumber), std::move(regionId), majorVersion, minorVersion),
      mUpdate(std::move(update)),
      mProductName(std::move(productName)),
      mShortDescription(std::move(shortDescription)),
      mCoverageAreaImageURL(std::move(coverageAreaImageURL)),
      mUtcTimestamp(std::move(utcTimestamp)),
      mRedeemStatus(redeemStatus),
      mGroupCode(std::move(groupCode)) {}

std::optional<Chart> Chart::fromJson(const QJsonObject& json, const std::optional<QDateTime>& utcTimestamp) {
  const auto info = ChartInfo::fromJson(json);
  if (!info) return std::nullopt;
  std::optional<ChartUpdate> update;
  const QJsonValue updateValue = json.value(QStringLiteral("Update"));
  if (updateValue.isObject()) update = ChartUpdate::fromJson(updateValue.toObject());
  const QJsonValue status = json.value(QStringLiteral("StatusCode"));
  return Chart(info->downloadPartNumber(), info->sellableChartRegionId(), info->majorVersion(), info->minorVersion(),
               update, stringForKey(json, QStringLiteral("ProductName")),
               stringForKey(json, QStringLiteral("ShortDescription")),
               marineURLFromString(stringForKey(json, QStringLiteral("CoverageAreaImageUrl"))), utcTimestamp,
               parseRedeemChartStatus(status.isString() ? std::optional<QString>(status.toString()) : std::nullopt),
               stringForKey(json, QStringLiteral("GroupCode")));
}

quint64 Chart::parseRedeemChartStatus(const std::optional<QString>& text) {
  if (!text) return RedeemChartStatusNone;
  const QString word = text->trimmed();
  if (word.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0) return RedeemChartStatusSuccess;
  if (word.compare(QLatin1String("FAILED_NOT_FREE"), Qt::CaseInsensitive) == 0) return RedeemChartStatusNotFree;
  if (word.compare(QLatin1String("FAILED_ALREADY_OWN"), Qt::CaseInsensitive) == 0) return RedeemChartStatusAlreadyOwned;
  return RedeemChartStatusNone;
}

// --- deliverables and additions

ContentDeliverable ContentDeliverable::fromStrings(const QString& manifestURL, const QString& downloadURL, QString md5,
                                                   quint64 sizeInBytes) {
  return ContentDeliverable(marineURLFromString(manifestURL), marineURLFromString(downloadURL), std::move(md5),
                            sizeInBytes);
}

ContentDeliverable ContentDeliverable::fromJson(const QJsonObject& json) {
  return fromStrings(stringForKey(json, QStringLiteral("DownloadManifestUrl")),
                     stringForKey(json, QStringLiteral("DownloadUrl")), stringForKey(json, QStringLiteral("Md5")),
                     marine_json::unsignedForKey(json, QStringLiteral("SizeInBytes")));
}

std::optional<ChartAddition> ChartAddition::fromJson(const QJsonObject& json) {
  const QString partNumber = stringForKey(json, QStringLiteral("PartNumber"));
  if (partNumber.isNull()) return std::nullopt;
  std::optional<ContentDeliverable> deliverable;
  const QJsonValue value = json.value(QStringLiteral("ContentDeliverable"));
  if (value.isObject()) deliverable = ContentDeliverable::fromJson(value.toObject());
  return ChartAddition(partNumber, deliverable);
}

// --- download hosts

DownloadHosts DownloadHosts::fromStrings(const QString& background, const QString& foreground,
                                         const QStringList& failover) {
  return DownloadHosts(marineURLFromString(background), marineURLFromString(foreground), urlsFromStrings(failover));
}

std::optional<DownloadHosts> DownloadHosts::fromJson(const QJsonObject& json) {
  const QString background = stringForKey(json, QStringLiteral("BackgroundPrimaryHost"));
  const QString foreground = stringForKey(json, QStringLiteral("ForegroundPrimaryHost"));
  if (background.isNull() || foreground.isNull()) return std::nullopt;
  return fromStrings(background, foreground, marine_json::stringsForKey(json, QStringLiteral("FailoverHosts")));
}

std::optional<DownloadHosts> DownloadHosts::downloadHostsFromJSON(const std::optional<QJsonObject>& json,
                                                                  Error* error) {
  const auto fail = [error](const char* message) {
    vastelError(kVastelInvalidJSONResponseError, QString::fromLatin1(message)).assignTo(error);
    return std::nullopt;
  };
  if (!json) return fail("JSON object is nil");
  const QJsonValue background = json->value(QStringLiteral("BackgroundPrimaryHost"));
  const QJsonValue foreground = json->value(QStringLiteral("ForegroundPrimaryHost"));
  if (!background.isString() || !foreground.isString()) return fail("Missing primary host.");
  const auto backgroundURL = safeURLWithString(background.toString());
  const auto foregroundURL = safeURLWithString(foreground.toString());
  if (!backgroundURL || !foregroundURL) return fail("Invalid primary host.");
  const QJsonValue failover = json->value(QStringLiteral("FailoverHosts"));
  if (!failover.isArray()) return fail("Missing failover hosts");
  QList<QUrl> failoverURLs;
  for (const QJsonValue& host : failover.toArray()) {
    const auto url = host.isString() ? safeURLWithString(host.toString()) : std::nullopt;
    if (!url) return fail("Invalid failover host");
    failoverURLs.append(*url);
  }
  return DownloadHosts(backgroundURL, foregroundURL, failoverURLs);
}

// --- chart images

ChartImage::ChartImage(QString partNumber, std::optional<QUrl> previewURL, ContentDeliverable contentDeliverable,
                       QList<ChartAddition> additions, QList<QUrl> eulaURLs, bool supportsNMaps,
                       DownloadHostsPtr downloadHosts)
    : mPartNumber(std::move(partNumber)),
      mPreviewURL(std::move(previewURL)),
      mContentDeliverable(std::move(contentDeliverable)),
      mAdditions(std::move(additions)),
      mEulaURLs(std::move(eulaURLs)),
      mAccountSupportsNMaps(supportsNMaps),
      mDownloadHosts(std::move(downloadHosts)) {}

ChartImage ChartImage::fromStrings(QString partNumber, const QString& previewURL, ContentDeliverable contentDeliverable,
                                   QList<ChartAddition> additions, const QStringList& eulaURLStrings,
                                   bool supportsNMaps, DownloadHostsPtr downloadHosts) {
  return ChartImage(std::move(partNumber), marineURLFromString(previewURL), std::move(contentDeliverable),
                    std::move(additions), urlsFromStrings(eulaURLStrings), supportsNMaps, std::move(downloadHosts));
}

std::optional<ChartImage> ChartImage::fromJson(const QJsonObject& json, const QStringList& eulaURLStrings,
                                               bool supportsNMaps, DownloadHostsPtr downloadHosts) {
  const QString partNumber = stringForKey(json, QStringLiteral("PartNumber"));
  if (partNumber.isNull()) return std::nullopt;
  const QJsonValue deliverableValue = json.value(QStringLiteral("ContentDeliverable"));
  if (!deliverableValue.isObject()) return std::nullopt;
  const QJsonObject deliverable = deliverableValue.toObject();
  if (!deliverable.value(QStringLiteral("DownloadManifestUrl")).isString() &&
      !deliverable.value(QStringLiteral("DownloadUrl")).isString())
    return std::nullopt;
  QList<ChartAddition> additions;
  for (const QJsonValue& element : json.value(QStringLiteral("Additions")).toArray()) {
    if (!element.isObject()) continue;
    if (auto addition = ChartAddition::fromJson(element.toObject())) additions.append(*addition);
  }
  return fromStrings(partNumber, stringForKey(json, QStringLiteral("PreviewUrl")),
                     ContentDeliverable::fromJson(deliverable), additions, eulaURLStrings, supportsNMaps,
                     std::move(downloadHosts));
}

bool ChartImage::operator==(const ChartImage& other) const {
  const bool sameHosts = mDownloadHosts == other.mDownloadHosts ||
                         (mDownloadHosts && other.mDownloadHosts && *mDownloadHosts == *other.mDownloadHosts);
  return sameHosts && mPartNumber == other.mPartNumber && mPreviewURL == other.mPreviewURL &&
         mContentDeliverable == other.mContentDeliverable && mAdditions == other.mAdditions &&
         mEulaURLs == other.mEulaURLs && mAccountSupportsNMaps == other.mAccountSupportsNMaps;
}
