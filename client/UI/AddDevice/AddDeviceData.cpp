#include "client/UI/AddDevice/AddDeviceData.h"

#include "client/UI/AddDevice/AddDeviceFlow.h"

AddDeviceData* AddDeviceData::fromArguments(const QVariantMap& arguments) {
  return qobject_cast<AddDeviceData*>(arguments.value(add_device::key(add_device::kAddDeviceData)).value<QObject*>());
}
