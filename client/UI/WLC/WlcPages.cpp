#include "client/UI/WLC/WlcPages.h"

#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/MarineWlcOptionsViewController.h"
#include "client/UI/WLC/WlcOptionsViewController.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/map/MapUpdateRecords.h"

namespace {

// The map options of a country for the active device ("unitId" when given must name it).
struct WlcOptionsArguments {
  ClientDevicePtr device;
  WlcCountry country;
  QStringList partNumbersForSale;
};

// The marine content of a country for the signed-in account.
struct MarineWlcOptionsArguments {
  AccountPtr account;
  WlcCountry country;
};

}  // namespace

void registerWlcPages() {
  PageFactory::registerPage<doors::WlcOptionsPage>(
      [](const PageContext&, const doors::WlcOptionsPage::Args& args) -> std::optional<WlcOptionsArguments> {
        const std::optional<WlcCountry>& country = args.country;
        ClientDevicePtr device = ActiveItem::sharedInstance().device();
        if (!country || !device || (args.unitId != 0 && device->unitID() != args.unitId)) return std::nullopt;
        return WlcOptionsArguments{device, *country, args.partNumbersForSale};
      },
      [](const PageContext& context, WlcOptionsArguments a) -> QWidget* {
        return new WlcOptionsViewController(a.device, a.country, a.partNumbersForSale, context.navigationController,
                                            context.notificationCenter);
      });
  PageFactory::registerPage<doors::MarineWlcOptionsPage>(
      [](const PageContext&,
         const doors::MarineWlcOptionsPage::Args& args) -> std::optional<MarineWlcOptionsArguments> {
        const std::optional<WlcCountry>& country = args.country;
        const AccountPtr account = ActiveItem::sharedInstance().account();
        if (!country || !account) return std::nullopt;
        return MarineWlcOptionsArguments{account, *country};
      },
      [](const PageContext& context, MarineWlcOptionsArguments a) -> QWidget* {
        return new MarineWlcOptionsViewController(context.notificationCenter, context.navigationController,
                                                  ServiceClient::shared(), a.account, a.country);
      });
  PageFactory::registerWindow<doors::AddDeviceWindow>(
      [](QWidget* parent, const doors::AddDeviceWindow::Args& args) -> QDialog* {
        // The web order's part number and shop locale.
        const WebPurchaseInfo order = args.purchaseInfo.value_or(WebPurchaseInfo());
        return new AddDeviceWindowController(ServiceClient::shared(), order.partNumber, order.locale,
                                             args.unitIdBlacklist, parent);
      });
}
