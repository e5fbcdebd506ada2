#pragma once
// Installs a device's required software updates in as many passes as its storage and restarts
// demand. Each update has a child SoftwareOperation of its own; this operation starts every
// child's download at once, gives the children the device one after another in priority order,
// and towards the rest of the system is one operation with one token and one progress.
//
// On packet-protocol and ANT devices there is one pass and no restart wait. On every other device
// each pass is planned first (what fits, which leftover and deletable files go, whether the user
// lets activities be deleted, in one pass or several); after a pass that needs the device to
// restart the operation waits for it to come back with new software (barriers 512 and 32), at
// most the restart limit, and plans the next pass while updates are pending.
//
// Every wait (downloads, a child, the user's answer, the device, the restart) ends as soon as the
// operation completes in any way, a child's failure included; what follows then changes nothing.
//
// Threads: children report status and progress on the main thread; the body that device access
// starts and every continue request run on the shared thread pool and block there.

#include "core/updates/SoftwareRequests.h"
#include "service/pellamService/operations/MutablePhaseProgress.h"
#include "service/pellamService/operations/firmware/BasicFileInfo.h"
#include "service/pellamService/operations/firmware/DeviceFileBackup.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"
#include "service/pellamService/operations/firmware/SoftwareUpdateProjection.h"

#include <QHash>
#include <QSet>
#include <condition_variable>

class MapUpdateEx;

class RequiredSoftwareOperation : public AbstractDeviceOperation, public DeviceOpDelegate, public ProgressDelegate {
 public:
  // updates: at least one. requiredOperations: what every child depends on (the sync uploads
  // running on the device's queue).
  RequiredSoftwareOperation(QList<FirmwareUpdate> updates, XMLDevicePtr device, DeviceOperationList requiredOperations,
                            FirmwareServices services);
  ~RequiredSoftwareOperation() override;

  // "RequiredSoftware-<unit id>", type 16384.
  static OperationToken tokenFor(quint32 unitID);
  // The install order, and the same with the smaller file first on a tie.
  static bool installsBefore(const FirmwareUpdate& a, const FirmwareUpdate& b);
  static bool installsBeforeBySize(const FirmwareUpdate& a, const FirmwareUpdate& b);
  // The data types whose files hold the user's activities, in the order they are offered.
  static const QStringList& deletableActivityTypes();

  // The user's answer to the question the operation published; handled on a background thread.
  void continueWithRequest(const ContinueRequiredSoftwareRequest& request);

  QList<FirmwareUpdateKey> successfulUpdateKeys() const;
  QList<FirmwareUpdate> pendingUpdates() const;
  std::shared_ptr<SoftwareOperation> childFor(const FirmwareUpdateKey& key) const;
  QList<std::shared_ptr<SoftwareOperation>> children() const;
  const QString& originalSoftwareVersion() const { return mOriginalSoftwareVersion; }
  quint64 previousStatus() const;
  bool permissionToDeleteActivities() const;
  const FirmwareServices& services() const { return mServices; }

  // ---- Steps, on the operation's background thread. A step that returns true has done its part
  // or found the operation complete; one that returns false leaves its error in `error`.
  virtual bool installUpdates(const QList<FirmwareUpdate>& updates, const XMLDevicePtr& device, bool forceRestart,
                              Error* error);
  bool completeUpdatesAfterRestart(const XMLDevicePtr& device, Error* error);
  // Does nothing (no file is freed after a restart yet).
  bool cleanupInstalledUpdates(const XMLDevicePtr& device, quint64 spaceNeeded, Error* error);
  // True when the operation completed while it waited.
  bool waitForDownloads();
  bool waitForOp(const std::shared_ptr<SoftwareOperation>& child);
  void buildProgress();

  // ---- Storage planning.
  bool preparePendingUpdates(const XMLDevicePtr& device, Error* error);
  // True when at least one leftover temporary update file was deleted.
  bool deleteTempFiles(const XMLDevicePtr& device);
  bool deleteActivitiesAndInstall(const SoftwareUpdateProjection& projection, const XMLDevicePtr& device, Error* error);
  std::optional<QList<BasicFileInfo>> getFilesFromDevice(const XMLDevicePtr& device, const QStringList& types,
                                                         Error* error);

