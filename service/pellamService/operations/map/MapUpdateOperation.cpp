#include "service/pellamService/operations/map/MapUpdateOperation.h"

#include "UtilLib/DataAdditions.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/util/NonVol.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/CalculatorTransferProgress.h"
#include "service/pellamService/operations/DownloadUtil.h"
#include "service/pellamService/operations/ProgressMetrics.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/operations/map/rules/capacity/LanguagePackRule.h"
#include "service/pellamService/operations/map/rules/capacity/RegionRules.h"
#include "service/pellamService/operations/map/rules/capacity/StorageChoiceRules.h"
#include "service/pellamService/operations/map/rules/transform/TransformRules.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/manifest/DownloadManifest.h"
#include "service/pellamService/util/TransferUtil.h"
#include "service/pellamService/util/UpdateDotTxt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kBuildPasses = 3;
constexpr quint64 kShortfallCheckLimit = 1234567890123ull;
constexpr char kSdFlagFile[] = "Dodoze/qmappupdate.qvd";

const TransformRules& defaultTransformRules() {
  static const TransformRules rules{std::make_shared<Pavlin500Rule>(), std::make_shared<ParentRegionRule>(),
                                    std::make_shared<IrrelevantAdditionsRule>(), std::make_shared<QMap3DRule>()};
  return rules;
}

const CapacityRules& defaultCapacityRules() {
  static const CapacityRules rules{std::make_shared<ForceInterrogatorRule>(),
                                   std::make_shared<DuzoraAoemRule>(),
                                   std::make_shared<AutoOemRule>(),
                                   std::make_shared<Under2GBRule>(),
                                   std::make_shared<InternalInstallRule>(),
                                   std::make_shared<LanguagePackRule>(),
                                   std::make_shared<SDRule>(),
                                   std::make_shared<SuppMaps1Rule>(),
                                   std::make_shared<SmallerRegionRule>()};
  return rules;
}

Error mapError(qint64 code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), code, message);
}

Error buildError(const QString& message, const std::optional<Error>& underlying = std::nullopt) {
  Error error = message.isEmpty() ? Error(QString::fromLatin1(kVastelErrorDomain), kVastelMapImageBuildError)
                                  : mapError(kVastelMapImageBuildError, message);
  if (underlying) error.setUnderlyingError(*underlying);
  return error;
}

// One file name: no separator, not "." or "..".
bool isFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

// `path` (made clean) lies inside `folder` (made clean), links on the way resolved where they
// exist.
bool liesInside(const QString& path, const QString& folder) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return false;
  const QFileInfo info(QDir::cleanPath(path));
  const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(path);
  return real.startsWith(root + QLatin1Char('/'));
}

// A download address made absolute against the host; none (with an error) when it is not https
// or plain http to this computer.
std::optional<QUrl> downloadAddress(const QUrl& url, const QUrl& host, Error* error) {
  const QUrl absolute = url.isRelative() ? host.resolved(url) : url;
  if (absolute.isEmpty() || absolute.isRelative() || !ServerUtil::isHttpsOrLoopback(absolute)) {
    DLOG_ERROR("The map download address [{}] is neither https nor on this computer",
               absolute.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    mapError(kVastelDownloadFailedError,
             QStringLiteral("The map download address is neither https nor on this computer"))
        .assignTo(error);
    return std::nullopt;
  }
  return absolute;
}

QString withoutExtension(const QString& path) {
  const int slash = int(path.lastIndexOf(QLatin1Char('/')));
  const int dot = int(path.lastIndexOf(QLatin1Char('.')));
  return dot > slash + 1 ? path.left(dot) : path;
}

QString extensionOf(const QString& path) {
  const int slash = int(path.lastIndexOf(QLatin1Char('/')));
  const int dot = int(path.lastIndexOf(QLatin1Char('.')));
  return dot > slash + 1 ? path.mid(dot + 1) : QString();
}

}  // namespace

// ---- The request

MapOperationRequest::MapOperationRequest(std::shared_ptr<XMLDevice> device, MapUpdateEx update, QString partNumber,
                                         bool allowSDInstall, std::shared_ptr<DeviceOperation> backupOperation,
                                         std::optional<QStringList> locales, DeviceOperationList requiredOperations,
                                         bool allowInternalInstall)
    : mAllowSDInstall(allowSDInstall),
      mAllowInternalInstall(allowInternalInstall),
      mDevice(std::move(device)),
      mUpdateEx(std::move(update)),
      mPartNumber(std::move(partNumber)),
      mBackupOperation(std::move(backupOperation)),
      mLocales(std::move(locales)),
      mRequiredOperations(std::move(requiredOperations)) {}

