#include "client/UI/Dashboard/DashboardPages.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/MarineQueuePodViewController.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardMapPurchaseViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Dashboard/Updates/ViewDetailsViewController.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"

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
}
