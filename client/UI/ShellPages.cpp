#include "client/UI/ShellPages.h"

#include "client/UI/Shared/Doors/HubDoors.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/HubImages.h"

void registerShellPages() {
  registerHubImages();
  // The floor's own windows, which the pages of every feature open.
  registerFloorPages();
}