MapOperationRequest::MapOperationRequest(std::shared_ptr<XMLDevice> device, MapUpdateEx update)
    : MapOperationRequest(std::move(device), std::move(update), QString(), false, nullptr, std::nullopt, {}, false) {}

MapOperationRequest MapOperationRequest::continuedWith(const ContinueMapUpdateRequest& answer) const {
  return MapOperationRequest(mDevice, mUpdateEx, answer.partNumber().isNull() ? mPartNumber : answer.partNumber(),
                             answer.allowSDInstall().value_or(mAllowSDInstall), mBackupOperation,
                             answer.locales() ? answer.locales() : mLocales, mRequiredOperations,
                             answer.allowInternalInstall().value_or(mAllowInternalInstall));
}

// ---- Creation

OperationToken MapUpdateOperation::createOperationTokenFromRequest(const MapOperationRequest& request) {
  return operation_tokens::mapUpdate(request.updateEx().updateKey().identifier(),
                                     request.device() ? request.device()->unitID() : 0);
}

QString MapUpdateOperation::createOperationNameForUpdate(const MapUpdateEx& update, const MapContentEx& map) {
  return QStringLiteral("%1 %2").arg(map.displayName(), update.displayVersion());
}

std::shared_ptr<MapUpdateOperation> MapUpdateOperation::createOperationWithRequest(const MapOperationRequest& request,
                                                                                   Services services) {
  return std::shared_ptr<MapUpdateOperation>(new MapUpdateOperation(request, std::move(services), false));
}

std::shared_ptr<MapUpdateOperation> MapUpdateOperation::createDownloadOnlyOperationWithRequest(
    const MapOperationRequest& request, Services services) {
  services.updateRepo = nullptr;
  services.telemetry = nullptr;
  services.precedingOperations.clear();
  services.downloadUtil = nullptr;
  return std::shared_ptr<MapUpdateOperation>(new MapUpdateOperation(request, std::move(services), true));
}

MapUpdateOperation::MapUpdateOperation(const MapOperationRequest& request, Services services, bool downloadOnly)
    : AbstractDeviceOperation(
          request.device(), createOperationTokenFromRequest(request),
          DeviceOperationOptions{!downloadOnly, true, services.telemetry, request.requiredOperations()}),
      mInitialRequest(request),
      mServices(std::move(services)) {
  if (!mServices.deviceIO) mServices.deviceIO = DeviceIO::agentSource();
  if (mServices.mapCachePath.isEmpty()) mServices.mapCachePath = NonVol::mapCachePath();
  if (!mServices.build) {
    mServices.build = [](const ImageManifest& manifest, Error* error) {
      return ImageBuilder::buildManifest(manifest, error);
    };
  }
  if (!mServices.freeSpace) {
    mServices.freeSpace = [](const QString& path) -> std::optional<quint64> {
      Error error;
      const quint64 free = freeSpaceOnVolumeContainingPath(path, &error);
      if (!error.domain().isEmpty()) return std::nullopt;
      return free;
    };
  }
  addBarrier(kBarrierMapUpdateNotDownloading, false);
  if (const MapContentExPtr map = mapToInstallForUpdate(request.updateEx(), request.partNumber())) {
    setOperationName(createOperationNameForUpdate(request.updateEx(), *map));
    setProgressForMap(*map);
  }
}

MapUpdateOperation::~MapUpdateOperation() {
  if (mDownloader) mDownloader->stop();
}

std::shared_ptr<MapUpdateOperation> MapUpdateOperation::self() {
  return std::static_pointer_cast<MapUpdateOperation>(shared_from_this());
}

QString MapUpdateOperation::cacheFolderForUpdate(const MapUpdateEx& update) const {
  return mServices.mapCachePath + QLatin1Char('/') + update.updateKey().identifier();
}

DeviceAgentPtr MapUpdateOperation::agent(const std::shared_ptr<XMLDevice>& device) const {
  return mServices.deviceIO(device ? device->mountPoint() : nullptr);
}

// ---- Sizes and choices

MapContentExPtr MapUpdateOperation::mapToInstallForUpdate(const MapUpdateEx& update, const QString& partNumber) {
  if (!partNumber.isNull()) {
    for (const MapContentExPtr& content : update.contentsEx()) {
      if (content && content->partNumber() == partNumber) return content;
    }
  }
  return update.recommendedContentEx();
}

QSet<QString> MapUpdateOperation::mapContentToHashTable(const MapContentEx& map) {
  QSet<QString> parts;
  if (!map.partNumber().isNull()) parts.insert(map.partNumber());
  for (const AdditionalContentExPtr& addition : map.additionalContentEx()) {
    if (addition && !addition->partNumber().isNull()) parts.insert(addition->partNumber());
  }
  return parts;
}

