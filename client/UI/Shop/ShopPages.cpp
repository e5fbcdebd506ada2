#include "client/UI/Shop/ShopPages.h"

#include "client/UI/Shop/SelectItemViewController.h"
#include "client/UI/Shop/ShopCategoryViewController.h"

void registerShopPages() {
  ShopCategoryViewController::registerPage();
  SelectItemViewController::registerPage();
}
