#pragma once
// The makers of the floor's own windows and pages (Doors/FloorDoors.h): an app's permissions, the
// help window, the connect-device window, the store's trading terms and checkout country, and a
// checkout page's discount-code field. The shell registers them (registerShellPages(), before the
// features' pages); a feature's tests that open one register them too.
void registerFloorPages();
