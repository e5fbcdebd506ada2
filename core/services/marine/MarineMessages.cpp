#include "core/services/marine/MarineMessages.h"

#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "core/updates/marine/VesselRecords.h"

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

void registerMarineRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoderRegistry& registry = CoderRegistry::shared();
    registerUpdateKeyClass<MarineChartKey>();
    registerClasses<
        ChartUpdate, Chart, ContentDeliverable, ChartAddition, DownloadHosts, ChartImage, SubscriptionExpirationDate,
        ChartSubscription, GetChartSubscriptionsResponse, GetChartSubscriptionsFprsResponse,
        ChartSubscriptionFileDownloadInfo, ChartSubscriptionDownloadInfo, GetChartSubscriptionDownloadInfoResponse,
        ChartSubscriptionCompressedFileDownloadInfo, ChartSubscriptionManifestFileDownloadInfo,
        GetChartSubscriptionCompressedDownloadInfoResponse, MapTileRequestData, QmvProduct, QmvProductsRequest,
        QmvProductsResponse, CardRegistration, MarineDevice, RegisterDeviceRequest, RegisterDeviceResponse,
        RegisterVesselRequest, RegisterVesselResponse, DeviceSoftwareUpdateReleaseNote, DeviceSoftwareUpdateDeliverable,
        DeviceSoftwareUpdateInstallation, DeviceSoftwareUpdate, DeviceSoftwareUpdateResponse, CustomerAccountStatus,
        ChartsForCustomerRequest, ChartsForCustomerResponse, ChartManifestRequest, ChartManifestResponse,
        ChartInstallRequest, ChartInstallResponse, RedeemChartUpdateRequest, RedeemChartUpdateResponse,
        SellableChartRegionForOrderRequest, SellableChartRegionForOrderResponse, ClearCacheRequest>(registry);
  });
}
