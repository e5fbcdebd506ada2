// The device search over the fake service: which provider shows which device (the predicate
// table), the rows' texts and actions (the unsupported row's messages and links, the ANT row's
// stick check and ping time-out), one row per item, search again, the table's height cap, the
// search period's strict end and the plug-in view's 2 seconds (on the page's own clock), the
// marine-only page, ANT searches and their restarts, and the pictures of the page and its rows.

#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/DDStandardViewController.h"
#include "client/UI/AddDevice/DDUnsupportedDeviceViewController.h"
#include "client/UI/AddDevice/DDViewProviders.h"
#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineCardViewProvider.h"
#include "client/UI/AddDevice/Marine/DDMarineViewProvider.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/AddDevice/PairDeviceViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/FakeWebInstallAgent.h"
#include "client/tests/support/KeyboardWalk.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <memory>

using namespace adddevicetest;

namespace {

// The rows a provider hands over and the items it withdraws.
class RecordingDelegate : public DDViewProviderDelegate {
 public:
  ~RecordingDelegate() override { qDeleteAll(rows); }
  void connectedDevicesChanged(DetectedItemViewController* view, std::optional<DetectedItemId> removed) override {
    if (view) rows << view;
    if (removed) this->removed << *removed;
  }
  QList<DetectedItemViewController*> rows;
  QList<DetectedItemId> removed;
};

// A row of a set height (the table's arithmetic).
class FixedRow : public DetectedItemViewController {
 public:
  FixedRow(DetectedItemId id, int height)
      : DetectedItemViewController(id, QStringLiteral("FixedRow")), mHeight(height) {}
  QSize sizeHint() const override { return QSize(300, mHeight); }

