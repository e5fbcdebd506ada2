#pragma once
// The doors of the device management pages (Door.h) that other parts open: the management page
// of the active device, the sheets that rename a device or a vessel, and the Wi-Fi pod.

#include "client/UI/Shared/PageFactory.h"
#include "core/account/Account.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The Wi-Fi pod as the add-device wizard's Wi-Fi step reads it: whether the device stores a
// network, and a call after each change of that.
class SavedNetworksPod {
 public:
  virtual ~SavedNetworksPod() = default;
  virtual bool hasSavedAccessPoints() const = 0;
  // `changed` runs after each change for as long as `receiver` lives.
  virtual void whenSavedAccessPointsChange(QObject* receiver, std::function<void()> changed) = 0;
};

namespace doors {

// The management page of the active device (none without one): on its purchases tab for the
// part number of a new item or one to install, else on the tab named (a tab's page name).
struct ManageDevicePage : PageDoor {
  static constexpr char kName[] = "ManageDeviceViewController";
  struct Args {
    std::optional<QString> partNumberNewItem{};
    std::optional<QString> partNumberToInstall{};
    QString selectedTab{};

    static constexpr auto fields() {
      return std::tuple{field("partNumberNewItem", &Args::partNumberNewItem),
                        field("partNumberToInstall", &Args::partNumberToInstall),
                        field("selectedTab", &Args::selectedTab)};
    }
  };
};

// The sheet that renames the device of that unit, else the active device.
struct EditNicknameWindow : WindowDoor {
  static constexpr char kName[] = "EditNicknameWindowController";
  struct Args {
    std::optional<quint32> unitId{};

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The sheet that renames the vessel of an account: the one given, else the active account (none
// when that is not the account of the GUID given).
struct EditVesselNameWindow : WindowDoor {
  static constexpr char kName[] = "EditVesselNameWindowController";
  struct Args {
    std::optional<QString> customerGuid{};
    std::optional<Account> account{};

    static constexpr auto fields() {
      return std::tuple{field("customerGuid", &Args::customerGuid), field("account", &Args::account)};
    }
  };
};

// The note that a content code was redeemed.
struct OlvaneRedeemedWindow : WindowDoor {
  static constexpr char kName[] = "OlvaneRedeemedWindowController";
  using Args = NoArgs;
};

// The Purchased tab of the management page for the active device, which the unit (when not 0)
// must be, with the part to install when one is given.
struct PurchasedContentPage : PageDoor {
  static constexpr char kName[] = "PurchasedDLCViewController";
  struct Args {
    quint32 unitId = 0;
    std::optional<QString> partNumberNewItem{};
    std::optional<QString> partNumberToInstall{};

    static constexpr auto fields() {
      return std::tuple{field("unitId", &Args::unitId), field("partNumberNewItem", &Args::partNumberNewItem),
                        field("partNumberToInstall", &Args::partNumberToInstall)};
    }
  };
};

// The marine management page of the active account.
struct ManageMarinePage : PageDoor {
  static constexpr char kName[] = "ManageMarineViewController";
  using Args = NoArgs;
};

// The Privacy tab of the management page for the device of that unit, as the service knows it.
struct PrivacyPage : PageDoor {
  static constexpr char kName[] = "PrivacyViewController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The Wi-Fi pod of the pending device, as the body of the add-device wizard's Wi-Fi step: over
// the Wi-Fi settings the flow read and the credentials it obtained. The pod is a SavedNetworksPod.
struct WifiPod : PageDoor {
  static constexpr char kName[] = "WiFiPodViewController";
  struct Args {
    std::optional<ReadWifiSettingsResponse> wifiResponse{};
    std::optional<OAuthInfoWifi> wifiOAuth{};

    static constexpr auto fields() {
      return std::tuple{field("wifiResponse", &Args::wifiResponse), field("wifiOAuth", &Args::wifiOAuth)};
    }
  };
};

}  // namespace doors
