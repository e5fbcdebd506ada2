#include "client/UI/ShellPages.h"

#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/HubDoors.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"

void registerShellPages() {
  registerHubImages();
  // The permissions of a watch app, which the store's, the music apps' and the update pages ask.
  PageFactory::registerWindow<doors::AppPermissionsWindow>([](QWidget* parent, doors::AppPermissionsWindow::Args args) {
    return new AppPermissionsWindowController(args.appName, args.permissions, parent);
  });
  // The help window, which the hub's welcome banner opens.
  PageFactory::registerWindow<doors::HelpWindow>([](QWidget*, doors::NoArgs) -> QDialog* {
    auto* help = new HelpWindowController(0, &ServiceClient::shared());
    help->setAttribute(Qt::WA_DeleteOnClose);
    return help;
  });
}
