// The queue pod's consent check, fitness-service sync progress and content-install progress over
// the recording fake service: consent answers (a refused required consent leaves the dashboard,
// a refused upload consent only hides the sync results; the user is asked outside the answer's
// delivery, and not at all while no consent window is built in), the sync banners by outcome, the manual
// sync, and a content run followed on the "Downloading" tab (its outcome shown once, also when
// it ended while the dashboard was closed; a run waiting for install options is cancelled).

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Dashboard/DeviceConsentCheck.h"
#include "client/UI/Dashboard/QueuePodInstallFlows.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/sync/SyncRecords.h"
#include "core/sync/UploadRecords.h"
#include "core/updates/DeviceStatus.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace update_fixtures;

namespace {

constexpr quint32 kUnit = 9003;
constexpr quint64 kBarrierInstallOptions = 16;

ClientDevicePtr makeDevice() {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, kMountTypeMassStorage);
  f.mountType = kMountTypeMassStorage;
  f.isSupportedByKinexa = true;
  f.connected = true;
  return std::make_shared<const ClientDevice>(f);
}

DeviceOpProgress progress(const OperationToken& token, qint32 phase, std::optional<qint64> errorCode = std::nullopt,
                          quint64 barriers = 0) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setBarriers(barriers);
  p.setPercentComplete(phase >= 8 ? 100.0 : 40.0);
  if (errorCode) p.setInfo(ProgressInfo{.error = Error(QStringLiteral("test"), *errorCode)});
  return p;
}

void settle() { ostrel::test::runQueuedWork(); }

const OperationToken kDownload(QStringLiteral("sync-down"), kOperationTypeSyncDownload);
const OperationToken kUpload(QStringLiteral("sync-up"), kOperationTypeSyncUpload);
const OperationToken kTrueUp(QStringLiteral("true-up"), kOperationTypeTrueUp);

class QueuePodSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestClasses();
    env.useStrings({{"LastChecked", "checked %@"}});
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    client_settings::registerDefaultSettings();
    bar.setFilterUnitID(kUnit);
    fake.setListening(true);
    fake.setupConnection();
    DeviceStatus status;
    status.setState(kDeviceStatusNoUpdateGroup);
    fake.reply("statusOfDevice:", status);
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*makeDevice()));
    // Every content start gets a token.
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector == "startInstallDLCUpdate:")
        fake.replyOptional(call.selector, std::optional(OperationToken(QStringLiteral("dlc-%1").arg(++issued),
                                                                       kOperationTypeInstallDlc)));
    });
    nav.pushViewController(new QWidget, false);
    nav.pushViewController(new QWidget, false);
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      ++connectPrompts;
      return connectAnswer;
    });
  }
  void TearDown() override {
    pod.reset();
    ConnectDeviceWindowController::setModalOverride(nullptr);
    DLCOperationTracker::sharedInstance().updateDLCOperationforDevice(kUnit, nullptr, std::nullopt);
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }

  InstallingQueuePodViewController& open(bool forceShow = false) {
    pod = std::make_unique<InstallingQueuePodViewController>(
        QueuePodInputs{&fake, makeDevice(), {}, &nav, &bar, &helper, forceShow, nullptr, &OAuthUtil::sharedInstance()});
    pod->resize(380, 240);
    pod->show();
    QApplication::processEvents();
    return *pod;
  }
  // Answers the consent checks waiting now (not those their answers start) with the result.
  void answerConsents(ConsentResult result) {
    const int waiting = pod->consentCheck().pendingCount();
    for (int i = 0; i < waiting; ++i) {
      fake.fire([&](IPCClientListener& l) { l.checkConsentsComplete(consentAnswer(result), std::nullopt); });
    }
    settle();
  }
  static CheckConsentsResponse consentAnswer(ConsentResult result) {
    CheckConsentsResponse response;
    response.unitId = kUnit;
    response.consentResult = result;
    return response;
  }
  void fireState(const DeviceOpProgress& p) {
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(p, kUnit); });
  }
  QString bannerText() const { return pod->currentBanner() ? pod->currentBanner()->displayText() : QString(); }
  // What the service's update store says of software written to the device: it awaits the
  // device's restart (the device does not report it yet), or not.
  void awaitsRestart(bool awaits) {
    Coder coder;
    coder.encodeBool(awaits);
    fake.setReply("hasUnappliedPrimaryFirmwareUpdate:", coder.data());
  }
  std::shared_ptr<OperationQueueProxy> startContentRun(bool withManifest = false) {
    auto proxy = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit);
    std::optional<WebInstallManifestDetails> manifest;
    if (withManifest) manifest = WebInstallManifestDetails();
    DLCOperationTracker::sharedInstance().updateDLCOperationforDevice(kUnit, proxy, manifest);
    proxy->startUpdates(
        UpdateRequest::updateRequestWithOptionalUpdates({item(QStringLiteral("cams"), kUpdateTypeSafetyCamera)}));
    return proxy;
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  UpdateCheckHelper helper;
  NavigationController nav{QRect(0, 0, 800, 600)};
  std::unique_ptr<InstallingQueuePodViewController> pod;
  int issued = 0;
  int connectPrompts = 0;
  int connectAnswer = 1;
};

