#pragma once
// The backups of devices' files on the computer: each is one folder in the device's "Backups"
// folder (RegisteredDevices/<unit id>/Backups), named by the local time its backup started,
// "yyyy-MM-dd_HH.mm.ss"; other entries of the folder are no backups and are left alone. A backup
// lists every regular file below its folder, at any depth, by its path relative to the folder
// (links are not followed).
//
// A backup is written into "<name>.incomplete" beside the folder it becomes and renamed to its
// dated name only once every file is in it, so a backup that was cut short (the service killed,
// the computer off) is never listed nor restored. Such leftovers are removed when the service
// starts and before the device's next backup.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/device/DeviceRecords.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <optional>

class XMLDevice;

class DeviceBackupHelper {
 public:
  // The format of a backup folder's name.
  static constexpr char kBackupFolderFormat[] = "yyyy-MM-dd_HH.mm.ss";

  // The full paths of the device's backup folders, newest first.
  static QStringList backupDirectoriesForDevice(quint32 unitID);
  // The device's backups, newest first; none when it has none.
  static QList<ImmutableBackup> backupsForDevice(quint32 unitID);
  // The backup the folder holds.
  static ImmutableBackup backupInDirectory(const QString& folder);
  // The backup made at `date` among the backups of every device on the computer; when several
  // devices hold one made then, the one in `preferredDirectory`. Nothing when none matches, or
  // several do and none is preferred.
  static std::optional<ImmutableBackup> findBackup(const QDateTime& date, const QString& preferredDirectory = {});
  // The date a folder name stands for, when it is a backup folder's name.
  static std::optional<QDateTime> dateOfFolderName(const QString& name);
  // The name of the backup folder of a start time (local time).
  static QString folderNameForDate(const QDateTime& date);

  // The folder a backup into `folder` is written in until it is whole.
  static QString incompleteFolderFor(const QString& folder);
  // The whole backup in `incompleteFolder` takes its dated name `folder`; false with the error
  // when it cannot (the incomplete folder is left for the caller).
  static bool completeBackup(const QString& incompleteFolder, const QString& folder, Error* error = nullptr);
  // Removes what backups of the device that never completed left behind.
  static void removeIncompleteBackups(quint32 unitID);
  // The same for every device on the computer (at the service's start, when no backup runs).
  static void removeIncompleteBackupsOfEveryDevice();

  // A restore to a device writes a marker into the device's folder on the computer,
  // "RestoreInProgress.json" (the date of its backup, by the backup folder's name, and the volume it
  // goes to where the system names its file system), before its copy starts, and removes it once
  // the copy has ended on the device, well or not. A marker that is still there when no restore
  // runs tells of a restore cut short (the program killed, the device gone): the device may hold
  // some files of the backup and some of its own. It stays until a restore of that volume ends
  // there: a restore to another volume of the unit (a copy of the device's files) leaves it.
  static constexpr char kRestoreMarkerName[] = "RestoreInProgress.json";
  // Writes the marker whole (platform WholeFile); false, logged, when it cannot, or when the marker
  // of a restore cut on another volume is there (which then stays).
  static bool markRestoreStarted(quint32 unitID, const ImmutableBackup& backup, const VolumeIdentity& volume = {});
  static void clearRestoreMarker(quint32 unitID);
  // The date of the backup whose restore to the device was cut short, when one was.
  static std::optional<QDateTime> unfinishedRestore(quint32 unitID);
  // Logs every restore cut short, device by device (at the service's start).
  static void reportUnfinishedRestores();

  // What a backup takes from a device whose data types declare no file for backup, the fixed file
  // set: device folders (ending in "/") or files, each with the extension kept. The archived
  // tracks, reports, dashboards and trips, then the files and folders of the data types whose
  // extension is db, gpx or gpi. The copies of a device cut short are looked for in these folders
  // too (UnfinishedCopies.h).
  struct FileSetEntry {
    QString path;
    QString extension;
  };
  static QList<FileSetEntry> filesToBackup(const XMLDevice& device);
};
