#include "service/pellamService/hunting/WriteHuntingAudioOperation.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/hunting/HuntingTokens.h"
#include "service/pellamService/operations/OperationFactory.h"

#include <QFileInfo>

WriteHuntingAudioOperation::WriteHuntingAudioOperation(XMLDevicePtr device, DeviceFileServices services,
                                                       WriteHuntingAudioRequest request,
                                                       std::shared_ptr<OperationFactory> factory)
    : DeviceFileOperation(device,
                          operation_tokens::writeHuntingAudio(device ? device->unitID() : 0, request.slotNumber()),
                          std::move(services), Presence::Wait),
      mRequest(std::move(request)),
      mFactory(std::move(factory)) {}

std::shared_ptr<DeviceOperation> WriteHuntingAudioOperation::readConfigOperation() const {
  std::lock_guard lock(mChildMutex);
  return mReadConfigOperation;
}

std::shared_ptr<DeviceOperation> WriteHuntingAudioOperation::writeFilesOperation() const {
  std::lock_guard lock(mChildMutex);
  return mWriteFilesOperation;
}

QList<HuntingAudioEntry> WriteHuntingAudioOperation::generateUpdatedConfig(const QList<HuntingAudioFile>& listed,
                                                                           const HuntingAudioEntry& entry) {
  QList<HuntingAudioEntry> config;
  for (const HuntingAudioFile& file : listed) {
    if (file.slotNumber() == entry.slotNumber) config.append(entry);
    else config.append({file.identifier(), file.friendlyName(), file.slotNumber()});
  }
  return config;
}

void WriteHuntingAudioOperation::onAllowDeviceAccess() {
  const XMLDevicePtr device = xmlDevice();
  if (!device || !device->nameToDataTypes().contains(kHuntingAudioType)) {
    operationFailed(vastelError(kVastelNoHuntingAudioError,
                                QStringLiteral("[%1] - device does not support hunting audio.").arg(logPrefix())));
    return;
  }
  DeviceFileOperation::onAllowDeviceAccess();
}

void WriteHuntingAudioOperation::work(const XMLDevicePtr& device) {
  Error error;
  const auto child = mFactory->enumerateHuntingAudioOperation(device, mRequest.software(), services(), &error);
  if (!child) {
    operationFailed(error);
    return;
  }
  {
    std::lock_guard lock(mChildMutex);
    mReadConfigOperation = child;
  }
  const std::weak_ptr<WriteHuntingAudioOperation> weak = selfAs<WriteHuntingAudioOperation>();
  child->startWithCompletionHandler([weak](qint32 phase, const std::optional<Error>& failure) {
    if (const auto op = weak.lock()) op->listingEnded(phase, failure);
  });
  child->allowDeviceAccess();
}

bool WriteHuntingAudioOperation::fits(quint64 size, DeviceAgent& agent, Error* error) const {
  const qint64 limit = maxFileSizeForDevice(*xmlDevice());
  if (agent.freeInternalSpace(nullptr) < size || (limit > 0 && size > quint64(limit))) {
    vastelError(kVastelDeviceSpaceError, QStringLiteral("Hunting audio file exceeds the device size limit."))
        .assignTo(error);
    return false;
  }
  return true;
}

std::optional<DataDestination> WriteHuntingAudioOperation::soundFromFile(const QString& slotPath, DeviceAgent& agent,
                                                                         Error* error) const {
  if (mRequest.sourcePath().isEmpty()) return std::nullopt;
  const QFileInfo source(mRequest.sourcePath());
  if (!source.isFile()) {
    vastelError(kVastelAudioFileMissingError, QStringLiteral("[%1] - audio file does not exist.").arg(logPrefix()))
        .assignTo(error);
    return std::nullopt;
  }
  if (source.size() == 0 || !fits(quint64(source.size()), agent, error)) return std::nullopt;
  return DataDestination::withSourcePath(mRequest.sourcePath(), 0, slotPath);
}

std::optional<DownloadDestination> WriteHuntingAudioOperation::soundFromDownload(const QString& slotPath,
                                                                                 DeviceAgent& agent,
                                                                                 Error* error) const {
  const std::optional<Downloadable> download = mRequest.downloadable();
  if (!download || download->size == 0) return std::nullopt;
  if (!fits(download->size, agent, error)) return std::nullopt;
  return DownloadDestination{*download, 0, slotPath};
}

