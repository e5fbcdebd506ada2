#pragma once
// The shop's pages, registered with the page factory: the shop page of the active device
// ("ShopCategoryViewController"), the item choice ("SelectItemViewController") and the device choice of an order placed
// on the maker's website ("SelectDeviceViewController", argument "purchaseInfo", the order the launch request hands
// over).

void registerShopPages();
