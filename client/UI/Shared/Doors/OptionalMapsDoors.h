#pragma once
// The doors of the optional maps pages (Door.h) that other parts open.

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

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

// The modal window over the My Maps changes of that device that the service could not apply: it
// ends with 1 when the user tried them again (a new progress page for them is pushed on the
// navigation), else 0.
struct MapTransferErrorWindow : WindowDoor {
  static constexpr char kName[] = "OptionalMapsTransferErrorController";
  struct Args {
    QList<UniversalMapUpdate> failedMaps{};
    ClientDevicePtr device{};
    BannerBar* notificationCenter = nullptr;
    NavigationController* navigation = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("failedMaps", &Args::failedMaps), field("device", &Args::device),
                        field("notificationCenter", &Args::notificationCenter), field("navigation", &Args::navigation)};
    }
  };
};

}  // namespace doors
