#include "service/pellamService/updates/firmware/RestoreCacheManager.h"

#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/updates/firmware/DeviceFileBackup.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"
#include "service/pellamService/updates/firmware/SoftwareUpdateProjection.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

struct Candidate {
  QString path;
  std::optional<quint64> size;
  double created = 0;
};

// Files of a computer folder, recursively, relative to it; links are not followed.
QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                  QDirIterator::Subdirectories);
  const QDir base(folder);
  while (it.hasNext()) {
    it.next();
    if (it.fileInfo().isSymLink() || !it.fileInfo().isFile()) continue;
    out.append(base.relativeFilePath(it.filePath()));
  }
  return out;
}

}  // namespace

RestoreCacheManager& RestoreCacheManager::sharedManager() {
  static RestoreCacheManager manager(DeviceIO::agentSource());
  return manager;
}

RestoreCacheManager::RestoreCacheManager(DeviceAgentSource agents) : mAgents(std::move(agents)) {}

DeviceAgentPtr RestoreCacheManager::agentFor(const MountPointPtr& mp) const {
  DeviceAgentPtr agent = mAgents ? mAgents(mp) : nullptr;
  return agent ? agent : DeviceIO::sharedInstance().agentFor(mp);
}

QString RestoreCacheManager::stashFolder(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + QLatin1String(kStashFolderName);
}

QString RestoreCacheManager::failedFolder(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + QLatin1String(kFailedFolderName);
}

void RestoreCacheManager::startStashToFit(const FirmwareUpdate& update, const XMLDevicePtr& device,
                                          std::function<void(bool)> handler) {
  platform::dispatchGlobal([this, update, device, handler = std::move(handler)] {
    const bool result = stashToFit(update, device);
    if (handler) handler(result);
  });
}

void RestoreCacheManager::startDeleteToFit(const FirmwareUpdate& update, const XMLDevicePtr& device,
                                           std::function<void(bool)> handler) {
  platform::dispatchGlobal([this, update, device, handler = std::move(handler)] {
    const bool result = deleteActivityFilesToFit(update, device);
    if (handler) handler(result);
  });
}

qint64 RestoreCacheManager::spaceStillNeeded(const FirmwareUpdate& update, const XMLDevice& device, qint64 reserve,
                                             bool* freeSpaceRead) {
  const MountPointPtr mp = device.mountPoint();
  Error error;
  quint64 free = agentFor(mp)->freeInternalSpace(&error);
  if (freeSpaceRead) *freeSpaceRead = error.domain().isEmpty();
  if (!error.domain().isEmpty()) {
    DLOG_WARN("Could not read the free space of unit {}: {}", device.unitID(), error.localizedDescription());
    free = 0;
  }
  quint64 existing = 0;
  if (agentFor(mp)->fileExistsInternal(update.relativePath())) {
    Error sizeError;
    existing = agentFor(mp)->fileSizeInternal(update.relativePath(), &sizeError);
    if (!sizeError.domain().isEmpty()) {
      DLOG_WARN("Could not read the size of {} on unit {}: {}", update.relativePath(), device.unitID(),
                sizeError.localizedDescription());
      existing = 0;
    }
  }
  return reserve - qint64(free) - qint64(existing) + qint64(update.size());
}

bool RestoreCacheManager::shouldStashItem(const QString& path, const XMLDevice& device) {
  const MountPointPtr mp = device.mountPoint();
  if (agentFor(mp)->directoryExistsInternal(path) || !agentFor(mp)->fileExistsInternal(path)) return false;
  const std::optional<Capabilities> capabilities = device.capabilities();
  const bool mayDelete = capabilities && capabilities->canDeleteFilesForUpdates();
  const QList<UpdateFile> maps = device.promFiles();
  const auto namesAMap = [&] {
    for (const UpdateFile& map : maps) {
      if (!map.fileName().isEmpty() && path.contains(map.fileName())) return true;
    }
    return false;
  };
  if (mayDelete && !maps.isEmpty()) return namesAMap();
  const QString voice = device.activeVoice();
  if (!voice.isEmpty() && path.contains(voice)) return false;
  if (mayDelete || maps.isEmpty()) return true;
  return !namesAMap();
}

