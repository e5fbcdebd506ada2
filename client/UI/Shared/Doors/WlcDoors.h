#pragma once
// The doors of the store's checkout (Door.h).

#include "client/UI/Shared/PageFactory.h"
#include "core/shopservice/StoreProduct.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The checkout window as other parts tell it among the open windows (CheckoutWindow's window).
class CheckoutWindowMark {
 public:
  virtual ~CheckoutWindowMark() = default;
};

namespace doors {

// The checkout of a store product in the country given ({"name", "locale"}), for the customer
// given, with the discount code entered; the pages after a purchase are pushed onto the context's
// navigation. No window without a product or a country.
struct CheckoutWindow : WindowDoor {
  static constexpr char kName[] = "WlcWindowController";
  struct Args {
    std::optional<StoreProduct> product{};
    QVariantMap country{};
    QString discountCode{};
    QString customerGuid{};
    QString localeCode{};
    QString email{};
    // The product is known to be bought (or needs no look-up before it is).
    bool skipPurchasedCheck = false;
    // What the purchase installs (the store's install types; a map by default).
    std::optional<int> installType{};
    PageContext pageContext{};

    static constexpr auto fields() {
      return std::tuple{field("product", &Args::product),
                        field("country", &Args::country),
                        field("discountCode", &Args::discountCode),
                        field("customerGuid", &Args::customerGuid),
                        field("localeCode", &Args::localeCode),
                        field("email", &Args::email),
                        field("skipPurchasedCheck", &Args::skipPurchasedCheck),
                        field("installType", &Args::installType),
                        field("pageContext", &Args::pageContext)};
    }
  };
};

// The store's trading terms, with the link that shows them.
struct TradingTermsWindow : WindowDoor {
  static constexpr char kName[] = "TradingTermsWindowController";
  using Args = NoArgs;
};

// The window that asks for the checkout country: among the countries given (WlcCountry values or
// {"name", "locale"} maps), else among those the store sells the part numbers in, else those of
// the unit's device. It ends with the choice in its "selectedCountry" property.
struct CountrySelectWindow : WindowDoor {
  static constexpr char kName[] = "WlcCountrySelectWindowController";
  struct Args {
    std::optional<QVariantList> countries{};
    std::optional<QStringList> partNumbers{};
    quint32 unitId = 0;

    static constexpr auto fields() {
      return std::tuple{field("countries", &Args::countries), field("partNumbers", &Args::partNumbers),
                        field("unitId", &Args::unitId)};
    }
  };
};

// The map options of a country ({"name", "locale"}) for the active device, which the unit (when
// not 0) must be; the maps for sale are those of the device's update group.
struct WlcOptionsPage : PageDoor {
  static constexpr char kName[] = "WlcOptionsViewController";
  struct Args {
    QVariantMap country{};
    QVariantList purchasableUpdates{};
    quint32 unitId = 0;

    static constexpr auto fields() {
      return std::tuple{field("country", &Args::country), field("purchasableUpdates", &Args::purchasableUpdates),
                        field("unitId", &Args::unitId)};
    }
  };
};

// The chart options of a country ({"name", "locale"}) for the active account.
struct MarineWlcOptionsPage : PageDoor {
  static constexpr char kName[] = "MarineWlcOptionsViewController";
  struct Args {
    QVariantMap country{};

    static constexpr auto fields() { return std::tuple{field("country", &Args::country)}; }
  };
};

// The discount-code field of a checkout page, with its label and action text keys; it reports to
// the delegate (a DiscountCodeWidgetProtocol), without which there is no field.
struct DiscountCodeField : PageDoor {
  static constexpr char kName[] = "DiscountCodeWidget";
  struct Args {
    QString labelKey{};
    QString actionKey{};
    QObject* delegate = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("labelKey", &Args::labelKey), field("actionKey", &Args::actionKey),
                        field("delegate", &Args::delegate)};
    }
  };
};

}  // namespace doors
