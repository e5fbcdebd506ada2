// The prepare page, the map page and the small pages of the update wizard, each with a fake
// wizard over a client operation queue fed by the fake service client: where the prepare page
// routes a waiting operation (pages not built in are placeholders checked by class name), which
// continue requests it sends itself, its failure routing and its time limit; the map page's
// stages, pairing, minimum display, failures and telemetry; and the confirm-delete-activities
// and not-enough-space pages.

#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/UpdateIntroSteps.h"
#include "client/UI/Update/tests/UpdateWizardFixture.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ScenarioRunner.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProgressBar>
#include <QRegularExpression>

namespace {

using namespace update_fixtures;
using namespace wizardtest;

constexpr quint64 kRegionalMap = kOperationTypeBrindleMapUpdate;
constexpr quint64 kInput = PrepareUpdateViewController::kInputBarrier;

DeviceOpProgress waiting(const OperationToken& token, const ProgressInfo& info, qint32 phase = kPhasePreparing,
                         quint64 barriers = kInput) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setBarriers(barriers);
  p.setInfo(info);
  return p;
}

ProgressInfo prerequisites(std::initializer_list<qint32> types) {
  QList<Prerequisite> list;
  for (qint32 type : types) list << Prerequisite(type, 0, 0, 0, std::nullopt, std::nullopt);
  return ProgressInfo{.mapPrerequisites = list};
}

// The shown text of a key (the tests run with the program's strings table).

ProgressInfo requiredStatus(quint64 status) { return ProgressInfo{.requiredSoftwareStatus = status}; }

// The required-software answers sent, each with the unit id it was sent for.
QList<QPair<ContinueRequiredSoftwareRequest, quint32>> requiredSoftwareAnswers(const FakeIpcClient& fake) {
  QList<QPair<ContinueRequiredSoftwareRequest, quint32>> out;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "continueRequiredSoftware:forDevice:") continue;
    Decoder d(call.arguments);
    const auto request = d.decodeOptionalRecord<ContinueRequiredSoftwareRequest>();
    out << qMakePair(request.value_or(ContinueRequiredSoftwareRequest()), d.decodeUInt32());
  }
  return out;
}

class PreparePageTest : public UpdateWizardTest {
 protected:
  void TearDown() override {
    main.setViewControllers({}, false);
    platform::UserDefaults::standard().removeObjectForKey(client_settings::kPrepareProgressTimeoutKey);
    UpdateWizardTest::TearDown();
  }
  UpdateRequest mapRequest() {
    UpdateRequest r;
    r.setMaps({mapUpdate(QStringLiteral("EU"))});
    return r;
  }
  // A page over the given tokens, not shown: the tests hand it state changes themselves.
  std::unique_ptr<PrepareUpdateViewController> page(const std::shared_ptr<OperationQueueProxy>& queue,
                                                    const QList<OperationToken>& tokens, qint32 segment = 1) {
    delegate.reset();
    return std::make_unique<PrepareUpdateViewController>(&delegate, queue, QStringLiteral("PrepareMap"), tokens, fake,
                                                         banners, main, mapRequest(),
                                                         std::make_shared<const ClientDevice>(device(segment)));
  }
  QString inserted() const { return delegate.inserted.isEmpty() ? QString() : pageName(delegate.inserted.first()); }
  FakeWizardDelegate delegate;
};

TEST_F(PreparePageTest, RoutesAWaitingMapUpdateByItsPrerequisites) {
  struct Case {
    const char* name;
    std::initializer_list<qint32> prerequisites;
    qint32 segment;
    QString page;
    int continues;
  } cases[] = {
      {"internal storage only: answered here", {Prerequisite::ConfirmInternal}, 1, QString(), 1},
      {"insert card", {Prerequisite::InsertSd}, 1, "AddSDCardViewController", 0},
      {"insert card, automotive segment",
       {Prerequisite::InsertSd},
       PrepareUpdateViewController::kOemCardSegment,
       "AutoOemSDSpaceErrorViewController",
       0},
      {"internal storage and insert card",
       {Prerequisite::ConfirmInternal, Prerequisite::InsertSd},
       1,
       "InterrogatorViewController",
       0},
      {"card detected wins",
       {Prerequisite::SmallerRegion, Prerequisite::ConfirmSd, Prerequisite::RemoveFiles},
       1,
       "SDCardDetectedViewController",
       0},
      {"card too small or too large",
       {Prerequisite::SdTooSmall, Prerequisite::SdTooLarge},
       1,
       "InterrogatorViewController",
       0},
      {"smaller region", {Prerequisite::SmallerRegion}, 1, "ChooseRegionViewController", 0},
      {"languages", {Prerequisite::RemoveFiles}, 1, "ChooseLanguageViewController", 0},
      {"nothing listed", {}, 1, "InterrogatorViewController", 0},
  };
  auto queue = start(mapRequest());
  const OperationToken token = queue->mapTokens().first();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    auto p = page(queue, {token}, c.segment);
    p->updateStateChanged(waiting(token, prerequisites(c.prerequisites)), kUnit);
    EXPECT_EQ(inserted(), c.page);
    EXPECT_EQ(fake.count("continueMapUpdate:"), c.continues);
    EXPECT_EQ(delegate.navigations, c.continues) << "answered here: the next step";
    for (const auto& request : fake.sentRecords<ContinueMapUpdateRequest>("continueMapUpdate:")) {
      EXPECT_EQ(request.unitID(), kUnit);
      EXPECT_EQ(request.token(), token);
      EXPECT_EQ(request.allowSDInstall(), std::nullopt);
    }
    EXPECT_TRUE(p->isPageComplete());
  }
}

