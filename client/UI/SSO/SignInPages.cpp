#include "client/UI/SSO/SignInPages.h"

#include "client/UI/SSO/ITServicesSsoWindowController.h"
#include "client/UI/SSO/KinexaSsoWindowController.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"

void registerSignInPages() {
  PageFactory::registerWindow<doors::StoreSignInWindow>([](QWidget* parent, doors::SignInArgs args) {
    return new ITServicesSsoWindowController(doors::signInConfigOf(args), parent);
  });
  PageFactory::registerWindow<doors::KinexaSignInWindow>([](QWidget* parent, doors::SignInArgs args) {
    return new KinexaSsoWindowController(doors::signInConfigOf(args), ServiceClient::shared(),
                                         std::move(args.accessPoints), ActiveItem::sharedInstance(),
                                         PendingItem::sharedInstance(), parent);
  });
}
