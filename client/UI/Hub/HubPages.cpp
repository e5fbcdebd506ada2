#include "client/UI/Hub/HubPages.h"

#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Shared/Doors/HubDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"

void registerHubPages() {
  PageFactory::registerPage<doors::DeviceHubPage>([](const PageContext& context, doors::NoArgs) -> QWidget* {
    return new DeviceHubViewController(ServiceClient::shared(), *context.navigationController,
                                       *context.notificationCenter, OAuthUtil::sharedInstance(),
                                       ActiveItem::sharedInstance(), PendingItem::sharedInstance());
  });
}