TEST_F(QueuePodSyncTest, ConsentAnswersDecideTheDashboardAndTheSyncResults) {
  struct Case {
    const char* name;
    ConsentResult required;
    ConsentResult upload;
    bool promptAnswer;
    bool leavesDashboard;
    bool granted;
  } cases[] = {
      {"everything granted", kConsentResultGranted, kConsentResultGranted, false, false, true},
      {"consents that do not apply count as granted", kConsentResultNotApplicable, kConsentResultNotApplicable, false,
       false, true},
      {"a refused required consent leaves the dashboard", kConsentResultNotGranted, kConsentResultGranted, false, true,
       false},
      {"a refused upload consent only hides the results", kConsentResultGranted, kConsentResultNotGranted, false, false,
       false},
      {"asking the user: yes grants", kConsentResultAskUser, kConsentResultAskUser, true, false, true},
      {"asking the user: no refuses", kConsentResultAskUser, kConsentResultGranted, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (nav.viewControllers().size() < 2) nav.pushViewController(new QWidget, false);
    fake.clearCalls();
    InstallingQueuePodViewController& p = open();
    int prompts = 0;
    p.consentCheck().setPrompt([&](quint32 unit, ConsentResult) {
      EXPECT_EQ(unit, kUnit);
      ++prompts;
      return c.promptAnswer;
    });
    // The pod asks for the required consents when it comes on screen and at its update check.
    EXPECT_GE(fake.count("checkConsents:"), 1);
    answerConsents(c.required);
    EXPECT_EQ(nav.viewControllers().size() == 1, c.leavesDashboard);
    if (!c.leavesDashboard) answerConsents(c.upload);
    EXPECT_EQ(p.state().consentStateGranted(), c.granted);
    // Only an answered upload check looks at the running syncs.
    EXPECT_EQ(fake.count("getCurrentSyncProgressesForDevice:") > 0, !c.leavesDashboard);
    EXPECT_EQ(prompts > 0, c.required == kConsentResultAskUser);
    pod.reset();
  }
}

TEST_F(QueuePodSyncTest, ConsentChecksLeftWaitingAreDroppedWhenThePodLeaves) {
  InstallingQueuePodViewController& p = open();
  ASSERT_GT(p.consentCheck().pendingCount(), 0);
  p.hide();
  QApplication::processEvents();
  EXPECT_EQ(p.consentCheck().pendingCount(), 0);
  EXPECT_EQ(fake.listenerCount(), 0);
}

// Every listener hears every consent answer: the answer of a check the pod did not ask (another
// page's, or one the pod abandoned when it last left) is not the pod's.
TEST_F(QueuePodSyncTest, TheAnswerOfAnotherAskersConsentCheckIsNotThePods) {
  InstallingQueuePodViewController& p = open();
  const auto answer = [&](ConsentResult result, quint64 requestId) {
    CheckConsentsResponse response = consentAnswer(result);
    response.requestId = requestId;
    fake.fire([&](IPCClientListener& l) { l.checkConsentsComplete(response, std::nullopt); });
    settle();
  };
  const QList<CheckConsentsRequest> required = fake.sentRecords<CheckConsentsRequest>("checkConsents:");
  ASSERT_FALSE(required.isEmpty());
  const int waiting = p.consentCheck().pendingCount();
  const auto pages = nav.viewControllers().size();
  answer(kConsentResultNotGranted, required.last().requestId + 1000);
  EXPECT_EQ(nav.viewControllers().size(), pages) << "the pod left the dashboard on another check's answer";
  EXPECT_EQ(p.consentCheck().pendingCount(), waiting);

  // Its own answers, each named by its check, go on: the required consents, then the others.
  for (const CheckConsentsRequest& request : required) answer(kConsentResultGranted, request.requestId);
  const QList<CheckConsentsRequest> all = fake.sentRecords<CheckConsentsRequest>("checkConsents:");
  ASSERT_GT(all.size(), required.size());
  answer(kConsentResultNotGranted, required.last().requestId + 1000);
  for (qsizetype i = required.size(); i < all.size(); ++i) answer(kConsentResultGranted, all.at(i).requestId);
  EXPECT_EQ(nav.viewControllers().size(), pages);
  EXPECT_TRUE(p.state().consentStateGranted());
  EXPECT_EQ(p.consentCheck().pendingCount(), 0);
}

// An answer that needs the user is asked on a later turn of the event loop, never inside the
// answer's delivery: the service's answers are also served while a synchronous call waits (in
// the middle of a page transition), and a window run there would hold that transition half done.
TEST_F(QueuePodSyncTest, TheUserIsAskedOutsideTheDeliveryOfTheAnswer) {
  InstallingQueuePodViewController& p = open();
  bool delivering = false;
  int prompts = 0;
  p.consentCheck().setPrompt([&](quint32, ConsentResult) {
    EXPECT_FALSE(delivering);
    ++prompts;
    return true;
  });
  const int waiting = p.consentCheck().pendingCount();
  ASSERT_GT(waiting, 0);
  delivering = true;
  for (int i = 0; i < waiting; ++i)
    fake.fire(
        [&](IPCClientListener& l) { l.checkConsentsComplete(consentAnswer(kConsentResultAskUser), std::nullopt); });
  delivering = false;
  EXPECT_EQ(prompts, 0);
  settle();
  EXPECT_EQ(prompts, waiting);
  // Granted: the upload consents are asked next.
  EXPECT_GT(p.consentCheck().pendingCount(), 0);
  answerConsents(kConsentResultGranted);
  EXPECT_TRUE(p.state().consentStateGranted());
}

// A prompt still waiting for its turn when the pod leaves never asks.
TEST_F(QueuePodSyncTest, APromptWaitingForItsTurnIsDroppedWhenThePodLeaves) {
  InstallingQueuePodViewController& p = open();
  int prompts = 0;
  p.consentCheck().setPrompt([&](quint32, ConsentResult) {
    ++prompts;
    return true;
  });
  const qsizetype pages = nav.viewControllers().size();
  fake.fire([&](IPCClientListener& l) { l.checkConsentsComplete(consentAnswer(kConsentResultAskUser), std::nullopt); });
  p.hide();
  settle();
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(nav.viewControllers().size(), pages);
}

// The program's own prompt is the consent manager: it asks the service again (and, for what
// needs the user, its windows or the sign-in); its fulfilled outcome grants, a refusal leaves
// the dashboard.
TEST_F(QueuePodSyncTest, TheConsentManagerAsksTheUser) {
  struct Case {
    const char* name;
    ConsentResult managerAnswer;
    bool leavesDashboard;
    bool granted;
  } cases[] = {
      {"the manager's check is granted", kConsentResultGranted, false, true},
      {"the manager's check is refused", kConsentResultNotGranted, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (nav.viewControllers().size() < 2) nav.pushViewController(new QWidget, false);
    const qsizetype pages = nav.viewControllers().size();
    InstallingQueuePodViewController& p = open();
    answerConsents(kConsentResultAskUser);
    // The manager's own check of the same consents.
    const int checks = fake.count("checkConsents:");
    settle();
    ASSERT_EQ(fake.count("checkConsents:"), checks) << "asked once by the manager, already sent";
    EXPECT_EQ(p.consentCheck().pendingCount(), 0) << "the pod waits for the manager, not the service";
    fake.fire([&](IPCClientListener& l) { l.checkConsentsComplete(consentAnswer(c.managerAnswer), std::nullopt); });
    settle();
    EXPECT_EQ(nav.viewControllers().size() < pages, c.leavesDashboard);
    if (c.granted) answerConsents(kConsentResultGranted);
    EXPECT_EQ(p.state().consentStateGranted(), c.granted);
    EXPECT_TRUE(dialogs.sheets().isEmpty()) << "nothing needed a window";
    pod.reset();
  }
}

TEST_F(QueuePodSyncTest, SyncBannersByOutcome) {
  struct Case {
    const char* name;
    bool consent;
    QList<DeviceOpProgress> ends;  // the last states, in order
    const char* banner;            // none: no banner
    int displayType;
    bool nickNameRefreshed;
  } cases[] = {
      {"a clean sync",
       true,
       {progress(kDownload, 8), progress(kUpload, 8), progress(kTrueUp, 8)},
       "SyncComplete",
       kBannerDisplaySuccess,
       true},
      {"only the true-up failed: still an upload",
       true,
       {progress(kDownload, 8), progress(kUpload, 8), progress(kTrueUp, 9, 500)},
       "UploadComplete",
       kBannerDisplaySuccess,
       true},
      {"a failed download is a sync error",
       true,
       {progress(kDownload, 9, 500), progress(kUpload, 8), progress(kTrueUp, 8)},
       "ErrorSyncing",
       kBannerDisplayError,
       false},
      {"an error the navigation bar reports shows no banner",
       true,
       {progress(kUpload, 8), progress(kTrueUp, 8), progress(kDownload, 9, 204)},
       nullptr,
       0,
       false},
      {"without upload consent nothing is shown",
       false,
       {progress(kDownload, 8), progress(kUpload, 8), progress(kTrueUp, 8)},
       nullptr,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallingQueuePodViewController& p = open();
    p.state().setConsentStateGranted(c.consent);
    fake.fire([](IPCClientListener& l) {
      l.syncStarted({progress(kDownload, 1), progress(kUpload, 1), progress(kTrueUp, 1)}, kUnit);
    });
    EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(c.consent ? kQueuePodTabSync : kQueuePodTabUpdates));
    if (!c.consent) {
      // The copying phase shows the "Downloading" text on the sync tab.
      fireState(progress(kDownload, 6));
      EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabSync));
      EXPECT_TRUE(p.state().areSyncsRunning());
    }
    // Progress of an operation the sync does not follow changes nothing.
    fireState(progress(OperationToken(QStringLiteral("other"), kOperationTypeSyncUpload), 9, 500));
    EXPECT_TRUE(p.state().areSyncsRunning() || !c.consent);
    fake.clearCalls();
    for (const DeviceOpProgress& end : c.ends) fireState(end);
    EXPECT_EQ(bannerText(), c.banner ? QString::fromLatin1(c.banner) : QString());
    if (c.banner) {
      EXPECT_EQ(p.currentBanner()->displayType(), c.displayType);
    }
    EXPECT_EQ(fake.count("refreshNickName:"), c.nickNameRefreshed ? 1 : 0);
    EXPECT_EQ(fake.count("removeAutoSyncBlackoutForDevice:"), 1);
    EXPECT_FALSE(p.state().areSyncsRunning());
    EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
    pod.reset();
  }
}