TEST_F(PreparePageTest, HandsTheWaitingOperationOnToTheInstallOptionPage) {
  auto queue = start(mapRequest());
  const OperationToken token = queue->mapTokens().first();
  auto p = page(queue, {token});
  MutableDeviceOpProgress progress(token);
  progress.setPhase(kPhasePreparing);
  progress.setBarriers(kInput);
  progress.setInfo(prerequisites({Prerequisite::ConfirmSd, Prerequisite::ConfirmInternal}));
  progress.setDisplayName(QStringLiteral("Alps Topo"));
  p->updateStateChanged(progress, kUnit);
  ASSERT_EQ(inserted(), QStringLiteral("SDCardDetectedViewController"));
  auto* next = qobject_cast<PlaceholderPage*>(delegate.inserted.first().data());
  ASSERT_TRUE(next);
  const InstallPageInputs handed = doors::argumentsOf<doors::SDCardDetectedPage>(next->arguments());
  EXPECT_EQ(handed.token, token);
  EXPECT_EQ(handed.unitID, kUnit);
  EXPECT_EQ(handed.prerequisites.size(), 2);
  EXPECT_EQ(handed.progressDisplayName, QStringLiteral("Alps Topo")) << "its name stands for the content";
  EXPECT_FALSE(handed.isWebInstall);
  EXPECT_FALSE(handed.installsContent);
  EXPECT_EQ(handed.wizardObject.data(), &delegate);
  EXPECT_EQ(handed.queueProxy, queue);
}

TEST_F(PreparePageTest, RoutesOtherInputRequests) {
  UpdateRequest software = softwareRequest();
  software.setImportantSoftware({firmware(QStringLiteral("BOOT"), 1, true)});
  auto queue = start(software);
  const OperationToken required = *queue->requiredSoftwareToken();
  const OperationToken regional(QStringLiteral("regional"), kRegionalMap);
  const OperationToken golf(QStringLiteral("golf"), kOperationTypePrepareGolf);
  const OperationToken plain(QStringLiteral("plain"), kOperationTypeSoftwareUpdate);
  struct Case {
    const char* name;
    DeviceOpProgress progress;
    bool signedIn;
    QString page;
    bool hidden;
    int cancels;
  } cases[] = {
      {"delete activities, signed in", waiting(required, requiredStatus(1)), true,
       "ConfirmDeleteActivitiesViewController", false, 0},
      {"delete activities, no sign-in", waiting(required, requiredStatus(1)), false, "NoOptionsViewController", true,
       0},
      {"choose courses to remove", waiting(required, requiredStatus(3)), false, "ChooseGolfCourseViewController", false,
       0},
      {"golf preparation", waiting(golf, {}), false, "ChooseGolfCourseViewController", false, 0},
      {"regional map, card too small", waiting(regional, prerequisites({Prerequisite::SdTooSmall})), false,
       "BrindleVolumeSelectionViewController", false, 0},
      {"regional map, unwritable card", waiting(regional, prerequisites({Prerequisite::UnwritableSd})), false,
       "BrindleVolumeSelectionViewController", false, 0},
      {"regional map, nothing to choose", waiting(regional, prerequisites({Prerequisite::ConfirmInternal})), false,
       "NoOptionsViewController", false, 0},
      {"input nobody can give", waiting(plain, {}), false, QString(), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    banners.dismissAllNotificationsForDevice(kUnit);
    if (c.signedIn)
      OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), {}), kUnit, nullptr);
    else OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    auto p = page(queue, {c.progress.token()});
    p->updateStateChanged(c.progress, kUnit);
    EXPECT_EQ(inserted(), c.page);
    EXPECT_EQ(delegate.hidden, c.hidden);
    EXPECT_EQ(delegate.cancels, c.cancels);
    EXPECT_EQ(banners.hasNotificationOfType(3, kUnit), c.cancels > 0) << "the error banner goes with the cancel";
  }
}

