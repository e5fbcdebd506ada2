#include "client/UI/WLC/WlcPages.h"

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/WLC/WlcOptionsViewController.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/map/MapUpdateRecords.h"

namespace {

// The discount-code field: its label and action texts and the page it reports to (needed).
struct DiscountCodeArguments {
  QString label;
  QString action;
  DiscountCodeWidgetProtocol* delegate = nullptr;
};

// The map options of a country for the active device ("unitId" when given must name it).
struct WlcOptionsArguments {
  ClientDevicePtr device;
  WlcCountry country;
  QStringList partNumbersForSale;
};

}  // namespace

void registerWlcPages() {
  PageFactory::registerPage<DiscountCodeArguments>(
      QStringLiteral("DiscountCodeWidget"),
      [](const PageContext&, const QVariantMap& arguments) -> std::optional<DiscountCodeArguments> {
        auto* delegate =
            dynamic_cast<DiscountCodeWidgetProtocol*>(arguments.value(QStringLiteral("delegate")).value<QObject*>());
        if (!delegate) return std::nullopt;
        return DiscountCodeArguments{localizedString(arguments.value(QStringLiteral("labelKey")).toString()),
                                     localizedString(arguments.value(QStringLiteral("actionKey")).toString()),
                                     delegate};
      },
      [](const PageContext&, DiscountCodeArguments a) -> QWidget* {
        return new DiscountCodeWidget(a.label, a.action, a.delegate);
      });
  PageFactory::registerWindow(
      QStringLiteral("WlcCountrySelectWindowController"),
      [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        if (arguments.contains(QStringLiteral("countries"))) {
          QList<WlcCountry> countries;
          for (const QVariant& country : arguments.value(QStringLiteral("countries")).toList()) {
            if (country.metaType() == QMetaType::fromType<WlcCountry>()) countries << country.value<WlcCountry>();
            else if (auto made = WlcCountrySelectWindowController::countryFromMap(country.toMap())) countries << *made;
          }
          return new WlcCountrySelectWindowController(countries, parent);
        }
        const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
        if (arguments.contains(QStringLiteral("partNumbers")))
          return new WlcCountrySelectWindowController(arguments.value(QStringLiteral("partNumbers")).toStringList(),
                                                      unit, parent);
        return new WlcCountrySelectWindowController(unit, parent);
      });
  PageFactory::registerWindow(
      QStringLiteral("TradingTermsWindowController"),
      [](QWidget* parent, const QVariantMap&) -> QDialog* { return new TradingTermsWindowController(parent); });
  PageFactory::registerPage<WlcOptionsArguments>(
      QStringLiteral("WlcOptionsViewController"),
      [](const PageContext&, const QVariantMap& arguments) -> std::optional<WlcOptionsArguments> {
        const auto country =
            WlcCountrySelectWindowController::countryFromMap(arguments.value(QStringLiteral("country")).toMap());
        ClientDevicePtr device = ActiveItem::sharedInstance().device();
        const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
        if (!country || !device || (unit != 0 && device->unitID() != unit)) return std::nullopt;
        return WlcOptionsArguments{
            device, *country, partNumbersOfMapsForSale(arguments.value(QStringLiteral("purchasableUpdates")).toList())};
      },
      [](const PageContext& context, WlcOptionsArguments a) -> QWidget* {
        return new WlcOptionsViewController(a.device, a.country, a.partNumbersForSale, context.navigationController,
                                            context.notificationCenter);
      });
}
