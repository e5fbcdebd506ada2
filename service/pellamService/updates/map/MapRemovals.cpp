#include "service/pellamService/updates/map/MapRemovals.h"

#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <algorithm>

namespace {

// The folders whose files an update may name for removal, in this order.
const QStringList& topFolders() {
  static const QStringList folders = {QStringLiteral("Dodoze"), QStringLiteral(".System"), QStringLiteral("System"),
                                      QStringLiteral("POI")};
  return folders;
}

// A folder of the device joined with a name (the name alone in the storage root).
QString joined(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

// A device file, unless its path would leave its storage root (the device names folders with
// backslashes too).
std::optional<DeviceFile> safeFile(const QString& path, quint64 location) {
  if (!isSafeDevicePath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')))) {
    DLOG_WARN("Not removing [{}]: the path leads out of its storage", path);
    return std::nullopt;
  }
  return DeviceFile(path, location);
}

void setInt(qint32 value, qint32* receiver) {
  if (receiver) *receiver = value;
}

std::optional<DeviceDataType> writableEntry(const XMLDevice& device, const QString& dataType) {
  return device.nameToDataTypes().value(dataType).firstInput();
}

bool hasBothVersions(const UpdateFile& file) { return file.versionMajor() != 0 && file.versionMinor() != 0; }

}  // namespace

bool MapRemovals::deleteRemovalsForMapUpdate(const MapUpdateEx& update, const XMLDevice& device,
                                             const DeviceAgentSource& io, Error* error) {
  const auto content = update.recommendedContentEx();
  if (!content) return true;
  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  for (const DeviceFile& file : removalsForMapContent(update, *content, device, io)) {
    Error failure;
    const bool deleted = file.isInternal() ? agent->deleteFileInternal(file.path(), &failure)
                                           : agent->deleteFileSD(file.path(), &failure);
    if (deleted) continue;
    DLOG_ERROR("Could not remove file at {}.", file.path());
    if (!failure.domain().isEmpty()) DLOG_ERROR("Error: {}", failure.localizedDescription());
    if (error) *error = failure;
    return false;
  }
  return true;
}

DeviceFileSet MapRemovals::removalsForMapContent(const MapUpdateEx& update, const MapContentEx& content,
                                                 const XMLDevice& device, const DeviceAgentSource& io) {
  DeviceFileSet files;
  files.insert(removeMapForContent(update, content, device, io));

  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  const bool sdPresent = agent->directoryExistsSD(QString());
  const auto addNamed = [&files](const QStringList& names, const QString& name, const QString& folder,
                                 quint64 location) {
    for (const QString& entry : names) {
      if (entry == name) files.insert(safeFile(joined(folder, entry), location));
    }
  };
  for (const QString& name : update.filesToRemove()) {
    for (const QString& folder : topFolders()) {
      addNamed(agent->enumerateInternal(folder, false, nullptr).value_or(QStringList()), name, folder,
               kStorageLocationInternal);
      if (sdPresent)
        addNamed(agent->enumerateSD(folder, false, nullptr).value_or(QStringList()), name, folder, kStorageLocationSD);
    }
  }

  const UpdateFilesByPart byPart = device.partToUpdateFiles();
  QStringList partNumbers = update.partNumbersToRemove();
  for (const AdditionalContentExPtr& addition : content.additionalContentEx()) {
    // A reinstall-only addition that the recommended region of a new install leaves out keeps the
    // device's files of its part number.
    if (addition->isReinstallOnly() && !update.isReinstall() && content.isRecommended()) {
      partNumbers.removeAll(addition->partNumber());
      continue;
    }
    for (const UpdateFile& file : byPart.value(addition->partNumber()))
      files.insert(actualPathFromFile(file, device, io));
    files.insert(actualPathFromAddition(addition.get(), device, io));
  }
  for (const QString& part : std::as_const(partNumbers)) {
    for (const UpdateFile& file : byPart.value(part)) files.insert(actualPathFromFile(file, device, io));
  }

  // Beside the first preprogrammed map the 3D map carries its number.
  const auto prom = promFileOnDevice(content, device);
  if (prom && prom->fileName().compare(kPromFileName, Qt::CaseInsensitive) == 0) {
    files.transform([](const DeviceFile& file) {
      const QString name = file.path().section(QLatin1Char('/'), -1);
      if (name.compare(kQMap3DFileName, Qt::CaseInsensitive) != 0) return file;
      const QString folder = file.path().section(QLatin1Char('/'), 0, -2);
      return DeviceFile(joined(folder, kQMap3D1FileName), file.location());
    });
  }

  // Without a preprogrammed map file where the device says, its supplementary map goes too.
  const auto promLocation = actualPathFromFile(prom, device, io);
  if (!device.promFiles().isEmpty() && (!prom || promLocation)) return files;
  if (const auto entry = writableEntry(device, kPromDataTypeName))
    files.insert(safeFile(joined(entry->filePath(), kSuppMapsFileName), kStorageLocationInternal));
  return files;
}

std::optional<DeviceFile> MapRemovals::removeMapForContent(const MapUpdateEx& update, const MapContentEx& content,
                                                           const XMLDevice& device, const DeviceAgentSource& io) {
  qint32 method = kDetectionUnknown;
  const auto prom = promFileOnDevice(content, device, &method);
  if (const auto found = actualPathFromFile(prom, device, io)) {
    const QString path = found->description();
    switch (method) {
      case kDetectionReplacePartNumber:
        DLOG_INFO("Map removal path [{}] determined using replace part #.", path);
        break;
      case kDetectionSingleProm:
        DLOG_INFO("Detected a single qmapprom.");
        DLOG_INFO("Map removal path [{}] determined using single qmapprom.", path);
        break;
      case kDetectionRegularProm:
        DLOG_INFO("Topo and regular proms detected.");
        DLOG_INFO("Map removal path [{}] determined using regular prom.", path);
        break;
      case kDetectionVersion:
        DLOG_INFO("Matching maps detected.");
        DLOG_INFO("Map removal path [{}] determined using major and minor version.", path);
        break;
      default: DLOG_WARN("Map removal path [{}] determined using unknown method.", path); break;
    }
    return found;
  }
  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  if (const auto nMap = nMapInstallPathWithGroupCode(device, update.updateKey().groupCode(), io);
      nMap && agent->fileExistsSD(nMap->path())) {
    DLOG_INFO("Map removal path [{}] determined using nMaps.", nMap->description());
    return nMap;
  }
  if (const auto supplemental = suppMapp1InstallPath(device, io);
      supplemental && agent->fileExistsSD(supplemental->path())) {
    DLOG_INFO("Map removal path [{}] determined using suppMaps1.", supplemental->description());
    return supplemental;
  }
  DLOG_INFO("No existing map found to delete.");
  return std::nullopt;
}

std::optional<DeviceFile> MapRemovals::actualPathFromFile(const std::optional<UpdateFile>& file,
                                                          const XMLDevice& device, const DeviceAgentSource& io) {
  if (!file) return std::nullopt;
  const QString path = joined(file->filePath(), file->fileName());
  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  if (agent->fileExistsInternal(path)) return safeFile(path, kStorageLocationInternal);
  if (agent->fileExistsSD(path)) return safeFile(path, kStorageLocationSD);
  return std::nullopt;
}

std::optional<DeviceFile> MapRemovals::actualPathFromAddition(const AdditionalContentEx* addition,
                                                              const XMLDevice& device, const DeviceAgentSource& io) {
  if (!addition) return std::nullopt;
  const auto entry = writableEntry(device, addition->contentType());
  if (!entry) return std::nullopt;
  QString name = entry->fileBase().isEmpty() ? addition->deliverableFileName() : entry->fileBase();
  if (!entry->fileExtension().isEmpty()) name = fileNameWithExtension(name, entry->fileExtension());
  if (name.isEmpty()) return std::nullopt;
  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  if (!entry->sdFilePath().isEmpty() && agent->directoryExistsSD(QString())) {
    const QString path = joined(entry->sdFilePath(), name);
    if (agent->fileExistsSD(path)) return safeFile(path, kStorageLocationSD);
  }
  if (!entry->filePath().isEmpty()) {
    const QString path = joined(entry->filePath(), name);
    if (agent->fileExistsInternal(path)) return safeFile(path, kStorageLocationInternal);
  }
  return std::nullopt;
}

std::optional<UpdateFile> MapRemovals::promFileOnDevice(const MapContentEx& content, const XMLDevice& device,
                                                        qint32* debugInfo) {
  const QList<UpdateFile> replaced = device.partToUpdateFiles().value(content.partNumberToReplace());
  if (!replaced.isEmpty()) {
    setInt(kDetectionReplacePartNumber, debugInfo);
    return replaced.first();
  }
  const QList<UpdateFile> proms = device.promFiles();
  if (proms.size() == 1) {
    setInt(kDetectionSingleProm, debugInfo);
    return proms.first();
  }
  if (proms.isEmpty()) {
    DLOG_WARN("No prom update files detected. Using map data type to determine prom path.");
    const auto entry = writableEntry(device, kPromDataTypeName);
    if (!entry) return std::nullopt;
    UpdateFile file;
    file.setFileName(entry->fileBase() + QLatin1Char('.') + entry->fileExtension());
    file.setFilePath(entry->filePath());
    return file;
  }
  if (proms.size() != 2) return std::nullopt;
  const QString topo = DeviceFileLookups::pavlin500TopoMapPartNumber();
  const auto isTopo = [&topo](const UpdateFile& file) {
    return !topo.isEmpty() && file.partNumber().compare(topo, Qt::CaseInsensitive) == 0;
  };
  if (isTopo(proms[0]) || isTopo(proms[1])) {
    setInt(kDetectionRegularProm, debugInfo);
    return isTopo(proms[0]) ? proms[1] : proms[0];
  }
  if (proms[0].fileName().compare(proms[1].fileName(), Qt::CaseInsensitive) != 0) return std::nullopt;
  for (const UpdateFile& file : proms) {
    if (!hasBothVersions(file)) continue;
    setInt(kDetectionVersion, debugInfo);
    return file;
  }
  return std::nullopt;
}

std::optional<DeviceFile> MapRemovals::nMapInstallPathWithGroupCode(const XMLDevice& device, const QString& groupCode,
                                                                    const DeviceAgentSource& io) {
  const auto entry = writableEntry(device, kNMapsDataType);
  if (!entry || !deviceAgentFor(io, device)->directoryExistsSD(QString())) return std::nullopt;
  QString name = kNMapsFileBase;
  if (device.promFiles().size() != 1) name += QLatin1Char('_') + groupCode;
  return safeFile(joined(entry->filePath(), name + QLatin1Char('.') + entry->fileExtension()), kStorageLocationSD);
}

std::optional<DeviceFile> MapRemovals::suppMapp1InstallPath(const XMLDevice& device, const DeviceAgentSource& io) {
  const auto entry = writableEntry(device, kSuppMaps1DataType);
  if (!entry || !deviceAgentFor(io, device)->directoryExistsSD(QString())) return std::nullopt;
  return safeFile(joined(entry->filePath(), entry->fileBase() + QLatin1Char('.') + entry->fileExtension()),
                  kStorageLocationSD);
}
