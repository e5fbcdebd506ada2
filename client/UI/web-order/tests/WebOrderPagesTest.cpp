// The device choice of an order placed on the maker's website against the web-service
// simulator (order, auto-login, ticket, customer and compatible products) over the fake
// service: the list, the error exits, Continue with its question, registration and follow-up
// pages, and the chart path with the marine account. The page is drawn for the reviewer with
// the sample devices.

#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/TicketExchanger.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/web-order/SelectDeviceViewController.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ShownTexts.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/consent/ConsentRecords.h"
#include "core/consent/ConsentUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"
#include "tools/devices/SampleNavigator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The add-device window as the test ends it: the device it found or the failure it met.
class FoundWindow : public QDialog, public DeviceFoundWindow {
 public:
  explicit FoundWindow(QWidget* parent) : QDialog(parent) {}
  const std::optional<ClientDevice>& compatibleDevice() const override { return device; }
  const std::optional<Error>& error() const override { return failure; }
  std::optional<ClientDevice> device;
  std::optional<Error> failure;
};

constexpr double kTimeScale = 0.02;
const QString kOrder = QStringLiteral("W0042137");
const QString kPart = QStringLiteral("010-SC100-00");
const QString kOrderPath = QStringLiteral("/Lorvan/ProtobufApi/shop/orders/W0042137/de-DE");
const QString kRegisterPath = QStringLiteral("/Lorvan/ProtobufApi/UnitService/RegisterContactForUnit");
// The simulator's customer of every ticket.
const QString kCustomerGuid = QStringLiteral("C0FFEE00-1234-4321-8888-000000000001");
const QString kCustomerEmail = QStringLiteral("rider@example.com");

QString compatiblePath(quint32 unit) {
  return QStringLiteral("/lorvan/protobufapi/products/%1/units/%2/de-DE/").arg(kPart).arg(unit);
}

QString deviceImage() {
  return ostrel::test::binaryDir() + QStringLiteral("/share/dodoze-ostrel/DeviceImages/DefaultGraphics_Auto.png");
}

ClientDevice device(quint32 unit, const QString& name, bool connected, const QString& email = {}, bool kinexa = false) {
  ClientDevice::Fields f;
  f.imagePath = deviceImage();
  f.unitID = unit;
  f.model = name;
  f.name = name;
  f.serialNumber = QStringLiteral("5QA%1").arg(unit % 1000000, 6, 10, QLatin1Char('0'));
  f.connected = connected;
  f.registrationEmail = email;
  f.isSupportedByKinexa = kinexa;
  f.isSupportedByKinexaSet = true;
  f.capabilities = Capabilities(2, false, 0);
  return ClientDevice(f);
}

ClientDeviceInfo detected(quint32 unit, const QString& model, bool kinexaKnown) {
  ClientDevice::Fields f;
  f.unitID = unit;
  f.model = model;
  f.connected = true;
  f.imagePath = deviceImage();
  f.isSupportedByKinexaSet = kinexaKnown;
  f.capabilities = Capabilities(2, false, 0);
  return ClientDeviceInfo::fromDeviceInfo(ClientDevice(f), 0, true);
}

QByteArray order(const QString& status, const QJsonArray& products) {
  return QJsonDocument(QJsonObject{{"OrderStatus", status}, {"ProductDetails", products}})
      .toJson(QJsonDocument::Compact);
}

QJsonObject product(const QString& part, int type, const QString& name = QStringLiteral("Safety Cameras Europe")) {
  return QJsonObject{
      {"Name", name}, {"PartNumber", part}, {"Description", "Fixed and mobile cameras"}, {"ProductType", type}};
}

class WebOrderTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    client_settings::registerDefaultSettings();
    fake.setListening(true);
    fake.setupConnection();
    previousOpener = web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
    saved = PageFactory::makers();
    observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kNavigateToDeviceNotification),
        [this](const platform::Notification& n) { navigations << n.object.toMap(); }));
    observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kNavigateToAccountNotification),
        [this](const platform::Notification& n) { navigations << n.object.toMap(); }));
    root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceHubViewController"));
    nav.setViewControllers({root}, false);
    nav.view()->resize(900, 640);
    nav.view()->show();
  }
  void TearDown() override {
    observers.clear();
    PageFactory::setMakers(saved);
    web_links::setOpener(previousOpener);
    webtest::SimulatorTest::TearDown();
  }
  // The managed devices and one new, fully known device.
  void serviceDevices() {
    fake.replyList("getDevices", QList<ClientDevice>{device(sample_navigator::kUnitId, sample_navigator::kModel, true),
                                                     device(3900000011u, QStringLiteral("Drive 52"), false),
                                                     device(3900000012u, QStringLiteral("Alto 5"), true),
                                                     device(3900000013u, QStringLiteral("Camper 790"), true)});
    fake.replyList("getNewDevices", QList<ClientDeviceInfo>{detected(3900000020u, QStringLiteral("Beacon 7"), true),
                                                            detected(3900000021u, QStringLiteral("Unsure 2"), false)});
    fake.replyOptional("getFullDevice:",
                       std::optional<ClientDevice>(device(3900000020u, QStringLiteral("Beacon 7"), true)));
    // The camper van's unit does not take the product.
    script(QStringLiteral("GET"), compatiblePath(3900000013u), 200, R"({"Products": []})");
  }
  SelectDeviceViewController* open(const QString& status = QStringLiteral("complete"), int type = 4,
                                   bool scriptOrder = true) {
    if (scriptOrder) script(QStringLiteral("GET"), kOrderPath, 200, order(status, {product(kPart, type)}));
    WebPurchaseInfo info{QStringLiteral("LT-5511"), kOrder, kPart, QStringLiteral("de-DE"),
                         simulator->url("/shop/return")};
    page = new SelectDeviceViewController(info, PageContext{&nav, &bar}, fake, OAuthUtil::sharedInstance());
    nav.pushViewController(page, false);
    return page;
  }
  bool loaded() {
    return QTest::qWaitFor([this] { return !page || !page->loading(); }, 15000);
  }
  bool backAtRoot() {
    return QTest::qWaitFor([this] { return nav.topViewController() == root; }, 15000);
  }
  QStringList names() const {
    QStringList out;
    for (const auto& model : page->deviceModels()) out << model->displayName();
    return out;
  }
  QString bannerText() const {
    return bar.currentNotification() ? bar.currentNotification()->displayText() : QString();
  }
  int sentTo(const QString& path) const {
    int n = 0;
    for (const auto& r : received()) n += r.path == path ? 1 : 0;
    return n;
  }

  ostrel::uitest::UiTestEnvironment env{kTimeScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  NavigationController nav{QRect(0, 0, 900, 640)};
  QWidget* root = nullptr;
  QPointer<SelectDeviceViewController> page;
  QList<QUrl> opened;
  QList<QVariantMap> navigations;
  std::vector<platform::NotificationObserver> observers;
  web_links::Opener previousOpener;
  PageFactory::Makers saved;
};

