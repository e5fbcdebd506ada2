#include "client/UI/Store/StorePages.h"

#include "client/UI/Store/Garage/GarageViewController.h"
#include "client/UI/Store/Zantrio/ManageAppsViewController.h"

void registerStorePages() {
  ManageAppsViewController::registerPage();
  GarageViewController::registerPage();
}
