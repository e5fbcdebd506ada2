// The client operation queue over the recording fake service: the fixed order of the start
// calls and the fields of each request, the SD-card run, golf preparation in place of maps, a
// start answered without a token (a failed entry, never an empty token), cancel and remove,
// progress saving, the type masks and the map/computer pairs, and queries from other threads.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/map/MapInstallRequests.h"
#include "platform/VastelErrors.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace update_fixtures;

namespace {

constexpr quint32 kUnit = 4242;
const QString kCard = QStringLiteral("card-7");

const QHash<QByteArray, quint64> kTokenTypes{
    {"startBackupForDevice:", kOperationTypeBackup},
    {"startImportantSoftwareUpdates:", kOperationTypeRequiredSoftwareUpdate},
    {"startLanguagePackUpdate:", kOperationTypeLanguagePack},
    {"startSoftwareUpdate:", kOperationTypeSoftwareUpdate},
    {"startInstallDLCUpdate:", kOperationTypeInstallDlc},
    {"startPrepareGolf:", kOperationTypePrepareGolf},
    {"startMapUpdate:", kOperationTypeDeviceMapUpdate},
    {"startUniversalMapUpdate:", kOperationTypeUniversalMapUpdate},
    {"startComputerMapUpdate:", kOperationTypeComputerMapUpdate},
    {"startBrindleMapUpdate:", kOperationTypeBrindleMapUpdate},
    {"startUpdatableSdCardMapUpdate:", kOperationTypeUpdatableSdCardMapUpdate},
};

ClientDevice device(qint32 segment, bool backup = false, bool ejects = false) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(segment, false, kMountTypeMassStorage);
  f.autoBackupEnabled = backup;
  f.supportsEjectAfterFirmwareTransfer = ejects;
  return ClientDevice(f);
}

DeviceOpProgress progress(const OperationToken& token, qint32 phase, double percent = 0.0) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  return p;
}

class OperationQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestClasses();
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    fake.setListening(true);
    fake.setupConnection();
    // Every start call gets a fresh token of its operation type; selectors in `tokenless` get none.
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector == "startKinexaSync:autoUpdate:userInitated:") {
        Coder coder;
        coder.encodeArray(
            {QVariant::fromValue(OperationToken(QStringLiteral("sync-up"), kOperationTypeSyncUpload)),
             QVariant::fromValue(OperationToken(QStringLiteral("sync-down"), kOperationTypeSyncDownload))});
        fake.setReply(call.selector, coder.data());
        return;
      }
      if (!kTokenTypes.contains(call.selector)) return;
      std::optional<OperationToken> token;
      if (!tokenless.contains(call.selector))
        token = OperationToken(QStringLiteral("t%1").arg(++issued), kTokenTypes.value(call.selector));
      fake.replyOptional(call.selector, token);
    });
  }
  void TearDown() override { OAuthUtil::sharedInstance().setKeychain(nullptr); }

  std::shared_ptr<OperationQueueProxy> makeQueue(const std::optional<ClientDevice>& d, const QString& card = {}) {
    fake.replyOptional("getManagedDeviceWithID:", d);
    auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit, card);
    fake.clearCalls();
    return queue;
  }
  void giveKinexaAccount() {
    OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")),
                                          kUnit, nullptr);
  }
  QList<QByteArray> startSelectors() const {
    QList<QByteArray> out;
    for (const auto& s : fake.selectors())
      if (s.startsWith("start")) out << s;
    return out;
  }
  Decoder argumentsOf(int index) const { return Decoder(fake.calls().at(index).arguments); }
  int indexOf(const QByteArray& selector, int nth = 0) const {
    for (int i = 0; i < fake.calls().size(); ++i)
      if (fake.calls().at(i).selector == selector && nth-- == 0) return i;
    return -1;
  }
  QVariantMap objectArgument(const QByteArray& selector, int nth = 0) const {
    Decoder d = argumentsOf(indexOf(selector, nth));
    return d.decodeObject().toMap();
  }
  template <class T>
  T typedArgument(const QByteArray& selector, int nth = 0) const {
    Decoder d = argumentsOf(indexOf(selector, nth));
    return d.decodeObject().value<T>();
  }

  std::shared_ptr<MemoryKeychain> keychain;
  FakeIpcClient fake;
  QSet<QByteArray> tokenless;
  int issued = 0;
};

