// The add-vessel wizard and its steps over the fake service: the account step's outcomes (new
// account, known account with and without a product), the vessel step's countries and Next, the
// wizard's steps when opened after a sign-in, and how the registration answers of the device and
// the card flows end in banners, the failure dialog and the account page; drawn for the reviewer.

#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/AddDevice/Marine/MarineAccountViewController.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineSettingsViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/StoreSheetStandIn.h"
#include "core/Shared/Query/ServerRequestErrors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace adddevicetest;

namespace {

constexpr quint32 kPlotter = 3900001;
const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-00000000A001");

Account signedInAccount(std::optional<QString> vessel = std::nullopt, std::optional<WlcCountry> country = {}) {
  return Account(kGuid, QStringLiteral("skipper@example.com"), std::move(vessel), std::move(country));
}

ClientDeviceInfo plotter() {
  return info({.unit = kPlotter,
               .model = QStringLiteral("Seabright 9200"),
               .name = QStringLiteral("Seabright 9200"),
               .segment = 7});
}

NetworkDeviceInfo networkDevice(quint32 unit, const char* model) {
  return NetworkDeviceInfo(unit, QString::fromLatin1(model), QByteArray());
}

NetworkChartInfo chart(const char* code, const char* name) {
  return NetworkChartInfo(
      QmvProduct(0, QString::fromLatin1(name), QString(), QStringLiteral("marine"), QString::fromLatin1(code)),
      QByteArray());
}

QList<WlcCountry> countries() {
  return {WlcCountry{QStringLiteral("Denmark"), QStringLiteral("da_DK")},
          WlcCountry{QStringLiteral("Norway"), QStringLiteral("nb_NO")},
          WlcCountry{QStringLiteral("Sweden"), QStringLiteral("sv_SE")}};
}

// The country lookup as a test scripts it: each load waits until the test answers.
struct ScriptedCountries {
  QList<MarineSettingsViewController::CountriesDone> pending;
  MarineSettingsViewController::CountriesLookup lookup() {
    return [this](MarineSettingsViewController::CountriesDone done) { pending << std::move(done); };
  }
  void answer(std::optional<QList<WlcCountry>> list) {
    ASSERT_FALSE(pending.isEmpty());
    pending.takeLast()(
        list, list ? std::nullopt
                   : std::optional<Error>(serverRequestError(kServerRequestUnreadableResponseError, "garbled")));
  }
};

class VesselTest : public Fixture {
 protected:
  ~VesselTest() override { stack.setViewControllers({}); }

  // The store sign-in sheet ends with the account given, or is cancelled.
  void signInAnswers(std::optional<QString> customerGuid) {
    dialogs.setOnSheet([this, customerGuid](QDialog* sheet) {
      auto* store = dynamic_cast<StoreSheetStandIn*>(sheet);
      ASSERT_NE(store, nullptr);
      sheetArguments << store->arguments();
      if (customerGuid) store->signIn(*customerGuid, QStringLiteral("skipper@example.com"));
      QTimer::singleShot(0, sheet, [sheet, customerGuid] { sheet->done(customerGuid ? 1 : 0); });
    });
  }

  AddVesselWizardViewController* wizard(AddVesselWizardViewController::Products products = {}) {
    auto* w =
        new AddVesselWizardViewController(stack, banners, std::move(products), fake, PendingItem::sharedInstance(),
                                          [this](const QString& guid, const QStringList& codes,
                                                 AddVesselWizardViewController::CardRegistrationsDone done) {
                                            cardRequests << std::pair{guid, codes};
                                            cardDone = std::move(done);
                                          });
    show(w);
    return w;
  }

  // The wizard's account as completion makes it, added by the service.
  void accountAdded(AddVesselWizardViewController* w, const QString& guid = kGuid) {
    w->addAccountData()->customerGuid = guid;
    w->addAccountData()->email = QStringLiteral("skipper@example.com");
    w->addAccountData()->vesselName = QStringLiteral("Tern");
    w->completeWizard();
    ASSERT_EQ(fake.count("addAccount:"), 1);
    fire([&](IPCClientListener& l) { l.addAccountComplete(AddAccountResponse{w->account().value()}); });
    settle();
  }

