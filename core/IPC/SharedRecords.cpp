#include "core/IPC/SharedRecords.h"

#include "UtilLib/IPCCoder.h"
#include "core/IPC/ServiceStatus.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <mutex>

void registerSharedRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoderRegistry& registry = CoderRegistry::shared();
    registry.registerClass<OperationToken>();
    registry.registerClass<DeviceOpProgress>();
    registry.registerSenderClass<MutableDeviceOpProgress>();
    registry.registerClass<ServiceStatus>();
    registry.registerSenderClass<MutableServiceStatus>();
  });
}
