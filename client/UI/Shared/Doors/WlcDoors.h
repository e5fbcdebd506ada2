#pragma once
// The doors of the store's checkout (Door.h) and of the window that adds a device for a web order.

#include "client/UI/Shared/Doors/WebOrderDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "core/account/Account.h"
#include "core/device/ClientDevice.h"
#include "core/shopservice/StoreProduct.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The checkout window as other parts tell it among the open windows (CheckoutWindow's window).
class CheckoutWindowMark {
 public:
  virtual ~CheckoutWindowMark() = default;
};

// What the add-device window found, read after it closed: the device that can take the order,
// else the failure of the compatibility check (neither when it was cancelled or found nothing).
class DeviceFoundWindow {
 public:
  virtual ~DeviceFoundWindow() = default;
  virtual const std::optional<ClientDevice>& compatibleDevice() const = 0;
  virtual const std::optional<Error>& error() const = 0;
};

namespace doors {

// The checkout of a store product in the country given, for the customer
// given, with the discount code entered; the pages after a purchase are pushed onto the context's
// navigation. No window without a product or a country.
struct CheckoutWindow : WindowDoor {
  static constexpr char kName[] = "WlcWindowController";
  struct Args {
    std::optional<StoreProduct> product{};
    std::optional<WlcCountry> country{};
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

// The map options of a country for the active device, which the unit (when not 0) must be; the
// maps for sale are those of the device's update group of these part numbers. No page without a
// country.
struct WlcOptionsPage : PageDoor {
  static constexpr char kName[] = "WlcOptionsViewController";
  struct Args {
    std::optional<WlcCountry> country{};
    QStringList partNumbersForSale{};
    quint32 unitId = 0;

    static constexpr auto fields() {
      return std::tuple{field("country", &Args::country), field("partNumbersForSale", &Args::partNumbersForSale),
                        field("unitId", &Args::unitId)};
    }
  };
};

// The chart options of a country for the active account; no page without a country.
struct MarineWlcOptionsPage : PageDoor {
  static constexpr char kName[] = "MarineWlcOptionsViewController";
  struct Args {
    std::optional<WlcCountry> country{};

    static constexpr auto fields() { return std::tuple{field("country", &Args::country)}; }
  };
};

// The window that adds a device for a web order (its part number and shop locale are read),
// leaving out the units already listed; the opener reads its DeviceFoundWindow.
struct AddDeviceWindow : WindowDoor {
  static constexpr char kName[] = "AddDeviceWindowController";
  struct Args {
    std::optional<WebPurchaseInfo> purchaseInfo{};
    QList<quint32> unitIdBlacklist{};

    static constexpr auto fields() {
      return std::tuple{field("purchaseInfo", &Args::purchaseInfo), field("unitIdBlacklist", &Args::unitIdBlacklist)};
    }
  };
};

}  // namespace doors
