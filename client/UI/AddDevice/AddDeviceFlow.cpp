#include "client/UI/AddDevice/AddDeviceFlow.h"

#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/WebInstallAgent.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"

namespace add_device {

WebInstallAgent* webInstallAgentOf(const QVariantMap& arguments) {
  return arguments.value(key(kWebInstallAgent)).value<WebInstallAgent*>();
}

qint32 antHostStatus(ServiceClient& client) {
  IPCServiceProtocol* service = client.service();
  return service ? service->antHostStatus() : 0;
}

QList<const char*> flowStartPages() { return {kChooseDevicePageKind, kDashboardPageKind, kDeviceHubPageKind}; }

void leaveFlow(NavigationController& navigation, WebInstallAgent* agent) {
  if (agent) agent->exitFlow();
  navigation.priorityPopToKindsNamed(flowStartPages(), true);
}

void openAddDeviceWizard(const ClientDeviceInfo& device, NavigationController& navigation, BannerBar& banners,
                         ServiceClient& client, WebInstallAgent* agent, QPointer<QObject> guard,
                         std::function<void()> noUpdate) {
  QPointer<NavigationController> stack(&navigation);
  BannerBar* bar = &banners;
  ServiceClient* service = &client;
  auto push = [stack, bar, service, device, agent](std::optional<QVariant> update) {
    if (!stack) return;
    WebInstallAgent* flowAgent = update ? agent : nullptr;
    stack->pushViewController(
        new AddDeviceWizardViewController(*stack, device, *service, *bar, OAuthUtil::sharedInstance(),
                                          PendingItem::sharedInstance(), std::move(update), flowAgent),
        true);
  };
  if (!agent) return push(std::nullopt);
  IPCServiceProtocol* calls = client.service();
  const std::optional<ClientDevice> full = calls ? calls->getFullDevice(device.unitID()) : std::nullopt;
  if (!full) {
    agent->exitFlow();
    if (noUpdate) noUpdate();
    return;
  }
  agent->getUpdateForAddedDevice(*full, [guard, push, agent, noUpdate](std::optional<QVariant> update) {
    if (!guard) return;
    if (update) return push(std::move(update));
    agent->exitFlow();
    if (noUpdate) noUpdate();
  });
}

}  // namespace add_device
