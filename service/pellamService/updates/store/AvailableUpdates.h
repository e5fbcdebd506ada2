#pragma once
// The service's record of what each device has been offered, has installed, has declined and
// has been sent since its last update check, and the one place that turns a check's raw result
// into the update group the rest of the system sees:
//  - the update source: the group of the device's last successful check (memory only);
//  - completed updates: every install an operation recorded, in ".updates/completed.plist";
//  - rejected maps: the group codes of map updates the user declined, in ".updates/rejected.plist";
//  - completed syncs: fitness-service file messages delivered since the last check (memory only).
//
// Both files are XML property lists whose keys are devices' unit ids in decimal. A key that is
// not exactly such a number is kept as it is and never read. completed.plist holds "version" = 2
// and per device the coder bytes of a dictionary from update key to CompletedUpdateModel, read
// with the strict decoder (registered classes only). A first-version file (no "version": per
// device an array of coded update keys) is converted and written back at once; a file of any
// other version is moved aside to "completed.plist.v<N>" before the first write, never
// overwritten. One device whose bytes do not decode is skipped (logged); its bytes stay in the
// file and every other device keeps its history.
//
// Every call takes the store's one lock: checks finish on other threads than the IPC calls.

#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "service/pellamService/query/sync/DeviceMessages.h"
#include "service/pellamService/updates/store/CompletedUpdateModel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>

class AvailableUpdates {
 public:
  using CompletedRecords = QHash<AnyUpdateKey, CompletedUpdateModel>;
  // The watch-app id of an entry of a group's watch-app updates.
  using AppIdReader = std::function<QString(const QVariant& appItem)>;

  // Loads both files from "<appSupportPath>/.updates".
  explicit AvailableUpdates(const QString& appSupportPath);
  AvailableUpdates(const AvailableUpdates&) = delete;
  AvailableUpdates& operator=(const AvailableUpdates&) = delete;

  static constexpr qint64 kCurrentCompletedPlistVersion = 2;
  static qint64 currentCompletedPlistVersion() { return kCurrentCompletedPlistVersion; }
  // The device key of a unit id, and the unit id of a key written exactly so (unsigned decimal,
  // no sign, no padding, 32 bits); nothing for any other text.
  static QString deviceKey(quint32 unitId) { return QString::number(unitId); }
  static std::optional<quint32> unitIdForDeviceKey(const QString& key);

  QString completedPlistPath() const;
  QString rejectedPlistPath() const;

  // A new source for the device (none changes nothing); it forgets the delivered syncs.
  void setUpdateSource(const std::optional<UpdateGroup>& group, qint64 unitId);
  // The versions a device reports for its software, by part number, in hundredths
  // (software_version::hundredths).
  using ReportedVersions = QHash<QString, double>;
  // What became of a firmware an operation wrote to the device. The store is the one place that
  // says so, and only the versions the device reports tell it:
  //  - Installed: the device reports the firmware's version, or a later one, for its part (or
  //    tells nothing of that part);
  //  - AwaitingRestart: written, and the device has not reported it since: it installs the
  //    firmware when it restarts (also a device not seen since the service started);
  //  - NotTaken: the device came back reporting its part below the firmware's version.
  enum class FirmwareOnDevice { Installed, AwaitingRestart, NotTaken };
  // The device is connected (its description, or its ANT or packet-protocol answer, read again)
  // and reports these versions. A firmware on record that it reports below its version did not
  // take effect: the record stays, but the firmware is offered again (not as a reinstall) until
  // it is written once more. Kept in memory only: after a restart of the service the device's
  // first return tells alike, unless the device still holds a software file it has not
  // installed: then nothing tells that it restarted since the file was written (the service may
  // have stopped while the device stayed), and its firmware awaits the restart. A device this
  // service saw leave and come back below, still holding the file, did not take it.
  void deviceCameBack(qint64 unitId, const ReportedVersions& versions, bool holdsSoftwareToInstall = false);
  // What became of the recorded firmware of the device; Installed for a firmware not on record.
  FirmwareOnDevice firmwareOnDevice(quint32 unitId, const FirmwareUpdateKey& key) const;
  void removeUpdatesForDevice(qint64 unitId);
  // Drops the device's rejected maps (rejected.plist is written at once) and its completed
  // records.
  void removeRecordsForDevice(qint64 unitId);
  // Drops the device's completed records and writes completed.plist.
  void removeXmlRecordsForDevice(quint32 unitId);
  // Records an install (a record under an equal key is replaced) and writes completed.plist.
  // A firmware on record is no longer offered; it counts as installed only once the device
  // reports it (firmwareOnDevice), and is offered again when the device comes back without it.
  void setUpdated(const AnyUpdateKey& key, const QString& installedPartNumber, qint64 unitId);
  // The same for a finished firmware install of the device with the unit id.
  void recordCompletedFirmwareUpdate(quint32 unitId, const FirmwareUpdateKey& key, const QString& installedPartNumber) {
    setUpdated(AnyUpdateKey(key), installedPartNumber, qint64(unitId));
  }
  // A message a sync download delivered: its queued item (by message id) and the watch app it
  // installed are no longer offered.
  void syncDownloadComplete(const DeviceFileMessage& message, qint64 unitId);
  // Replaces the device's declined group codes (the keys' group codes, in order) and writes
  // rejected.plist.
  void setRejectedMaps(const QList<MapUpdateKey>& mapKeys, qint64 unitId);