TEST_F(PreparePageTest, PendingGolfCoursesAreAnsweredWithoutLeavingThePage) {
  UpdateRequest r = softwareRequest();
  r.setImportantSoftware({firmware(QStringLiteral("BOOT"), 1, true)});
  auto queue = start(r);
  queue->setPendingGolfMapUpdates({mapUpdate(QStringLiteral("Course A")), mapUpdate(QStringLiteral("Course B"))});
  const OperationToken required = *queue->requiredSoftwareToken();
  auto p = page(queue, {required});
  p->updateStateChanged(waiting(required, requiredStatus(2)), kUnit);
  const auto sent = requiredSoftwareAnswers(fake);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().second, kUnit);
  const ContinueRequiredSoftwareRequest& answer = sent.first().first;
  EXPECT_EQ(answer.originalStatus(), ContinueRequiredSoftwareRequest::kPendingGolfMaps);
  EXPECT_EQ(answer.token(), required);
  ASSERT_EQ(answer.pendingCourses().size(), 2);
  EXPECT_EQ(AnyUpdateKey(answer.pendingCourses().at(1)), keyOf(mapUpdate(QStringLiteral("Course B"))));
  EXPECT_FALSE(p->isPageComplete());
  EXPECT_EQ(delegate.navigations + delegate.cancels + delegate.inserted.size(), 0);
  // The operation then goes on without asking: the next step.
  p->updateStateChanged(waiting(required, {}, kPhaseDownloading, 0), kUnit);
  EXPECT_EQ(delegate.navigations, 1);
}

TEST_F(PreparePageTest, GolfPreparationStartsTheHeldBackCoursesOrEndsTheRun) {
  for (qint32 phase : {kPhaseSucceeded, kPhaseCanceled}) {
    SCOPED_TRACE(phase);
    auto queue = start(mapRequest());
    queue->setPendingGolfMapUpdates({mapUpdate(QStringLiteral("Course A"))});
    const OperationToken golf(QStringLiteral("golf"), kOperationTypePrepareGolf);
    auto p = page(queue, {golf});
    fake.clearCalls();
    p->updateStateChanged(waiting(golf, {}, phase, 0), kUnit);
    EXPECT_EQ(fake.count("startMapUpdate:"), phase == kPhaseSucceeded ? 1 : 0);
    EXPECT_EQ(delegate.navigations, phase == kPhaseSucceeded ? 1 : 0);
    EXPECT_EQ(delegate.cancels, phase == kPhaseSucceeded ? 0 : 1);
    EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit)) << "no banner for the golf preparation";
  }
}

TEST_F(PreparePageTest, WaitsWhileAnotherOperationIsPreparingAndDecidesOnce) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU")), mapUpdate(QStringLiteral("NA"))});
  auto queue = start(r);
  const QList<OperationToken> tokens = queue->mapTokens();
  auto p = page(queue, tokens);
  p->updateStateChanged(waiting(tokens[0], {}, kPhasePreparing, 0), kUnit);
  p->updateStateChanged(waiting(tokens[1], {}, kPhaseDownloading, 0), kUnit);
  EXPECT_EQ(delegate.navigations, 0) << "the first one is still preparing";
  const OperationToken other(QStringLiteral("other"), kOperationTypeDeviceMapUpdate);
  p->updateStateChanged(waiting(other, {}, kPhaseDownloading, 0), kUnit);
  p->updateStateChanged(waiting(tokens[0], {}, kPhaseDownloading, 0), 7);
  EXPECT_EQ(delegate.navigations, 0) << "another token or device";
  p->updateStateChanged(waiting(tokens[0], {}, kPhaseDownloading, 0), kUnit);
  p->updateStateChanged(waiting(tokens[1], {}, kPhaseCopying, 0), kUnit);
  EXPECT_EQ(delegate.navigations, 1);
}

