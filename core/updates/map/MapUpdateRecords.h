#pragma once
// One classic map update of a device, the same release installed to the computer, the key of
// such an update, and the reply of the map-update check (automatic-check settings, the updates
// found and the maps for sale).
//
// The service keeps subclasses of MapUpdate, MapContent, AdditionalContent and
// ComputerMapUpdate with its download data; they are written as these base classes, so the
// user-interface program always receives the records below. Contents and the computer update
// are held by shared pointers: a copy of a map update shares them (and its key), while a copy
// of a map content copies its additional content.

#include "core/updates/UpdateKey.h"
#include "core/updates/map/MapCoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class MapUpdateKey final : public UpdateKeyBase<MapUpdateKey> {
 public:
  static constexpr char kClassName[] = "MapUpdateKey";

  MapUpdateKey() = default;
  MapUpdateKey(quint64 updateType, QString groupCode, quint64 majorVersion, quint64 minorVersion)
      : mUpdateType(updateType),
        mGroupCode(std::move(groupCode)),
        mMajorVersion(majorVersion),
        mMinorVersion(minorVersion) {}
  // Type 2: an update of a device.
  static MapUpdateKey deviceKey(const QString& group, quint64 major, quint64 minor);
  // Type 16: an install to the computer.
  static MapUpdateKey computerKey(const QString& group, quint64 major, quint64 minor);

  quint64 updateType() const override { return mUpdateType; }
  const QString& groupCode() const { return mGroupCode; }
  quint64 majorVersion() const { return mMajorVersion; }
  quint64 minorVersion() const { return mMinorVersion; }
  // "<group>.<major>.<minor>"
  QString identifier() const override;
  QString description() const { return identifier(); }
  // 1, then × 31 + each of type, group hash, major, minor (64-bit, wrapping).
  quint64 hash() const override;

  friend bool operator==(const MapUpdateKey& a, const MapUpdateKey& b) {
    return a.mUpdateType == b.mUpdateType && a.mGroupCode == b.mGroupCode && a.mMajorVersion == b.mMajorVersion &&
           a.mMinorVersion == b.mMinorVersion;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mUpdateType);
    c.codeString(s.mGroupCode);
    c.codeUint64(s.mMajorVersion);
    c.codeUint64(s.mMinorVersion);
  }
  CODED_RECORD_FROM_FIELDS(MapUpdateKey)

 private:
  quint64 mUpdateType = 0;
  QString mGroupCode;
  quint64 mMajorVersion = 0;
  quint64 mMinorVersion = 0;
};

// One further file of a map region.
class AdditionalContent {
 public:
  static constexpr char kClassName[] = "AdditionalContent";

  AdditionalContent() = default;
  virtual ~AdditionalContent() = default;
  AdditionalContent(const AdditionalContent&) = default;
  AdditionalContent& operator=(const AdditionalContent&) = default;

  const QString& contentType() const { return mContentType; }
  void setContentType(const QString& v) { mContentType = v; }
  const QString& deliverableFileName() const { return mDeliverableFileName; }
  void setDeliverableFileName(const QString& v) { mDeliverableFileName = v; }
  quint64 fileSize() const { return mFileSize; }
  void setFileSize(quint64 v) { mFileSize = v; }
  bool isReinstallOnly() const { return mIsReinstallOnly; }
  void setIsReinstallOnly(bool v) { mIsReinstallOnly = v; }
  const QString& contentKey() const { return mContentKey; }
  void setContentKey(const QString& v) { mContentKey = v; }

  // Always a plain AdditionalContent, also for the service's subclass.
  AdditionalContent copy() const { return AdditionalContent(*this); }