// The banner of a finished sync says what it did: the files it sent, and, when an install joined
// it, what became of the software as the service's update store says (the dashboard's one place):
// sent and installing at the restart, or installed once the device reports it; an upload with
// nothing to send says so.
TEST_F(QueuePodSyncTest, TheSyncCompleteBannerSaysWhatTheSyncDid) {
  env.useShippedStrings();
  const auto upload = [](int uploaded, int failed) { return syncUploadEnd(kUpload, uploaded, failed); };
  const OperationToken install(QStringLiteral("install"), kOperationTypeSoftwareUpdate);
  const struct {
    const char* name;
    DeviceOpProgress upload;
    bool withInstall;
    bool awaitsRestart;
    QString banner;
  } cases[] = {
      {"two sent, one failed", upload(2, 1), false, false, "Sync Complete: 2 files sent to Kinexa."},
      {"one sent and new software", upload(1, 0), true, true,
       "Sync Complete: 1 file sent to Kinexa. New software was sent to your device; it installs when the device "
       "restarts."},
      {"nothing new", upload(0, 0), false, false, "Sync Complete: there was nothing new to send to Kinexa."},
      {"no file list, new software", progress(kUpload, 8), true, true,
       "Sync Complete. New software was sent to your device; it installs when the device restarts."},
      {"new software the device reports", upload(1, 0), true, false,
       "Sync Complete: 1 file sent to Kinexa. New software was installed on your device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    awaitsRestart(c.awaitsRestart);
    InstallingQueuePodViewController& p = open();
    p.state().setConsentStateGranted(true);
    fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kUpload, 1)}, kUnit); });
    if (c.withInstall) fake.fire([&](IPCClientListener& l) { l.syncAmended({progress(install, 1)}, kUnit); });
    fireState(c.upload);
    if (c.withInstall) fireState(progress(install, 8));
    EXPECT_EQ(bannerText(), c.banner);
    pod.reset();
  }
}

