// The pages and windows of My Maps offscreen, over the fake service, with the update wizard's
// universal-map progress page they open and the dashboard it ends on: that page in its three
// kinds of run, the window that lists the changes that failed, the map details and the universal
// map's options (the My Maps page itself: client/UI/OptionalMaps/tests/MyMapsPageTest.cpp).

#include "DeviceLib/DeviceErrors.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/OptionalMaps/ApplyChangesViewController.h"
#include "client/UI/OptionalMaps/MapChangeSummary.h"
#include "client/UI/OptionalMaps/MapDetailsViewController.h"
#include "client/UI/OptionalMaps/MapItemViewController.h"
#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/OptionalMaps/MyMapsViewController.h"
#include "client/UI/OptionalMaps/OptionalMapsPages.h"
#include "client/UI/OptionalMaps/OptionalMapsTransferErrorController.h"
#include "client/UI/OptionalMaps/SelectRegionWindowController.h"
#include "client/UI/OptionalMaps/SuperBarViewController.h"
#include "client/UI/OptionalMaps/UniversalMapOptionsViewController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/UniversalMapProgressViewController.h"
#include "client/UI/Update/tests/UpdateWizardFixture.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/MyMapsFixtures.h"
#include "client/tests/support/PageWaits.h"
#include "core/IPC/IPCCallErrors.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace my_maps_fixtures;
using namespace wizardtest;

constexpr quint64 kUniversal = kOperationTypeUniversalMapUpdate;

DeviceOpProgress at(const OperationToken& token, qint32 phase, double fraction, double rate = 0.0, double left = 0.0,
                    const ProgressInfo& info = {}) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(fraction);
  p.setCurrentTransferRate(rate);
  p.setTimeRemaining(left);
  p.setInfo(info);
  return p;
}

class UniversalProgressTest : public UpdateWizardTest {
 protected:
  void SetUp() override {
    UpdateWizardTest::SetUp();
    // The pages these open through their doors: the transfer-error window and the runs' progress
    // pages, made on the shared client.
    makers = PageFactory::makers();
    registerOptionalMapsPages();
    ServiceClient::setShared(&fake);
    deviceRecord = std::make_shared<const ClientDevice>(device());
    active.setDevice(deviceRecord);
    // The start calls answer "u1", and whatever the test scripts arrives while they run.
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector != "startUniversalMapUpdate:" && call.selector != "startUniversalMapComputerInstall:") return;
      fake.replyOptional(call.selector, startAnswer);
      if (duringStart) duringStart();
    });
  }
  void TearDown() override {
    main.setViewControllers({}, false);
    active.reset();
    ServiceClient::setShared(nullptr);
    PageFactory::setMakers(makers);
    UpdateWizardTest::TearDown();
  }
  // The page of a My Maps run, pushed over a dashboard as the apply-changes page pushes it.
  UniversalMapProgressViewController* myMapsPage(const QList<UniversalMapUpdate>& changes) {
    UniversalMapUpdateRequest request;
    request.setSelectedMaps(changes);
    request.setUnitID(kUnit);
    auto* p = new UniversalMapProgressViewController(request, fake, banners, main, deviceRecord, &env.telemetry());
    main.setViewControllers({dashboardPage(), p}, false);
    return p;
  }
  UniversalMapProgressViewController* computerPage(const UniversalMap& map) {
    UniversalMapInstallToComputerRequest request;
    request.setMap(map);
    request.setUnitID(kUnit);
    auto* p = new UniversalMapProgressViewController(request, fake, banners, main, deviceRecord, &env.telemetry());
    main.setViewControllers({dashboardPage(), p}, false);
    return p;
  }
  QWidget* dashboardPage() {
    auto* page = new DashboardViewController(fake, main, banners, nullptr, active);
    dashboard = page;
    return page;
  }
  bool backAtDashboard() const { return dashboard && main.topViewController() == dashboard; }
  void feed(const DeviceOpProgress& p, quint32 unit = kUnit) {
    fake.fire([&](IPCClientListener& l) { l.updateProgress(p, unit); });
    QCoreApplication::processEvents();
  }
  QString bannerText() {
    banners.setFilterUnitID(kUnit);
    return banners.currentNotification() ? banners.currentNotification()->displayText() : QString();
  }
  int startCalls(const QByteArray& selector) const {
    int n = 0;
    for (const auto& call : fake.calls()) n += call.selector == selector;
    return n;
  }

  std::shared_ptr<const ClientDevice> deviceRecord;
  ActiveItem& active = ActiveItem::sharedInstance();
  QPointer<QWidget> dashboard;
  std::optional<OperationToken> startAnswer = OperationToken(QStringLiteral("u1"), kUniversal);
  std::function<void()> duringStart;
  FakeWizardDelegate delegate;
  PageFactory::Makers makers;
};

}  // namespace

