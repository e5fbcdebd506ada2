#pragma once
// Chart subscriptions and their download information as the marine subscription service
// describes them: a customer's subscriptions, the tile files of a subscription, and the
// compressed packages and manifest file in which a subscription reaches a memory card.
//
// Immutable values crossing the IPC connection by copy, their fields written in the order
// declared. Every reader is lenient: it never fails; a missing or mistyped value leaves a
// string absent, a number 0 and a truth value false. Sizes, map ids and product identifiers are
// read as unsigned 64-bit numbers (a negative or fractional number counts as absent).

#include "ipc-coder/IPCCoder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>

class SubscriptionExpirationDate {
 public:
  static constexpr char kClassName[] = "SubscriptionExpirationDate";

  SubscriptionExpirationDate() = default;
  SubscriptionExpirationDate(quint64 seconds, quint64 nanos) : mSeconds(seconds), mNanos(nanos) {}
  static SubscriptionExpirationDate fromJson(const QJsonObject& json);

  quint64 seconds() const { return mSeconds; }
  quint64 nanos() const { return mNanos; }
  // The instant in UTC (to the millisecond).
  QDateTime date() const;

  bool operator==(const SubscriptionExpirationDate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mSeconds);
    c.codeUint64(s.mNanos);
  }
  CODED_RECORD_FROM_FIELDS(SubscriptionExpirationDate)

 private:
  quint64 mSeconds = 0;
  quint64 mNanos = 0;
};

class ChartSubscription {
 public:
  static constexpr char kClassName[] = "ChartSubscription";

  ChartSubscription() = default;
  static ChartSubscription fromJson(const QJsonObject& json);

  const QString& appStoreId() const { return mAppStoreId; }
  const QString& coverageAreaUrl() const { return mCoverageAreaUrl; }
  const QString& subscriptionDescription() const { return mSubscriptionDescription; }
  const QString& downloadPartNumber() const { return mDownloadPartNumber; }
  const QStringList& eulaUrls() const { return mEulaUrls; }
  const QString& name() const { return mName; }
  bool productEnabled() const { return mProductEnabled; }
  const QString& scrId() const { return mScrId; }
  const SubscriptionExpirationDate& subscriptionExpirationDate() const { return mSubscriptionExpirationDate; }

  bool operator==(const ChartSubscription&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mAppStoreId);
    c.codeString(s.mCoverageAreaUrl);
    c.codeString(s.mSubscriptionDescription);
    c.codeString(s.mDownloadPartNumber);
    c.codeStringArray(s.mEulaUrls);
    c.codeString(s.mName);
    c.codeBool(s.mProductEnabled);
    c.codeString(s.mScrId);
    c.codeRecord(s.mSubscriptionExpirationDate);
  }
  CODED_RECORD_FROM_FIELDS(ChartSubscription)

 private:
  QString mAppStoreId;
  QString mCoverageAreaUrl;
  QString mSubscriptionDescription;
  QString mDownloadPartNumber;
  QStringList mEulaUrls;
  QString mName;
  bool mProductEnabled = false;
  QString mScrId;
  SubscriptionExpirationDate mSubscriptionExpirationDate;
};

// A customer's subscriptions (JSON key "charts").
class GetChartSubscriptionsResponse {
 public:
  static constexpr char kClassName[] = "GetChartSubscriptionsResponse";

  GetChartSubscriptionsResponse() = default;
  static GetChartSubscriptionsResponse fromJson(const QJsonObject& json);

  const QList<ChartSubscription>& chartSubscriptions() const { return mChartSubscriptions; }
  bool operator==(const GetChartSubscriptionsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mChartSubscriptions);
  }
  CODED_RECORD_FROM_FIELDS(GetChartSubscriptionsResponse)

 private:
  QList<ChartSubscription> mChartSubscriptions;
};

// The subscriptions found by product family, product, region and sub-region (JSON key
// "chartSubscriptions").
class GetChartSubscriptionsFprsResponse {
 public:
  static constexpr char kClassName[] = "GetChartSubscriptionsFprsResponse";

  GetChartSubscriptionsFprsResponse() = default;
  static GetChartSubscriptionsFprsResponse fromJson(const QJsonObject& json);