 private:
  int mHeight;
};

class SearchTest : public Fixture {
 protected:
  DDViewProviderContext context(DDViewProviderDelegate* delegate) {
    DDViewProviderContext c;
    c.delegate = delegate;
    c.ipcClient = &fake;
    c.navController = &stack;
    c.notificationVC = &banners;
    return c;
  }
  // A search page on the stack (above a root page) with its clock at `now`.
  DeviceDetectionViewController* page(
      DeviceDetectionViewController::Options options = DeviceDetectionViewController::general(true)) {
    auto* search = new DeviceDetectionViewController(stack, banners, fake, options);
    search->setClock([clock = mNow] { return *clock; });
    stack.setRootViewController(new QWidget, false);
    show(search);
    return search;
  }
  void announce(const ClientDeviceInfo& device) {
    fire([device](IPCClientListener& l) { l.newDeviceConnected(device); });
  }
  // The pages' clock, shared with them: a page may still read it while the fixture ends.
  std::shared_ptr<double> mNow = std::make_shared<double>(1000.0);
  double& now = *mNow;
};

// ---- The providers

TEST_F(SearchTest, EachProviderShowsItsKindOfDevice) {
  enum Shown { kNone = 0, kStandard = 1, kAnt = 2, kAutoOem = 4, kUnsupported = 8 };
  constexpr qint32 kUsb = 0, kLegacyUsb = 1, kAntFs = 3;
  struct Case {
    const char* name;
    qint32 segment;
    qint32 mountType;
    bool image;
    int shown;
  } cases[] = {
      {"outdoor handheld", kMarketSegmentOutdoor, kUsb, true, kStandard},
      {"without an image path", kMarketSegmentOutdoor, kUsb, false, kNone},
      {"unspecified segment", kMarketSegmentUnspecified, kUsb, true, kNone},
      {"unknown segment", kMarketSegmentUnknown, kUsb, true, kUnsupported},
      {"unknown segment without image", kMarketSegmentUnknown, kUsb, false, kUnsupported},
      {"old device over USB", kMarketSegmentOutdoor, kLegacyUsb, true, kUnsupported},
      {"ANT watch", kMarketSegmentFitness, kAntFs, true, kAnt},
      {"ANT watch without image", kMarketSegmentFitness, kAntFs, false, kNone},
      {"marine", kMarketSegmentMarine, kUsb, true, kNone},
      {"automotive OEM", kMarketSegmentToyota, kUsb, true, kAutoOem},
      {"automotive OEM and old", kMarketSegmentToyota, kLegacyUsb, true, kAutoOem | kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDelegate delegate;
    auto standard = DDViewProvider::make<DDStandardViewProvider>(context(&delegate));
    auto ant = DDViewProvider::make<DDAntViewProvider>(context(&delegate));
    auto oem = DDViewProvider::make<DDAOEMViewProvider>(context(&delegate));
    auto unsupported = DDViewProvider::make<DDUnsupportedViewProvider>(context(&delegate));
    const ClientDeviceInfo found = info({.unit = 41, .segment = c.segment, .mountType = c.mountType, .image = c.image});
    devices.full.insert(41, device({.unit = 41, .segment = c.segment, .mountType = c.mountType, .image = c.image}));
    announce(found);
    int shown = kNone;
    for (DetectedItemViewController* row : delegate.rows) {
      EXPECT_EQ(row->itemId(), 41u);
      if (qobject_cast<DDAntViewController*>(row)) shown |= kAnt;
      else if (qobject_cast<DDUnsupportedDeviceViewController*>(row)) shown |= kUnsupported;
      else if (auto* s = qobject_cast<DDStandardViewController*>(row))
        shown |= s->device().capabilities()->supportsAutoOemUpdates() ? kAutoOem : kStandard;
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(delegate.rows.size(), qsizetype(std::popcount(unsigned(c.shown))));
  }
}

TEST_F(SearchTest, AnItemAnnouncedTwiceGetsOneRowAndAgainAfterItWent) {
  RecordingDelegate delegate;
  auto standard = DDViewProvider::make<DDStandardViewProvider>(context(&delegate));
  const ClientDeviceInfo found = info({.unit = 7});
  announce(found);
  fire([&](IPCClientListener& l) { l.newDeviceUpdated(found, 1); });
  EXPECT_EQ(delegate.rows.size(), 1);
  fire([&](IPCClientListener& l) { l.newDeviceDisconnected(found); });
  EXPECT_EQ(delegate.removed, QList<DetectedItemId>{7});
  announce(found);
  EXPECT_EQ(delegate.rows.size(), 2);
  // Blacklisted, it gets none; unsupported devices are told by their own id.
  standard->blacklistItemId(8);
  announce(info({.unit = 8}));
  EXPECT_EQ(delegate.rows.size(), 2);
  auto unsupported = DDViewProvider::make<DDUnsupportedViewProvider>(context(&delegate));
  fire([](IPCClientListener& l) { l.unsupportedDeviceConnected(UnsupportedDevice(90, 0)); });
  ASSERT_EQ(delegate.rows.size(), 3);
  EXPECT_EQ(delegate.rows.last()->itemId(), 90u);
}

TEST_F(SearchTest, AStandardProviderWithAWhitelistShowsOnlyItsSegments) {
  RecordingDelegate delegate;
  auto limited = DDViewProvider::make<DDStandardViewProvider>(context(&delegate), QList<DetectedItemId>{},
                                                              QList<qint32>{kMarketSegmentAviation});
  announce(info({.unit = 1, .segment = kMarketSegmentOutdoor}));
  EXPECT_TRUE(delegate.rows.isEmpty());
  announce(info({.unit = 2, .segment = kMarketSegmentAviation}));
  EXPECT_EQ(delegate.rows.size(), 1);
  limited->whitelistMarketSegment(kMarketSegmentOutdoor);
  limited->resetUnmanagedItems();
  announce(info({.unit = 1, .segment = kMarketSegmentOutdoor}));
  EXPECT_EQ(delegate.rows.size(), 2);
}

TEST_F(SearchTest, TheContainerForwardsToEveryProvider) {
  ViewProviderContainer empty;
  EXPECT_FALSE(empty.getItemBlacklist().has_value());
  empty.addViewProvider(nullptr);
  EXPECT_TRUE(empty.viewProviders().isEmpty());
  RecordingDelegate delegate;
  ViewProviderContainer both({DDViewProvider::make<DDStandardViewProvider>(context(&delegate)),
                              DDViewProvider::make<DDAntViewProvider>(context(&delegate))});
  both.blacklistItemId(5);
  for (const auto& provider : both.viewProviders()) EXPECT_EQ(provider->itemIdBlacklist(), QSet<DetectedItemId>{5});
  EXPECT_EQ(both.getItemBlacklist(), QSet<DetectedItemId>{5});
}

TEST_F(SearchTest, TheRegistryMakesTheProvidersThePageAsksFor) {
  EXPECT_EQ(view_provider_registry::registeredNames(),
            (QStringList{"DDMarineViewProvider", "DDMarineCardViewProvider", "DDUnsupportedViewProvider",
                         "DDAOEMViewProvider", "DDAntViewProvider", "DDStandardViewProvider"}));
  auto kinds = [this](DeviceDetectionViewController::Options options) {
    DeviceDetectionViewController search(stack, banners, fake, options);
    QStringList out;
    for (const auto& provider : search.viewProviderContainer().viewProviders()) {
      if (dynamic_cast<DDMarineViewProvider*>(provider.get())) out << QStringLiteral("marine");
      else if (dynamic_cast<DDMarineCardViewProvider*>(provider.get())) out << QStringLiteral("cards");
      else if (dynamic_cast<DDStandardViewProvider*>(provider.get())) out << QStringLiteral("standard");
      else if (dynamic_cast<DDAntViewProvider*>(provider.get())) out << QStringLiteral("ant");
      else if (dynamic_cast<DDAOEMViewProvider*>(provider.get())) out << QStringLiteral("oem");
      else if (dynamic_cast<DDUnsupportedViewProvider*>(provider.get())) out << QStringLiteral("unsupported");
    }
    return out;
  };
  EXPECT_EQ(kinds(DeviceDetectionViewController::general(true)),
            (QStringList{"marine", "cards", "unsupported", "oem", "ant", "standard"}));
  EXPECT_EQ(kinds(DeviceDetectionViewController::general(false)),
            (QStringList{"marine", "cards", "unsupported", "oem", "standard"}));
  EXPECT_EQ(kinds(DeviceDetectionViewController::marineDetection()),
            (QStringList{"marine", "cards", "unsupported", "oem"}));
}

// ---- The rows

TEST_F(SearchTest, TheUnsupportedRowSaysWhyAndLinksToHelp) {
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  auto& defaults = platform::UserDefaults::standard();
  const QString updater = defaults.stringForKey(client_settings::kOnetimeMapUpdaterURLKey);
  const QString support = defaults.stringForKey(client_settings::kProductSupportPageURLKey);
  const QString contact = QStringLiteral("\r\n\r\n") + text("ContactCustomerCare");
  const QString serverText = QStringLiteral("<b>Unit 41</b> is registered elsewhere & cannot move.");
  struct Case {
    const char* name;
    Traits traits;
    std::optional<Error> error;
    QString message;
    QString serial;
    QString button;
    QString opens;
  } cases[] = {
      {"server's own message (555)",
       {.unit = 41, .segment = kMarketSegmentUnknown},
       serverRequestError(kServerRequestCustomServerError, serverText),
       serverText + contact,
       fillPlaceholders(text("SerialNumberFormat"), {"5QA004711"}),
       text("ContactCustomerCareButton"),
       support},
      {"another server failure (554)",
       {.unit = 41, .segment = kMarketSegmentUnknown},
       testsupport::testError(QString::fromLatin1(kServerRequestErrorDomain), testsupport::kTestServerFailure),
       text("ServerCantAddDevice") + contact,
       fillPlaceholders(text("SerialNumberFormat"), {"5QA004711"}),
       text("ContactCustomerCareButton"),
       support},
      {"no error",
       {.unit = 41, .segment = kMarketSegmentUnknown},
       std::nullopt,
       text("DeviceNotCompatible") + contact,
       fillPlaceholders(text("SerialNumberFormat"), {"5QA004711"}),
       text("ContactCustomerCareButton"),
       support},
      {"marine with a serial number shows its unit id",
       {.unit = 41, .segment = kMarketSegmentMarine},
       std::nullopt,
       text("DeviceNotCompatible") + contact,
       fillPlaceholders(text("UnitIDFormat"), {"41"}),
       text("ContactCustomerCareButton"),
       support},
      {"old device without the web updater",
       {.unit = 41, .segment = kMarketSegmentOutdoor, .mountType = 1},
       std::nullopt,
       text("DeviceNotSupported"),
       fillPlaceholders(text("SerialNumberFormat"), {"5QA004711"}),
       text("DownloadNow"),
       updater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    DDUnsupportedDeviceViewController row(info(c.traits), c.error);
    EXPECT_EQ(row.messageField()->text(), c.message);
    EXPECT_EQ(row.messageField()->textFormat(), Qt::PlainText) << "the server's words are never markup";
    EXPECT_EQ(row.serialNumberField()->text(), c.serial);
    EXPECT_EQ(row.launchUrlButton()->text(), c.button);
    row.launchUrlButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(c.opens)});
  }
  // A device the service knows only by its family: a family the program knows names the row, shows
  // its picture and leads to where it is kept.
  const QString portal = defaults.stringForKey(client_settings::kDrovasPortalURLKey);
  ASSERT_FALSE(portal.isEmpty());
  const QPixmap unknownPicture = add_device_images::serviceImage(QStringLiteral("DefaultGraphics_Unknown"), 64);
  const struct {
    quint32 type;
    const char* model;
    const char* message;
    const char* button;
    QString opens;
    bool ownPicture;
  } bareCases[] = {{1, "Drovas", "DeviceNotSupportedDrovas", "GoToDrovasPortal", portal, true},
                   {0, "DeviceNotSupportedTitle", "DeviceNotCompatible", "ContactCustomerCareButton", support, false},
                   {7, "DeviceNotSupportedTitle", "DeviceNotCompatible", "ContactCustomerCareButton", support, false}};
  for (const auto& c : bareCases) {
    SCOPED_TRACE(c.type);
    DDUnsupportedDeviceViewController bare(UnsupportedDevice(77, c.type));
    EXPECT_EQ(bare.itemId(), 77u);
    EXPECT_TRUE(bare.serialNumberField()->isHidden());
    EXPECT_EQ(bare.serialNumberField()->sizeHint(), QSize(0, 0));
    EXPECT_EQ(bare.modelField()->text(), text(c.model));
    EXPECT_EQ(bare.messageField()->text(), text(c.message));
    EXPECT_EQ(bare.launchUrlButton()->text(), text(c.button));
    const QPixmap picture = bare.deviceImage()->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.toImage() != unknownPicture.toImage(), c.ownPicture) << "the family's picture, else the "
                                                                              "service's picture of unknown devices";
    opened.clear();
    bare.launchUrlButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(c.opens)});
    bare.resize(560, 120);
    ostrel::uitest::saveSnapshot(&bare, QStringLiteral("add-device-unsupported-type-%1").arg(c.type));
  }
  web_links::setOpener(previous);
}

