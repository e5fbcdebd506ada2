#include "service/pellamService/operations/WriteFileOperation.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/DeviceTokens.h"
#include "service/pellamService/operations/ProgressMetrics.h"

#include <QFileInfo>

WriteFileOperation::WriteFileOperation(XMLDevicePtr device, DeviceFileServices services, TransferObject transferObject)
    : DeviceFileOperation(device, operation_tokens::writeFile(device ? device->unitID() : 0), std::move(services),
                          Presence::AsCreated),
      mTransferObject(std::move(transferObject)),
      mTransferSize(quint64(qMax<qint64>(0, QFileInfo(mTransferObject.sourcePath()).size()))) {
  beginByteProgress(mTransferSize, mTransferObject.location());
}

void WriteFileOperation::work(const XMLDevicePtr& device) {
  changePhase(kPhaseCopying);
  const DeviceAgentPtr agent = agentOf(device);
  const quint64 location = mTransferObject.location();
  Error error;
  const quint64 free = agent->freeSpaceOfStorageLocation(location, &error);
  bool copied = false;
  if (error.domain().isEmpty() && free > mTransferSize) {
    copied = agent->transferFile(mTransferObject, progressReceiver(), &error);
  } else if (error.domain().isEmpty()) {
    DLOG_WARN("{} - {} bytes do not fit into the {} bytes free", logPrefix(), mTransferSize, free);
  }
  endByteProgress();
  const auto calculator = progressCalculator();
  if (copied) {
    ProgressMetrics::sharedMetrics().setInstallRateKB(calculator->installSpeed(), unitID(), qint32(location));
    changePhase(kPhaseSucceeded);
    return;
  }
  if (error.domain().isEmpty()) error = Error(QString::fromLatin1(kVastelErrorDomain), kVastelDeviceSpaceError);
  updateProgress(*calculator);
  operationFailed(error);
}
