#pragma once
// What the device hub's tests share: the hub over scripted service callbacks, with its page stack
// and banners, and small makers of progress and accounts.

#include "client/UI/Hub/DeviceHubView.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/RevokeConsentWindows.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/FocusRing.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/StoreSheetStandIn.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace devicehubtest {

using hubtest::DeviceTraits;
using ostrel::uitest::saveSnapshot;

constexpr quint32 kUnit = 4001, kOther = 4002;

inline DeviceOpProgress progressInPhase(qint32 phase) {
  MutableDeviceOpProgress p;
  p.setPhase(phase);
  return p;
}

inline Account account(const QString& guid, const QString& vessel,
                       const QString& email = QStringLiteral("skipper@example.com")) {
  return Account(guid, email, vessel, std::nullopt);
}

class DeviceHubTest : public hubtest::Fixture {
 public:
  DeviceHubTest() : Fixture(QRect(0, 0, 1000, 640)) {
    auto& defaults = platform::UserDefaults::standard();
    for (const char* key : {kHubWelcomeShownKey, kWelcomeBannerShownKey, kPrivacyBannerShownKey})
      defaults.setBool(true, QString::fromLatin1(key));
  }
  ~DeviceHubTest() override {
    stack.setViewControllers({});
    settle();
    PageFactory::setMakers(makers);
  }

  DeviceHubViewController* makeHub(DeviceHubViewController::Options options = {}) {
    hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active, pending,
                                      std::move(options));
    stack.setRootViewController(hub, false);
    settle();
    return hub;
  }
  void settle() { hubtest::settle(); }
  QString topPage() const { return PageStackController::pageName(stack.topViewController()); }
  // The arguments the hub opened the top page's door with, as the page's stand-in keeps them.
  template <typename Door>
  typename Door::Args topArguments() const {
    auto* page = qobject_cast<PlaceholderPage*>(stack.topViewController());
    return page ? doors::argumentsOf<Door>(page->arguments()) : typename Door::Args{};
  }
  DeviceHubItem* item(quint32 unit) const { return hub->hubItemForUnitID(unit); }
  void giveToken(quint32 unit) { storeToken(unit); }
  void signIn(const QString& guid) { storeToken(guid); }

  PendingItem& pending = PendingItem::sharedInstance();
  DeviceHubViewController* hub = nullptr;
  const PageFactory::Makers makers = PageFactory::makers();
};

inline QStringList names(const QList<DeviceHubItem*>& items) {
  QStringList out;
  for (const DeviceHubItem* i : items) out << i->displayName();
  return out;
}

}  // namespace devicehubtest
