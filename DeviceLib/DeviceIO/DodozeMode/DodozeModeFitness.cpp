// The fitness transfers of a packet-protocol link object: the erase here, and the transfers of
// TCX documents through the fitness documents module (DodozeModeDocuments.h), loaded at the first.

#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDocuments.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLink.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLinkImpl.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"

bool DodozeModeIoLink::transferFitnessHistoryFromDeviceTo(const QString& folder,
                                                          const std::shared_ptr<ProgressDelegate>& progress,
                                                          Error* error) {
  if (folder.isEmpty()) {
    // Files named by their time alone would land in whatever folder the program runs in.
    Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                           QStringLiteral("TransferFitnessHistory: no folder to write the history into"))
        .assignTo(error);
    return false;
  }
  DodozeModeDocuments* documents = DodozeModeDocuments::shared(kDeviceErrorReadUnknown, error);
  return documents && documents->transferFitnessHistoryFromDeviceTo(*this, folder, progress, error);
}

bool DodozeModeIoLink::deleteFitnessHistoryFromDevice(Error* error) {
  return DodozeModeUtil::guard(QStringLiteral("DeleteFitnessHistory"), DodozeModeUtil::Codes{}, error, [&] {
    const auto session = openChannel();
    session->channel->SendEraseFitnessData();
    return true;
  });
}

bool DodozeModeIoLink::transferWorkoutToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                               Error* error) {
  DodozeModeDocuments* documents = DodozeModeDocuments::shared(kDeviceErrorWriteUnknown, error);
  return documents && documents->transferWorkoutToDevice(*this, path, progress, error);
}

bool DodozeModeIoLink::transferCourseToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                              Error* error) {
  DodozeModeDocuments* documents = DodozeModeDocuments::shared(kDeviceErrorWriteUnknown, error);
  return documents && documents->transferCourseToDevice(*this, path, progress, error);
}

bool DodozeModeIoLink::transferGoalsToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                             Error* error) {
  DodozeModeDocuments* documents = DodozeModeDocuments::shared(kDeviceErrorWriteUnknown, error);
  return documents && documents->transferGoalsToDevice(*this, path, progress, error);
}

bool DodozeModeIoLink::transferUserProfileToDevice(const QString& path,
                                                   const std::shared_ptr<ProgressDelegate>& progress, Error* error) {
  DodozeModeDocuments* documents = DodozeModeDocuments::shared(kDeviceErrorWriteUnknown, error);
  return documents && documents->transferUserProfileToDevice(*this, path, progress, error);
}