TEST_F(PreparePageTest, FailuresRouteByTheirError) {
  Error diskFull = vastelError(kVastelDiskFullError, QStringLiteral("disk"));
  diskFull.userInfo().insert(QStringLiteral("com.dodoze.service.diskSpaceNeeded"), quint64(2'500'000'000));
  struct Case {
    const char* name;
    Error error;
    std::optional<bool> hook;
    QString page;
    bool hidden;
    int cancels;
    bool banner;
  } cases[] = {
      {"no room on the device", vastelError(kVastelDeviceSpaceError, {}), std::nullopt, "NoOptionsViewController", true,
       0, false},
      {"no room on the computer", diskFull, std::nullopt, "ComputerDiskFullViewController", false, 0, false},
      {"other failure", vastelError(kVastelDownloadFailedError, {}), std::nullopt, QString(), false, 1, true},
      {"other failure, the hook deals with it", vastelError(kVastelDownloadFailedError, {}), true, QString(), false, 0,
       false},
      {"other failure, the hook declines", vastelError(kVastelDownloadFailedError, {}), false, QString(), false, 1,
       false},
  };
  auto queue = start(mapRequest());
  const OperationToken token = queue->mapTokens().first();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    banners.dismissAllNotificationsForDevice(kUnit);
    auto p = page(queue, {token});
    int hookCalls = 0;
    if (c.hook) p->setUpdateWizardCompletionBlock([&] { return ++hookCalls, *c.hook; });
    p->updateStateChanged(progress(token, kPhaseFailed, 0.0, 0, c.error), kUnit);
    EXPECT_EQ(inserted(), c.page);
    EXPECT_EQ(delegate.hidden, c.hidden);
    EXPECT_EQ(delegate.cancels, c.cancels);
    EXPECT_EQ(banners.hasNotificationOfType(3, kUnit), c.banner);
    EXPECT_EQ(hookCalls, c.hook ? 1 : 0);
    if (c.page == QLatin1String("ComputerDiskFullViewController")) {
      auto* full = qobject_cast<ComputerDiskFullViewController*>(delegate.inserted.first().data());
      ASSERT_NE(full, nullptr);
      EXPECT_TRUE(full->subtitleField()->text().contains(QStringLiteral("2.5 GB")))
          << full->subtitleField()->text().toStdString();
    }
  }
}

TEST_F(PreparePageTest, FollowsOnceEveryTokenHasProgressAndGivesUpAtTheTimeLimit) {
  auto queue = start(mapRequest());
  const OperationToken token = queue->mapTokens().first();
  {
    SCOPED_TRACE("progress arrives after a few rounds");
    auto* p = page(queue, {token}).release();
    const int listeners = fake.listenerCount();
    main.pushViewController(p, false);
    EXPECT_EQ(fake.listenerCount(), listeners) << "no listening before the first round";
    ASSERT_TRUE(
        ostrel::test::waitUntil([&] { return p->waitedSeconds() >= 2 * PrepareUpdateViewController::kPollInterval; }));
    EXPECT_EQ(delegate.navigations, 0);
    queue->saveProgress(progress(token, kPhaseDownloading));
    (void)QTest::qWaitFor([&] { return delegate.navigations > 0; }, 3000);
    EXPECT_EQ(delegate.navigations, 1) << "the replayed progress decides";
    EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
    ostrel::uitest::saveSnapshot(p, QStringLiteral("PrepareUpdateViewController"));
    main.setViewControllers({}, false);
  }
  {
    SCOPED_TRACE("no progress ever");
    platform::UserDefaults::standard().setObject(6.0, client_settings::kPrepareProgressTimeoutKey);
    auto fresh = start(mapRequest());
    auto* p = page(fresh, fresh->mapTokens()).release();
    main.pushViewController(p, false);
    (void)QTest::qWaitFor([&] { return delegate.cancels > 0; }, 3000);
    EXPECT_EQ(delegate.cancels, 1) << "three rounds of 2.0 s, then the run has failed";
    EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
    banners.setFilterUnitID(kUnit);
    ASSERT_TRUE(banners.currentNotification());
    EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("InstallNoProgress")))
        << "the banner says what did not happen";
    EXPECT_TRUE(p->isPageComplete());
  }
}

// The service killed while the page follows its run: the new service knows nothing of it, so the
// run could not be finished, in the words the other pages of the run use.
TEST_F(PreparePageTest, ServiceKilled) {
  auto queue = start(mapRequest());
  const OperationToken token = queue->mapTokens().first();
  auto* p = page(queue, {token}).release();
  queue->saveProgress(progress(token, kPhasePreparing));
  const int listeners = fake.listenerCount();
  main.pushViewController(p, false);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return fake.listenerCount() > listeners; }));
  fake.loseConnection();
  EXPECT_EQ(delegate.cancels, 1) << "the page waits for a run the service took with it";
  EXPECT_TRUE(p->isPageComplete());
  banners.setFilterUnitID(kUnit);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("UpdateEndedWithTheService")));
  main.setViewControllers({}, false);
}

TEST_F(PreparePageTest, AnUpdatableSdCardPagePassesOnAtOnce) {
  auto queue = start(mapRequest());
  PrepareUpdateViewController p(&delegate, queue, QStringLiteral("PreparingUpdates"), queue->mapTokens(), fake, banners,
                                main, mapRequest(), std::make_shared<const ClientDevice>(device()), true);
  const int listeners = fake.listenerCount();
  p.viewDidAppear(false);
  EXPECT_EQ(delegate.navigations, 1);
  ostrel::test::runQueuedWork();
  EXPECT_EQ(fake.listenerCount(), listeners) << "it never listens";
}

// ---- The map page.

class MapPageTest : public UpdateWizardTest {
 protected:
  void TearDown() override {
    main.setViewControllers({}, false);
    UpdateWizardTest::TearDown();
  }
  MapUpdateViewController* page(const std::shared_ptr<OperationQueueProxy>& queue, const QList<OperationToken>& tokens,
                                int type = MapUpdateViewController::kOnlyMapStep, const ClientDevice& d = device()) {
    delegate.reset();
    auto* p = new MapUpdateViewController(&delegate, queue, tokens, fake, banners, type,
                                          std::make_shared<const ClientDevice>(d), &env.telemetry());
    main.setViewControllers({p}, false);
    return p;
  }
  void feed(const DeviceOpProgress& p, quint32 unit = kUnit) {
    fake.fire([&](IPCClientListener& l) { l.updateProgress(p, unit); });
  }
  static DeviceOpProgress at(const OperationToken& token, qint32 phase, double fraction, double rate = 0.0) {
    MutableDeviceOpProgress p(token);
    p.setPhase(phase);
    p.setPercentComplete(fraction);
    p.setCurrentTransferRate(rate);
    return p;
  }
  FakeWizardDelegate delegate;
};