TEST_F(SearchTest, TheAntRowMakesSureOfTheStickAndKeepsTheLinkAlive) {
  struct Case {
    const char* name;
    qint32 segment;
    qint32 stick;
    QList<int> modal;  // the connect window's answer, when it comes
    double ping;       // -1: no ping asked for
    bool paired;       // the pairing page is pushed
  } cases[] = {
      {"stick ready, watch", kMarketSegmentFitness, 2, {}, 0.0, true},
      {"stick ready, Wi-Fi scale", kMarketSegmentWiFiScale, 2, {}, 1800.0, true},
      {"no stick, plugged in", kMarketSegmentFitness, 0, {1}, 0.0, true},
      {"no stick, cancelled", kMarketSegmentFitness, 1, {0}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    stack.setRootViewController(new QWidget, false);
    antStick(c.stick);
    dialogs.answerModals(c.modal);
    const int modalsBefore = int(dialogs.modalNames().size());
    DDAntViewController row(info({.unit = 9, .segment = c.segment, .mountType = 3}), &stack, &banners, nullptr, &fake);
    row.addButton()->click();
    settle();
    EXPECT_EQ(int(dialogs.modalNames().size()) - modalsBefore, int(c.modal.size()));
    QList<double> pings;
    for (const auto& call : fake.calls()) {
      if (call.selector != "enableAntPingWithTimeout:") continue;
      Decoder d(call.arguments);
      pings << d.decodeDouble();
    }
    EXPECT_EQ(pings, c.ping < 0 ? QList<double>{} : QList<double>{c.ping});
    EXPECT_EQ(topPage() == QLatin1String("PairDeviceViewController"), c.paired) << topPage().toStdString();
  }
}

TEST_F(SearchTest, TheStandardRowOpensTheWizardOrAsksTheWebInstallAgentFirst) {
  stack.setRootViewController(new QWidget, false);
  const ClientDevice found = device({.unit = 12});
  devices.found(found);
  {
    DDStandardViewController row(info({.unit = 12}), &stack, &banners, nullptr, &fake);
    EXPECT_EQ(row.addButton()->text(), text("AddDevice"));
    EXPECT_EQ(row.serialField()->text(), fillPlaceholders(text("SerialNumberFormat"), {"5QA004711"}));
    row.addButton()->click();
    stack.finishAnimation();
    auto* wizard = qobject_cast<AddDeviceWizardViewController*>(stack.topViewController());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->deviceInfo().unitID(), 12u);
  }
  // In a web-install flow: an update opens the wizard with it; none ends the flow.
  FakeWebInstallAgent agent;
  agent.update = QVariant(QStringLiteral("trail map"));
  DDStandardViewController row(info({.unit = 12}), &stack, &banners, &agent, &fake);
  stack.setRootViewController(new QWidget, false);
  row.addButtonPressed();
  stack.finishAnimation();
  EXPECT_EQ(agent.askedFor, QList<quint32>{12});
  ASSERT_EQ(topPage(), "AddDeviceWizardViewController");
  agent.update.reset();
  row.addButtonPressed();
  EXPECT_EQ(agent.exits, 1);
  // A row gone before the agent answers leaves everything as it is.
  agent.answerLater = true;
  auto gone = std::make_unique<DDStandardViewController>(info({.unit = 12}), &stack, &banners, &agent, &fake);
  gone->addButtonPressed();
  gone.reset();
  const int pages = int(stack.viewControllers().size());
  agent.pending(QVariant(QStringLiteral("late")));
  EXPECT_EQ(int(stack.viewControllers().size()), pages);
  EXPECT_EQ(agent.exits, 1);
}