TEST_F(WebOrderTest, ListsTheQualifyingDevicesConnectedFirst) {
  serviceDevices();
  open();
  // The navigation bar collapses on the page.
  EXPECT_EQ(nav_bar_aware::wish(page, NavBarPart::kHidden), std::optional<bool>(true));
  EXPECT_TRUE(page->loading());
  ASSERT_TRUE(loaded());
  // Connected by name (a new, fully known device among them), then the one not connected; the
  // camper van does not take the product, and a new device whose fitness support is unknown is
  // not offered.
  EXPECT_EQ(names(), (QStringList{"Alto 5", "Beacon 7", "Pavlin 760", "Drive 52"}));
  ASSERT_TRUE(page->selectedDevice());
  EXPECT_EQ(page->selectedDevice()->displayName(), QStringLiteral("Alto 5"));
  EXPECT_EQ(page->accountInfo()->email, kCustomerEmail);
  EXPECT_EQ(page->accountInfo()->customerGuid, kCustomerGuid);
  EXPECT_EQ(page->numberOfRows(), 5);
  EXPECT_EQ(page->cellIdentifierOfRow(0), QStringLiteral("DeviceCell"));
  EXPECT_EQ(page->cellIdentifierOfRow(4), QStringLiteral("AddADeviceCell"));
  EXPECT_EQ(page->heightOfRow(0), SelectDeviceViewController::kDeviceRowHeight);
  EXPECT_EQ(page->heightOfRow(4), SelectDeviceViewController::kOtherRowHeight);
  EXPECT_TRUE(page->continueButton()->isEnabled());
  EXPECT_EQ(bannerText(), fillText(QStringLiteral("PurchasedContent"), {QStringLiteral("Safety Cameras Europe")}));
  EXPECT_EQ(shown_texts::faults(nav.view()), QStringList());
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(nav.view(), QStringLiteral("SelectDeviceViewController")).isEmpty());

  page->deviceSelected(2);
  EXPECT_EQ(page->selectedDevice()->displayName(), QStringLiteral("Pavlin 760"));
  EXPECT_FALSE(page->deviceModels().at(0)->selected());
  // The chosen device goes away: the first row is chosen; another one goes without a change.
  fake.fire([](IPCClientListener& l) { l.newDeviceDisconnected(detected(sample_navigator::kUnitId, {}, true)); });
  EXPECT_EQ(page->selectedDevice()->displayName(), QStringLiteral("Alto 5"));
  fake.fire([](IPCClientListener& l) { l.newDeviceDisconnected(detected(3900000011u, {}, true)); });
  EXPECT_EQ(names(), (QStringList{"Alto 5", "Beacon 7"}));
  EXPECT_EQ(page->selectedDevice()->displayName(), QStringLiteral("Alto 5"));
}

TEST_F(WebOrderTest, WithoutQualifyingDevicesTheListOffersToAddOne) {
  fake.replyList("getDevices", QList<ClientDevice>{device(3900000013u, QStringLiteral("Camper 790"), true)});
  script(QStringLiteral("GET"), compatiblePath(3900000013u), 200, R"({"Products": []})");
  open();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(page->numberOfRows(), 2);
  EXPECT_EQ(page->cellIdentifierOfRow(0), QStringLiteral("NoCompatibleDevicesCell"));
  EXPECT_EQ(page->cellIdentifierOfRow(1), QStringLiteral("AddADeviceCell"));
  EXPECT_FALSE(page->selectedDevice());
  EXPECT_FALSE(page->continueButton()->isEnabled()) << "Continue needs a listed device";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(nav.view(), QStringLiteral("SelectDeviceViewController-none")).isEmpty());

  // The add-device window: a device is listed first and chosen; a failure ends the page.
  ClientDevice added = device(3900000030u, QStringLiteral("Zenith 3"), true);
  QVariantMap asked;
  ostrel::uitest::standInWindow(QString::fromLatin1(kAddDeviceWindow), [&](QWidget* parent, const QVariantMap& a) {
    asked = a;
    auto* window = new FoundWindow(parent);
    window->device = added;
    return window;
  });
  page->addButtonPressed();
  const auto order = doors::argumentsOf<doors::AddDeviceWindow>(asked).purchaseInfo;
  ASSERT_TRUE(order);
  EXPECT_EQ(order->orderId, kOrder);
  EXPECT_EQ(names(), QStringList{"Zenith 3"});
  EXPECT_EQ(page->selectedDevice()->displayName(), QStringLiteral("Zenith 3"));
  EXPECT_TRUE(page->continueButton()->isEnabled());
  ostrel::uitest::standInWindow(QString::fromLatin1(kAddDeviceWindow),
                                [](QWidget* parent, const QVariantMap&) { return new QDialog(parent); });
  page->addButtonPressed();
  EXPECT_EQ(names(), QStringList{"Zenith 3"}) << "a closed window changes nothing";
  ostrel::uitest::standInWindow(QString::fromLatin1(kAddDeviceWindow), [](QWidget* parent, const QVariantMap&) {
    auto* window = new FoundWindow(parent);
    window->failure = serverRequestError(kServerRequestUnreadableResponseError, "no device");
    return window;
  });
  page->addButtonPressed();
  ASSERT_TRUE(backAtRoot());
  EXPECT_EQ(bannerText(), localizedString(QStringLiteral("ServerError")));
}