// The device restarts into the software its sync installed and syncs again at once, with
// nothing new: the first result stays while it is shown, in the words of what the device reports
// now (installed, as the dashboard under it says); once it is gone, the next is told.
TEST_F(QueuePodSyncTest, ASyncWithNothingNewLeavesTheResultThatToldSomething) {
  env.useShippedStrings();
  const OperationToken install(QStringLiteral("install"), kOperationTypeSoftwareUpdate);
  const OperationToken again(QStringLiteral("sync-up-again"), kOperationTypeSyncUpload);
  const QString told =
      "Sync Complete: 1 file sent to Kinexa. New software was sent to your device; it installs when the device "
      "restarts.";
  const QString installed = "Sync Complete: 1 file sent to Kinexa. New software was installed on your device.";
  awaitsRestart(true);
  InstallingQueuePodViewController& p = open();
  p.state().setConsentStateGranted(true);
  fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kUpload, 1)}, kUnit); });
  fake.fire([&](IPCClientListener& l) { l.syncAmended({progress(install, 1)}, kUnit); });
  fireState(syncUploadEnd(kUpload, 1, 0));
  fireState(progress(install, 8));
  ASSERT_EQ(bannerText(), told);
  const auto nothingNew = [&](const OperationToken& token) {
    fake.fire([&](IPCClientListener& l) { l.syncStarted({progress(token, 1)}, kUnit); });
    fireState(syncUploadEnd(token, 0, 0));
  };
  // The device back, reporting the new software: the result says it is installed.
  awaitsRestart(false);
  nothingNew(again);
  EXPECT_EQ(bannerText(), installed);
  EXPECT_TRUE(bar.hasNotificationOfType(kQueuePodBannerType, kUnit));
  // Closed by the user: the next sync's result is told, even with nothing new.
  bar.dismissNotification(p.currentBanner());
  nothingNew(OperationToken(QStringLiteral("sync-up-third"), kOperationTypeSyncUpload));
  EXPECT_EQ(bannerText(), QStringLiteral("Sync Complete: there was nothing new to send to Kinexa."));
}