quint64 MapUpdateOperation::totalSizeOfMap(const MapContentEx& map) {
  quint64 size = quint64(map.fileSize());
  for (const AdditionalContentExPtr& addition : map.additionalContentEx()) {
    if (addition) size += quint64(addition->fileSize());
  }
  return size;
}

quint64 MapUpdateOperation::getBuildSize(const MapContentEx& map) {
  quint64 size = map.manifestUrl() ? quint64(map.fileSize()) : 0;
  for (const AdditionalContentExPtr& addition : map.additionalContentEx()) {
    if (addition && addition->manifestUrl()) {
      size += quint64(addition->fileSize());
      break;
    }
  }
  return size;
}

void MapUpdateOperation::setProgressForMap(const MapContentEx& map) {
  const quint64 total = totalSizeOfMap(map) / 1024;
  auto calculator =
      ProcessorProgressCalculator::createWithUnitID(unitID(), total, quint64(map.fileSize()) / 1024, total, this);
  {
    std::lock_guard lock(mMutex);
    mProgressCalculator = calculator;
  }
  updateProgress(*calculator);
}

// ---- Runs

void MapUpdateOperation::onStart() { runInBackground(mInitialRequest); }

void MapUpdateOperation::continueUpdateWithRequest(const ContinueMapUpdateRequest& answer) {
  removeBarrier(kBarrierInstallOptionsRequested);
  runInBackground(mInitialRequest.continuedWith(answer));
}

void MapUpdateOperation::runInBackground(MapOperationRequest request) {
  auto me = self();
  platform::dispatchGlobal([me, request = std::move(request)] {
    Error error;
    if (!me->updateMapWithRequest(request, &error)) {
      me->onInstallFailed(error.domain().isEmpty()
                              ? mapError(kVastelUnknownOperationFailureError, QStringLiteral("Unknown operation error"))
                              : error);
    }
  });
}

void MapUpdateOperation::onInstallFailed(const std::optional<Error>& error) {
  cleanup();
  operationFailed(error);
}

void MapUpdateOperation::onCancel() { stopDownloader(); }

