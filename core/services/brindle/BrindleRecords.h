#pragma once
// Regional map sections: the releases, sections, additional content, files to remove and
// purchasable updates of the regional-map update reply, the updates assembled from them, the
// reply the service hands to the user-interface program and the regional-map service's
// requests.
//
// Every record crosses the IPC connection by copy, fields written in the order declared. The
// strict readers check each required key in order and stop at the first fault with a
// VastelErrorDomain 217 error naming it: a string key must hold a string, a number key a
// number, a truth-value key a boolean.

#include "core/operation/OperationToken.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/marine/ChartRecords.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUrl>
#include <optional>

class BrindleRelease {
 public:
  static constexpr char kClassName[] = "BrindleRelease";

  BrindleRelease() = default;
  BrindleRelease(QString groupName, QString groupCode, quint64 majorVersion, quint64 minorVersion)
      : mProductGroupName(std::move(groupName)),
        mProductGroupCode(std::move(groupCode)),
        mMajorVersion(majorVersion),
        mMinorVersion(minorVersion) {}
  static std::optional<BrindleRelease> releaseFromJSON(const std::optional<QJsonObject>& json, Error* error = nullptr);

  const QString& productGroupName() const { return mProductGroupName; }
  const QString& productGroupCode() const { return mProductGroupCode; }
  quint64 majorVersion() const { return mMajorVersion; }
  quint64 minorVersion() const { return mMinorVersion; }
  bool operator==(const BrindleRelease&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mProductGroupName);
    c.codeString(s.mProductGroupCode);
    c.codeUint64(s.mMajorVersion);
    c.codeUint64(s.mMinorVersion);
  }
  CODED_RECORD_FROM_FIELDS(BrindleRelease)

 private:
  QString mProductGroupName;
  QString mProductGroupCode;
  quint64 mMajorVersion = 0;
  quint64 mMinorVersion = 0;
};

// Part number of installed content -> its size in bytes.
using PartNumbersToReplace = QMap<QString, quint64>;

class BrindleAdditionalContent {
 public:
  static constexpr char kClassName[] = "BrindleAdditionalContent";

  BrindleAdditionalContent() = default;
  BrindleAdditionalContent(QString partNumber, QString contentType, ContentUrl deliverable, bool isReinstall,
                           QString locale, PartNumbersToReplace partNumbersToReplace)
      : mPartNumber(std::move(partNumber)),
        mContentType(std::move(contentType)),
        mDeliverable(std::move(deliverable)),
        mIsReinstall(isReinstall),
        mLocale(std::move(locale)),
        mPartNumbersToReplace(std::move(partNumbersToReplace)) {}
  static std::optional<BrindleAdditionalContent> additionalContentFromJSON(const std::optional<QJsonObject>& json,
                                                                           Error* error = nullptr);

  const QString& partNumber() const { return mPartNumber; }
  const QString& contentType() const { return mContentType; }
  const ContentUrl& deliverable() const { return mDeliverable; }
  bool isReinstall() const { return mIsReinstall; }
  const QString& locale() const { return mLocale; }
  const PartNumbersToReplace& partNumbersToReplace() const { return mPartNumbersToReplace; }
  // The same content offered as a reinstall.
  BrindleAdditionalContent asReinstall() const;
  bool operator==(const BrindleAdditionalContent&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static BrindleAdditionalContent initWithCoder(Decoder& decoder);

 private:
  QString mPartNumber;
  QString mContentType;
  ContentUrl mDeliverable;
  bool mIsReinstall = false;
  QString mLocale;
  PartNumbersToReplace mPartNumbersToReplace;
};

class BrindleMapSection {
 public:
  static constexpr char kClassName[] = "BrindleMapSection";

  BrindleMapSection() = default;
  BrindleMapSection(QString partNumber, QString regionPartNumber, QString contentType,
                    PartNumbersToReplace partNumbersToReplace, ContentUrl deliverable,
                    QList<BrindleAdditionalContent> additionalContent, bool isReinstall, BrindleRelease release,
                    QString displayName, QList<QUrl> eulas);
  static std::optional<BrindleMapSection> mapSectionFromJSON(const std::optional<QJsonObject>& json,
                                                             Error* error = nullptr);

  // Shared with the additional content: "ContentsToReplace" and "Deliverables".
  static std::optional<PartNumbersToReplace> parsePartNumbersToReplace(const std::optional<QJsonValue>& value,
                                                                       Error* error = nullptr);
  static std::optional<ContentUrl> parseDeliverable(const std::optional<QJsonValue>& value, Error* error = nullptr);
  static std::optional<QList<BrindleAdditionalContent>> parseAdditionalContent(const std::optional<QJsonValue>& value,
                                                                               Error* error = nullptr);
  static std::optional<QList<QUrl>> parseEulas(const std::optional<QJsonValue>& value, Error* error = nullptr);