void WriteHuntingAudioOperation::listingEnded(qint32 phase, const std::optional<Error>& error) {
  const std::shared_ptr<DeviceOperation> listing = readConfigOperation();
  if (phase != kPhaseSucceeded) {
    DLOG_WARN("{} - Error getting hunting config: {}", logPrefix(),
              error ? error->localizedDescription() : QStringLiteral("(null)"));
    operationFailed(error);
    return;
  }
  const DeviceOpProgress listingEnd = listing->progress();
  const auto* response = listingEnd.info().responseAs<EnumerateHuntingAudioResponse>();
  const QList<HuntingAudioFile> listed = response ? response->audioFiles() : QList<HuntingAudioFile>();
  const XMLDevicePtr device = xmlDevice();
  const std::optional<DeviceDataType> type = hunting_audio::audioDataType(*device);
  if (!type) {
    operationFailed(vastelError(kVastelNoHuntingAudioError,
                                QStringLiteral("[%1] - device does not support hunting audio.").arg(logPrefix())));
    return;
  }
  const QString slotPath = hunting_audio::slotFilePath(*type, mRequest.slotNumber());
  const HuntingAudioEntry entry{mRequest.identifier(), mRequest.friendlyName(), mRequest.slotNumber()};
  const QList<HuntingAudioEntry> config = generateUpdatedConfig(listed, entry);
  if (isCanceled()) return;

  const DataDestination configuration =
      DataDestination::withData(hunting_audio::serializeConfig(config), 0, hunting_audio::configPath(*type));
  const DeviceAgentPtr agent = agentOf(device);
  Error failure;
  QList<DataDestination> data{configuration};
  QList<DownloadDestination> downloads;
  if (const auto file = soundFromFile(slotPath, *agent, &failure)) {
    data.append(*file);
  } else if (Error downloadFailure; const auto download = soundFromDownload(slotPath, *agent, &downloadFailure)) {
    downloads.append(*download);
  } else {
    if (!downloadFailure.domain().isEmpty()) failure = downloadFailure;
    DLOG_WARN("{} - Error generating destination: {}", logPrefix(), failure.localizedDescription());
    operationFailed(failure.domain().isEmpty() ? std::nullopt : std::optional<Error>(failure));
    return;
  }
  Error childError;
  const auto writer = mFactory->writeFilesOperation(data, downloads, device, services(), &childError);
  if (!writer) {
    operationFailed(childError);
    return;
  }
  {
    std::lock_guard lock(mChildMutex);
    mWriteFilesOperation = writer;
  }
  const std::weak_ptr<WriteHuntingAudioOperation> weak = selfAs<WriteHuntingAudioOperation>();
  writer->startWithCompletionHandler([weak](qint32 writePhase, const std::optional<Error>& writeError) {
    if (const auto op = weak.lock()) op->writeEnded(writePhase, writeError);
  });
  writer->allowDeviceAccess();
}

void WriteHuntingAudioOperation::writeEnded(qint32 phase, const std::optional<Error>& error) {
  if (phase != kPhaseSucceeded) {
    DLOG_WARN("{} - Error writing audio files: {}", logPrefix(),
              error ? error->localizedDescription() : QStringLiteral("(null)"));
    operationFailed(error);
    return;
  }
  const XMLDevicePtr device = xmlDevice();
  const auto type = hunting_audio::audioDataType(*device);
  const QString slotPath = type ? hunting_audio::slotFilePath(*type, mRequest.slotNumber()) : QString();
  const HuntingAudioFile written(mRequest.identifier(), hunting_audio::absolutePath(*device, slotPath),
                                 mRequest.friendlyName(), mRequest.slotNumber(), false);
  succeed(WriteHuntingAudioResponse::responseWithAudioFile(written));
}

void WriteHuntingAudioOperation::onCancel() {
  DLOG_INFO("{} - Operation Cancelled", logPrefix());
  for (const auto& child : {readConfigOperation(), writeFilesOperation()}) {
    if (child && !child->progress().isComplete()) child->cancel();
  }
}