bool MapUpdateOperation::updateMapWithRequest(const MapOperationRequest& request, Error* error) {
  changePhase(kPhasePreparing);
  const QString keyId = request.updateEx().updateKey().identifier();
  if (request.updateEx().contents().isEmpty()) {
    DLOG_INFO("[{}] Starting map update {} failed. Nothing to install", logPrefix(), keyId);
    mapError(kMapUpdateNothingToInstallError,
             QStringLiteral("[%1] The update %2 did not have anything to install").arg(logPrefix(), keyId))
        .assignTo(error);
    return false;
  }
  MapContentExPtr map = mapToInstallForUpdate(request.updateEx(), request.partNumber());
  if (!map) {
    DLOG_INFO("[{}] No map found to install.", logPrefix());
    mapError(kMapUpdateNothingToInstallError, QStringLiteral("No map found to install")).assignTo(error);
    return false;
  }
  setOperationName(createOperationNameForUpdate(request.updateEx(), *map));
  addBarrier(kBarrierDownloadPending, false);
  quint64 buildSize = getBuildSize(*map);
  if (!map->deliverableFiles().isEmpty()) {
    removeBarrier(kBarrierMapUpdateNotDownloading);
    buildSize = 0;
  }
  startDownloads(request.updateEx(), *map);
  mReportProgress = false;

  bool complete = false;
  waitForBarriers(kBarrierNoDeviceAccess, &complete);
  if (complete) return false;
  const auto deviceRecord = waitForDevice(&complete);
  if (complete) return false;
  const auto device = std::dynamic_pointer_cast<XMLDevice>(deviceRecord);
  if (!device) return false;
  const DeviceAgentPtr io = agent(device);

  // Planning.
  EvaluateMapRequest evaluate(request.updateEx(), request.partNumber(), request.allowSDInstall(),
                              request.allowInternalInstall(), request.backupOperation() != nullptr, request.locales());
  evaluate = applyTransformRules(defaultTransformRules(), evaluate, device, mServices.deviceIO);
  const MapUpdateEx update = evaluate.updateEx();
  map = mapToInstallForUpdate(update, evaluate.partNumber());
  if (!map) {
    mapError(kMapUpdateNothingToInstallError, QStringLiteral("No map found to install")).assignTo(error);
    return false;
  }
  const QString cache = cacheFolderForUpdate(update);

  // The computer's disk.
  {
    const quint64 cached = sizeOfItemAtPath(cache);
    const quint64 needed = std::max(totalSizeOfMap(*map) + buildSize, cached);
    const quint64 shortfall = needed - cached;
    const std::optional<quint64> free = mServices.freeSpace(mServices.mapCachePath);
    if (!free) {
      DLOG_WARN("[{}] Could not determine computer disk free space. Bypassing free space check.", logPrefix());
    } else if (shortfall <= kShortfallCheckLimit && shortfall > *free) {
      stopDownloader();
      {
        std::lock_guard lock(mMutex);
        mLastStartedMapContentHashTable.reset();
      }
      DLOG_INFO("[{}] Not enough free space on computer, attempting to clear the cache", logPrefix());
      awaitOtherOperations(mServices.precedingOperations, &complete);
      if (complete) return false;
      if (!mServices.downloadUtil) {
        mapError(kVastelDiskFullError, QStringLiteral("Insufficient disk space cache on computer.")).assignTo(error);
        return false;
      }
      if (!mServices.downloadUtil->tryClearMapCacheWithSizeNeeded(shortfall, error)) return false;
    }
  }

  buildSize = getBuildSize(*map);
  if (!map->deliverableFiles().isEmpty()) buildSize = 0;
  const bool started = startDownloads(update, *map);
  mReportProgress = true;
  setProgressForMap(*map);
  if (!started) {
    std::lock_guard lock(mMutex);
    if (mLastDownloadComplete) {
      // The same download finished before: nothing to wait for.
      removeBarrier(kBarrierDownloadPending);
    }
  }

  QList<FirmwareUpdate> firmware;
  if (mServices.updateRepo) {
    const auto existing = mServices.updateRepo->updatesForDevice(device->unitID());
    if (existing.group) {
      firmware = existing.group->softwareReinstalls().values();
    } else {
      DLOG_WARN("[{}] Unable to get existing software updates. Running basic language packcalculations. Error: {}",
                logPrefix(), existing.error ? existing.error->localizedDescription() : QStringLiteral("none"));
    }
  }
  Error projectionError;
  const auto projection =
      Projection::projectMapUpdate(update, *device, mServices.deviceIO, map, firmware, &projectionError);
  if (!projection) {
    projectionError.assignTo(error);
    return false;
  }
  const CapacityDecision decision = evaluateCapacityRules(defaultCapacityRules(), evaluate, device, *projection);
  if (!decision.instructions) {
    if (!decision.prerequisites.isEmpty()) {
      DLOG_INFO("[{}] Prerequisite required.", logPrefix());
      ProgressInfo info;
      info.mapPrerequisites = decision.prerequisites;
      setOperationInfo(info);
      addBarrier(kBarrierInstallOptionsRequested);
      return true;
    }
    mapError(kVastelDeviceSpaceError, QStringLiteral("The specified map will not fit on the device.")).assignTo(error);
    return false;
  }
  const InstallInstructions& instructions = *decision.instructions;

  // Downloads and builds.
  if (isComplete()) return false;
  if (hasBarrier(kBarrierDownloadPending)) {
    changePhase(kPhaseDownloading);
    waitForBarriers(kBarrierDownloadPending, &complete);
    if (complete || isComplete()) return false;
  }
  QList<AdditionalContentExPtr> buildable;
  for (const AdditionalContentExPtr& addition : map->additionalContentEx()) {
    if (addition && addition->manifestUrl()) buildable.append(addition);
  }
  DLOG_INFO("[{}] The expected files to be built should result in {} bytes in space.", logPrefix(), buildSize);
  QList<BuiltFile> built;
  if (buildSize > 0) {
    const auto result = buildImageForUpdate(update, *map, buildable, error);
    if (!result) return false;
    built = *result;
    removeBarrier(kBarrierMapUpdateNotDownloading);
  }
  QString localMap;
  for (const BuiltFile& file : built) {
    if (file.partNumber == map->partNumber() && file.sourcePath) {
      localMap = *file.sourcePath;
      break;
    }
  }
  if (localMap.isEmpty() && !map->deliverableFiles().isEmpty())
    localMap = map->deliverableFiles().first()->relativePath();
  if (localMap.isEmpty()) {
    DLOG_ERROR("Could not find any built map images");
    return false;
  }

  // The device. A device that leaves while the map is copied is waited for as the kind's leave
  // rule says; once the same device is back, the copy starts again on it.
  std::shared_ptr<ProcessorProgressCalculator> calculator;
  {
    std::lock_guard lock(mMutex);
    calculator = mProgressCalculator;
  }
  const auto copyOnto = [&](const XMLDevicePtr& target, const DeviceAgentPtr& io) -> bool {
    changePhase(kPhaseCopying);
    for (const QString& path : instructions.internalFilesToRemove()) {
      Error deleteError;
      if (!io->deleteFileAtStorageLocation(kStorageLocationInternal, path, &deleteError))
        DLOG_WARN("[{}] Could not delete file at path {}. Error: {}", logPrefix(), path, deleteError);
    }
    for (const QString& path : instructions.sdFilesToRemove()) {
      Error deleteError;
      if (!io->deleteFileAtStorageLocation(kStorageLocationSD, path, &deleteError))
        DLOG_WARN("[{}] Could not delete file at path {}. Error: {}", logPrefix(), path, deleteError);
    }
    QList<TransferObject> transfers =
        mapTransferablesForInstructions(instructions, cache + QLatin1Char('/') + localMap);
    transfers += additionTransferablesForInstructions(
        instructions, getAdditionsWithUpdatedSourcePaths(map->additionalContentEx(), built), update);
    if (!instructions.sdContent().isEmpty() || instructions.mapVolume() == kStorageLocationSD) {
      transfers.append(TransferObject::transferObjectWithString(update.displayName(), QString::fromLatin1(kSdFlagFile),
                                                                kStorageLocationSD));
    }
    const auto capabilities = target->capabilities();
    const DataTypesByName dataTypes = target->nameToDataTypes();
    if (target->needsUpdateTxt() && capabilities && capabilities->marketSegment() == kMarketSegmentToyota &&
        dataTypes.contains(QStringLiteral("TOYTEXT")) &&
        !dataTypes.value(QStringLiteral("TOYTEXT")).files().isEmpty()) {
      const DeviceDataType entry = dataTypes.value(QStringLiteral("TOYTEXT")).files().first();
      if (!entry.fileBase().isEmpty()) {
        QString script = entry.fileBase();
        if (!entry.fileExtension().isEmpty())
          script = withoutExtension(script) + QLatin1Char('.') + entry.fileExtension();
        if (!entry.filePath().isEmpty()) script = entry.filePath() + QLatin1Char('/') + script;
        QStringList deletions = request.updateEx().partNumbersToRemove();
        for (const MapContentExPtr& content : request.updateEx().contentsEx()) {
          if (content && !content->partNumberToReplace().isEmpty()) deletions.append(content->partNumberToReplace());
        }
        Error scriptError;
        const QString text = UpdateDotTxt::buildUpdateDotTxtToyota(*target, transfers, deletions, &scriptError);
        if (text.isNull()) {
          scriptError.assignTo(error);
          return false;
        }
        const QByteArray bytes = text.toUtf8();
        transfers.append(TransferObject::transferObjectWithData(bytes, script, kStorageLocationInternal));
        transfers.append(TransferObject::transferObjectWithData(
            MD5Data(bytes), withoutExtension(script) + QStringLiteral(".chk"), kStorageLocationInternal));
      }
    }
    QStringList described;
    for (const TransferObject& transfer : transfers) described.append(transfer.description());
    DLOG_INFO("[{}] TransferObjects set for install:\n{}", logPrefix(), described.join(QLatin1Char('\n')));
    const auto progress = std::make_shared<CalculatorTransferProgress>(calculator);
    if (!io->transferFiles(transfers, progress, error)) {
      if (calculator) calculator->onTransferEnded();
      return false;
    }
    if (calculator) calculator->onTransferEnded();
    if (const auto dummy = TransferUtil::dummyTransferableForDevice(*target)) {
      Error dummyError;
      if (!io->transferFiles({*dummy}, nullptr, &dummyError))
        DLOG_WARN("[{}] Unable to write dummy files for map update. Error: {}", logPrefix(), dummyError);
    }
    return true;
  };
  XMLDevicePtr installed;
  for (;;) {
    const quint64 since = deviceEvents();
    const auto present = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
    if (complete || !present) return false;
    const DeviceAgentPtr onDevice = agent(present);
    if (copyOnto(present, onDevice)) {
      installed = present;
      break;
    }
    if (!deviceLeftSince(onDevice.get(), since)) return false;
    DLOG_WARN("[{}] The device could not be reached while the map was copied ({}); the update waits for it",
              logPrefix(), error ? error->localizedDescription() : QString());
    if (!waitForDeviceBack(since, &complete) || complete) return false;
  }
  if (calculator && calculator->installSpeed() > 0)
    ProgressMetrics::sharedMetrics().setInstallRateKB(calculator->installSpeed(), installed->unitID());
  if (mServices.updateRepo)
    mServices.updateRepo->setUpdated(AnyUpdateKey(update.updateKey()), map->partNumber(), installed->unitID());
  cleanup();
  changePhase(kPhaseSucceeded);
  return true;
}

