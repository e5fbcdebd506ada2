#pragma once
// The doors of the device hub (Door.h): the hub itself, a device's dashboard and the help window
// the hub's welcome banner opens.

#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Shared/PageFactory.h"

#include <QString>
#include <optional>

namespace doors {

// The hub, the root of the main window's stack.
struct DeviceHubPage : PageDoor {
  static constexpr char kName[] = "DeviceHubViewController";
  using Args = NoArgs;
};

// A device's dashboard by unit id, as a launch request gives it: the device is made the active
// item. A unit the service does not manage gives no page (the hub stays). With `hubItem`, the
// dashboard of the item the hub chose: the active item's device or account, or the card given.
// The hub at the stack's root is the dashboard's delegate.
struct DashboardPage : PageDoor {
  static constexpr char kName[] = "DashboardViewController";
  struct Args {
    QString unitId{};
    // Whether the launch asked for a sync; the dashboard syncs as it always does.
    std::optional<bool> sync{};
    bool hubItem = false;
    std::optional<HubSdCard> card{};

    static constexpr auto fields() {
      return std::tuple{field("unitId", &Args::unitId), field("sync", &Args::sync), field("hubItem", &Args::hubItem),
                        field("card", &Args::card)};
    }
  };
};

struct HelpWindow : WindowDoor {
  static constexpr char kName[] = "HelpWindowController";
  using Args = NoArgs;
};

}  // namespace doors
