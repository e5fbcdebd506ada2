#include "service/pellamService/devices/DeviceManagerNeighbours.h"

#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/UnitQueries.h"
#include "service/pellamService/query/sync/DeviceXMLUploadDelegate.h"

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

void DeviceWebQueries::getDeviceManuals(const UnitDescription& device, ManualsCompletion completion) {
  performTypedRequest(std::make_shared<GetDeviceManualsDelegate>(device.unitId),
                      [completion = std::move(completion)](const std::optional<QList<Hyperlink>>& manuals,
                                                           const std::optional<Error>& error) {
                        if (completion) completion(manuals.value_or(QList<Hyperlink>()), error);
                      });
}

void DeviceWebQueries::getKinexaSupported(const QString& partNumber, SupportedCompletion completion) {
  performTypedRequest(
      std::make_shared<GetKinexaSupportedDelegate>(partNumber),
      [completion = std::move(completion)](const std::optional<bool>& supported, const std::optional<Error>& error) {
        if (completion) completion(error ? std::nullopt : supported, error);
      });
}

void DeviceWebQueries::getKinexaNickname(quint32 unitId, const OAuthInfo& oauth, NicknameCompletion completion) {
  performTypedRequest(
      std::make_shared<GetKinexaNicknameDelegate>(unitId, oauth),
      [completion = std::move(completion)](const std::optional<QString>& name, const std::optional<Error>& error) {
        if (completion) completion(name && !error ? *name : QString(), error);
      });
}

void DeviceWebQueries::uploadDeviceXML(const QString& xml, quint32 unitId, UploadCompletion completion) {
  sendQuery(std::make_shared<DeviceXMLUploadDelegate>(xml, unitId),
            [completion = std::move(completion)](const std::optional<Error>& error) {
              if (completion) completion(error);
            });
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
