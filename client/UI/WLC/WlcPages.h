#pragma once
// The purchase pages and windows of the web checkout, registered with the page factory:
// "WlcOptionsViewController" (arguments "country", "partNumbersForSale" the part numbers of the
// device's maps for sale, "unitId"), "WlcCountrySelectWindowController" ("countries", or
// "partNumbers" and "unitId", or "unitId", or none), "TradingTermsWindowController" and the
// discount-code field "DiscountCodeWidget" ("labelKey", "actionKey", "delegate" a QObject that is
// a DiscountCodeWidgetProtocol). The checkout window itself is a web page (registerWebPages).

#include <QStringList>
#include <QVariantList>

void registerWlcPages();
