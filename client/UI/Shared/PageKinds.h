#pragma once
// The pages of one part that the pages of other parts go back to, named by their classes: a page
// pops its stack back to the lowest page of such a kind (NavigationController's
// popToKindOfViewController with the name) without including the part that made it. A page is
// of a kind when its class, or a class it derives from, has that name.

inline constexpr char kDashboardPageKind[] = "DashboardViewController";
inline constexpr char kDeviceHubPageKind[] = "DeviceHubViewController";
inline constexpr char kChartsPageKind[] = "ChartsViewController";
inline constexpr char kManageDevicePageKind[] = "ManageDeviceViewController";
inline constexpr char kChooseDevicePageKind[] = "ChooseDeviceViewController";
