#include "client/UI/DLCPages.h"

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/WLC/AddDeviceWindowController.h"
#include "client/UI/WLC/MarineWlcOptionsViewController.h"
#include "core/oauth/OAuthUtil.h"

namespace {

// The active item's device, when the arguments name no other one.
ClientDevicePtr deviceFor(const QVariantMap& arguments) {
  ClientDevicePtr device = ActiveItem::sharedInstance().device();
  const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
  if (!device || (unit != 0 && device->unitID() != unit)) return nullptr;
  return device;
}

// The country the arguments' "country" map names.
std::optional<WlcCountry> countryOf(const QVariantMap& arguments) {
  return WlcCountrySelectWindowController::countryFromMap(arguments.value(QStringLiteral("country")).toMap());
}

// A part number of the arguments, when one is given.
std::optional<QString> partNumberOf(const QVariantMap& arguments, const char* key) {
  const QString given = arguments.value(QString::fromLatin1(key)).toString();
  if (given.isEmpty()) return std::nullopt;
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
  PageFactory::registerPage<DLCOptionsArguments>(
      QStringLiteral("DLCOptionsViewController"),
      [](const PageContext&, const QVariantMap& arguments) -> std::optional<DLCOptionsArguments> {
        const auto country = countryOf(arguments);
        const ClientDevicePtr device = deviceFor(arguments);
        const int kind = arguments.value(QStringLiteral("productType")).toInt();
        if (!country || !device || (kind != kDLCContentKindSafetyCameras && kind != kDLCContentKindTraffic))
          return std::nullopt;
        return DLCOptionsArguments{device, *country, partNumberOf(arguments, "partNumber"), kind};
      },
      [](const PageContext& context, DLCOptionsArguments a) -> QWidget* {
        return new DLCOptionsViewController(a.device, a.country, context.navigationController,
                                            context.notificationCenter, a.partNumber, a.kind);
      });
  PageFactory::registerPage<PurchasedDLCArguments>(
      QStringLiteral("PurchasedDLCViewController"),
      [](const PageContext&, const QVariantMap& arguments) -> std::optional<PurchasedDLCArguments> {
        const ClientDevicePtr device = deviceFor(arguments);
        if (!device) return std::nullopt;
        return PurchasedDLCArguments{device, partNumberOf(arguments, "partNumberToInstall")};
      },
      [](const PageContext& context, PurchasedDLCArguments a) -> QWidget* {
        return new PurchasedDLCViewController({a.device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                               context.navigationController, context.notificationCenter},
                                              a.partNumberToInstall);
      });
  PageFactory::registerPage<MarineWlcOptionsArguments>(
      QStringLiteral("MarineWlcOptionsViewController"),
      [](const PageContext&, const QVariantMap& arguments) -> std::optional<MarineWlcOptionsArguments> {
        const auto country = countryOf(arguments);
        const AccountPtr account = ActiveItem::sharedInstance().account();
        if (!country || !account) return std::nullopt;
        return MarineWlcOptionsArguments{account, *country};
      },
      [](const PageContext& context, MarineWlcOptionsArguments a) -> QWidget* {
        return new MarineWlcOptionsViewController(context.notificationCenter, context.navigationController,
                                                  ServiceClient::shared(), a.account, a.country);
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