bool RestoreCacheManager::stashFile(const QString& path, quint64 size, const XMLDevice& device) {
  const MountPointPtr mp = device.mountPoint();
  const QString folder = stashFolder(device.unitID());
  DeviceFileBackup stash(folder, mAgents);
  Error error;
  DLOG_INFO("Moving {}",
            TransferObject::transferObjectWithSource(path, folder + QLatin1Char('/') + path, kStorageLocationInternal,
                                                     TransferObject::kDirectionFromDevice)
                .description());
  if (!stash.copyFromDevice(mp, {BasicFileInfo(path, size, 0)}, {}, &error) ||
      !agentFor(mp)->deleteFileInternal(path, &error)) {
    DLOG_INFO("Could not move {} to {}. Error: {}", path, folder + QLatin1Char('/') + path,
              error.localizedDescription());
    return false;
  }
  return true;
}

bool RestoreCacheManager::stashToFit(const FirmwareUpdate& update, const XMLDevicePtr& device) {
  const qint64 needed = spaceStillNeeded(update, *device, kStashReserve);
  if (needed <= 0) {
    DLOG_INFO("Firmware fits. No need to stash any files.");
    return false;
  }
  qint64 stillNeeded = needed;
  const MountPointPtr mp = device->mountPoint();
  Error error;
  const auto listed = agentFor(mp)->enumerateInternal(QString(), true, &error);
  if (!listed) {
    DLOG_WARN("Could not list unit {}: {}", device->unitID(), error.localizedDescription());
    return true;
  }
  QList<Candidate> files;
  for (const QString& path : *listed) {
    if (!FirmwareUpdateFactory::safeRelativePath(path)) {
      DLOG_WARN("Passing over the device path \"{}\"", path);
      continue;
    }
    Error sizeError;
    const quint64 size = agentFor(mp)->fileSizeInternal(path, &sizeError);
    if (!sizeError.domain().isEmpty()) {
      DLOG_INFO("Couldn't get attributes of file {}. Moving to bottom of size list. Error: {}", path,
                sizeError.localizedDescription());
      files.append(Candidate{path, std::nullopt, 0});
    } else {
      files.append(Candidate{path, size, 0});
    }
  }
  // Smallest first; files of unknown size last (and never moved: their size is not known).
  std::stable_sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
    if (a.size.has_value() != b.size.has_value()) return a.size.has_value();
    return a.size.value_or(0) < b.size.value_or(0);
  });
  for (const Candidate& file : files) {
    if (!file.size || qint64(*file.size) < stillNeeded || !shouldStashItem(file.path, *device)) continue;
    if (stashFile(file.path, *file.size, *device)) return true;
  }
  for (auto it = files.rbegin(); it != files.rend() && stillNeeded >= 0; ++it) {
    if (!it->size || !shouldStashItem(it->path, *device)) continue;
    if (stashFile(it->path, *it->size, *device)) stillNeeded -= qint64(*it->size);
  }
  return true;
}