TEST_F(WebOrderTest, FailuresEndThePage) {
  const struct {
    const char* name;
    QString path;
    int status;
    QByteArray body;
    bool orderProblem;  // else the server-error banner
  } cases[] = {
      {"order query fails", kOrderPath, 500, {}, false},
      {"auto-login fails", QStringLiteral("/sso/login"), 500, {}, false},
      {"customer query fails",
       QStringLiteral("/customerBusinessServices/rest/DodozeCustomer/customers/") + kCustomerGuid + "/",
       500,
       {},
       false},
      // The first product of the ordered part number is not downloadable content, though a later one is.
      {"type 5", kOrderPath, 200, order(QStringLiteral("complete"), {product(kPart, 5), product(kPart, 4)}), true},
      {"no product", kOrderPath, 200, order(QStringLiteral("complete"), {product(QStringLiteral("010-OTHER"), 4)}),
       true},
      {"cancelled", kOrderPath, 200, order(QStringLiteral("canceled"), {product(kPart, 4)}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripted answer is the one for its path; another path's case gets a good order.
    script(QStringLiteral("GET"), c.path, c.status, c.body);
    const qsizetype alerts = dialogs.alerts().size();
    dialogs.answerAlerts({1});  // Contact us
    open(QStringLiteral("complete"), 4, c.path != kOrderPath);
    ASSERT_TRUE(backAtRoot());
    if (c.orderProblem) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() > alerts; }, 5000));
      EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("OrderProblem"));
      EXPECT_EQ(opened.size(), 1) << "the support page";
      opened.clear();
    } else {
      EXPECT_EQ(bannerText(), localizedString(QStringLiteral("ServerError")));
      ASSERT_TRUE(ostrel::uitest::timersDueWithin(0.5));  // an order problem's alert waits that long
      EXPECT_EQ(dialogs.alerts().size(), alerts);
    }
    bar.dismissAllGlobalNotifications();
  }
}

// A window deletes its views in the order it made them: the banner bar, made first, goes before
// the page that posted a banner on it, and the page then leaves the bar alone.
TEST_F(WebOrderTest, APageOutlivingTheWindowsBannerBarLeavesItAlone) {
  serviceDevices();
  auto* windowBar = new ostrel::uitest::ProgramBannerBar;
  WebPurchaseInfo info{QStringLiteral("LT-5511"), kOrder, kPart, QStringLiteral("de-DE"),
                       simulator->url("/shop/return")};
  script(QStringLiteral("GET"), kOrderPath, 200, order(QStringLiteral("complete"), {product(kPart, 4)}));
  QPointer<SelectDeviceViewController> outliving =
      new SelectDeviceViewController(info, PageContext{&nav, windowBar}, fake, OAuthUtil::sharedInstance());
  nav.pushViewController(outliving, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !outliving->loading(); }, 15000));
  ASSERT_TRUE(windowBar->currentNotification()) << "the page's banner";
  delete windowBar;
  nav.setViewControllers({root}, false);
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(outliving.isNull());
}

TEST_F(WebOrderTest, ACancelledOrderInOtherCaseIsNotCancelled) {
  serviceDevices();
  open(QStringLiteral("Canceled"));
  ASSERT_TRUE(loaded());
  EXPECT_EQ(nav.topViewController(), page.data());
  EXPECT_EQ(page->deviceModels().size(), 4);
}

