#pragma once
// Puts a backup (BackupOperation.h) back onto a device. Only the backup's date is taken from the
// request: the backup itself is looked up again among the backups on the computer
// (DeviceBackupHelper::findBackup), so a request names no folder of its own; a date that names
// no backup fails with "VastelErrorDomain" 231. Every path of the backup is checked before it
// names anything on the device.
//
// A device whose data types declare files for backup gets those files back from the backup's
// <data type> folder. Any other device gets every file of the backup under its own path, except
// an import file saved in a backup ("DodozeOstrelImport.gpx"), which is never restored, and the
// current track and waypoint file ("Current.gpx"), which comes back beside the device's own as
// "DodozeOstrelImport.gpx". The copy is one transfer with byte progress in the "Copying" phase;
// the operation takes at least two seconds. What was copied before a failure stays.
//
// One odd file never costs the others: a file of the backup that cannot be read (a name that is
// no UTF-8, a file the program may not read) and one whose place on the device is reached
// through a link that leads off the device are left out with a log line, and the rest is
// restored; the result (BackupResult under "progress_response") counts both. While the copy
// runs (and while the restore waits for a device that left during it), the device's folder on
// the computer holds a marker of the restore (DeviceBackupHelper::markRestoreStarted), removed
// once the restore has ended on the device, well or not: a restore cut short (the program killed,
// the device gone past its limit: "The device was disconnected.") leaves it, and the user is told
// until the device is restored again. A restore that goes to another volume than the one the last
// restore was cut on (a copy of the device's files) leaves that marker as it is.
//
// TransferOperation (TransferOperation.h) gives another device a backup's tracks and trips.

#include "core/device/DeviceRecords.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

#include <atomic>

class RestoreOperation : public DeviceFileOperation {
 public:
  // The name of the import file a restore or a transfer writes.
  static const QString kImportFileName;

  RestoreOperation(XMLDevicePtr device, DeviceFileServices services, ImmutableBackup backup);
  const ImmutableBackup& backup() const { return mBackup; }

  // The copies of a plan, and their bytes.
  struct Plan {
    QList<TransferObject> transfers;
    QList<quint64> sizes;  // of each transfer
    quint64 bytes = 0;
  };
  // The data-type copies of a backup to a device that declares files for backup.
  static Plan dataTypeTransfers(const ImmutableBackup& backup, const XMLDevice& device);
  // The restore's copies of the backup's files.
  virtual Plan fileTransfers(const ImmutableBackup& backup, const XMLDevice& device) const;

 protected:
  RestoreOperation(XMLDevicePtr device, DeviceFileServices services, ImmutableBackup backup, OperationToken token);
  void work(const XMLDevicePtr& device) override;
  // The marker of a restore under way goes once the restore has ended, however it ended on the
  // device; a restore that ended while its device was away (onDeviceLeft, or a cancel then)
  // leaves it.
  void onUpdateEnded() override;
  void onDeviceLeft() override;
  QString operationClassName() const override { return QStringLiteral("RestoreOperation"); }
  // A copy of the backup's file at `relative` to `destination`, counted in the plan; nothing for
  // a path that is not a plain relative path.
  static void addCopy(Plan& plan, const ImmutableBackup& backup, const QString& relative, const QString& destination);

 private:
  const ImmutableBackup mBackup;
  std::atomic<bool> mMarked{false};
  std::atomic<bool> mDeviceLeft{false};
};
