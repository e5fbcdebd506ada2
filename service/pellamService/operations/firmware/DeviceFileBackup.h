#pragma once
// Device files moved to the computer for the time of a software update, and put back after it.
//
// A backup lives in its own folder, "<device folder>/SWBackup/<yyyyMMdd-HH.mm.ss>", each file at
// its device path below it. No user file may be lost on the way:
// - each file is copied (streamed), forced to the disk and compared with the device file (size
//   and MD5 of both) before anything is deleted; a mismatch stops before the first deletion;
// - a pending-restore record (a property list in the folder, written atomically and synced)
//   lists every file before the first deletion, so a later run of the service can still put them
//   back (pendingFolders, at the device's next connection);
// - a file put back is compared the same way and forced to the device's medium before its copy
//   goes; the folder goes only when every file is back, and a file that cannot be put back stays
//   on the computer.
//
// Paths come from a device (any USB volume can pose as one): they are refused when empty,
// absolute or holding "." or ".."; folders are made beneath the backup folder without following
// links out of it.
//
// Threads: any thread, blocking on device I/O. Work on one folder (copy, removal, restore) is
// serialised by a lock per folder, so the operation and a restore at connection never overlap.
// Within a copy or restore, devices that take transfers at once (DeviceAgent::
// parallelTransfers) get the largest file on one lane and the rest on another; a copy's files are
// still all checked before any deletion, and the record lists them in their order.

#include "service/pellamService/operations/firmware/BasicFileInfo.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DeviceFileBackup {
 public:
  struct Entry {
    QString path;  // on the device's internal storage
    quint64 size = 0;
    QString md5;
  };
  // Bytes done so far in the current copy or restore.
  using Progress = std::function<void(quint64 bytes)>;

  static constexpr char kBackupsFolderName[] = "SWBackup";
  static constexpr char kRecordName[] = "PendingRestore.plist";

  // "<device folder of the unit>/SWBackup".
  static QString backupsFolder(quint32 unitID);
  // "<backups folder>/<yyyyMMdd-HH.mm.ss of `now`, local time>"; a folder of that name that is
  // there already gets "-2", "-3"... appended.
  static QString newFolderPath(quint32 unitID, const QDateTime& now);
  // The unit's backup folders that hold a pending-restore record, in name order.
  static QStringList pendingFolders(quint32 unitID);
  // The files a folder's record lists; none when it has no readable record.
  static std::optional<QList<Entry>> readRecord(const QString& folder);

  // A running operation's own folder: a restore at connection leaves it to the operation (the
  // device may come back before its software is installed).
  static void setOwnedByOperation(const QString& folder, bool owned);
  static bool ownedByOperation(const QString& folder);

  // The device files through `agents` (null: the shared device I/O facade).
  DeviceFileBackup(QString folder, DeviceAgentSource agents = {});

  const QString& folder() const { return mFolder; }
  // The files copied so far (or read from the record).
  QList<Entry> entries() const;
  // The files the last restore could not put back.
  QStringList unrestored() const;
  // True when the record is written (deletions may have happened).
  bool hasRecord() const;

  // Copies the files from the device into the folder and checks each copy. False with the error
  // at the first failure; nothing is deleted from the device.
  bool copyFromDevice(const MountPointPtr& mp, const QList<BasicFileInfo>& files, const Progress& progress,
                      Error* error);
  // Writes the record of the copied files, then deletes them from the device. False with the
  // error at the first failed deletion (the files deleted before it are in the record). `stop`
  // is asked before each deletion.
  bool removeFromDevice(const MountPointPtr& mp, const std::function<bool()>& stop, Error* error);
  // Puts every recorded file back that is not on the device as it was, checks it, removes its
  // copy, and removes the folder once all are back. False with an error naming what stays.
  bool restoreToDevice(const MountPointPtr& mp, const Progress& progress, Error* error);

 private:
  // True when the entry's file is on the device as recorded.
  bool onDeviceAsRecorded(const MountPointPtr& mp, const Entry& entry);
  // Copies one device file to `destination` and checks the copy: its entry, or none with the error.
  std::optional<Entry> copyOne(const MountPointPtr& mp, const QString& path, const QString& destination,
                               const ProgressPtr& progress, Error* error);
  // Puts the entry back (or finds it on the device as recorded) and checks it: its backup copy's
  // path, empty when there is none left; none, with the error, when it is not back.
  std::optional<QString> restoreOne(const MountPointPtr& mp, const Entry& entry, const ProgressPtr& progress,
                                    Error* error);
  bool writeRecord(Error* error);
  std::mutex& folderLock() const;

  const QString mFolder;
  DeviceAgentPtr agentFor(const MountPointPtr& mp) const;

  const DeviceAgentSource mAgents;
  mutable std::mutex mMutex;
  QList<Entry> mEntries;
  QStringList mUnrestored;
  bool mHasRecord = false;
};
