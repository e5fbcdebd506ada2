#pragma once
// The content and chart purchase pages, the Purchased tab and their windows, registered with the
// page factory; the device pages are for the active item's device (a "unitId" that names another
// device gives no page):
//  - "DLCOptionsViewController": "country" {"name", "locale"}, "productType" 1 safety cameras or
//    2 traffic, optional "partNumber" (only that product is offered);
//  - "PurchasedDLCViewController" (the management page's tab): optional "partNumberToInstall";
//  - "OlvaneRedeemedWindowController": the satellite-imagery window, no arguments;
//  - "MarineWlcOptionsViewController" (for the active item's account): "country" {"name", "locale"};
//  - "AddDeviceWindowController": "purchaseInfo" (a web order's map: its "partNumber" and
//    "locale" are used) and "unitIdBlacklist" (unit ids not to try).

void registerDLCPages();
