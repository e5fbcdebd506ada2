#include "client/UI/DLCPages.h"

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/MarineWlcOptionsViewController.h"
#include "core/oauth/OAuthUtil.h"

namespace {

// The active item's device, when the unit (not 0) names no other one.
ClientDevicePtr deviceFor(quint32 unit) {
  ClientDevicePtr device = ActiveItem::sharedInstance().device();
  if (!device || (unit != 0 && device->unitID() != unit)) return nullptr;
  return device;
}

// A part number of the arguments, when one is given.
std::optional<QString> partNumberOf(const std::optional<QString>& given) {
  if (!given || given->isEmpty()) return std::nullopt;
  return given;
}

// The safety-camera or traffic options of a country for the device ("unitId", "country",
// "productType", optional "partNumber").
struct DLCOptionsArguments {
  ClientDevicePtr device;
  WlcCountry country;
  std::optional<QString> partNumber;
  int kind = 0;
};

// The device's purchased content, with the part to install when one is given.
struct PurchasedDLCArguments {
  ClientDevicePtr device;
  std::optional<QString> partNumberToInstall;
};

// The marine content of a country for the signed-in account.
struct MarineWlcOptionsArguments {
  AccountPtr account;
  WlcCountry country;
};

}  // namespace

void registerDLCPages() {
  PageFactory::registerPage<doors::ContentOptionsPage>(
      [](const PageContext&, const doors::ContentOptionsPage::Args& args) -> std::optional<DLCOptionsArguments> {
        const std::optional<WlcCountry>& country = args.country;
        const ClientDevicePtr device = deviceFor(args.unitId);
        const int kind = args.productType;
        if (!country || !device || (kind != kDLCContentKindSafetyCameras && kind != kDLCContentKindTraffic))
          return std::nullopt;
        return DLCOptionsArguments{device, *country, partNumberOf(args.partNumber), kind};
      },
      [](const PageContext& context, DLCOptionsArguments a) -> QWidget* {
        return new DLCOptionsViewController(a.device, a.country, context.navigationController,
                                            context.notificationCenter, a.partNumber, a.kind);
      });
  PageFactory::registerPage<doors::PurchasedContentPage>(
      [](const PageContext&, const doors::PurchasedContentPage::Args& args) -> std::optional<PurchasedDLCArguments> {
        const ClientDevicePtr device = deviceFor(args.unitId);
        if (!device) return std::nullopt;
        return PurchasedDLCArguments{device, partNumberOf(args.partNumberToInstall)};
      },
      [](const PageContext& context, PurchasedDLCArguments a) -> QWidget* {
        return new PurchasedDLCViewController({a.device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                               context.navigationController, context.notificationCenter},
                                              a.partNumberToInstall);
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
  PageFactory::registerWindow<doors::OlvaneRedeemedWindow>(
      [](QWidget* parent, const doors::NoArgs&) -> QDialog* { return new OlvaneRedeemedWindowController(parent); });
}
