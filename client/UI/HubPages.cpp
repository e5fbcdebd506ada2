#include "client/UI/HubPages.h"

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/QueuePodInstallFlows.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/HubDoors.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

namespace {

// The update-queue pod of the active device, or of an SD card when the dashboard shows one.
QWidget* makeQueuePod(const DashboardPodContext& context) {
  QueuePodInputs inputs;
  inputs.ipcClient = context.client;
  inputs.device = context.activeItem ? context.activeItem->device() : nullptr;
  if (context.updatableSdCard) inputs.updatableSdCardId = context.updatableSdCard->uniqueCardId;
  inputs.navController = context.navigationController;
  inputs.notificationCenter = context.notificationCenter;
  inputs.forceShowNotification = context.forceShowNotification;
  inputs.updateCheckHelper = context.updateCheckHelper;
  auto* pod = new InstallingQueuePodViewController(inputs);
  if (context.dashboard)
    QObject::connect(pod, &QueuePodViewController::updateTableCellsRequested, context.dashboard,
                     &DashboardViewController::updateTableCells);
  return pod;
}

// The dashboard's item: a device by unit id, else the hub's item (the active item or a card).
struct DashboardArguments {
  std::optional<ClientDevice> device;
  std::optional<HubSdCard> card;
};

}  // namespace

void registerHubDashboardPage() {
  PageFactory::registerPage<doors::DashboardPage>(
      [](const PageContext&, const doors::DashboardPage::Args& args) -> std::optional<DashboardArguments> {
        if (args.hubItem) return DashboardArguments{std::nullopt, args.card};
        const quint32 unit = args.unitId.toUInt();
        IPCServiceProtocol* service = ServiceClient::shared().service();
        std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unit) : std::nullopt;
        // A device the service has not added (a new one the service opened the program for):
        // the hub stays, with its new-device banner.
        if (!device) DLOG_INFO("DashboardViewController - unit {} is not among the service's devices", unit);
        if (!device) return std::nullopt;
        return DashboardArguments{std::move(device), std::nullopt};
      },
      [](const PageContext& context, DashboardArguments a) -> QWidget* {
        // The hub's own client and item, which are the shared ones in the program.
        const QList<QWidget*> pages = context.navigationController->viewControllers();
        auto* hub = pages.isEmpty() ? nullptr : qobject_cast<DeviceHubViewController*>(pages.first());
        ServiceClient& client = hub ? hub->client() : ServiceClient::shared();
        ActiveItem& active = hub ? hub->activeItem() : ActiveItem::sharedInstance();
        if (a.device) active.setDevice(std::make_shared<const ClientDevice>(std::move(*a.device)));
        return new DashboardViewController(client, *context.navigationController, *context.notificationCenter, hub,
                                           active, hub ? hub->marineDeviceRegistrationStatus() : 0, std::move(a.card));
      },
      /*expectedMissing=*/true);
}

void registerHubPages() {
  registerHubImages();
  DashboardPodFactory::registerPodWidget(QString::fromLatin1(kQueuePodName), kPodTypeUpdate, makeQueuePod);
  DashboardPodFactory::registerPodWidget(QString::fromLatin1(kSdCardQueuePodName), kPodTypeUpdate, makeQueuePod);
  // The help window, which the hub's welcome banner opens.
  PageFactory::registerWindow<doors::HelpWindow>([](QWidget*, doors::NoArgs) -> QDialog* {
    auto* help = new HelpWindowController(0, &ServiceClient::shared());
    help->setAttribute(Qt::WA_DeleteOnClose);
    return help;
  });
  PageFactory::registerPage<doors::DeviceHubPage>([](const PageContext& context, doors::NoArgs) -> QWidget* {
    return new DeviceHubViewController(ServiceClient::shared(), *context.navigationController,
                                       *context.notificationCenter, OAuthUtil::sharedInstance(),
                                       ActiveItem::sharedInstance(), PendingItem::sharedInstance());
  });
  registerHubDashboardPage();
}
