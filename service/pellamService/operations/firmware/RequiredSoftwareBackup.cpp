// The required-software operation's default way to make room: some of the device's own files
// go to the computer for the time of the install and come back after the restart.

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

Error notEnoughSpace(const QString& message) { return vastelError(kVastelDeviceSpaceError, message); }

bool smallerFirst(const BasicFileInfo& a, const BasicFileInfo& b) { return a.compareSizeAscending(b) < 0; }
bool largerFirst(const BasicFileInfo& a, const BasicFileInfo& b) { return a.compareSizeDescending(b) < 0; }

// Folders whose own files are never backed up (their subfolders are).
const QStringList& skippedFolders() {
  static const QStringList folders{QStringLiteral(".System/AVTN"), QStringLiteral("rasters")};
  return folders;
}

QString joinDevicePath(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

}  // namespace

// ---- Rules ----

const QSet<QString>& RequiredSoftwareOperation::backupFileBlacklist() {
  static const QSet<QString> names{QStringLiteral("evidf.dat"), QStringLiteral("air_sport.qpi"),
                                   QStringLiteral("fbo.qpi"), QStringLiteral("avtn_cfg.qca")};
  return names;
}

const QSet<QString>& RequiredSoftwareOperation::backupExtensionBlacklist() {
  static const QSet<QString> extensions{QStringLiteral("fpl")};
  return extensions;
}

QString RequiredSoftwareOperation::standardizePath(const QString& path) {
  if (path.isEmpty()) return path;
  QString standard = QDir::cleanPath(path);
  standard.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return standard;
}

std::optional<QString> RequiredSoftwareOperation::fullPath(const UpdateFile& file) {
  if (file.filePath().isEmpty() || file.fileName().isEmpty()) return std::nullopt;
  return file.filePath() + QLatin1Char('/') + file.fileName();
}

QStringList RequiredSoftwareOperation::promFilePaths(const XMLDevice& device) {
  QStringList paths;
  for (const UpdateFile& file : device.promFiles()) {
    if (const auto path = fullPath(file)) paths.append(standardizePath(*path));
  }
  return paths;
}

QString RequiredSoftwareOperation::backupRoot() const {
  std::lock_guard lock(mStateMutex);
  return mBackup ? mBackup->folder() : QString();
}

QList<BasicFileInfo> RequiredSoftwareOperation::filesToRestore() const {
  std::lock_guard lock(mStateMutex);
  return mFilesToRestore;
}

std::shared_ptr<DeviceFileBackup> RequiredSoftwareOperation::currentBackup() const {
  std::lock_guard lock(mStateMutex);
  return mBackup;
}

// ---- Planning ----

bool RequiredSoftwareOperation::defaultPrepareUpdates(const SoftwareUpdateProjection& projection,
                                                      const XMLDevicePtr& device, Error* error) {
  const quint64 freeSpace = projection.freeSpace();
  const quint64 toRemove = projection.sizeOfFilesToRemove();
  if (toRemove + freeSpace < projection.sizeOnDiskAfterRestart()) {
    if (error) {
      *error = notEnoughSpace(QStringLiteral(
          "All updates will not fit. Changing to a smaller map region may free enough space to install."));
    }
    return false;
  }
  const qint64 needed = qint64(projection.totalSize()) - qint64(freeSpace) - qint64(toRemove);
  const auto files = getDefaultFilesToBackup(device, quint64(std::max<qint64>(needed, 0)), error);
  if (!files) return false;
  if (files->isEmpty()) {
    if (error) {
      *error = notEnoughSpace(
          QStringLiteral("Could not free enough space for remaining software. Space needed %1 bytes").arg(needed));
    }
    return false;
  }
  quint64 total = 0;
  for (const BasicFileInfo& file : *files) total += file.size();
  {
    std::lock_guard lock(mStateMutex);
    mBackupProgress.emplace(MutablePhaseProgress::kUnitsCount);
    mBackupProgress->setTotal(double(total));
    mRestoreProgress.emplace(MutablePhaseProgress::kUnitsCount);
    mRestoreProgress->setTotal(double(total));
  }
  buildProgress();
  return backupAndInstall(device, *files, error);
}

QList<BasicFileInfo> RequiredSoftwareOperation::chooseFilesToBackup(const QList<BasicFileInfo>& candidates,
                                                                    quint64 spaceNeeded) {
  QList<BasicFileInfo> larger;
  QList<BasicFileInfo> smaller;
  for (const BasicFileInfo& file : candidates) (file.size() > spaceNeeded ? larger : smaller).append(file);
  std::stable_sort(larger.begin(), larger.end(), smallerFirst);
  const std::optional<BasicFileInfo> smallestLarger = larger.isEmpty() ? std::nullopt : std::optional(larger.first());
  if (smallestLarger && smallestLarger->size() <= 2 * spaceNeeded) return {*smallestLarger};
  std::stable_sort(smaller.begin(), smaller.end(), largerFirst);
  QList<BasicFileInfo> taken;
  quint64 sum = 0;
  for (const BasicFileInfo& file : smaller) {
    taken.append(file);
    sum += file.size();
    if (sum > spaceNeeded) return taken;
  }
  if (smallestLarger) return {*smallestLarger};
  return {};
}

std::optional<QList<BasicFileInfo>> RequiredSoftwareOperation::getDefaultFilesToBackup(const XMLDevicePtr& device,
                                                                                       quint64 spaceNeeded,
                                                                                       Error* error) {
  const auto candidates = enumerateMostFiles(device, error);
  if (!candidates) return std::nullopt;
  return chooseFilesToBackup(*candidates, spaceNeeded);
}

