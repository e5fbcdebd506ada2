#pragma once
// The doors of the store's pages for a device's apps and vehicles (Door.h).

#include "client/UI/Shared/PageFactory.h"

namespace doors {

// The apps of the active device.
struct ManageAppsPage : PageDoor {
  static constexpr char kName[] = "ManageAppsViewController";
  using Args = NoArgs;
};

// The vehicles and voices of the active device; the unit goes with it for the stand-ins of the
// tests.
struct GaragePage : PageDoor {
  static constexpr char kName[] = "GarageViewController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

}  // namespace doors
