// The device hub's item actions: the eject entry, the remove warning, removing a device and
// accounts signed in and out.

#include "client/UI/Hub/tests/DeviceHubFixture.h"

using namespace devicehubtest;

namespace {

// ---- Item actions

TEST_F(DeviceHubTest, EjectIsOfferedOnlyForAConnectedUsbDeviceNotSyncing) {
  struct Case {
    const char* name;
    qint32 mountType;
    bool connected;
    qint32 badge;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"USB, connected", 0, true, HubBadgeIconTypeNone, true},
      {"USB, not connected", 0, false, HubBadgeIconTypeNone, false},
      {"USB, syncing", 0, true, HubBadgeIconTypeSyncing, false},
      {"USB, installing", 1, true, HubBadgeIconTypeInstalling, false},
      {"ANT-FS", 3, true, HubBadgeIconTypeNone, false},
      {"packet protocol over ANT", 2, true, HubBadgeIconTypeNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceHubItem item(hubtest::devicePtr({.unit = kUnit, .mountType = c.mountType}));
    item.setConnected(c.connected);
    item.setItemBadgeIconType(c.badge);
    DeviceHubView view(&item, nullptr);
    ASSERT_NE(view.ejectMenuItem(), nullptr);
    EXPECT_EQ(view.ejectMenuItem()->isEnabled(), c.enabled);
  }
  // The entry follows the item while the view lives.
  DeviceHubItem usb(hubtest::devicePtr({.unit = kUnit}));
  usb.setConnected(true);
  DeviceHubView view(&usb, nullptr);
  usb.setItemBadgeIconType(HubBadgeIconTypeSyncing);
  EXPECT_FALSE(view.ejectMenuItem()->isEnabled());
  usb.setItemBadgeIconType(HubBadgeIconTypeSyncComplete);
  EXPECT_TRUE(view.ejectMenuItem()->isEnabled());
  // A right-click opens the menu; a click with Control too.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), view.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&view, &rightClick);
  EXPECT_TRUE(view.contextMenu()->isVisible());
  view.contextMenu()->hide();
  view.hubItemPressed(true);
  EXPECT_TRUE(view.contextMenu()->isVisible());
  view.contextMenu()->hide();
  // SD cards and the add item have no menu.
  DeviceHubItem card(*HubSdCard::fromRecord(hubtest::card("c", "Card")));
  EXPECT_EQ(DeviceHubView(&card, nullptr).contextMenu(), nullptr);
}

TEST_F(DeviceHubTest, EjectAsksTheServiceAndClearsAFinishedBadgeOnly) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  makeHub();
  fire([](IPCClientListener& l) { l.kinexaSyncCompleteForDevice(kUnit); });
  hub->ejectDevicePressed(item(kUnit));
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeNone);
  EXPECT_EQ(fake.count("eject:"), 0) << "on a later turn";
  settle();
  EXPECT_EQ(fake.count("eject:"), 1);
  fire([](IPCClientListener& l) { l.updatesAvailable(hubtest::group(kUnit, 2)); });
  hub->ejectDevicePressed(item(kUnit));
  EXPECT_EQ(item(kUnit)->itemBadgeIconType(), HubBadgeIconTypeUpdatesAvailable);
}

TEST_F(DeviceHubTest, RemoveWarningOffersBackupsOnlyWithoutAFitnessProfile) {
  struct Case {
    bool showBackups, hasProfile;
    const char* body;
    bool offered;
  };
  const std::vector<Case> cases = {
      {true, true, "RemoveDeviceFromListBody", false},
      {false, true, "RemoveDeviceFromListBody", false},
      {true, false, "RemoveDeviceAndBackupsBody", true},
      {false, false, "RemoveDeviceBody", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    for (const bool remove : {false, true}) {
      DeleteDeviceWarningWindowController warning(c.showBackups, c.hasProfile);
      EXPECT_EQ(warning.bodyKey(), c.body);
      EXPECT_EQ(warning.backupCheckbox()->isVisibleTo(&warning), c.offered);
      EXPECT_FALSE(warning.backupCheckbox()->isChecked());
      EXPECT_FALSE(warning.removeBackups());
      if (c.offered) warning.backupCheckbox()->setChecked(true);
      remove ? warning.removePressed() : warning.cancelPressed();
      EXPECT_EQ(warning.result(), remove ? 1 : 0) << "whatever the check box says";
      EXPECT_EQ(warning.removeBackups(), c.offered);
    }
  }
}

TEST_F(DeviceHubTest, RemovingADeviceAsksTheServiceToForgetItAfterTheWarning) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .segment = 2})});
  giveToken(kUnit);
  makeHub();
  dialogs.setOnSheet([](QDialog* sheet) {
    auto* warning = qobject_cast<DeleteDeviceWarningWindowController*>(sheet);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->bodyKey(), "RemoveDeviceFromListBody") << "linked to the fitness service";
    warning->removePressed();
  });
  hub->deletePressed(item(kUnit));
  settle();
  EXPECT_EQ(fake.count("deleteDevice:removeBackups:"), 1);
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr).has_value())
      << "the service forgets the device's sign-in tokens with the device; the hub deletes none";
  EXPECT_NE(item(kUnit), nullptr) << "the item goes when the service reports the deletion";
  // The road ends in a word: the device is gone.
  const PageNotificationPtr said = banners.currentNotification();
  ASSERT_TRUE(said);
  EXPECT_EQ(said->displayText(), fillText(QStringLiteral("DeviceRemovedBanner"), {"Runner"}));
  EXPECT_EQ(said->displayType(), kBannerDisplaySuccess);
}

