#include "service/pellamService/operations/DLC/InstallDLCOperation.h"

#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/CalculatorTransferProgress.h"
#include "service/pellamService/operations/DLC/DLCTokens.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/util/TransferUtil.h"

#include <QFileInfo>
#include <QUuid>

namespace {

Error dlcError(qint64 code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), code, message);
}

bool isFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

bool hasError(const Error& error) { return !error.domain().isEmpty(); }

}  // namespace

InstallDLCOperation::InstallDLCOperation(InstallDLCRequest request, std::shared_ptr<XMLDevice> device,
                                         Services services)
    : InstallDLCOperation(std::move(request), std::move(device), std::move(services),
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

InstallDLCOperation::InstallDLCOperation(InstallDLCRequest request, std::shared_ptr<XMLDevice> device,
                                         Services services, const QString& guid)
    : AbstractDeviceOperation(device, operation_tokens::installDLC(device ? device->unitID() : 0, guid),
                              DeviceOperationOptions{true, true, services.telemetry, {}}),
      mInitialRequest(std::move(request)),
      mDevice(std::move(device)),
      mServices(std::move(services)) {
  if (!mServices.deviceIO) mServices.deviceIO = DeviceIO::agentSource();
  if (!mServices.downloaderFactory) mServices.downloaderFactory = std::make_shared<MultithreadedDownloaderFactory>();
  if (mServices.contentFolder.isEmpty())
    mServices.contentFolder = NonVol::appSupportPath() + QStringLiteral("/Content");
  mTempDownloadPath = mServices.contentFolder + QLatin1Char('/') +
                      QStringLiteral("%1-%2").arg(mDevice ? mDevice->unitID() : 0).arg(guid);
}

InstallDLCOperation::~InstallDLCOperation() {
  if (mDownloader) mDownloader->stop();
}

std::shared_ptr<InstallDLCOperation> InstallDLCOperation::self() {
  return std::static_pointer_cast<InstallDLCOperation>(shared_from_this());
}

DeviceAgentPtr InstallDLCOperation::agent() const {
  return mServices.deviceIO(mDevice ? mDevice->mountPoint() : nullptr);
}

// ---- Content

std::optional<DataTypeContainer> InstallDLCOperation::dataTypeForDevice(const XMLDevice& device,
                                                                        const DLCContentItem& item) {
  const DataTypesByName types = device.nameToDataTypes();
  for (const QString& name : item.dataTypes()) {
    if (types.contains(name)) return types.value(name);
  }
  return std::nullopt;
}

bool InstallDLCOperation::isSDCompatible(const DataTypeContainer& container) {
  if (!container.firstInput()) return false;
  return container.anySupportDTLXExtension() || container.name() == QLatin1String("NMaps") ||
         container.name() == QLatin1String("SupplementalMaps") ||
         container.name() == QLatin1String("SupplementalMaps1");
}

std::optional<DataTypeContainer> InstallDLCOperation::sdDataTypeForDevice(const XMLDevice& device,
                                                                          const DLCContentItem& item) {
  const DataTypesByName types = device.nameToDataTypes();
  for (const QString& name : item.dataTypes()) {
    if (types.contains(name) && isSDCompatible(types.value(name))) return types.value(name);
  }
  return dataTypeForDevice(device, item);
}

QList<InstallDLCOperation::Item> InstallDLCOperation::compatibleContentInRequest(const InstallDLCRequest& request,
                                                                                 const XMLDevice& device) {
  QList<Item> items;
  const auto compatible = [&device](const DLCContentItem& item) { return dataTypeForDevice(device, item).has_value(); };
  if (request.safetyCamUpdate()) {
    for (const SafetyCameraRegion& region : request.safetyCamUpdate()->regions()) {
      if (compatible(region))
        items.append({std::make_shared<SafetyCameraRegion>(region), region.URL(), region.MD5(), region.size(),
                      region.downloadID()});
    }
  }
  std::function<void(const QList<FirstPartyDlcContent>&)> firstParty = [&](const QList<FirstPartyDlcContent>& list) {
    for (const FirstPartyDlcContent& content : list) {
      if (compatible(content) && content.URL())
        items.append({std::make_shared<FirstPartyDlcContent>(content), content.URL(), content.MD5(), content.size(),
                      content.downloadID()});
      firstParty(content.additionalDownloads());
    }
  };
  if (request.firstPartyDlc()) firstParty(request.firstPartyDlc()->dlcDownloads());
  if (request.generalUpdate()) {
    for (const DLCContent& content : request.generalUpdate()->dlcContent()) {
      if (compatible(content) && content.URL())
        items.append({std::make_shared<DLCContent>(content), content.URL(), content.MD5(), content.size(),
                      content.downloadID()});
    }
  }
  return items;
}

quint64 InstallDLCOperation::totalSizeForContent(const QList<Item>& items) {
  quint64 total = 0;
  for (const Item& item : items) total += item.size;
  return total;
}

std::optional<QString> InstallDLCOperation::tempFileNameForDLCItem(const Item& item) {
  if (!isFileName(item.downloadID)) return std::nullopt;
  const QString extension = item.url ? QFileInfo(item.url->path()).suffix() : QString();
  const QString name = extension.isEmpty() ? item.downloadID : item.downloadID + QLatin1Char('.') + extension;
  if (!isFileName(name)) return std::nullopt;
  return name;
}

std::optional<QString> InstallDLCOperation::destinationOf(const Item& item, quint64 location) const {
  const bool sd = location == kStorageLocationSD;
  const auto container = sd ? sdDataTypeForDevice(*mDevice, *item.content) : dataTypeForDevice(*mDevice, *item.content);
  if (!container) return std::nullopt;
  return item.content->destinationPath(&*container, sd);
}

// ---- Start and downloads

void InstallDLCOperation::onStart() {
  if (isComplete()) return;
  changePhase(kPhasePreparing);
  QList<Item> content = mDevice ? compatibleContentInRequest(mInitialRequest, *mDevice) : QList<Item>();
  if (content.isEmpty()) {
    operationFailed(dlcError(kMapUpdateNoValidContentError, QStringLiteral("there are no valid downloads")));
    return;
  }
  QList<FileInfoPtr> files;
  for (const Item& item : content) {
    const auto name = tempFileNameForDLCItem(item);
    if (!name || !item.url || item.url->isRelative() || !ServerUtil::isHttpsOrLoopback(*item.url)) {
      DLOG_ERROR("[{}] The content [{}] has no safe name or address", logPrefix(), item.downloadID);
      operationFailed(dlcError(kVastelDownloadFailedError,
                               QStringLiteral("The content %1 is not offered under a safe name from a secure address")
                                   .arg(item.downloadID)));
      return;
    }
    auto file = std::make_shared<MutableFileInfo>();
    file->setRelativePath(*name);
    file->setSourceUrl(*item.url);
    file->setFileSizeKB(item.size / 1024);
    file->setMd5(item.md5);
    files.append(file);
  }
  const quint64 total = totalSizeForContent(content);
  auto calculator =
      ProcessorProgressCalculator::createWithUnitID(mDevice->unitID(), total / 1024, 0, total / 1024, this);
  {
    std::lock_guard lock(mMutex);
    mProgressCalculator = calculator;
  }
  updateProgress(*calculator);
  addBarrier(kBarrierDownloadPending);
  auto downloader = mServices.downloaderFactory->createDownloaderWithFiles(files, mTempDownloadPath, {});
  {
    std::lock_guard lock(mMutex);
    mDownloader = downloader;
  }
  downloader->setDelegate(std::weak_ptr<MultithreadedDownloadDelegate>(self()));
  downloader->start();
}

void InstallDLCOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  std::lock_guard lock(mMutex);
  if (mProgressCalculator) mProgressCalculator->onDownloadProgress(doneKB, totalKB, speed);
}

void InstallDLCOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mMutex);
    if (mProgressCalculator) mProgressCalculator->onDownloadEnded();
    mDownloader.reset();
  }
  removeBarrier(kBarrierDownloadPending);
  if (hasBarrier(kBarrierNoDeviceAccess)) changePhase(kPhaseWaitingForResource);
}

void InstallDLCOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mMutex);
    mDownloader.reset();
  }
  operationFailed(error);
}

void InstallDLCOperation::stopDownloader() {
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

void InstallDLCOperation::onCancel() {
  DLOG_INFO("{} - Operation Cancelled", logPrefix());
  stopDownloader();
}

void InstallDLCOperation::onUpdateEnded() {
  // The downloads served this install only.
  stopDownloader();
  safelyRemoveItemAtPath(mTempDownloadPath);
}

// ---- The install

void InstallDLCOperation::onAllowDeviceAccess() {
  if (isComplete()) return;
  updateDLCWithRequest(mInitialRequest);
}

void InstallDLCOperation::continueUpdateWithRequest(const ContinueInstallDLCRequest& answer) {
  const InstallDLCRequest request = mInitialRequest.continuedWith(answer);
  removeBarrier(kBarrierInstallOptionsRequested);
  changePhase(kPhasePreparing);
  updateDLCWithRequest(request);
}

void InstallDLCOperation::updateDLCWithRequest(const InstallDLCRequest& request) {
  std::weak_ptr<InstallDLCOperation> weak = self();
  platform::dispatchGlobal([weak, request] {
    if (auto me = weak.lock()) me->doUpdateDLCWithRequest(request);
  });
}

void InstallDLCOperation::doUpdateDLCWithRequest(const InstallDLCRequest& request) {
  bool complete = false;
  const auto mounted = std::dynamic_pointer_cast<XMLDevice>(waitForDevice(&complete));
  if (complete || !mounted) return;
  const QList<Item> content = compatibleContentInRequest(request, *mDevice);
  const auto info = checkPrerequisitesWithRequest(request, content);
  if (!info) return;
  if (!info->readyToInstall) {
    if (!info->prerequisites.isEmpty()) {
      notifyPrerequisites(info->prerequisites);
      return;
    }
    operationFailed(dlcError(kVastelDeviceSpaceError, QStringLiteral("The file(s) will not fit on the device.")));
    return;
  }
  const DeviceAgentPtr io = agent();
  for (const UpdateFile& prom : mounted->promFiles()) {
    const QString promPath =
        prom.filePath().isEmpty() ? prom.fileName() : prom.filePath() + QLatin1Char('/') + prom.fileName();
    for (const Item& item : content) {
      const auto destination = destinationOf(item, info->location);
      if (destination && destination->compare(promPath, Qt::CaseInsensitive) == 0 &&
          io->fileExistsAtStorageLocation(kStorageLocationInternal, promPath)) {
        operationFailed(dlcError(kMapUpdateContentOverwritesMapError, QStringLiteral("Can not over-write prom file")));
        return;
      }
    }
  }
  if (hasBarrier(kBarrierDownloadPending)) {
    changePhase(kPhaseDownloading);
    waitForBarriers(kBarrierDownloadPending, &complete);
    if (complete || isComplete()) return;
  }
  QList<TransferObject> transfers;
  for (const Item& item : content) {
    const auto name = tempFileNameForDLCItem(item);
    const auto destination = destinationOf(item, info->location);
    if (!name || !destination) continue;
    transfers.append(TransferObject::transferObjectWithSource(mTempDownloadPath + QLatin1Char('/') + *name,
                                                              *destination, info->location));
  }
  changePhase(kPhaseCopying);
  std::shared_ptr<ProcessorProgressCalculator> calculator;
  {
    std::lock_guard lock(mMutex);
    calculator = mProgressCalculator;
  }
  Error error;
  if (!io->transferFiles(transfers, std::make_shared<CalculatorTransferProgress>(calculator), &error)) {
    operationFailed(error);
    return;
  }
  if (const auto dummy = TransferUtil::dummyTransferableForDevice(*mDevice)) {
    Error dummyError;
    if (!io->transferFiles({*dummy}, nullptr, &dummyError))
      DLOG_WARN("[{}] Unable to write dummy files for dlc install. Error: {}", logPrefix(), dummyError);
  }
  if (request.safetyCamUpdate() && mServices.updatesScheduler) {
    const SafetyCameraUpdate& cameras = *request.safetyCamUpdate();
    if (!cameras.updateKey().identifier().isEmpty() && !cameras.partNumber().isEmpty())
      mServices.updatesScheduler->setUpdated(AnyUpdateKey(cameras.updateKey()), cameras.partNumber(),
                                             mDevice->unitID());
  }
  changePhase(kPhaseSucceeded);
}

std::optional<InstallDLCOperation::InstallDLCInfo> InstallDLCOperation::checkPrerequisitesWithRequest(
    const InstallDLCRequest& request, const QList<Item>& content) {
  InstallDLCInfo info;
  const quint64 total = totalSizeForContent(content);
  const auto card = mDevice->sdCardInfo();
  const quint64 minSize = card ? card->getCalculatedMinSize() : 0;
  const quint64 maxSize = card ? card->getCalculatedMaxSize() : 0;
  bool checkFailed = false;
  Error error;
  const bool fitsInternally = installFits(kStorageLocationInternal, content, &checkFailed, &error);
  if (checkFailed) {
    operationFailed(error);
    return std::nullopt;
  }
  if (fitsInternally && request.allowInternalInstall()) {
    info.readyToInstall = true;
    info.location = kStorageLocationInternal;
    return info;
  }
  if (fitsInternally) info.prerequisites.append(Prerequisite::createConfirmInternal(QString(), total));
  const qint32 media = mDevice->externalMediaType();
  if (media == kExternalMediaUnknown || media == kExternalMediaNone) {
    DLOG_INFO("Device does not support SD cards.");
    return info;
  }
  bool sdContent = false;
  const DataTypesByName types = mDevice->nameToDataTypes();
  for (const Item& item : content) {
    for (const QString& name : item.content->dataTypes())
      if (types.contains(name) && isSDCompatible(types.value(name))) sdContent = true;
  }
  if (!sdContent) return info;
  const DeviceAgentPtr io = agent();
  if (!io->directoryExistsAtStorageLocation(kStorageLocationSD, QString())) {
    info.prerequisites.append(Prerequisite::createInsertSd(minSize, maxSize, total, QString()));
    return info;
  }
  const bool fitsOnCard = installFits(kStorageLocationSD, content, &checkFailed, &error);
  if (checkFailed) {
    operationFailed(error);
    return std::nullopt;
  }
  Error capacityError;
  const quint64 capacity = io->totalCapacityOfStorageLocation(kStorageLocationSD, &capacityError);
  if (hasError(capacityError)) {
    operationFailed(capacityError);
    return std::nullopt;
  }
  if (fitsOnCard && card && capacity <= quint64(std::max<qint64>(0, card->maxSize()))) {
    if (!io->isSDWritable()) {
      info.prerequisites.append(Prerequisite::createUnwritableSd(QString(), minSize, maxSize, total));
    } else if (request.allowSDInstall()) {
      info.location = kStorageLocationSD;
      info.readyToInstall = true;
    } else {
      info.prerequisites.append(Prerequisite::createConfirmSd(QString(), minSize, maxSize, total));
    }
    return info;
  }
  info.prerequisites.append(Prerequisite::createInvalidSd(maxSize, minSize, total, QString()));
  return info;
}

bool InstallDLCOperation::installFits(quint64 location, const QList<Item>& content, bool* checkFailed, Error* error) {
  const char* where = location == kStorageLocationSD ? "on SD" : "internally";
  Error freeError;
  const quint64 free = agent()->freeSpaceOfStorageLocation(location, &freeError);
  if (hasError(freeError)) {
    DLOG_ERROR("Could not determine free space {}", where);
    freeError.assignTo(error);
    *checkFailed = true;
    return false;
  }
  const auto removable = sizeOfRemovableContent(content, location, error);
  if (!removable) {
    DLOG_ERROR("Could not determine removable files {}", where);
    *checkFailed = true;
    return false;
  }
  return free + *removable >= totalSizeForContent(content);
}

std::optional<quint64> InstallDLCOperation::sizeOfRemovableContent(const QList<Item>& content, quint64 location,
                                                                   Error* error) {
  const DeviceAgentPtr io = agent();
  quint64 size = 0;
  for (const Item& item : content) {
    const auto destination = destinationOf(item, location);
    if (!destination || !io->fileExistsAtStorageLocation(location, *destination)) continue;
    Error sizeError;
    const quint64 bytes = io->fileSizeAtStorageLocation(location, *destination, &sizeError);
    if (hasError(sizeError)) {
      sizeError.assignTo(error);
      return std::nullopt;
    }
    size += bytes;
  }
  return size;
}

void InstallDLCOperation::notifyPrerequisites(const QList<Prerequisite>& prerequisites) {
  ProgressInfo info;
  info.dlcPrerequisites = InstallDLCResponse(token(), prerequisites);
  setOperationInfo(info);
  addBarrier(kBarrierInstallOptionsRequested);
}
