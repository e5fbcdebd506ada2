#pragma once
// The requests by which the user-interface program starts and steers a map update of a device,
// an install of a map release to the computer and the preparation of golf-course maps, and
// the prerequisites a waiting map or content install asks the user about.
//
// A prerequisite is held by the service and crosses the connection as a copy with its six
// fields, which is all the pages read.

#include "core/operation/OperationToken.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <optional>

// Progress user-info key under which a waiting map update publishes its prerequisites.
inline constexpr char kProgressMapPrerequisitesKey[] = "progress_map_prerequisites";

// Start a map update on a device.
class UpdateMapRequest {
 public:
  static constexpr char kClassName[] = "UpdateMapRequest";

  UpdateMapRequest() = default;

  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const MapUpdate& update() const { return mUpdate; }
  void setUpdate(const MapUpdate& v) { mUpdate = MapUpdate::withMapUpdate(v); }
  // The region to install; none (or one no content has) means the recommended content.
  const QString& partNumber() const { return mPartNumber; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  bool performBackup() const { return mPerformBackup; }
  void setPerformBackup(bool v) { mPerformBackup = v; }
  bool allowInternalInstall() const { return mAllowInternalInstall; }
  void setAllowInternalInstall(bool v) { mAllowInternalInstall = v; }

  bool operator==(const UpdateMapRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mUpdate);
    c.codeString(s.mPartNumber);
    c.codeBool(s.mPerformBackup);
    c.codeBool(s.mAllowInternalInstall);
  }
  CODED_RECORD_FROM_FIELDS(UpdateMapRequest)

 private:
  quint32 mUnitID = 0;
  MapUpdate mUpdate;
  QString mPartNumber;
  bool mPerformBackup = false;
  bool mAllowInternalInstall = true;
};

// The user's answer to a map update's prerequisites. Each value that is none keeps what the
// first request (or an earlier answer) said.
class ContinueMapUpdateRequest {
 public:
  static constexpr char kClassName[] = "ContinueMapUpdateRequest";

  ContinueMapUpdateRequest() = default;

  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const OperationToken& token() const { return mToken; }
  void setToken(const OperationToken& v) { mToken = v; }
  const QString& partNumber() const { return mPartNumber; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  const std::optional<bool>& allowSDInstall() const { return mAllowSDInstall; }
  void setAllowSDInstall(const std::optional<bool>& v) { mAllowSDInstall = v; }
  const std::optional<bool>& allowInternalInstall() const { return mAllowInternalInstall; }
  void setAllowInternalInstall(const std::optional<bool>& v) { mAllowInternalInstall = v; }
  const std::optional<QStringList>& locales() const { return mLocales; }
  void setLocales(const std::optional<QStringList>& v) { mLocales = v; }

  bool operator==(const ContinueMapUpdateRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mToken);
    c.codeString(s.mPartNumber);
    c.codeOptionalBoolNumber(s.mAllowSDInstall);
    c.codeOptionalBoolNumber(s.mAllowInternalInstall);
    mapcoding::codeOptionalStringList(c, s.mLocales);
  }
  CODED_RECORD_FROM_FIELDS(ContinueMapUpdateRequest)

 private:
  quint32 mUnitID = 0;
  OperationToken mToken;
  QString mPartNumber;
  std::optional<bool> mAllowSDInstall;
  std::optional<bool> mAllowInternalInstall;
  std::optional<QStringList> mLocales;
};

// What a map update installs: the first request's choice with the answers applied on top.
struct MapInstallChoice {
  QString partNumber;
  bool allowSDInstall = false;
  bool allowInternalInstall = true;
  std::optional<QStringList> locales;

  static MapInstallChoice fromRequest(const UpdateMapRequest& request);
  // The values the answer carries replace these; the others stay.
  MapInstallChoice answered(const ContinueMapUpdateRequest& answer) const;
  bool operator==(const MapInstallChoice&) const = default;
};

// Install a map release to the computer.
class UpdateComputerMapRequest {
 public:
  static constexpr char kClassName[] = "UpdateComputerMapRequest";

  UpdateComputerMapRequest() = default;

  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const ComputerMapUpdate& update() const { return mUpdate; }
  void setUpdate(const ComputerMapUpdate& v) { mUpdate = v.copy(); }

  bool operator==(const UpdateComputerMapRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mUpdate);
  }
  CODED_RECORD_FROM_FIELDS(UpdateComputerMapRequest)

 private:
  quint32 mUnitID = 0;
  ComputerMapUpdate mUpdate;
};

// Prepare the golf-course maps of a device.
class PrepareGolfMapsRequest {
 public:
  static constexpr char kClassName[] = "PrepareGolfMapsRequest";

  PrepareGolfMapsRequest() = default;

  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const QList<MapUpdate>& updates() const { return mUpdates; }
  void setUpdates(const QList<MapUpdate>& v) { mUpdates = v; }

  bool operator==(const PrepareGolfMapsRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecordArray(s.mUpdates);
  }
  CODED_RECORD_FROM_FIELDS(PrepareGolfMapsRequest)

 private:
  quint32 mUnitID = 0;
  QList<MapUpdate> mUpdates;
};

// The user's choice of golf courses: the keys of the courses left unchecked.
class ContinuePrepareGolfMapsRequest {
 public:
  static constexpr char kClassName[] = "ContinuePrepareGolfMapsRequest";

