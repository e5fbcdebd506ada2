#pragma once
// The device management page and its windows for the page factory, under their doors
// (ManageDoors.h, MarineDoors.h): the page and the nickname editor with the page's tab images, the
// Purchased tab (for the active item's device) and the satellite-imagery window, the privacy tab,
// the utilities tab's device settings and Wi-Fi pods, and the vessel account page with its name
// editor. registerAllPages() calls it.

void registerManagePages();
// The tab images and the profile picture stand-in (also for tests that make the page directly).
void registerManageImages();
