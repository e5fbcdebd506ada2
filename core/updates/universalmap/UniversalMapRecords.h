#pragma once
// Universal maps: one map the maps web service offers for a device (UniversalMap) with the hosts
// its files come from, the user's choice for one map, the two requests that install or remove
// chosen maps on a device (startUniversalMapUpdate:) or install one map to the computer
// (startUniversalMapComputerInstall:), and the reply of the update and reinstall queries
// (GetUpdatesResponse, sent to the user-interface program by universalMapsAvailable:).
//
// The JSON readers never fail for an object; a value of another JSON type than a field expects
// counts as absent. A map's installationState does not cross the IPC connection (it arrives as
// 0); its installationLocation does.

#include "core/updates/map/MapCoding.h"
#include "core/updates/map/MapContentRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

// Where an installed map lies on the device.
inline constexpr qint32 kUniversalMapLocationUnknown = 0;
inline constexpr qint32 kUniversalMapLocationInternal = 1;
inline constexpr qint32 kUniversalMapLocationSdCard = 2;

class UniversalDownloadHosts {
 public:
  static constexpr char kClassName[] = "UniversalDownloadHosts";

  UniversalDownloadHosts() = default;
  UniversalDownloadHosts(QString background, QString foreground, std::optional<QStringList> failOver)
      : mBackgroundPrimaryHost(std::move(background)),
        mForegroundPrimaryHost(std::move(foreground)),
        mFailOverHosts(std::move(failOver)) {}
  // "backgroupndPrimaryHost" (so spelled by the server), "foregroundPrimaryHost", "failOverHosts".
  static UniversalDownloadHosts fromJson(const QJsonObject& json);

  const QString& backgroundPrimaryHost() const { return mBackgroundPrimaryHost; }
  // The base address the relative addresses of the map's files are resolved against.
  const QString& foregroundPrimaryHost() const { return mForegroundPrimaryHost; }
  const std::optional<QStringList>& failOverHosts() const { return mFailOverHosts; }

  bool operator==(const UniversalDownloadHosts&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mBackgroundPrimaryHost);
    c.codeString(s.mForegroundPrimaryHost);
    mapcoding::codeOptionalStringList(c, s.mFailOverHosts);
  }
  CODED_RECORD_FROM_FIELDS(UniversalDownloadHosts)

 private:
  QString mBackgroundPrimaryHost;
  QString mForegroundPrimaryHost;
  std::optional<QStringList> mFailOverHosts;
};

class UniversalMap {
 public:
  static constexpr char kClassName[] = "UniversalMap";

  UniversalMap() = default;
  static UniversalMap fromJson(const QJsonObject& json);

  // The first preferred install option in list order; nothing when none is preferred.
  static std::optional<MapInstallOption> getPreferredInstallOption(const UniversalMap& map);
  // "<major>.<minor>" of the release ("0.0" without one).
  static QString getDisplayVersion(const UniversalMap& map);

  const QString& displayName() const { return mDisplayName; }
  bool isReinstall() const { return mIsReinstall; }
  bool canUninstall() const { return mCanUninstall; }
  const QString& purchasableUpdatePartNumber() const { return mPurchasableUpdatePartNumber; }
  const std::optional<QStringList>& eulaUrls() const { return mEulaUrls; }
  const Release& releaseInfo() const { return mReleaseInfo; }
  const QList<FileToRemove>& filesToRemove() const { return mFilesToRemove; }
  const QList<MapInstallOption>& installOptions() const { return mInstallOptions; }
  const UniversalDownloadHosts& downloadHosts() const { return mDownloadHosts; }
  const QString& mapType() const { return mMapType; }
  qint32 installationLocation() const { return mInstallationLocation; }
  void setInstallationLocation(qint32 v) { mInstallationLocation = v; }
  const Restriction& restriction() const { return mRestriction; }
  const ComputerInstall& computerInstall() const { return mComputerInstall; }
  // 0 not installed, 1 installed (not coded).
  qint32 installationState() const { return mInstallationState; }
  void setInstallationState(qint32 v) { mInstallationState = v; }