// ---- Downloads

QUrl MapUpdateOperation::hostFor(const MapUpdateEx& update) const {
  return isDownloadOnly() ? update.backgroundDownloadHost() : update.foregroundDownloadHost();
}

void MapUpdateOperation::stopDownloader() {
  std::shared_ptr<MultithreadedDownloader> downloader;
  {
    std::lock_guard lock(mMutex);
    downloader = std::move(mDownloader);
    mDownloader.reset();
  }
  if (downloader) {
    downloader->setDelegate({});
    downloader->stop();
  }
}

bool MapUpdateOperation::startDownloads(const MapUpdateEx& update, const MapContentEx& map) {
  const QSet<QString> parts = mapContentToHashTable(map);
  {
    std::lock_guard lock(mMutex);
    if (mLastStartedMapContentHashTable == parts) return false;
    mLastStartedMapContentHashTable = parts;
    mLastDownloadComplete = false;
  }
  stopDownloader();
  Error error;
  const bool ok = map.deliverableFiles().isEmpty() ? downloadManifestAndFilesForUpdate(update, map, &error)
                                                   : downloadDeliverableFilesForUpdate(update, map, &error);
  if (!ok) fileDownloadFailedWithError(error);
  return true;
}

std::shared_ptr<MutableFileInfo> MapUpdateOperation::additionFileInfo(const AdditionalContentEx& addition,
                                                                      const QUrl& host, Error* error) const {
  const auto url = downloadAddress(QUrl(addition.deliverablePathOnHost().trimmed()), host, error);
  if (!url) return nullptr;
  auto info = std::make_shared<MutableFileInfo>();
  info->setSourceUrl(*url);
  info->setRelativePath(addition.deliverableFileName());
  info->setMd5(addition.deliverableMd5());
  info->setFileSizeKB(quint64(addition.fileSize()) / 1024);
  return info;
}

