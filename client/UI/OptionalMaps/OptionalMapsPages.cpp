#include "client/UI/OptionalMaps/OptionalMapsPages.h"

#include "client/UI/NavigationController.h"
#include "client/UI/OptionalMaps/ApplyChangesViewController.h"
#include "client/UI/OptionalMaps/MapDetailsViewController.h"
#include "client/UI/OptionalMaps/MyMapsViewController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"

#include <QPointer>

void registerOptionalMapsPages() {
  PageFactory::registerPage(
      QStringLiteral("MyMapsViewController"), [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const ClientDevicePtr device = ActiveItem::sharedInstance().device();
        const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
        if (!device || device->unitID() != unit || !context.navigationController || !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("MyMapsViewController"), arguments);
        QPointer<NavigationController> nav(context.navigationController);
        BannerBar* banners = context.notificationCenter;
        ServiceClient& client = ServiceClient::shared();
        auto model = std::make_shared<MyMapsViewModel>(
            device, client, banners,
            [nav, banners, &client, device](const QList<UniversalMapUpdate>& changes, quint32 unitID) {
              if (nav)
                nav->pushViewController(new ApplyChangesViewController(*nav, *banners, changes, client, unitID, device),
                                        true);
            });
        model->leavePage = [nav] {
          if (nav) nav->popViewControllerAnimated(true);
        };
        model->start(model);
        return new MyMapsViewController(model, client, banners);
      });
  // The device's reinstalls: "updateGroup", and "supportsFennickUpdates" for course devices.
  PageFactory::registerPage(
      QStringLiteral("MapDetailsViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const QVariant group = arguments.value(QStringLiteral("updateGroup"));
        if (group.metaType() != QMetaType::fromType<UpdateGroup>() || !context.navigationController ||
            !context.notificationCenter)
          return PageFactory::standInPage(QStringLiteral("MapDetailsViewController"), arguments);
        return new MapDetailsViewController(
            group.value<UpdateGroup>(), *context.navigationController, *context.notificationCenter,
            arguments.value(QStringLiteral("supportsFennickUpdates")).toBool(), ServiceClient::shared());
      });
}