// ---- The page

TEST_F(SearchTest, SearchAgainListsThePluggedDevicesAgain) {
  DeviceDetectionViewController* search = page();
  for (quint32 unit : {1u, 2u, 3u}) announce(info({.unit = unit}));
  ASSERT_EQ(search->numberOfRowsInTableView(), 3);
  const int refreshes = fake.count("refreshDevices:");
  search->searchAgainPressed();
  EXPECT_EQ(search->numberOfRowsInTableView(), 0);
  EXPECT_FALSE(search->showsDeviceFoundView());
  EXPECT_EQ(fake.count("refreshDevices:"), refreshes + 1) << "the service is asked for the plugged devices at once";
  // The service announces the devices still plugged in, and one plugged in meanwhile: all are listed.
  for (quint32 unit : {1u, 2u, 3u, 4u}) announce(info({.unit = unit}));
  EXPECT_EQ(search->numberOfRowsInTableView(), 4);
  EXPECT_EQ(search->viewProviderContainer().getItemBlacklist(), QSet<DetectedItemId>{});
  // With devices listed, the search never ends on the no-device page.
  now = search->searchStartTime() + 120;
  search->searchForConnnectedDevices();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController");
  // An unsupported device still plugged in is listed again too.
  fire([](IPCClientListener& l) { l.unsupportedDeviceConnected(UnsupportedDevice(90, 0)); });
  ASSERT_EQ(search->numberOfRowsInTableView(), 5);
  search->searchAgainPressed();
  fire([](IPCClientListener& l) { l.unsupportedDeviceConnected(UnsupportedDevice(90, 0)); });
  EXPECT_EQ(search->numberOfRowsInTableView(), 1);
}