  const QList<ChartSubscription>& chartSubscriptions() const { return mChartSubscriptions; }
  bool operator==(const GetChartSubscriptionsFprsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mChartSubscriptions);
  }
  CODED_RECORD_FROM_FIELDS(GetChartSubscriptionsFprsResponse)

 private:
  QList<ChartSubscription> mChartSubscriptions;
};

// One tile file of a subscription (one row of the card's manifest database).
class ChartSubscriptionFileDownloadInfo {
 public:
  static constexpr char kClassName[] = "ChartSubscriptionFileDownloadInfo";

  ChartSubscriptionFileDownloadInfo() = default;
  static ChartSubscriptionFileDownloadInfo fromJson(const QJsonObject& json);

  quint64 creationDay() const { return mCreationDay; }
  const QString& downloadFilePath() const { return mDownloadFilePath; }
  bool expires() const { return mExpires; }
  const QString& fileFlags() const { return mFileFlags; }
  const QString& fileName() const { return mFileName; }
  quint64 fileSize() const { return mFileSize; }
  const QString& fileType() const { return mFileType; }
  quint64 mapId() const { return mMapId; }
  const QString& md5() const { return mMd5; }
  quint64 productIdentifier() const { return mProductIdentifier; }
  bool removeFile() const { return mRemoveFile; }
  const QString& url() const { return mUrl; }

  bool operator==(const ChartSubscriptionFileDownloadInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mCreationDay);
    c.codeString(s.mDownloadFilePath);
    c.codeBool(s.mExpires);
    c.codeString(s.mFileFlags);
    c.codeString(s.mFileName);
    c.codeUint64(s.mFileSize);
    c.codeString(s.mFileType);
    c.codeUint64(s.mMapId);
    c.codeString(s.mMd5);
    c.codeUint64(s.mProductIdentifier);
    c.codeBool(s.mRemoveFile);
    c.codeString(s.mUrl);
  }
  CODED_RECORD_FROM_FIELDS(ChartSubscriptionFileDownloadInfo)

 private:
  quint64 mCreationDay = 0;
  QString mDownloadFilePath;
  bool mExpires = false;
  QString mFileFlags;
  QString mFileName;
  quint64 mFileSize = 0;
  QString mFileType;
  quint64 mMapId = 0;
  QString mMd5;
  quint64 mProductIdentifier = 0;
  bool mRemoveFile = false;
  QString mUrl;
};

class ChartSubscriptionDownloadInfo {
 public:
  static constexpr char kClassName[] = "ChartSubscriptionDownloadInfo";

  ChartSubscriptionDownloadInfo() = default;
  static ChartSubscriptionDownloadInfo fromJson(const QJsonObject& json);

  const QList<ChartSubscriptionFileDownloadInfo>& fileDownloadInfos() const { return mFileDownloadInfos; }
  const QString& scrId() const { return mScrId; }
  bool operator==(const ChartSubscriptionDownloadInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mFileDownloadInfos);
    c.codeString(s.mScrId);
  }
  CODED_RECORD_FROM_FIELDS(ChartSubscriptionDownloadInfo)

 private:
  QList<ChartSubscriptionFileDownloadInfo> mFileDownloadInfos;
  QString mScrId;
};

class GetChartSubscriptionDownloadInfoResponse {
 public:
  static constexpr char kClassName[] = "GetChartSubscriptionDownloadInfoResponse";

  GetChartSubscriptionDownloadInfoResponse() = default;
  static GetChartSubscriptionDownloadInfoResponse fromJson(const QJsonObject& json);

  const QList<ChartSubscriptionDownloadInfo>& subscriptionDownloadInfos() const { return mSubscriptionDownloadInfos; }
  bool operator==(const GetChartSubscriptionDownloadInfoResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mSubscriptionDownloadInfos);
  }
  CODED_RECORD_FROM_FIELDS(GetChartSubscriptionDownloadInfoResponse)

 private:
  QList<ChartSubscriptionDownloadInfo> mSubscriptionDownloadInfos;
};

// One compressed package; its MD5 is lower-case hexadecimal (the JSON carries Base64).
class ChartSubscriptionCompressedFileDownloadInfo {
 public:
  static constexpr char kClassName[] = "ChartSubscriptionCompressedFileDownloadInfo";