  const QString& partNumber() const { return mPartNumber; }
  const QString& regionPartNumber() const { return mRegionPartNumber; }
  const QString& contentType() const { return mContentType; }
  const PartNumbersToReplace& partNumbersToReplace() const { return mPartNumbersToReplace; }
  const ContentUrl& deliverable() const { return mDeliverable; }
  const QList<BrindleAdditionalContent>& additionalContent() const { return mAdditionalContent; }
  bool isReinstall() const { return mIsReinstall; }
  const BrindleRelease& mapRelease() const { return mMapRelease; }
  const QString& displayName() const { return mDisplayName; }
  const QList<QUrl>& eulaUrls() const { return mEulaUrls; }
  // The section and its additional content offered as reinstalls.
  BrindleMapSection asReinstall() const;
  bool operator==(const BrindleMapSection&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static BrindleMapSection initWithCoder(Decoder& decoder);

 private:
  QString mPartNumber;
  QString mRegionPartNumber;
  QString mContentType;
  PartNumbersToReplace mPartNumbersToReplace;
  ContentUrl mDeliverable;
  QList<BrindleAdditionalContent> mAdditionalContent;
  bool mIsReinstall = false;
  BrindleRelease mMapRelease;
  QString mDisplayName;
  QList<QUrl> mEulaUrls;
};

class BrindleFileToRemove {
 public:
  static constexpr char kClassName[] = "BrindleFileToRemove";

  BrindleFileToRemove() = default;
  BrindleFileToRemove(QString fileName, QString partNumber, quint64 size)
      : mFileName(std::move(fileName)), mPartNumber(std::move(partNumber)), mSizeInBytes(size) {}
  static std::optional<BrindleFileToRemove> fileToRemoveFromJSON(const std::optional<QJsonObject>& json,
                                                                 Error* error = nullptr);

  const QString& fileName() const { return mFileName; }
  const QString& partNumber() const { return mPartNumber; }
  quint64 sizeInBytes() const { return mSizeInBytes; }
  bool operator==(const BrindleFileToRemove&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mFileName);
    c.codeString(s.mPartNumber);
    c.codeUint64(s.mSizeInBytes);
  }
  CODED_RECORD_FROM_FIELDS(BrindleFileToRemove)

 private:
  QString mFileName;
  QString mPartNumber;
  quint64 mSizeInBytes = 0;
};

inline constexpr quint64 kUpdateTypeBrindleMapUpdate = kUpdateTypeBrindleMap;

// One update of a product group.
class BrindleMapUpdate {
 public:
  static constexpr char kClassName[] = "BrindleMapUpdate";

  BrindleMapUpdate() = default;
  BrindleMapUpdate(BrindleRelease release, QString releaseVersion, QString displayName,
                   std::optional<QStringList> displayDescription, QList<BrindleMapSection> sections,
                   QStringList partNumbersToRemove, QStringList filesToRemove, GenericUpdateKey updateKey,
                   DownloadHosts downloadHosts, std::optional<QUrl> eulaUrl, bool isReinstall);

  const BrindleRelease& mapRelease() const { return mMapRelease; }
  const QString& releaseVersion() const { return mReleaseVersion; }
  const QString& displayName() const { return mDisplayName; }
  const std::optional<QStringList>& displayDescription() const { return mDisplayDescription; }
  const QList<BrindleMapSection>& sections() const { return mSections; }
  const QStringList& partNumbersToRemove() const { return mPartNumbersToRemove; }
  // Paths on the device from the server; see hasSafeFileNames() before any use.
  const QStringList& filesToRemove() const { return mFilesToRemove; }
  const GenericUpdateKey& updateKey() const { return mUpdateKey; }
  const DownloadHosts& downloadHosts() const { return mDownloadHosts; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  bool isReinstall() const { return mIsReinstall; }
  // Bytes to download: each part number of the sections and their additional content counted once.
  quint64 totalSizeOfContent() const;
  // True when every file to remove is a safe relative path on the device.
  bool hasSafeFileNames() const;
  bool operator==(const BrindleMapUpdate&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static BrindleMapUpdate initWithCoder(Decoder& decoder);

 private:
  BrindleRelease mMapRelease;
  QString mReleaseVersion;
  QString mDisplayName;
  std::optional<QStringList> mDisplayDescription;
  QList<BrindleMapSection> mSections;
  QStringList mPartNumbersToRemove;
  QStringList mFilesToRemove;
  GenericUpdateKey mUpdateKey;
  DownloadHosts mDownloadHosts;
  std::optional<QUrl> mEulaUrl;
  bool mIsReinstall = false;
};

class BrindlePurchasableUpdate {
 public:
  static constexpr char kClassName[] = "BrindlePurchasableUpdate";

  BrindlePurchasableUpdate() = default;
  BrindlePurchasableUpdate(QString partNumber, QString regionPartNumber, QString displayName,
                           std::optional<BrindleRelease> release)
      : mPartNumber(std::move(partNumber)),
        mRegionPartNumber(std::move(regionPartNumber)),
        mDisplayName(std::move(displayName)),
        mMapRelease(std::move(release)) {}
  // A malformed "Release" leaves the update without a release.
  static std::optional<BrindlePurchasableUpdate> purchaseableUpdateFromJSON(const std::optional<QJsonObject>& json,
                                                                            Error* error = nullptr);

  const QString& partNumber() const { return mPartNumber; }
  const QString& regionPartNumber() const { return mRegionPartNumber; }
  const QString& displayName() const { return mDisplayName; }
  const std::optional<BrindleRelease>& mapRelease() const { return mMapRelease; }
  bool operator==(const BrindlePurchasableUpdate&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mRegionPartNumber);
    c.codeString(s.mDisplayName);
    c.codeOptionalRecord(s.mMapRelease);
  }
  CODED_RECORD_FROM_FIELDS(BrindlePurchasableUpdate)

 private:
  QString mPartNumber;
  QString mRegionPartNumber;
  QString mDisplayName;
  std::optional<BrindleRelease> mMapRelease;
};

// What the regional-map service reports for one unit.
class BrindleUpdatesResponse {
 public:
  static constexpr char kClassName[] = "BrindleUpdatesResponse";

