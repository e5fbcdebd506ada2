#include "service/pellamService/updates/firmware/MapRemovals.h"

#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

namespace {

void addOnce(QList<DeviceFile>& files, const DeviceFile& file) {
  if (!files.contains(file)) files.append(file);
}

}  // namespace

QList<DeviceFile> removalsForMapContent(const MapUpdateEx& update, const MapContentEx& content,
                                        const XMLDevice& device) {
  QStringList parts;
  parts.append(content.partNumberToReplace().isEmpty() ? content.partNumber() : content.partNumberToReplace());
  parts.append(update.partNumbersToRemove());
  const UpdateFilesByPart byPart = device.partToUpdateFiles();
  QList<DeviceFile> files;
  for (const QString& part : parts) {
    for (const UpdateFile& file : byPart.value(part)) {
      if (file.fileName().isEmpty()) continue;
      const QString path =
          file.filePath().isEmpty() ? file.fileName() : file.filePath() + QLatin1Char('/') + file.fileName();
      if (FirmwareUpdateFactory::safeRelativePath(path)) addOnce(files, DeviceFile(path, DeviceFile::kInternal));
    }
  }
  const QList<DeviceDataType> mapTypes = device.getPromDataTypes();
  const QString mapFolder = mapTypes.isEmpty() ? QString() : mapTypes.first().filePath();
  for (const QString& name : update.filesToRemove()) {
    const QString path = mapFolder.isEmpty() ? name : mapFolder + QLatin1Char('/') + name;
    if (FirmwareUpdateFactory::safeRelativePath(path)) addOnce(files, DeviceFile(path, DeviceFile::kInternal));
  }
  return files;
}

FreeSpaceLedger::FreeSpaceLedger(const XMLDevice& device, DeviceAgentPtr agent) : mAgent(std::move(agent)) {
  mInternalFree = mAgent->freeInternalSpace(nullptr);
  if (device.sdCardInfo()) mSdFree = mAgent->freeSDSpace(nullptr);
}

void FreeSpaceLedger::incrementAllForDeviceFile(const DeviceFile& file) {
  if (mCounted.contains(file)) return;
  if (file.isInternal()) {
    if (!mAgent->fileExistsInternal(file.path())) return;
    Error error;
    const quint64 size = mAgent->fileSizeInternal(file.path(), &error);
    if (!error.domain().isEmpty()) return;
    mInternalFree += size;
  } else {
    if (!mAgent->fileExistsSD(file.path())) return;
    Error error;
    const quint64 size = mAgent->fileSizeSD(file.path(), &error);
    if (!error.domain().isEmpty()) return;
    mSdFree += size;
  }
  mCounted.append(file);
}