TEST_F(DeviceHubTest, AccountsSignInAndOutAndCountTheirCharts) {
  signIn("g-in");
  makeHub();
  fire([](IPCClientListener& l) {
    l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-in", "Aurora"), account("g-out", "Borealis")}});
  });
  DeviceHubItem* in = hub->hubItemForCustomerGuid("g-in");
  DeviceHubItem* out = hub->hubItemForCustomerGuid("g-out");
  ASSERT_TRUE(in && out);
  EXPECT_FALSE(in->isSignedOut());
  EXPECT_TRUE(out->isSignedOut());
  EXPECT_EQ(out->badgeIconImageName(), "Ostrel_Hub_Icon_Lock");
  EXPECT_EQ(out->badgeIconTooltip(), "SignIn");
  EXPECT_EQ(fake.count("getCharts:"), 2) << "signed-out accounts ask too";
  QStringList askedFor;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "getCharts:") continue;
    Decoder d(call.arguments);
    const ChartsForCustomerRequest request = d.decodeRecord<ChartsForCustomerRequest>();
    EXPECT_TRUE(request.cache());
    askedFor << request.customerGuid();
  }
  askedFor.sort();
  EXPECT_EQ(askedFor, (QStringList{"g-in", "g-out"}));
  EXPECT_EQ(fake.count("getChartSubscriptions:account:"), 2);

  // Charts with an update and live subscriptions count, for signed-in accounts only.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const auto subscription = [](qint64 seconds) {
    return QJsonObject{{"subscriptionExpirationDate", QJsonObject{{"seconds", seconds}}}};
  };
  const std::optional<ChartsForCustomerResponse> charts = ChartsForCustomerResponse(
      {Chart("p1", "r1", 1, 0, ChartUpdate("p1", "r1", 2, 0, false, std::nullopt), {}, {}, {}, {}, 0, {}), Chart()},
      CustomerAccountStatus(), {}, {}, std::nullopt);
  const std::optional<GetChartSubscriptionsResponse> subscriptions = GetChartSubscriptionsResponse::fromJson(
      QJsonObject{{"charts", QJsonArray{subscription(now + 5), subscription(now - 1)}}});
  for (const char* guid : {"g-in", "g-out"}) {
    fire([&](IPCClientListener& l) {
      l.getChartsComplete(charts, QString::fromLatin1(guid), std::nullopt);
      l.getChartSubscriptionsComplete(subscriptions, QString::fromLatin1(guid), std::nullopt);
    });
  }
  EXPECT_EQ(in->updatesCount(), 2);
  EXPECT_EQ(in->itemBadgeIconType(), HubBadgeIconTypeUpdatesAvailable);
  EXPECT_EQ(out->updatesCount(), 0);
  const QDateTime at = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
  EXPECT_TRUE(DeviceHubViewController::isExpired(quint64(now - 1), at));
  EXPECT_FALSE(DeviceHubViewController::isExpired(quint64(now), at)) << "the same moment is not over";
  EXPECT_FALSE(DeviceHubViewController::isExpired(quint64(now + 1), at));

  // Signing out is local: the token goes, the menu follows without a new view.
  DeviceHubView* view = hub->viewForItem(in);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ssoMenuItem()->text(), "SignOut");
  EXPECT_TRUE(view->editVesselNameMenuItem()->isEnabled());
  fake.clearCalls();
  hub->showSSOSheetPressed(in);
  EXPECT_TRUE(in->isSignedOut());
  EXPECT_EQ(in->itemBadgeIconType(), HubBadgeIconTypeSignIn);
  EXPECT_EQ(view->ssoMenuItem()->text(), "SignIn");
  EXPECT_FALSE(view->editVesselNameMenuItem()->isEnabled());
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForKey("g-in", nullptr).has_value());
  EXPECT_TRUE(fake.calls().isEmpty()) << "the service is not told";

  // Removing an account asks first, then tells the account and marine services.
  dialogs.answerAlerts({0});
  hub->deletePressed(out);
  EXPECT_EQ(dialogs.alerts().last().messageKey, "RemoveFromOstrel");
  EXPECT_EQ(fake.count("removeAccount:"), 1);
  EXPECT_EQ(fake.count("clearCache:"), 1);
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "clearCache:") continue;
    Decoder d(call.arguments);
    EXPECT_EQ(d.decodeRecord<ClearCacheRequest>(), ClearCacheRequest("g-out")) << "the typed request";
  }
  fire([](IPCClientListener& l) { l.removeAccountComplete(RemoveAccountResponse{"g-out"}); });
  EXPECT_EQ(hub->hubItemForCustomerGuid("g-out"), nullptr);
}

}  // namespace