namespace {

const OperationToken kStarted(QStringLiteral("u1"), kUniversal);

TEST_F(UniversalProgressTest, AMyMapsRunStartsItsChangesAndCountsOnlyItsOwnOperation) {
  const QList<UniversalMapUpdate> changes{change(shopMap("TopoActive Alps", 0), 1)};
  // Progress can come while the start call has not told its token: held, then only that
  // operation's counts.
  duringStart = [this] {
    fake.fire([](IPCClientListener& l) {
      l.updateProgress(at(OperationToken(QStringLiteral("u0"), kUniversal), kPhaseDownloading, 0.9), kUnit);
      l.updateProgress(at(kStarted, kPhaseDownloading, 0.3), kUnit);
    });
  };
  auto* p = myMapsPage(changes);
  EXPECT_EQ(p->titleField()->text(), text("ApplyingChanges"));
  // Nothing stops the changes once they run: the page says so beside the time they take.
  EXPECT_FALSE(p->statusField()->isHidden());
  EXPECT_EQ(p->statusField()->text(),
            fillPlaceholders(text("MapChangesCannotStopKeepConnected"),
                             {deviceRecord->name().isEmpty() ? deviceRecord->model() : deviceRecord->name()}));
  EXPECT_TRUE(p->findChildren<QPushButton*>().isEmpty()) << "a way to stop the changes the page does not have";
  const auto sent = fake.sentRecords<UniversalMapUpdateRequest>("startUniversalMapUpdate:");
  ASSERT_EQ(sent.size(), 1);
  ASSERT_EQ(sent.first().selectedMaps().size(), 1);
  EXPECT_EQ(sent.first().selectedMaps().first().map().displayName(), QStringLiteral("TopoActive Alps"));
  EXPECT_EQ(sent.first().unitID(), kUnit);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(p->currentProgress(), 30.0) << "the other operation's 90 % never shows";
  ASSERT_EQ(p->tokens(), QList<OperationToken>{kStarted});

  struct Case {
    const char* name;
    double fraction, rate, left;
    double shown;
    bool indeterminate, timeShown, rateShown;
    double kilobytes;
  } cases[] = {
      {"nothing moves yet: no rate of 0.0 KB/s", 0.0, 0.0, 0.0, 0.0, false, false, false, 0.0},
      {"early, below a kilobyte per second", 0.1, 512.0, 300.0, 10.0, false, true, true, 0.5},
      {"2048 bytes a second are 2.0 KB/s", 0.5, 2048.0, 0.0, 50.0, false, false, true, 2.0},
      {"just below the end", 0.999, 4.0e6, 20.0, 99.9, false, true, true, 4.0e6 / 1024},
      {"everything downloaded", 1.0, 4.0e6, 20.0, 100.0, true, false, false, 4.0e6 / 1024},
      {"a fraction that is no number", std::nan(""), 1024.0, 0.0, 100.0, true, false, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed(at(kStarted, kPhaseDownloading, c.fraction, c.rate, c.left));
    EXPECT_NEAR(p->currentProgress(), c.shown, 1e-9);
    EXPECT_EQ(p->progressBar()->maximum() == 0, c.indeterminate);
    EXPECT_EQ(!p->timeField()->isHidden(), c.timeShown);
    EXPECT_EQ(!p->rateField()->isHidden(), c.rateShown);
    EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(c.kilobytes));
    EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(c.shown));
  }
  feed(at(kStarted, kPhaseDownloading, 0.2), 7);
  EXPECT_DOUBLE_EQ(p->currentProgress(), 100.0) << "another device's progress";
  EXPECT_FALSE(p->isPageComplete());
}