// The ready-made files of the map, their addresses made absolute against the host.
bool MapUpdateOperation::appendDeliverables(const MapContentEx& map, const QUrl& host, QList<FileInfoPtr>& files,
                                            Error* error) {
  for (const auto& file : map.deliverableFiles()) {
    const auto url = downloadAddress(file->sourceUrl(), host, error);
    if (!url) return false;
    file->setSourceUrl(*url);
    files.append(file);
  }
  return true;
}

bool MapUpdateOperation::downloadManifestAndFilesForUpdate(const MapUpdateEx& update, const MapContentEx& map,
                                                           Error* error) {
  const QUrl host = hostFor(update);
  if (!host.isEmpty() && !ServerUtil::isHttpsOrLoopback(host)) {
    mapError(kVastelDownloadFailedError, QStringLiteral("The map download host is neither https nor on this computer"))
        .assignTo(error);
    return false;
  }
  QList<QUrl> manifests;
  QList<FileInfoPtr> files;
  if (map.manifestUrl()) {
    const auto url = downloadAddress(*map.manifestUrl(), host, error);
    if (!url) return false;
    manifests.append(*url);
  } else if (!appendDeliverables(map, host, files, error)) {
    return false;
  }
  for (const AdditionalContentExPtr& addition : map.additionalContentEx()) {
    if (!addition) continue;
    if (addition->manifestUrl()) {
      const auto url = downloadAddress(*addition->manifestUrl(), host, error);
      if (!url) return false;
      manifests.append(*url);
    } else {
      const auto info = additionFileInfo(*addition, host, error);
      if (!info) return false;
      files.append(info);
    }
  }
  // The files a manifest lists must come from secure addresses as well.
  const MultithreadedDownloader::ManifestReader reader = [](const QUrl& manifest, const QUrl& manifestHost) {
    auto read = DownloadManifest::fileReader()(manifest, manifestHost);
    if (!read) return read;
    for (const FileInfoPtr& file : *read) {
      if (!ServerUtil::isHttpsOrLoopback(file->sourceUrl())) {
        DLOG_ERROR("The map download manifest {} names an address that is neither https nor on this computer",
                   manifest.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        return std::optional<QList<FileInfoPtr>>();
      }
    }
    return read;
  };
  MultithreadedDownloader::startDownloaderWithFiles(files, host, manifests, cacheFolderForUpdate(update),
                                                    update.failoverDownloadHosts(),
                                                    std::weak_ptr<MultithreadedDownloadDelegate>(self()), reader);
  return true;
}

bool MapUpdateOperation::downloadDeliverableFilesForUpdate(const MapUpdateEx& update, const MapContentEx& map,
                                                           Error* error) {
  const QUrl host = hostFor(update);
  QList<FileInfoPtr> files;
  if (!appendDeliverables(map, host, files, error)) return false;
  for (const AdditionalContentExPtr& addition : map.additionalContentEx()) {
    if (!addition) continue;
    const auto info = additionFileInfo(*addition, host, error);
    if (!info) return false;
    files.append(info);
  }
  auto me = self();
  const QString folder = cacheFolderForUpdate(update);
  const QList<QUrl> failover = update.failoverDownloadHosts();
  platform::dispatchGlobal([me, files, folder, failover] {
    auto downloader = MultithreadedDownloader::create(files, folder, failover);
    {
      std::lock_guard lock(me->mMutex);
      if (me->isComplete()) return;
      me->mDownloader = downloader;
    }
    downloader->setDelegate(std::weak_ptr<MultithreadedDownloadDelegate>(me));
    downloader->start();
  });
  return true;
}

void MapUpdateOperation::downloadStartedWithDownloader(const std::shared_ptr<MultithreadedDownloader>& downloader) {
  std::lock_guard lock(mMutex);
  mDownloader = downloader;
}

void MapUpdateOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  if (!mReportProgress) return;
  std::shared_ptr<ProcessorProgressCalculator> calculator;
  {
    std::lock_guard lock(mMutex);
    calculator = mProgressCalculator;
  }
  if (calculator) calculator->onDownloadProgress(doneKB, totalKB, speed);
}

