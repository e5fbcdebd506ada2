#pragma once
// The doors of the optional maps pages (Door.h) that other parts open.

#include "client/UI/Shared/PageFactory.h"
#include "core/updates/UpdateGroup.h"

#include <QStringList>
#include <optional>

namespace doors {

// The maps of the active device, which must be the device of that unit.
struct MyMapsPage : PageDoor {
  static constexpr char kName[] = "MyMapsViewController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The reinstalls of an update group, with whether the device takes course updates; no page
// without the group. The unit, the update keys and whether it is the golf software alone go with
// it for the stand-ins of the tests.
struct MapDetailsPage : PageDoor {
  static constexpr char kName[] = "MapDetailsViewController";
  struct Args {
    std::optional<UpdateGroup> updateGroup{};
    bool supportsFennickUpdates = false;
    quint32 unitId = 0;
    QStringList updateKeys{};
    bool isGolfSoftwareUpdateOnly = false;

    static constexpr auto fields() {
      return std::tuple{field("updateGroup", &Args::updateGroup),
                        field("supportsFennickUpdates", &Args::supportsFennickUpdates), field("unitId", &Args::unitId),
                        field("updateKeys", &Args::updateKeys),
                        field("isGolfSoftwareUpdateOnly", &Args::isGolfSoftwareUpdateOnly)};
    }
  };
};

}  // namespace doors
