#pragma once
// Backs a device's own files up into a new folder of its "Backups" folder (DeviceBackupHelper.h)
// and keeps the newest three backups. What is backed up:
//
// - on a device whose data types declare files for backup: each such file that comes from the
//   device, stored as <data type>/<its file name> (no size limit, no exclusions);
// - on every other device, the fixed file set (DeviceBackupHelper::filesToBackup): the archived
//   tracks (Archive/*.gpx), reports (Reports/*.csv), dashboards (Dashboards/*.dshb) and trips
//   (.System/Trips/*.trip), then the files and folders of the data types whose extension is db,
//   gpx or gpi, each under its device path; files over 5 MiB and the files of the device's
//   updatable parts are left out. A folder's files are taken one level deep and by their
//   extension as written (case matters). A link is backed up as the file it leads to on the
//   device, measured as that file.
//
// One odd file never costs the others their backup: a file the device lists but gives no file
// for by that name (a name that is no UTF-8), a link that leads off the device, to nothing or to
// a folder, and a file whose copy fails on the file itself (it cannot be opened or read, or is
// gone) are left out with a log line, and the rest is saved. A failure of the device or of the
// computer (the device gone, a full disk) still fails the backup. The result (BackupResult under
// "progress_response") counts the files saved, those left out for their size, the odd ones, and
// those that changed during the backup.
//
// The plan's limit and list hold for the copy too: each file is copied only while it is what the
// plan measured (TransferObject::measured), at most the bytes measured. A file larger now, or that
// changes while it is copied, one that became a folder, a FIFO or (where the plan saw a file) a
// link, is left out as changed during the backup, and nothing of it reaches the computer. Before
// its copy, a backup whose files need more room than the computer has free where backups are
// kept is refused with that reason ("VastelErrorDomain" kVastelBackupComputerSpaceError).
//
// Names read from the device (data types, folder entries) become folder or file names on the
// computer only when each part is a plain name. The copy is one transfer with byte progress in
// the "Backup" phase into a folder that takes its dated name only once every file is in it; the
// operation takes at least two seconds, and prunes older backups only after a copy that
// succeeded. A failed copy removes its own folder and nothing else; what a backup that was cut
// short left is removed before the device's next backup.

#include "service/pellamService/operations/DeviceFileOperation.h"

#include <QHash>

class BackupOperation : public DeviceFileOperation {
 public:
  // Backups kept per device, and the largest file of the fixed set.
  static constexpr qint32 kDeviceMaxBackups = 3;
  static constexpr quint64 kMaxBackupFileSize = 5 * 1024 * 1024;

  BackupOperation(XMLDevicePtr device, DeviceFileServices services, bool isAutomatic = false);

  bool isAutomatic() const { return mIsAutomatic; }
  // The folder of the backup once it started, else empty; it exists once the backup is whole.
  QString backupFolder() const;
  // The folder the files are copied into until then (DeviceBackupHelper.h).
  QString incompleteFolder() const;
  // True when a data type of the device declares a file for backup.
  static bool supportsDataTypeBackup(const XMLDevice& device);
  // The lower-cased "<path>/<name>" of every updatable part's file.
  static QHash<QString, bool> filesToBlackList(const XMLDevice& device);

  // ProgressDelegate: logged at the most detailed level, then passed on.
  void transferProgressSent(quint64 sent, quint64 total, double speedKB) override;

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("BackupOperation"); }

 private:
  struct Plan {
    QList<TransferObject> transfers;
    QList<quint64> sizes;  // of each transfer
    quint64 bytes = 0;
    quint32 tooLarge = 0;    // files left out for their size
    quint32 unreadable = 0;  // odd files left out
  };
  // What the device file to back up measures (and whether it is reached through a link), or
  // nothing (logged) when it is an odd file.
  std::optional<TransferObject::Measured> sizeToBackUp(DeviceAgent& agent, const QString& devicePath) const;
  void buildTransferObjectsFromDataTypes(const XMLDevice& device, DeviceAgent& agent, Plan& plan) const;
  void buildTransferObjectsFromFileSet(const XMLDevice& device, DeviceAgent& agent, Plan& plan) const;
  void backupDirectory(DeviceAgent& agent, const QString& devicePath, const QString& folder, const QString& extension,
                       const QHash<QString, bool>& blackList, Plan& plan) const;
  void backupFile(DeviceAgent& agent, const QString& devicePath, const QString& destination,
                  const QHash<QString, bool>& blackList, Plan& plan) const;
  // Deletes the oldest backups beyond the limit (errors ignored).
  void pruneBackups() const;

  const bool mIsAutomatic;
  mutable std::mutex mFolderMutex;
  QString mBackupFolder;
  QString mIncompleteFolder;
};
