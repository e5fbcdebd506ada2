#include "client/UI/Dashboard/DashboardPages.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/MarineQueuePodViewController.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardMapPurchaseViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"
#include "client/UI/Dashboard/Updates/ViewDetailsViewController.h"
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
  PageFactory::registerPage<ViewDetailsArguments>(
      QStringLiteral("ViewDetailsViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> std::optional<ViewDetailsArguments> {
        const QVariant group = arguments.value(QStringLiteral("updateGroup"));
        if (!context.navigationController || group.metaType() != QMetaType::fromType<UpdateGroup>())
          return std::nullopt;
        return ViewDetailsArguments{group.value<UpdateGroup>(),
                                    arguments.value(QStringLiteral("isGolfSoftwareUpdateOnly")).toBool()};
      },
      [](const PageContext& context, ViewDetailsArguments a) -> QWidget* {
        return new ViewDetailsViewController(a.group, ServiceClient::shared(), *context.navigationController,
                                             context.notificationCenter, a.golfSoftwareOnly,
                                             ActiveItem::sharedInstance());
      });
  DashboardPodFactory::registerPod(
      QString::fromLatin1(kPurchasePodName), [](const DashboardPodContext& c) -> DashboardPodController* {
        // The pod is there to open the purchase options; without them it is left out.
        if (!PageFactory::isAvailable(QStringLiteral("WlcOptionsViewController"))) return nullptr;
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
  PageFactory::registerPage<SdCardMapPurchaseArguments>(
      QStringLiteral("UpdatableSdCardMapPurchaseViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> std::optional<SdCardMapPurchaseArguments> {
        const QVariant card = arguments.value(QStringLiteral("sdCard"));
        const QVariant map = arguments.value(QStringLiteral("sdCardMap"));
        if (!context.navigationController || !context.notificationCenter ||
            card.metaType() != QMetaType::fromType<DodozeUpdatableSdCard>() ||
            map.metaType() != QMetaType::fromType<SdCardMap>())
          return std::nullopt;
        return SdCardMapPurchaseArguments{card.value<DodozeUpdatableSdCard>(), map.value<SdCardMap>()};
      },
      [](const PageContext& context, SdCardMapPurchaseArguments a) -> QWidget* {
        return new UpdatableSdCardMapPurchaseViewController(a.card, a.map, *context.notificationCenter,
                                                            *context.navigationController, ServiceClient::shared());
      });
}
