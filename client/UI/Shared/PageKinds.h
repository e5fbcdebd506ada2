#pragma once
// The pages of one part that the pages of other parts go back to, named by their classes: a page
// pops its stack back to the lowest page of such a kind (NavigationController's
// popToKindOfViewController with the name), or asks whether a page is of the kind
// (isPageOfKind), without including the part that made it. A page is of a kind when its class,
// or a class it derives from, has that name.

#include <QObject>

inline constexpr char kDashboardPageKind[] = "DashboardViewController";
inline constexpr char kDeviceHubPageKind[] = "DeviceHubViewController";
inline constexpr char kChartsPageKind[] = "ChartsViewController";
inline constexpr char kManageDevicePageKind[] = "ManageDeviceViewController";
inline constexpr char kChooseDevicePageKind[] = "ChooseDeviceViewController";

// Whether the page is one of the kind; no page is of any kind.
inline bool isPageOfKind(const QObject* page, const char* kind) { return page && page->inherits(kind); }
