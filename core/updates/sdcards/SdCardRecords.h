#pragma once
// Map SD cards whose maps can be updated from the computer: the maps the map web service offers
// for a card, the replies of the card queries, the request that updates one map on one card,
// and the connected card itself.
//
// Every record crosses the IPC connection by copy, fields written in the order declared. The
// card (DodozeUpdatableSdCard) is a value keyed by its unique card id: the service keeps the one
// authoritative copy, and the user-interface program reads a card afresh by id where it needs
// current values. The JSON readers never fail: absent keys, nulls and values of another kind
// give absent strings, 0, false or empty lists.

#include "core/updates/map/MapContentRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <optional>

class SdCardMapIdentifier {
 public:
  static constexpr char kClassName[] = "SdCardMapIdentifier";

  SdCardMapIdentifier() = default;
  static SdCardMapIdentifier fromJson(const QJsonObject& json);

  const QString& cardPartNumber() const { return mCardPartNumber; }
  const QStringList& mapImagePartNumbers() const { return mMapImagePartNumbers; }
  bool operator==(const SdCardMapIdentifier&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCardPartNumber);
    c.codeStringArray(s.mMapImagePartNumbers);
  }
  CODED_RECORD_FROM_FIELDS(SdCardMapIdentifier)

 private:
  QString mCardPartNumber;
  QStringList mMapImagePartNumbers;
};

// One file of a card map.
class UpdatableSdCardFiles {
 public:
  static constexpr char kClassName[] = "UpdatableSdCardFiles";

  UpdatableSdCardFiles() = default;
  static UpdatableSdCardFiles fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  // The path on the card from the server; see hasSafeFileName() before any use.
  const QString& fileName() const { return mFileName; }
  const QString& dataType() const { return mDataType; }
  const QList<DeliverableOption>& deliverableOptions() const { return mDeliverableOptions; }
  // A relative path on the card: not absolute, no backslash, no empty, "." or ".." part.
  bool hasSafeFileName() const { return isSafeDevicePath(mFileName); }
  // The size of the first option of kind 1, or 0.
  quint64 contentSize() const;

  // Equal when part number, file name and data type are present on both sides and equal, and
  // the options are equal element by element.
  friend bool operator==(const UpdatableSdCardFiles& a, const UpdatableSdCardFiles& b);
  // The exclusive or of the hashes of the three strings and of the options (absent counts 0).
  quint64 hash() const;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mFileName);
    c.codeString(s.mDataType);
    c.codeRecordArray(s.mDeliverableOptions);
  }
  CODED_RECORD_FROM_FIELDS(UpdatableSdCardFiles)

 private:
  QString mPartNumber;
  QString mFileName;
  QString mDataType;
  QList<DeliverableOption> mDeliverableOptions;
};

// The hosts a card map's files are downloaded from ("backgroupndPrimaryHost" as the server
// spells it, "foregroundPrimaryHost", "failOverHosts").
class UpdatableSdCardDownloadHosts {
 public:
  static constexpr char kClassName[] = "UpdatableSdCardDownloadHosts";

  UpdatableSdCardDownloadHosts() = default;
  static UpdatableSdCardDownloadHosts fromJson(const QJsonObject& json);

  const std::optional<QUrl>& backgroundPrimaryHost() const { return mBackgroundPrimaryHost; }
  const std::optional<QUrl>& foregroundPrimaryHost() const { return mForegroundPrimaryHost; }
  const QList<QUrl>& failOverHosts() const { return mFailOverHosts; }
  bool operator==(const UpdatableSdCardDownloadHosts&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static UpdatableSdCardDownloadHosts initWithCoder(Decoder& decoder);

 private:
  std::optional<QUrl> mBackgroundPrimaryHost;
  std::optional<QUrl> mForegroundPrimaryHost;
  QList<QUrl> mFailOverHosts;
};

// The paid update of a card map; a map whose paid update has no part number is free.
class PurchasableSdCardUpdate {
 public:
  static constexpr char kClassName[] = "PurchasableSdCardUpdate";