bool RestoreCacheManager::deleteActivityFilesToFit(const FirmwareUpdate& update, const XMLDevicePtr& device) {
  DLOG_INFO("Start delete deleteActivityFilesToFit");
  bool freeSpaceRead = false;
  const qint64 needed = spaceStillNeeded(update, *device, kDeleteReserve, &freeSpaceRead);
  // Activities that go are lost: none goes on a guess of the free space.
  if (!freeSpaceRead) return false;
  if (needed <= 0) {
    DLOG_INFO("Firmware fits. No need to delete any files.");
    return false;
  }
  qint64 stillNeeded = needed;
  const MountPointPtr mp = device->mountPoint();
  const DataTypesByName types = device->nameToDataTypes();
  QList<Candidate> candidates;
  for (const QString& name : {QStringLiteral("FIT_TYPE_4"), QStringLiteral("FitnessHistory")}) {
    if (!types.contains(name)) continue;
    const std::optional<DeviceDataType> location = types.value(name).firstOutput();
    if (!location) continue;
    DLOG_INFO("DataType {} can be removed to free space for firmware.", name);
    const auto names = agentFor(mp)->enumerateInternal(location->filePath(), false, nullptr);
    if (!names) continue;
    for (const QString& entry : *names) {
      const QString path = location->filePath().isEmpty() ? entry : location->filePath() + QLatin1Char('/') + entry;
      if (!FirmwareUpdateFactory::safeRelativePath(path)) continue;
      const auto attributes = agentFor(mp)->fileAttributesInternal(path, nullptr);
      if (!attributes) continue;  // its size is not known: it stays
      candidates.append(Candidate{path, attributes->value(kFileSizeAttribute).toULongLong(),
                                  SoftwareUpdateProjection::creationDateOf(*attributes)});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.created < b.created; });
  bool deleted = false;
  for (const Candidate& file : candidates) {
    if (stillNeeded < 0) break;
    DLOG_INFO("Deleting {}", QFileInfo(file.path).fileName());
    Error error;
    if (!agentFor(mp)->deleteFileInternal(file.path, &error)) {
      DLOG_INFO("Could not delete {} . Error: {}", file.path, error.localizedDescription());
      continue;
    }
    stillNeeded -= qint64(file.size.value_or(0));
    deleted = true;
  }
  return deleted;
}

bool RestoreCacheManager::restoreNeededForDevice(const XMLDevice& device) const {
  return !filesBelow(stashFolder(device.unitID())).isEmpty();
}

void RestoreCacheManager::restoreStashForUpdate(const FirmwareUpdate& update, const XMLDevicePtr& device) {
  const QString folder = stashFolder(device->unitID());
  const QStringList entries = filesBelow(folder);
  if (entries.isEmpty()) return;
  const MountPointPtr mp = device->mountPoint();
  Error error;
  if (!agentFor(mp)->deleteFileInternal(update.relativePath(), &error)) {
    DLOG_INFO("Error deleting firmware update file at Internal/{}. Error: {}", update.relativePath(),
              error.localizedDescription());
  }
  const QString failed = failedFolder(device->unitID());
  for (const QString& path : entries) {
    const QString stashed = folder + QLatin1Char('/') + path;
    if (!FirmwareUpdateFactory::safeRelativePath(path)) continue;
    if (agentFor(mp)->fileExistsInternal(path) || agentFor(mp)->directoryExistsInternal(path)) continue;
    DLOG_INFO("Moving {} to Internal/{}.", stashed, path);
    Error restoreError;
    bool ok = agentFor(mp)->transferFile(
        TransferObject::transferObjectWithSource(stashed, path, kStorageLocationInternal), nullptr, &restoreError);
    if (ok) {
      // The copy goes only once the device holds the same bytes.
      const auto original = computer_files::md5OfFile(stashed, &restoreError);
      const auto written = agentFor(mp)->md5Internal(path, &restoreError);
      ok = original && written && *original == *written;
      if (ok) {
        safelyRemoveItemAtPath(stashed);
        continue;
      }
      if (restoreError.domain().isEmpty()) {
        restoreError =
            vastelError(kVastelBackupMismatchError, QStringLiteral("The written file differs from its copy"));
      }
    }
    DLOG_INFO("Error restoring file from {} to Internal/{}. Error: {}", stashed, path,
              restoreError.localizedDescription());
    const auto target = firmware_paths::joinUnder(failed, path);
    if (!target) continue;
    DLOG_INFO("Moving unrestored file from {} to Internal/{}", stashed, *target);
    if (!safelyMoveItemAtPath(stashed, *target, true))
      DLOG_ERROR("Could not move {} to {}; it stays", stashed, *target);
  }
}