// A device whose details arrive while the page is made, before its search begins, is not
// listed then; the service's next report of it (the search's refresh) lists it.
TEST_F(SearchTest, ADeviceReportedBeforeTheSearchBeganIsListedAtItsNextReport) {
  auto* search = new DeviceDetectionViewController(stack, banners, fake, DeviceDetectionViewController::general(true));
  search->setClock([this] { return now; });
  announce(info({.unit = 5}));
  stack.setRootViewController(new QWidget, false);
  show(search);
  EXPECT_EQ(search->numberOfRowsInTableView(), 0);
  announce(info({.unit = 5}));
  EXPECT_EQ(search->numberOfRowsInTableView(), 1);
  announce(info({.unit = 5}));
  EXPECT_EQ(search->numberOfRowsInTableView(), 1) << "still one row";
}

TEST_F(SearchTest, TheTableGrowsWithItsRowsUpToItsCap) {
  DeviceDetectionViewController* search = page();
  for (int i = 0; i < 3; ++i) search->connectedDevicesChanged(new FixedRow(100 + i, 40), std::nullopt);
  EXPECT_EQ(search->tableHeight(), 120);
  for (int i = 3; i < 20; ++i) search->connectedDevicesChanged(new FixedRow(100 + i, 40), std::nullopt);
  EXPECT_EQ(search->tableHeight(), DeviceDetectionViewController::kMaximumTableHeight);
  EXPECT_EQ(search->heightOfRow(0), 40.0);
  EXPECT_EQ(search->heightOfRow(99), 1.0);
  EXPECT_EQ(search->viewForRow(99), nullptr);
  // A row removed by its id; the last one gone brings the plug-in view back with a new period.
  search->loadDeviceFoundView();
  now += 30;
  for (int i = 0; i < 20; ++i) search->connectedDevicesChanged(nullptr, DetectedItemId(100 + i));
  EXPECT_FALSE(search->showsDeviceFoundView());
  EXPECT_EQ(search->searchStartTime(), now) << "a new search period";
}

TEST_F(SearchTest, TheSearchPeriodEndsStrictlyAfter61Seconds) {
  DeviceDetectionViewController* search = page();
  const double start = search->searchStartTime();
  now = start + DeviceDetectionViewController::kSearchPeriod;
  const int refreshes = fake.count("refreshDevices:");
  search->searchForConnnectedDevices();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController") << "at exactly 61 seconds the search goes on";
  EXPECT_EQ(fake.count("refreshDevices:"), refreshes + 1);
  now += 0.001;
  search->searchForConnnectedDevices();
  EXPECT_EQ(fake.count("refreshDevices:"), refreshes + 1) << "the cycle stops";
  stack.finishAnimation();
  settle();
  EXPECT_EQ(topPage(), "NoDevicesFoundViewController");
  // With an item listed the search never gives up.
  stack.popToViewController(search, false);
  settle();
  announce(info({.unit = 5}));
  now += 500;
  search->searchForConnnectedDevices();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController");
}

TEST_F(SearchTest, ThePlugInViewStaysTwoSecondsAfterTheSearchStarts) {
  DeviceDetectionViewController* search = page();
  now = search->searchStartTime() + 0.5;
  announce(info({.unit = 5}));
  EXPECT_FALSE(search->showsDeviceFoundView()) << "1.5 seconds still to go";
  QTRY_VERIFY_WITH_TIMEOUT(search->showsDeviceFoundView(), 2000);
  search->searchAgainPressed();
  now = search->searchStartTime() + 3.0;
  announce(info({.unit = 6}));
  EXPECT_TRUE(search->showsDeviceFoundView()) << "past 2 seconds: at once";
}

