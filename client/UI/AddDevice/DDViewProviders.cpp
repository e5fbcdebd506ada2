#include "client/UI/AddDevice/DDViewProviders.h"

#include "client/UI/AddDevice/DDStandardViewController.h"
#include "client/UI/AddDevice/DDUnsupportedDeviceViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"

#include <QMutexLocker>

namespace {

const ClientDeviceInfo* deviceOf(const DetectedItem& item) { return std::get_if<ClientDeviceInfo>(&item); }
Capabilities capabilitiesOf(const ClientDeviceInfo& device) { return device.capabilities().value_or(Capabilities()); }

// The row of kind `Row` the provider makes for a device summary (none for another item).
template <typename Row>
DetectedItemViewController* deviceRow(const DDViewProvider& provider, const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return nullptr;
  return new Row(*device, provider.navController(), provider.notificationVC(), provider.webInstallAgent(),
                 &provider.ipcClient());
}

}  // namespace

// ---- Standard

DDStandardViewProvider::DDStandardViewProvider(const DDViewProviderContext& context,
                                               const QList<DetectedItemId>& itemIdBlacklist,
                                               const QList<qint32>& marketSegmentWhitelist)
    : DDViewProvider(context, itemIdBlacklist),
      mMarketSegmentWhitelist(marketSegmentWhitelist.begin(), marketSegmentWhitelist.end()) {}

void DDStandardViewProvider::whitelistMarketSegment(qint32 segment) {
  QMutexLocker locker(&lock());
  mMarketSegmentWhitelist.insert(segment);
}

QSet<qint32> DDStandardViewProvider::marketSegmentWhitelist() const {
  QMutexLocker locker(&lock());
  return mMarketSegmentWhitelist;
}

bool DDStandardViewProvider::shouldIgnoreItem(const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return true;
  const Capabilities caps = capabilitiesOf(*device);
  if (caps.isLegacyDevice() || caps.isUnknown() || caps.isAnt() || caps.isMarine() || caps.supportsAutoOemUpdates())
    return true;
  if (device->imagePath().isEmpty() || caps.isUnspecified() || isBlacklisted(device->unitID())) return true;
  QMutexLocker locker(&lock());
  return !mMarketSegmentWhitelist.isEmpty() && !mMarketSegmentWhitelist.contains(caps.marketSegment());
}

DetectedItemViewController* DDStandardViewProvider::createViewController(const DetectedItem& item) {
  return deviceRow<DDStandardViewController>(*this, item);
}

// ---- ANT

bool DDAntViewProvider::shouldIgnoreItem(const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return true;
  const Capabilities caps = capabilitiesOf(*device);
  return caps.isLegacyDevice() || caps.isUnknown() || device->imagePath().isEmpty() || caps.isUnspecified() ||
         !caps.isAnt() || isBlacklisted(device->unitID());
}

DetectedItemViewController* DDAntViewProvider::createViewController(const DetectedItem& item) {
  return deviceRow<DDAntViewController>(*this, item);
}

// ---- Automotive OEM

bool DDAOEMViewProvider::shouldIgnoreItem(const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return true;
  return !capabilitiesOf(*device).supportsAutoOemUpdates() || device->imagePath().isEmpty() ||
         isBlacklisted(device->unitID());
}

DetectedItemViewController* DDAOEMViewProvider::createViewController(const DetectedItem& item) {
  const ClientDeviceInfo* device = deviceOf(item);
  if (!device) return nullptr;
  IPCServiceProtocol* service = ipcClient().service();
  const std::optional<ClientDevice> full = service ? service->getFullDevice(device->unitID()) : std::nullopt;
  // The row shows the full record; without one (the device went meanwhile) the summary.
  const ClientDeviceInfo shown =
      full ? ClientDeviceInfo::fromDeviceInfo(*full, full->mountType(), full->connected()) : *device;
  return new DDStandardViewController(shown, navController(), notificationVC(), nullptr, &ipcClient());
}

// ---- Unsupported

bool DDUnsupportedViewProvider::shouldIgnoreItem(const DetectedItem& item) {
  if (const auto* unsupported = std::get_if<UnsupportedDevice>(&item)) return isBlacklisted(itemIdOf(*unsupported));
  const ClientDeviceInfo* device = deviceOf(item);
  const Capabilities caps = capabilitiesOf(*device);
  return !(caps.isLegacyDevice() || caps.isUnknown()) || isBlacklisted(device->unitID());
}

DetectedItemViewController* DDUnsupportedViewProvider::createViewController(const DetectedItem& item) {
  if (const auto* unsupported = std::get_if<UnsupportedDevice>(&item))
    return new DDUnsupportedDeviceViewController(*unsupported);
  return new DDUnsupportedDeviceViewController(*deviceOf(item));
}

// ---- The registry

void registerStandardViewProviders() {
  static const bool done = [] {
    using namespace view_provider_registry;
    registerInEverySearch<DDUnsupportedViewProvider>(kUnsupportedProviderOrder,
                                                     QStringLiteral("DDUnsupportedViewProvider"));
    registerProvider(kAutomotiveOemProviderOrder, QStringLiteral("DDAOEMViewProvider"),
                     [](const DDViewProviderContext& c, const DeviceSearchKind&) -> std::shared_ptr<DDViewProvider> {
                       DDViewProviderContext withoutAgent = c;
                       withoutAgent.webInstallAgent = nullptr;
                       return DDViewProvider::make<DDAOEMViewProvider>(withoutAgent);
                     });
    registerProvider(
        kAntProviderOrder, QStringLiteral("DDAntViewProvider"),
        [](const DDViewProviderContext& c, const DeviceSearchKind& kind) -> std::shared_ptr<DDViewProvider> {
          if (!kind.findAntDevices) return nullptr;
          return DDViewProvider::make<DDAntViewProvider>(c);
        });
    registerProvider(
        kStandardProviderOrder, QStringLiteral("DDStandardViewProvider"),
        [](const DDViewProviderContext& c, const DeviceSearchKind& kind) -> std::shared_ptr<DDViewProvider> {
          if (kind.displayOnlyMarineDevices) return nullptr;
          return DDViewProvider::make<DDStandardViewProvider>(c);
        });
    return true;
  }();
  (void)done;
}