  bool operator==(const UniversalMap&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mDisplayName);
    c.codeBool(s.mIsReinstall);
    c.codeBool(s.mCanUninstall);
    c.codeString(s.mPurchasableUpdatePartNumber);
    mapcoding::codeOptionalStringList(c, s.mEulaUrls);
    c.codeRecord(s.mReleaseInfo);
    c.codeRecordArray(s.mFilesToRemove);
    c.codeRecordArray(s.mInstallOptions);
    c.codeRecord(s.mDownloadHosts);
    c.codeString(s.mMapType);
    c.codeInteger(s.mInstallationLocation);
    c.codeRecord(s.mRestriction);
    c.codeRecord(s.mComputerInstall);
  }
  CODED_RECORD_FROM_FIELDS(UniversalMap)

 private:
  QString mDisplayName;
  bool mIsReinstall = false;
  bool mCanUninstall = false;
  QString mPurchasableUpdatePartNumber;
  std::optional<QStringList> mEulaUrls;
  Release mReleaseInfo;
  QList<FileToRemove> mFilesToRemove;
  QList<MapInstallOption> mInstallOptions;
  UniversalDownloadHosts mDownloadHosts;
  QString mMapType;
  qint32 mInstallationLocation = kUniversalMapLocationUnknown;
  Restriction mRestriction;
  ComputerInstall mComputerInstall;
  qint32 mInstallationState = 0;
};

// What the user chose for one map. The storage location crosses as one signed byte.
class UniversalMapUpdate {
 public:
  static constexpr char kClassName[] = "UniversalMapUpdate";

  UniversalMapUpdate() = default;
  UniversalMapUpdate(UniversalMap map, std::optional<MapInstallOption> option, qint32 storageLocation, bool uninstall)
      : mMap(std::move(map)), mOption(std::move(option)), mUninstall(uninstall), mStorageLocation(storageLocation) {}

  const UniversalMap& map() const { return mMap; }
  void setMap(const UniversalMap& v) { mMap = v; }
  const std::optional<MapInstallOption>& option() const { return mOption; }
  void setOption(const std::optional<MapInstallOption>& v) { mOption = v; }
  bool uninstall() const { return mUninstall; }
  void setUninstall(bool v) { mUninstall = v; }
  // 1 internal storage, 2 SD card, 0 none.
  qint32 storageLocation() const { return mStorageLocation; }
  void setStorageLocation(qint32 v) { mStorageLocation = v; }

  bool operator==(const UniversalMapUpdate&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static UniversalMapUpdate initWithCoder(Decoder& decoder);

 private:
  UniversalMap mMap;
  std::optional<MapInstallOption> mOption;
  bool mUninstall = false;
  qint32 mStorageLocation = kUniversalMapLocationUnknown;
};

// Install or remove the chosen maps on one device.
class UniversalMapUpdateRequest {
 public:
  static constexpr char kClassName[] = "UniversalMapUpdateRequest";

  UniversalMapUpdateRequest() = default;

  const QList<UniversalMapUpdate>& selectedMaps() const { return mSelectedMaps; }
  void setSelectedMaps(const QList<UniversalMapUpdate>& v) { mSelectedMaps = v; }
  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }

  bool operator==(const UniversalMapUpdateRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mSelectedMaps);
    c.codeUInt32(s.mUnitID);
  }
  CODED_RECORD_FROM_FIELDS(UniversalMapUpdateRequest)

 private:
  QList<UniversalMapUpdate> mSelectedMaps;
  quint32 mUnitID = 0;
};

// Install one map to the computer.
class UniversalMapInstallToComputerRequest {
 public:
  static constexpr char kClassName[] = "UniversalMapInstallToComputerRequest";

  UniversalMapInstallToComputerRequest() = default;

  const UniversalMap& map() const { return mMap; }
  void setMap(const UniversalMap& v) { mMap = v; }
  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }

  bool operator==(const UniversalMapInstallToComputerRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mMap);
    c.codeUInt32(s.mUnitID);
  }
  CODED_RECORD_FROM_FIELDS(UniversalMapInstallToComputerRequest)

 private:
  UniversalMap mMap;
  quint32 mUnitID = 0;
};

// The reply of the universal-map update and reinstall queries. A list that is missing or empty
// in the answer is absent, not empty.
class GetUpdatesResponse {
 public:
  static constexpr char kClassName[] = "GetUpdatesResponse";

  GetUpdatesResponse() = default;
  GetUpdatesResponse(std::optional<QList<UniversalMap>> maps, std::optional<QList<FileToRemove>> filesToRemove)
      : mMaps(std::move(maps)), mFilesToRemove(std::move(filesToRemove)) {}
  static GetUpdatesResponse fromJson(const QJsonObject& json);

  const std::optional<QList<UniversalMap>>& maps() const { return mMaps; }
  const std::optional<QList<FileToRemove>>& filesToRemove() const { return mFilesToRemove; }

  bool operator==(const GetUpdatesResponse&) const = default;

  void encodeWithCoder(Coder& coder) const;
  static GetUpdatesResponse initWithCoder(Decoder& decoder);

 private:
  std::optional<QList<UniversalMap>> mMaps;
  std::optional<QList<FileToRemove>> mFilesToRemove;
};

// Registers the universal-map records with the coder registry (registerSharedRecordClasses
// calls it).
void registerUniversalMapRecordClasses();
