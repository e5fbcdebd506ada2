#include "service/pellamService/operations/service/OperationCallsSupport.h"

#include "core/IPC/IPCCallErrors.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/sdcards/DodozeSdCardManager.h"

OperationCallsSupport::OperationCallsSupport(std::shared_ptr<OperationService> service,
                                             std::weak_ptr<DeviceManager> devices,
                                             std::weak_ptr<IPCClientProtocol> client)
    : mService(std::move(service)), mDevices(std::move(devices)), mClient(std::move(client)) {}

std::optional<OperationToken> OperationCallsSupport::tokenOf(const char* call, const TokenResult& result) {
  if (!result) {
    DLOG_WARN("OperationService: {} not queued: {}", call, result.error().localizedDescription());
    ipc::refuseCall(result.error());
    return std::nullopt;
  }
  return result.value();
}

std::optional<quint32> OperationCallsSupport::unitFrom(quint64 unitID) {
  if (unitID > 0xFFFFFFFFull) return std::nullopt;
  return quint32(unitID);
}

void OperationCallsSupport::noRequest(const char* call) { DLOG_WARN("OperationService: {} without a request", call); }

void OperationCallsSupport::noRequest(const char* call, quint32 unitID) {
  DLOG_WARN("OperationService: {} without a request for unit {}", call, unitID);
}

OperationCallsSupport::DevicePtr OperationCallsSupport::deviceRecord(quint32 unitID, Record record) const {
  const auto manager = mDevices.lock();
  if (!manager) return nullptr;
  // The full form is also the record of a device that is detected but not added yet.
  return record == Record::Full ? manager->actions().getFullDevice(unitID) : manager->getManagedDevice(unitID);
}

std::shared_ptr<UpdatableSdCardRecord> OperationCallsSupport::cardRecord(const QString& uniqueCardId) const {
  const UpdatableSdCardPtr card = DodozeSdCardManager::sharedManager()->getUpdatableCardById(uniqueCardId);
  return std::const_pointer_cast<UpdatableSdCardRecord>(card);
}
