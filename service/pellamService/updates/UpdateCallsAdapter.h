#pragma once
// Serves the update calls of the user-interface program: device status and update groups from
// the update check scheduler, check requests, third-party checks, the unapplied-firmware
// question and the download rate of the progress metrics. The garage catalogue is not part of
// the build yet: a garage request is answered (through the client proxy) with the error that
// the content is not available. Without a scheduler a device's status says no update group is
// known. A universal map update may start for every device the library holds: only a universal
// map install blocks a device, and this service runs none.

#include "core/IPC/IPCProtocols.h"

#include <functional>
#include <memory>

class CheckUpdatesScheduler;
class ClientProxy;

class UpdateCallsAdapter : public ipc::UpdateCalls {
 public:
  // Whether the device library holds a unit id; none: it holds none.
  using KnowsDevice = std::function<bool(quint32 unitID)>;
  explicit UpdateCallsAdapter(std::weak_ptr<ClientProxy> proxy,
                              std::shared_ptr<CheckUpdatesScheduler> scheduler = nullptr, KnowsDevice knowsDevice = {})
      : mProxy(std::move(proxy)), mScheduler(std::move(scheduler)), mKnowsDevice(std::move(knowsDevice)) {}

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
};
