#pragma once
// The doors of the hunting device's pages (Door.h).

#include "client/UI/Shared/PageFactory.h"

#include <optional>

namespace doors {

// The sounds of the device of that unit, else of the active device.
struct SoundPage : PageDoor {
  static constexpr char kName[] = "SoundViewController";
  struct Args {
    std::optional<quint32> unitId{};

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

}  // namespace doors