  ContinuePrepareGolfMapsRequest() = default;

  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const OperationToken& token() const { return mToken; }
  void setToken(const OperationToken& v) { mToken = v; }
  const QList<MapUpdateKey>& rejectedMaps() const { return mRejectedMaps; }
  void setRejectedMaps(const QList<MapUpdateKey>& v) { mRejectedMaps = v; }

  bool operator==(const ContinuePrepareGolfMapsRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mToken);
    c.codeRecordArray(s.mRejectedMaps);
  }
  CODED_RECORD_FROM_FIELDS(ContinuePrepareGolfMapsRequest)

 private:
  quint32 mUnitID = 0;
  OperationToken mToken;
  QList<MapUpdateKey> mRejectedMaps;
};

// The install choice the region page keeps (install types as kInstallType...).
class InstallConfig {
 public:
  static constexpr char kClassName[] = "InstallConfig";

  InstallConfig() = default;
  InstallConfig(qint32 installType, QString partNumberToInstall, QString selectedLanguagePackLocale = {})
      : mInstallType(installType),
        mPartNumberToInstall(std::move(partNumberToInstall)),
        mSelectedLanguagePackLocale(std::move(selectedLanguagePackLocale)) {}

  qint32 installType() const { return mInstallType; }
  void setInstallType(qint32 v) { mInstallType = v; }
  const QString& partNumberToInstall() const { return mPartNumberToInstall; }
  void setPartNumberToInstall(const QString& v) { mPartNumberToInstall = v; }
  const QString& selectedLanguagePackLocale() const { return mSelectedLanguagePackLocale; }
  void setSelectedLanguagePackLocale(const QString& v) { mSelectedLanguagePackLocale = v; }

  // The name of an install type; nothing for a type without one.
  static std::optional<QString> installTypeName(qint32 type);
  QString description() const;

  bool operator==(const InstallConfig&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mInstallType);
    c.codeString(s.mPartNumberToInstall);
    c.codeString(s.mSelectedLanguagePackLocale);
  }
  CODED_RECORD_FROM_FIELDS(InstallConfig)

 private:
  qint32 mInstallType = kInstallTypeImpossible;
  QString mPartNumberToInstall;
  QString mSelectedLanguagePackLocale;
};

// One decision a map or content install waits for.
class Prerequisite {
 public:
  static constexpr char kClassName[] = "Prerequisite";

  enum Type : qint32 {
    SmallerRegion = 0,
    RemoveFiles = 1,
    ConfirmSd = 2,
    InsertSd = 3,
    UnwritableSd = 4,
    InvalidSd = 5,
    SdTooSmall = 6,
    SdTooLarge = 7,
    ConfirmInternal = 8,
  };

  Prerequisite() = default;
  Prerequisite(qint32 type, quint64 minSize, quint64 maxSize, quint64 freeSpace, std::optional<QStringList> locales,
               std::optional<QStringList> regionPartNumbers)
      : mPrerequisiteType(type),
        mMinSize(minSize),
        mMaxSize(maxSize),
        mFreeSpace(freeSpace),
        mLocales(std::move(locales)),
        mRegionPartNumbers(std::move(regionPartNumbers)) {}

  static Prerequisite createSmallerRegion(const QStringList& partNumbers);
  static Prerequisite createRemoveFiles(const QStringList& locales);
  static Prerequisite createConfirmSd(const QString& regionPartNumber, quint64 minSize, quint64 maxSize,
                                      quint64 freeSpace);
  static Prerequisite createInsertSd(quint64 minSize, quint64 maxSize, quint64 freeSpace,
                                     const QString& regionPartNumber);
  static Prerequisite createUnwritableSd(const QString& regionPartNumber, quint64 minSize, quint64 maxSize,
                                         quint64 freeSpace);
  // Note the order: greatest size first.
  static Prerequisite createInvalidSd(quint64 maxSize, quint64 minSize, quint64 freeSpace,
                                      const QString& regionPartNumber);
  static Prerequisite createSdTooSmall(quint64 minSize, quint64 maxSize, quint64 freeSpace,
                                       const QString& regionPartNumber);
  // Note the order: greatest size first.
  static Prerequisite createSdTooLarge(quint64 maxSize, quint64 minSize, quint64 freeSpace,
                                       const QString& regionPartNumber);
  static Prerequisite createConfirmInternal(const QString& regionPartNumber, quint64 freeSpace);

  qint32 prerequisiteType() const { return mPrerequisiteType; }
  quint64 minSize() const { return mMinSize; }
  quint64 maxSize() const { return mMaxSize; }
  quint64 freeSpace() const { return mFreeSpace; }
  const std::optional<QStringList>& locales() const { return mLocales; }
  const std::optional<QStringList>& regionPartNumbers() const { return mRegionPartNumbers; }

  bool operator==(const Prerequisite&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mPrerequisiteType);
    c.codeUint64(s.mMinSize);
    c.codeUint64(s.mMaxSize);
    c.codeUint64(s.mFreeSpace);
    mapcoding::codeOptionalStringList(c, s.mLocales);
    mapcoding::codeOptionalStringList(c, s.mRegionPartNumbers);
  }
  CODED_RECORD_FROM_FIELDS(Prerequisite)

 private:
  qint32 mPrerequisiteType = SmallerRegion;
  quint64 mMinSize = 0;
  quint64 mMaxSize = 0;
  quint64 mFreeSpace = 0;
  std::optional<QStringList> mLocales;
  std::optional<QStringList> mRegionPartNumbers;
};