  // The failure dialogs shown: header, body, models, contact-us button.
  struct ListDialog {
    QString header, body;
    QStringList models;
    bool contactUs = false;
  };
  // A case of a table starts without pages, banners, calls or dialogs.
  void startCase() {
    stack.setViewControllers({});
    banners.dismissAllGlobalNotifications();
    toAccount.posted.clear();
    shownLists.clear();
    cardRequests.clear();
    fake.clearCalls();
    recordDialogs();
  }
  void recordDialogs() {
    dialogs.setOnModal([this](QDialog& dialog) {
      const auto* list = qobject_cast<MarineDeviceListWindowController*>(&dialog);
      ASSERT_TRUE(list) << dialog.objectName().toStdString();
      shownLists << ListDialog{list->header(), list->body(), list->models(), list->displayContactUsButton()};
    });
  }

  StoreSheetStandIn::Registration storeSheets;
  QList<QVariantMap> sheetArguments;
  QList<std::pair<QString, QStringList>> cardRequests;
  AddVesselWizardViewController::CardRegistrationsDone cardDone;
  QList<ListDialog> shownLists;
  PostedNotifications toAccount{kNavigateToAccountNotification};
  FakeWizardDelegate delegate;
  std::shared_ptr<AddAccountData> data = std::make_shared<AddAccountData>();
  ScriptedCountries web;
};

// ---- The account step

TEST_F(VesselTest, AccountStepOutcomes) {
  struct Case {
    const char* what;
    QString deviceName;
    std::optional<Account> known;  // the service's answer
    int navigations, completions, accountPages;
  };
  const QList<Case> cases{
      {"a new account moves on", "Seabright 9200", std::nullopt, 1, 0, 0},
      {"a known account with a product completes at once", "Seabright 9200",
       signedInAccount("Tern", WlcCountry{"Norway", "nb_NO"}), 0, 1, 0},
      {"a known account without a product opens its page", "", signedInAccount("Tern"), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delegate.reset();
    toAccount.posted.clear();
    PendingItem::sharedInstance().reset();
    data = std::make_shared<AddAccountData>();
    auto* page = new MarineAccountViewController(fake, c.deviceName, data, PendingItem::sharedInstance());
    page->setDelegate(&delegate);
    show(page);
    EXPECT_EQ(page->cancelOrContinue()->text(), text("Cancel"));
    EXPECT_EQ(page->note()->text(), text(c.deviceName.isEmpty() ? "VesselNote" : "VesselNoteSignIn"));
    const QString first =
        c.deviceName.isEmpty()
            ? text("VesselAccountDescription")
            : QStringLiteral("Your %1 and the vessel it is on belong to your Dodoze account.").arg(c.deviceName);
    EXPECT_EQ(page->description()->text(), first + "\r\n\r\n" + text("ToGetStarted"));
    ASSERT_TRUE(PendingItem::sharedInstance().account()) << "an empty account while signing in";
    EXPECT_TRUE(PendingItem::sharedInstance().account()->customerGuid().isEmpty());
    signInAnswers(kGuid);
    page->signInButton()->click();
    settle();
    EXPECT_TRUE(page->isRetrievingAccount());
    EXPECT_EQ(data->customerGuid, kGuid);
    ASSERT_EQ(fake.count("getAccount:"), 1);
    Decoder d(fake.calls().last().arguments);
    const GetAccountRequest asked = d.decodeRecord<GetAccountRequest>();
    EXPECT_EQ(asked.customerGuid, kGuid);
    EXPECT_TRUE(asked.cache);
    fire([&](IPCClientListener& l) {
      l.getAccountComplete(c.known ? std::optional<GetAccountResponse>(GetAccountResponse{*c.known}) : std::nullopt);
    });
    settle();
    EXPECT_FALSE(page->isRetrievingAccount());
    EXPECT_EQ(PendingItem::sharedInstance().account()->customerGuid(), kGuid);
    EXPECT_EQ(delegate.navigations, c.navigations);
    EXPECT_EQ(delegate.completions, c.completions);
    EXPECT_EQ(toAccount.posted.size(), c.accountPages);
    if (c.known) {
      EXPECT_EQ(data->vesselName, "Tern");
      EXPECT_EQ(data->selectedCountry, c.known->selectedCountry());
      // Handed over: the page's buttons do nothing any more.
      page->cancelOrContinue()->click();
      EXPECT_EQ(delegate.cancels, 0);
    }
    stack.setViewControllers({});
    fake.clearCalls();
  }
}

TEST_F(VesselTest, ACancelledSignInChangesNothingAndCancelLeaves) {
  auto* page =
      new MarineAccountViewController(fake, QStringLiteral("Seabright 9200"), data, PendingItem::sharedInstance());
  page->setDelegate(&delegate);
  show(page);
  signInAnswers(std::nullopt);
  page->createAccountButton()->click();
  settle();
  ASSERT_EQ(sheetArguments.size(), 1);
  EXPECT_EQ(sheetArguments.first().value("ssoState").toInt(), MarineAccountViewController::kCreateAccountState);
  EXPECT_EQ(sheetArguments.first().value("ticketCount").toInt(), MarineAccountViewController::kTicketCount);
  EXPECT_EQ(fake.count("getAccount:"), 0);
  EXPECT_FALSE(page->isRetrievingAccount());
  EXPECT_TRUE(data->customerGuid.isEmpty());
  page->cancelOrContinue()->click();
  EXPECT_EQ(delegate.cancels, 1);
  EXPECT_EQ(delegate.navigations, 0);
}

TEST_F(VesselTest, SignedInOnTheSearchPageTheStepShowsContinue) {
  PendingItem::sharedInstance().setAccount(std::make_shared<const Account>(signedInAccount()));
  auto* page = new MarineAccountViewController(fake, QString(), data, PendingItem::sharedInstance());
  page->setDelegate(&delegate);
  show(page);
  EXPECT_TRUE(page->isAccountStepComplete());
  EXPECT_EQ(page->cancelOrContinue()->text(), text("Continue"));
  EXPECT_EQ(page->description()->text(), text("VesselAccountDescription"));
  page->cancelOrContinue()->click();
  EXPECT_EQ(delegate.navigations, 1);
  EXPECT_EQ(delegate.cancels, 0);
}

// ---- The vessel step

TEST_F(VesselTest, TheKnownCountryIsChosenAgainAndThePlaceholderDisablesNext) {
  data->selectedCountry = WlcCountry{QStringLiteral("Norway"), QStringLiteral("xx")};
  auto* page = new MarineSettingsViewController(data, web.lookup());
  page->setDelegate(&delegate);
  show(page);
  EXPECT_TRUE(page->isLoading());
  EXPECT_FALSE(page->nextButton()->isEnabled());
  web.answer(countries());
  EXPECT_FALSE(page->isLoading());
  ASSERT_TRUE(page->selectedLocation());
  EXPECT_EQ(page->selectedLocation()->locale, "nb_NO") << "matched by name, the offered record taken";
  EXPECT_EQ(page->locationOptions()->currentText(), "Norway");
  EXPECT_TRUE(page->nextButton()->isEnabled());
  page->locationOptionsSelected(0);
  EXPECT_FALSE(page->nextButton()->isEnabled());
  EXPECT_FALSE(page->selectedLocation());
  page->locationOptionsSelected(3);
  EXPECT_TRUE(page->nextButton()->isEnabled());

  // Next saves the name and the country, once.
  page->nameEntry()->nameField()->setText(QStringLiteral("Tern"));
  page->nextButton()->click();
  page->nextButtonPressed();
  settle();
  EXPECT_EQ(delegate.navigations, 1);
  EXPECT_TRUE(page->isRegistering());
  EXPECT_EQ(data->vesselName, "Tern");
  EXPECT_EQ(data->selectedCountry->name, "Sweden");
}

TEST_F(VesselTest, NoCountriesKeepNextDisabledAndALongNameStays) {
  auto* page = new MarineSettingsViewController(data, web.lookup());
  page->setDelegate(&delegate);
  show(page);
  web.answer(std::nullopt);
  EXPECT_FALSE(page->isLoading());
  EXPECT_TRUE(page->locations().isEmpty());
  EXPECT_FALSE(page->nextButton()->isEnabled());
  // An unknown country name chooses nothing.
  data->selectedCountry = WlcCountry{QStringLiteral("Atlantis"), QString()};
  stack.setViewControllers({});
  page = new MarineSettingsViewController(data, web.lookup());
  page->setDelegate(&delegate);
  show(page);
  web.answer(countries());
  EXPECT_FALSE(page->selectedLocation());
  EXPECT_FALSE(page->nextButton()->isEnabled());
  page->locationOptionsSelected(1);
  page->nameEntry()->nameField()->setText(QString(36, QLatin1Char('x')));
  page->nextButtonPressed();
  settle();
  EXPECT_EQ(delegate.navigations, 0);
  EXPECT_FALSE(page->isRegistering());
}

// ---- The wizard

TEST_F(VesselTest, OpenedAfterASignInTheAccountStepIsSkippedAndNothingIsRegistered) {
  PendingItem::sharedInstance().setAccount(std::make_shared<const Account>(signedInAccount()));
  AddVesselWizardViewController* w = wizard();
  EXPECT_TRUE(w->shouldSkipAccountStep());
  EXPECT_EQ(w->stepKeys(), (QStringList{"Add_Vessel_Account", "Add_Vessel_Settings"}));
  EXPECT_EQ(w->currentStep(), 1);
  ASSERT_TRUE(w->stepIndicator());
  EXPECT_TRUE(
      ostrel::test::waitUntil([&] { return w->stepIndicator()->steps().at(1)->state() == StepDescriptor::Current; }));
  // The account page stays on screen for the first page of the vessel step.
  EXPECT_EQ(PageStackController::pageName(w->wizardNavigationController()->topViewController()),
            "MarineAccountViewController");
  EXPECT_EQ(w->addAccountData()->customerGuid, kGuid);
  w->navigateToNextStep();
  w->wizardNavigationController()->finishAnimation();
  EXPECT_EQ(PageStackController::pageName(w->wizardNavigationController()->topViewController()),
            "MarineSettingsViewController");
  EXPECT_TRUE(w->isFinalStep());
  w->navigateToNextStep();
  ASSERT_EQ(fake.count("addAccount:"), 1);
  // Another customer's answer counts for nothing.
  fire([](IPCClientListener& l) { l.addAccountComplete(AddAccountResponse{Account("other", "x@example.com")}); });
  EXPECT_TRUE(toAccount.posted.isEmpty());
  fire([&](IPCClientListener& l) { l.addAccountComplete(AddAccountResponse{signedInAccount()}); });
  settle();
  EXPECT_EQ(bannerText(), text("SetupComplete"));
  EXPECT_EQ(bannerLook(), kBannerDisplaySuccess);
  ASSERT_EQ(toAccount.posted.size(), 1);
  EXPECT_EQ(toAccount.posted.first().object.toMap().value(kNavigateToAccountNotificationAccountKey), kGuid);
  EXPECT_EQ(fake.count("registerVesselToCustomer:"), 0);
}

TEST_F(VesselTest, AFoundDeviceStartsAtTheAccountStep) {
  PendingItem::sharedInstance().setAccount(std::make_shared<const Account>(signedInAccount()));
  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("DeviceHubViewController"));
  show(root);
  AddVesselWizardViewController* w = wizard({.deviceInfo = plotter()});
  EXPECT_FALSE(w->shouldSkipAccountStep());
  EXPECT_EQ(w->currentStep(), 0);
  w->cancelWizard();
  stack.finishAnimation();
  settle();
  EXPECT_EQ(stack.viewControllers().size(), 1) << "popped to the root page";
  EXPECT_NE(topPage(), "AddVesselWizardViewController");
}

// What a vessel registration answer ends in.
TEST_F(VesselTest, VesselRegistrationResults) {
  struct Case {
    const char* what;
    bool network;
    QList<std::pair<quint32, quint64>> devices;  // unit, status
    QList<std::pair<QString, quint64>> cards;    // code, status
    QString banner;
    int look;
    std::optional<int> statusKey;  // absent: the generic error's navigation
    QStringList failed;            // the failure dialog's models; empty: no dialog
  };
  const QString setupComplete = text("SetupComplete");
  const QList<Case> cases{
      {"the plotter alone registered",
       false,
       {{kPlotter, DeviceRegistrationStatusSuccessNoContentAdded}},
       {},
       QStringLiteral("Setup is complete. Your Seabright 9200 is registered."),
       kBannerDisplaySuccess,
       3,
       {}},
      {"content added on a device, a card failed",
       true,
       {{kPlotter, DeviceRegistrationStatusSuccess}, {3900002, DeviceRegistrationStatusSuccessNoContentAdded}},
       {{"QMV-A", CardRegistrationStatusFailed}},
       setupComplete,
       kBannerDisplaySuccess,
       2,
       {"Lantern Chart"}},
      {"all already registered: no banner, status 1, all listed",
       true,
       {{kPlotter, DeviceRegistrationStatusAlreadyRegistered}, {3900002, DeviceRegistrationStatusAlreadyRegistered}},
       {{"QMV-A", CardRegistrationStatusAlreadyRegistered}},
       QString(),
       -1,
       1,
       {"Seabright 9200", "Sounder 40", "Lantern Chart"}},
      {"every product unmatched: the generic error, no dialog",
       true,
       {{77, DeviceRegistrationStatusSuccess}, {3900002, DeviceRegistrationStatusUnknown}},
       {{"QMV-B", CardRegistrationStatusSuccess}},
       text("RegisterDeviceError"),
       kBannerDisplayError,
       std::nullopt,
       {}},
      {"no registrations at all: the generic error",
       true,
       {},
       {},
       text("RegisterDeviceError"),
       kBannerDisplayError,
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    AddVesselWizardViewController::Products products{.deviceInfo = plotter()};
    if (c.network) {
      products.networkDeviceInfos = NetworkDeviceInfoMap{{kPlotter, networkDevice(kPlotter, "Seabright 9200")},
                                                         {3900002, networkDevice(3900002, "Sounder 40")}};
      products.networkChartInfos = NetworkChartInfoMap{{"QMV-A", chart("QMV-A", "Lantern Chart")}};
    }
    fake.setReply("registerVesselToCustomer:", QByteArray());
    AddVesselWizardViewController* w = wizard(products);
    accountAdded(w);
    ASSERT_EQ(fake.count("registerVesselToCustomer:"), 1);
    Decoder d(fake.calls().last().arguments);
    const RegisterVesselRequest sent = d.decodeRecord<RegisterVesselRequest>();
    EXPECT_EQ(sent.customerGuid(), kGuid);
    EXPECT_EQ(sent.unitIds(), c.network ? (QList<quint32>{kPlotter, 3900002}) : QList<quint32>{kPlotter});
    EXPECT_EQ(sent.qmvEncodedStrings(), c.network ? QStringList{"QMV-A"} : QStringList{});

    QList<MarineDevice> devices;
    for (const auto& [unit, status] : c.devices) devices << marineDevice(status, unit);
    QList<CardRegistration> cards;
    for (const auto& [code, status] : c.cards) cards << CardRegistration(status, 0, code);
    // An answer for another customer is ignored.
    fire([&](IPCClientListener& l) {
      l.registerVesselToCustomerComplete(RegisterVesselResponse(devices, "other", cards), "other", std::nullopt);
    });
    EXPECT_TRUE(toAccount.posted.isEmpty());
    fire([&](IPCClientListener& l) {
      l.registerVesselToCustomerComplete(RegisterVesselResponse(devices, kGuid, cards), kGuid, std::nullopt);
    });
    settle();
    EXPECT_EQ(bannerText(), c.banner);
    EXPECT_EQ(bannerLook(), c.look);
    ASSERT_EQ(toAccount.posted.size(), 1);
    const QVariantMap posted = toAccount.posted.first().object.toMap();
    EXPECT_EQ(posted.value(kNavigateToAccountNotificationAccountKey), kGuid);
    EXPECT_EQ(posted.contains(kMarineDeviceRegistrationStatusKey), c.statusKey.has_value());
    if (c.statusKey) {
      EXPECT_EQ(posted.value(kMarineDeviceRegistrationStatusKey).toInt(), *c.statusKey);
    }
    if (c.failed.isEmpty()) {
      EXPECT_TRUE(shownLists.isEmpty());
    } else {
      ASSERT_EQ(shownLists.size(), 1);
      EXPECT_EQ(shownLists.first().header, text("MarineRegistrationFailedHeader"));
      EXPECT_EQ(shownLists.first().body, text("MarineMultiUnitIdRegistrationFailed"));
      EXPECT_EQ(shownLists.first().models, c.failed);
      EXPECT_TRUE(shownLists.first().contactUs);
    }
  }
}

TEST_F(VesselTest, TheProductsRegisteredBannerListsTheRegistered) {
  recordDialogs();
  fake.setReply("registerVesselToCustomer:", QByteArray());
  AddVesselWizardViewController* w =
      wizard({.deviceInfo = plotter(),
              .networkDeviceInfos = NetworkDeviceInfoMap{{kPlotter, networkDevice(kPlotter, "Seabright 9200")}},
              .networkChartInfos = NetworkChartInfoMap{{"QMV-A", chart("QMV-A", "Lantern Chart")}}});
  accountAdded(w);
  fire([&](IPCClientListener& l) {
    l.registerVesselToCustomerComplete(
        RegisterVesselResponse({marineDevice(DeviceRegistrationStatusSuccess, kPlotter)}, kGuid,
                               {CardRegistration(CardRegistrationStatusSuccessNoContentAdded, 0, "QMV-A")}),
        kGuid, std::nullopt);
  });
  settle();
  const PageNotificationPtr banner = banners.currentNotification();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->actionTitle(), text("ProductsRegistered"));
  ASSERT_TRUE(banner->action());
  banner->action()();
  ASSERT_EQ(shownLists.size(), 1);
  EXPECT_EQ(shownLists.first().header, text("ProductsRegistered"));
  EXPECT_TRUE(shownLists.first().body.isEmpty());
  EXPECT_EQ(shownLists.first().models, (QStringList{"Seabright 9200", "Lantern Chart"}));
  EXPECT_FALSE(shownLists.first().contactUs);
}

TEST_F(VesselTest, AFailedVesselRegistrationEndsInTheGenericError) {
  // The service's answer of a registration that failed: no response.
  AddVesselWizardViewController* w = wizard({.deviceInfo = plotter()});
  accountAdded(w);
  EXPECT_EQ(fake.count("registerVesselToCustomer:"), 1);
  fire([](IPCClientListener& l) {
    l.registerVesselToCustomerComplete(std::nullopt, kGuid, serverRequestError(kServerRequestParseError, "garbled"));
  });
  settle();
  EXPECT_EQ(bannerText(), text("RegisterDeviceError"));
  EXPECT_EQ(bannerLook(), kBannerDisplayError);
  ASSERT_EQ(toAccount.posted.size(), 1);
  EXPECT_FALSE(toAccount.posted.first().object.toMap().contains(kMarineDeviceRegistrationStatusKey));
}

TEST_F(VesselTest, CardRegistrationResults) {
  struct Case {
    const char* what;
    std::optional<QList<CardRegistration>> answer;
    QString banner;
    int look;
    int cacheClears;
    std::optional<std::pair<const char*, bool>> dialog;  // body key, contact-us button
  };
  const QString name = QStringLiteral("Lantern Chart");
  const QString code = QStringLiteral("QMV-A");
  const QList<Case> cases{
      {"registered with content", QList<CardRegistration>{CardRegistration(CardRegistrationStatusSuccess, 1, code)},
       QStringLiteral("Lantern Chart is now registered."), kBannerDisplaySuccess, 1, std::nullopt},
      {"registered, only the card's own code counts",
       QList<CardRegistration>{CardRegistration(CardRegistrationStatusFailed, 2, "QMV-OTHER"),
                               CardRegistration(CardRegistrationStatusSuccessNoContentAdded, 1, code)},
       QStringLiteral("Lantern Chart is now registered."), kBannerDisplaySuccess, 1, std::nullopt},
      {"already registered",
       QList<CardRegistration>{CardRegistration(CardRegistrationStatusAlreadyRegistered, 1, code)},
       text("SetupComplete"), kBannerDisplaySuccess, 0, std::pair{"MarineVesselSetupAlreadyRegistered", true}},
      {"failed", QList<CardRegistration>{CardRegistration(CardRegistrationStatusFailed, 1, code)},
       text("SetupComplete"), kBannerDisplaySuccess, 0, std::pair{"MarineHubCardRegistrationFailed", false}},
      {"no answer", std::nullopt, text("RegisterChartError"), kBannerDisplayError, 0, std::nullopt},
      {"no entry for the card", QList<CardRegistration>{CardRegistration(CardRegistrationStatusSuccess, 1, "QMV-B")},
       text("RegisterChartError"), kBannerDisplayError, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    fake.setReply("clearCache:", QByteArray());
    CardInfo card;
    card.qmvEncodedString = code;
    card.name = name;
    AddVesselWizardViewController* w = wizard({.cardInfo = card});
    accountAdded(w);
    ASSERT_EQ(cardRequests.size(), 1);
    EXPECT_EQ(cardRequests.first(), (std::pair{kGuid, QStringList{code}}));
    cardDone(c.answer);
    EXPECT_EQ(fake.count("clearCache:"), c.cacheClears);
    EXPECT_EQ(bannerText(), c.banner);
    EXPECT_EQ(bannerLook(), c.look);
    ASSERT_EQ(toAccount.posted.size(), 1);
    EXPECT_TRUE(shownLists.isEmpty()) << "the dialog comes half a second later";
    if (!c.dialog) {
      settle();  // an answer without a dialog starts no timer
      EXPECT_TRUE(shownLists.isEmpty());
      continue;
    }
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !shownLists.isEmpty(); }));
    settle();
    ASSERT_EQ(shownLists.size(), 1);
    EXPECT_EQ(shownLists.first().header, text("MarineRegistrationFailedHeader"));
    EXPECT_EQ(shownLists.first().body, text(c.dialog->first));
    EXPECT_EQ(shownLists.first().models, QStringList{name});
    EXPECT_EQ(shownLists.first().contactUs, c.dialog->second);
  }
}

// ---- Drawn for the reviewer

TEST_F(VesselTest, Snapshots) {
  window()->show();
  auto* account =
      new MarineAccountViewController(fake, QStringLiteral("Seabright 9200"), data, PendingItem::sharedInstance());
  show(account);
  EXPECT_FALSE(snapshot(QStringLiteral("add-vessel-account")).isEmpty());
  stack.setViewControllers({});
  data->selectedCountry = WlcCountry{QStringLiteral("Norway"), QString()};
  auto* settings = new MarineSettingsViewController(data, web.lookup());
  show(settings);
  web.answer(countries());
  settings->nameEntry()->nameField()->setText(QStringLiteral("Tern"));
  EXPECT_FALSE(snapshot(QStringLiteral("add-vessel-settings")).isEmpty());
  stack.setViewControllers({});
  PendingItem::sharedInstance().reset();
  wizard({.deviceInfo = plotter()});
  EXPECT_FALSE(snapshot(QStringLiteral("add-vessel-wizard")).isEmpty());
}

}  // namespace
