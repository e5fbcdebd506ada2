#pragma once
// Builds the device hub and the dashboard into the program: registers their pages with the page
// factory ("DeviceHubViewController"; "DashboardViewController" with the argument "unitId") and
// their images. The program calls it once at start, before the main window is made.

void registerHubPages();
