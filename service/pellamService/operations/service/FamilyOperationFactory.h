#pragma once
// The sub-operations of the operation families: the slot listing of a dog-training device
// (EnumerateHuntingAudioOperation), the write of data and downloaded files
// (WriteHuntingFilesOperation), a device's backup (BackupOperation) and one queued file of a sync
// download (SyncDownloadFileOperation), each for a managed device record only.

#include "service/pellamService/operations/OperationFactory.h"

class FamilyOperationFactory : public OperationFactory {
 public:
  std::shared_ptr<DeviceOperation> enumerateHuntingAudioOperation(const std::shared_ptr<DeviceRecord>& device,
                                                                  const QList<FirmwareUpdate>& software,
                                                                  const DeviceFileServices& services,
                                                                  Error* error = nullptr) override;
  std::shared_ptr<DeviceOperation> writeFilesOperation(const QList<DataDestination>& dataDestinations,
                                                       const QList<DownloadDestination>& downloadDestinations,
                                                       const std::shared_ptr<DeviceRecord>& device,
                                                       const DeviceFileServices& services,
                                                       Error* error = nullptr) override;
  std::shared_ptr<DeviceOperation> backupOperation(const std::shared_ptr<DeviceRecord>& device,
                                                   const DeviceFileServices& services, Error* error = nullptr) override;
  std::shared_ptr<DeviceOperation> syncDownloadFileOperation(const std::shared_ptr<DeviceRecord>& device,
                                                             const DeviceFileMessage& fileMessage,
                                                             const SyncDownloadEnvironment& environment,
                                                             Error* error = nullptr) override;
};
