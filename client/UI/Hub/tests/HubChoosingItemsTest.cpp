// Choosing an item of the device hub: the consent check and the revocation sheets, SD cards,
// navigation by unit id and by account.

#include "client/UI/Hub/tests/DeviceHubFixture.h"

using namespace devicehubtest;

namespace {

// ---- Choosing items

TEST_F(DeviceHubTest, ChoosingAnItemAsksForConsentOnlyFromAHubClickWithAStoredToken) {
  struct Case {
    const char* name;
    bool kinexa, token, fromHub;
    int consentQueries;
    const char* top;
  };
  const std::vector<Case> cases = {
      {"click, linked, token: the consent decides", true, true, true, 1, "DeviceHubViewController"},
      {"click without a token", true, false, true, 0, "DashboardViewController"},
      {"click on a device the fitness service does not support", false, true, true, 0, "DashboardViewController"},
      {"navigation by unit id", true, true, false, 0, "DashboardViewController"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .kinexa = c.kinexa})});
    if (c.token) giveToken(kUnit);
    makeHub();
    fake.clearCalls();
    hub->selectItem(item(kUnit), c.fromHub);
    settle();
    EXPECT_EQ(fake.count("getConsent:"), c.consentQueries);
    EXPECT_EQ(topPage(), c.top);
    EXPECT_EQ(active.device() ? active.device()->unitID() : 0u, kUnit);
    stack.setViewControllers({});
    settle();
  }
}

TEST_F(DeviceHubTest, ConsentRepliesOpenTheDashboardOrRunTheRevocationSheets) {
  struct Case {
    const char* name;
    quint64 state;
    QList<int> sheetCodes;  // the end codes of the sheets, in order
    QStringList sheets;     // the sheets shown
    const char* top;
    bool flowRunning;
  };
  const std::vector<Case> cases = {
      {"granted", kConsentStateGranted, {}, {}, "DashboardViewController", true},
      {"unknown, cancel, then allow",
       kConsentStateUnknown,
       {0, kRevokeGoOnCode},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController"},
       "DashboardViewController",
       true},
      {"revoked not deleted counts as unknown; delete data on opt-in comes back",
       kConsentStateRevokedNotDeleted,
       {0, 0, 0, kRevokeGoOnCode},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController",
        "RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController"},
       "DashboardViewController",
       true},
      {"delete, then cancel the opt-out",
       kConsentStateUnknown,
       {kRevokeGoOnCode, 0},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController"},
       "DeviceHubViewController",
       false},
      {"delete, delete, revoked",
       kConsentStateUnknown,
       {kRevokeGoOnCode, kRevokeGoOnCode, kRevokeGoOnCode},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController",
        "RevokeConsentSecondaryWindowController"},
       "DashboardViewController",
       true},
      {"delete, delete, cancel",
       kConsentStateUnknown,
       {kRevokeGoOnCode, kRevokeGoOnCode, 0},
       {"RevokeConsentPrimaryWindowController", "RevokeConsentOptInOptOutWindowController",
        "RevokeConsentSecondaryWindowController"},
       "DeviceHubViewController",
       false},
  };
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .kinexa = true})});
  giveToken(kUnit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeHub();
    QStringList shown;
    QList<int> codes = c.sheetCodes;
    dialogs.setOnSheet([&](QDialog* sheet) {
      shown << sheet->objectName();
      const int code = codes.isEmpty() ? 0 : codes.takeFirst();
      QTimer::singleShot(0, sheet, [sheet, code] { sheet->done(code); });
    });
    hub->selectItem(item(kUnit), true);
    // Replies for another unit or to other pages' queries are ignored.
    fire([](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, kConsentStateGranted, kOther, {}},
                           std::nullopt);
    });
    EXPECT_EQ(topPage(), "DeviceHubViewController");
    fire([&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, ConsentState(c.state), kUnit, {}},
                           std::nullopt);
    });
    settle();
    EXPECT_EQ(shown, c.sheets);
    EXPECT_EQ(topPage(), c.top);
    if (QString::fromLatin1(c.top) == "DeviceHubViewController") {
      EXPECT_EQ(hub->hasRcdStarted(), c.flowRunning);
    }
    dialogs.setOnSheet({});
    stack.setViewControllers({});
    settle();
  }
}

// The consent could not be read (the service's answer when the fitness service refuses the
// device's sign-in): the tile still opens the dashboard, without the revocation sheets.
TEST_F(DeviceHubTest, AConsentThatCannotBeReadStillOpensTheDashboard) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner", .kinexa = true})});
  giveToken(kUnit);
  makeHub();
  QStringList shown;
  dialogs.setOnSheet([&](QDialog* sheet) { shown << sheet->objectName(); });
  hub->selectItem(item(kUnit), true);
  EXPECT_EQ(topPage(), "DeviceHubViewController");
  fire([](IPCClientListener& l) {
    l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, kConsentStateFailed, kUnit, {}},
                         testsupport::testError(QStringLiteral("Consent"), testsupport::kTestServerFailure));
  });
  settle();
  EXPECT_EQ(shown, QStringList());
  EXPECT_EQ(topPage(), "DashboardViewController");
  dialogs.setOnSheet({});
  stack.setViewControllers({});
  settle();
}