UpdateRequest everyKind() {
  MutableUpdateGroup g;
  UpdateRequest r;
  r.setImportantSoftware(
      {firmware("THREE", 1, false, false, 3), firmware("ONE", 1, false, false, 1), firmware("TWO", 1, false, true, 2)});
  r.setLanguagePacks({languagePack("de"), languagePack("fr")});
  r.setOtherSoftware({firmware("OPT-B", 2, false, false, 9), firmware("OPT-A", 2, false, false, 5)});
  r.setDlcUpdates({content("voice")});
  r.setSafetyCameraUpdates({safetyCameras("cam")});
  r.setFirstPartyDlc({boughtContent("bought")});
  r.setMaps({mapUpdate("EU", 1, 0, 0, QStringLiteral("EU"))});
  r.setUnqueuedMaps({mapUpdate("NA")});
  r.setUniversalMaps({universalMap("World")});
  r.setComputerUpdates({computerMap("EU")});
  r.setBrindleMapUpdates({item("sec", kUpdateTypeBrindleMap)});
  r.setProductType(77);
  r.setIsDashboardInstall(true);
  return r;
}

TEST_F(OperationQueueTest, StartsEveryKindInTheFixedOrderWithItsFields) {
  giveKinexaAccount();
  auto queue = makeQueue(device(kMarketSegmentAutomotive, true, true));
  queue->startUpdates(everyKind());

  EXPECT_EQ(startSelectors(),
            (QList<QByteArray>{
                "startKinexaSync:autoUpdate:userInitated:", "startBackupForDevice:", "startImportantSoftwareUpdates:",
                "startLanguagePackUpdate:", "startLanguagePackUpdate:", "startSoftwareUpdate:", "startSoftwareUpdate:",
                "startInstallDLCUpdate:", "startInstallDLCUpdate:", "startInstallDLCUpdate:", "startMapUpdate:",
                "startUniversalMapUpdate:", "startComputerMapUpdate:", "startBrindleMapUpdate:"}));

  {  // the sync: not automatic, started by the user
    Decoder d = argumentsOf(indexOf("startKinexaSync:autoUpdate:userInitated:"));
    EXPECT_EQ(d.decodeUInt32(), kUnit);
    EXPECT_FALSE(d.decodeBool());
    EXPECT_TRUE(d.decodeBool());
  }
  {  // one important-software request in install order
    Decoder d = argumentsOf(indexOf("startImportantSoftwareUpdates:"));
    const auto r = d.decodeRecord<UpdateImportantSoftwareRequest>();
    EXPECT_EQ(r.unitID(), kUnit);
    EXPECT_EQ(identifiers(r.updates()), (QStringList{"ONE", "TWO", "THREE"}));
  }
  {  // other software one by one, in install order, not automatic
    Decoder first = argumentsOf(indexOf("startSoftwareUpdate:"));
    const auto a = first.decodeRecord<UpdateSoftwareRequest>();
    Decoder second = argumentsOf(indexOf("startSoftwareUpdate:", 1));
    const auto b = second.decodeRecord<UpdateSoftwareRequest>();
    EXPECT_EQ(a.update().updateKey().partNumber(), QStringLiteral("OPT-A"));
    EXPECT_EQ(b.update().updateKey().partNumber(), QStringLiteral("OPT-B"));
    EXPECT_FALSE(a.isAutomatic());
  }
  {  // content, safety cameras, purchased content with their permissions
    const auto general = typedArgument<InstallDLCRequest>("startInstallDLCUpdate:", 0);
    const auto camera = typedArgument<InstallDLCRequest>("startInstallDLCUpdate:", 1);
    const auto firstParty = typedArgument<InstallDLCRequest>("startInstallDLCUpdate:", 2);
    EXPECT_EQ(general.unitID(), kUnit);
    ASSERT_TRUE(general.generalUpdate());
    EXPECT_EQ(general.generalUpdate()->updateKey().identifier(), QStringLiteral("voice"));
    EXPECT_FALSE(general.safetyCamUpdate() || general.firstPartyDlc());
    EXPECT_TRUE(general.allowInternalInstall());
    EXPECT_TRUE(general.allowSDInstall());
    ASSERT_TRUE(camera.safetyCamUpdate());
    EXPECT_EQ(camera.safetyCamUpdate()->updateKey().identifier(), QStringLiteral("cam"));
    EXPECT_TRUE(camera.allowInternalInstall());
    EXPECT_FALSE(camera.allowSDInstall());
    ASSERT_TRUE(firstParty.firstPartyDlc());
    EXPECT_EQ(firstParty.firstPartyDlc()->partNumber(), QStringLiteral("bought"));
    EXPECT_EQ(firstParty.unitID(), kUnit);
    EXPECT_FALSE(firstParty.allowInternalInstall());
  }
  {  // the map, not a region change
    Decoder d = argumentsOf(indexOf("startMapUpdate:"));
    const auto r = d.decodeObject().value<UpdateMapRequest>();
    EXPECT_EQ(r.unitID(), kUnit);
    EXPECT_EQ(r.update().updateKey().identifier(), QStringLiteral("EU.1.0"));
    EXPECT_TRUE(r.partNumber().isEmpty());
  }
  {  // universal maps in one request with their preferred option and location
    const auto r = typedArgument<UniversalMapUpdateRequest>("startUniversalMapUpdate:");
    EXPECT_EQ(r.unitID(), kUnit);
    ASSERT_EQ(r.selectedMaps().size(), 1);
    const auto& one = r.selectedMaps().first();
    EXPECT_EQ(one.map().displayName(), QStringLiteral("World"));
    ASSERT_TRUE(one.option());
    EXPECT_EQ(one.option()->displayName(), QStringLiteral("World")) << "the preferred option, not the first";
    EXPECT_EQ(one.storageLocation(), kUniversalMapLocationInternal);
    EXPECT_FALSE(one.uninstall());
  }
  {
    Decoder d = argumentsOf(indexOf("startComputerMapUpdate:"));
    EXPECT_EQ(d.decodeObject().value<UpdateComputerMapRequest>().update().updateKey().identifier(),
              QStringLiteral("EU.1.0"));
    Decoder brindle = argumentsOf(indexOf("startBrindleMapUpdate:"));
    EXPECT_EQ(brindle.decodeObject().value<BrindleMapInstallRequest>().unitID(), kUnit);
  }

  // Every token is tracked in call order; the pairs and flags follow.
  const auto tokens = queue->allTokens();
  ASSERT_EQ(tokens.size(), 15);
  EXPECT_EQ(tokens.at(0).identifier(), QStringLiteral("sync-up"));
  EXPECT_EQ(tokens.at(2).identifier(), QStringLiteral("t1")) << "the backup after the two sync tokens";
  EXPECT_EQ(queue->numberOfRequiredSoftware(), 3u);
  EXPECT_TRUE(queue->softwareRequiresRestart());
  EXPECT_EQ(queue->backupToken()->operationType(), kOperationTypeBackup);
  EXPECT_EQ(queue->requiredSoftwareToken()->operationType(), kOperationTypeRequiredSoftwareUpdate);
  EXPECT_EQ(queue->mapTokens().size(), 2) << "the map and the computer map";
  EXPECT_EQ(queue->universalMapTokens().size(), 1);
  EXPECT_EQ(queue->preMapTokens().size(), 8) << "sync, software and content";
  EXPECT_FALSE(queue->isComplete());
  EXPECT_FALSE(queue->hasFailures());
  const auto pairs = queue->getPairedMapAndComputerTokens();
  ASSERT_TRUE(pairs.has_value());
  EXPECT_EQ(pairs->front().firstObject().value<OperationToken>().operationType(), kOperationTypeDeviceMapUpdate);
  EXPECT_EQ(pairs->front().secondObject().value<OperationToken>().operationType(), kOperationTypeComputerMapUpdate);
  EXPECT_FALSE(queue->getUniqueMapTokens().has_value());
  EXPECT_FALSE(queue->getUniqueComputerTokens().has_value());
  EXPECT_EQ(queue->updateForToken(queue->mapTokens().first()).value<MapUpdate>().updateKey().identifier(),
            QStringLiteral("EU.1.0"));
}

