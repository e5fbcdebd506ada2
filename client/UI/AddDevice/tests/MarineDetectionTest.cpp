// The marine side of the device search over the fake service: the product list window (rows
// grouped by model, chart rows, the contact button), the marine provider's pending and shown
// devices (late answers after a detach add nothing), the sign-in freshness rule, and how the
// marine device and vessel rows sort registration answers into banners, windows and the move to
// the account page; drawn for the reviewer.

#include "UtilLib/DateAdditions.h"
#include "client/UI/AddDevice/Marine/DDMarineViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineViewProvider.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineRegistration.h"
#include "client/UI/AddDevice/Marine/MarineRegistrationFailedViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Util/WebLinks.h"
#include "client/tests/support/StoreSheetStandIn.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace adddevicetest;

namespace {

constexpr quint32 kPlotter = 3900001;
const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-00000000B002");

// A row on a page of its own, as the search's list shows it.
QWidget* rowPage(DetectedItemViewController* row) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->addWidget(row);
  layout->addStretch(1);
  return page;
}

ClientDeviceInfo plotter(QList<quint32> network = {}, QStringList codes = {}, bool image = true) {
  ClientDevice::Fields f = device({.unit = kPlotter,
                                   .model = QStringLiteral("Seabright 9200"),
                                   .name = QStringLiteral("Seabright 9200"),
                                   .segment = 7,
                                   .image = image})
                               .fields();
  if (!network.isEmpty() || !codes.isEmpty()) {
    QList<qint64> units;
    for (quint32 unit : network) units << unit;
    f.deviceNetwork = DeviceNetwork(units, codes);
  }
  const ClientDevice d(f);
  return ClientDeviceInfo::fromDeviceInfo(d, d.mountType(), true);
}

