#pragma once
// The doors of the dashboard's pages (Door.h) that its pods and other parts open.

#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Shared/PageFactory.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace doors {

// The details of an update group, with whether it is the golf software alone; no page without
// the group. The unit and the update keys go with it for the stand-ins of the tests.
struct ViewDetailsPage : PageDoor {
  static constexpr char kName[] = "ViewDetailsViewController";
  struct Args {
    std::optional<UpdateGroup> updateGroup{};
    quint32 unitId = 0;
    QStringList updateKeys{};
    bool isGolfSoftwareUpdateOnly = false;

    static constexpr auto fields() {
      return std::tuple{field("updateGroup", &Args::updateGroup), field("unitId", &Args::unitId),
                        field("updateKeys", &Args::updateKeys),
                        field("isGolfSoftwareUpdateOnly", &Args::isGolfSoftwareUpdateOnly)};
    }
  };
};

// The purchase page of a card's map update; no page without both.
struct SdCardMapPurchasePage : PageDoor {
  static constexpr char kName[] = "UpdatableSdCardMapPurchaseViewController";
  struct Args {
    std::optional<DodozeUpdatableSdCard> sdCard{};
    std::optional<SdCardMap> sdCardMap{};

    static constexpr auto fields() {
      return std::tuple{field("sdCard", &Args::sdCard), field("sdCardMap", &Args::sdCardMap)};
    }
  };
};

// The options of one map offer of the active device: a device map update or a computer map
// update, with the update group it came in; or, with `golfCourses`, the courses of a golf
// device's update group. No page without the offer (or the group of the courses).
struct MapOptionsPage : PageDoor {
  static constexpr char kName[] = "MapOptionsViewController";
  struct Args {
    std::optional<MapUpdate> mapUpdate{};
    std::optional<ComputerMapUpdate> computerUpdate{};
    bool golfCourses = false;
    std::optional<UpdateGroup> updateGroup{};

    static constexpr auto fields() {
      return std::tuple{field("mapUpdate", &Args::mapUpdate), field("computerUpdate", &Args::computerUpdate),
                        field("golfCourses", &Args::golfCourses), field("updateGroup", &Args::updateGroup)};
    }
  };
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

}  // namespace doors