TEST_F(OperationQueueTest, SdCardMapsStartAloneOnTheCard) {
  giveKinexaAccount();
  auto queue = makeQueue(device(kMarketSegmentAutomotive, true), kCard);
  UpdateRequest r = everyKind();
  r.setSdCardMaps({item("card-a", 0), item("card-b", 0)});
  r.setClearUpdatableSdCard(true);
  queue->startUpdates(r);
  EXPECT_EQ(startSelectors(), (QList<QByteArray>{"startUpdatableSdCardMapUpdate:", "startUpdatableSdCardMapUpdate:"}));
  Decoder d = argumentsOf(indexOf("startUpdatableSdCardMapUpdate:"));
  const auto first = d.decodeObject().value<UpdatableSdCardMapUpdateRequest>();
  EXPECT_EQ(first.uniqueCardId(), kCard);
  EXPECT_TRUE(first.clearUpdatableSdCard());
  EXPECT_EQ(queue->sdCardMapTokens().size(), 2);

  // Cancelling goes to the card's queue.
  queue->cancelUpdates();
  EXPECT_EQ(fake.count("cancelOperation:forSdCard:"), 2);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 0);
}

TEST_F(OperationQueueTest, GolfDevicesPrepareCoursesInPlaceOfMaps) {
  struct Case {
    const char* name;
    QVariantList unqueued;
    bool golfPrepared;
  } cases[] = {
      {"one map alone is a plain map update", {}, false},
      {"two maps in the set prepare the courses", {mapUpdate("CLUB")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = makeQueue(device(kMarketSegmentGolf));
    UpdateRequest r;
    r.setMaps({mapUpdate("HOME")});
    r.setUnqueuedMaps(c.unqueued);
    r.setUniversalMaps({universalMap("World")});
    queue->startUpdates(r);
    EXPECT_EQ(fake.count("startPrepareGolf:"), c.golfPrepared ? 1 : 0);
    EXPECT_EQ(fake.count("startMapUpdate:"), c.golfPrepared ? 0 : 1);
    EXPECT_EQ(fake.count("startUniversalMapUpdate:"), c.golfPrepared ? 0 : 1);
    EXPECT_EQ(queue->pendingGolfMapUpdates().size(), c.golfPrepared ? 1 : 0);
    if (c.golfPrepared) {
      Decoder d = argumentsOf(indexOf("startPrepareGolf:"));
      EXPECT_EQ(d.decodeObject().value<PrepareGolfMapsRequest>().updates().size(), 2);
      EXPECT_EQ(queue->mapTokens().size(), 1) << "the golf token is a map token";
    }
  }
}

TEST_F(OperationQueueTest, AStartWithoutTokenIsAFailedEntryNotAnEmptyToken) {
  tokenless = {"startMapUpdate:", "startInstallDLCUpdate:"};
  auto queue = makeQueue(device(kMarketSegmentAutomotive));
  UpdateRequest r;
  r.setImportantSoftware({firmware("SW", 1)});
  r.setMaps({mapUpdate("EU")});
  r.setDlcUpdates({content("voice")});
  queue->startUpdates(r);

  const auto tokens = queue->allTokens();
  ASSERT_EQ(tokens.size(), 3);
  for (const auto& token : tokens) EXPECT_FALSE(token.identifier().isEmpty());
  EXPECT_TRUE(queue->hasFailures());
  const auto failure = queue->firstFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->token().operationType(), kOperationTypeInstallDlc) << "the content is started before the map";
  const Error error = failure->info().error.value_or(Error());
  EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelFeatureNotAvailableError));
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("content")));
  EXPECT_TRUE(queue->updateForToken(tokens.at(2)).isNull()) << "an unstarted map keeps no update";

  // The run finishes when the started software does; the failed entries are already complete.
  EXPECT_FALSE(queue->isComplete());
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(tokens.at(0), kPhaseSucceeded, 1.0), kUnit); });
  EXPECT_TRUE(queue->isComplete());
  EXPECT_TRUE(queue->hasFailures());

  // Unstarted tokens are never sent to the service.
  queue->cancelUpdates();
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
}

