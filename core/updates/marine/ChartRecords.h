#pragma once
// Marine chart products as the marine web service reports them: a chart a customer owns
// (with the newer version offered for it), its update key, and the map images of a sellable
// chart region with what to download for each and the hosts to download from.
//
// All records are immutable values that cross the IPC connection by copy, their fields written
// in the order they are declared here. Strings the service does not give are null (absent).
// The JSON readers return nothing where the record cannot be made; only the strict reader of
// the download hosts says why (VastelErrorDomain 217).

#include "core/updates/UpdateKey.h"
#include "core/updates/map/MapCoding.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

inline constexpr quint64 kUpdateTypeMarineChart = 0x40000;

// A URL from a string with the plain URL parsing: nothing for an absent, empty or unparsable text.
std::optional<QUrl> marineURLFromString(const QString& text);

class MarineChartKey final : public UpdateKeyBase<MarineChartKey> {
 public:
  static constexpr char kClassName[] = "MarineChartKey";

  MarineChartKey() = default;
  explicit MarineChartKey(QString regionId) : MarineChartKey(kUpdateTypeMarineChart, std::move(regionId)) {}
  MarineChartKey(quint64 updateType, QString regionId) : mUpdateType(updateType), mRegionId(std::move(regionId)) {}

  quint64 updateType() const override { return mUpdateType; }
  const QString& regionId() const { return mRegionId; }
  // "MC-<region>"
  QString identifier() const override { return QStringLiteral("MC-") + mRegionId; }
  // The region's string hash + 31.
  quint64 hash() const override { return stringHash(mRegionId) + 31; }
  // Keys of one region are equal whatever their update types.
  friend bool operator==(const MarineChartKey& a, const MarineChartKey& b) { return a.mRegionId == b.mRegionId; }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mUpdateType);
    c.codeString(s.mRegionId);
  }
  CODED_RECORD_FROM_FIELDS(MarineChartKey)

 private:
  quint64 mUpdateType = kUpdateTypeMarineChart;
  QString mRegionId;
};

// What identifies a chart version.
class ChartInfo {
 public:
  ChartInfo() = default;
  // Also makes the update key of the region.
  ChartInfo(QString partNumber, QString regionId, quint64 majorVersion, quint64 minorVersion);

  const QString& downloadPartNumber() const { return mDownloadPartNumber; }
  const QString& sellableChartRegionId() const { return mSellableChartRegionId; }
  quint64 majorVersion() const { return mMajorVersion; }
  quint64 minorVersion() const { return mMinorVersion; }
  const MarineChartKey& updateKey() const { return mUpdateKey; }

  bool operator==(const ChartInfo& other) const {
    return mDownloadPartNumber == other.mDownloadPartNumber && mSellableChartRegionId == other.mSellableChartRegionId &&
           mMajorVersion == other.mMajorVersion && mMinorVersion == other.mMinorVersion &&
           mUpdateKey == other.mUpdateKey && mUpdateKey.updateType() == other.mUpdateKey.updateType();
  }

  // "DownloadPartNumber" and "SellableChartRegionId" with every space removed (nothing when
  // either is then empty) and the versions.
  static std::optional<ChartInfo> fromJson(const QJsonObject& json);

 protected:
  template <class Self, class C>
  static void codeInfoFields(Self& s, C& c) {
    c.codeString(s.mDownloadPartNumber);
    c.codeString(s.mSellableChartRegionId);
    c.codeUint64(s.mMajorVersion);
    c.codeUint64(s.mMinorVersion);
    c.codeRecord(s.mUpdateKey);
  }

  QString mDownloadPartNumber;
  QString mSellableChartRegionId;
  quint64 mMajorVersion = 0;
  quint64 mMinorVersion = 0;
  MarineChartKey mUpdateKey;
};

// The newer version offered for a chart.
class ChartUpdate : public ChartInfo {
 public:
  static constexpr char kClassName[] = "ChartUpdate";

  ChartUpdate() = default;
  ChartUpdate(QString partNumber, QString regionId, quint64 majorVersion, quint64 minorVersion, bool free,
              std::optional<QDateTime> freeExpirationDate);
  static std::optional<ChartUpdate> fromJson(const QJsonObject& json);

  bool free() const { return mFree; }
  const std::optional<QDateTime>& freeExpirationDate() const { return mFreeExpirationDate; }

  bool operator==(const ChartUpdate& other) const {
    return ChartInfo::operator==(other) && mFree == other.mFree && mFreeExpirationDate == other.mFreeExpirationDate;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    codeInfoFields(s, c);
    c.codeBool(s.mFree);
    mapcoding::codeOptionalDate(c, s.mFreeExpirationDate);
  }
  CODED_RECORD_FROM_FIELDS(ChartUpdate)

