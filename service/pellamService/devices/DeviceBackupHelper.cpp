#include "service/pellamService/devices/DeviceBackupHelper.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kIncompleteSuffix = QStringLiteral(".incomplete");

// The unit ids that have a folder of their own on the computer.
QList<quint32> unitsOnComputer() {
  QList<quint32> units;
  for (const QString& unit : QDir(NonVol::deviceCachePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    const quint32 unitID = unit.toUInt(&numeric);
    if (numeric && QString::number(unitID) == unit) units.append(unitID);
  }
  return units;
}

}  // namespace

std::optional<QDateTime> DeviceBackupHelper::dateOfFolderName(const QString& name) {
  const QDateTime date = QDateTime::fromString(name, QLatin1String(kBackupFolderFormat));
  // Only a name the format writes back the same counts ("2021-3-4_..." does not).
  if (!date.isValid() || folderNameForDate(date) != name) return std::nullopt;
  return date;
}

QString DeviceBackupHelper::folderNameForDate(const QDateTime& date) {
  return date.toLocalTime().toString(QLatin1String(kBackupFolderFormat));
}

QString DeviceBackupHelper::incompleteFolderFor(const QString& folder) {
  return QDir::cleanPath(folder) + kIncompleteSuffix;
}

bool DeviceBackupHelper::completeBackup(const QString& incompleteFolder, const QString& folder, Error* error) {
  const QByteArray from = QFile::encodeName(incompleteFolder);
  const QByteArray to = QFile::encodeName(folder);
  bool moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
  // A file system without the flags: a plain rename, which fails over a folder that is not empty.
  if (!moved && errno == EINVAL) moved = ::rename(from.constData(), to.constData()) == 0;
  if (!moved && errno == EEXIST) {
    // A backup of the same second is there already: the new one takes its place in one step, and
    // the older goes.
    moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0;
    if (moved) safelyRemoveItemAtPath(incompleteFolder);
  }
  if (!moved) {
    const Error failure = Error::posix(errno, folder);
    DLOG_ERROR("The backup {} could not be completed: {}", folder, failure.localizedDescription());
    failure.assignTo(error);
    return false;
  }
  // The new name reaches the disk with the files, which the copy already synced.
  const int fd =
      ::open(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

void DeviceBackupHelper::removeIncompleteBackups(quint32 unitID) {
  const QDir root(NonVol::deviceBackupPath(unitID));
  for (const QString& name : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    if (!name.endsWith(kIncompleteSuffix) || !dateOfFolderName(name.chopped(kIncompleteSuffix.size()))) continue;
    DLOG_INFO("Removing the backup {} of device {}, which never completed", name, unitID);
    if (Error error; !safelyRemoveItemAtPath(root.filePath(name), &error))
      DLOG_WARN("The incomplete backup {} could not be removed: {}", root.filePath(name), error.localizedDescription());
  }
}

void DeviceBackupHelper::removeIncompleteBackupsOfEveryDevice() {
  for (const quint32 unitID : unitsOnComputer()) removeIncompleteBackups(unitID);
}

namespace {

// More than a marker ever holds (the backup's name and folder).
constexpr qint64 kRestoreMarkerMaximumSize = 64 * 1024;

QString restoreMarkerPath(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + QLatin1String(DeviceBackupHelper::kRestoreMarkerName);
}

}  // namespace

namespace {

// The marker of a restore cut short, when one is there.
std::optional<QJsonObject> restoreMarker(quint32 unitID) {
  // The marker is the program's own small file: anything else under its name (a FIFO, which would
  // never answer a read, a link, a large file) is no marker.
  const QString path = restoreMarkerPath(unitID);
  const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  Error error;
  const auto bytes = readBoundedFile(fd.get(), kRestoreMarkerMaximumSize, path, &error);
  if (!bytes) {
    DLOG_WARN("The restore marker {} is not read: {}", path, error.localizedDescription());
    return std::nullopt;
  }
  return QJsonDocument::fromJson(*bytes).object();
}

// The volume a marker names (none for a marker of a volume the system does not name).
VolumeIdentity markedVolume(const QJsonObject& marker) {
  const QJsonObject volume = marker.value(QStringLiteral("volume")).toObject();
  VolumeIdentity out;
  out.fsUuid = volume.value(QStringLiteral("uuid")).toString();
  out.fsLabel = volume.value(QStringLiteral("label")).toString();
  out.usbSerial = volume.value(QStringLiteral("usbSerial")).toString();
  return out;
}

}  // namespace

bool DeviceBackupHelper::markRestoreStarted(quint32 unitID, const ImmutableBackup& backup,
                                            const VolumeIdentity& volume) {
  if (const std::optional<QJsonObject> cut = restoreMarker(unitID)) {
    const VolumeIdentity cutOn = markedVolume(*cut);
    if (cutOn.namedBySystem() && !cutOn.sameDeviceAs(volume)) {
      DLOG_WARN(
          "The restore to device {} goes to {}, not to {}, where the last restore was cut short: that one stays told",
          unitID, volume.description(), cutOn.description());
      return false;
    }
  }
  QJsonObject marker{{QStringLiteral("backup"), folderNameForDate(backup.date())},
                     {QStringLiteral("folder"), backup.backupDirectory()}};
  if (volume.namedBySystem()) {
    marker.insert(QStringLiteral("volume"), QJsonObject{{QStringLiteral("uuid"), volume.fsUuid},
                                                        {QStringLiteral("label"), volume.fsLabel},
                                                        {QStringLiteral("usbSerial"), volume.usbSerial}});
  }
  Error error;
  if (platform::WholeFile::write(restoreMarkerPath(unitID), QJsonDocument(marker).toJson(QJsonDocument::Compact),
                                 &error))
    return true;
  DLOG_WARN("The restore to device {} could not be marked as running: {}", unitID, error.localizedDescription());
  return false;
}

void DeviceBackupHelper::clearRestoreMarker(quint32 unitID) {
  const QString path = restoreMarkerPath(unitID);
  if (!QFile::remove(path) && QFileInfo::exists(path)) DLOG_WARN("The restore marker {} could not be removed", path);
}

std::optional<QDateTime> DeviceBackupHelper::unfinishedRestore(quint32 unitID) {
  const std::optional<QJsonObject> marker = restoreMarker(unitID);
  if (!marker) return std::nullopt;
  return dateOfFolderName(marker->value(QStringLiteral("backup")).toString());
}

void DeviceBackupHelper::reportUnfinishedRestores() {
  for (const quint32 unitID : unitsOnComputer()) {
    if (const auto date = unfinishedRestore(unitID))
      DLOG_WARN("The last restore to device {} (of the backup {}) did not finish", unitID, folderNameForDate(*date));
  }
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
  for (const quint32 unitID : unitsOnComputer()) {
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

QList<DeviceBackupHelper::FileSetEntry> DeviceBackupHelper::filesToBackup(const XMLDevice& device) {
  QList<FileSetEntry> entries{{QStringLiteral("Archive/"), QStringLiteral("gpx")},
                              {QStringLiteral("Reports/"), QStringLiteral("csv")},
                              {QStringLiteral("Dashboards/"), QStringLiteral("dshb")},
                              {QStringLiteral(".System/Trips/"), QStringLiteral("trip")}};
  for (const DataTypeContainer& container : device.nameToDataTypes()) {
    for (const DeviceDataType& file : container.files()) {
      if (file.filePath().isEmpty()) continue;
      const QString extension = file.fileExtension().toLower();
      if (extension != QLatin1String("db") && extension != QLatin1String("gpx") && extension != QLatin1String("gpi"))
        continue;
      QString path = file.filePath();
      if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
      if (!file.fileBase().isEmpty()) path += file.fileBase() + QLatin1Char('.') + file.fileExtension();
      entries.append({path, file.fileExtension()});
    }
  }
  return entries;
}