QByteArray pictureBytes(QColor colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

NetworkDeviceInfo networkDevice(quint32 unit, const char* model, QByteArray picture = {}) {
  return NetworkDeviceInfo(unit, QString::fromLatin1(model), std::move(picture));
}

QmvProduct product(const char* code, const char* name, const char* segment = "", quint32 unit = 0) {
  return QmvProduct(unit, QString::fromLatin1(name), QStringLiteral("https://static.example.com/%1.png").arg(code),
                    QString::fromLatin1(segment), QString::fromLatin1(code));
}

CardRegistration cardRegistration(quint64 status, const char* code) {
  return CardRegistration(status, 0, QString::fromLatin1(code));
}

class MarineTest : public Fixture, public DDViewProviderDelegate {
 protected:
  MarineTest() {
    previousFetcher = marine_registration::imageFetcher();
    marine_registration::imageFetcher() = [this](const QUrl& url, std::function<void(const QImage&)> done) {
      fetches << std::pair{url, std::move(done)};
    };
    recordWindows();
  }
  ~MarineTest() override {
    marine_registration::imageFetcher() = previousFetcher;
    qDeleteAll(rows);
  }

  // DDViewProviderDelegate
  void connectedDevicesChanged(DetectedItemViewController* view, std::optional<DetectedItemId> removed) override {
    if (view) rows << view;
    if (removed) removedIds << *removed;
  }
  void progressChanged(bool adding) override { progress << adding; }

  MarineRowContext context() { return {&stack, &banners, this, &fake, nullptr, nullptr}; }

  // The signed-in marine account, its store sign-in received `age` seconds ago (none: no record).
  void signIn(std::optional<double> age) {
    ActiveItem::sharedInstance().setAccount(
        std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com")));
    if (!age) return;
    ServicesOAuthInfo tokens;
    tokens.setAccessToken(QStringLiteral("store-token"));
    tokens.setTokenType(QStringLiteral("Bearer"));
    tokens.setLastLoginTime(timeIntervalSinceReferenceDate() - *age);
    tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 7200);
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(tokens, kGuid, nullptr));
  }

  // The windows run (the list and the alert): name, header or message, body, rows, contact-us.
  struct Shown {
    QString name, header, body;
    QStringList rows;
    bool contactUs = false;
  };
  void recordWindows() {
    dialogs.setOnModal([this](QDialog& dialog) {
      if (auto* list = qobject_cast<MarineDeviceListWindowController*>(&dialog)) {
        shown << Shown{dialog.objectName(), list->header(), list->body(), list->models(),
                       list->displayContactUsButton()};
      } else if (auto* alert = qobject_cast<MarineRegistrationFailedAlert*>(&dialog)) {
        QStringList models;
        for (const MarineDeviceAccessoryItem& item : alert->accessory()->unregisteredMarineDevices())
          models << item.deviceModel() + QLatin1Char(' ') + item.unitIdFormat();
        shown << Shown{dialog.objectName(), text(alert->messageKey().toLatin1()),
                       text(alert->informativeKey().toLatin1()), models, true};
      }
    });
  }
  // The store sign-in sheet: ended signed in (1) or cancelled (0); its locked e-mail is kept.
  void signInSheetEnds(int code) {
    dialogs.setOnSheet([this, code](QDialog* sheet) {
      auto* store = dynamic_cast<StoreSheetStandIn*>(sheet);
      ASSERT_NE(store, nullptr);
      lockedEmails << store->arguments().value(QStringLiteral("lockedEmail")).toString();
      if (code == 1) store->signIn(kGuid, QStringLiteral("skipper@example.com"));
      QTimer::singleShot(0, sheet, [sheet, code] { sheet->done(code); });
    });
  }
  // The registration status the account page was given (-1: the key was absent).
  int statusOf(const platform::Notification& n) const {
    const QVariantMap info = n.object.toMap();
    EXPECT_EQ(info.value(QString::fromLatin1(kNavigateToAccountNotificationAccountKey)).toString(), kGuid);
    const QString key = QString::fromLatin1(kMarineDeviceRegistrationStatusKey);
    return info.contains(key) ? info.value(key).toInt() : -1;
  }
  void startCase() {
    banners.dismissAllGlobalNotifications();
    toAccount.posted.clear();
    shown.clear();
    progress.clear();
    fake.clearCalls();
    stack.finishAnimation();
    rowPages.clear();
  }
  // A row shown as the search's list shows it, deleted at the next case.
  template <class Row>
  Row* showRow(Row* row) {
    auto* page = rowPage(row);
    rowPages.emplace_back(page);
    page->resize(900, 200);
    page->show();
    settle();
    return row;
  }

  marine_registration::ImageFetcher previousFetcher;
  QList<std::pair<QUrl, std::function<void(const QImage&)>>> fetches;
  QList<DetectedItemViewController*> rows;
  std::vector<std::unique_ptr<QWidget>> rowPages;
  QList<DetectedItemId> removedIds;
  QList<bool> progress;
  QList<Shown> shown;
  StoreSheetStandIn::Registration storeSheets;
  QStringList lockedEmails;
  PostedNotifications toAccount{kNavigateToAccountNotification};
};

// ---- The product list window