  friend bool operator==(const AdditionalContent& a, const AdditionalContent& b) {
    return a.mContentType == b.mContentType && a.mDeliverableFileName == b.mDeliverableFileName &&
           a.mFileSize == b.mFileSize && a.mIsReinstallOnly == b.mIsReinstallOnly && a.mContentKey == b.mContentKey;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mContentType);
    c.codeString(s.mDeliverableFileName);
    c.codeUint64(s.mFileSize);
    c.codeBool(s.mIsReinstallOnly);
    c.codeString(s.mContentKey);
  }
  CODED_RECORD_FROM_FIELDS(AdditionalContent)

 protected:
  QString mContentType;
  QString mDeliverableFileName;
  quint64 mFileSize = 0;
  bool mIsReinstallOnly = false;
  QString mContentKey;
};
using AdditionalContentPtr = std::shared_ptr<AdditionalContent>;

// One installable map region.
class MapContent {
 public:
  static constexpr char kClassName[] = "MapContent";

  MapContent() = default;
  virtual ~MapContent() = default;
  MapContent(const MapContent&) = default;
  MapContent& operator=(const MapContent&) = default;

  const QString& partNumber() const { return mPartNumber; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  const QString& displayName() const { return mDisplayName; }
  void setDisplayName(const QString& v) { mDisplayName = v; }
  const std::optional<QUrl>& coverageImageUrl() const { return mCoverageImageUrl; }
  void setCoverageImageUrl(const std::optional<QUrl>& v) { mCoverageImageUrl = v; }
  const QList<std::shared_ptr<MapContent>>& smallerRegions() const { return mSmallerRegions; }
  void setSmallerRegions(const QList<std::shared_ptr<MapContent>>& v) { mSmallerRegions = v; }
  quint64 fileSize() const { return mFileSize; }
  void setFileSize(quint64 v) { mFileSize = v; }
  bool isRecommended() const { return mIsRecommended; }
  void setIsRecommended(bool v) { mIsRecommended = v; }
  const QList<AdditionalContentPtr>& additionalContent() const { return mAdditionalContent; }
  void setAdditionalContent(const QList<AdditionalContentPtr>& v) { mAdditionalContent = v; }
  quint64 sizePadding() const { return mSizePadding; }
  void setSizePadding(quint64 v) { mSizePadding = v; }

  // Padding + size + the sizes of the additional content (smaller regions do not count).
  quint64 totalSizeOfContent() const;

  // A copy whose smaller regions are the same objects and whose additional content is copied
  // element by element (each a plain AdditionalContent).
  MapContent copy() const;

  friend bool operator==(const MapContent& a, const MapContent& b);

  void encodeWithCoder(Coder& coder) const { codeFields(*this, coder); }
  static MapContent initWithCoder(Decoder& decoder) {
    MapContent content;
    codeFields(content, decoder);
    return content;
  }

 protected:
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mDisplayName);
    c.codeURLString(s.mCoverageImageUrl);
    mapcoding::codePointerList<MapContent>(c, s.mSmallerRegions);
    c.codeUint64(s.mFileSize);
    c.codeBool(s.mIsRecommended);
    mapcoding::codePointerList<AdditionalContent>(c, s.mAdditionalContent);
    c.codeUint64(s.mSizePadding);
  }

  QString mPartNumber;
  QString mDisplayName;
  std::optional<QUrl> mCoverageImageUrl;
  QList<std::shared_ptr<MapContent>> mSmallerRegions;
  quint64 mFileSize = 0;
  bool mIsRecommended = false;
  QList<AdditionalContentPtr> mAdditionalContent;
  quint64 mSizePadding = 0;
};
using MapContentPtr = std::shared_ptr<MapContent>;

// The release as installed to the computer.
class ComputerMapUpdate {
 public:
  static constexpr char kClassName[] = "ComputerMapUpdate";

  ComputerMapUpdate() = default;
  virtual ~ComputerMapUpdate() = default;
  ComputerMapUpdate(const ComputerMapUpdate&) = default;
  ComputerMapUpdate& operator=(const ComputerMapUpdate&) = default;