TEST_F(SearchTest, ARowAddedWhileAnotherAddsStartsAdding) {
  DeviceDetectionViewController* search = page();
  announce(info({.unit = 5}));
  search->progressChanged(true);
  QTRY_VERIFY(search->detectedItems().first()->addingItemToOstrel());
  announce(info({.unit = 6}));
  ASSERT_EQ(search->numberOfRowsInTableView(), 2);
  EXPECT_TRUE(search->detectedItems().last()->addingItemToOstrel());
  auto* row = qobject_cast<DDStandardViewController*>(search->detectedItems().last());
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->addButton()->isEnabled());
  search->progressChanged(false);
  QTRY_VERIFY(row->addButton()->isEnabled());
}

TEST_F(SearchTest, DetailsThatFailedBecomeAnUnsupportedRowOnce) {
  DeviceDetectionViewController* search = page();
  // A watch whose details are still missing (no picture yet): no provider shows it.
  const ClientDeviceInfo watch = info({.unit = 9, .segment = kMarketSegmentFitness, .mountType = 3, .image = false});
  const Error failure = serverRequestError(kServerRequestCustomServerError, QStringLiteral("Not in this region."));
  fire([&](IPCClientListener& l) { l.newDeviceUpdated(watch, 1); });
  EXPECT_TRUE(search->antExclusions().contains(9));
  EXPECT_EQ(search->numberOfRowsInTableView(), 0);
  fire([&](IPCClientListener& l) { l.deviceDetailsFailed(watch, failure); });
  fire([&](IPCClientListener& l) { l.deviceDetailsFailed(watch, failure); });
  ASSERT_EQ(search->numberOfRowsInTableView(), 1) << "one unsupported row";
  EXPECT_FALSE(search->antExclusions().contains(9));
  // A device that has a row keeps it: its failed details add none.
  const ClientDeviceInfo handheld = info({.unit = 10});
  announce(handheld);
  fire([&](IPCClientListener& l) { l.deviceDetailsFailed(handheld, failure); });
  EXPECT_EQ(search->numberOfRowsInTableView(), 2);
  auto* unsupported = qobject_cast<DDUnsupportedDeviceViewController*>(search->detectedItems().first());
  ASSERT_NE(unsupported, nullptr);
  EXPECT_TRUE(unsupported->messageField()->text().startsWith(QStringLiteral("Not in this region.")));
}

TEST_F(SearchTest, AntSearchesRestartAndSkipTheKnownDevices) {
  antStick(0);
  DeviceDetectionViewController* search = page();
  EXPECT_EQ(fake.count("findNewAntDevice:"), 1);
  ASSERT_EQ(fake.count("setRemountDodozeModeToMassStorage:"), 1);
  for (const auto& call : fake.calls()) {
    if (call.selector != "setRemountDodozeModeToMassStorage:") continue;
    Decoder remount(call.arguments);
    EXPECT_TRUE(remount.decodeBool());
  }
  const ClientDeviceInfo watch = info({.unit = 9, .segment = kMarketSegmentFitness, .mountType = 3});
  fire([&](IPCClientListener& l) { l.newDeviceUpdated(watch, 1); });
  // Nothing found, no error: again at once (on the next turn); the known watch is skipped.
  fire([](IPCClientListener& l) { l.antDeviceSearchComplete(false, std::nullopt); });
  EXPECT_EQ(search->antRetryInterval(), 0);
  EXPECT_EQ(fake.count("findNewAntDevice:"), 1);
  QTRY_COMPARE(fake.count("findNewAntDevice:"), 2);
  QByteArray skipped;
  for (const auto& call : fake.calls())
    if (call.selector == "findNewAntDevice:") skipped = call.arguments;
  Decoder d(skipped);
  EXPECT_EQ(d.decodeObject().toList(), QVariantList{QVariant(9u)});
  // After an error: 5 seconds later; a find schedules nothing.
  fire([](IPCClientListener& l) {
    l.antDeviceSearchComplete(false, testsupport::testError(QStringLiteral("DeviceErrorDomain")));
  });
  EXPECT_EQ(search->antRetryInterval(),
            UIConstants::scaledMilliseconds(DeviceDetectionViewController::kAntRetryAfterError));
  QTRY_COMPARE(fake.count("findNewAntDevice:"), 3);
  fire([](IPCClientListener& l) { l.antDeviceSearchComplete(true, std::nullopt); });
  EXPECT_EQ(search->antRetryInterval(), -1);
  // A stick plugged in starts one; after the search period none starts.
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(fake.count("findNewAntDevice:"), 4);
  now += 62;
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(fake.count("findNewAntDevice:"), 4);
}