TEST_F(MapPageTest, ShowsTheStageOfItsOperations) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU")), mapUpdate(QStringLiteral("NA"))});
  struct Step {
    int token;
    qint32 phase;
    double fraction;
    const char* status;
    bool indeterminate;
    bool rateShown;
  };
  struct Case {
    const char* name;
    QList<Step> steps;
  } cases[] = {
      {"downloading", {{0, kPhaseDownloading, 0.5, "DownloadingFiles", false, true}}},
      {"everything downloaded, next stage not begun",
       {{0, kPhaseDownloading, 1.0, "DownloadingFiles", false, true},
        {1, kPhaseDownloading, 1.0, "DownloadingFiles", true, false}}},
      {"building", {{0, kPhaseBuilding, 0.2, "BuildingMaps", true, false}}},
      {"installing stays installing",
       {{0, kPhaseCopying, 0.2, "Installing", false, true}, {1, kPhaseBuilding, 0.1, "Installing", false, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = start(r);
    const QList<OperationToken> tokens = queue->mapTokens();
    auto* p = page(queue, tokens, MapUpdateViewController::kOneOfSeveral);
    for (const Step& step : c.steps) {
      feed(at(tokens[step.token], step.phase, step.fraction, 512.0));
      EXPECT_EQ(p->statusField()->text(), text(step.status));
      EXPECT_EQ(p->progressBar()->maximum() == 0, step.indeterminate);
      EXPECT_EQ(!p->rateField()->isHidden(), step.rateShown);
    }
    EXPECT_FALSE(p->percentField()->isHidden());
  }
}

TEST_F(MapPageTest, FollowsTheComputerInstallPairedWithItsMap) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"), 1, 0, 0, QStringLiteral("EU"))});
  r.setComputerUpdates({computerMap(QStringLiteral("EU"))});
  auto queue = start(r);
  ASSERT_TRUE(queue->getPairedMapAndComputerTokens().has_value());
  const OperationToken map = queue->mapTokens().first();
  auto* p = page(queue, {map}, MapUpdateViewController::kOneOfSeveral);
  ASSERT_EQ(p->tokens().size(), 2);
  const OperationToken computer = p->tokens().at(1);
  EXPECT_EQ(computer.operationType(), kOperationTypeComputerMapUpdate);
  feed(at(map, kPhaseDownloading, 1.0));
  feed(at(computer, kPhaseDownloading, 0.0));
  EXPECT_NEAR(p->currentProgress(), 50.0, 0.01) << "one bar over both";
  EXPECT_TRUE(p->titleField()->text().contains(fillText(QStringLiteral("UpdatingFormat"), {QStringLiteral("EU")})))
      << p->titleField()->text().toStdString();
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit)) << "the page of the first map posts its banner";
  ostrel::uitest::saveSnapshot(p, QStringLiteral("MapUpdateViewController"));
}

TEST_F(MapPageTest, MovesOnOnceAfterTheMinimumDisplayAndSendsTelemetry) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto queue = start(r);
  const OperationToken token = queue->mapTokens().first();
  // The page's clock stands where the test puts it, however long the machine takes.
  ostrel::uitest::TestClock clock;
  auto* p = page(queue, {token});
  ASSERT_EQ(env.telemetry().events.size(), 1);
  EXPECT_EQ(env.telemetry().events.at(0).first, MapUpdateViewController::kTelemetryEvent);
  EXPECT_EQ(env.telemetry().events.at(0).second.value(QStringLiteral("update_id")), p->telemetryGuid());
  feed(at(token, kPhaseDownloading, 0.5), 7);
  feed(at(OperationToken(QStringLiteral("other"), kOperationTypeDeviceMapUpdate), kPhaseSucceeded, 1.0));
  EXPECT_DOUBLE_EQ(p->currentProgress(), 0.0) << "another device or token";
  feed(at(token, kPhaseCanceled, 0.5));
  feed(at(token, kPhaseSucceeded, 1.0));
  ASSERT_TRUE(clock.waitForReads(2)) << "the page's timer asks the clock";
  EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
  clock.advance(UIConstants::kMinimumDisplayLong);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return delegate.navigations > 0; }));
  ostrel::test::runQueuedWork();  // past the minimum, a second hand-over would come at once
  EXPECT_EQ(delegate.navigations, 1) << "a cancelled operation counts as finished; the page moves on once";
  ASSERT_EQ(env.telemetry().events.size(), 2);
  EXPECT_EQ(env.telemetry().events.at(1).second.value(QStringLiteral("update_finish")), QStringLiteral("True"));
}