  PurchasableSdCardUpdate() = default;
  // "sizeInBytes" as an unsigned 64-bit number (a negative or fractional number counts as 0).
  static PurchasableSdCardUpdate fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const QString& cardPartNumber() const { return mCardPartNumber; }
  const QString& displayName() const { return mDisplayName; }
  const Release& releaseInfo() const { return mReleaseInfo; }
  quint64 sizeInBytes() const { return mSizeInBytes; }
  bool operator==(const PurchasableSdCardUpdate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mCardPartNumber);
    c.codeString(s.mDisplayName);
    c.codeRecord(s.mReleaseInfo);
    c.codeUint64(s.mSizeInBytes);
  }
  CODED_RECORD_FROM_FIELDS(PurchasableSdCardUpdate)

 private:
  QString mPartNumber;
  QString mCardPartNumber;
  QString mDisplayName;
  Release mReleaseInfo;
  quint64 mSizeInBytes = 0;
};

class SdCardDetails {
 public:
  static constexpr char kClassName[] = "SdCardDetails";

  SdCardDetails() = default;
  static SdCardDetails fromJson(const QJsonObject& json);

  const QString& additionalProp1() const { return mAdditionalProp1; }
  const QString& additionalProp2() const { return mAdditionalProp2; }
  const QString& additionalProp3() const { return mAdditionalProp3; }
  bool operator==(const SdCardDetails&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mAdditionalProp1);
    c.codeString(s.mAdditionalProp2);
    c.codeString(s.mAdditionalProp3);
  }
  CODED_RECORD_FROM_FIELDS(SdCardDetails)

 private:
  QString mAdditionalProp1;
  QString mAdditionalProp2;
  QString mAdditionalProp3;
};

// One map offered for a card.
class SdCardMap {
 public:
  static constexpr char kClassName[] = "SdCardMap";

  SdCardMap() = default;
  static SdCardMap fromJson(const QJsonObject& json);

  const Release& releaseInfo() const { return mReleaseInfo; }
  const QString& displayName() const { return mDisplayName; }
  const QString& mapType() const { return mMapType; }
  const QList<FileToRemove>& filesToRemove() const { return mFilesToRemove; }
  const SdCardMapIdentifier& identifier() const { return mIdentifier; }
  const QList<UpdatableSdCardFiles>& files() const { return mFiles; }
  const PurchasableSdCardUpdate& purchasableUpdate() const { return mPurchasableUpdate; }
  const QStringList& eulaUrls() const { return mEulaUrls; }
  const UpdatableSdCardDownloadHosts& downloadHosts() const { return mDownloadHosts; }
  bool isReinstall() const { return mIsReinstall; }

  // "<major>.<minor>" of the release.
  QString displayVersion() const;
  // "<display name> <major>.<minor>"
  QString displayNameWithVersion() const;
  // The sum of the files' sizes of their first kind-1 options.
  quint64 getContentSize() const;
  // True when every file and every file to remove names a safe relative path on the card.
  bool hasSafeFileNames() const;

  bool operator==(const SdCardMap&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mReleaseInfo);
    c.codeString(s.mDisplayName);
    c.codeString(s.mMapType);
    c.codeRecordArray(s.mFilesToRemove);
    c.codeRecord(s.mIdentifier);
    c.codeRecordArray(s.mFiles);
    c.codeRecord(s.mPurchasableUpdate);
    c.codeStringArray(s.mEulaUrls);
    c.codeRecord(s.mDownloadHosts);
    c.codeBool(s.mIsReinstall);
  }
  CODED_RECORD_FROM_FIELDS(SdCardMap)

 private:
  Release mReleaseInfo;
  QString mDisplayName;
  QString mMapType;
  QList<FileToRemove> mFilesToRemove;
  SdCardMapIdentifier mIdentifier;
  QList<UpdatableSdCardFiles> mFiles;
  PurchasableSdCardUpdate mPurchasableUpdate;
  QStringList mEulaUrls;
  UpdatableSdCardDownloadHosts mDownloadHosts;
  bool mIsReinstall = false;
};

// The reply of the card update and reinstall queries.
class SdCardUpdateResponse {
 public:
  static constexpr char kClassName[] = "SdCardUpdateResponse";

  SdCardUpdateResponse() = default;
  static SdCardUpdateResponse fromJson(const QJsonObject& json);

