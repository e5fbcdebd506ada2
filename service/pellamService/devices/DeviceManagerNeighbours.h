#pragma once
// What the device manager uses of components that are made elsewhere: the SD-card manager,
// the web queries of other areas (manuals, the fitness service, the description upload) and
// the asset collector of the device-attached operation. Each is reached through the small
// class below; the null versions here answer until start-up plugs in the real ones.

#include "core/Shared/Query/ServerUtil.h"
#include "core/device/DeviceRecords.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/Error.h"

#include <functional>
#include <memory>
#include <optional>

class DodozeMountedSdCard;
class MtpMountPoint;
class XMLDevice;

// The manager of updatable map SD cards (DodozeSdCardManager), as the device manager tells it
// about cards and devices.
class SdCardManagerHooks {
 public:
  virtual ~SdCardManagerHooks() = default;
  // The installed manager (a null one until one is installed).
  static std::shared_ptr<SdCardManagerHooks> shared();
  static void setShared(std::shared_ptr<SdCardManagerHooks> manager);

  // A map card's volume was mounted or unmounted (device detection's card events).
  virtual void sdCardConnected(const DodozeMountedSdCard&) {}
  virtual void sdCardDisconnected(const DodozeMountedSdCard&) {}
  // The card mounted at the volume (null: none found) belongs to the device.
  virtual void setSdCardParent(quint32, const QString&) {}
  // Looks for an updatable card in the MTP device.
  virtual void handleUpdatableSdCard(const std::shared_ptr<MtpMountPoint>&, quint32) {}
  virtual void handleMtpDisconnect(quint32) {}
};

// The web queries the device manager sends for other areas. Completions run on the main
// thread. The web queries' version (WebDeviceQueries) asks the unit service for manuals and the
// fitness service for part-number support and device names, and sends the description to the
// fitness service; until it is installed, every query completes at once with an error
// (VastelErrorDomain, kVastelFeatureNotAvailableError) and nothing else.
class DeviceWebQueries {
 public:
  virtual ~DeviceWebQueries() = default;
  static std::shared_ptr<DeviceWebQueries> shared();
  static void setShared(std::shared_ptr<DeviceWebQueries> queries);

  using ManualsCompletion = std::function<void(const QList<Hyperlink>& manuals, const std::optional<Error>& error)>;
  using SupportedCompletion = std::function<void(std::optional<bool> supported, const std::optional<Error>& error)>;
  using NicknameCompletion = std::function<void(const QString& name, const std::optional<Error>& error)>;
  using UploadCompletion = std::function<void(const std::optional<Error>& error)>;

  // The unit service's manuals of the device (GetDeviceManualsDelegate); no manuals and no
  // error when the service has none.
  virtual void getDeviceManuals(const UnitDescription& device, ManualsCompletion completion);
  // Whether the fitness service supports a software part number (GetKinexaSupportedDelegate).
  virtual void getKinexaSupported(const QString& partNumber, SupportedCompletion completion);
  // The device's name at the fitness service (GetKinexaNicknameDelegate).
  virtual void getKinexaNickname(quint32 unitId, const OAuthInfo& oauth, NicknameCompletion completion);
  // Sends the device's description text to the fitness service (DeviceXMLUploadDelegate).
  virtual void uploadDeviceXML(const QString& xml, quint32 unitId, UploadCompletion completion);
};

// Collects a device's asset files for the web service (started by the device-attached
// operation). The default one collects nothing: it only checks that the device is there.
class DeviceAssetCollector {
 public:
  using Factory = std::function<std::shared_ptr<DeviceAssetCollector>(const std::shared_ptr<XMLDevice>& device)>;

  explicit DeviceAssetCollector(std::shared_ptr<XMLDevice> device) : mDevice(std::move(device)) {}
  virtual ~DeviceAssetCollector() = default;
  static std::shared_ptr<DeviceAssetCollector> createForDevice(const std::shared_ptr<XMLDevice>& device);
  static void setFactory(Factory factory);

  // Returns at once.
  virtual void collectAssets();
  virtual void cancel() {}

 protected:
  const std::shared_ptr<XMLDevice>& device() const { return mDevice; }

 private:
  std::shared_ptr<XMLDevice> mDevice;
};
