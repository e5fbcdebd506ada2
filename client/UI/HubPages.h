#pragma once
// Builds the device hub and the dashboard into the program: registers their pages with the page
// factory ("DeviceHubViewController"; "DashboardViewController" by "unitId" or the hub's item) and
// their images. The program calls it once at start, before the main window is made.

void registerHubPages();
// The dashboard alone ("DashboardViewController": a device by "unitId", or the hub's item), which
// registerHubPages registers too; the hub's tests open their dashboards through it.
void registerHubDashboardPage();