// The ANT watch's software update: the wizard's banner says the software is on the watch, and
// the watch's automatic sync soon after finds nothing new; the wizard's banner stays. A sync
// the user asks for tells its end whatever it found.
TEST_F(QueuePodSyncTest, AnAutomaticSyncWithNothingNewLeavesTheInstallsBanner) {
  env.useShippedStrings();
  InstallingQueuePodViewController& p = open();
  p.state().setConsentStateGranted(true);
  const QString installed = QStringLiteral("The software update is on your Forelan 245 and installs when it restarts.");
  bar.postNotification(
      PageNotification::notificationForDevice(kUnit, installed, kQueuePodBannerType, kBannerDisplayInformation));
  const auto nothingNew = [&](const OperationToken& token) {
    fake.fire([&](IPCClientListener& l) { l.syncStarted({progress(token, 1)}, kUnit); });
    fireState(syncUploadEnd(token, 0, 0));
  };
  const auto shown = [&] { return bar.currentNotification() ? bar.currentNotification()->displayText() : QString(); };
  nothingNew(kUpload);
  EXPECT_EQ(shown(), installed);
  // The bar as the user sees it then.
  bar.view()->resize(600, 40);
  bar.view()->show();
  EXPECT_TRUE(ostrel::test::waitUntil(
      [&] { return bar.displayedNotification() == bar.currentNotification() && bar.topOffset() == 0; }));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(bar.view(), QStringLiteral("queue-pod-install-banner-after-automatic-sync"))
                   .isEmpty());

  p.steps().ensureConnection = [](quint32, std::function<void(bool)> block) { block(true); };
  p.startManualSync();
  nothingNew(OperationToken(QStringLiteral("sync-up-asked"), kOperationTypeSyncUpload));
  EXPECT_EQ(shown(), QStringLiteral("Sync Complete: there was nothing new to send to Kinexa."));
}

