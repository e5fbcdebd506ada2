#pragma once
// What the pages of a web install ask of the agent that runs it: go on with the install of the
// manifest's updates on the chosen device, or leave the flow. The agent itself is built
// elsewhere; pages made through the PageFactory get it under the argument "webInstallAgent".

#include "core/device/ClientDevice.h"
#include "core/updates/UpdateGroup.h"

#include <QMetaType>
#include <QVariantList>

class WebInstallAgent {
 public:
  virtual ~WebInstallAgent() = default;
  // Installs `updates` (the manifest's updates for the device) with the device's update group.
  virtual void navigateAndInstallUpdates(const QVariantList& updates, const UpdateGroup& group,
                                         const ClientDevice& device) = 0;
  virtual void exitFlow() = 0;
};

Q_DECLARE_METATYPE(WebInstallAgent*)