TEST_F(WebOrderTest, ContinueAsksRegistersAndOpensTheManagementPage) {
  const struct {
    const char* name;
    QString email;  // the device's registration e-mail
    QString status;
    bool registers;
    const char* dialog;  // empty: none
  } cases[] = {
      {"same e-mail in other case", QStringLiteral("Rider@Example.COM"), QStringLiteral("PENDING"), false,
       "OrderProcessingSentence"},
      {"another e-mail", QStringLiteral("old@example.com"), QStringLiteral("complete"), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    navigations.clear();
    fake.clearCalls();
    fake.replyList("getDevices",
                   QList<ClientDevice>{device(sample_device::kUnitId, sample_device::kModel, true, c.email)});
    fake.replyList("getNewDevices", QList<ClientDeviceInfo>{});
    open(c.status);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(page->continueButton()->isEnabled());
    // Declined: nothing is registered or kept.
    dialogs.answerAlerts({1});
    page->continueBtnPressed();
    EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("WebOrderConfirmTitle"));
    EXPECT_TRUE(dialogs.alerts().last().informativeText.contains(kCustomerEmail));
    EXPECT_TRUE(dialogs.alerts().last().informativeText.contains(sample_device::kModel));
    EXPECT_FALSE(page->loading());
    const int registered = sentTo(kRegisterPath);
    dialogs.answerAlerts({0});
    page->continueBtnPressed();
    EXPECT_TRUE(page->loading());
    const qsizetype alerts = dialogs.alerts().size();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return nav.topViewController() != page.data() && nav.topViewController() != root; }, 15000));
    auto* manage = qobject_cast<PlaceholderPage*>(nav.topViewController());
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->name(), QStringLiteral("ManageDeviceViewController"));
    EXPECT_EQ(manage->arguments().value(QStringLiteral("partNumberNewItem")).toString(), kPart);
    EXPECT_EQ(sentTo(kRegisterPath) - registered, c.registers ? 1 : 0);
    EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), 1);
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations.first().value(QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey)).toUInt(),
              sample_device::kUnitId);
    const auto kept =
        OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(sample_device::kUnitId), nullptr);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->customerId(), kCustomerGuid);
    if (*c.dialog) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() > alerts; }, 10000));
      EXPECT_EQ(dialogs.alerts().last().messageKey, QString::fromLatin1(c.dialog));
    } else {
      // The steps after the registration come one after another, each at most 0.35 s after the
      // one before: four rounds of their timers have run every one.
      for (int step = 0; step < 4; ++step) ASSERT_TRUE(ostrel::uitest::timersDueWithin(0.35));
      EXPECT_EQ(dialogs.alerts().size(), alerts);
    }
    nav.setViewControllers({root}, false);
  }
}

TEST_F(WebOrderTest, AFitnessDeviceWithoutASignInTicketShowsTheRegistrationError) {
  fake.replyList("getDevices", QList<ClientDevice>{device(sample_device::kUnitId, sample_device::kModel, true,
                                                          QStringLiteral("old@example.com"), true)});
  open();
  ASSERT_TRUE(loaded());
  // The signed-in sign-in page holds no ticket.
  script(QStringLiteral("GET"), QStringLiteral("/sso/login"), 200, "<html><body>Signed in</body></html>");
  page->continueBtnPressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 15000));
  EXPECT_EQ(nav.topViewController(), page.data());
  EXPECT_EQ(bannerText(), localizedString(QStringLiteral("HavingTroubleAddingDevice")));
  EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), 0);
}

// A keychain that refuses every write (the device's fitness-service token cannot be kept).
class RefusingKeychain final : public MemoryKeychain {
 public:
  bool write(const QString&, const QString&, const QByteArray&, const QString&, Error* error) override {
    Error::errorWithDomain(QString::fromLatin1(kKeychainErrorDomain), kKeychainParamError, QStringLiteral("refused"))
        .assignTo(error);
    return false;
  }
};