std::optional<QList<BasicFileInfo>> RequiredSoftwareOperation::enumerateMostFiles(const XMLDevicePtr& device,
                                                                                  Error* error) {
  const MountPointPtr mp = device->mountPoint();
  const auto folders = mServices.agentFor(mp)->enumerateDirectoriesInternal(QString(), true, error);
  if (!folders) return std::nullopt;
  QStringList visit{QString()};
  visit.append(*folders);
  QStringList mapPaths;
  for (const QString& path : promFilePaths(*device)) mapPaths.append(path.toLower());
  const QString activeVoice = standardizePath(device->activeVoice());
  QList<BasicFileInfo> files;
  for (const QString& folder : visit) {
    // Paths from the device lead nowhere outside it.
    if (!folder.isEmpty() && !FirmwareUpdateFactory::safeRelativePath(folder)) {
      DLOG_WARN("{} - Passing over the device folder \"{}\"", logPrefix(), folder);
      continue;
    }
    bool skipped = false;
    for (const QString& skip : skippedFolders()) skipped = skipped || folder.compare(skip, Qt::CaseInsensitive) == 0;
    if (skipped) continue;
    const auto names = mServices.agentFor(mp)->enumerateInternal(folder, false, error);
    if (!names) return std::nullopt;
    for (const QString& name : *names) {
      const QString lower = name.toLower();
      if (backupFileBlacklist().contains(lower)) continue;
      if (backupExtensionBlacklist().contains(QFileInfo(lower).suffix())) continue;
      if (!activeVoice.isEmpty() && name.compare(activeVoice, Qt::CaseInsensitive) == 0) continue;
      if (!FirmwareUpdateFactory::safeRelativePath(name) || name.contains(QLatin1Char('/'))) continue;
      const QString path = joinDevicePath(folder, name);
      if (mapPaths.contains(path.toLower())) continue;
      const auto attributes = mServices.agentFor(mp)->fileAttributesInternal(path, error);
      if (!attributes) return std::nullopt;
      files.append(BasicFileInfo(path, attributes->value(kFileSizeAttribute).toULongLong(),
                                 SoftwareUpdateProjection::creationDateOf(*attributes)));
    }
  }
  return files;
}

// ---- Backup and restore ----

void RequiredSoftwareOperation::backupProgressed(bool restore, quint64 bytes) {
  {
    std::lock_guard lock(mStateMutex);
    auto& progress = restore ? mRestoreProgress : mBackupProgress;
    if (!progress) return;
    progress->setComplete(double(bytes));
  }
  buildProgress();
}

bool RequiredSoftwareOperation::backupAndInstall(const XMLDevicePtr& device, const QList<BasicFileInfo>& files,
                                                 Error* error) {
  changePhase(kPhaseBackup);
  const auto backup = std::make_shared<DeviceFileBackup>(
      DeviceFileBackup::newFolderPath(unitID(), QDateTime::currentDateTime()), mServices.agents);
  DeviceFileBackup::setOwnedByOperation(backup->folder(), true);
  {
    std::lock_guard lock(mStateMutex);
    mBackup = backup;
  }
  for (const BasicFileInfo& file : files) DLOG_INFO("Backing up file {} to free {} bytes.", file.path(), file.size());
  const MountPointPtr mp = device->mountPoint();
  const std::weak_ptr<RequiredSoftwareOperation> weak = self();
  const auto progress = [weak](quint64 bytes) {
    if (const auto op = weak.lock()) op->backupProgressed(false, bytes);
  };
  if (!backup->copyFromDevice(mp, files, progress, error)) return false;
  if (waitForDownloads()) return true;
  // From the first deletion on, every ending puts the files back.
  if (!backup->removeFromDevice(
          mp, [this] { return isComplete(); }, error))
    return false;
  if (isComplete()) return true;
  {
    std::lock_guard lock(mStateMutex);
    mFilesToRestore = files;
  }
  return installUpdates(pendingUpdates(), device, true, error);
}

bool RequiredSoftwareOperation::restoreBackup(const QList<BasicFileInfo>&, const XMLDevicePtr& device, Error* error) {
  changePhase(kPhaseFinalizing);
  const auto backup = currentBackup();
  if (!backup) return true;
  const std::weak_ptr<RequiredSoftwareOperation> weak = self();
  const auto progress = [weak](quint64 bytes) {
    if (const auto op = weak.lock()) op->backupProgressed(true, bytes);
  };
  if (!backup->restoreToDevice(device->mountPoint(), progress, error)) return false;
  std::lock_guard lock(mStateMutex);
  mFilesToRestore.clear();
  return true;
}

void RequiredSoftwareOperation::restoreAfterEnding(const XMLDevicePtr& device) {
  const auto backup = currentBackup();
  if (!backup) return;
  if (backup->hasRecord()) {
    const MountPointPtr mp = device ? device->mountPoint() : nullptr;
    if (!mp || !mp->connected()) {
      DLOG_WARN("{} - The device is away; the files in {} go back at its next connection", logPrefix(),
                backup->folder());
    } else {
      DLOG_INFO("{} - Putting the backed-up files back on the device", logPrefix());
      Error error;
      if (!backup->restoreToDevice(mp, {}, &error)) DLOG_ERROR("{} - {}", logPrefix(), error.localizedDescription());
    }
  }
  DeviceFileBackup::setOwnedByOperation(backup->folder(), false);
}
