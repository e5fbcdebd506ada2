#include "client/UI/OptionalMaps/OptionalMapsPages.h"

#include "client/UI/OptionalMaps/ApplyChangesViewController.h"
#include "client/UI/OptionalMaps/MapDetailsViewController.h"
#include "client/UI/OptionalMaps/MyMapsViewController.h"
#include "client/UI/OptionalMaps/OptionalMapsTransferErrorController.h"
#include "client/UI/Shared/Doors/OptionalMapsDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"

#include <QPointer>

namespace {

// The maps of the active item's device, when it is the one "unitId" names.
struct MyMapsArguments {
  ClientDevicePtr device;
};

// The reinstalls of an update group.
struct MapDetailsArguments {
  UpdateGroup group;
  bool supportsFennickUpdates = false;
};

}  // namespace

void registerOptionalMapsPages() {
  PageFactory::registerPage<doors::MyMapsPage>(
      [](const PageContext& context, const doors::MyMapsPage::Args& args) -> std::optional<MyMapsArguments> {
        const ClientDevicePtr device = ActiveItem::sharedInstance().device();
        const quint32 unit = args.unitId;
        if (!device || device->unitID() != unit || !context.navigationController || !context.notificationCenter)
          return std::nullopt;
        return MyMapsArguments{device};
      },
      [](const PageContext& context, MyMapsArguments a) -> QWidget* {
        const ClientDevicePtr device = a.device;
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
  PageFactory::registerPage<doors::MapDetailsPage>(
      [](const PageContext& context, const doors::MapDetailsPage::Args& args) -> std::optional<MapDetailsArguments> {
        if (!args.updateGroup || !context.navigationController || !context.notificationCenter) return std::nullopt;
        return MapDetailsArguments{*args.updateGroup, args.supportsFennickUpdates};
      },
      [](const PageContext& context, MapDetailsArguments a) -> QWidget* {
        return new MapDetailsViewController(a.group, *context.navigationController, *context.notificationCenter,
                                            a.supportsFennickUpdates, ServiceClient::shared());
      });
  // The changes a My Maps run could not apply, over the run's page.
  PageFactory::registerWindow<doors::MapTransferErrorWindow>([](QWidget* parent,
                                                                doors::MapTransferErrorWindow::Args a) -> QDialog* {
    if (!a.notificationCenter || !a.navigation)
      return PageFactory::standInWindow<doors::MapTransferErrorWindow>(parent, a);
    return new OptionalMapsTransferErrorController(std::move(a.failedMaps), std::move(a.device), *a.notificationCenter,
                                                   *a.navigation, ServiceClient::shared(), parent);
  });
}