  // ---- Backup of device files to the computer for the time of the install (the default way to
  // make room when nothing may be deleted). The files go back after the restart; every other
  // ending after a deletion puts them back first (or, when the device is away, at its next
  // connection).
  bool defaultPrepareUpdates(const SoftwareUpdateProjection& projection, const XMLDevicePtr& device, Error* error);
  std::optional<QList<BasicFileInfo>> getDefaultFilesToBackup(const XMLDevicePtr& device, quint64 spaceNeeded,
                                                              Error* error);
  // The smallest file larger than the need when it is at most twice the need; else the files of
  // at most the need, largest first, until they pass it; else that one larger file; else none.
  static QList<BasicFileInfo> chooseFilesToBackup(const QList<BasicFileInfo>& candidates, quint64 spaceNeeded);
  // The internal storage's files without those never backed up.
  std::optional<QList<BasicFileInfo>> enumerateMostFiles(const XMLDevicePtr& device, Error* error);
  bool backupAndInstall(const XMLDevicePtr& device, const QList<BasicFileInfo>& files, Error* error);
  bool restoreBackup(const QList<BasicFileInfo>& files, const XMLDevicePtr& device, Error* error);
  static QStringList promFilePaths(const XMLDevice& device);
  // The file's folder and name joined; none when either is empty.
  static std::optional<QString> fullPath(const UpdateFile& file);
  static QString standardizePath(const QString& path);
  static const QSet<QString>& backupFileBlacklist();
  static const QSet<QString>& backupExtensionBlacklist();
  // The backup folder of the current backup pass (empty before one) and the files it holds.
  QString backupRoot() const;
  QList<BasicFileInfo> filesToRestore() const;

  // ---- Golf devices: room made at the expense of golf maps. The operation asks the user
  // interface which golf map updates are pending (status 2; a map file such an update replaces
  // may go) or, when even that cannot be enough, which golf maps may go (status 3); failing
  // both, the smallest sufficient map file goes to the computer for the time of the install.
  bool prepareGolf(const SoftwareUpdateProjection& projection, const XMLDevicePtr& device, Error* error);
  bool deleteFilesForMapUpdate(const MapUpdateEx& update, const XMLDevicePtr& device, Error* error);
  // The record of an updatable file on internal storage; none when it is not there (with an
  // error only when its attributes could not be read).
  std::optional<BasicFileInfo> getFileInfo(const UpdateFile& file, const XMLDevicePtr& device, Error* error);

  // DeviceOpDelegate (the children, on the main thread)
  void operationStatusChanged(const DeviceOpProgress& progress) override;
  void operationProgressChanged(const DeviceOpProgress& progress) override;
  // ProgressDelegate (the operation's own transfers)
  void transferProgressSent(quint64, quint64, double) override {}

 protected:
  void onStart() override;
  void onAllowDeviceAccess() override;
  void onCancel() override;
  void onUpdateEnded() override;

 private:
  void runBody();
  // Waits for the device to come back with other software than it had; false with the error
  // when it does not within the limit.
  bool waitForRestart(Error* error);
  double restartTimeout() const;
  void wakeCompletionWaiters();
  void removePending(const FirmwareUpdate& update);
  // Deletes the files largest first until more than `needed` bytes are freed; failures are logged.
  void deleteEligibleFiles(const QList<BasicFileInfo>& files, qint64 needed);
  void cancelChildren();
  std::shared_ptr<RequiredSoftwareOperation> self();
  // Puts moved files back when the operation ends another way than through the restore after
  // the restart; the device must be there, else the next connection does it.
  void restoreAfterEnding(const XMLDevicePtr& device);
  std::shared_ptr<DeviceFileBackup> currentBackup() const;
  void backupProgressed(bool restore, quint64 bytes);

  const FirmwareServices mServices;
  const QString mOriginalSoftwareVersion;

  mutable std::mutex mStateMutex;
  QList<FirmwareUpdate> mPendingUpdates;
  QList<FirmwareUpdateKey> mSuccessfulUpdateKeys;
  bool mPermissionToDeleteActivities = false;
  quint64 mPreviousStatus = 0;
  std::optional<ContinueRequiredSoftwareRequest> mContinueRequest;
  std::shared_ptr<DeviceFileBackup> mBackup;  // from the backup until every file is back
  QList<BasicFileInfo> mFilesToRestore;
  std::optional<MutablePhaseProgress> mBackupProgress;
  std::optional<MutablePhaseProgress> mRestoreProgress;

  mutable std::mutex mChildrenMutex;
  QList<std::shared_ptr<SoftwareOperation>> mChildren;                // in priority order
  QHash<QString, std::shared_ptr<SoftwareOperation>> mUpdateKeyToOp;  // by key identifier

  std::mutex mCompletionMutex;
  std::condition_variable mCompletionCondition;

  std::atomic<int> mRestartGeneration{0};
  std::atomic<bool> mRestartTimedOut{false};
};
