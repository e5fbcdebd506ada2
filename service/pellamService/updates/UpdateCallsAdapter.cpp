#include "service/pellamService/updates/UpdateCallsAdapter.h"

#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/updates/ProgressMetrics.h"
#include "platform/VastelErrors.h"

DeviceStatus UpdateCallsAdapter::statusOfDevice(quint32) {
  MutableDeviceStatus status;
  status.setState(kDeviceStatusNoUpdateGroup);
  return status;
}

QVariant UpdateCallsAdapter::getGarageItemsForceCheck(bool) {
  if (auto client = mProxy.lock()) {
    client->garageItemsAvailable({}, vastelError(kVastelFeatureNotAvailableError, QStringLiteral("Garage content is not available")));
  }
  return {};
}

double UpdateCallsAdapter::historicalDownloadRate() { return ProgressMetrics::sharedMetrics().downloadRateKB(); }