// The service sends a sync's start from its queue while the operations already run: an end can
// reach the pod before the start that still lists its operation as running.
TEST_F(QueuePodSyncTest, AnEndHeardBeforeTheStartThatListsItRunningCounts) {
  const struct {
    const char* name;
    bool uploadEndsFirstToo;  // then the start is already over when it comes
  } cases[] = {{"the download ended first", false}, {"both ended first", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallingQueuePodViewController& p = open();
    p.state().setConsentStateGranted(true);
    fireState(progress(kDownload, 8));
    if (c.uploadEndsFirstToo) fireState(progress(kUpload, 8));
    fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kDownload, 1), progress(kUpload, 1)}, kUnit); });
    EXPECT_EQ(p.state().areSyncsRunning(), !c.uploadEndsFirstToo);
    if (!c.uploadEndsFirstToo) fireState(progress(kUpload, 8));
    EXPECT_FALSE(p.state().areSyncsRunning());
    EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
    EXPECT_EQ(bannerText(), QStringLiteral("SyncComplete"));
    pod.reset();
  }
}

TEST_F(QueuePodSyncTest, AmendedProgressCountsOnlyForThePodsDevice) {
  InstallingQueuePodViewController& p = open();
  p.state().setConsentStateGranted(true);
  fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kDownload, 1)}, kUnit); });
  const OperationToken extra(QStringLiteral("extra"), kOperationTypeSyncUpload);
  fake.fire([&](IPCClientListener& l) { l.syncAmended({progress(extra, 1)}, kUnit + 1); });
  fireState(progress(kDownload, 8));
  // The other device's amendment is not waited for.
  EXPECT_FALSE(p.state().areSyncsRunning());
  EXPECT_EQ(bannerText(), QStringLiteral("SyncComplete"));

  fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kDownload, 1)}, kUnit); });
  fake.fire([&](IPCClientListener& l) { l.syncAmended({progress(extra, 1)}, kUnit); });
  fireState(progress(kDownload, 8));
  EXPECT_TRUE(p.state().areSyncsRunning());
  fireState(progress(extra, 8));
  EXPECT_FALSE(p.state().areSyncsRunning());
}

// An operation the service adds to a running sync (a file the web service sends down) can end
// before the amendment that names it reaches the pod: the sync still ends, with its banner.
TEST_F(QueuePodSyncTest, AnAddedOperationThatEndedBeforeItsAmendmentStillEndsTheSync) {
  InstallingQueuePodViewController& p = open();
  p.state().setConsentStateGranted(true);
  const OperationToken file(QStringLiteral("SyncDownloadFile-7001"), kOperationTypeSyncDownload);
  fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kDownload, 1)}, kUnit); });
  fireState(progress(file, 8));
  fake.fire([&](IPCClientListener& l) { l.syncAmended({progress(kDownload, 1), progress(file, 1)}, kUnit); });
  EXPECT_TRUE(p.state().areSyncsRunning());
  fireState(progress(kDownload, 8));
  EXPECT_FALSE(p.state().areSyncsRunning());
  EXPECT_EQ(bannerText(), QStringLiteral("SyncComplete"));
}

