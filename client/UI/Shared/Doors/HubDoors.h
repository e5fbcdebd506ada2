#pragma once
// The door of the device hub (Door.h), the root of the main window's stack.

#include "client/UI/Shared/PageFactory.h"

namespace doors {

// The hub, the root of the main window's stack.
struct DeviceHubPage : PageDoor {
  static constexpr char kName[] = "DeviceHubViewController";
  using Args = NoArgs;
};

}  // namespace doors