TEST_F(SearchTest, TheMarineOnlyPageSearchesLessAndFailsToItsOwnPage) {
  DeviceDetectionViewController* search = page(DeviceDetectionViewController::marineDetection());
  EXPECT_FALSE(search->hideNavBar());
  EXPECT_TRUE(search->showBackButton());
  EXPECT_EQ(fake.count("findNewAntDevice:"), 0);
  EXPECT_EQ(fake.count("setRemountDodozeModeToMassStorage:"), 0);
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(fake.count("findNewAntDevice:"), 0);
  announce(info({.unit = 5}));
  EXPECT_EQ(search->numberOfRowsInTableView(), 0) << "no standard provider";
  now += 62;
  search->searchForConnnectedDevices();
  stack.finishAnimation();
  settle();
  EXPECT_EQ(topPage(), "NoMarineDeviceFoundViewController");
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), text("DeviceOrChartNotFoundBanner"));
  // Search again there returns to a fresh search.
  auto* nothing = qobject_cast<NoMarineDeviceFoundViewController*>(stack.topViewController());
  nothing->searchAgainButtonPressed();
  stack.finishAnimation();
  settle();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController");
  EXPECT_FALSE(banners.currentNotification());
  EXPECT_EQ(search->searchStartTime(), now);
}

TEST_F(SearchTest, LeavingThePageStopsTheCycleAndTheRemount) {
  DeviceDetectionViewController* search = page();
  // The page's first delayed work is its refresh cycle.
  const QList<DelayedDispatch*> delays = search->findChildren<DelayedDispatch*>();
  ASSERT_FALSE(delays.isEmpty());
  DelayedDispatch* refresh = delays.first();
  EXPECT_TRUE(refresh->pending());
  fake.clearCalls();
  search->viewWillDisappear(false);
  EXPECT_FALSE(search->viewIsVisible());
  EXPECT_EQ(fake.count("setRemountDodozeModeToMassStorage:"), 1);
  EXPECT_FALSE(refresh->pending()) << "the cycle stops";
  refresh->dispatch();  // and a refresh that comes all the same asks nothing
  settle();
  EXPECT_EQ(fake.count("refreshDevices:"), 0);
  // The providers stay: what they find meanwhile joins the list.
  announce(info({.unit = 5}));
  EXPECT_EQ(search->numberOfRowsInTableView(), 1);
}

// Many devices in a window: the list takes the window's room and scrolls from its first row to
// its last, and the search-again line stays below it, never over a row.
TEST_F(SearchTest, TheListFillsTheWindowAndKeepsSearchAgainBelowItsRows) {
  antStick(2);
  DeviceDetectionViewController* search = page();
  window()->show();
  for (quint32 unit = 1; unit <= 7; ++unit)
    announce(info({.unit = unit, .model = QStringLiteral("Forelan %1").arg(240 + unit)}));
  search->loadDeviceFoundView();
  stack.finishAnimation();
  settle();
  auto* list = search->findChild<QScrollArea*>(QStringLiteral("devicesNoScrollView"));
  auto* again = search->findChild<QLabel*>(QStringLiteral("notTheRightDeviceText"));
  auto* button = search->findChild<QPushButton*>(QStringLiteral("searchAgainButton"));
  ASSERT_TRUE(list && again && button);
  const auto bottomOf = [search](const QWidget* w) { return w->mapTo(search, QPoint(0, w->height())).y(); };
  const auto topOf = [search](const QWidget* w) { return w->mapTo(search, QPoint(0, 0)).y(); };
  EXPECT_GE(topOf(again), bottomOf(list)) << "the line is below the list";
  EXPECT_GE(topOf(button), bottomOf(list));
  EXPECT_LE(bottomOf(button), search->height()) << "and inside the page";
  // The list scrolls: it starts at its first row, and at its end the last row shows whole.
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "seven rows do not fit this window";
  EXPECT_EQ(bar->value(), bar->minimum());
  QWidget* first = search->detectedItems().first();
  QWidget* last = search->detectedItems().last();
  EXPECT_EQ(first->mapTo(list->viewport(), QPoint(0, 0)).y(), list->widget()->layout()->contentsMargins().top());
  bar->setValue(bar->maximum());
  settle();
  EXPECT_LE(last->mapTo(list->viewport(), QPoint(0, last->height())).y(), list->viewport()->height());
  EXPECT_GE(last->mapTo(list->viewport(), QPoint(0, 0)).y(), 0);
  bar->setValue(bar->minimum());
  // A taller window shows more of the list.
  const int shorter = list->height();
  window()->resize(900, 1000);
  settle();
  EXPECT_GT(list->height(), shorter);
  EXPECT_GE(topOf(again), bottomOf(list));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-search-many-tall")).isEmpty());
  window()->resize(900, 640);
  settle();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-search-many")).isEmpty());
}

