#include "service/pellamService/devices/DeviceManagerNeighbours.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <mutex>

namespace {

std::mutex gMutex;

template <typename T>
std::shared_ptr<T>& slot() {
  static std::shared_ptr<T> value = std::make_shared<T>();
  return value;
}

DeviceAssetCollector::Factory& collectorFactory() {
  static DeviceAssetCollector::Factory factory;
  return factory;
}

}  // namespace

std::shared_ptr<SdCardManagerHooks> SdCardManagerHooks::shared() {
  std::lock_guard lock(gMutex);
  return slot<SdCardManagerHooks>();
}

void SdCardManagerHooks::setShared(std::shared_ptr<SdCardManagerHooks> manager) {
  std::lock_guard lock(gMutex);
  slot<SdCardManagerHooks>() = manager ? std::move(manager) : std::make_shared<SdCardManagerHooks>();
}

std::shared_ptr<DeviceWebQueries> DeviceWebQueries::shared() {
  std::lock_guard lock(gMutex);
  return slot<DeviceWebQueries>();
}

void DeviceWebQueries::setShared(std::shared_ptr<DeviceWebQueries> queries) {
  std::lock_guard lock(gMutex);
  slot<DeviceWebQueries>() = queries ? std::move(queries) : std::make_shared<DeviceWebQueries>();
}

namespace {

Error notServed(const char* query) {
  return vastelError(
      kVastelFeatureNotAvailableError,
      QStringLiteral("No web queries of the device manager are installed (%1).").arg(QLatin1String(query)));
}

}  // namespace

void DeviceWebQueries::getDeviceManuals(const UnitDescription&, ManualsCompletion completion) {
  if (completion) completion({}, notServed("manuals"));
}

void DeviceWebQueries::getKinexaSupported(const QString&, SupportedCompletion completion) {
  if (completion) completion(std::nullopt, notServed("part-number support"));
}

void DeviceWebQueries::getKinexaNickname(quint32, const OAuthInfo&, NicknameCompletion completion) {
  if (completion) completion(QString(), notServed("device name"));
}

void DeviceWebQueries::uploadDeviceXML(const QString&, quint32, UploadCompletion completion) {
  if (completion) completion(notServed("description upload"));
}

std::shared_ptr<DeviceAssetCollector> DeviceAssetCollector::createForDevice(const std::shared_ptr<XMLDevice>& device) {
  Factory factory;
  {
    std::lock_guard lock(gMutex);
    factory = collectorFactory();
  }
  if (factory) {
    if (auto collector = factory(device)) return collector;
  }
  return std::make_shared<DeviceAssetCollector>(device);
}

void DeviceAssetCollector::setFactory(Factory factory) {
  std::lock_guard lock(gMutex);
  collectorFactory() = std::move(factory);
}

void DeviceAssetCollector::collectAssets() {
  if (!mDevice || !mDevice->isMountPointConnected()) {
    DLOG_WARN("Tried to collect assets on a device that isn't connected.");
  }
}
