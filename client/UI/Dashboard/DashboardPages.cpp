#include "client/UI/Dashboard/DashboardPages.h"

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/MarineQueuePodViewController.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Dashboard/QueuePodInstallFlows.h"
#include "client/UI/Dashboard/UpdatableSdCardMapPurchaseViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Dashboard/Updates/ViewDetailsViewController.h"
#include "client/UI/Shared/DashboardDelegate.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/Doors/HubDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/Log.h"

namespace {

// The details of an update group ("updateGroup", optional "isGolfSoftwareUpdateOnly").
struct ViewDetailsArguments {
  UpdateGroup group;
  bool golfSoftwareOnly = false;
};

// A card and the map update it is offered.
struct SdCardMapPurchaseArguments {
  DodozeUpdatableSdCard card;
  SdCardMap map;
};

// The update-queue pod of the active device (an SD card's is its own pod, registered above).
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

void registerDashboardPages() {
  PageFactory::registerPage<doors::MapOptionsPage>(
      [](const PageContext& context, doors::MapOptionsPage::Args args) -> std::optional<doors::MapOptionsPage::Args> {
        if (!context.navigationController || !context.notificationCenter) return std::nullopt;
        if (args.golfCourses ? !args.updateGroup : !args.mapUpdate && !args.computerUpdate) return std::nullopt;
        return args;
      },
      [](const PageContext& context, doors::MapOptionsPage::Args a) -> QWidget* {
        ServiceClient& client = ServiceClient::shared();
        ActiveItem& active = ActiveItem::sharedInstance();
        if (a.golfCourses)
          return new MapOptionsViewController(client, *context.navigationController, *context.notificationCenter,
                                              active, MapOptionsViewController::GolfForm{}, *a.updateGroup);
        return new MapOptionsViewController(client, *context.navigationController, *context.notificationCenter, active,
                                            MapOptionsOffer{a.mapUpdate, a.computerUpdate, std::nullopt},
                                            a.updateGroup);
      });
  PageFactory::registerPage<doors::ViewDetailsPage>(
      [](const PageContext& context, const doors::ViewDetailsPage::Args& args) -> std::optional<ViewDetailsArguments> {
        if (!context.navigationController || !args.updateGroup) return std::nullopt;
        return ViewDetailsArguments{*args.updateGroup, args.isGolfSoftwareUpdateOnly};
      },
      [](const PageContext& context, ViewDetailsArguments a) -> QWidget* {
        return new ViewDetailsViewController(a.group, ServiceClient::shared(), *context.navigationController,
                                             context.notificationCenter, a.golfSoftwareOnly,
                                             ActiveItem::sharedInstance());
      });
  DashboardPodFactory::registerPod(
      QString::fromLatin1(kPurchasePodName), [](const DashboardPodContext& c) -> DashboardPodController* {
        // The pod is there to open the purchase options; without them it is left out.
        if (!doors::isAvailable<doors::WlcOptionsPage>()) return nullptr;
        return new PurchasePodViewController(c.dashboard, *c.navigationController, *c.client, c.updateGroup,
                                             c.notificationCenter, *c.updateCheckHelper, *c.activeItem);
      });
  DashboardPodFactory::registerPod(
      QString::fromLatin1(kMarineQueuePodName), [](const DashboardPodContext& c) -> DashboardPodController* {
        return new MarineQueuePodViewController(c.dashboard, *c.client, c.notificationCenter, *c.navigationController,
                                                c.marineDeviceRegistrationStatus, *c.activeItem);
      });
  DashboardPodFactory::registerPod(
      QString::fromLatin1(kSdCardPodName), [](const DashboardPodContext& c) -> DashboardPodController* {
        if (!c.updatableSdCard) return nullptr;
        return new UpdatableSdCardPodViewController(c.dashboard, *c.client, *c.navigationController,
                                                    *c.notificationCenter, *c.updatableSdCard, *c.activeItem);
      });
  DashboardPodFactory::registerPod(
      QString::fromLatin1(kSdCardQueuePodName), [](const DashboardPodContext& c) -> DashboardPodController* {
        if (!c.updatableSdCard) return nullptr;
        return new UpdatableSdCardQueuePodViewController(c.dashboard, *c.client, *c.navigationController,
                                                         *c.notificationCenter, *c.updateCheckHelper,
                                                         c.updatableSdCard->record, *c.activeItem);
      });
  DashboardPodFactory::registerPod(
      QString::fromLatin1(kSdCardPurchasePodName), [](const DashboardPodContext& c) -> DashboardPodController* {
        if (!c.updatableSdCard) return nullptr;
        return new UpdatableSdCardPurchasePodViewController(c.dashboard, *c.client, *c.navigationController,
                                                            *c.notificationCenter, *c.updateCheckHelper,
                                                            c.updatableSdCard->record, *c.activeItem);
      });
  // The purchase page of a card's map update ("sdCard", "sdCardMap").
  PageFactory::registerPage<doors::SdCardMapPurchasePage>(
      [](const PageContext& context,
         const doors::SdCardMapPurchasePage::Args& args) -> std::optional<SdCardMapPurchaseArguments> {
        if (!context.navigationController || !context.notificationCenter || !args.sdCard || !args.sdCardMap)
          return std::nullopt;
        return SdCardMapPurchaseArguments{*args.sdCard, *args.sdCardMap};
      },
      [](const PageContext& context, SdCardMapPurchaseArguments a) -> QWidget* {
        return new UpdatableSdCardMapPurchaseViewController(a.card, a.map, *context.notificationCenter,
                                                            *context.navigationController, ServiceClient::shared());
      });
  registerDashboardPage();
  DashboardPodFactory::registerPodWidget(QString::fromLatin1(kQueuePodName), kPodTypeUpdate, makeQueuePod);
}

void registerDashboardPage() {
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
        auto* hub = pages.isEmpty() ? nullptr : dynamic_cast<DashboardHub*>(pages.first());
        ServiceClient& client = hub ? hub->client() : ServiceClient::shared();
        ActiveItem& active = hub ? hub->activeItem() : ActiveItem::sharedInstance();
        if (a.device) active.setDevice(std::make_shared<const ClientDevice>(std::move(*a.device)));
        auto* delegate = hub ? dynamic_cast<DashboardViewControllerDelegate*>(pages.first()) : nullptr;
        return new DashboardViewController(client, *context.navigationController, *context.notificationCenter, delegate,
                                           active, hub ? hub->marineDeviceRegistrationStatus() : 0, std::move(a.card));
      },
      /*expectedMissing=*/true);
}