// A fitness device registers with the fitness service: the signed-in sign-in page carries a
// service ticket, and the exchange's end decides: registered goes on to the management page,
// the consents refused (a cancel) return to the list without a banner, a token the keychain
// refuses and a failed registration return to it with the registration error.
TEST_F(WebOrderTest, TheFitnessServiceRegistrationEndsByTheExchangesStatus) {
  const QString registerPath = QStringLiteral("/device-service/deviceregistration/device");
  const struct {
    const char* name;
    int status;
    bool refuseKeychain;
    int registrationStatus;  // 0: the simulator's own answer
    ConsentResult consents;
  } cases[] = {
      {"registered", kSsoCompletionSuccess, false, 0, kConsentResultGranted},
      {"consents refused", kSsoCompletionCancelled, false, 0, kConsentResultNotGranted},
      {"the keychain refuses the token", kSsoCompletionKeychainFailed, true, 0, kConsentResultGranted},
      {"the registration fails", kSsoCompletionFailedWithRetry, false, 500, kConsentResultGranted},
  };
  const std::shared_ptr<Keychain> keychain = OAuthUtil::sharedInstance().keychain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    bar.dismissAllGlobalNotifications();
    ClientDevice::Fields f =
        device(sample_device::kUnitId, sample_device::kModel, true, QStringLiteral("old@example.com"), true).fields();
    f.dodozeDeviceXML =
        QStringLiteral("<Device><Id>%1</Id><Model>%2</Model></Device>").arg(sample_device::kUnitId).arg(f.model);
    fake.replyList("getDevices", QList<ClientDevice>{ClientDevice(f)});
    fake.replyList("getNewDevices", QList<ClientDeviceInfo>{});
    open();
    ASSERT_TRUE(loaded());
    const int exchanged = sentTo(QStringLiteral("/oauth-service/oauth/preauthorized"));
    const int registrations = sentTo(registerPath);
    if (c.registrationStatus) script(QStringLiteral("POST"), registerPath, c.registrationStatus);
    if (c.refuseKeychain) OAuthUtil::sharedInstance().setKeychain(std::make_shared<RefusingKeychain>());
    dialogs.answerAlerts({0});
    page->continueBtnPressed();
    if (!c.refuseKeychain) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("checkConsents:") > 0; }, 15000));
      fake.fire([&](IPCClientListener& l) {
        l.checkConsentsComplete(CheckConsentsResponse{c.consents, sample_device::kUnitId}, std::nullopt);
      });
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page || nav.topViewController() != page.data() || !page->loading(); }, 15000));
    OAuthUtil::sharedInstance().setKeychain(keychain);
    // The ticket of the sign-in page went to the fitness service's exchange.
    EXPECT_EQ(sentTo(QStringLiteral("/oauth-service/oauth/preauthorized")) - exchanged, 1);
    const bool registered = c.status == kSsoCompletionSuccess;
    if (registered) {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return nav.topViewController() != page.data() && nav.topViewController() != root; }, 15000));
      auto* manage = qobject_cast<PlaceholderPage*>(nav.topViewController());
      ASSERT_NE(manage, nullptr);
      EXPECT_EQ(manage->name(), QStringLiteral("ManageDeviceViewController"));
      EXPECT_EQ(sentTo(registerPath) - registrations, 1);
      EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(sample_device::kUnitId, nullptr).has_value());
    } else {
      EXPECT_EQ(nav.topViewController(), page.data());
      EXPECT_FALSE(page->loading());
      EXPECT_EQ(bannerText() == localizedString(QStringLiteral("HavingTroubleAddingDevice")),
                c.status != kSsoCompletionCancelled);
    }
    EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), registered ? 1 : 0);
    nav.setViewControllers({root}, false);
    OAuthUtil::sharedInstance().deleteInfoForDevice(sample_device::kUnitId, nullptr);
  }
}

