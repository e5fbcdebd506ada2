#include "service/pellamService/operations/map/rules/Projection.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceIOUtilities.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/languagepacks/LanguagePackDeviceHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The folders whose files an update may name for removal, in this order.
const QStringList& topFolders() {
  static const QStringList folders = {QStringLiteral("Dodoze"), QStringLiteral(".System"), QStringLiteral("System"),
                                      QStringLiteral("POI")};
  return folders;
}

// Folders that are never searched (nor anything below them).
bool isSkippedFolder(const QString& name) {
  for (const char* skipped : {"LEX_PKG", "EULA", "DIAG", "HELP"}) {
    if (name.compare(QLatin1String(skipped), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QString joined(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

QStringList sorted(QStringList names) {
  std::sort(names.begin(), names.end());
  return names;
}

QStringList sorted(const QSet<QString>& names) { return sorted(QStringList(names.cbegin(), names.cend())); }

void fail(const Error& failure, Error* error) {
  if (error) *error = failure;
}

// The candidates that exist on one storage as files, in standard form and in name order, with
// their size. A path that would leave the storage root is left out, and so is a folder (a data
// type without a file name of its own names its folder as the install path): a map install
// removes only the files it replaces. False with the size read's error.
bool existingFiles(DeviceAgent& agent, const QSet<QString>& candidates, bool sd, QStringList& files, quint64& total,
                   Error* error) {
  for (const QString& candidate : sorted(candidates)) {
    const QString path = Projection::standardize(candidate);
    if (!isSafeDevicePath(path)) {
      DLOG_WARN("Not removing [{}]: the path leads out of its storage", candidate);
      continue;
    }
    if (sd ? !agent.fileExistsSD(path) : !agent.fileExistsInternal(path)) continue;
    if (sd ? agent.directoryExistsSD(path) : agent.directoryExistsInternal(path)) {
      DLOG_INFO("Not removing [{}]: it is a folder, not a file.", path);
      continue;
    }
    Error failure;
    const quint64 size = sd ? agent.fileSizeSD(path, &failure) : agent.fileSizeInternal(path, &failure);
    if (!failure.domain().isEmpty()) {
      fail(failure, error);
      return false;
    }
    files.append(path);
    total += size;
    if (sd) DLOG_INFO("SD file to remove: {} ({} bytes).", path, size);
    else DLOG_INFO("Internal file to remove: {} ({} bytes).", path, size);
  }
  if (sd) DLOG_INFO("Total size of SD files to remove: {} bytes.", total);
  else DLOG_INFO("Total size of internal files to remove: {} bytes.", total);
  return true;
}

// The file name of a map that replaces no installed file, in its data type's folder: the data
// type's base name, else the name of the map's file on the download host, with the data type's
// extension where it has one.
QString newMapFileName(const DeviceDataType& type, const MapContentEx& content) {
  QString name = type.fileBase();
  if (name.isEmpty() && !content.deliverableFiles().isEmpty() && content.deliverableFiles().first())
    name = QFileInfo(content.deliverableFiles().first()->relativePath()).fileName();
  if (name.isEmpty()) name = content.partNumber();
  if (!type.fileExtension().isEmpty())
    name = QFileInfo(name).completeBaseName() + QLatin1Char('.') + type.fileExtension();
  return name;
}

// The data type and file name of the map on internal storage.
void placeInternalMap(Projection& projection, const XMLDevice& device, const MapContentEx& content,
                      const QString& installPath) {
  const QString fileName = installPath.section(QLatin1Char('/'), -1);
  if (content.contentType().compare(kPromDataTypeName, Qt::CaseInsensitive) == 0) {
    const QList<DeviceDataType> types = device.getPromDataTypes();
    if (!fileName.isEmpty()) {
      for (const DeviceDataType& type : types) {
        const QRegularExpression pattern(type.fileBase() + QStringLiteral("[0-9]?.") + type.fileExtension(),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.isValid() && pattern.match(fileName).hasMatch()) {
          projection.setInternalMapDataType(type);
          projection.setInternalMapFileName(fileName);
          return;
        }
      }
    }
    if (types.size() == 1 && device.promFiles().size() < 2) {
      projection.setInternalMapDataType(types.first());
      projection.setInternalMapFileName(types.first().fileBase() + QLatin1Char('.') + types.first().fileExtension());
      return;
    }
  } else if (const auto type = device.getDataTypeWithName(content.contentType()); type && !fileName.isEmpty()) {
    projection.setInternalMapDataType(type);
    projection.setInternalMapFileName(
        QDir::cleanPath(installPath) == QDir::cleanPath(type->filePath()) ? newMapFileName(*type, content) : fileName);
    return;
  }
  DLOG_WARN("Unable to determine where map would be installed internally. Only SD installations should be attempted.");
}

}  // namespace

QString Projection::standardize(const QString& path) { return DeviceFileLookups::standardize(path); }

void Projection::setMapContent(const MapContentExPtr& content) {
  mMapContent = content;
  mSizeOfMapImage = content ? content->fileSize() : 0;
  mTotalSizeOfMapContent = content ? content->totalSizeOfContent() : 0;
  mSizeOfMapAdditions = mTotalSizeOfMapContent - mSizeOfMapImage;
}

std::optional<Projection> Projection::projectMapUpdate(const MapUpdateEx& update, const XMLDevice& device,
                                                       const DeviceAgentSource& io, const MapContentExPtr& content,
                                                       const QList<FirmwareUpdate>& firmwareUpdates, Error* error) {
  if (error) *error = Error();
  const QString installPath = device.getPathFromContent({content->partNumberToReplace(), content->contentType()});
  if (installPath.isEmpty()) {
    fail(vastelError(kVastelNoInstallPathError, QStringLiteral("Could not determine where to install the map.")),
         error);
    return std::nullopt;
  }
  auto potential = getPotentialFilesToRemove(device, io, update, *content, error);
  if (!potential) return std::nullopt;
  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  if (potential->internal && potential->sd) {
    potential->internal->insert(installPath);
    potential->sd->insert(installPath);
    QList<DeviceDataType> temporary;
    const DataTypesByName types = device.nameToDataTypes();
    for (const char* name : {"UpdateTempFiles", "DownloadTempFiles"}) {
      const auto container = types.constFind(QLatin1String(name));
      if (container != types.constEnd()) temporary += container->files();
    }
    const auto matching = getInternalFilesMatchingDataTypes(*agent, temporary, device.unitID(), nullptr);
    for (const QString& path : matching.value_or(QStringList())) potential->internal->insert(path);
  }

  QStringList internalFiles;
  quint64 internalTotal = 0;
  if (!existingFiles(*agent, potential->internal.value_or(QSet<QString>()), false, internalFiles, internalTotal, error))
    return std::nullopt;
  QStringList sdFiles;
  quint64 sdTotal = 0;
  const bool sdPresent = agent->directoryExistsSD(QString());
  if (sdPresent && !existingFiles(*agent, potential->sd.value_or(QSet<QString>()), true, sdFiles, sdTotal, error))
    return std::nullopt;

  Projection projection;
  projection.setMapContent(content);
  Error failure;
  projection.mInternalFree = agent->freeInternalSpace(&failure);
  if (!failure.domain().isEmpty()) {
    fail(failure, error);
    return std::nullopt;
  }
  projection.mIsSdPresent = sdPresent;
  if (sdPresent) {
    Error totalError, freeError, againError;
    projection.mSdTotalSpace = agent->totalSDCapacity(&totalError);
    projection.mSdFree = agent->freeSDSpace(&freeError);
    projection.mTotalSdSize = agent->totalSDCapacity(&againError);
    for (const Error* read : {&totalError, &freeError, &againError}) {
      if (read->domain().isEmpty()) continue;
      fail(*read, error);
      return std::nullopt;
    }
  }
  if (const auto slot = device.sdCardInfo()) {
    projection.mMinSdCapacity = slot->getCalculatedMinSize();
    projection.mMaxSdCapacity = slot->getCalculatedMaxSize();
  }
  projection.mHasInstalledToSdPreviously = sdPresent && agent->fileExistsSD(kSdMapInstallFlagFile);
  projection.mRemovableInternalFiles = internalFiles;
  projection.mRemovableSdFiles = sdFiles;
  projection.mSizeOfRemovableInternalFiles = internalTotal;
  projection.mSizeOfRemovableSdFiles = sdTotal;
  projection.mPrimaryLocale = LanguagePackDeviceHelper::primaryLocale(device, *agent).value_or(QString());
  projection.mSecondaryLocales = LanguagePackDeviceHelper::secondaryLocales(device, *agent).value_or(QSet<QString>());
  for (const FirmwareUpdate& firmware : firmwareUpdates) {
    if (agent->fileExistsInternal(firmware.relativePath())) projection.mExistingFirmwareUpdates.append(firmware);
  }
  placeInternalMap(projection, device, *content, installPath);
  return projection;
}

std::optional<PotentialFilesToRemove> Projection::getPotentialFilesToRemove(const XMLDevice& device,
                                                                            const DeviceAgentSource& io,
                                                                            const MapUpdateEx& update,
                                                                            const MapContentEx& content, Error* error) {
  if (error) *error = Error();
  const auto capabilities = device.capabilities();
  if (capabilities && capabilities->supportsAutoOemUpdates() && device.mapStorageLocation() == kMapStorageInternal)
    return PotentialFilesToRemove{};

  const DeviceAgentPtr agent = deviceAgentFor(io, device);
  QStringList internalFolders;
  QStringList sdFolders;
  for (const QString& top : topFolders()) {
    const QString folder = standardize(top);
    if (agent->directoryExistsInternal(folder)) {
      internalFolders.append(folder);
      if (!recurseDirectories(*agent, folder, internalFolders, false, error)) return std::nullopt;
    }
    if (agent->directoryExistsSD(folder)) {
      sdFolders.append(folder);
      if (!recurseDirectories(*agent, folder, sdFolders, true, error)) return std::nullopt;
    }
  }

  PotentialFilesToRemove out{QSet<QString>(), QSet<QString>()};
  for (const QString& name : update.filesToRemove()) {
    for (const QString& folder : std::as_const(internalFolders))
      out.internal->insert(standardize(joined(folder, name)));
    for (const QString& folder : std::as_const(sdFolders)) out.sd->insert(standardize(joined(folder, name)));
  }
  const UpdateFilesByPart byPart = device.partToUpdateFiles();
  for (const QString& part : update.partNumbersToRemove()) {
    for (const UpdateFile& file : byPart.value(part)) {
      const QString path = file.fullPath();
      if (path.isEmpty()) continue;
      out.internal->insert(standardize(path));
      out.sd->insert(standardize(path));
    }
  }
  for (const AdditionalContentExPtr& addition : content.additionalContentEx()) {
    QString installed;
    for (const UpdateFile& file : byPart.value(addition->partNumber())) {
      if (!file.fullPath().isEmpty()) {
        installed = file.fullPath();
        break;
      }
    }
    if (!installed.isEmpty()) {
      out.internal->insert(standardize(installed));
      out.sd->insert(standardize(installed));
      continue;
    }
    const auto [internalPath, sdPath] = buildInstallPathsForAddition(*addition, device);
    if (!internalPath.isEmpty()) out.internal->insert(internalPath);
    if (!sdPath.isEmpty()) out.sd->insert(sdPath);
  }
  return out;
}

bool Projection::recurseDirectories(DeviceAgent& agent, const QString& dirName, QStringList& output, bool isSD,
                                    Error* error) {
  if (error) *error = Error();
  if (dirName.isEmpty()) return true;
  Error failure;
  const auto names = isSD ? agent.enumerateDirectoriesSD(dirName, false, &failure)
                          : agent.enumerateDirectoriesInternal(dirName, false, &failure);
  if (!names) {
    fail(failure, error);
    return false;
  }
  for (const QString& name : sorted(*names)) {
    if (isSkippedFolder(name)) continue;
    const QString folder = joined(dirName, name);
    output.append(folder);
    if (!recurseDirectories(agent, folder, output, isSD, error)) return false;
  }
  return true;
}

std::pair<QString, QString> Projection::buildInstallPathsForAddition(const AdditionalContentEx& addition,
                                                                     const XMLDevice& device) {
  const QString name = addition.buildFileName(device);
  if (name.isEmpty()) {
    DLOG_WARN("AdditionalContent [{}] has no file name. It will not be installed.", addition.partNumber());
    return {};
  }
  const auto entry = device.nameToDataTypes().value(addition.contentType()).firstInput();
  if (!entry) {
    DLOG_WARN("Unsupported data type [{}] for AdditionalContent [{}]. It will not be installed.",
              addition.contentType(), addition.partNumber());
    return {};
  }
  const QString sd = entry->sdFilePath().isEmpty() ? QString() : standardize(joined(entry->sdFilePath(), name));
  const QString internal = entry->filePath().isEmpty() ? QString() : standardize(joined(entry->filePath(), name));
  return {internal, sd};
}
