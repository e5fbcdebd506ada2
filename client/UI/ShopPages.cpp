#include "client/UI/ShopPages.h"

#include "client/UI/Shop/SelectItemViewController.h"
#include "client/UI/Shop/ShopCategoryViewController.h"
#include "client/UI/web-order/SelectDeviceViewController.h"

void registerShopPages() {
  ShopCategoryViewController::registerPage();
  SelectItemViewController::registerPage();
  SelectDeviceViewController::registerPage();
}
