#include "service/pellamService/hunting/EnumerateHuntingAudioOperation.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/hunting/HuntingAudioFiles.h"
#include "service/pellamService/hunting/HuntingTokens.h"

#include <QFileInfo>
#include <algorithm>

EnumerateHuntingAudioOperation::EnumerateHuntingAudioOperation(XMLDevicePtr device, DeviceFileServices services,
                                                               QList<FirmwareUpdate> software)
    : DeviceFileOperation(device, operation_tokens::enumerateHuntingAudio(device ? device->unitID() : 0),
                          std::move(services), Presence::Wait),
      mSoftware(std::move(software)),
      mDefaultTonePath(hunting_audio::defaultTonePath()) {}

std::optional<QList<HuntingAudioFile>> EnumerateHuntingAudioOperation::parseAudioFilesAtPath(
    const QString& path, const XMLDevice& device, const DeviceDataType& type, DeviceAgent& agent, Error* error) {
  if (!agent.fileExistsInternal(path)) return QList<HuntingAudioFile>();
  const std::optional<QByteArray> json = agent.readFileInternal(path, error);
  if (!json) return std::nullopt;
  const auto entries = hunting_audio::parseConfig(*json, error);
  if (!entries) return std::nullopt;
  QList<HuntingAudioFile> files;
  for (const HuntingAudioEntry& entry : *entries) {
    const QString slotPath = hunting_audio::slotFilePath(type, entry.slotNumber);
    if (!agent.fileExistsInternal(slotPath)) continue;
    files.append(HuntingAudioFile(entry.identifier, hunting_audio::absolutePath(device, slotPath), entry.friendlyName,
                                  entry.slotNumber, false));
  }
  return files;
}

HuntingAudioFile EnumerateHuntingAudioOperation::audioFileForSlot(qint32 slot, const XMLDevice& device,
                                                                  const DeviceDataType& type, DeviceAgent& agent,
                                                                  bool resolveFriendlyName) const {
  const QString slotPath = hunting_audio::slotFilePath(type, slot);
  if (!agent.fileExistsInternal(slotPath))
    return HuntingAudioFile(kHuntingAudioToneIdentifier, mDefaultTonePath, hunting_audio::toneFriendlyName(), slot,
                            true);
  QString name = QFileInfo(slotPath).fileName();
  if (resolveFriendlyName) {
    const UpdateFilesByPart parts = device.partToUpdateFiles();
    std::optional<UpdateFile> shipped;
    for (const QList<UpdateFile>& files : parts) {
      for (const UpdateFile& file : files) {
        if (!shipped && file.fullPath() == slotPath) shipped = file;
      }
    }
    if (shipped) {
      for (const FirmwareUpdate& update : mSoftware) {
        if (update.updateKey().partNumber() == shipped->partNumber()) {
          name = update.displayName();
          break;
        }
      }
    }
  }
  return HuntingAudioFile(QString::number(slot), hunting_audio::absolutePath(device, slotPath), name, slot, false);
}

void EnumerateHuntingAudioOperation::work(const XMLDevicePtr& device) {
  const std::optional<DeviceDataType> type = hunting_audio::audioDataType(*device);
  if (!type) {
    DLOG_WARN("{} - Failed to enumerate hunting audio. Device does not support hunting audio.", logPrefix());
    operationFailed(vastelError(kVastelNoHuntingAudioError,
                                QStringLiteral("[%1] - device does not support hunting audio.").arg(logPrefix())));
    return;
  }
  const DeviceAgentPtr agent = agentOf(device);
  Error error;
  std::optional<QList<HuntingAudioFile>> configured =
      parseAudioFilesAtPath(hunting_audio::configPath(*type), *device, *type, *agent, &error);
  const bool resolveNames = configured.has_value();
  if (!configured) {
    DLOG_WARN("{} - Failed to deserialize hunding audio configuration file. Falling back to default values...",
              logPrefix());
    if (!error.domain().isEmpty()) DLOG_WARN("{} - {}", logPrefix(), error.localizedDescription());
    configured = QList<HuntingAudioFile>();
  }
  QList<HuntingAudioFile> files = *configured;
  QList<qint32> remaining;
  for (qint32 slot = 1; slot <= kHuntingAudioSlots; ++slot) {
    if (std::none_of(files.begin(), files.end(), [slot](const HuntingAudioFile& f) { return f.slotNumber() == slot; }))
      remaining.append(slot);
  }
  for (qint32 slot : remaining) files.append(audioFileForSlot(slot, *device, *type, *agent, resolveNames));
  succeed(EnumerateHuntingAudioResponse::responseWithAudioFiles(files));
}
