// The pages and windows of My Maps offscreen, over the fake service: the universal-map progress
// page in its three kinds of run, and the window that lists the changes that failed.

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/OptionalMaps/MapChangeSummary.h"
#include "client/UI/OptionalMaps/OptionalMapsTransferErrorController.h"
#include "client/UI/Update/UniversalMapProgressViewController.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"
#include "client/tests/UpdateWizardFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace wizardtest;

constexpr quint64 kUniversal = kOperationTypeUniversalMapUpdate;

QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }

// A map of the sample navigator's shop, as the service sends it: one preferred region, a
// release, where it lies now, whether old files go.
UniversalMap shopMap(const QString& name, qint32 installedOn, bool hasOldFiles = false, bool reinstall = false) {
  QJsonArray remove;
  if (hasOldFiles) remove.append(QJsonObject{{"fileName", name + "-old.img"}});
  UniversalMap map = UniversalMap::fromJson(
      QJsonObject{{"displayName", name},
                  {"isReinstall", reinstall},
                  {"filesToRemove", remove},
                  {"release", QJsonObject{{"productGroupName", name}, {"majorVersion", 2026}, {"minorVersion", 20}}},
                  {"installOptions", QJsonArray{QJsonObject{{"displayName", name}, {"isPreferred", true}}}}});
  map.setInstallationLocation(installedOn);
  return map;
}

UniversalMapUpdate change(const UniversalMap& map, qint32 target, bool uninstall = false) {
  return UniversalMapUpdate(map, map.installOptions().value(0), target, uninstall);
}

// "<map> on <storage>" of each change (records that crossed the connection differ in absent
// texts from those made here).
QStringList names(const QList<UniversalMapUpdate>& changes) {
  QStringList out;
  for (const UniversalMapUpdate& c : changes)
    out << QStringLiteral("%1 on %2").arg(c.map().displayName()).arg(c.storageLocation());
  return out;
}

DeviceOpProgress at(const OperationToken& token, qint32 phase, double fraction, double rate = 0.0, double left = 0.0,
                    const QVariantMap& info = {}) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(fraction);
  p.setCurrentTransferRate(rate);
  p.setTimeRemaining(left);
  p.setUserInfo(info);
  return p;
}

class UniversalProgressTest : public UpdateWizardTest {
 protected:
  void SetUp() override {
    UpdateWizardTest::SetUp();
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
  const QVariantMap failedInfo{
      {"FailedMaps", QVariantList{QVariant::fromValue(change(coast, 1)), QVariant::fromValue(change(alps, 2))}}};
  enum Window { None, Closed, Retried };
  struct Case {
    const char* name;
    std::optional<DeviceOpProgress> end;  // nothing: the service started nothing
    Window window;
    const char* banner;
    bool toDashboard;
  } cases[] = {
      {"success", at(kStarted, kPhaseSucceeded, 1.0), None, "MapChangesCompleted", true},
      {"an operation cancelled is no success", at(kStarted, kPhaseCanceled, 0.4), None, nullptr, true},
      {"failed without a list of maps", at(kStarted, kPhaseFailed, 0.4), None, "InstallFailed", true},
      {"failed maps, the window closed", at(kStarted, kPhaseFailed, 0.4, 0, 0, failedInfo), Closed, "MapChangesFailed",
       true},
      {"failed maps, tried again", at(kStarted, kPhaseFailed, 0.4, 0, 0, failedInfo), Retried, "InstallFailed", false},
      {"nothing started", std::nullopt, None, "InstallFailed", true},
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
    EXPECT_EQ(bannerText(), c.banner ? text(c.banner) : QString());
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
              UpdateUtilities::format(QStringLiteral("StepTitleFormat"), {"1", "2", text("DownloadingMaps")}));
    env.telemetry().events.clear();
    main.setViewControllers({p}, false);
    ASSERT_EQ(env.telemetry().events.size(), 1);
    EXPECT_EQ(env.telemetry().events.at(0).first, UniversalMapProgressViewController::kTelemetryEvent);
    EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
    QTest::qWait(int(2000 * kScale / 3));
    EXPECT_EQ(delegate.navigations, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.navigations > 0; }, 2000));
    QTest::qWait(int(2000 * kScale));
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

}  // namespace
