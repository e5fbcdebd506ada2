#pragma once
// The doors of the dashboard's pages (Door.h) that its pods and other parts open.

#include "client/UI/Shared/PageFactory.h"
#include "core/updates/UpdateGroup.h"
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

}  // namespace doors