void MapUpdateOperation::allDownloadsComplete(quint64) {
  std::shared_ptr<ProcessorProgressCalculator> calculator;
  {
    std::lock_guard lock(mMutex);
    calculator = mProgressCalculator;
    mDownloader.reset();
    mLastDownloadComplete = true;
  }
  if (calculator) calculator->onDownloadEnded();
  if (isDownloadOnly()) changePhase(kPhaseSucceeded);
  else removeBarrier(kBarrierDownloadPending);
}

void MapUpdateOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mMutex);
    mDownloader.reset();
  }
  operationFailed(mapUpdateDownloadError(error));
}

// ---- Builds

std::optional<QList<BuiltFile>> MapUpdateOperation::buildImageForUpdate(
    const MapUpdateEx& update, const MapContentEx& map, const QList<AdditionalContentExPtr>& buildableAdditions,
    Error* error) {
  changePhase(kPhaseBuilding);
  const QDateTime start = QDateTime::currentDateTimeUtc();
  std::shared_ptr<ProcessorProgressCalculator> calculator;
  {
    std::lock_guard lock(mMutex);
    calculator = mProgressCalculator;
  }
  if (calculator) calculator->onBuildStarted();
  const QString cache = cacheFolderForUpdate(update);
  QList<BuiltFile> built;
  bool failed = false;
  std::optional<Error> lastError;
  auto buildOne = [&](const QString& partNumber, quint64 fileSize) {
    Error buildFailure;
    const auto path = buildContentWithPartNumber(partNumber, fileSize, cache, &buildFailure);
    built.append(
        BuiltFile{partNumber, path ? std::optional<QString>(QDir::fromNativeSeparators(*path)) : std::nullopt});
    if (!path) {
      failed = true;
      lastError = buildFailure;
    }
  };
  if (map.manifestUrl()) buildOne(map.partNumber(), quint64(map.fileSize()));
  quint64 additionsSize = 0;
  for (const AdditionalContentExPtr& addition : buildableAdditions) {
    buildOne(addition->partNumber(), quint64(addition->fileSize()));
    additionsSize += quint64(addition->fileSize());
  }
  if (calculator) calculator->onBuildEnded();
  const double seconds = std::max(0.001, double(start.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0);
  ProgressMetrics::sharedMetrics().setBuildRateKB(double(totalSizeOfMap(map) + additionsSize) / 1024.0 / seconds);
  if (failed) {
    if (lastError) lastError->assignTo(error);
    return std::nullopt;
  }
  return built;
}

std::optional<QString> MapUpdateOperation::buildContentWithPartNumber(const QString& partNumber, quint64 fileSize,
                                                                      const QString& basePath, Error* error) {
  const QString manifestPath = basePath + QStringLiteral("/IMG/") + partNumber + QStringLiteral("/manifest.xml");
  const auto failed = [&] {
    buildError(QStringLiteral("[%1] Failed to load image manifest from %2").arg(logPrefix(), manifestPath))
        .assignTo(error);
    return std::nullopt;
  };
  if (!isFileName(partNumber)) return failed();
  const auto manifest = ImageManifest::withContentsOfFile(manifestPath);
  if (!manifest) return failed();
  // What the manifest names is read, deleted and written: all of it inside the cache folder.
  bool inside = isFileName(manifest->imageName()) && liesInside(manifest->rootDir() + QStringLiteral("/x"), basePath);
  for (const QString& file : manifest->files()) inside = inside && liesInside(file, basePath);
  if (!inside) {
    DLOG_ERROR("[{}] The image manifest {} names files outside the update's folder", logPrefix(), manifestPath);
    return failed();
  }
  {
    std::lock_guard lock(mMutex);
    mManifests.append(*manifest);
  }
  const QString relative = getBuiltLocalPathWithManifest(*manifest, basePath);
  if (!buildImageWithManifest(*manifest, basePath + QLatin1Char('/') + relative, fileSize, error)) return std::nullopt;
  return relative;
}

bool MapUpdateOperation::buildImageWithManifest(const ImageManifest& manifest, const QString& absoluteImagePath,
                                                quint64 expectedBuildSize, Error* error) {
  std::optional<Error> last;
  const QString built = manifest.rootDir() + QLatin1Char('/') + manifest.imageName();
  for (int pass = 1; pass <= kBuildPasses; ++pass) {
    Error failure;
    if (!safelyRemoveItemAtPath(absoluteImagePath, &failure)) {
      DLOG_INFO("Build map image pass {} of {} failed: {}", pass, kBuildPasses, failure.localizedDescription());
      last = buildError({}, failure);
      continue;
    }
    if (!mServices.build(manifest, &failure)) {
      DLOG_INFO("Build map image pass {} of {} failed: {}", pass, kBuildPasses, failure.localizedDescription());
      last = buildError({}, failure);
      continue;
    }
    const QFileInfo info(built);
    if (!info.exists() || info.isDir() || !info.isReadable()) continue;
    if (quint64(info.size()) == expectedBuildSize) return true;
    DLOG_INFO("Build map image pass {} of {} failed: map image file size did not match expected", pass, kBuildPasses);
    last = buildError(QStringLiteral("Map image file size did not match expected"));
  }
  if (last) last->assignTo(error);
  return false;
}

QString MapUpdateOperation::getBuiltLocalPathWithManifest(const ImageManifest& manifest, const QString& basePath) {
  const QStringList base = basePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QStringList root = manifest.rootDir().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  qsizetype same = 0;
  while (same < base.size() && same < root.size() && base[same] == root[same]) ++same;
  root = root.mid(same);
  root.append(manifest.imageName());
  return root.join(QLatin1Char('/'));
}

void MapUpdateOperation::cleanup() {
  QList<ImageManifest> manifests;
  {
    std::lock_guard lock(mMutex);
    manifests = mManifests;
  }
  for (const ImageManifest& manifest : manifests) {
    const QString path = manifest.rootDir() + QLatin1Char('/') + manifest.imageName();
    Error error;
    if (!safelyRemoveItemAtPath(path, &error))
      DLOG_INFO("Could not remove built map at {}. Error: {}", path, error.localizedDescription());
  }
}

// ---- Transfers

QString MapUpdateOperation::standardizePath(const QString& path) {
  QString text = path.toLower();
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto trimmed = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  return text.mid(begin, end - begin).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QList<TransferObject> MapUpdateOperation::mapTransferablesForInstructions(const InstallInstructions& instructions,
                                                                          const QString& mapPath) {
  if (mapPath.isEmpty()) return {};
  return {TransferObject::transferObjectWithSource(mapPath, instructions.mapPath(), instructions.mapVolume())};
}

QList<AdditionalContentExPtr> MapUpdateOperation::getAdditionsWithUpdatedSourcePaths(
    const QList<AdditionalContentExPtr>& additions, const QList<BuiltFile>& builtFiles) {
  QList<AdditionalContentExPtr> result;
  for (const AdditionalContentExPtr& addition : additions) {
    if (!addition) continue;
    if (!addition->deliverablePathOnHost().isEmpty()) {
      result.append(addition);
      continue;
    }
    for (const BuiltFile& file : builtFiles) {
      if (file.partNumber == addition->partNumber() && file.sourcePath) {
        auto copy = addition->mutableCopy();
        copy->setDeliverableFileName(*file.sourcePath);
        result.append(copy);
        break;
      }
    }
  }
  return result;
}

QList<TransferObject> MapUpdateOperation::additionTransferablesForInstructions(
    const InstallInstructions& instructions, const QList<AdditionalContentExPtr>& additions,
    const MapUpdateEx& update) const {
  QStringList used{standardizePath(withoutExtension(instructions.mapPath()))};
  QList<TransferObject> transfers;
  const QString cache = cacheFolderForUpdate(update);
  for (const InstallableItem& item : instructions.getAdditionInstallables(additions)) {
    const QString extension = extensionOf(item.destinationPath());
    const QString stem = withoutExtension(item.destinationPath());
    QString candidate = stem;
    int index = 0;
    while (used.contains(standardizePath(candidate))) {
      if (index == 9) {
        candidate = stem + QLatin1Char('9');
        DLOG_WARN("[{}] Device does not support a file index > 9 for file at path {}", logPrefix(), stem);
        break;
      }
      ++index;
      candidate = stem + QString::number(index);
    }
    used.append(standardizePath(candidate));
    const QString destination = extension.isEmpty() ? candidate : candidate + QLatin1Char('.') + extension;
    transfers.append(TransferObject::transferObjectWithSource(cache + QLatin1Char('/') + item.sourcePath(), destination,
                                                              item.destinationVolume()));
  }
  return transfers;
}