TEST_F(OperationQueueTest, ProgressIsSavedOnlyForTrackedTokensOfTheDevice) {
  auto queue = makeQueue(device(kMarketSegmentAutomotive));
  EXPECT_TRUE(queue->isComplete()) << "nothing tracked";
  UpdateRequest r;
  r.setImportantSoftware({firmware("SW", 1)});
  r.setOtherSoftware({firmware("OPT")});
  queue->startUpdates(r);
  const auto tokens = queue->allTokens();
  ASSERT_EQ(tokens.size(), 2);
  EXPECT_FALSE(queue->isComplete());
  EXPECT_FALSE(queue->progressForToken(tokens.at(0)).has_value());

  const OperationToken stranger(QStringLiteral("stranger"), kOperationTypeSoftwareUpdate);
  fake.fire([&](IPCClientListener& l) {
    l.updateProgress(progress(tokens.at(0), kPhaseDownloading, 0.5), kUnit + 1);  // another device
    l.updateProgress(progress(stranger, kPhaseFailed), kUnit);                    // a token not followed
    l.updateProgress(progress(tokens.at(1), kPhaseCopying, 0.25), kUnit);
  });
  EXPECT_FALSE(queue->progressForToken(tokens.at(0)).has_value());
  EXPECT_FALSE(queue->progressForToken(stranger).has_value());
  EXPECT_EQ(queue->progressForToken(tokens.at(1))->phase(), kPhaseCopying);
  EXPECT_FALSE(queue->hasFailures());

  fake.fire([&](IPCClientListener& l) {
    l.updateStateChanged(progress(tokens.at(0), kPhaseFailed), kUnit);
    l.updateStateChanged(progress(tokens.at(1), kPhaseSucceeded), kUnit);
  });
  EXPECT_TRUE(queue->isComplete());
  EXPECT_EQ(queue->firstFailure()->token(), tokens.at(0));
}