// What the queue saw before the page came up shows at once, in the figures every copying page
// shows: a map done reads 100 % on a full bar for its last moments on screen (in the demo the
// map downloads and installs while the backup before it runs), one under way its rate and time
// left; never an empty bar.
TEST_F(MapPageTest, WhatTheQueueSawBeforeThePageShowsAtOnce) {
  const struct {
    const char* name;
    qint32 phase;
    double fraction, rate, left, percent;
    bool rateShown, timeShown;
  } cases[] = {{"done", kPhaseSucceeded, 1.0, 0.0, 0.0, 100.0, false, false},
               // The bar counts the work still to come from the page's start.
               {"under way", kPhaseDownloading, 0.4, 512.0, 90.0, 0.0, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRequest r;
    r.setMaps({mapUpdate(QStringLiteral("EU"))});
    auto queue = start(r);
    const OperationToken token = queue->mapTokens().first();
    MutableDeviceOpProgress saved(at(token, c.phase, c.fraction, c.rate));
    saved.setTimeRemaining(c.left);
    queue->saveProgress(saved);
    auto* p = page(queue, {token});
    EXPECT_FALSE(p->percentField()->isHidden());
    EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(c.percent));
    EXPECT_EQ(p->progressBar()->maximum(), 1000);
    EXPECT_EQ(p->progressBar()->value(), int(c.percent * 10));
    EXPECT_EQ(!p->rateField()->isHidden(), c.rateShown);
    EXPECT_EQ(!p->timeField()->isHidden(), c.timeShown);
    p->resize(700, 400);
    ostrel::uitest::saveSnapshot(
        p, QStringLiteral("MapUpdateViewController-shown-") + QString::fromLatin1(c.name).replace(' ', '-'));
    main.setViewControllers({}, false);
  }
}

TEST_F(MapPageTest, OperationsFinishedBeforeThePageShowedSendTheirDetails) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"), 3)});
  auto queue = start(r);
  const OperationToken token = queue->mapTokens().first();
  queue->saveProgress(at(token, kPhaseSucceeded, 1.0));
  auto* p = page(queue, {token});
  ASSERT_EQ(env.telemetry().events.size(), 2);
  const QVariantMap details = env.telemetry().events.at(1).second;
  EXPECT_EQ(details.value(QStringLiteral("update_id")), p->telemetryGuid());
  EXPECT_EQ(details.value(QStringLiteral("display_name")), QStringLiteral("EU"));
  EXPECT_TRUE(details.contains(QStringLiteral("version_before")));
  EXPECT_EQ(details.value(QStringLiteral("version_after")), QStringLiteral("3.0"));
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit)) << "no banner";
  (void)QTest::qWaitFor([&] { return delegate.navigations > 0; }, 2000);
  EXPECT_EQ(delegate.navigations, 1);
}

TEST_F(MapPageTest, FailuresEndTheRunExceptAFullComputerDisk) {
  Error diskFull = vastelError(kVastelDiskFullError, QStringLiteral("disk"));
  diskFull.userInfo().insert(QStringLiteral("com.dodoze.service.diskSpaceNeeded"), quint64(1'500'000));
  struct Case {
    const char* name;
    Error error;
    QString page;
    int cancels;
    bool banner;
  } cases[] = {
      {"computer disk full", diskFull, "ComputerDiskFullViewController", 0, false},
      {"any other", vastelError(kVastelDownloadFailedError, {}), QString(), 1, true},
  };
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = start(r);
    const OperationToken token = queue->mapTokens().first();
    page(queue, {token});
    banners.dismissAllNotificationsForDevice(kUnit);
    feed(progress(token, kPhaseFailed, 0.3, 0, c.error));
    ASSERT_EQ(delegate.inserted.size(), c.page.isEmpty() ? 0 : 1);
    if (!c.page.isEmpty()) {
      EXPECT_EQ(pageName(delegate.inserted.first()), c.page);
    }
    EXPECT_EQ(delegate.cancels, c.cancels);
    EXPECT_EQ(banners.hasNotificationOfType(3, kUnit), c.banner) << "the failure banner";
  }
}

// The map install on the sample watch that the service cannot place: the failure banner gives
// the service's reason after the page's own words, and what the user can do.
TEST_F(MapPageTest, AFailedInstallShowsTheServicesReason) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto queue = start(r);
  const OperationToken token = queue->mapTokens().first();
  page(queue, {token});
  banners.dismissAllNotificationsForDevice(kUnit);
  banners.setFilterUnitID(kUnit);
  feed(progress(
      token, kPhaseFailed, 0.3, 0,
      vastelError(kVastelNoInstallPathError, QStringLiteral("Could not determine where to install the map."))));
  EXPECT_EQ(delegate.cancels, 1);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(banners.currentNotification()->displayText(),
            QStringLiteral("The update could not be installed. Could not determine where to install the map. Try "
                           "again or contact Dodoze Product Support."));
  banners.view()->resize(760, 64);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return banners.displayedNotification() == banners.currentNotification() && banners.topOffset() == 0; },
      5000));
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(banners.view(), QStringLiteral("UpdateFailureBanner-serviceReason")).isEmpty());
}

// The run ends with its reason: the service stopped under it.
TEST_F(MapPageTest, ALostServiceEndsTheRunWithTheFailureBannerAndItsReason) {
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto queue = start(r);
  const OperationToken token = queue->mapTokens().first();
  auto* p = page(queue, {token});
  banners.dismissAllNotificationsForDevice(kUnit);
  feed(at(token, kPhaseCopying, 0.4));
  fake.loseConnection();
  EXPECT_TRUE(p->isPageComplete());
  EXPECT_EQ(delegate.cancels, 1) << "the run ends rather than wait for progress that never comes";
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit)) << "the failure banner";
  banners.setFilterUnitID(kUnit);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(banners.currentNotification()->displayText(), text("MapUpdateEndedWithService"));
}