// A device opened without asking for its consent: a consent answer for it that a page of its own
// asked for (the management page, the privacy tab) leaves the pages as they are.
TEST_F(DeviceHubTest, AConsentAnswerItDidNotAskForOpensNothing) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Runner"})});
  makeHub();
  hub->selectItem(item(kUnit), true);
  settle();
  ASSERT_EQ(topPage(), "DashboardViewController");
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ManageDeviceViewController"));
  stack.pushViewController(page, false);
  settle();
  fire([](IPCClientListener& l) {
    l.getConsentComplete(GetConsentResponse{kConsentTypeKinexaUpload, kConsentStateGranted, kUnit, {}}, std::nullopt);
  });
  settle();
  EXPECT_EQ(stack.topViewController(), page);
  stack.setViewControllers({});
  settle();
}

TEST_F(DeviceHubTest, NavigationByUnitIdAddsAMissingItemAndByAccountWaitsForTheAccounts) {
  makeHub();
  // A device the service knows but the hub has no item for.
  service.devices = {hubtest::device({.unit = kOther, .name = "Late"})};
  hub->navigateToDevice(kOther);
  settle();
  ASSERT_NE(item(kOther), nullptr);
  EXPECT_TRUE(item(kOther)->connected());
  EXPECT_EQ(topPage(), "DashboardViewController");
  // A unit the service does not know: nothing.
  stack.popToRootViewControllerAnimated(false);
  settle();
  hub->navigateToDevice(777);
  settle();
  EXPECT_EQ(topPage(), "DeviceHubViewController");

  // An account not listed yet: the list is asked for, and the navigation runs once it came.
  signIn("g-9");
  fake.clearCalls();
  hub->navigateToAccount("g-9", 5);
  EXPECT_EQ(fake.count("getAllAccounts:"), 1);
  EXPECT_EQ(topPage(), "DeviceHubViewController");
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-9", "Nautilus")}}); });
  settle();
  ASSERT_EQ(topPage(), "DashboardViewController");
  // The dashboard of the hub's item: the account made active, with the registration status the
  // hub hands its dashboards.
  EXPECT_TRUE(topArguments<doors::DashboardPage>().hubItem);
  ASSERT_TRUE(active.account());
  EXPECT_EQ(active.account()->customerGuid(), "g-9");
  EXPECT_EQ(hub->marineDeviceRegistrationStatus(), 5u);
}

TEST_F(DeviceHubTest, SignedOutAccountsOpenTheSignInSheetAndThenTheirDashboard) {
  makeHub();
  fire([](IPCClientListener& l) {
    l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-5", "Calypso", "sea@example.com")}});
  });
  // Without the sheet, its stand-in says what it is; ended with 1, it kept no session: nothing follows.
  dialogs.setOnSheet([](QDialog* sheet) {
    EXPECT_EQ(sheet->objectName(), "ITServicesSsoWindowController");
    EXPECT_EQ(qobject_cast<PlaceholderWindow*>(sheet) != nullptr, true);
    EXPECT_EQ(sheet->windowTitle(), localizedString(QStringLiteral("PageNotAvailableTitle")))
        << "a stand-in window says what it is too";
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(1); });
  });
  hub->selectItem(hub->hubItemForCustomerGuid("g-5"), true);
  settle();
  EXPECT_EQ(fake.count("getAccount:"), 0);
  // The sheet that signs the account in.
  StoreSheetStandIn::Registration storeSheets;
  dialogs.setOnSheet([this](QDialog* sheet) {
    auto* store = dynamic_cast<StoreSheetStandIn*>(sheet);
    ASSERT_NE(store, nullptr);
    store->signIn(QStringLiteral("g-5"), QStringLiteral("sea@example.com"));
    signIn("g-5");
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(1); });
  });
  hub->selectItem(hub->hubItemForCustomerGuid("g-5"), true);
  settle();
  EXPECT_EQ(fake.count("getAccount:"), 1);
  // Account lists are ignored while the account is fetched.
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{}}); });
  fire([](IPCClientListener& l) { l.getAccountComplete(GetAccountResponse{account("g-5", "Calypso")}); });
  settle();
  EXPECT_EQ(topPage(), "DashboardViewController");
  EXPECT_FALSE(hub->hubItemForCustomerGuid("g-5")->isSignedOut());
}

}  // namespace
