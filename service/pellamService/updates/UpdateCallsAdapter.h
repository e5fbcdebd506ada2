#pragma once
// Serves the update calls of the user-interface program: device status and update groups from
// the update check scheduler, check requests, third-party checks, the unapplied-firmware
// question and the download rate of the progress metrics. The garage catalogue comes from the
// garage manager (the kept one, or a fetch whose outcome reaches the client as
// garageItemsAvailable); without a manager a garage request is answered with the error that the
// content is not available. Without a scheduler a device's status says no update group is
// known. The universal-map calls go to the universal map helper: a device the library does not
// hold gets no maps checked and no universal map update; free space and the space check pass
// through.

#include "core/IPC/IPCUpdateCalls.h"
#include "core/updates/Garage.h"

#include <functional>
#include <memory>

class CheckUpdatesScheduler;
class ClientProxy;
class GarageManager;
class UniversalMapHelper;
class XMLDevice;

class UpdateCallsAdapter : public ipc::UpdateCalls {
 public:
  // The device library's record of a unit id (null: none); none: it holds none.
  using DeviceLookup = std::function<std::shared_ptr<XMLDevice>(quint32 unitID)>;
  // `universalMaps` null: the service's universal map helper.
  explicit UpdateCallsAdapter(std::weak_ptr<ClientProxy> proxy,
                              std::shared_ptr<CheckUpdatesScheduler> scheduler = nullptr, DeviceLookup devices = {},
                              std::shared_ptr<GarageManager> garage = nullptr,
                              std::shared_ptr<UniversalMapHelper> universalMaps = nullptr);

  DeviceStatus statusOfDevice(quint32 unitID) override;
  std::optional<UpdateGroup> updatesForDevice(quint32 unitID) override;
  bool checkThirdPartyUpdatesWithManifest(const WebInstallManifestDetails& manifest, quint32 device) override;
  bool checkUpdatesForDevice(quint32 unitID) override;
  bool checkUpdatesForDevice(quint32 unitID, const QString& locale) override;
  bool hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) override;
  std::optional<GarageItem::ItemsByIdentifier> getGarageItemsForceCheck(bool forceCheck) override;
  double historicalDownloadRate() override;
  bool checkUniversalMapsForDevice(quint32 unitID) override;
  bool canStartUniversalMapUpdateForDevice(quint32 unitID) override;
  quint64 getFreeSpaceByInstallationLocation(qint32 location, const ClientDevice& device) override;
  bool enoughSpaceCheck(const UpdateGroup& updateGroup, const ClientDevice& device) override;

 private:
  std::weak_ptr<ClientProxy> mProxy;
  std::shared_ptr<CheckUpdatesScheduler> mScheduler;
  DeviceLookup mDevices;
  std::shared_ptr<GarageManager> mGarage;
  std::shared_ptr<UniversalMapHelper> mUniversalMaps;
};
