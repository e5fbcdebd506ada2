#include "client/UI/Hub/HubPages.h"

#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Hub/HubImages.h"
#include "client/UI/NavigationController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"

void registerHubPages() {
  registerHubImages();
  PageFactory::registerPage(QStringLiteral("DeviceHubViewController"), [](const PageContext& context, const QVariantMap&) -> QWidget* {
    return new DeviceHubViewController(ServiceClient::shared(), *context.navigationController, *context.notificationCenter,
                                       OAuthUtil::sharedInstance(), ActiveItem::sharedInstance(),
                                       PendingItem::sharedInstance());
  });
  // A device's dashboard by unit id (launch requests): the device is made the active item and the
  // hub at the stack's root is the dashboard's delegate.
  PageFactory::registerPage(QStringLiteral("DashboardViewController"), [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
    const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
    ServiceClient& client = ServiceClient::shared();
    IPCServiceProtocol* service = client.service();
    const std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unit) : std::nullopt;
    if (!device) return new PlaceholderPage(QStringLiteral("DashboardViewController"), arguments);
    ActiveItem& active = ActiveItem::sharedInstance();
    active.setDevice(std::make_shared<const ClientDevice>(*device));
    const QList<QWidget*> pages = context.navigationController->viewControllers();
    auto* hub = pages.isEmpty() ? nullptr : qobject_cast<DeviceHubViewController*>(pages.first());
    return new DashboardViewController(client, *context.navigationController, *context.notificationCenter, hub, active,
                                       hub ? hub->marineDeviceRegistrationStatus() : 0);
  });
}
