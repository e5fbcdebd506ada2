#pragma once

#include "DeviceFoundation/MediaItems.h"
#include "core/updates/FirmwareUpdate.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/DeviceFileServices.h"

#include <memory>

class DeviceFileMessage;
struct SyncDownloadEnvironment;

// Makes the sub-operations that some operations run themselves, without queueing them: an
// operation (or a queue maker) of one family may run one of another family this way without
// knowing it. The
// operation service makes the families' factory (FamilyOperationFactory) and hands it to the
// operations it makes; tests hand in their own.
class OperationFactory {
 public:
  virtual ~OperationFactory() = default;
  // Null, with the reason in `error`, when the operation cannot be made.
  // The slot listing of a dog-training device (`software`: its known sound updates), and the
  // write of data and downloaded files; both for a managed device record.
  virtual std::shared_ptr<DeviceOperation> enumerateHuntingAudioOperation(const std::shared_ptr<DeviceRecord>& device,
                                                                          const QList<FirmwareUpdate>& software,
                                                                          const DeviceFileServices& services,
                                                                          Error* error = nullptr) = 0;
  virtual std::shared_ptr<DeviceOperation> writeFilesOperation(const QList<DataDestination>& dataDestinations,
                                                               const QList<DownloadDestination>& downloadDestinations,
                                                               const std::shared_ptr<DeviceRecord>& device,
                                                               const DeviceFileServices& services,
                                                               Error* error = nullptr) = 0;
  // The backup of a managed device record's files (not automatic), which an update that asks for
  // one runs before it installs.
  virtual std::shared_ptr<DeviceOperation> backupOperation(const std::shared_ptr<DeviceRecord>& device,
                                                           const DeviceFileServices& services,
                                                           Error* error = nullptr) = 0;
  // One queued file for a managed device record; null when the device has no fitness-service
  // sign-in.
  virtual std::shared_ptr<DeviceOperation> syncDownloadFileOperation(const std::shared_ptr<DeviceRecord>& device,
                                                                     const DeviceFileMessage& fileMessage,
                                                                     const SyncDownloadEnvironment& environment,
                                                                     Error* error = nullptr) = 0;
};