 private:
  bool mFree = false;
  std::optional<QDateTime> mFreeExpirationDate;
};

// Outcome of redeeming a free chart update.
enum RedeemChartStatus : quint64 {
  RedeemChartStatusNone = 0,
  RedeemChartStatusSuccess = 1,
  RedeemChartStatusNotFree = 2,
  RedeemChartStatusAlreadyOwned = 3,
};

// A chart product a customer owns.
class Chart : public ChartInfo {
 public:
  static constexpr char kClassName[] = "Chart";

  Chart() = default;
  Chart(QString partNumber, QString regionId, quint64 majorVersion, quint64 minorVersion,
        std::optional<ChartUpdate> update, QString productName, QString shortDescription,
        std::optional<QUrl> coverageAreaImageURL, std::optional<QDateTime> utcTimestamp, quint64 redeemStatus,
        QString groupCode);
  // One chart of a reply; `utcTimestamp` is the server time of the reply.
  static std::optional<Chart> fromJson(const QJsonObject& json, const std::optional<QDateTime>& utcTimestamp);
  // "SUCCESS" 1, "FAILED_NOT_FREE" 2, "FAILED_ALREADY_OWN" 3, trimmed and in any case; else 0.
  static quint64 parseRedeemChartStatus(const std::optional<QString>& text);

  const std::optional<ChartUpdate>& update() const { return mUpdate; }
  const QString& productName() const { return mProductName; }
  const QString& shortDescription() const { return mShortDescription; }
  const std::optional<QUrl>& coverageAreaImageURL() const { return mCoverageAreaImageURL; }
  const std::optional<QDateTime>& utcTimestamp() const { return mUtcTimestamp; }
  quint64 redeemStatus() const { return mRedeemStatus; }
  const QString& groupCode() const { return mGroupCode; }

  bool operator==(const Chart& other) const {
    return ChartInfo::operator==(other) && mUpdate == other.mUpdate && mProductName == other.mProductName &&
           mShortDescription == other.mShortDescription && mCoverageAreaImageURL == other.mCoverageAreaImageURL &&
           mUtcTimestamp == other.mUtcTimestamp && mRedeemStatus == other.mRedeemStatus &&
           mGroupCode == other.mGroupCode;
  }

  void encodeWithCoder(Coder& coder) const;
  static Chart initWithCoder(Decoder& decoder);

 private:
  std::optional<ChartUpdate> mUpdate;
  QString mProductName;
  QString mShortDescription;
  std::optional<QUrl> mCoverageAreaImageURL;
  std::optional<QDateTime> mUtcTimestamp;
  quint64 mRedeemStatus = RedeemChartStatusNone;
  QString mGroupCode;
};

// What to download for a chart image or one of its additions.
class ContentDeliverable {
 public:
  static constexpr char kClassName[] = "ContentDeliverable";

  ContentDeliverable() = default;
  ContentDeliverable(std::optional<QUrl> downloadManifestURL, std::optional<QUrl> downloadURL, QString md5,
                     quint64 sizeInBytes)
      : mDownloadManifestURL(std::move(downloadManifestURL)),
        mDownloadURL(std::move(downloadURL)),
        mMD5(std::move(md5)),
        mSizeInBytes(sizeInBytes) {}
  static ContentDeliverable fromStrings(const QString& manifestURL, const QString& downloadURL, QString md5,
                                        quint64 sizeInBytes);
  // Always a record: absent URLs where the strings are absent.
  static ContentDeliverable fromJson(const QJsonObject& json);

  const std::optional<QUrl>& downloadManifestURL() const { return mDownloadManifestURL; }
  const std::optional<QUrl>& downloadURL() const { return mDownloadURL; }
  const QString& MD5() const { return mMD5; }
  quint64 sizeInBytes() const { return mSizeInBytes; }

  bool operator==(const ContentDeliverable&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static ContentDeliverable initWithCoder(Decoder& decoder);

 private:
  std::optional<QUrl> mDownloadManifestURL;
  std::optional<QUrl> mDownloadURL;
  QString mMD5;
  quint64 mSizeInBytes = 0;
};

// A further deliverable of a chart image.
class ChartAddition {
 public:
  static constexpr char kClassName[] = "ChartAddition";

