#include "core/services/marine/MarineMessages.h"

#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "core/updates/marine/VesselRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <mutex>

quint64 SellableChartRegionForOrderResponse::parseOrderStatus(const QString& text) {
  if (text == QLatin1String("Complete")) return 1;
  if (text == QLatin1String("Pending")) return 2;
  return 0;
}

namespace {

template <typename... T>
void registerClasses(CoderRegistry& registry) {
  (registry.registerClass<T>(), ...);
}

}  // namespace
