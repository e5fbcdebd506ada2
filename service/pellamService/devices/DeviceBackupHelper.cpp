#include "service/pellamService/devices/DeviceBackupHelper.h"

#include "core/util/NonVol.h"

#include <QDir>
#include <QDirIterator>
#include <algorithm>

std::optional<QDateTime> DeviceBackupHelper::dateOfFolderName(const QString& name) {
  const QDateTime date = QDateTime::fromString(name, QLatin1String(kBackupFolderFormat));
  // Only a name the format writes back the same counts ("2021-3-4_..." does not).
  if (!date.isValid() || folderNameForDate(date) != name) return std::nullopt;
  return date;
}

QString DeviceBackupHelper::folderNameForDate(const QDateTime& date) {
  return date.toLocalTime().toString(QLatin1String(kBackupFolderFormat));
}

QStringList DeviceBackupHelper::backupDirectoriesForDevice(quint32 unitID) {
  const QString root = NonVol::deviceBackupPath(unitID);
  QList<QDateTime> dates;
  for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    if (const auto date = dateOfFolderName(name)) dates.append(*date);
  }
  std::sort(dates.begin(), dates.end(), [](const QDateTime& a, const QDateTime& b) { return a > b; });
  QStringList folders;
  for (const QDateTime& date : dates) folders.append(root + QLatin1Char('/') + folderNameForDate(date));
  return folders;
}

ImmutableBackup DeviceBackupHelper::backupInDirectory(const QString& folder) {
  const QDir base(folder);
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(base.relativeFilePath(it.next()));
  files.sort();
  return ImmutableBackup(dateOfFolderName(QFileInfo(folder).fileName()).value_or(QDateTime()), folder, files);
}

QList<ImmutableBackup> DeviceBackupHelper::backupsForDevice(quint32 unitID) {
  QList<ImmutableBackup> backups;
  for (const QString& folder : backupDirectoriesForDevice(unitID)) backups.append(backupInDirectory(folder));
  return backups;
}

std::optional<ImmutableBackup> DeviceBackupHelper::findBackup(const QDateTime& date,
                                                              const QString& preferredDirectory) {
  if (!date.isValid()) return std::nullopt;
  const QString name = folderNameForDate(date);
  QStringList matches;
  for (const QString& unit : QDir(NonVol::deviceCachePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    const quint32 unitID = unit.toUInt(&numeric);
    if (!numeric || QString::number(unitID) != unit) continue;
    for (const QString& folder : backupDirectoriesForDevice(unitID)) {
      if (QFileInfo(folder).fileName() == name) matches.append(folder);
    }
  }
  const QString preferred = QDir::cleanPath(preferredDirectory);
  for (const QString& folder : matches) {
    if (!preferredDirectory.isEmpty() && QDir::cleanPath(folder) == preferred) return backupInDirectory(folder);
  }
  if (matches.size() != 1) return std::nullopt;
  return backupInDirectory(matches.first());
}
