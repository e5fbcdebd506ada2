#include "service/pellamService/operations/filetransfer/ReadFileOperation.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/filetransfer/FileTransferTokens.h"

ReadFileOperation::ReadFileOperation(XMLDevicePtr device, DeviceFileServices services, QString path)
    : DeviceFileOperation(device, operation_tokens::readFile(device ? device->unitID() : 0, path), std::move(services),
                          Presence::Wait),
      mPath(std::move(path)) {}

std::optional<QByteArray> ReadFileOperation::readInputFile(const XMLDevicePtr& device, Error* error) {
  if (!checkDevicePath(mPath, error)) return std::nullopt;
  const DeviceAgentPtr agent = agentOf(device);
  if (!agent->fileExistsInternal(mPath)) {
    vastelError(kVastelDeviceFileMissingError, QStringLiteral("The file %1 is not on the device.").arg(mPath))
        .assignTo(error);
    return std::nullopt;
  }
  Error failure;
  std::optional<QByteArray> bytes = agent->readFileInternal(mPath, &failure);
  if (bytes) return bytes;
  DLOG_WARN("{} - Error reading {}", logPrefix(), mPath);
  if (failure.domain().isEmpty()) {
    failure = vastelError(kVastelDeviceFileMissingError, QStringLiteral("The file %1 could not be read.").arg(mPath));
  } else {
    DLOG_WARN("{} - {}", logPrefix(), failure.localizedDescription());
  }
  failure.assignTo(error);
  return std::nullopt;
}

void ReadFileOperation::work(const XMLDevicePtr& device) {
  Error error;
  const std::optional<QByteArray> bytes = readInputFile(device, &error);
  if (!bytes) {
    operationFailed(error);
    return;
  }
  succeed(*bytes);
}