TEST_F(UniversalProgressTest, AMyMapsRunEndsInItsBannerOrTheErrorWindow) {
  const UniversalMap alps = shopMap("TopoActive Alps", 0);
  const UniversalMap coast = shopMap("City Navigator Coast", 1, true);
  const ProgressInfo failedInfo{.failedMaps = QList{change(coast, 1), change(alps, 2)}};
  // The navigator stayed away: the service's reason comes with the failure.
  const Error gone = Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                            QStringLiteral("The device was disconnected."));
  ProgressInfo goneInfo = failedInfo;
  goneInfo.error = gone;
  const QString why = QStringLiteral("The device was disconnected.");
  enum Window { None, Closed, Retried };
  struct Case {
    const char* name;
    std::optional<DeviceOpProgress> end;  // nothing: the service started nothing
    Window window;
    QString banner;
    bool toDashboard;
  } cases[] = {
      {"success", at(kStarted, kPhaseSucceeded, 1.0), None, text("MapChangesCompleted"), true},
      {"an operation cancelled is no success", at(kStarted, kPhaseCanceled, 0.4), None, QString(), true},
      {"failed without a list of maps", at(kStarted, kPhaseFailed, 0.4), None, text("InstallFailed"), true},
      {"failed maps, the window closed", at(kStarted, kPhaseFailed, 0.4, 0, 0, failedInfo), Closed,
       text("MapChangesFailed"), true},
      {"failed maps, tried again", at(kStarted, kPhaseFailed, 0.4, 0, 0, failedInfo), Retried, text("InstallFailed"),
       false},
      {"nothing started", std::nullopt, None, text("InstallFailed"), true},
      {"the device stayed away, no list of maps", at(kStarted, kPhaseFailed, 0.4, 0, 0, ProgressInfo{.error = gone}),
       None, fillText(QStringLiteral("InstallFailedBecause"), {why}), true},
      {"the device stayed away, the window closed", at(kStarted, kPhaseFailed, 0.4, 0, 0, goneInfo), Closed,
       fillText(QStringLiteral("MapChangesFailedBecause"), {why}), true},
      {"the device stayed away, tried again", at(kStarted, kPhaseFailed, 0.4, 0, 0, goneInfo), Retried,
       fillText(QStringLiteral("InstallFailedBecause"), {why}), false},
      {"the service stopped under the changes",
       at(kStarted, kPhaseFailed, 0.4, 0, 0, ProgressInfo{.error = ipc::connectionLostError()}), None,
       text("MapUpdateEndedWithService"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    banners.dismissAllNotificationsForDevice(kUnit);
    startAnswer = c.end ? std::optional<OperationToken>(kStarted) : std::nullopt;
    QStringList modals;
    // The runner hands back the window's own end code.
    dialogs.answerModals({c.window == Retried ? 1 : 0});
    dialogs.setOnModal([&](QDialog& window) {
      modals << window.objectName();
      auto* errors = qobject_cast<OptionalMapsTransferErrorController*>(&window);
      if (errors && c.window == Retried) errors->retryButtonPressed();
      if (errors && c.window == Closed) errors->closeButtonPressed();
    });
    auto* p = myMapsPage({change(alps, 2), change(coast, 1)});
    if (c.end) feed(*c.end);
    EXPECT_EQ(modals, c.window == None ? QStringList{} : QStringList{"OptionalMapsTransferErrorController"});
    EXPECT_EQ(bannerText(), c.banner);
    EXPECT_EQ(backAtDashboard(), c.toDashboard);
    EXPECT_TRUE(p->isPageComplete());
    if (c.window == Retried) {
      auto* retry = qobject_cast<UniversalMapProgressViewController*>(main.topViewController());
      ASSERT_TRUE(retry && retry != p) << "a new page for the failed maps";
      ASSERT_TRUE(retry->request());
      EXPECT_EQ(names(retry->request()->selectedMaps()),
                (QStringList{"City Navigator Coast on 1", "TopoActive Alps on 2"}));
      EXPECT_EQ(retry->request()->unitID(), kUnit);
    }
    dialogs.setOnModal(nullptr);
  }
}

TEST_F(UniversalProgressTest, AComputerInstallTellsTheMapItInstalled) {
  auto* p = computerPage(shopMap("TopoActive Alps", 1));
  ASSERT_EQ(fake.sentRecords<UniversalMapInstallToComputerRequest>("startUniversalMapComputerInstall:").size(), 1);
  EXPECT_EQ(p->titleField()->text(), text("ApplyingChanges"));
  feed(at(kStarted, kPhaseDownloading, 0.5, 8192.0));
  EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(8.0));
  feed(at(OperationToken(QStringLiteral("sync"), kOperationTypeSyncUpload), kPhaseFailed, 0.0));
  EXPECT_FALSE(p->isPageComplete()) << "a fitness sync beside it is not the install";
  feed(at(kStarted, kPhaseSucceeded, 1.0));
  ASSERT_FALSE(env.telemetry().events.isEmpty());
  const auto& [event, properties] = env.telemetry().events.last();
  EXPECT_EQ(event, UniversalMapProgressViewController::kComputerInstallTelemetryEvent);
  EXPECT_EQ(properties.value(QStringLiteral("display_name")), QStringLiteral("TopoActive Alps"));
  EXPECT_EQ(properties.value(QStringLiteral("update_id")), p->telemetryGuid());
  EXPECT_EQ(bannerText(), text("MapChangesCompleted"));
  EXPECT_TRUE(backAtDashboard());
}

// The queue's universal-map operation and a second one after it.
QList<OperationToken> operationsOf(const OperationQueueProxy& queue) {
  QList<OperationToken> tokens = queue.universalMapTokens();
  tokens.append(OperationToken(QStringLiteral("second"), kUniversal));
  return tokens;
}