  // The device's filtered group, newly made; none without a source.
  std::optional<UpdateGroup> updatesForDevice(qint64 unitId) const;
  // Whether a primary firmware written to the device, and recommended by its last check, is not
  // installed yet (it awaits the device's restart, or the device came back without it).
  bool hasUnappliedPrimaryFirmwareUpdate(quint32 unitId) const;
  void writeToDisk();

  // Read-only views for tests and diagnostics.
  CompletedRecords completedRecords(quint32 unitId) const;
  QStringList rejectedGroupCodes(quint32 unitId) const;

  // Reads the watch-app id of the entries of watch-app updates; the default reads "appId" of a
  // dictionary entry.
  void setAppIdReader(AppIdReader reader);

  // The working form of a version-2 dictionary; undecodable devices are left out (logged).
  static QHash<QString, CompletedRecords> readVersion2Writable(const QVariantMap& plist);
  // Converts a version-1 dictionary in place to version 2 and answers the working form.
  static QHash<QString, CompletedRecords> convertVersion1Writeable(QVariantMap& plist);
  // The coder bytes of one device's records, and back.
  static QByteArray archiveRecords(const CompletedRecords& records);
  static std::optional<CompletedRecords> unarchiveRecords(const QByteArray& data, Error* error = nullptr);

 private:
  void loadCompleted();
  void loadRejected();
  void writeCompletedLocked();
  void writeRejectedLocked();
  bool moveAsideLocked();
  UpdateGroup buildGroupLocked(const QString& key, const UpdateGroup& source) const;
  FirmwareOnDevice firmwareOnDeviceLocked(const QString& key, const AnyUpdateKey& updateKey) const;

  const QString mFolder;
  mutable std::mutex mMutex;
  QHash<QString, UpdateGroup> mDeviceToSource;
  QHash<QString, CompletedRecords> mDeviceToUpdatedFast;
  QVariantMap mDeviceToUpdatedWriteable;
  QVariantMap mDeviceToRejectedMaps;
  QHash<QString, QList<DeviceFileMessage>> mDeviceToCompletedSyncs;
  // Per device, the firmware records the device came back without (deviceCameBack).
  QHash<QString, QSet<AnyUpdateKey>> mDeviceToUnappliedFirmware;
  // Per device, the versions it reported when it was last connected (deviceCameBack).
  QHash<QString, ReportedVersions> mDeviceToReportedVersions;
  // The version of a completed.plist of another version, which is moved aside before the
  // first write.
  std::optional<QString> mAsideVersion;
  AppIdReader mAppIdReader;
};
