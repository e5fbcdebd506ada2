#pragma once
// Builds the dashboard's update pages and pods into the program: the update details page
// ("ViewDetailsViewController", with the arguments "updateGroup" and "isGolfSoftwareUpdateOnly"),
// the purchase pod and the marine queue pod. The program calls it once at start.

void registerDashboardPages();