TEST_F(UniversalProgressTest, AWizardStepFollowsItsFirstTokenAndWaitsOutTheMinimumDisplay) {
  UpdateRequest r;
  r.setUniversalMaps({universalMap(QStringLiteral("Alps")), universalMap(QStringLiteral("Coast"))});
  {
    SCOPED_TRACE("done before the page showed");
    auto queue = start(r);
    const QList<OperationToken> tokens = operationsOf(*queue);
    queue->saveProgress(progress(tokens[0], kPhaseSucceeded, 1.0));
    delegate.reset();
    auto* p =
        new UniversalMapProgressViewController(&delegate, queue, tokens, fake, banners, deviceRecord, &env.telemetry());
    EXPECT_EQ(p->titleField()->text(),
              fillText(QStringLiteral("StepTitleFormat"), {"1", "2", text("DownloadingMaps")}));
    env.telemetry().events.clear();
    ostrel::uitest::TestClock clock;
    main.setViewControllers({p}, false);
    ASSERT_EQ(env.telemetry().events.size(), 1);
    EXPECT_EQ(env.telemetry().events.at(0).first, UniversalMapProgressViewController::kTelemetryEvent);
    EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
    // However long the machine takes, the page goes on only once its clock says the time is up.
    ASSERT_TRUE(clock.waitForReads(2));
    EXPECT_EQ(delegate.navigations, 0);
    clock.advance(UIConstants::kMinimumDisplayLong * 0.9);
    ASSERT_TRUE(clock.waitForReads(2));
    EXPECT_EQ(delegate.navigations, 0);
    clock.advance(UIConstants::kMinimumDisplayLong * 0.1);
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return delegate.navigations > 0; }));
    clock.advance(UIConstants::kMinimumDisplayLong);
    ostrel::test::runQueuedWork();
    EXPECT_EQ(delegate.navigations, 1);
  }
  {
    SCOPED_TRACE("the second token's end and a fitness sync change nothing");
    auto queue = start(r);
    const QList<OperationToken> tokens = operationsOf(*queue);
    delegate.reset();
    auto* p =
        new UniversalMapProgressViewController(&delegate, queue, tokens, fake, banners, deviceRecord, &env.telemetry());
    main.setViewControllers({p}, false);
    feed(at(tokens[1], kPhaseFailed, 0.0));
    feed(at(OperationToken(tokens[0].identifier(), kOperationTypeSyncDownload), kPhaseFailed, 0.0));
    EXPECT_FALSE(p->isPageComplete());
    EXPECT_EQ(delegate.cancels, 0);
    feed(at(tokens[0], kPhaseDownloading, 0.25));
    EXPECT_DOUBLE_EQ(p->currentProgress(), 25.0);
  }
  {
    SCOPED_TRACE("a failure the wizard's hook leaves to the page");
    auto queue = start(r);
    const QList<OperationToken> tokens = operationsOf(*queue);
    delegate.reset();
    banners.dismissAllNotificationsForDevice(kUnit);
    auto* p =
        new UniversalMapProgressViewController(&delegate, queue, tokens, fake, banners, deviceRecord, &env.telemetry());
    int hooks = 0;
    p->setUpdateWizardCompletionBlock([&] { return ++hooks, false; });
    main.setViewControllers({p}, false);
    feed(at(tokens[0], kPhaseFailed, 0.0));
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(bannerText(), QString()) << "no banner of its own";
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_TRUE(p->isPageComplete());
  }
}

// The wizard makes its pages before it has counted its steps: the title counts them once shown.
TEST_F(UniversalProgressTest, AWizardStepCountsTheWizardsStepsOnceShown) {
  UpdateRequest r;
  r.setUniversalMaps({universalMap(QStringLiteral("Alps"))});
  auto queue = start(r);
  delegate.reset();
  delegate.total = 0;
  auto* p = new UniversalMapProgressViewController(&delegate, queue, operationsOf(*queue), fake, banners, deviceRecord,
                                                   &env.telemetry());
  delegate.total = 3;
  main.setViewControllers({p}, false);
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"1", "3", text("DownloadingMaps")}));
}

TEST_F(UniversalProgressTest, GivingUpOnTheDeviceEndsTheRun) {
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  myMapsPage({change(shopMap("TopoActive Alps", 0), 1)});
  EXPECT_TRUE(backAtDashboard());
  EXPECT_EQ(fake.count("startUniversalMapUpdate:"), 0) << "nothing is started without the device";
}

// ---- The transfer-error window.

class TransferErrorTest : public UniversalProgressTest {};