TEST_F(MarineTest, ProductListGroupsDevicesByModelThenListsCharts) {
  const QList<NetworkDeviceInfo> devices{networkDevice(3000000000u, "Seabright 9200", pictureBytes(Qt::darkBlue)),
                                         networkDevice(3900002, "Gannet Radar 4"),
                                         networkDevice(3900003, "Seabright 9200", pictureBytes(Qt::red)),
                                         networkDevice(3900004, "Seabright 9200")};
  const QList<NetworkChartInfo> charts{
      NetworkChartInfo(product("QMVA", "Lantern Coast Chart"), pictureBytes(Qt::darkGreen)),
      NetworkChartInfo(product("QMVB", "Skerry Sound Chart"), QByteArray())};
  MarineDeviceListWindowController window(text("ProductsFound"), text("HeresWhatWeFound"), devices, charts, false);
  EXPECT_EQ(window.models(),
            (QStringList{"Seabright 9200", "Gannet Radar 4", "Lantern Coast Chart", "Skerry Sound Chart"}));
  const auto& rows = window.deviceModels();
  ASSERT_EQ(rows.size(), 4);
  // A model's row lists its units in the order given, as unsigned digits, with its first picture.
  ASSERT_TRUE(rows[0]->unitIds());
  EXPECT_EQ(*rows[0]->unitIds(), (QStringList{"Unit ID: 3000000000", "Unit ID: 3900003", "Unit ID: 3900004"}));
  EXPECT_EQ(rows[0]->image().pixelColor(4, 4), QColor(Qt::darkBlue));
  EXPECT_EQ(rows[1]->numberOfRows(), 1);
  // Chart rows show no unit ids; one without a picture shows the chart icon.
  EXPECT_FALSE(rows[2]->unitIds());
  rows[2]->addUnitId(5);
  EXPECT_FALSE(rows[2]->unitIds()) << "a row without unit ids takes none";
  EXPECT_FALSE(rows[3]->image().isNull());
  EXPECT_FALSE(window.contactUsButton()->isVisibleTo(&window));
  window.show();
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("marine-product-list-seabright"));

  // The contact button opens the support page and leaves the window open; OK ends it with 1.
  MarineDeviceListWindowController failed(text("MarineRegistrationFailedHeader"),
                                          text("ContactCustomerCareForMoreInfo"), QList<NetworkDeviceInfo>{},
                                          QList<NetworkChartInfo>{}, true);
  EXPECT_TRUE(failed.models().isEmpty());
  EXPECT_TRUE(failed.contactUsButton()->isVisibleTo(&failed));
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  failed.show();
  failed.contactUsButton()->click();
  web_links::setOpener(previous);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
  EXPECT_TRUE(failed.isVisible());
  failed.okButton()->click();
  EXPECT_EQ(failed.result(), MarineDeviceListWindowController::kOkCode);
}

// ---- The provider

TEST_F(MarineTest, ProviderShowsLoneDevicesAtOnceAndVesselsOnceTheirNetworkIsKnown) {
  auto provider = DDViewProvider::make<DDMarineViewProvider>(DDViewProviderContext{this, &fake, &stack, &banners});
  // Not marine, or marine without a picture: nothing.
  fire([](IPCClientListener& l) { l.newDeviceConnected(info({.unit = 12, .segment = 5})); });
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({}, {}, false)); });
  EXPECT_TRUE(rows.isEmpty());
  // A lone device: its row at once, and once only.
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter()); });
  fire([](IPCClientListener& l) { l.newDeviceUpdated(plotter(), 1); });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->objectName(), "DDMarineViewController");
  fire([](IPCClientListener& l) { l.newDeviceDisconnected(plotter()); });
  EXPECT_EQ(removedIds, QList<DetectedItemId>{kPlotter});
  qDeleteAll(rows);
  rows.clear();

  // A device with network units: pending until the service names them.
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({3900002})); });
  EXPECT_TRUE(rows.isEmpty());
  EXPECT_EQ(provider->pendingNetworkDevices(), QList<quint32>{kPlotter});
  ASSERT_EQ(fake.count("getNetworkDeviceInfosFromServer:networkUnitIds:"), 1);
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({3900002})); });
  EXPECT_EQ(fake.count("getNetworkDeviceInfosFromServer:networkUnitIds:"), 1) << "asked once while pending";
  fire([](IPCClientListener& l) {
    l.getNetworkDeviceInfosFromServerComplete(kPlotter, {QVariant::fromValue(networkDevice(3900002, "Gannet Radar 4")),
                                                         QVariant::fromValue(networkDevice(kPlotter, "server name"))});
  });
  ASSERT_EQ(rows.size(), 1);
  auto* vessel = qobject_cast<DDVesselViewController*>(rows[0]);
  ASSERT_TRUE(vessel);
  EXPECT_EQ(vessel->networkDeviceInfos().keys(), (QList<quint32>{kPlotter, 3900002}));
  EXPECT_EQ(vessel->networkDeviceInfos().value(kPlotter).model(), "Seabright 9200") << "the found device itself";
  EXPECT_TRUE(provider->pendingNetworkDevices().isEmpty());

  // Detached while pending: the late answer makes no row; the next report is taken again.
  provider->resetUnmanagedItems();
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({3900002})); });
  fire([](IPCClientListener& l) { l.newDeviceDisconnected(plotter({3900002})); });
  fire([](IPCClientListener& l) { l.getNetworkDeviceInfosFromServerComplete(kPlotter, {}); });
  EXPECT_EQ(rows.size(), 1);
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({3900002})); });
  EXPECT_EQ(provider->pendingNetworkDevices(), QList<quint32>{kPlotter});
}

