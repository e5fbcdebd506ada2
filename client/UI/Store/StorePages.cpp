#include "client/UI/Store/StorePages.h"

#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Store/Garage/GarageViewController.h"
#include "client/UI/Store/Zantrio/ManageAppsViewController.h"

void registerStorePages() {
  PageFactory::registerPage<doors::ManageAppsPage>([](const PageContext& context, doors::NoArgs) {
    return new ManageAppsViewController(context.navigationController, context.notificationCenter);
  });
  PageFactory::registerPage<doors::GaragePage>([](const PageContext& context, const doors::GaragePage::Args&) {
    return new GarageViewController(context.navigationController, context.notificationCenter);
  });
}