TEST_F(TransferErrorTest, SortsTheFailedChangesPerStorage) {
  const UniversalMap fresh = shopMap("TopoActive Alps", 0);
  const UniversalMap updated = shopMap("City Navigator Coast", 1, true);
  const UniversalMap reinstall = shopMap("Lakes and Rivers", 0, true, true);
  const UniversalMap onCard = shopMap("Trail Overlay", 2);
  const UniversalMap moved = shopMap("Relief Shading", 1);
  const UniversalMap movedWithOldFiles = shopMap("Road Atlas", 1, true);
  // Lists: internal update, install, remove; card update, install, remove.
  struct Case {
    const char* name;
    QList<UniversalMapUpdate> failed;
    QList<QStringList> lists;
  } cases[] = {
      {"an update on the device", {change(updated, 1)}, {{"City Navigator Coast"}, {}, {}, {}, {}, {}}},
      {"a first install", {change(fresh, 1)}, {{}, {"TopoActive Alps"}, {}, {}, {}, {}}},
      {"a reinstall offer with old files is an install",
       {change(reinstall, 1)},
       {{}, {"Lakes and Rivers"}, {}, {}, {}, {}}},
      {"a removal from the card", {change(onCard, 2, true)}, {{}, {}, {}, {}, {}, {"Trail Overlay"}}},
      {"a move to the card", {change(moved, 2)}, {{}, {}, {"Relief Shading"}, {}, {"Relief Shading"}, {}}},
      {"a move with old files updates on the card",
       {change(movedWithOldFiles, 2)},
       {{}, {}, {"Road Atlas"}, {"Road Atlas"}, {}, {}}},
      {"three updates in their order",
       {change(updated, 1), change(movedWithOldFiles, 1), change(shopMap("Topo East", 1, true), 1)},
       {{"City Navigator Coast", "Road Atlas", "Topo East"}, {}, {}, {}, {}, {}}},
      {"nothing", {}, {{}, {}, {}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionalMapsTransferErrorController window(c.failed, deviceRecord, banners, main, fake);
    for (int storage = 0; storage < 2; ++storage) {
      bool any = false;
      for (int kind = 0; kind < 3; ++kind) any = any || !c.lists[storage * 3 + kind].isEmpty();
      EXPECT_EQ(window.section(storage) != nullptr, any) << "storage " << storage;
    }
    for (int i = 0; i < 6; ++i) {
      QStringList lines;
      for (const QString& name : c.lists[i])
        lines << QStringLiteral("\u2022    %1 %2 2026.20").arg(text("MapLabel"), name);
      if (lines.isEmpty()) {
        EXPECT_EQ(window.listField(i), nullptr) << "list " << i;
      } else {
        ASSERT_NE(window.listField(i), nullptr) << "list " << i;
        EXPECT_EQ(window.listField(i)->text(), lines.join('\n')) << "list " << i;
      }
    }
  }
}

TEST_F(TransferErrorTest, RetryStartsAgainOnlyWithTheDevice) {
  const QList<UniversalMapUpdate> failed{change(shopMap("TopoActive Alps", 0), 1),
                                         change(shopMap("Lakes and Rivers", 1), 1)};  // listed nowhere
  {
    SCOPED_TRACE("attached");
    main.setViewControllers({dashboardPage(), new QWidget}, false);
    OptionalMapsTransferErrorController window(failed, deviceRecord, banners, main, fake);
    QSignalSpy finished(&window, &QDialog::finished);
    window.retryButtonPressed();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    auto* retry = qobject_cast<UniversalMapProgressViewController*>(main.topViewController());
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->request()->selectedMaps(), failed) << "every failed change, also those not listed";
  }
  {
    SCOPED_TRACE("the user gives up on the device");
    ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
    QWidget* below = dashboardPage();
    main.setViewControllers({below, new QWidget}, false);
    OptionalMapsTransferErrorController window(failed, deviceRecord, banners, main, fake);
    QSignalSpy finished(&window, &QDialog::finished);
    window.retryButtonPressed();
    ASSERT_EQ(finished.size(), 1) << "it ends once";
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(main.topViewController(), below) << "the top page is popped and nothing pushed";
  }
}

TEST_F(TransferErrorTest, Snapshots) {
  env.useShippedStrings();
  const UniversalMap coast = shopMap("City Navigator Coast", 1, true);
  const UniversalMap relief = shopMap("Relief Shading", 1);
  const UniversalMap trails = shopMap("Trail Overlay", 2);
  OptionalMapsTransferErrorController window({change(coast, 1), change(relief, 2), change(trails, 2, true)},
                                             deviceRecord, banners, main, fake);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, QStringLiteral("OptionalMapsTransferErrorController")).isEmpty());

  startAnswer = kStarted;
  auto* p = myMapsPage({change(coast, 1)});
  main.view()->resize(800, 600);
  feed(at(kStarted, kPhaseDownloading, 0.42, 3.5 * 1024 * 1024, 260));
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(main.view(), QStringLiteral("UniversalMapProgressViewController")).isEmpty());
  (void)p;
}

// For the reviewer: a My Maps run whose navigator stayed away, the window of the changes closed:
// the dashboard's banner says why.
TEST_F(UniversalProgressTest, SnapshotOfARunWhoseDeviceStayedAway) {
  env.useShippedStrings();
  const UniversalMap coast = shopMap("City Navigator Coast", 1, true);
  const ProgressInfo info{.error = Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                                          QStringLiteral("The device was disconnected.")),
                          .failedMaps = QList{change(coast, 1)}};
  dialogs.answerModals({0});
  myMapsPage({change(coast, 1)});
  feed(at(kStarted, kPhaseFailed, 0.4, 0, 0, info));
  ASSERT_TRUE(backAtDashboard());
  QWidget frame;
  auto* column = new QVBoxLayout(&frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(banners.view());
  column->addWidget(main.view(), 1);
  frame.resize(800, 640);
  banners.setFilterUnitID(kUnit);
  frame.show();
  main.finishAnimation();
  ASSERT_TRUE(ostrel::uitest::timersDueWithin(0.5));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return banners.currentNotification() && banners.view()->height() > 0; }));
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(&frame, QStringLiteral("UniversalMapProgressViewController-device-stayed-away"))
          .isEmpty());
  column->removeWidget(banners.view());
  column->removeWidget(main.view());
  banners.view()->setParent(nullptr);
  main.view()->setParent(nullptr);
}

}  // namespace

