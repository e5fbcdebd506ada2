#pragma once
// What the shell registers with the page factory itself, before the features' pages: the images
// of the hub and the makers of the floor's own windows (registerFloorPages(), FloorPages.h).
// registerAllPages() calls it.
void registerShellPages();
