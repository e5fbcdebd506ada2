#pragma once
// The doors of the music pages (Door.h).

#include "client/UI/Shared/PageFactory.h"

namespace doors {

// The music page of the device of that unit, else of the active device.
struct MusicManagementPage : PageDoor {
  static constexpr char kName[] = "MusicManagementViewController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The music apps of the device of that unit, else of the active device (a part of the music page).
struct MusicAppsPage : PageDoor {
  static constexpr char kName[] = "MusicAppsViewController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

}  // namespace doors