// ---- The apply-changes page.

namespace {

class ApplyChangesTest : public UniversalProgressTest {};

TEST_F(ApplyChangesTest, ListsTheChangesPerStorageAndEstimatesTheirTime) {
  const UniversalMap coast = shopMap("City Navigator Coast", 1, true);
  const UniversalMap relief = shopMap("Relief Shading", 1);
  const UniversalMap trails = shopMap("Trail Overlay", 2);
  const UniversalMap again = shopMap("Lakes and Rivers", 1, true, true);
  const QList<UniversalMapUpdate> changes{change(coast, 1), change(relief, 2), change(trails, 2, true),
                                          change(again, 1)};
  ApplyChangesViewController p(main, banners, changes, fake, kUnit, deviceRecord);
  // Before Continue the page says that the changes cannot be stopped once begun.
  const auto* warning = p.findChild<QLabel*>(QStringLiteral("doNotDisconnect"));
  ASSERT_TRUE(warning);
  EXPECT_TRUE(warning->text().contains(text("MapChangesCannotStopOnce")));
  const QString update = text("Update"), install = text("Install"), remove = text("Remove");
  const QStringList expected[] = {{update + ": City Navigator Coast 2026.20"}, {},
                                  {remove + ": Relief Shading 2026.20"},       {},
                                  {install + ": Relief Shading 2026.20"},      {remove + ": Trail Overlay 2026.20"}};
  for (int i = 0; i < 6; ++i) {
    if (expected[i].isEmpty()) {
      EXPECT_EQ(p.listField(i), nullptr) << i;
    } else {
      ASSERT_NE(p.listField(i), nullptr) << i;
      EXPECT_EQ(p.listField(i)->text(), expected[i].join('\n')) << i;
    }
  }
  EXPECT_NE(p.heading(0), nullptr);
  EXPECT_NE(p.heading(1), nullptr);
  ApplyChangesViewController internalOnly(main, banners, {change(coast, 1)}, fake, kUnit, deviceRecord);
  EXPECT_EQ(internalOnly.heading(1), nullptr) << "no card changes: no card heading";
  for (int i = 3; i < 6; ++i) EXPECT_EQ(internalOnly.listField(i), nullptr);

  // 2 MiB at 1 KB/s each way and the build: 2048 + 2048 + 300 s; a removal adds nothing.
  const UniversalMap sized = UniversalMap::fromJson(QJsonObject{
      {"displayName", "Topo"},
      {"installOptions",
       QJsonArray{QJsonObject{
           {"displayName", "Topo"},
           {"isPreferred", true},
           {"files",
            QJsonArray{QJsonObject{
                {"fileName", "t.img"},
                {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", 2 * 1024 * 1024}}}}}}}}}}});
  const UniversalMapUpdate add(sized, sized.installOptions().first(), 1, false);
  const UniversalMapUpdate drop(sized, sized.installOptions().first(), 1, true);
  EXPECT_EQ(ApplyChangesViewController::estimatedSeconds({add, drop}, 1.0, 1.0), std::optional<double>(4396.0));
  EXPECT_EQ(ApplyChangesViewController::estimatedSeconds({drop}, 1.0, 1.0), std::optional<double>(0.0));
  EXPECT_EQ(ApplyChangesViewController::estimatedSeconds({add}, 0.0, 1.0), std::nullopt);
  EXPECT_EQ(ApplyChangesViewController::estimatedSeconds({add}, 1.0, std::nan("")), std::nullopt);
  Coder rate;
  rate.encodeDouble(-1.0);
  fake.setReply("historicalDownloadRate", rate.data());
  ApplyChangesViewController unknown(main, banners, {add}, fake, kUnit, deviceRecord);
  EXPECT_EQ(unknown.estimatedTime()->text(), fillText(QStringLiteral("EstimatedInstallTime"), {text("Unknown")}));
}

TEST_F(ApplyChangesTest, TheAgreementsComeFirstAndContinueStartsEveryChange) {
  QJsonObject withEula{{"displayName", "TopoActive Alps"},
                       {"eulaUrls", QJsonArray{"https://eula.example.test/topo", "::not a url::"}},
                       {"installOptions", QJsonArray{QJsonObject{{"displayName", "Alps"}, {"isPreferred", true}}}}};
  const UniversalMap alps = UniversalMap::fromJson(withEula);
  const QList<UniversalMapUpdate> changes{UniversalMapUpdate(alps, alps.installOptions().first(), 1, false)};
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "declined");
    QWidget* myMaps = dashboardPage();
    auto* p = new ApplyChangesViewController(main, banners, changes, fake, kUnit, deviceRecord);
    int sheets = 0;
    dialogs.setOnSheet([&](QDialog* sheet) {
      ++sheets;
      sheet->done(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    main.setViewControllers({myMaps, p}, false);
    settle();
    EXPECT_EQ(sheets, 1);
    if (!accept) {
      EXPECT_EQ(main.topViewController(), myMaps) << "declined: back to My Maps";
      continue;
    }
    ASSERT_EQ(main.topViewController(), p);
    p->continueButton()->click();
    auto* progress = qobject_cast<UniversalMapProgressViewController*>(main.topViewController());
    ASSERT_TRUE(progress);
    EXPECT_EQ(names(progress->request()->selectedMaps()), QStringList{"TopoActive Alps on 1"});
  }
  dialogs.setOnSheet(nullptr);
}

TEST_F(ApplyChangesTest, Snapshot) {
  env.useShippedStrings();
  const QList<UniversalMapUpdate> changes{change(shopMap("City Navigator Coast", 1, true), 1),
                                          change(shopMap("Relief Shading", 1), 2),
                                          change(shopMap("Trail Overlay", 2), 2, true)};
  Coder rate;
  rate.encodeDouble(900.0);
  fake.setReply("historicalDownloadRate", rate.data());
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.historicalTransferRate = 2400.0;
  auto* p = new ApplyChangesViewController(main, banners, changes, fake, kUnit,
                                           std::make_shared<const ClientDevice>(ClientDevice(f)));
  main.setViewControllers({p}, false);
  main.view()->resize(800, 600);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(main.view(), QStringLiteral("ApplyChangesViewController")).isEmpty());
}

}  // namespace

// ---- Map details and the universal map's options.

namespace {

UniversalMap withRegions(const QString& name, const QJsonArray& regions, const QJsonObject& extra = {}) {
  QJsonObject json{{"displayName", name},
                   {"release", QJsonObject{{"productGroupName", name}, {"majorVersion", 2024}, {"minorVersion", 10}}},
                   {"installOptions", regions}};
  for (auto it = extra.begin(); it != extra.end(); ++it) json.insert(it.key(), it.value());
  return UniversalMap::fromJson(json);
}

QJsonObject named(const QString& name, bool preferred) {
  return QJsonObject{{"displayName", name}, {"isPreferred", preferred}};
}

class MapDetailsTest : public UniversalProgressTest {
 protected:
  UpdateGroup reinstalls() const {
    MutableUpdateGroup group;
    group.setDeviceId(kUnit);
    QVariant topo = update_fixtures::mapUpdate(QStringLiteral("Topo"), 2024);
    MapUpdate t = topo.value<MapUpdate>();
    t.setDisplayVersion(QStringLiteral("2024.20"));
    group.setMapReinstalls(update_fixtures::byKey({QVariant::fromValue(t), update_fixtures::mapUpdate("Roads", 2025)}));
    group.setComputerOnlyReinstalls(update_fixtures::byKey({update_fixtures::computerMap(QStringLiteral("Atlas"))}));
    group.setUniversalMapReinstalls({withRegions("TopoActive", {named("Europe", true)}),
                                     withRegions("Lakes", {named("North", false), named("South", true)}),
                                     withRegions("Relief", {named("All", false)})});
    return group;
  }
};

TEST_F(MapDetailsTest, ListsTheMapsThenTheComputerOnesThenTheUniversalOnes) {
  MapDetailsViewController page(reinstalls(), main, banners, false, fake);
  ASSERT_EQ(page.allUpdates().size(), 6);
  QStringList kinds, names;
  for (const auto& row : page.allUpdates()) {
    kinds << QString::number(row.index());
    names << page.textsOf(row).name;
  }
  EXPECT_EQ(kinds, (QStringList{"0", "0", "1", "2", "2", "2"}));
  const UpdateGroup group = reinstalls();
  QStringList stable;
  for (const QVariant& map : update_items::valuesOf(group.mapReinstalls()))
    stable << page.textsOf(map.value<MapUpdate>()).name;
  EXPECT_EQ(names.mid(0, 2), stable) << "the maps in the group's stable order, the same in every run";
  EXPECT_TRUE(names.contains(QStringLiteral("Topo 2024.20")));
  EXPECT_EQ(names.mid(2), (QStringList{"Atlas", "Europe 2024.10", "South 2024.10", "Relief"}))
      << "a universal map without a preferred region shows its own name";
  EXPECT_EQ(page.textsOf(page.allUpdates().at(0)).label, text("MapLabel"));
  EXPECT_EQ(page.textsOf(page.allUpdates().at(0)).button, text("Options"));

  page.optionsClicked(3);
  EXPECT_EQ(pageName(main.topViewController()), QStringLiteral("UniversalMapOptionsViewController"));
  page.optionsClicked(2);
  // The computer map's options, through the dashboard's door (its stand-in here).
  auto* options = qobject_cast<PlaceholderPage*>(main.topViewController());
  ASSERT_TRUE(options);
  EXPECT_EQ(options->name(), doors::nameOf<doors::MapOptionsPage>());
  const doors::MapOptionsPage::Args optionsArgs = doors::argumentsOf<doors::MapOptionsPage>(options->arguments());
  EXPECT_FALSE(optionsArgs.mapUpdate);
  ASSERT_TRUE(optionsArgs.computerUpdate);
  EXPECT_EQ(optionsArgs.computerUpdate->displayName(), names.at(2));
  EXPECT_TRUE(optionsArgs.updateGroup);

  MutableUpdateGroup mixed(reinstalls());
  UpdateGroup::ObjectsByKey odd = mixed.mapReinstalls();
  odd.insert(update_fixtures::keyOf(update_fixtures::computerMap(QStringLiteral("Stray"))),
             update_fixtures::computerMap(QStringLiteral("Stray")));
  mixed.setMapReinstalls(odd);
  MapDetailsViewController strayed(mixed, main, banners, false, fake);
  EXPECT_EQ(strayed.allUpdates().size(), 4) << "a group holding another kind is empty; the others stay";
}

TEST_F(MapDetailsTest, ACourseDeviceNamesItsMapsCourses) {
  MapDetailsViewController page(reinstalls(), main, banners, true, fake);
  const auto texts = page.textsOf(page.allUpdates().at(0));
  EXPECT_EQ(texts.label, text("CoursesLabel"));
  EXPECT_EQ(texts.button, text("CoursesOptions"));
  EXPECT_EQ(page.textsOf(page.allUpdates().at(3)).label, text("MapLabel"));
  env.useShippedStrings();
  MapDetailsViewController shown(reinstalls(), main, banners, false, fake);
  shown.resize(800, 560);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&shown, QStringLiteral("MapDetailsViewController")).isEmpty());
}

TEST_F(MapDetailsTest, TheOptionsPageOffersWhatTheMapCarries) {
  const UniversalMap plain = withRegions("Lakes", {named("North", false), named("South", true)});
  UniversalMapOptionsViewController page(plain, reinstalls(), main, banners, fake, deviceRecord);
  EXPECT_EQ(page.mapTitle()->text(), text("MapLabel") + QStringLiteral(" South 2024.10"));
  EXPECT_TRUE(page.installToComputerView()->isHidden()) << "no computer install";
  EXPECT_EQ(UniversalMapOptionsViewController::getDisplayName(withRegions("Relief", {})), QStringLiteral("Relief"));

  const UniversalMap both = withRegions(
      "TopoActive", {named("Europe", true)},
      QJsonObject{{"eulaUrls", QJsonArray{"https://eula.example.test/topoactive"}},
                  {"computerInstall", QJsonObject{{"manifest", "https://maps.example.test/topoactive/manifest.xml"}}}});
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "declined");
    QWidget* details = dashboardPage();
    auto* options = new UniversalMapOptionsViewController(both, reinstalls(), main, banners, fake, deviceRecord);
    main.setViewControllers({details, options}, false);
    EXPECT_FALSE(options->installToComputerView()->isHidden());
    dialogs.setOnSheet([&](QDialog* sheet) { sheet->done(accept ? 1 : 0); });
    options->installToComputerButtonClick();
    if (!accept) {
      EXPECT_EQ(main.topViewController(), details) << "declined: the options page goes";
      continue;
    }
    auto* progress = qobject_cast<UniversalMapProgressViewController*>(main.topViewController());
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->mode(), UniversalMapProgressViewController::Mode::ComputerInstall);
    (void)QTest::qWaitFor([&] { return fake.count("startUniversalMapComputerInstall:") > 0; }, 2000);
    const auto sent = fake.sentRecords<UniversalMapInstallToComputerRequest>("startUniversalMapComputerInstall:");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().unitID(), kUnit);
    EXPECT_EQ(sent.last().map().displayName(), QStringLiteral("TopoActive"));
  }
  dialogs.setOnSheet(nullptr);
}

TEST_F(MapDetailsTest, AReinstallGoesThroughTheWizardOnceTheAgreementsAreAccepted) {
  const UniversalMap map = withRegions("TopoActive", {named("Europe", true)},
                                       QJsonObject{{"eulaUrls", QJsonArray{"https://eula.example.test/reinstall"}}});
  auto* options = new UniversalMapOptionsViewController(map, reinstalls(), main, banners, fake, deviceRecord);
  main.setViewControllers({dashboardPage(), options}, false);
  dialogs.setOnSheet([](QDialog* sheet) { sheet->done(0); });
  options->reinstallButtonClick();
  EXPECT_EQ(main.topViewController(), options) << "declined: the options page stays";
  dialogs.setOnSheet([](QDialog* sheet) { sheet->done(1); });
  options->reinstallButtonClick();
  EXPECT_EQ(pageName(main.topViewController()), QStringLiteral("UpdateIntroViewController"));
  dialogs.setOnSheet(nullptr);
  env.useShippedStrings();
  UniversalMapOptionsViewController shown(
      withRegions("TopoActive", {named("Europe", true)},
                  QJsonObject{{"computerInstall", QJsonObject{{"manifest", "https://maps.example.test/m.xml"}}}}),
      reinstalls(), main, banners, fake, deviceRecord);
  shown.resize(800, 560);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&shown, QStringLiteral("UniversalMapOptionsViewController")).isEmpty());
}

}  // namespace
