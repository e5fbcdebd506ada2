#include "client/UI/HubPages.h"

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/QueuePodInstallFlows.h"
#include "client/UI/Hub/DeviceHubViewController.h"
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

}  // namespace

void registerHubPages() {
  registerHubImages();
  DashboardPodFactory::registerPodWidget(QString::fromLatin1(kQueuePodName), kPodTypeUpdate, makeQueuePod);
  DashboardPodFactory::registerPodWidget(QString::fromLatin1(kSdCardQueuePodName), kPodTypeUpdate, makeQueuePod);
  // The help window, which the hub's welcome banner opens.
  PageFactory::registerWindow(QStringLiteral("HelpWindowController"), [](QWidget*, const QVariantMap&) -> QDialog* {
    auto* help = new HelpWindowController(0, &ServiceClient::shared());
    help->setAttribute(Qt::WA_DeleteOnClose);
    return help;
  });
  PageFactory::registerPage(
      QStringLiteral("DeviceHubViewController"), [](const PageContext& context, const QVariantMap&) -> QWidget* {
        return new DeviceHubViewController(ServiceClient::shared(), *context.navigationController,
                                           *context.notificationCenter, OAuthUtil::sharedInstance(),
                                           ActiveItem::sharedInstance(), PendingItem::sharedInstance());
      });
  // A device's dashboard by unit id (launch requests): the device is made the active item and the
  // hub at the stack's root is the dashboard's delegate.
  PageFactory::registerPage<ClientDevice>(
      QStringLiteral("DashboardViewController"),
      [](const PageContext&, const QVariantMap& arguments) -> std::optional<ClientDevice> {
        const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
        IPCServiceProtocol* service = ServiceClient::shared().service();
        std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unit) : std::nullopt;
        // A device the service has not added (a new one the service opened the program for):
        // the hub stays, with its new-device banner.
        if (!device) DLOG_INFO("DashboardViewController - unit {} is not among the service's devices", unit);
        return device;
      },
      [](const PageContext& context, ClientDevice device) -> QWidget* {
        ServiceClient& client = ServiceClient::shared();
        ActiveItem& active = ActiveItem::sharedInstance();
        active.setDevice(std::make_shared<const ClientDevice>(std::move(device)));
        const QList<QWidget*> pages = context.navigationController->viewControllers();
        auto* hub = pages.isEmpty() ? nullptr : qobject_cast<DeviceHubViewController*>(pages.first());
        return new DashboardViewController(client, *context.navigationController, *context.notificationCenter, hub,
                                           active, hub ? hub->marineDeviceRegistrationStatus() : 0);
      },
      /*expectedMissing=*/true);
}
