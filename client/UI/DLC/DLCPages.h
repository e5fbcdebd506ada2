#pragma once
// The content purchase pages and the Purchased tab, registered with the page factory, all for the
// active item's device (a "unitId" that names another device gives no page):
//  - "DLCOptionsViewController": "country" {"name", "locale"}, "productType" 1 safety cameras or
//    2 traffic, optional "partNumber" (only that product is offered);
//  - "PurchasedDLCViewController" (the management page's tab): optional "partNumberToInstall";
//  - "OlvaneRedeemedWindowController": the satellite-imagery window, no arguments.

void registerDLCPages();