TEST_F(WebOrderTest, TheServiceTicketOfTheSignInPage) {
  const struct {
    const char* page;
    const char* ticket;  // empty: none
  } cases[] = {
      {"var x = 1;\n  serviceTicket: 'ST-12345-abc'\n", "ST-12345-abc"},
      {"SERVICETICKET: 'ST-9'", "ST-9"},
      {"serviceTicket: 'ST-1', other: 'x'\nnext: 'y'", "ST-1', other: 'x"},
      {"serviceTicket: ''", ""},
      {"serviceTicket: \"ST-2\"", ""},
      {"<html>signed in</html>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const auto ticket = SelectDeviceViewController::serviceTicketInPage(QString::fromLatin1(c.page));
    if (*c.ticket) EXPECT_EQ(ticket, std::optional<QString>(QString::fromLatin1(c.ticket)));
    else EXPECT_FALSE(ticket.has_value());
  }
}

TEST_F(WebOrderTest, AChartOrderAddsTheMarineAccountAndOpensItsCharts) {
  open(QStringLiteral("complete"), 6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("getAccount:") == 1; }, 15000));
  EXPECT_EQ(fake.sentRecords<GetAccountRequest>("getAccount:").first().customerGuid, kCustomerGuid);
  EXPECT_EQ(fake.count("getDevices"), 0) << "no device list for charts";
  // Another customer's answer is not this order's.
  fake.fire([](IPCClientListener& l) {
    l.getAccountComplete(GetAccountResponse{Account(QStringLiteral("other-guid"), QStringLiteral("x@example.com"))});
  });
  EXPECT_EQ(fake.count("addAccount:"), 0);
  dialogs.answerAlerts({0});
  fake.fire([](IPCClientListener& l) { l.getAccountComplete(std::nullopt); });
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("WebOrderConfirmTitle"));
  ASSERT_EQ(fake.count("addAccount:"), 1);
  const Account account = fake.sentRecords<AddAccountRequest>("addAccount:").first().account;
  EXPECT_EQ(account.customerGuid(), kCustomerGuid);
  EXPECT_EQ(account.email(), kCustomerEmail);
  EXPECT_EQ(account.vesselName(), std::optional<QString>(localizedString(QStringLiteral("Vessel"))));
  fake.fire([&](IPCClientListener& l) { l.addAccountComplete(AddAccountResponse{account}); });
  EXPECT_TRUE(page->addedVesselIsNew());
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveServicesInfoForKey(kCustomerGuid, nullptr).has_value());
  const qsizetype alerts = dialogs.alerts().size();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() > alerts; }, 15000));
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("ReadyToDownloadHeader"));
  ASSERT_EQ(navigations.size(), 1);
  EXPECT_EQ(navigations.first().value(QString::fromLatin1(kNavigateToAccountNotificationAccountKey)).toString(),
            kCustomerGuid);
  auto* charts = qobject_cast<PlaceholderPage*>(nav.topViewController());
  ASSERT_NE(charts, nullptr);
  EXPECT_EQ(charts->name(), QStringLiteral("ChartsViewController"));
  EXPECT_EQ(charts->arguments().value(QStringLiteral("newPartNumbers")).toStringList(), QStringList{kPart});
}

TEST_F(WebOrderTest, AChartOrderWhoseAccountCannotBeAddedEnds) {
  open(QStringLiteral("pending"), 6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("getAccount:") == 1; }, 15000));
  dialogs.answerAlerts({0});
  fake.fire([](IPCClientListener& l) { l.getAccountComplete(std::nullopt); });
  fake.fire([](IPCClientListener& l) { l.addAccountComplete(std::nullopt); });
  ASSERT_TRUE(backAtRoot());
  EXPECT_EQ(bannerText(), localizedString(QStringLiteral("ServerError")));
}

}  // namespace