  const QString& uniqueCardId() const { return mUniqueCardId; }
  // Absent when "maps" is missing or empty.
  const std::optional<QList<SdCardMap>>& maps() const { return mMaps; }
  const SdCardDetails& details() const { return mDetails; }
  bool operator==(const SdCardUpdateResponse&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static SdCardUpdateResponse initWithCoder(Decoder& decoder);

 private:
  QString mUniqueCardId;
  std::optional<QList<SdCardMap>> mMaps;
  SdCardDetails mDetails;
};

class SdCardUpdateDisplayInfoResponse {
 public:
  static constexpr char kClassName[] = "SdCardUpdateDisplayInfoResponse";

  SdCardUpdateDisplayInfoResponse() = default;
  static SdCardUpdateDisplayInfoResponse fromJson(const QJsonObject& json);

  const QString& uniqueCardId() const { return mUniqueCardId; }
  const QString& displayName() const { return mDisplayName; }
  bool operator==(const SdCardUpdateDisplayInfoResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mUniqueCardId);
    c.codeString(s.mDisplayName);
  }
  CODED_RECORD_FROM_FIELDS(SdCardUpdateDisplayInfoResponse)

 private:
  QString mUniqueCardId;
  QString mDisplayName;
};

// IPC request: update one map on one card.
class UpdatableSdCardMapUpdateRequest {
 public:
  static constexpr char kClassName[] = "UpdatableSdCardMapUpdateRequest";

  UpdatableSdCardMapUpdateRequest() = default;

  const SdCardMap& map() const { return mMap; }
  void setMap(const SdCardMap& v) { mMap = v; }
  const QString& uniqueCardId() const { return mUniqueCardId; }
  void setUniqueCardId(const QString& v) { mUniqueCardId = v; }
  bool clearUpdatableSdCard() const { return mClearUpdatableSdCard; }
  void setClearUpdatableSdCard(bool v) { mClearUpdatableSdCard = v; }
  bool operator==(const UpdatableSdCardMapUpdateRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mMap);
    c.codeString(s.mUniqueCardId);
    c.codeBool(s.mClearUpdatableSdCard);
  }
  CODED_RECORD_FROM_FIELDS(UpdatableSdCardMapUpdateRequest)

 private:
  SdCardMap mMap;
  QString mUniqueCardId;
  bool mClearUpdatableSdCard = false;
};

// One connected updatable SD card. The mount point crosses as its path and mount type.
class DodozeUpdatableSdCard {
 public:
  static constexpr char kClassName[] = "DodozeUpdatableSdCard";

  DodozeUpdatableSdCard() = default;
  DodozeUpdatableSdCard(QString uniqueCardId, QString displayName, QString sdCardDictKey, QByteArray sdCardBytes,
                        QString mountPath, qint32 mountType)
      : mUniqueCardId(std::move(uniqueCardId)),
        mDisplayName(std::move(displayName)),
        mSdCardDictKey(std::move(sdCardDictKey)),
        mSdCardBytes(std::move(sdCardBytes)),
        mMountPath(std::move(mountPath)),
        mMountType(mountType) {}

  const QString& uniqueCardId() const { return mUniqueCardId; }
  const QString& displayName() const { return mDisplayName; }
  const QString& sdCardDictKey() const { return mSdCardDictKey; }
  // The card's description file; never logged.
  const QByteArray& sdCardBytes() const { return mSdCardBytes; }
  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  const QString& customerEmail() const { return mCustomerEmail; }
  void setCustomerEmail(const QString& v) { mCustomerEmail = v; }
  const QString& mountPath() const { return mMountPath; }
  qint32 mountType() const { return mMountType; }
  bool operator==(const DodozeUpdatableSdCard&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mUniqueCardId);
    c.codeString(s.mDisplayName);
    c.codeString(s.mSdCardDictKey);
    c.codeData(s.mSdCardBytes);
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mCustomerEmail);
    c.codeString(s.mMountPath);
    c.codeInt(s.mMountType);
  }
  CODED_RECORD_FROM_FIELDS(DodozeUpdatableSdCard)

 private:
  QString mUniqueCardId;
  QString mDisplayName;
  QString mSdCardDictKey;
  QByteArray mSdCardBytes;
  QString mCustomerGuid;
  QString mCustomerEmail;
  QString mMountPath;
  qint32 mMountType = 0;
};

// Registers the card records with the coder (idempotent).
void registerSdCardRecordClasses();
