#pragma once
// The doors of the dashboard's pages (Door.h) that its pods and other parts open.

#include "client/UI/Shared/PageFactory.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"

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

}  // namespace doors
