#include "client/UI/WebPages.h"

#include "client/UI/EULA/EulaViewController.h"
#include "client/UI/SSO/ITServicesSsoWindowController.h"
#include "client/UI/SSO/KinexaSsoWindowController.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/WLC/WlcWindowController.h"

void registerWebPages() {
  prepareWebEngineForUser();
  EulaViewController::registerPage();
  AppSettingsWindowController::registerWindow();
  PageFactory::registerWindow<doors::StoreSignInWindow>([](QWidget* parent, doors::SignInArgs args) {
    return new ITServicesSsoWindowController(doors::signInConfigOf(args), parent);
  });
  PageFactory::registerWindow<doors::KinexaSignInWindow>([](QWidget* parent, doors::SignInArgs args) {
    return new KinexaSsoWindowController(doors::signInConfigOf(args), ServiceClient::shared(),
                                         std::move(args.accessPoints), ActiveItem::sharedInstance(),
                                         PendingItem::sharedInstance(), parent);
  });
  registerWlcWindow();
}
