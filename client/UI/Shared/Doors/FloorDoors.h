#pragma once
// The doors of the floor's own pages and windows (Door.h), which the pages of every part open:
// an app's permissions, the help window, the connect-device window, the store's trading terms
// and checkout country, and a checkout page's discount-code field. Their makers stand in
// registerFloorPages() (FloorPages.h), which the shell calls.

#include "client/UI/Shared/PageFactory.h"
#include "core/account/Account.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// What the checkout country window chose, read after it closed (CountrySelectWindow's window):
// the country, or none when nothing was chosen.
class CountryChoiceWindow {
 public:
  virtual ~CountryChoiceWindow() = default;
  virtual const std::optional<WlcCountry>& selectedCountry() const = 0;
};

namespace doors {

// What an app asks leave for before it is installed; it ends with 1 when the user allows it.
struct AppPermissionsWindow : WindowDoor {
  static constexpr char kName[] = "AppPermissionsWindowController";
  struct Args {
    QString appId{};
    QString appName{};
    QStringList permissions{};

    static constexpr auto fields() {
      return std::tuple{field("appId", &Args::appId), field("appName", &Args::appName),
                        field("permissions", &Args::permissions)};
    }
  };
};

struct HelpWindow : WindowDoor {
  static constexpr char kName[] = "HelpWindowController";
  using Args = NoArgs;
};

// The window that asks for the device of that unit to be connected; it ends with 1 once it is.
// No window for a unit the service does not know.
struct ConnectDeviceWindow : WindowDoor {
  static constexpr char kName[] = "ConnectDeviceWindowController";
  struct Args {
    quint32 unitId = 0;
    // Asked again during an install (the device left after its first connection).
    std::optional<bool> reconnect{};

    static constexpr auto fields() {
      return std::tuple{field("unitId", &Args::unitId), field("reconnect", &Args::reconnect)};
    }
  };
};

// The store's trading terms, with the link that shows them.
struct TradingTermsWindow : WindowDoor {
  static constexpr char kName[] = "TradingTermsWindowController";
  using Args = NoArgs;
};

// The window that asks for the checkout country: among the countries given, else among those the
// store sells the part numbers in, else those of the unit's device. The opener reads the choice
// through its CountryChoiceWindow.
struct CountrySelectWindow : WindowDoor {
  static constexpr char kName[] = "WlcCountrySelectWindowController";
  struct Args {
    std::optional<QList<WlcCountry>> countries{};
    std::optional<QStringList> partNumbers{};
    quint32 unitId = 0;

    static constexpr auto fields() {
      return std::tuple{field("countries", &Args::countries), field("partNumbers", &Args::partNumbers),
                        field("unitId", &Args::unitId)};
    }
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
