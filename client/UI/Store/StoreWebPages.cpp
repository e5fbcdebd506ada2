#include "client/UI/Store/StoreWebPages.h"

#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"

void registerStoreWebPages() {
  PageFactory::registerWindow<doors::AppSettingsWindow>([](QWidget* parent, doors::AppSettingsWindow::Args args) {
    return new AppSettingsWindowController(ServiceClient::shared(), args.notificationCenter, std::move(args.app),
                                           args.title, args.image, ActiveItem::sharedInstance().device(), parent);
  });
}
