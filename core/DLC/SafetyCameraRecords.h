#pragma once
// Safety-camera data: one update (keyed by a GenericUpdateKey of update type 131,072) holds one
// file per covered region. The subscription state of a device is read and used by the
// user-interface program only and is not coded.

#include "core/DLC/DLCContent.h"

#include <QDateTime>

// One region file; its part number is also its download id.
class SafetyCameraRegion final : public DLCContentItem {
 public:
  static constexpr char kClassName[] = "SafetyCameraRegion";

  SafetyCameraRegion() = default;
  // The checksum starts as none.
  SafetyCameraRegion(std::optional<QUrl> url, QString partNumber, quint64 size, QStringList dataTypes, bool reinstall)
      : mPartNumber(std::move(partNumber)),
        mURL(std::move(url)),
        mSize(size),
        mDataTypes(std::move(dataTypes)),
        mReinstall(reinstall) {}

  const QString& partNumber() const { return mPartNumber; }
  const QString& downloadID() const { return mPartNumber; }
  const std::optional<QUrl>& URL() const { return mURL; }
  quint64 size() const { return mSize; }
  const QStringList& dataTypes() const override { return mDataTypes; }
  bool reinstall() const { return mReinstall; }
  const QString& MD5() const { return mMD5; }

  // The folder joined with "<part number>.<location's extension>".
  std::optional<QString> destinationPath(const DataTypeContainer* container, bool useSDPath) const override;

  bool operator==(const SafetyCameraRegion&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    mapcoding::codeURLObject(c, s.mURL);
    c.codeUint64(s.mSize);
    c.codeStringArray(s.mDataTypes);
    c.codeBool(s.mReinstall);
    c.codeString(s.mMD5);
  }
  CODED_RECORD_FROM_FIELDS(SafetyCameraRegion)

 private:
  QString mPartNumber;
  std::optional<QUrl> mURL;
  quint64 mSize = 0;
  QStringList mDataTypes;
  bool mReinstall = false;
  QString mMD5;
};

class SafetyCameraUpdate {
 public:
  static constexpr char kClassName[] = "SafetyCameraUpdate";

  SafetyCameraUpdate() = default;
  SafetyCameraUpdate(GenericUpdateKey updateKey, QList<SafetyCameraRegion> regions, QString partNumber,
                     std::optional<QUrl> eulaUrl, QString name)
      : mUpdateKey(std::move(updateKey)),
        mRegions(std::move(regions)),
        mPartNumber(std::move(partNumber)),
        mEulaUrl(std::move(eulaUrl)),
        mDisplayName(std::move(name)) {}
  // "PartNumber", "Name", "EulaUrl" and the regions of "RegionsUpdateDetails"; a region whose
  // "TokenizedDownloadUrl" is no URL is left out with a warning. The key's identifier is the
  // part number or, without one, the first region address percent-encoded for a URL host.
  static SafetyCameraUpdate fromJson(const QJsonObject& json);

  const GenericUpdateKey& updateKey() const { return mUpdateKey; }
  const QList<SafetyCameraRegion>& regions() const { return mRegions; }
  const QString& partNumber() const { return mPartNumber; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  const QString& displayName() const { return mDisplayName; }
  const std::optional<QStringList>& displayDescription() const { return mDisplayDescription; }
  // The bytes of its regions.
  quint64 totalSize() const;

  bool operator==(const SafetyCameraUpdate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeRecordArray(s.mRegions);
    c.codeString(s.mPartNumber);
    c.codeURLString(s.mEulaUrl);
    c.codeString(s.mDisplayName);
    mapcoding::codeOptionalStringList(c, s.mDisplayDescription);
  }
  CODED_RECORD_FROM_FIELDS(SafetyCameraUpdate)

 private:
  GenericUpdateKey mUpdateKey;
  QList<SafetyCameraRegion> mRegions;
  QString mPartNumber;
  std::optional<QUrl> mEulaUrl;
  QString mDisplayName;
  std::optional<QStringList> mDisplayDescription;
};

// The safety-camera subscription of a device. The user-interface program counts status 2 and 3
// as owned and shows status 4 as expired.
class SafetyCameraSubscriptionStatus {
 public:
  SafetyCameraSubscriptionStatus() = default;
  // "UnitId", "ExpirationDateTimeUtc" (yyyy-MM-ddTHH:mm:ssZ, UTC), "Status" and "ProductDetails".
  static SafetyCameraSubscriptionStatus fromJson(const QJsonObject& json);

  quint32 unitID() const { return mUnitID; }
  const std::optional<QDateTime>& expirationDate() const { return mExpirationDate; }
  quint64 subscriptionStatus() const { return mSubscriptionStatus; }
  // One product, despite the name.
  const DLCProduct& dlcProducts() const { return mDlcProducts; }

  bool operator==(const SafetyCameraSubscriptionStatus&) const = default;

 private:
  quint32 mUnitID = 0;
  std::optional<QDateTime> mExpirationDate;
  quint64 mSubscriptionStatus = 0;
  DLCProduct mDlcProducts;
};
