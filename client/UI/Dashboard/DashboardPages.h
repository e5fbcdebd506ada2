#pragma once
// Builds the dashboard's update pages and pods into the program: the update details page
// ("ViewDetailsViewController", with the arguments "updateGroup" and "isGolfSoftwareUpdateOnly"),
// the purchase pod and the marine queue pod, the update-queue pods and the dashboard itself
// (doors::DashboardPage). registerAllPages() calls it.

void registerDashboardPages();
// The dashboard alone (doors::DashboardPage: a device by unit id, or the hub's item), which
// registerDashboardPages registers too; the hub's tests open their dashboards through it.
void registerDashboardPage();
