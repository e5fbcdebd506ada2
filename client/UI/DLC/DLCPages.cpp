#include "client/UI/DLC/DLCPages.h"

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/MarineWlcOptionsViewController.h"
#include "client/UI/WLC/WlcCountrySelectWindowController.h"
#include "core/oauth/OAuthUtil.h"

namespace {

// The active item's device, when the arguments name no other one.
ClientDevicePtr deviceFor(const QVariantMap& arguments) {
  ClientDevicePtr device = ActiveItem::sharedInstance().device();
  const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
  if (!device || (unit != 0 && device->unitID() != unit)) return nullptr;
  return device;
}

}  // namespace

void registerDLCPages() {
  PageFactory::registerPage(
      QStringLiteral("DLCOptionsViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto country =
            WlcCountrySelectWindowController::countryFromMap(arguments.value(QStringLiteral("country")).toMap());
        const ClientDevicePtr device = deviceFor(arguments);
        const int kind = arguments.value(QStringLiteral("productType")).toInt();
        if (!country || !device || (kind != kDLCContentKindSafetyCameras && kind != kDLCContentKindTraffic))
          return PageFactory::standInPage(QStringLiteral("DLCOptionsViewController"), arguments);
        std::optional<QString> part;
        if (const QString given = arguments.value(QStringLiteral("partNumber")).toString(); !given.isEmpty())
          part = given;
        return new DLCOptionsViewController(device, *country, context.navigationController, context.notificationCenter,
                                            part, kind);
      });
  PageFactory::registerPage(
      QStringLiteral("PurchasedDLCViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const ClientDevicePtr device = deviceFor(arguments);
        if (!device) return PageFactory::standInPage(QStringLiteral("PurchasedDLCViewController"), arguments);
        std::optional<QString> install;
        if (const QString given = arguments.value(QStringLiteral("partNumberToInstall")).toString(); !given.isEmpty())
          install = given;
        return new PurchasedDLCViewController(device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                              context.navigationController, context.notificationCenter, install);
      });
  PageFactory::registerPage(
      QStringLiteral("MarineWlcOptionsViewController"),
      [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        const auto country =
            WlcCountrySelectWindowController::countryFromMap(arguments.value(QStringLiteral("country")).toMap());
        const AccountPtr account = ActiveItem::sharedInstance().account();
        if (!country || !account)
          return PageFactory::standInPage(QStringLiteral("MarineWlcOptionsViewController"), arguments);
        return new MarineWlcOptionsViewController(context.notificationCenter, context.navigationController,
                                                  ServiceClient::shared(), account, *country);
      });
  PageFactory::registerWindow(
      QStringLiteral("AddDeviceWindowController"), [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        QList<quint32> skipped;
        for (const QVariant& unit : arguments.value(QStringLiteral("unitIdBlacklist")).toList())
          skipped << unit.toUInt();
        // The web order ("purchaseInfo", as WebPurchaseInfo::toMap gives it): its part number
        // and shop locale.
        const QVariantMap order = arguments.value(QStringLiteral("purchaseInfo")).toMap();
        return new AddDeviceWindowController(ServiceClient::shared(),
                                             order.value(QStringLiteral("partNumber")).toString(),
                                             order.value(QStringLiteral("locale")).toString(), skipped, parent);
      });
  PageFactory::registerWindow(
      QStringLiteral("OlvaneRedeemedWindowController"),
      [](QWidget* parent, const QVariantMap&) -> QDialog* { return new OlvaneRedeemedWindowController(parent); });
}