TEST_F(MarineTest, ProviderLooksUpChartCodesAndWaitsForEveryPicture) {
  auto provider = DDViewProvider::make<DDMarineViewProvider>(DDViewProviderContext{this, &fake, &stack, &banners});
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({}, {"QMVA", "QMVB", "QMVR"})); });
  const QList<QmvProductsRequest> asked = fake.sentRecords<QmvProductsRequest>("getQmvProducts:");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].qmvEncodedStrings(), (QStringList{"QMVA", "QMVB", "QMVR"}));
  EXPECT_EQ(asked[0].requestIdentifier(), QString::number(kPlotter));
  // Another asker's answer is not the device's.
  fire([](IPCClientListener& l) {
    l.getQmvProductsComplete(QmvProductsResponse({product("QMVA", "x")}), QStringLiteral("QMVA"), std::nullopt);
  });
  EXPECT_TRUE(fetches.isEmpty());
  // Two charts (their pictures read) and a radar (its unit joins the network look-up).
  fire([](IPCClientListener& l) {
    l.getQmvProductsComplete(QmvProductsResponse({product("QMVA", "Lantern Coast Chart"),
                                                  product("QMVR", "Gannet Radar 4", "marine", 3900002),
                                                  product("QMVB", "Skerry Sound Chart")}),
                             QString::number(kPlotter), std::nullopt);
  });
  ASSERT_EQ(fetches.size(), 2);
  EXPECT_EQ(fetches[0].first, QUrl("https://static.example.com/QMVA.png"));
  fetches[1].second(QImage());  // the second picture fails
  EXPECT_EQ(fake.count("getNetworkDeviceInfosFromServer:networkUnitIds:"), 0) << "until every picture is in";
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(Qt::darkGreen);
  fetches[0].second(picture);
  ASSERT_EQ(fake.count("getNetworkDeviceInfosFromServer:networkUnitIds:"), 1);
  fire([](IPCClientListener& l) {
    l.getNetworkDeviceInfosFromServerComplete(kPlotter,
                                              {QVariant::fromValue(networkDevice(3900002, "Gannet Radar 4"))});
  });
  ASSERT_EQ(rows.size(), 1);
  auto* vessel = qobject_cast<DDVesselViewController*>(rows[0]);
  ASSERT_TRUE(vessel);
  EXPECT_EQ(vessel->networkCharts().keys(), (QStringList{"QMVA", "QMVB"}));
  EXPECT_FALSE(vessel->networkCharts().value("QMVA").imageData().isEmpty());
  EXPECT_TRUE(vessel->networkCharts().value("QMVB").imageData().isEmpty());

  // Codes whose products name nothing, and no network units: a vessel of the device alone.
  qDeleteAll(rows);
  rows.clear();
  provider->resetUnmanagedItems();
  fire([](IPCClientListener& l) { l.newDeviceConnected(plotter({}, {"QMVZ"})); });
  fire([](IPCClientListener& l) { l.getQmvProductsComplete(std::nullopt, QString::number(kPlotter), std::nullopt); });
  ASSERT_EQ(rows.size(), 1);
  vessel = qobject_cast<DDVesselViewController*>(rows[0]);
  ASSERT_TRUE(vessel);
  EXPECT_EQ(vessel->networkDeviceInfos().keys(), QList<quint32>{kPlotter});
  EXPECT_TRUE(vessel->networkCharts().isEmpty());
  show(rowPage(vessel));
  snapshot(QStringLiteral("marine-vessel-row-seabright"));
}