  BrindleUpdatesResponse() = default;
  BrindleUpdatesResponse(QList<BrindleMapUpdate> updates, QList<BrindleMapUpdate> reinstalls,
                         QList<BrindlePurchasableUpdate> purchasableUpdates)
      : mMapUpdates(std::move(updates)),
        mReinstalls(std::move(reinstalls)),
        mPurchasableUpdates(std::move(purchasableUpdates)) {}

  const QList<BrindleMapUpdate>& mapUpdates() const { return mMapUpdates; }
  const QList<BrindleMapUpdate>& reinstalls() const { return mReinstalls; }
  const std::optional<QDateTime>& expirationDate() const { return mExpirationDate; }
  void setExpirationDate(const std::optional<QDateTime>& v) { mExpirationDate = v; }
  const QList<BrindlePurchasableUpdate>& purchasableUpdates() const { return mPurchasableUpdates; }
  void setPurchasableUpdates(const QList<BrindlePurchasableUpdate>& v) { mPurchasableUpdates = v; }
  bool operator==(const BrindleUpdatesResponse&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static BrindleUpdatesResponse initWithCoder(Decoder& decoder);

 private:
  QList<BrindleMapUpdate> mMapUpdates;
  QList<BrindleMapUpdate> mReinstalls;
  std::optional<QDateTime> mExpirationDate;
  QList<BrindlePurchasableUpdate> mPurchasableUpdates;
};

class BrindleUpdatesRequest {
 public:
  static constexpr char kClassName[] = "BrindleUpdatesRequest";

  BrindleUpdatesRequest() = default;
  quint32 unitId() const { return mUnitId; }
  void setUnitId(quint32 v) { mUnitId = v; }
  bool cache() const { return mCache; }
  void setCache(bool v) { mCache = v; }
  bool operator==(const BrindleUpdatesRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitId);
    c.codeBool(s.mCache);
  }
  CODED_RECORD_FROM_FIELDS(BrindleUpdatesRequest)

 private:
  quint32 mUnitId = 0;
  bool mCache = false;
};

class BrindleMapInstallRequest {
 public:
  static constexpr char kClassName[] = "BrindleMapInstallRequest";

  BrindleMapInstallRequest() = default;
  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const BrindleMapUpdate& update() const { return mUpdate; }
  void setUpdate(const BrindleMapUpdate& v) { mUpdate = v; }
  bool operator==(const BrindleMapInstallRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mUpdate);
  }
  CODED_RECORD_FROM_FIELDS(BrindleMapInstallRequest)

 private:
  quint32 mUnitID = 0;
  BrindleMapUpdate mUpdate;
};

// Go on with a waiting install on the volume the user chose. `volumeRoot` is a write target:
// the service accepts it only as the root of a removable volume it detected.
class BrindleContinueInstallRequest {
 public:
  static constexpr char kClassName[] = "BrindleContinueInstallRequest";

  BrindleContinueInstallRequest() = default;
  BrindleContinueInstallRequest(quint32 unitID, OperationToken token, QString volumeRoot)
      : mUnitID(unitID), mToken(std::move(token)), mVolumeRoot(std::move(volumeRoot)) {}

  quint32 unitID() const { return mUnitID; }
  const OperationToken& token() const { return mToken; }
  const QString& volumeRoot() const { return mVolumeRoot; }
  bool operator==(const BrindleContinueInstallRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mToken);
    c.codeString(s.mVolumeRoot);
  }
  CODED_RECORD_FROM_FIELDS(BrindleContinueInstallRequest)

 private:
  quint32 mUnitID = 0;
  OperationToken mToken;
  QString mVolumeRoot;
};

// Registers the regional-map records with the coder (idempotent).
void registerBrindleRecordClasses();