// The operations end with the service that runs them: once it is lost, the unfinished ones are
// failed with the lost connection's error, for pages made later; the finished ones keep their end.
TEST_F(OperationQueueTest, TheUnfinishedOperationsEndWithALostService) {
  auto queue = makeQueue(device(kMarketSegmentAutomotive));
  UpdateRequest r;
  r.setImportantSoftware({firmware("SW", 1)});
  r.setOtherSoftware({firmware("OPT"), firmware("LANG")});
  queue->startUpdates(r);
  const auto tokens = queue->allTokens();
  ASSERT_EQ(tokens.size(), 3);
  fake.fire([&](IPCClientListener& l) {
    l.updateStateChanged(progress(tokens.at(0), kPhaseSucceeded, 1.0), kUnit);
    l.updateProgress(progress(tokens.at(1), kPhaseCopying, 0.25), kUnit);
  });
  EXPECT_FALSE(queue->endedWithTheService(tokens.at(1)));
  fake.loseConnection();
  EXPECT_TRUE(queue->isComplete());
  EXPECT_EQ(queue->progressForToken(tokens.at(0))->phase(), kPhaseSucceeded) << "finished before the loss";
  EXPECT_FALSE(queue->endedWithTheService(tokens.at(0)));
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(queue->endedWithTheService(tokens.at(i)));
    EXPECT_EQ(queue->progressForToken(tokens.at(i))->phase(), kPhaseFailed);
  }
  EXPECT_EQ(queue->firstFailure()->token(), tokens.at(1));
  // Another failure is the operation's own.
  EXPECT_FALSE(OperationQueueProxy::isLostWithTheService(progress(tokens.at(1), kPhaseFailed)));
}