// ---- Sign-in freshness

TEST_F(MarineTest, ASignInIsFreshForAnHourAndMissingCountsAsStale) {
  EXPECT_FALSE(marine_registration::signInIsFresh(OAuthUtil::sharedInstance(), kGuid)) << "no record";
  ServicesOAuthInfo tokens;
  tokens.setLastLoginTime(1000.0);
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(tokens, kGuid, nullptr));
  EXPECT_TRUE(marine_registration::signInIsFresh(OAuthUtil::sharedInstance(), kGuid, 4600.0));
  EXPECT_FALSE(marine_registration::signInIsFresh(OAuthUtil::sharedInstance(), kGuid, 4601.0));
}

TEST_F(MarineTest, AddWithoutAnAccountOpensTheWizardAndWithAStaleSignInAsksFirst) {
  struct Case {
    const char* what;
    bool account;
    std::optional<double> signInAge;  // none: no record stored
    int sheetEnds;                    // -1: no sheet expected
    int registrations;
  } cases[] = {
      {"no account: the wizard", false, std::nullopt, -1, 0},
      {"a fresh sign-in: sent at once", true, 60.0, -1, 1},
      {"stale and signed in again", true, 3700.0, 1, 1},
      {"no record and signed in again", true, std::nullopt, 1, 1},
      {"stale and the sheet cancelled", true, 3700.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    OAuthUtil::sharedInstance().deleteInfoForKey(kGuid, nullptr);
    lockedEmails.clear();
    ActiveItem::sharedInstance().reset();
    if (c.account) signIn(c.signInAge);
    signInSheetEnds(c.sheetEnds);
    const qsizetype pages = stack.viewControllers().size();
    DDMarineViewController row(plotter({3900002}), context());
    row.addButton()->click();
    settle();
    stack.finishAnimation();
    EXPECT_EQ(stack.viewControllers().size(), c.account ? pages : pages + 1);
    if (!c.account) {
      EXPECT_EQ(topPage(), "AddVesselWizardViewController");
    }
    EXPECT_EQ(lockedEmails.size(), c.sheetEnds < 0 ? 0 : 1);
    if (!lockedEmails.isEmpty()) {
      EXPECT_EQ(lockedEmails.first(), "skipper@example.com");
    }
    const QList<RegisterDeviceRequest> sent = fake.sentRecords<RegisterDeviceRequest>("registerDevicesToCustomer:");
    ASSERT_EQ(sent.size(), c.registrations);
    if (!sent.isEmpty()) {
      EXPECT_EQ(sent[0].customerGuid(), kGuid);
      EXPECT_EQ(sent[0].unitIds(), (QList<quint32>{kPlotter, 3900002}));
      EXPECT_TRUE(row.waitingOnService());
    } else {
      EXPECT_FALSE(row.waitingOnService());
      EXPECT_EQ(progress, c.account ? (QList<bool>{true, false}) : QList<bool>{});
    }
  }
}

// ---- The device row's answers

TEST_F(MarineTest, DeviceRowAnswersEndOnTheAccountPage) {
  struct Case {
    const char* what;
    std::optional<quint64> status;  // none: no answer from the service
    QString banner;
    int bannerLook;
    int accountStatus;  // -1: no status key
    QString window;     // the window shown afterwards (empty: none)
  } cases[] = {
      {"success", DeviceRegistrationStatusSuccess, "Seabright 9200 is now registered.", kBannerDisplaySuccess, 2, {}},
      {"no content added",
       DeviceRegistrationStatusSuccessNoContentAdded,
       "Seabright 9200 is now registered.",
       kBannerDisplaySuccess,
       3,
       {}},
      {"already registered", DeviceRegistrationStatusAlreadyRegistered, {}, -1, 1, "MarineRegistrationFailedAlert"},
      {"failed", DeviceRegistrationStatusUnknown, {}, -1, -1, "MarineDeviceListWindowController"},
      {"no answer", std::nullopt, text("RegisterDeviceError"), kBannerDisplayError, -1, {}},
  };
  signIn(60.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    auto* row = showRow(new DDMarineViewController(plotter(), context()));
    row->addButton()->click();
    // Answers for another account, or another unit, are not the row's.
    fire([](IPCClientListener& l) {
      l.registerDevicesToCustomerComplete(std::nullopt, QStringLiteral("someone-else"), std::nullopt);
      l.registerDevicesToCustomerComplete(
          RegisterDeviceResponse({marineDevice(DeviceRegistrationStatusSuccess, 12)}, kGuid, {12}), kGuid,
          std::nullopt);
    });
    EXPECT_TRUE(toAccount.posted.isEmpty());
    const std::optional<RegisterDeviceResponse> answer =
        c.status ? std::optional(RegisterDeviceResponse({marineDevice(*c.status, kPlotter)}, kGuid, {kPlotter}))
                 : std::nullopt;
    fire([&](IPCClientListener& l) { l.registerDevicesToCustomerComplete(answer, kGuid, std::nullopt); });
    EXPECT_EQ(bannerText(), c.banner);
    if (c.bannerLook >= 0) {
      EXPECT_EQ(bannerLook(), c.bannerLook);
    }
    ASSERT_EQ(toAccount.posted.size(), 1);
    EXPECT_EQ(statusOf(toAccount.posted.first()), c.accountStatus);
    EXPECT_TRUE(shown.isEmpty()) << "windows come on a later turn";
    if (c.window.isEmpty()) {
      settle();  // an answer without a window starts no timer
      EXPECT_TRUE(shown.isEmpty());
    } else {
      // the window follows the move to the account's page on a timer of its own
      ASSERT_TRUE(ostrel::test::waitUntil([&] { return !shown.isEmpty(); }));
      settle();
      ASSERT_EQ(shown.size(), 1);
      EXPECT_EQ(shown[0].name, c.window);
      EXPECT_EQ(shown[0].rows.value(0).left(14), "Seabright 9200");
    }
    if (c.window == "MarineRegistrationFailedAlert") {
      EXPECT_EQ(shown[0].header, text("UnableToRegister"));
      EXPECT_EQ(shown[0].rows, QStringList{"Seabright 9200 Unit ID: 3900001"});
    } else if (!c.window.isEmpty()) {
      EXPECT_EQ(shown[0].body, text("ContactCustomerCareForMoreInfo"));
      EXPECT_TRUE(shown[0].contactUs);
    }
    EXPECT_EQ(row->waitingOnService(), c.status.has_value()) << "only a missing answer ends the busy state";
  }
}

// ---- The vessel row's answers

TEST_F(MarineTest, VesselRowSortsAnswersIntoRegisteredAndFailedProducts) {
  const QList<NetworkDeviceInfo> network{networkDevice(3900002, "Gannet Radar 4")};
  const QList<NetworkChartInfo> charts{NetworkChartInfo(product("QMVA", "Lantern Coast Chart"), QByteArray())};
  struct Case {
    const char* what;
    QList<MarineDevice> devices;
    QList<CardRegistration> cards;
    QString banner;
    int accountStatus;       // -1: no status key
    QStringList failedRows;  // the failure window's rows; empty: none
  } cases[] = {
      {"every product registered",
       {marineDevice(DeviceRegistrationStatusSuccessNoContentAdded, kPlotter),
        marineDevice(DeviceRegistrationStatusSuccessNoContentAdded, 3900002)},
       {cardRegistration(CardRegistrationStatusSuccess, "QMVA")},
       text("SetupComplete"),
       2,
       {}},
      {"some failed",
       {marineDevice(DeviceRegistrationStatusSuccessNoContentAdded, kPlotter),
        marineDevice(DeviceRegistrationStatusAlreadyRegistered, 3900002)},
       {cardRegistration(CardRegistrationStatusFailed, "QMVA")},
       text("RegistrationComplete"),
       3,
       {"Gannet Radar 4", "Lantern Coast Chart"}},
      {"already registered only: no generic error",
       {marineDevice(DeviceRegistrationStatusAlreadyRegistered, kPlotter)},
       {},
       {},
       1,
       {"Seabright 9200"}},
      {"every product unknown or failed",
       {marineDevice(DeviceRegistrationStatusUnknown, kPlotter), marineDevice(DeviceRegistrationStatusSuccess, 77)},
       {cardRegistration(CardRegistrationStatusUnknown, "QMVA")},
       text("RegisterDeviceError"),
       -1,
       {}},
      {"no registrations at all", {}, {}, text("RegisterDeviceError"), -1, {}},
  };
  signIn(60.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    auto* row = showRow(new DDVesselViewController(plotter({3900002}, {"QMVA"}), network, charts, context()));
    row->addVesselButton()->click();
    const QList<RegisterVesselRequest> sent = fake.sentRecords<RegisterVesselRequest>("registerVesselToCustomer:");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].unitIds(), (QList<quint32>{kPlotter, 3900002}));
    EXPECT_EQ(sent[0].qmvEncodedStrings(), QStringList{"QMVA"});
    fire([&](IPCClientListener& l) {
      l.registerVesselToCustomerComplete(RegisterVesselResponse(c.devices, kGuid, c.cards), QStringLiteral("other"),
                                         std::nullopt);
    });
    EXPECT_TRUE(toAccount.posted.isEmpty()) << "another account's answer";
    fire([&](IPCClientListener& l) {
      l.registerVesselToCustomerComplete(RegisterVesselResponse(c.devices, kGuid, c.cards), kGuid, std::nullopt);
    });
    EXPECT_EQ(bannerText(), c.banner);
    ASSERT_EQ(toAccount.posted.size(), 1);
    EXPECT_EQ(statusOf(toAccount.posted.first()), c.accountStatus);
    if (c.failedRows.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty());
    } else {
      ASSERT_EQ(shown.size(), 1);
      EXPECT_EQ(shown[0].header, text("MarineRegistrationFailedHeader"));
      EXPECT_EQ(shown[0].body, text("ContactCustomerCareForMoreInfo"));
      EXPECT_EQ(shown[0].rows, c.failedRows);
      EXPECT_TRUE(shown[0].contactUs);
    }
  }
  // "View all" lists every product found.
  startCase();
  DDVesselViewController row(plotter({3900002}, {"QMVA"}), network, charts, context());
  row.viewAllProductsButton()->click();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].header, text("ProductsFound"));
  EXPECT_EQ(shown[0].rows, (QStringList{"Seabright 9200", "Gannet Radar 4", "Lantern Coast Chart"}));
  EXPECT_FALSE(shown[0].contactUs);
}

TEST_F(MarineTest, DrawsTheMarineRowsAndTheFailureAlert) {
  auto* row = new DDMarineViewController(plotter(), context());
  show(rowPage(row));
  EXPECT_EQ(row->unitIdField()->text(), "Unit ID: 3900001");
  EXPECT_EQ(row->addButton()->text(), text("AddDevice"));
  snapshot(QStringLiteral("marine-device-row-seabright"));
  MarineRegistrationFailedAlert alert(
      QStringLiteral("UnableToRegister"), QStringLiteral("MarineDashboardRegistrationFailedDescription"),
      {MarineDeviceAccessoryItem(QStringLiteral("Seabright 9200"), kPlotter, picturePath())});
  EXPECT_EQ(alert.accessory()->numberOfRows(), 1);
  EXPECT_FALSE(alert.accessory()->viewForRow(1));
  EXPECT_EQ(alert.accessory()->viewForRow(0)->height(), MarineRegistrationFailedViewController::kRowHeight);
  alert.show();
  ostrel::uitest::saveSnapshot(&alert, QStringLiteral("marine-registration-failed-seabright"));
}

}  // namespace
