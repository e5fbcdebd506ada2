#pragma once
// The content and chart purchase pages, the Purchased tab and their windows, registered with the
// page factory; the device pages are for the active item's device (a "unitId" that names another
// device gives no page):
//  - "DLCOptionsViewController": a country, "productType" 1 safety cameras or 2 traffic, optional
//    "partNumber" (only that product is offered);
//  - "PurchasedDLCViewController" (the management page's tab): optional "partNumberToInstall";
//  - "OlvaneRedeemedWindowController": the satellite-imagery window, no arguments;
//  - "MarineWlcOptionsViewController" (for the active item's account): a country;
//  - "AddDeviceWindowController": a web order (its part number and locale are used) and the
//    unit ids not to try.

void registerDLCPages();
