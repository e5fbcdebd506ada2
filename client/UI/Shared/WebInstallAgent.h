#pragma once
// What the pages of a web install ask of the agent that runs it: go on with the install of the
// manifest's updates on the chosen device, look for the update of a device just added, or leave
// the flow. The agent itself is built
// elsewhere; pages opened through their doors get it among their arguments (webInstallAgent; its
// metatype is declared with the door that takes it).

#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "core/device/ClientDevice.h"
#include "core/updates/UpdateGroup.h"

#include <QMetaType>
#include <QVariantList>
#include <functional>
#include <optional>

class WebInstallAgent {
 public:
  virtual ~WebInstallAgent() = default;
  // Installs `updates` (the manifest's updates for the device) with the device's update group.
  virtual void navigateAndInstallUpdates(const QVariantList& updates, const UpdateGroup& group,
                                         const ClientDevice& device) = 0;
  virtual void exitFlow() = 0;
  // Looks for the manifest's update for a device just added (its full record): `completion`
  // gets the first valid update; nothing when no data type of the device takes the manifest's
  // content or the check cannot start (the agent has told the user). When the check finds no
  // valid update the agent goes on with its own pages and does not call back.
  virtual void getUpdateForAddedDevice(const ClientDevice& device,
                                       std::function<void(std::optional<QVariant> update)> completion) = 0;
};