TEST_F(MapPageTest, GolfCoursePagesFollowTheQueuesMapsAndCheckTheDevice) {
  UpdateRequest none;
  none.setOtherSoftware({firmware(QStringLiteral("SW"))});
  auto queue = start(none);
  int windows = 0;
  ConnectDeviceWindowController::setModalOverride([&](quint32, ServiceClient&) { return ++windows, 1; });
  page(queue, {}, MapUpdateViewController::kGolfCourses);
  (void)QTest::qWaitFor([&] { return delegate.navigations > 0; }, 2000);
  EXPECT_EQ(delegate.navigations, 1) << "no course maps: the next step";
  EXPECT_EQ(windows, 1);

  UpdateRequest computer;
  computer.setComputerUpdates({computerMap(QStringLiteral("EU"))});
  auto computerQueue = start(computer);
  windows = 0;
  page(computerQueue, computerQueue->mapTokens(), MapUpdateViewController::kOnlyMapStep);
  EXPECT_EQ(windows, 0) << "computer installs need no device";

  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  UpdateRequest r;
  r.setMaps({mapUpdate(QStringLiteral("EU"))});
  auto mapQueue = start(r);
  page(mapQueue, mapQueue->mapTokens());
  EXPECT_EQ(delegate.cancels, 1) << "the user gave up waiting for the device";
}

// ---- Small pages.

TEST_F(UpdateWizardTest, ConfirmDeleteActivitiesAnswersTheRequiredSoftwareOperation) {
  FakeWizardDelegate delegate;
  const OperationToken token(QStringLiteral("req"), kOperationTypeRequiredSoftwareUpdate);
  for (int connectAnswer : {0, 1}) {
    SCOPED_TRACE(connectAnswer);
    delegate.reset();
    fake.clearCalls();
    ConnectDeviceWindowController::setModalOverride([=](quint32, ServiceClient&) { return connectAnswer; });
    ConfirmDeleteActivitiesViewController p(&delegate, fake, token, &banners,
                                            std::make_shared<const ClientDevice>(device()));
    p.viewDidAppear(false);
    EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
    p.continueRun();
    const auto sent = requiredSoftwareAnswers(fake);
    ASSERT_EQ(sent.size(), connectAnswer);
    if (connectAnswer) {
      EXPECT_EQ(sent.first().first.originalStatus(), ContinueRequiredSoftwareRequest::kDeleteActivities);
      EXPECT_EQ(sent.first().first.token(), token);
      EXPECT_EQ(sent.first().second, kUnit);
    }
    EXPECT_EQ(delegate.navigations, connectAnswer);
    EXPECT_EQ(delegate.cancels, 1 - connectAnswer);
    p.viewWillDisappear(false);
    EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
    if (connectAnswer) ostrel::uitest::saveSnapshot(&p, QStringLiteral("ConfirmDeleteActivitiesViewController"));
  }
}

TEST_F(UpdateWizardTest, NotEnoughSpaceTextsFollowTheMemoryCard) {
  env.useStrings({{QStringLiteral("NotEnoughSpaceSD"), QStringLiteral("SD %@|%@|%@")},
                  {QStringLiteral("NotEnoughSpaceDevice"), QStringLiteral("DEV %@|%@")},
                  {QStringLiteral("InstallAgainFromSourceSD"), QStringLiteral("again SD %@")},
                  {QStringLiteral("InstallAgainFromSource"), QStringLiteral("again %@ from %@")},
                  {QStringLiteral("InstallAgainDevice"), QStringLiteral("again %@")}});
  struct Case {
    qint32 media;
    QString source;
    QString body1;
    QString body2;
    QString note;
  } cases[] = {
      {3, "maps.example", "SD Alps|MicroSDCard|Forelan 245", "again SD maps.example", "CriticalMapRequiredNote"},
      {2, "maps.example", "SD Alps|SDCard|Forelan 245", "again SD maps.example", "CriticalMapRequiredNote"},
      {1, "maps.example", "DEV Alps|Forelan 245", "again Forelan 245 from maps.example", "DontDeletePreloadedNote"},
      {0, QString(), "DEV Alps|Forelan 245", "again Forelan 245", "DontDeletePreloadedNote"},
  };
  FakeWizardDelegate delegate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media);
    ClientDevice::Fields f = device().fields();
    f.externalMediaType = c.media;
    NotEnoughSpaceViewController p(std::make_shared<const ClientDevice>(ClientDevice(f)), &banners, &delegate,
                                   QStringLiteral("Alps"), c.source);
    EXPECT_EQ(p.bodyField1()->text(), c.body1);
    EXPECT_EQ(p.bodyField2()->text(), c.body2);
    EXPECT_EQ(p.noteField()->text(), c.note);
    p.viewWillAppear(false);
    EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
    p.viewWillDisappear(false);
    EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
  }
  // The page drawn reads as its user reads it.
  env.useShippedStrings();
  NotEnoughSpaceViewController p(std::make_shared<const ClientDevice>(device()), &banners, &delegate,
                                 QStringLiteral("Alps"));
  p.okButtonClick();
  EXPECT_EQ(delegate.cancels, 1);
  ostrel::uitest::saveSnapshot(&p, QStringLiteral("NotEnoughSpaceViewController"));
}

