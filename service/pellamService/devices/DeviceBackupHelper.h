#pragma once
// The backups of devices' files on the computer: each is one folder in the device's "Backups"
// folder (RegisteredDevices/<unit id>/Backups), named by the local time its backup started,
// "yyyy-MM-dd_HH.mm.ss"; other entries of the folder are no backups and are left alone. A backup
// lists every regular file below its folder, at any depth, by its path relative to the folder
// (links are not followed).

#include "core/device/DeviceRecords.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <optional>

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
};