  const MapUpdateKey& updateKey() const { return mUpdateKey; }
  void setUpdateKey(const MapUpdateKey& v) { mUpdateKey = v; }
  const QString& displayName() const { return mDisplayName; }
  void setDisplayName(const QString& v) { mDisplayName = v; }
  const QString& displayVersion() const { return mDisplayVersion; }
  void setDisplayVersion(const QString& v) { mDisplayVersion = v; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  void setDisplayDescription(const QStringList& v) { mDisplayDescription = v; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  void setEulaUrl(const std::optional<QUrl>& v) { mEulaUrl = v; }
  bool isReinstall() const { return mIsReinstall; }
  void setIsReinstall(bool v) { mIsReinstall = v; }

  // Always a plain ComputerMapUpdate.
  ComputerMapUpdate copy() const { return ComputerMapUpdate(*this); }

  friend bool operator==(const ComputerMapUpdate& a, const ComputerMapUpdate& b) {
    return a.mUpdateKey == b.mUpdateKey && a.mDisplayName == b.mDisplayName && a.mDisplayVersion == b.mDisplayVersion &&
           a.mDisplayDescription == b.mDisplayDescription && a.mEulaUrl == b.mEulaUrl &&
           a.mIsReinstall == b.mIsReinstall;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeString(s.mDisplayName);
    c.codeString(s.mDisplayVersion);
    c.codeStringArray(s.mDisplayDescription);
    c.codeURLString(s.mEulaUrl);
    c.codeBool(s.mIsReinstall);
  }
  CODED_RECORD_FROM_FIELDS(ComputerMapUpdate)

 protected:
  MapUpdateKey mUpdateKey;
  QString mDisplayName;
  QString mDisplayVersion;
  QStringList mDisplayDescription;
  std::optional<QUrl> mEulaUrl;
  bool mIsReinstall = false;
};
using ComputerMapUpdatePtr = std::shared_ptr<ComputerMapUpdate>;

// Values of mapUpdateType / GeneralMapUpdateInfo::updateType.
enum MapUpdateType : qint32 {
  MapUpdateTypeUnspecified = 0,
  MapUpdateTypeLifetime = 1,
  MapUpdateTypeOnetime = 2,
  MapUpdateTypeVelmorGuarantee = 3,
  MapUpdateTypePurchaseable = 4,
};

inline constexpr quint64 kMapInstallTypeInstall = 1;
inline constexpr quint64 kMapInstallTypeReinstall = 2;

class MapUpdate {
 public:
  static constexpr char kClassName[] = "MapUpdate";

  MapUpdate() = default;
  virtual ~MapUpdate() = default;
  // Copies share contents, computer update and key with the source.
  MapUpdate(const MapUpdate&) = default;
  MapUpdate& operator=(const MapUpdate&) = default;

  const MapUpdateKey& updateKey() const { return mUpdateKey; }
  void setUpdateKey(const MapUpdateKey& v) { mUpdateKey = v; }
  const QString& updateName() const { return mUpdateName; }
  void setUpdateName(const QString& v) { mUpdateName = v; }
  const QString& displayName() const { return mDisplayName; }
  void setDisplayName(const QString& v) { mDisplayName = v; }
  const QString& displayVersion() const { return mDisplayVersion; }
  void setDisplayVersion(const QString& v) { mDisplayVersion = v; }
  const QStringList& displayDescription() const { return mDisplayDescription; }
  void setDisplayDescription(const QStringList& v) { mDisplayDescription = v; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  void setEulaUrl(const std::optional<QUrl>& v) { mEulaUrl = v; }
  const ComputerMapUpdatePtr& computerUpdate() const { return mComputerUpdate; }
  void setComputerUpdate(const ComputerMapUpdatePtr& v) { mComputerUpdate = v; }
  const QString& productKey() const { return mProductKey; }
  void setProductKey(const QString& v) { mProductKey = v; }
  bool isAutoStartAllowed() const { return mIsAutoStartAllowed; }
  void setIsAutoStartAllowed(bool v) { mIsAutoStartAllowed = v; }
  const QString& partNumber() const { return mPartNumber; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  quint64 mapInstallTypes() const { return mMapInstallTypes; }
  void setMapInstallTypes(quint64 v) { mMapInstallTypes = v; }
  qint32 mapUpdateType() const { return mMapUpdateType; }
  void setMapUpdateType(qint32 v) { mMapUpdateType = v; }
  quint64 totalContentSize() const { return mTotalContentSize; }
  void setTotalContentSize(quint64 v) { mTotalContentSize = v; }
  quint64 totalFilesToRemoveSize() const { return mTotalFilesToRemoveSize; }
  void setTotalFilesToRemoveSize(quint64 v) { mTotalFilesToRemoveSize = v; }
  const QList<MapContentPtr>& contents() const { return mContents; }
  void setContents(const QList<MapContentPtr>& v) { mContents = v; }

  bool isReinstall() const { return (mMapInstallTypes & kMapInstallTypeReinstall) != 0; }
  // The first content, or none.
  MapContentPtr rootContent() const;
  // The first recommended content, else the root content.
  MapContentPtr recommendedContent() const;
  // A reinstall whose recommended content has another part number than the root content.
  bool canChangeRegion() const;
  // "<display name> <display version>"
  QString description() const;

  // The base fields only: written as a MapUpdate whatever the subclass.
  friend bool operator==(const MapUpdate& a, const MapUpdate& b);

  void encodeWithCoder(Coder& coder) const { codeFields(*this, coder); }
  static MapUpdate initWithCoder(Decoder& decoder) {
    MapUpdate update;
    codeFields(update, decoder);
    return update;
  }

  // A plain MapUpdate with the base fields of any map update (shared as a copy shares them).
  static MapUpdate withMapUpdate(const MapUpdate& other) { return MapUpdate(other); }

 protected:
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mUpdateKey);
    c.codeString(s.mUpdateName);
    c.codeString(s.mDisplayName);
    c.codeString(s.mDisplayVersion);
    c.codeStringArray(s.mDisplayDescription);
    c.codeURLString(s.mEulaUrl);
    mapcoding::codeOptionalPointer<ComputerMapUpdate>(c, s.mComputerUpdate);
    c.codeString(s.mProductKey);
    c.codeBool(s.mIsAutoStartAllowed);
    c.codeString(s.mPartNumber);
    c.codeUint64(s.mMapInstallTypes);
    c.codeInt(s.mMapUpdateType);
    c.codeUint64(s.mTotalContentSize);
    c.codeUint64(s.mTotalFilesToRemoveSize);
    mapcoding::codePointerList<MapContent>(c, s.mContents);
  }

  MapUpdateKey mUpdateKey;
  QString mUpdateName;
  QString mDisplayName;
  QString mDisplayVersion;
  QStringList mDisplayDescription;
  std::optional<QUrl> mEulaUrl;
  ComputerMapUpdatePtr mComputerUpdate;
  QString mProductKey;
  bool mIsAutoStartAllowed = false;
  QString mPartNumber;
  quint64 mMapInstallTypes = 0;
  qint32 mMapUpdateType = MapUpdateTypeUnspecified;
  quint64 mTotalContentSize = 0;
  quint64 mTotalFilesToRemoveSize = 0;
  QList<MapContentPtr> mContents;
};

// A flat summary of one map update: what the map-update web service reports, and what the
// update scheduler keeps per device.
class GeneralMapUpdateInfo {
 public:
  static constexpr char kClassName[] = "GeneralMapUpdateInfo";

  GeneralMapUpdateInfo() = default;
  // One "MapUpdateInfo" object; never fails (missing or mistyped values stay empty).
  static GeneralMapUpdateInfo fromJson(const QJsonObject& json);
  // The summary of an update; it has a version when the key gives both numbers (a release
  // X.0 keeps its version).
  static GeneralMapUpdateInfo fromMapUpdate(const MapUpdate& update);

  const std::optional<QStringList>& displayDescription() const { return mDisplayDescription; }
  const QString& displayName() const { return mDisplayName; }
  const QString& displayVersion() const { return mDisplayVersion; }
  const std::optional<QUrl>& eulaUrl() const { return mEulaUrl; }
  bool hasVersion() const { return mHasVersion; }
  bool isAutoStartAllowed() const { return mIsAutoStartAllowed; }
  bool isReinstall() const { return mIsReinstall; }
  quint64 majorVersion() const { return mMajorVersion; }
  quint64 minorVersion() const { return mMinorVersion; }
  const QString& partNumber() const { return mPartNumber; }
  const QString& productGroup() const { return mProductGroup; }
  const QString& productKey() const { return mProductKey; }
  quint32 updateType() const { return mUpdateType; }

  bool operator==(const GeneralMapUpdateInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    mapcoding::codeOptionalStringList(c, s.mDisplayDescription);
    c.codeString(s.mDisplayName);
    c.codeString(s.mDisplayVersion);
    mapcoding::codeURLObject(c, s.mEulaUrl);
    c.codeBool(s.mHasVersion);
    c.codeBool(s.mIsAutoStartAllowed);
    c.codeBool(s.mIsReinstall);
    c.codeUint64(s.mMajorVersion);
    c.codeUint64(s.mMinorVersion);
    c.codeString(s.mPartNumber);
    c.codeString(s.mProductGroup);
    c.codeString(s.mProductKey);
    c.codeUInt32(s.mUpdateType);
  }
  CODED_RECORD_FROM_FIELDS(GeneralMapUpdateInfo)

 private:
  std::optional<QStringList> mDisplayDescription;
  QString mDisplayName;
  QString mDisplayVersion;
  std::optional<QUrl> mEulaUrl;
  bool mHasVersion = false;
  bool mIsAutoStartAllowed = false;
  bool mIsReinstall = false;
  quint64 mMajorVersion = 0;
  quint64 mMinorVersion = 0;
  QString mPartNumber;
  QString mProductGroup;
  QString mProductKey;
  quint32 mUpdateType = 0;
};

// A map the user may buy for the device.
class PurchasableMap {
 public:
  static constexpr char kClassName[] = "PurchasableMap";

  // Empty; the readers below are the way to make one (coding and lists need this one).
  PurchasableMap() = default;
  // "PartNumber" and the codes under "ProductGroups" (also read under "ProductGroup").
  static PurchasableMap fromPurchasableJson(const QJsonObject& json);
  // A regional-section release's group code becomes the only product group.
  static PurchasableMap withPartNumber(const QString& partNumber, const QString& releaseProductGroupCode);

  const QString& partNumber() const { return mPartNumber; }
  const QStringList& productGroups() const { return mProductGroups; }

  bool operator==(const PurchasableMap&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeStringArray(s.mProductGroups);
  }
  CODED_RECORD_FROM_FIELDS(PurchasableMap)

 private:
  QString mPartNumber;
  QStringList mProductGroups;
};

// The reply of the map-update check.
class MapUpdateResponse {
 public:
  static constexpr char kClassName[] = "MapUpdateResponse";

  MapUpdateResponse() = default;
  static MapUpdateResponse fromJson(const QJsonObject& json);
  static MapUpdateResponse withMapUpdates(const QList<GeneralMapUpdateInfo>& updates);

  const std::optional<qint64>& minimumDaysBetweenChecks() const { return mMinimumDaysBetweenChecks; }
  const std::optional<QDateTime>& disableChecksUntil() const { return mDisableChecksUntil; }
  bool isAutoCheckEnabled() const { return mIsAutoCheckEnabled; }
  bool hasAutoCheckSettings() const { return mHasAutoCheckSettings; }
  const std::optional<QList<GeneralMapUpdateInfo>>& mapUpdates() const { return mMapUpdates; }
  const std::optional<QList<PurchasableMap>>& purchasableProducts() const { return mPurchasableProducts; }

  bool operator==(const MapUpdateResponse&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static MapUpdateResponse initWithCoder(Decoder& decoder);

 private:
  std::optional<qint64> mMinimumDaysBetweenChecks;
  std::optional<QDateTime> mDisableChecksUntil;
  bool mIsAutoCheckEnabled = false;
  bool mHasAutoCheckSettings = false;
  std::optional<QList<GeneralMapUpdateInfo>> mMapUpdates;
  std::optional<QList<PurchasableMap>> mPurchasableProducts;
};
