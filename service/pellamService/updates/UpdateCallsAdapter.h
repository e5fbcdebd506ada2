#pragma once
// Serves the update calls of the user-interface program with what the build has: the download
// rate of the progress metrics. Update checks and the garage catalogue are not part of the
// build yet: a device's status says no update group is known, and a garage request is answered
// (through the client proxy) with the error that the content is not available.

#include "core/IPC/IPCProtocols.h"

#include <memory>

class ClientProxy;

class UpdateCallsAdapter : public ipc::UpdateCalls {
 public:
  explicit UpdateCallsAdapter(std::weak_ptr<ClientProxy> proxy) : mProxy(std::move(proxy)) {}

  DeviceStatus statusOfDevice(quint32 unitID) override;
  QVariant getGarageItemsForceCheck(bool forceCheck) override;
  double historicalDownloadRate() override;

 private:
  std::weak_ptr<ClientProxy> mProxy;
};
