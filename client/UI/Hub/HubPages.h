#pragma once
// The device hub, the root of the main window's stack, registered with the page factory under
// its door (doors::DeviceHubPage). registerAllPages() calls it.
void registerHubPages();