  ChartAddition() = default;
  ChartAddition(QString partNumber, std::optional<ContentDeliverable> contentDeliverable)
      : mPartNumber(std::move(partNumber)), mContentDeliverable(std::move(contentDeliverable)) {}
  // Nothing without "PartNumber".
  static std::optional<ChartAddition> fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const std::optional<ContentDeliverable>& contentDeliverable() const { return mContentDeliverable; }

  bool operator==(const ChartAddition&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeOptionalRecord(s.mContentDeliverable);
  }
  CODED_RECORD_FROM_FIELDS(ChartAddition)

 private:
  QString mPartNumber;
  std::optional<ContentDeliverable> mContentDeliverable;
};

// The hosts a download is fetched from.
class DownloadHosts {
 public:
  static constexpr char kClassName[] = "DownloadHosts";

  DownloadHosts() = default;
  DownloadHosts(std::optional<QUrl> backgroundPrimaryHost, std::optional<QUrl> foregroundPrimaryHost,
                QList<QUrl> failoverHosts)
      : mBackgroundPrimaryHost(std::move(backgroundPrimaryHost)),
        mForegroundPrimaryHost(std::move(foregroundPrimaryHost)),
        mFailoverHosts(std::move(failoverHosts)) {}
  // Unparsable failover strings are left out.
  static DownloadHosts fromStrings(const QString& background, const QString& foreground, const QStringList& failover);

  // Lenient: nothing when either primary host string is absent; a missing failover list is empty.
  static std::optional<DownloadHosts> fromJson(const QJsonObject& json);
  // Strict: each failure a VastelErrorDomain 217 error, checked in this order: "JSON object is
  // nil", "Missing primary host.", "Invalid primary host.", "Missing failover hosts", "Invalid
  // failover host". Hosts go through the safe URL conversion.
  static std::optional<DownloadHosts> downloadHostsFromJSON(const std::optional<QJsonObject>& json,
                                                            Error* error = nullptr);

  const std::optional<QUrl>& backgroundPrimaryHost() const { return mBackgroundPrimaryHost; }
  const std::optional<QUrl>& foregroundPrimaryHost() const { return mForegroundPrimaryHost; }
  const QList<QUrl>& failoverHosts() const { return mFailoverHosts; }

  bool operator==(const DownloadHosts&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static DownloadHosts initWithCoder(Decoder& decoder);

 private:
  std::optional<QUrl> mBackgroundPrimaryHost;
  std::optional<QUrl> mForegroundPrimaryHost;
  QList<QUrl> mFailoverHosts;
};
using DownloadHostsPtr = std::shared_ptr<const DownloadHosts>;

// One map image of a sellable chart region.
class ChartImage {
 public:
  static constexpr char kClassName[] = "ChartImage";

  ChartImage() = default;
  ChartImage(QString partNumber, std::optional<QUrl> previewURL, ContentDeliverable contentDeliverable,
             QList<ChartAddition> additions, QList<QUrl> eulaURLs, bool supportsNMaps, DownloadHostsPtr downloadHosts);
  // The string form: unparsable licence-agreement strings are left out.
  static ChartImage fromStrings(QString partNumber, const QString& previewURL, ContentDeliverable contentDeliverable,
                                QList<ChartAddition> additions, const QStringList& eulaURLStrings, bool supportsNMaps,
                                DownloadHostsPtr downloadHosts);
  // Nothing without "PartNumber" or a "ContentDeliverable" with a manifest or download URL
  // string. The licence agreements, account flag and hosts come from the enclosing manifest.
  static std::optional<ChartImage> fromJson(const QJsonObject& json, const QStringList& eulaURLStrings,
                                            bool supportsNMaps, DownloadHostsPtr downloadHosts);

  const QString& partNumber() const { return mPartNumber; }
  const std::optional<QUrl>& previewURL() const { return mPreviewURL; }
  const ContentDeliverable& contentDeliverable() const { return mContentDeliverable; }
  const QList<ChartAddition>& additions() const { return mAdditions; }
  const QList<QUrl>& eulaURLs() const { return mEulaURLs; }
  bool accountSupportsNMaps() const { return mAccountSupportsNMaps; }
  const DownloadHostsPtr& downloadHosts() const { return mDownloadHosts; }

  bool operator==(const ChartImage& other) const;

  void encodeWithCoder(Coder& coder) const;
  static ChartImage initWithCoder(Decoder& decoder);

 private:
  QString mPartNumber;
  std::optional<QUrl> mPreviewURL;
  ContentDeliverable mContentDeliverable;
  QList<ChartAddition> mAdditions;
  QList<QUrl> mEulaURLs;
  bool mAccountSupportsNMaps = false;
  DownloadHostsPtr mDownloadHosts;
};