// The service may run an operation to its end before the answer of its start call is read: the
// queue keeps what came in the meantime for the token the answer brings. Progress from before
// the start calls, or of an operation no answer names, is not taken for the run's.
TEST_F(OperationQueueTest, ProgressSentBeforeTheStartCallIsAnsweredBelongsToTheAnsweredToken) {
  struct Case {
    const char* name;
    std::function<void(OperationQueueProxy&)> start;
  };
  const Case cases[] = {
      {"the run's start",
       [](OperationQueueProxy& queue) {
         UpdateRequest r;
         r.setMaps({mapUpdate("EU")});
         queue.startUpdates(r);
       }},
      {"one more update", [](OperationQueueProxy& queue) { queue.addUpdate(mapUpdate("EU")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    issued = 0;
    auto queue = makeQueue(device(kMarketSegmentAutomotive));
    const OperationToken answered(QStringLiteral("t1"), kOperationTypeDeviceMapUpdate);
    const OperationToken stranger(QStringLiteral("stranger"), kOperationTypeSoftwareUpdate);
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (call.selector != "startMapUpdate:") return;
      fake.fire([&](IPCClientListener& l) {
        l.updateStateChanged(progress(answered, kPhasePreparing), kUnit);
        l.updateStateChanged(progress(stranger, kPhaseFailed), kUnit);
        l.updateStateChanged(progress(answered, kPhaseFailed, 1.0), kUnit);
      });
      fake.replyOptional(call.selector, std::optional(answered));
    });
    c.start(*queue);
    ASSERT_EQ(queue->allTokens(), QList<OperationToken>{answered});
    ASSERT_TRUE(queue->progressForToken(answered).has_value());
    EXPECT_EQ(queue->progressForToken(answered)->phase(), kPhaseFailed);
    EXPECT_TRUE(queue->isComplete());
    EXPECT_EQ(queue->firstFailure()->token(), answered);
    EXPECT_FALSE(queue->progressForToken(stranger).has_value());

    // After the start calls nothing more is kept for tokens the queue does not follow.
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (call.selector == "startSoftwareUpdate:") fake.replyOptional(call.selector, std::optional(stranger));
    });
    queue->addUpdate(QVariant::fromValue(firmware("SW")));
    EXPECT_FALSE(queue->progressForToken(stranger).has_value()) << "the failure sent during the map's start";

    // Without progress during its start, a token waits for its first.
    const OperationToken quiet(QStringLiteral("quiet"), kOperationTypeDeviceMapUpdate);
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (call.selector == "startMapUpdate:") fake.replyOptional(call.selector, std::optional(quiet));
    });
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(quiet, kPhaseFailed), kUnit); });
    queue->addUpdate(mapUpdate("NA"));
    EXPECT_FALSE(queue->progressForToken(quiet).has_value()) << "progress from before the start call";
  }
}

TEST_F(OperationQueueTest, CancelKeepsTrackingAndCompletesTheRun) {
  auto queue = makeQueue(device(kMarketSegmentAutomotive));
  UpdateRequest r;
  r.setImportantSoftware({firmware("SW", 1)});
  r.setMaps({mapUpdate("EU")});
  queue->startUpdates(r);
  const auto tokens = queue->allTokens();
  queue->cancelUpdates();
  EXPECT_TRUE(queue->wasCancelled());
  EXPECT_TRUE(queue->isComplete());
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 2);
  {
    Decoder d = argumentsOf(indexOf("cancelOperation:forDevice:"));
    EXPECT_EQ(d.decodeRecord<OperationToken>(), tokens.at(0));
    EXPECT_EQ(d.decodeUInt32(), kUnit);
  }
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(tokens.at(1), kPhaseCanceled), kUnit); });
  EXPECT_EQ(queue->progressForToken(tokens.at(1))->phase(), kPhaseCanceled) << "still tracked after cancel";
  EXPECT_EQ(queue->allTokens(), tokens);
}

