#include "client/UI/WebPages.h"

#include "client/UI/EULA/EulaViewController.h"
#include "client/UI/SSO/ITServicesSsoWindowController.h"
#include "client/UI/SSO/KinexaSsoWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/WLC/WlcWindowController.h"

void registerWebPages() {
  prepareWebEngineForUser();
  EulaViewController::registerPage();
  AppSettingsWindowController::registerWindow();
  PageFactory::registerWindow(QString::fromLatin1(kStoreSignInWindow),
                              [](QWidget* parent, const QVariantMap& arguments) {
                                return new ITServicesSsoWindowController(signInConfigFromArguments(arguments), parent);
                              });
  PageFactory::registerWindow(
      QString::fromLatin1(kKinexaSignInWindow), [](QWidget* parent, const QVariantMap& arguments) {
        std::optional<QList<AccessPoint>> accessPoints;
        const QVariant networks = arguments.value(QStringLiteral("accessPoints"));
        if (networks.canConvert<QList<AccessPoint>>()) accessPoints = networks.value<QList<AccessPoint>>();
        return new KinexaSsoWindowController(signInConfigFromArguments(arguments), ServiceClient::shared(),
                                             std::move(accessPoints), ActiveItem::sharedInstance(),
                                             PendingItem::sharedInstance(), parent);
      });
  registerWlcWindow();
}