// The list after Search Again is a new one: it shows from its first row, not at the place the
// user had scrolled the old list to.
TEST_F(SearchTest, SearchAgainShowsTheNewListFromItsFirstRow) {
  antStick(2);
  DeviceDetectionViewController* search = page();
  window()->show();
  const auto announceAll = [this] {
    for (quint32 unit = 1; unit <= 7; ++unit)
      announce(info({.unit = unit, .model = QStringLiteral("Forelan %1").arg(240 + unit)}));
  };
  announceAll();
  search->loadDeviceFoundView();
  stack.finishAnimation();
  settle();
  auto* list = search->findChild<QScrollArea*>(QStringLiteral("devicesNoScrollView"));
  ASSERT_TRUE(list);
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "seven rows do not fit this window";
  bar->setValue(bar->maximum());
  settle();
  search->searchAgainPressed();
  settle();
  announceAll();
  search->loadDeviceFoundView();
  settle();
  ASSERT_TRUE(search->showsDeviceFoundView());
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_EQ(search->detectedItems().first()->mapTo(list->viewport(), QPoint(0, 0)).y(),
            list->widget()->layout()->contentsMargins().top());
}

// Tab goes through the page as it is drawn, top to bottom: the devices' rows in their order
// (each row's Add Device), Search Again, then the marine sign-in, Help and Cancel; the page opens
// with the focus on the first row, wherever Qt had moved it as the page came (the sign-in link).
TEST_F(SearchTest, TabFollowsThePageTopToBottomAndTheFirstRowTakesTheFocus) {
  antStick(2);
  DeviceDetectionViewController::Options options = DeviceDetectionViewController::general(true);
  options.showMarineSignIn = true;
  auto* search = new DeviceDetectionViewController(stack, banners, fake, options);
  search->setClock([this] { return now; });
  auto* root = new QWidget;
  auto* tile = new QPushButton(QStringLiteral("Add a Device"), root);
  stack.setRootViewController(root, false);
  window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  tile->setFocus(Qt::TabFocusReason);
  stack.pushViewController(search, false);
  stack.finishAnimation();
  settle();
  for (quint32 unit = 1; unit <= 3; ++unit)
    announce(info({.unit = unit, .model = QStringLiteral("Forelan %1").arg(240 + unit)}));
  search->loadDeviceFoundView();
  settle();
  ASSERT_EQ(search->detectedItems().size(), 3);
  QStringList expected;
  for (DetectedItemViewController* row : search->detectedItems())
    for (QPushButton* button : row->findChildren<QPushButton*>())
      if (button->isVisible() && (button->focusPolicy() & Qt::TabFocus)) expected << button->accessibleName();
  ASSERT_EQ(expected.size(), 3);
  for (const char* name : {"searchAgainButton", "signInButton", "helpButton", "cancelButton"}) {
    auto* control = search->findChild<QWidget*>(QLatin1String(name));
    ASSERT_TRUE(control && control->isVisible()) << name;
    expected << (control->accessibleName().isEmpty() ? control->property("text").toString()
                                                     : control->accessibleName());
  }
  // The first row's Add Device has the focus.
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_TRUE(search->detectedItems().first()->isAncestorOf(QApplication::focusWidget()))
      << QApplication::focusWidget()->objectName().toStdString();
  QStringList walked;
  for (QWidget* control : keyboard_walk::tabOrder(window()))
    if (search->isAncestorOf(control))
      walked << (control->accessibleName().isEmpty() ? control->property("text").toString()
                                                     : control->accessibleName());
  EXPECT_EQ(walked, expected);
}

// ---- For the reviewer

TEST_F(SearchTest, Snapshots) {
  antStick(2);
  DeviceDetectionViewController* search = page();
  window()->show();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-search-plug-in")).isEmpty());
  announce(info({.unit = 1, .model = QStringLiteral("Forelan 245")}));
  announce(info({.unit = 2,
                 .model = QStringLiteral("Trunnel Move"),
                 .serial = QStringLiteral("3KD918202"),
                 .segment = kMarketSegmentTrunnelmove,
                 .mountType = 3}));
  fire([](IPCClientListener& l) {
    l.deviceDetailsFailed(
        info({.unit = 3, .model = QStringLiteral("Quorral 66"), .serial = QStringLiteral("9PL000312")}),
        serverRequestError(kServerRequestCustomServerError,
                           QStringLiteral("This unit is registered in another region.")));
  });
  fire([](IPCClientListener& l) { l.unsupportedDeviceConnected(UnsupportedDevice(90, 0)); });
  search->loadDeviceFoundView();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-search-found")).isEmpty());
  auto marine = std::make_unique<DeviceDetectionViewController>(stack, banners, fake,
                                                                DeviceDetectionViewController::marineDetection());
  stack.pushViewController(marine.release(), false);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-search-marine")).isEmpty());
}

}  // namespace