TEST_F(OperationQueueTest, AddAndRemoveUpdatesDuringARun) {
  auto queue = makeQueue(device(kMarketSegmentAutomotive));
  queue->addUpdate(mapUpdate("EU"));
  queue->addUpdate(computerMap("PC"));
  queue->addUpdate(QVariant::fromValue(firmware("SW")));
  queue->addUpdate(safetyCameras("cam"));
  queue->addUpdate(item("garage", kUpdateTypeGarage));  // unknown: nothing started
  EXPECT_EQ(startSelectors(), (QList<QByteArray>{"startMapUpdate:", "startComputerMapUpdate:", "startSoftwareUpdate:",
                                                 "startInstallDLCUpdate:"}));
  EXPECT_TRUE(typedArgument<InstallDLCRequest>("startInstallDLCUpdate:").safetyCamUpdate());
  const auto tokens = queue->allTokens();
  ASSERT_EQ(tokens.size(), 4);
  EXPECT_EQ(queue->getUniqueMapTokens()->size(), 1);
  EXPECT_EQ(queue->getUniqueComputerTokens()->size(), 1);
  EXPECT_FALSE(queue->getPairedMapAndComputerTokens().has_value());
  EXPECT_EQ(queue->tokensOfType(kMapTokensMask).size(), 2);

  queue->removeUpdate(tokens.at(0));
  EXPECT_EQ(queue->allTokens().size(), 3);
  EXPECT_TRUE(queue->updateForToken(tokens.at(0)).isNull());
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
}

TEST_F(OperationQueueTest, SelectedPartNumbersAndQueriesFromOtherThreads) {
  auto queue = makeQueue(device(kMarketSegmentAutomotive));
  UpdateRequest r;
  r.setMaps({mapUpdate("EU"), mapUpdate("NA")});
  queue->startUpdates(r);
  const auto tokens = queue->allTokens();
  queue->setSelectedContentPartNumber(QStringLiteral("006-D1234-00"), tokens.at(1));
  EXPECT_EQ(queue->getSelectedContentPartNumberForToken(tokens.at(1)), QStringLiteral("006-D1234-00"));
  EXPECT_TRUE(queue->getSelectedContentPartNumberForToken(tokens.at(0)).isEmpty());

  // Readers on other threads while the main thread saves progress.
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  QThread* reader = QThread::create([&] {
    while (!stop) {
      queue->isComplete();
      queue->hasFailures();
      queue->mapTokens();
      queue->updateForToken(tokens.at(0));
      ++reads;
    }
  });
  reader->start();
  for (int i = 0; i < 2000 || reads.load() < 100; ++i)
    fake.fire([&](IPCClientListener& l) {
      l.updateProgress(progress(tokens.at(i % 2), kPhaseDownloading, (i % 1000) / 1000.0), kUnit);
    });
  stop = true;
  reader->wait();
  delete reader;
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(queue->progressForToken(tokens.at(1))->phase(), kPhaseDownloading);
}

TEST_F(OperationQueueTest, ContentTrackerKeepsTheLatestRunPerDevice) {
  auto& tracker = DLCOperationTracker::sharedInstance();
  const quint32 unit = 770001;
  const auto record = tracker.getDLCOperationInfoForDevice(unit);
  EXPECT_FALSE(record->queueProxy());
  EXPECT_FALSE(record->isComplete());
  EXPECT_FALSE(record->hasFailures());
  EXPECT_FALSE(record->firstFailure().has_value());
  EXPECT_EQ(tracker.getDLCOperationInfoForDevice(unit), record) << "one record per unit id";
  EXPECT_NE(tracker.getDLCOperationInfoForDevice(unit + 1), record);

  tokenless = {"startInstallDLCUpdate:"};
  auto failed = makeQueue(device(kMarketSegmentAutomotive));
  UpdateRequest content;
  content.setDlcUpdates({update_fixtures::content("voice")});
  failed->startUpdates(content);
  WebInstallManifestDetails manifest;
  tracker.updateDLCOperationforDevice(unit, failed, manifest);
  EXPECT_TRUE(record->isComplete());
  EXPECT_TRUE(record->hasFailures());
  EXPECT_TRUE(record->manifest().has_value());

  tokenless.clear();
  auto running = makeQueue(device(kMarketSegmentAutomotive));
  running->startUpdates(content);
  tracker.updateDLCOperationforDevice(unit, running, std::nullopt);
  EXPECT_EQ(record->queueProxy(), running) << "a newer run replaces the older one";
  EXPECT_FALSE(record->isComplete());
  EXPECT_FALSE(record->manifest().has_value());

  tracker.acknowledgeDLCOperationInfoForDevice(unit);
  EXPECT_EQ(tracker.getDLCOperationInfoForDevice(unit), record) << "the record stays, empty";
  EXPECT_FALSE(record->queueProxy());
  EXPECT_FALSE(record->isComplete());
}

}  // namespace