// The service's list of running syncs can be older than ends the pod hears while it asks for it:
// the client serves callbacks while a call waits, so an end sent after the list was made comes
// before it. Those ends count, whatever the list says.
TEST_F(QueuePodSyncTest, EndsHeardBeforeAnOlderListOfTheRunningSyncsStillEndTheSync) {
  const struct {
    const char* name;
    bool laterEnd;  // the upload ends after the list came, not inside the call
  } cases[] = {{"both end while the list is asked for", false}, {"one ends then, one after", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.replyList<DeviceOpProgress>("getCurrentSyncProgressesForDevice:",
                                     {progress(kDownload, 1), progress(kUpload, 1)});
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (call.selector != "getCurrentSyncProgressesForDevice:") return;
      fireState(progress(kDownload, 8));
      if (!c.laterEnd) fireState(progress(kUpload, 8));
    });
    InstallingQueuePodViewController& p = open();
    answerConsents(kConsentResultGranted);  // required
    answerConsents(kConsentResultGranted);  // upload: the pod asks for the running syncs
    ASSERT_GT(fake.count("getCurrentSyncProgressesForDevice:"), 0);
    EXPECT_EQ(p.state().areSyncsRunning(), c.laterEnd);
    if (c.laterEnd) {
      EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabSync));
      fireState(progress(kUpload, 8));
      EXPECT_EQ(bannerText(), QStringLiteral("SyncComplete"));
    }
    EXPECT_FALSE(p.state().areSyncsRunning());
    EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
    fake.setOnCall({});
    pod.reset();
  }
}

// A start whose operations have all ended (their ends came before it, while nothing was followed)
// ends the sync at once.
TEST_F(QueuePodSyncTest, ASyncStartedWithEveryOperationEndedEndsAtOnce) {
  InstallingQueuePodViewController& p = open();
  p.state().setConsentStateGranted(true);
  fireState(progress(kDownload, 8));
  fireState(progress(kUpload, 8));
  fake.fire([](IPCClientListener& l) { l.syncStarted({progress(kDownload, 8), progress(kUpload, 8)}, kUnit); });
  EXPECT_FALSE(p.state().areSyncsRunning());
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
  EXPECT_EQ(bannerText(), QStringLiteral("SyncComplete"));
}

TEST_F(QueuePodSyncTest, ManualSyncWaitsForTheDevice) {
  InstallingQueuePodViewController& p = open();
  bool reachable = false;
  p.steps().ensureConnection = [&](quint32, std::function<void(bool)> block) { block(reachable); };
  p.syncButtonAction();
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 0);
  reachable = true;
  p.startManualSync();
  EXPECT_EQ(fake.count("startKinexaSync:userInitated:"), 1);
  EXPECT_FALSE(p.state().connecting());
}

TEST_F(QueuePodSyncTest, ForcedSyncResultIsShownOnceAfterConsent) {
  MutableDeviceOpProgress failed(kDownload);
  failed.setPhase(9);
  fake.replyList<DeviceOpProgress>("getCurrentSyncProgressesForDevice:", {failed});
  InstallingQueuePodViewController& p = open(true);
  answerConsents(kConsentResultGranted);  // required
  answerConsents(kConsentResultGranted);  // upload
  EXPECT_EQ(bannerText(), QStringLiteral("ErrorSyncing"));
  const PageNotificationPtr first = p.currentBanner();
  p.configure();
  EXPECT_EQ(p.currentBanner(), first);
}

// A dashboard opened after a sync ended while nobody watched (the hub marked it finished) tells
// that sync's result from the service's record of it, as the banner of a followed sync does.
TEST_F(QueuePodSyncTest, TheResultShownWhenTheDashboardOpensSaysWhatTheSyncDid) {
  env.useShippedStrings();
  for (const SyncEnd& c : syncEnds()) {
    SCOPED_TRACE(c.name);
    fake.replyList<DeviceOpProgress>("getCurrentSyncProgressesForDevice:", c.ended);
    fake.setReply("hasUnappliedPrimaryFirmwareUpdate:", c.awaitsRestartReply());
    InstallingQueuePodViewController& p = open(true);
    answerConsents(kConsentResultGranted);  // required
    answerConsents(kConsentResultGranted);  // upload
    EXPECT_EQ(bannerText().toStdString(), c.summary.toStdString());
    ASSERT_TRUE(p.currentBanner());
    EXPECT_EQ(p.currentBanner()->displayType(), c.displayType);
    p.hide();  // takes its banner down
    pod.reset();
  }
}

