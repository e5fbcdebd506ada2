#pragma once
// Serves the update calls of the user-interface program: device status and update groups from
// the update check scheduler, check requests, third-party checks, the unapplied-firmware
// question and the download rate of the progress metrics. The garage catalogue comes from the
// garage manager (the kept one, or a fetch whose outcome reaches the client as
// garageItemsAvailable); without a manager a garage request is answered with the error that the
// content is not available. Without a scheduler a device's status says no update group is
// known. A universal map update may start for every device the library holds: only a universal
// map install blocks a device, and this service runs none.

#include "core/IPC/IPCProtocols.h"

#include <functional>
#include <memory>

class CheckUpdatesScheduler;
class ClientProxy;
class GarageManager;

class UpdateCallsAdapter : public ipc::UpdateCalls {
 public:
  // Whether the device library holds a unit id; none: it holds none.
  using KnowsDevice = std::function<bool(quint32 unitID)>;
  explicit UpdateCallsAdapter(std::weak_ptr<ClientProxy> proxy,
                              std::shared_ptr<CheckUpdatesScheduler> scheduler = nullptr, KnowsDevice knowsDevice = {},
                              std::shared_ptr<GarageManager> garage = nullptr)
      : mProxy(std::move(proxy)),
        mScheduler(std::move(scheduler)),
        mKnowsDevice(std::move(knowsDevice)),
        mGarage(std::move(garage)) {}

  DeviceStatus statusOfDevice(quint32 unitID) override;
  std::optional<UpdateGroup> updatesForDevice(quint32 unitID) override;
  bool checkThirdPartyUpdatesWithManifest(const QVariant& manifest, quint32 device) override;
  bool checkUpdatesForDevice(quint32 unitID) override;
  bool checkUpdatesForDevice(quint32 unitID, const QString& locale) override;
  bool hasUnappliedPrimaryFirmwareUpdate(quint32 unitID) override;
  QVariant getGarageItemsForceCheck(bool forceCheck) override;
  double historicalDownloadRate() override;
  bool canStartUniversalMapUpdateForDevice(quint32 unitID) override;

 private:
  std::weak_ptr<ClientProxy> mProxy;
  std::shared_ptr<CheckUpdatesScheduler> mScheduler;
  KnowsDevice mKnowsDevice;
  std::shared_ptr<GarageManager> mGarage;
};
