#include "core/updates/marine/ChartSubscriptionRecords.h"

#include "core/updates/marine/MarineJson.h"

#include <QTimeZone>

using marine_json::boolForKey;
using marine_json::objectsForKey;
using marine_json::stringForKey;
using marine_json::unsignedForKey;

namespace {

template <typename T>
QList<T> recordsForKey(const QJsonObject& json, const QString& key) {
  QList<T> out;
  for (const QJsonObject& element : objectsForKey(json, key)) out.append(T::fromJson(element));
  return out;
}

QJsonObject objectForKey(const QJsonObject& json, const QString& key) {
  return json.value(key).toObject();  // an empty object for anything but an object
}

QString md5ForKey(const QJsonObject& json) {
  const QString text = stringForKey(json, QStringLiteral("md5"));
  return text.isNull() ? QString() : hexFromBase64(text);
}

}  // namespace

QString hexFromBase64(const QString& base64) {
  const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || base64.isEmpty()) return {};
  return QString::fromLatin1(decoded.decoded.toHex());
}

SubscriptionExpirationDate SubscriptionExpirationDate::fromJson(const QJsonObject& json) {
  return SubscriptionExpirationDate(unsignedForKey(json, QStringLiteral("seconds")),
                                    unsignedForKey(json, QStringLiteral("nanos")));
}

QDateTime SubscriptionExpirationDate::date() const {
  return QDateTime::fromMSecsSinceEpoch(qint64(mSeconds) * 1000 + qint64(mNanos / 1000000), QTimeZone::utc());
}

ChartSubscription ChartSubscription::fromJson(const QJsonObject& json) {
  ChartSubscription s;
  s.mAppStoreId = stringForKey(json, QStringLiteral("appStoreId"));
  s.mCoverageAreaUrl = stringForKey(json, QStringLiteral("coverageAreaUrl"));
  s.mSubscriptionDescription = stringForKey(json, QStringLiteral("description"));
  s.mDownloadPartNumber = stringForKey(json, QStringLiteral("downloadPartNumber"));
  s.mEulaUrls = marine_json::stringsForKey(json, QStringLiteral("eulaUrls"));
  s.mName = stringForKey(json, QStringLiteral("name"));
  s.mProductEnabled = boolForKey(json, QStringLiteral("productEnabled"));
  s.mScrId = stringForKey(json, QStringLiteral("scrId"));
  s.mSubscriptionExpirationDate =
      SubscriptionExpirationDate::fromJson(objectForKey(json, QStringLiteral("subscriptionExpirationDate")));
  return s;
}

GetChartSubscriptionsResponse GetChartSubscriptionsResponse::fromJson(const QJsonObject& json) {
  GetChartSubscriptionsResponse r;
  r.mChartSubscriptions = recordsForKey<ChartSubscription>(json, QStringLiteral("charts"));
  return r;
}

GetChartSubscriptionsFprsResponse GetChartSubscriptionsFprsResponse::fromJson(const QJsonObject& json) {
  GetChartSubscriptionsFprsResponse r;
  r.mChartSubscriptions = recordsForKey<ChartSubscription>(json, QStringLiteral("chartSubscriptions"));
  return r;
}

ChartSubscriptionFileDownloadInfo ChartSubscriptionFileDownloadInfo::fromJson(const QJsonObject& json) {
  ChartSubscriptionFileDownloadInfo f;
  f.mCreationDay = unsignedForKey(json, QStringLiteral("creationDay"));
  f.mDownloadFilePath = stringForKey(json, QStringLiteral("downloadFilePath"));
  f.mExpires = boolForKey(json, QStringLiteral("expires"));
  f.mFileFlags = stringForKey(json, QStringLiteral("fileFlags"));
  f.mFileName = stringForKey(json, QStringLiteral("fileName"));
  f.mFileSize = unsignedForKey(json, QStringLiteral("fileSize"));
  f.mFileType = stringForKey(json, QStringLiteral("fileType"));
  f.mMapId = unsignedForKey(json, QStringLiteral("mapId"));
  f.mMd5 = stringForKey(json, QStringLiteral("md5"));
  f.mProductIdentifier = unsignedForKey(json, QStringLiteral("productIdentifier"));
  f.mRemoveFile = boolForKey(json, QStringLiteral("removeFile"));
  f.mUrl = stringForKey(json, QStringLiteral("url"));
  return f;
}

ChartSubscriptionDownloadInfo ChartSubscriptionDownloadInfo::fromJson(const QJsonObject& json) {
  ChartSubscriptionDownloadInfo d;
  d.mFileDownloadInfos = recordsForKey<ChartSubscriptionFileDownloadInfo>(json, QStringLiteral("fileDownloadInfos"));
  d.mScrId = stringForKey(json, QStringLiteral("scrId"));
  return d;
}

GetChartSubscriptionDownloadInfoResponse GetChartSubscriptionDownloadInfoResponse::fromJson(const QJsonObject& json) {
  GetChartSubscriptionDownloadInfoResponse r;
  r.mSubscriptionDownloadInfos =
      recordsForKey<ChartSubscriptionDownloadInfo>(json, QStringLiteral("subscriptionDownloadInfos"));
  return r;
}

ChartSubscriptionCompressedFileDownloadInfo ChartSubscriptionCompressedFileDownloadInfo::fromJson(
    const QJsonObject& json) {
  ChartSubscriptionCompressedFileDownloadInfo p;
  p.mCompressedFileSize = unsignedForKey(json, QStringLiteral("compressedFileSize"));
  p.mMd5 = md5ForKey(json);
  p.mUrl = stringForKey(json, QStringLiteral("url"));
  p.mTotalUncompressedFileSize = unsignedForKey(json, QStringLiteral("totalUncompressedFileSize"));
  return p;
}

ChartSubscriptionManifestFileDownloadInfo ChartSubscriptionManifestFileDownloadInfo::fromJson(const QJsonObject& json) {
  ChartSubscriptionManifestFileDownloadInfo m;
  m.mFileSize = unsignedForKey(json, QStringLiteral("fileSize"));
  m.mMd5 = md5ForKey(json);
  m.mUrl = stringForKey(json, QStringLiteral("url"));
  return m;
}

GetChartSubscriptionCompressedDownloadInfoResponse GetChartSubscriptionCompressedDownloadInfoResponse::fromJson(
    const QJsonObject& json) {
  GetChartSubscriptionCompressedDownloadInfoResponse r;
  r.mCompressedFileDownloadInfos =
      recordsForKey<ChartSubscriptionCompressedFileDownloadInfo>(json, QStringLiteral("compressedFileDownloadInfos"));
  r.mManifestFileDownloadInfo = ChartSubscriptionManifestFileDownloadInfo::fromJson(
      objectForKey(json, QStringLiteral("manifestFileDownloadInfo")));
  return r;
}