TEST_F(QueuePodSyncTest, ContentRunFollowedOnTheDownloadingTab) {
  auto proxy = startContentRun();
  ASSERT_EQ(proxy->allTokens().size(), 1);
  const OperationToken token = proxy->allTokens().first();
  InstallingQueuePodViewController& p = open();
  EXPECT_EQ(connectPrompts, 1);
  EXPECT_TRUE(p.state().downloadRunning());
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabDownloading));
  // An update check keeps the tab.
  fake.fire([](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit); });
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabDownloading));
  MutableDeviceOpProgress copying(token);
  copying.setPhase(6);
  copying.setPercentComplete(50);
  copying.setCurrentTransferRate(300);
  fake.fire([&](IPCClientListener& l) { l.updateProgress(copying, kUnit); });
  EXPECT_TRUE(p.state().dlcToolTipText().contains(QLatin1Char('\n')));
  fireState(progress(token, 8));
  EXPECT_FALSE(p.state().downloadRunning());
  EXPECT_EQ(bannerText(), QStringLiteral("InstallationComplete"));
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
  // Shown once: the run is acknowledged.
  pod.reset();
  open();
  EXPECT_EQ(bannerText(), QString());
}

TEST_F(QueuePodSyncTest, ContentRunEndedWhileClosedIsReportedAtTheNextOpening) {
  struct Case {
    const char* name;
    qint32 phase;
    bool manifest;
    const char* banner;
    int completionCalls;
  } cases[] = {
      {"success", 8, false, "InstallationComplete", 0},
      {"failure", 9, false, "InstallFailedContent", 0},
      {"success of a web install", 8, true, "DownloadComplete", 0},
      {"failure of a web install goes to the dashboard's block", 9, true, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = startContentRun(c.manifest);
    fireState(progress(proxy->allTokens().first(), c.phase, c.phase == 9 ? std::optional<qint64>(500) : std::nullopt));
    int calls = 0;
    pod = std::make_unique<InstallingQueuePodViewController>(
        QueuePodInputs{&fake, makeDevice(), {}, &nav, &bar, &helper, false, nullptr, &OAuthUtil::sharedInstance()});
    pod->setDLCInstallCompletionBlock([&](const Error& error, std::function<void(bool)> settled) {
      ++calls;
      EXPECT_EQ(error.code(), 500);
      settled(true);
    });
    pod->show();
    QApplication::processEvents();
    EXPECT_EQ(bannerText(), c.banner ? QString::fromLatin1(c.banner) : QString());
    EXPECT_EQ(calls, c.completionCalls);
    EXPECT_FALSE(pod->state().downloadRunning());
    EXPECT_EQ(connectPrompts, 0);
    pod.reset();
  }
}

TEST_F(QueuePodSyncTest, ContentRunWaitingForInstallOptionsIsCancelled) {
  auto proxy = startContentRun();
  InstallingQueuePodViewController& p = open();
  ASSERT_TRUE(p.state().downloadRunning());
  fake.clearCalls();
  fireState(progress(proxy->allTokens().first(), 6, std::nullopt, kBarrierInstallOptions));
  EXPECT_FALSE(p.state().downloadRunning());
  EXPECT_GE(fake.count("cancelOperation:forDevice:"), 1);
  EXPECT_EQ(bannerText(), QStringLiteral("InstallFailedContent"));
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
}

TEST_F(QueuePodSyncTest, DecliningTheConnectPromptCancelsTheContentRun) {
  connectAnswer = 0;
  auto proxy = startContentRun();
  InstallingQueuePodViewController& p = open();
  EXPECT_FALSE(p.state().downloadRunning());
  EXPECT_TRUE(proxy->wasCancelled() || fake.count("cancelOperation:forDevice:") > 0);
}

}  // namespace
