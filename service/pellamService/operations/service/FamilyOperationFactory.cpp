#include "service/pellamService/operations/service/FamilyOperationFactory.h"

#include "service/pellamService/hunting/EnumerateHuntingAudioOperation.h"
#include "service/pellamService/operations/OperationErrors.h"
#include "service/pellamService/operations/backup/BackupOperation.h"
#include "service/pellamService/operations/filetransfer/WriteHuntingFilesOperation.h"
#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"

namespace {

XMLDevicePtr managedRecord(const std::shared_ptr<DeviceRecord>& device, Error* error) {
  auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record)
    operationServiceError(kOperationNothingToQueueError, QStringLiteral("Not a managed device record")).assignTo(error);
  return record;
}

}  // namespace

std::shared_ptr<DeviceOperation> FamilyOperationFactory::enumerateHuntingAudioOperation(
    const std::shared_ptr<DeviceRecord>& device, const QList<FirmwareUpdate>& software,
    const DeviceFileServices& services, Error* error) {
  const XMLDevicePtr record = managedRecord(device, error);
  if (!record) return nullptr;
  return std::make_shared<EnumerateHuntingAudioOperation>(record, services, software);
}

std::shared_ptr<DeviceOperation> FamilyOperationFactory::writeFilesOperation(
    const QList<DataDestination>& dataDestinations, const QList<DownloadDestination>& downloads,
    const std::shared_ptr<DeviceRecord>& device, const DeviceFileServices& services, Error* error) {
  const XMLDevicePtr record = managedRecord(device, error);
  if (!record) return nullptr;
  return std::make_shared<WriteHuntingFilesOperation>(record, services, dataDestinations, downloads);
}

std::shared_ptr<DeviceOperation> FamilyOperationFactory::backupOperation(const std::shared_ptr<DeviceRecord>& device,
                                                                         const DeviceFileServices& services,
                                                                         Error* error) {
  const XMLDevicePtr record = managedRecord(device, error);
  if (!record) return nullptr;
  return std::make_shared<BackupOperation>(record, services);
}

std::shared_ptr<DeviceOperation> FamilyOperationFactory::syncDownloadFileOperation(
    const std::shared_ptr<DeviceRecord>& device, const DeviceFileMessage& fileMessage,
    const SyncDownloadEnvironment& environment, Error* error) {
  const XMLDevicePtr record = managedRecord(device, error);
  if (!record) return nullptr;
  return SyncDownloadFileOperation::create(record, fileMessage, environment, error);
}