// ---- The scenario runner of the tests and the UI harness.

class RecordingListener final : public IPCClientListener {
 public:
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override {
    seen << entry('P', progress, unitID);
  }
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override {
    seen << entry('S', progress, unitID);
    last = progress;
  }
  static QString entry(char kind, const DeviceOpProgress& progress, quint32 unitID) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1Char(kind))
        .arg(progress.token().identifier())
        .arg(progress.phase())
        .arg(unitID);
  }
  QStringList seen;
  DeviceOpProgress last;
};

TEST_F(UpdateWizardTest, ScenarioRunnerFeedsTheCallbacksInStepOrder) {
  const QByteArray json = R"({"unitId": 7, "tokens": [
      {"id": "a", "operationType": 2, "progresses": [
        {"phase": 1, "barriers": 16, "userInfo": {"progress_map_prerequisites": [8, {"type": 3, "freeSpace": 5}]}},
        {"phase": 4, "callback": "progress"},
        {"phase": 8, "step": 5}]},
      {"id": "b", "operationType": 16, "progresses": [
        {"phase": 9, "userInfo": {"progress_error": {"code": 99, "diskSpaceNeeded": 1000}}},
        {"phase": 4, "percent": 0.5, "timeLeft": 30, "rate": 12}]}]})";
  QString error;
  auto runner = ScenarioRunner::fromJson(json, &error);
  ASSERT_TRUE(runner.has_value()) << error.toStdString();
  ASSERT_EQ(runner->tokens().size(), 2);
  EXPECT_EQ(runner->tokens().at(1).operationType(), kOperationTypeComputerMapUpdate);
  auto recorder = std::make_shared<RecordingListener>();
  fake.registerListener(recorder);
  ASSERT_TRUE(runner->step(fake));
  const auto prerequisites = recorder->last.info().mapPrerequisites.value_or(QList<Prerequisite>());
  ASSERT_EQ(prerequisites.size(), 2);
  EXPECT_EQ(prerequisites.at(1).prerequisiteType(), Prerequisite::InsertSd);
  EXPECT_EQ(prerequisites.at(1).freeSpace(), 5u);
  ASSERT_TRUE(runner->step(fake));
  const Error failure = update_pages::progressError(recorder->last);
  EXPECT_TRUE(failure.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError));
  EXPECT_EQ(update_pages::diskSpaceNeeded(failure), 1000u);
  EXPECT_EQ(runner->runAll(fake), 3);
  EXPECT_FALSE(runner->step(fake));
  EXPECT_EQ(recorder->seen, (QStringList{"S a 1 7", "S b 9 7", "P a 4 7", "S b 4 7", "S a 8 7"}))
      << "the tokens take turns; an explicit step goes last";

  for (const QByteArray& bad :
       {QByteArray("[1]"), QByteArray("{\"tokens\": [{\"id\": \"x\"}]}"),
        QByteArray(R"({"tokens": [{"id": "x", "operationType": 1, "progresses": [{"callback": "other"}]}]})")}) {
    SCOPED_TRACE(bad.constData());
    EXPECT_FALSE(ScenarioRunner::fromJson(bad, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST_F(PreparePageTest, AScenarioAnswersTheContinueRequestsThePageSends) {
  auto queue = start(mapRequest());
  const OperationToken token = queue->mapTokens().first();
  const QByteArray json = QStringLiteral(R"({"unitId": %1, "tokens": [{"id": "%2", "operationType": 2, "progresses": [
      {"phase": 1, "barriers": 16, "userInfo": {"progress_map_prerequisites": [8]}},
      {"phase": 4, "percent": 0.2}]}]})")
                              .arg(kUnit)
                              .arg(token.identifier())
                              .toUtf8();
  auto runner = ScenarioRunner::fromJson(json);
  ASSERT_TRUE(runner.has_value());
  runner->feedOnContinue(fake);
  auto recorder = std::make_shared<RecordingListener>();
  fake.registerListener(recorder);
  main.pushViewController(page(queue, {token}).release(), false);
  ASSERT_TRUE(runner->step(fake));  // the queue keeps it; the page finds it on its next look
  (void)QTest::qWaitFor([&] { return fake.count("continueMapUpdate:") > 0; }, 2000);
  EXPECT_EQ(fake.count("continueMapUpdate:"), 1);
  EXPECT_EQ(delegate.navigations, 1);
  (void)QTest::qWaitFor([&] { return runner->remaining() == 0; }, 1000);
  EXPECT_EQ(recorder->seen.last(), RecordingListener::entry('S', waiting(token, {}, kPhaseDownloading), kUnit))
      << "the service's next state follows the continue request";
}

}  // namespace