  ChartSubscriptionCompressedFileDownloadInfo() = default;
  static ChartSubscriptionCompressedFileDownloadInfo fromJson(const QJsonObject& json);

  quint64 compressedFileSize() const { return mCompressedFileSize; }
  const QString& md5() const { return mMd5; }
  const QString& url() const { return mUrl; }
  quint64 totalUncompressedFileSize() const { return mTotalUncompressedFileSize; }
  bool operator==(const ChartSubscriptionCompressedFileDownloadInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mCompressedFileSize);
    c.codeString(s.mMd5);
    c.codeString(s.mUrl);
    c.codeUint64(s.mTotalUncompressedFileSize);
  }
  CODED_RECORD_FROM_FIELDS(ChartSubscriptionCompressedFileDownloadInfo)

 private:
  quint64 mCompressedFileSize = 0;
  QString mMd5;
  QString mUrl;
  quint64 mTotalUncompressedFileSize = 0;
};

// The subscription's manifest file; its MD5 is lower-case hexadecimal as above.
class ChartSubscriptionManifestFileDownloadInfo {
 public:
  static constexpr char kClassName[] = "ChartSubscriptionManifestFileDownloadInfo";

  ChartSubscriptionManifestFileDownloadInfo() = default;
  static ChartSubscriptionManifestFileDownloadInfo fromJson(const QJsonObject& json);

  quint64 fileSize() const { return mFileSize; }
  const QString& md5() const { return mMd5; }
  const QString& url() const { return mUrl; }
  bool operator==(const ChartSubscriptionManifestFileDownloadInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mFileSize);
    c.codeString(s.mMd5);
    c.codeString(s.mUrl);
  }
  CODED_RECORD_FROM_FIELDS(ChartSubscriptionManifestFileDownloadInfo)

 private:
  quint64 mFileSize = 0;
  QString mMd5;
  QString mUrl;
};

class GetChartSubscriptionCompressedDownloadInfoResponse {
 public:
  static constexpr char kClassName[] = "GetChartSubscriptionCompressedDownloadInfoResponse";

  // No packages and an empty manifest-file record.
  GetChartSubscriptionCompressedDownloadInfoResponse() = default;
  static GetChartSubscriptionCompressedDownloadInfoResponse fromJson(const QJsonObject& json);

  const QList<ChartSubscriptionCompressedFileDownloadInfo>& compressedFileDownloadInfos() const {
    return mCompressedFileDownloadInfos;
  }
  const ChartSubscriptionManifestFileDownloadInfo& manifestFileDownloadInfo() const {
    return mManifestFileDownloadInfo;
  }
  bool operator==(const GetChartSubscriptionCompressedDownloadInfoResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mCompressedFileDownloadInfos);
    c.codeRecord(s.mManifestFileDownloadInfo);
  }
  CODED_RECORD_FROM_FIELDS(GetChartSubscriptionCompressedDownloadInfoResponse)

 private:
  QList<ChartSubscriptionCompressedFileDownloadInfo> mCompressedFileDownloadInfos;
  ChartSubscriptionManifestFileDownloadInfo mManifestFileDownloadInfo;
};

// The identity of one tile file whose download details are asked for.
class MapTileRequestData {
 public:
  static constexpr char kClassName[] = "MapTileRequestData";

  MapTileRequestData() = default;
  MapTileRequestData(quint64 mapId, QString fileName, quint64 productIdentifier)
      : mMapId(mapId), mFileName(std::move(fileName)), mProductIdentifier(productIdentifier) {}

  quint64 mapId() const { return mMapId; }
  const QString& fileName() const { return mFileName; }
  quint64 productIdentifier() const { return mProductIdentifier; }
  bool operator==(const MapTileRequestData&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mMapId);
    c.codeString(s.mFileName);
    c.codeUint64(s.mProductIdentifier);
  }
  CODED_RECORD_FROM_FIELDS(MapTileRequestData)

 private:
  quint64 mMapId = 0;
  QString mFileName;
  quint64 mProductIdentifier = 0;
};

// Base64 text as lower-case hexadecimal, two digits a byte; null for text that is not Base64.
QString hexFromBase64(const QString& base64);
