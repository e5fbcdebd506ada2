#pragma once
// The shop's pages, registered with the page factory under their doors (ShopDoors.h): the shop
// page of the active device and the item choice. registerAllPages() calls it.
void registerShopPages();
