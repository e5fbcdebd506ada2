#pragma once
// The device choice of an order placed on the maker's website, registered with the page factory
// under its door (WebOrderDoors.h). registerAllPages() calls it.
void registerWebOrderPages();
