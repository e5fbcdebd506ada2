#include "service/pellamService/operations/store/DeleteFileOperation.h"

#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "platform/Log.h"
#include "service/pellamService/operations/store/StoreTokens.h"

DeleteFileOperation::DeleteFileOperation(XMLDevicePtr device, DeviceFileServices services, QString path)
    : DeviceFileOperation(device, operation_tokens::deleteFile(device ? device->unitID() : 0, path),
                          std::move(services), Presence::Wait),
      mPath(std::move(path)) {}

void DeleteFileOperation::work(const XMLDevicePtr& device) {
  DLOG_INFO("{} - Deleting file at path {}", logPrefix(), mPath);
  Error error;
  if (checkDevicePath(mPath, &error) && agentOf(device)->deleteFileInternal(mPath, &error)) {
    succeed();
    return;
  }
  DLOG_WARN("{} - Error deleting file: {}", logPrefix(), error.localizedDescription());
  operationFailed(error);
}
