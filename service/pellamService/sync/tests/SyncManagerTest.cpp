// The sync manager with fake operations, consents and devices (the operations' notifications are
// posted as the operation service and the device queues post them) and the simulator for its own
// web queries: the start sequence, the end of a sync, the consent filter of the upload settings,
// the firmware installs after a sync and the signed-in page.

#include "core/util/DodozeBundles.h"
#include "core/util/OstrelConstants.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/ipc/DodozeNotificationCenter.h"
#include "service/pellamService/sync/tests/SyncManagerTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>
#include <httplib.h>

namespace {

using syncmgrtest::DeviceSetup;
using syncmgrtest::SyncManagerTest;
using syncmgrtest::tokenFor;

constexpr quint32 kUnit = 3912345678u;

// ---- Start sequence

TEST_F(SyncManagerTest, StartSequenceTable) {
  struct Case {
    const char* name;
    ConsentResult privacy;
    ConsentResult upload;
    bool signedIn;
    bool userInitiated;
    qint32 segment;
    QStringList queued;
    QStringList shown;  // title keys with their actions
    QStringList calls;
  };
  const Case cases[] = {
      {"granted",
       kConsentResultGranted,
       kConsentResultGranted,
       true,
       false,
       kMarketSegmentFitness,
       {"upload", "download"},
       {},
       {"started:2"}},
      {"no rule applies",
       kConsentResultNotApplicable,
       kConsentResultNotApplicable,
       true,
       false,
       kMarketSegmentFitness,
       {"upload", "download"},
       {},
       {"started:2"}},
      {"privacy to be asked",
       kConsentResultAskUser,
       kConsentResultGranted,
       true,
       false,
       kMarketSegmentFitness,
       {},
       {"SyncFailed/0"},
       {}},
      {"privacy refused",
       kConsentResultNotGranted,
       kConsentResultGranted,
       true,
       false,
       kMarketSegmentFitness,
       {},
       {},
       {}},
      {"privacy unchecked",
       kConsentResultCountryUnknown,
       kConsentResultGranted,
       true,
       false,
       kMarketSegmentFitness,
       {},
       {},
       {}},
      {"upload refused",
       kConsentResultGranted,
       kConsentResultNotGranted,
       true,
       false,
       kMarketSegmentFitness,
       {"download"},
       {},
       {"started:1"}},
      {"upload to be asked",
       kConsentResultGranted,
       kConsentResultAskUser,
       true,
       false,
       kMarketSegmentFitness,
       {"download"},
       {"SyncErrorTitle/0"},
       {"started:1"}},
      {"no sign-in",
       kConsentResultGranted,
       kConsentResultGranted,
       false,
       false,
       kMarketSegmentFitness,
       {},
       {"SyncFailed/0"},
       {"failed:401"}},
      {"no sign-in, account optional",
       kConsentResultGranted,
       kConsentResultGranted,
       false,
       true,
       kMarketSegmentOutdoor,
       {},
       {},
       {}},
      {"automatic, unsupported",
       kConsentResultGranted,
       kConsentResultGranted,
       true,
       false,
       kMarketSegmentOutdoor,
       {},
       {},
       {}},
      {"automatic, Wi-Fi scale",
       kConsentResultGranted,
       kConsentResultGranted,
       true,
       false,
       kMarketSegmentWiFiScale,
       {},
       {},
       {}},
      {"by the user, unsupported",
       kConsentResultGranted,
       kConsentResultGranted,
       true,
       true,
       kMarketSegmentOutdoor,
       {},
       {},
       {"started:0"}},
  };
  quint32 unit = 4000000000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++unit;
    operations->queued.clear();
    {
      std::lock_guard lock(mutex);
      shown.clear();
    }
    recorder->calls.clear();
    consents->privacy = c.privacy;
    consents->upload = c.upload;
    const auto device = add(DeviceSetup(unit, c.segment));
    if (c.signedIn) signInDevice(unit);
    Error error;
    const auto tokens = manager->startSyncsForDevice(device, true, c.userInitiated, &error);
    EXPECT_EQ(operations->queuedNow(), c.queued);
    QStringList expectedShown;
    for (const QString& entry : c.shown)
      expectedShown << titleOf(entry.section(QLatin1Char('/'), 0, 0).toLatin1().constData()) + QLatin1Char('/') +
                           entry.section(QLatin1Char('/'), 1);
    EXPECT_EQ(shownNow(), expectedShown);
    EXPECT_EQ(recorder->now(), c.calls);
    EXPECT_EQ(tokens.has_value(), !c.calls.isEmpty() && c.calls.first().startsWith(QStringLiteral("started")));
    if (tokens) {
      EXPECT_EQ(tokens->size(), c.queued.size());
    }
    if (!c.signedIn && c.segment == kMarketSegmentFitness) {
      const auto last = manager->popLastSyncErrorForDevice(unit);
      ASSERT_TRUE(last);
      EXPECT_EQ(last->code(), kVastelNoFitnessSignInError);
      EXPECT_FALSE(manager->popLastSyncErrorForDevice(unit));
    }
  }
}

TEST_F(SyncManagerTest, TrueUpFollowsTheUploadAndIsNotAmongTheTokens) {
  const auto device =
      add(DeviceSetup(kUnit, kMarketSegmentFitness, kMountTypeMassStorage, {QStringLiteral("FIT_TYPE_39")}));
  signInDevice(kUnit);
  const auto tokens = manager->startSyncsForDevice(device, true, false);
  EXPECT_EQ(operations->queuedNow(), (QStringList{"upload", "trueup", "download"}));
  ASSERT_TRUE(tokens);
  EXPECT_EQ(
      QSet<OperationToken>(tokens->begin(), tokens->end()),
      (QSet<OperationToken>{tokenFor(kOperationTypeSyncUpload, kUnit), tokenFor(kOperationTypeSyncDownload, kUnit)}));
  EXPECT_EQ(recorder->now(), QStringList{QStringLiteral("started:3")});

  // A second start while they run queues nothing new.
  operations->queued.clear();
  manager->startSyncsForDevice(device, true, true);
  EXPECT_TRUE(operations->queuedNow().isEmpty());
}

TEST_F(SyncManagerTest, AntDevices) {
  signInDevice(kUnit);
  const auto device = add(DeviceSetup(kUnit, kMarketSegmentFitness, kMountTypeAntFS));
  antHostStatus = 1;
  EXPECT_FALSE(manager->startSyncsForDevice(device, true, false));
  EXPECT_TRUE(operations->queuedNow().isEmpty());
  EXPECT_EQ(recorder->now(), QStringList{QStringLiteral("failed:%1").arg(kVastelAntStickHeldError)});
  antHostStatus = 2;
  EXPECT_TRUE(manager->startSyncsForDevice(device, true, false));
  EXPECT_EQ(operations->queuedNow(), (QStringList{"attached", "upload", "download"}));
}

TEST_F(SyncManagerTest, BlackoutOfAutomaticSyncs) {
  const auto device = add();
  signInDevice(kUnit);
  manager->blackoutAutoSyncForDevice(kUnit, 0);
  manager->blackoutAutoSyncForDevice(kUnit, 0);
  EXPECT_FALSE(manager->startSyncsForDevice(device, true, false));
  EXPECT_TRUE(operations->queuedNow().isEmpty());
  // The user's own sync is not held back.
  EXPECT_TRUE(manager->startSyncsForDevice(device, true, true));
  for (const OperationToken& token : manager->getActiveSync(kUnit)->tokensWithType(0xFFFFFFFF))
    complete(token, kUnit, kPhaseSucceeded);
  operations->queued.clear();
  // One removal ends both suspensions.
  manager->removeAutoSyncBlackoutForDevice(kUnit);
  EXPECT_TRUE(manager->startSyncsForDevice(device, true, false));
  EXPECT_EQ(operations->queuedNow(), (QStringList{"upload", "download"}));
}

TEST_F(SyncManagerTest, ABlackoutEndsAfterItsTime) {
  const auto device = add();
  signInDevice(kUnit);
  manager->blackoutAutoSyncForDevice(kUnit, 0.05);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return manager->startSyncsForDevice(device, true, false).has_value(); },
                                      std::chrono::seconds(10)));
}

TEST_F(SyncManagerTest, AConsentServiceThatNeverAnswersHoldsNothingUp) {
  platform::UserDefaults::standard().setObject(0.2, kSyncConsentTimeoutKey);
  consents->answers = false;
  const auto device = add();
  signInDevice(kUnit);
  // The IPC call answers at once; the start waits on the sync manager's queue and gives up.
  const QVariantList running = manager->startKinexaSync(kUnit, true, true);
  EXPECT_TRUE(running.isEmpty());
  EXPECT_TRUE(manager->getCurrentSyncProgressesForDevice(kUnit).isEmpty());
  manager->drainQueue();
  EXPECT_TRUE(operations->queuedNow().isEmpty());
  EXPECT_TRUE(shownNow().isEmpty());
  platform::UserDefaults::standard().removeObjectForKey(kSyncConsentTimeoutKey);
}

TEST_F(SyncManagerTest, IpcStartOfAnUnknownDevice) {
  EXPECT_TRUE(manager->startKinexaSync(77, true).isEmpty());
  manager->drainQueue();
  EXPECT_TRUE(operations->queuedNow().isEmpty());
}

// ---- End of a sync

class SyncEndTest : public SyncManagerTest {
 protected:
  // Starts a sync of upload and download (and true-up), as the device manager's callback would.
  XMLDevicePtr started(bool trueUp = false, qint64 battery = 0) {
    DeviceSetup setup(kUnit);
    if (trueUp) setup.dataTypes << QStringLiteral("FIT_TYPE_39");
    setup.battery = battery;
    const auto device = add(setup);
    signInDevice(kUnit);
    EXPECT_TRUE(manager->startSyncsForDevice(device, true, false));
    recorder->calls.clear();
    return device;
  }
  QJsonArray events() const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/sync/events");
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array() : QJsonArray();
  }
  bool waitForEvents(int count) const {
    return ostrel::test::waitUntil([&] { return events().size() >= count; }, std::chrono::seconds(10));
  }
  const OperationToken upload = tokenFor(kOperationTypeSyncUpload, kUnit);
  const OperationToken download = tokenFor(kOperationTypeSyncDownload, kUnit);
  const OperationToken trueUp = tokenFor(kOperationTypeTrueUp, kUnit);
};

TEST_F(SyncEndTest, AFailedUploadIsAPartialFailureOfTheSync) {
  started(true);
  complete(upload, kUnit, kPhaseFailed, vastelError(kVastelPartialSyncUploadError, QStringLiteral("2 of 5")));
  complete(trueUp, kUnit, kPhaseSucceeded);
  EXPECT_TRUE(shownNow().isEmpty());
  complete(download, kUnit, kPhaseSucceeded);
  EXPECT_EQ(shownNow(), QStringList{titleOf("SyncPartialFailure") + QStringLiteral("/0")});
  EXPECT_EQ(recorder->now(), QStringList{QStringLiteral("failed:%1").arg(kVastelPartialSyncUploadError)});
  const auto last = manager->popLastSyncErrorForDevice(kUnit);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->code(), kVastelPartialSyncUploadError);
  // A report for the upload and one for the download, each as it ended (they may arrive in
  // either order); the download's carries the sync's first failure too.
  ASSERT_TRUE(waitForEvents(2));
  QMap<int, int> resultByType;
  for (const QJsonValue& event : events())
    resultByType.insert(event.toObject().value("operationType").toInt(), event.toObject().value("result").toInt());
  EXPECT_EQ(resultByType, (QMap<int, int>{{1, 3}, {2, 3}}));
}

TEST_F(SyncEndTest, ATrueUpFailureIsReportedAsSuch) {
  started(true);
  complete(upload, kUnit, kPhaseSucceeded);
  complete(download, kUnit, kPhaseSucceeded);
  complete(trueUp, kUnit, kPhaseFailed, vastelError(kVastelRequestRefusedError, QStringLiteral("whatever")));
  EXPECT_EQ(shownNow(), QStringList{titleOf("SyncPartialFailure") + QStringLiteral("/0")});
  const auto last = manager->popLastSyncErrorForDevice(kUnit);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->code(), kVastelTrueUpFailedError);
  EXPECT_EQ(last->message(), QStringLiteral("true up operation failed"));
}

TEST_F(SyncEndTest, EveryEndReachesTheUserInterface) {
  struct Case {
    const char* name;
    std::optional<Error> uploadError;
    ConsentResult consentAtTheEnd;
    QStringList shown;
    QStringList calls;
    int reports;  // sent for the two operations
  };
  const Case cases[] = {
      {"consent missing (219)",
       vastelError(kVastelConsentNotGrantedError, QString()),
       kConsentResultGranted,
       {},
       {QStringLiteral("failed:%1").arg(kVastelConsentNotGrantedError)},
       1},
      {"consent refused at the end",
       vastelError(kVastelPartialSyncUploadError, QString()),
       kConsentResultNotGranted,
       {},
       {QStringLiteral("failed:%1").arg(kVastelPartialSyncUploadError)},
       1},
      {"not the activity tracker (203)",
       vastelError(kVastelActivityTrackerConflictError, QString()),
       kConsentResultGranted,
       {},
       {QStringLiteral("failed:%1").arg(kVastelActivityTrackerConflictError)},
       2},
      {"wrong clock (215)",
       vastelError(kVastelIncorrectComputerTimeError, QString()),
       kConsentResultGranted,
       {QStringLiteral("SyncFailed/0")},
       {QStringLiteral("failed:%1").arg(kVastelIncorrectComputerTimeError)},
       2},
      {"clean, consent granted",
       std::nullopt,
       kConsentResultGranted,
       {QStringLiteral("BubbleMessageSyncTitle/1")},
       {QStringLiteral("complete")},
       2},
      {"clean, no consent rule", std::nullopt, kConsentResultNotApplicable, {}, {QStringLiteral("complete")}, 2},
  };
  quint32 count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Client client("127.0.0.1", simulator->port());
    client.Post("/_sim/sync/reset", "", "application/json");
    {
      std::lock_guard lock(mutex);
      shown.clear();
    }
    consents->upload = kConsentResultGranted;
    started();
    consents->upload = c.consentAtTheEnd;
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
        .removeObjectForKey(ServerUtil::kGeolocationValidKey);
    complete(download, kUnit, kPhaseSucceeded);
    complete(upload, kUnit, c.uploadError ? kPhaseFailed : kPhaseSucceeded, c.uploadError);
    QStringList expectedShown;
    for (const QString& entry : c.shown)
      expectedShown << titleOf(entry.section(QLatin1Char('/'), 0, 0).toLatin1().constData()) + QLatin1Char('/') +
                           entry.section(QLatin1Char('/'), 1);
    EXPECT_EQ(shownNow(), expectedShown);
    EXPECT_EQ(recorder->now(), c.calls);
    EXPECT_EQ(platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
                  .boolForKey(ServerUtil::kGeolocationValidKey),
              !c.uploadError);
    ASSERT_TRUE(waitForEvents(c.reports));
    // Give a report that should not come a moment to show.
    ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(events().size(), c.reports);
    manager->popLastSyncErrorForDevice(kUnit);
    ++count;
  }
}

TEST_F(SyncEndTest, TheLowBatteryMessageComesOnce) {
  started(false, 4);
  complete(upload, kUnit, kPhaseSucceeded);
  complete(download, kUnit, kPhaseSucceeded);
  EXPECT_EQ(shownNow(), QStringList{titleOf("BatteriesAreLow") + QStringLiteral("/0")});
  EXPECT_TRUE(devices->lowBatterySeen.contains(kUnit));
  EXPECT_TRUE(manager->startSyncsForDevice(devices->getDevice(kUnit), true, false));
  complete(upload, kUnit, kPhaseSucceeded);
  complete(download, kUnit, kPhaseSucceeded);
  EXPECT_EQ(shownNow(), (QStringList{titleOf("BatteriesAreLow") + QStringLiteral("/0"),
                                     titleOf("BubbleMessageSyncTitle") + QStringLiteral("/1")}));
}

TEST_F(SyncEndTest, CompletionsOfUntrackedOperationsAreIgnored) {
  started();
  complete(tokenFor(kOperationTypeSoftwareUpdate, kUnit), kUnit, kPhaseFailed,
           vastelError(kVastelRequestRefusedError, {}));
  EXPECT_TRUE(recorder->now().isEmpty());
  EXPECT_TRUE(manager->getActiveSync(kUnit)->isRunning());
}

TEST_F(SyncEndTest, AnOperationWhoseEndIsHeardBeforeItsStartEndsWithTheSync) {
  started();
  // A file download the interface adds to the sync runs as soon as it is queued: its end can be
  // posted before its start.
  const OperationToken file(download.identifier() + QStringLiteral("-7001"), kOperationTypeSyncDownload);
  complete(file, kUnit, kPhaseSucceeded);
  platform::NotificationCenter::defaultCenter().post(
      kOperationStartedNotification,
      QVariantMap{{kNotificationUnitIDKey, kUnit},
                  {kNotificationProgressKey, QVariant::fromValue(syncmgrtest::progressOf(file, kPhasePreparing))}});
  complete(upload, kUnit, kPhaseSucceeded);
  complete(download, kUnit, kPhaseSucceeded);
  EXPECT_FALSE(manager->getActiveSync(kUnit)->isRunning());
  for (const DeviceOpProgress& progress : manager->getCurrentSyncProgressesForDevice(kUnit))
    EXPECT_TRUE(progress.isComplete()) << progress.token().identifier().toStdString();
  EXPECT_EQ(manager->getCurrentSyncProgressesForDevice(kUnit).size(), 3);
}

TEST(ActiveSyncsTest, TokensByType) {
  ActiveSyncs syncs;
  syncs.updateProgress(syncmgrtest::progressOf(tokenFor(kOperationTypeSyncUpload, 1), kPhaseSucceeded));
  syncs.updateProgress(syncmgrtest::progressOf(tokenFor(kOperationTypeSyncDownload, 1), kPhaseCopying));
  syncs.updateProgress(syncmgrtest::progressOf(tokenFor(kOperationTypeTrueUp, 1), kPhaseFailed));
  EXPECT_EQ(syncs.tokensWithType(0xFFFFFFFF).size(), 2);
  EXPECT_EQ(syncs.tokensWithType(kOperationTypeSyncUpload),
            QList<OperationToken>{tokenFor(kOperationTypeSyncUpload, 1)});
  EXPECT_EQ(syncs.runningTokensWithType(0xFFFFFFFF), QList<OperationToken>{tokenFor(kOperationTypeSyncDownload, 1)});
  EXPECT_TRUE(syncs.isRunning());
  ASSERT_TRUE(syncs.firstFailure());
  EXPECT_EQ(syncs.firstFailure()->token(), tokenFor(kOperationTypeTrueUp, 1));
  syncs.clear();
  EXPECT_FALSE(syncs.hasTokens());
}

// ---- Consent filter of the upload settings

class UploadSettingsFilterTest : public SyncManagerTest {
 protected:
  std::optional<QList<UploadSettingsDataType>> settings(const QByteArray& answer, bool isSync = true,
                                                        std::optional<Error>* failure = nullptr) {
    script(QStringLiteral("GET"), QStringLiteral("/UploadConfigurationService/UnitUploadSettings/%1").arg(kUnit), 200,
           answer);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto out = std::make_shared<std::optional<QList<UploadSettingsDataType>>>();
    auto error = std::make_shared<std::optional<Error>>();
    manager->getConsentedUnitUploadSettings(kUnit, isSync,
                                            [done, out, error](const auto& types, const std::optional<Error>& e) {
                                              *out = types;
                                              *error = e;
                                              done->store(true);
                                            });
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return done->load(); }, std::chrono::seconds(20)));
    if (failure) *failure = *error;
    return *out;
  }
};

TEST_F(UploadSettingsFilterTest, KeepsOnlyGrantedLocations) {
  consents->states = {{kConsentTypeKinexaUpload, kConsentStateGranted},
                      {kConsentTypeAccountDeviceUpload, kConsentStateExpired},
                      {kConsentTypeGolfPrivacy, kConsentStateRevoked}};
  const auto kept = settings(R"({"DataTypes": [
      {"DataTypeName": "FIT_TYPE_4", "UploadLocations": [
          {"Url": "https://a/1", "RequiredConsentTypes": [{"Name": "DI_KINEXA_UPLOAD"}, {"Name": "OSTREL_ACCOUNT_DEVICE_UPLOAD"}]},
          {"Url": "https://a/2", "RequiredConsentTypes": [{"Name": "DI_KINEXA_UPLOAD"}]},
          {"Url": "https://a/3"}]},
      {"DataTypeName": "GOLF_SCORECARD", "UploadLocations": [
          {"Url": "https://a/4", "RequiredConsentTypes": [{"Name": "DI_KINEXA_GOLF-PRIVACY"}]}]},
      {"DataTypeName": "FitnessHistory", "UploadLocations": [
          {"Url": "https://a/5", "RequiredConsentTypes": [{"Name": "SOMETHING_NEW"}]}]}]})");
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 2);
  EXPECT_EQ(kept->at(0).dataTypeName(), QStringLiteral("FIT_TYPE_4"));
  ASSERT_EQ(kept->at(0).uploadLocations().size(), 2);
  EXPECT_EQ(kept->at(0).uploadLocations().at(0).url(), QStringLiteral("https://a/2"));
  EXPECT_EQ(kept->at(0).uploadLocations().at(1).url(), QStringLiteral("https://a/3"));
  // A name the table does not know is asked as consent type 0 (granted here).
  EXPECT_EQ(kept->at(1).dataTypeName(), QStringLiteral("FitnessHistory"));
  EXPECT_TRUE(consents->asked.contains(kConsentTypeNone));
  // Only the expired consent is reported, with one message however many there are.
  EXPECT_EQ(recorder->now(), QStringList{QStringLiteral("unknown:%1").arg(kConsentTypeAccountDeviceUpload)});
  EXPECT_EQ(shownNow(), QStringList{titleOf("SyncErrorTitle") + QStringLiteral("/0")});
}

TEST_F(UploadSettingsFilterTest, AnswersWithoutTypesOrWithoutJson) {
  const auto empty = settings("{}", false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
  std::optional<Error> failure;
  EXPECT_FALSE(settings("not json", false, &failure));
  EXPECT_TRUE(failure);
  EXPECT_TRUE(shownNow().isEmpty());
}

// ---- Firmware after a sync

TEST_F(SyncManagerTest, FirmwareInstallsAfterTheSync) {
  auto firmware = [](const QString& part, const QString& version, quint64 size, qint64 order, bool reinstall = false) {
    MutableFirmwareUpdate update{FirmwareUpdateKey(part, version)};
    update.setSize(size);
    update.setInstallationOrder(order);
    update.setIsReinstall(reinstall);
    return std::pair<FirmwareUpdateKey, FirmwareUpdate>(FirmwareUpdateKey(part, version), update);
  };
  auto installedFile = [](const QString& part, quint64 major, quint64 minor) {
    UpdateFile file;
    file.setPartNumber(part);
    file.setVersionMajor(major);
    file.setVersionMinor(minor);
    return file;
  };
  UpdateFilesByPart installed;
  installed[QStringLiteral("A")] = {installedFile(QStringLiteral("A"), 4, 10)};
  installed[QStringLiteral("B")] = {installedFile(QStringLiteral("B"), 4, 10)};
  installed[QStringLiteral("D")] = {installedFile(QStringLiteral("D"), 3, 99)};
  // Versions written as the device writes them, as the software service answers for some devices.
  installed[QStringLiteral("F")] = {installedFile(QStringLiteral("F"), 3, 0)};
  installed[QStringLiteral("G")] = {installedFile(QStringLiteral("G"), 2, 90)};
  UpdateGroup::FirmwareByKey recommended;
  for (const auto& [key, update] : {firmware(QStringLiteral("A"), QStringLiteral("4.20"), 4, 2),
                                    firmware(QStringLiteral("B"), QStringLiteral("4.10"), 1, 0),
                                    firmware(QStringLiteral("C"), QStringLiteral("1.00"), 4, 1),
                                    firmware(QStringLiteral("D"), QStringLiteral("3.999"), 4, 3),
                                    firmware(QStringLiteral("E"), QStringLiteral("9.00"), 4, 0, true),
                                    firmware(QStringLiteral("F"), QStringLiteral("300"), 4, 5),
                                    firmware(QStringLiteral("G"), QStringLiteral("300"), 4, 4)})
    recommended.insert(key, update);
  MutableUpdateGroup group;
  group.setRecommendedFirmware(recommended);
  cachedUpdates = group;

  struct Case {
    const char* name;
    qint32 segment;
    qint32 mountType;
    quint64 freeSpace;
    QStringList queued;
  };
  const Case cases[] = {
      // 4.20 over 4.10, C without an installed file, 3.999 counts as 4.00 over 3.99, "300" (3.00)
      // over 2.90 but not over the 3.00 installed; by order.
      {"enough space",
       kMarketSegmentWellness,
       kMountTypeMassStorage,
       100,
       {"software:1.00", "software:4.20", "software:3.999", "software:300"}},
      {"not enough space", kMarketSegmentWellness, kMountTypeMassStorage, 10, {}},
      {"an ANT device is not measured",
       kMarketSegmentWellness,
       kMountTypeAntFS,
       10,
       {"software:1.00", "software:4.20", "software:3.999", "software:300"}},
      {"no firmware with the sync", kMarketSegmentOutdoor, kMountTypeMassStorage, 100, {}},
  };
  quint32 unit = 3500000000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    operations->queued.clear();
    recorder->calls.clear();
    devices->freeSpace = c.freeSpace;
    DeviceSetup setup(++unit, c.segment, c.mountType);
    setup.updateFiles = installed;
    const auto device = add(setup);
    manager->startAutoFirmwareUpdate(device);
    EXPECT_EQ(operations->queuedNow(), c.queued);
    EXPECT_EQ(recorder->now().size(), c.queued.isEmpty() ? 0 : 1);
  }
}

// ---- Signed-in page

TEST_F(SyncManagerTest, SignedInPage) {
  const QUrl start = ServerUtil::kinexaWebsiteURL();
  manager->launchAuthenticatedKinexaUrlForDevice(kUnit, QString());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), start);
  }
  signInDevice(kUnit);
  manager->launchAuthenticatedKinexaUrlForDevice(kUnit, QStringLiteral("&target-url=/settings/userprofile"));
  manager->launchAuthenticatedKinexaUrlForDevice(kUnit, QString());
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return opened.size() == 3;
      },
      std::chrono::seconds(10)));
  std::lock_guard lock(mutex);
  // The two token queries answer in either order.
  QList<QUrl> signedIn{opened.at(1), opened.at(2)};
  std::sort(signedIn.begin(), signedIn.end(), [](const QUrl& a, const QUrl& b) {
    return QUrlQuery(a).queryItems().size() > QUrlQuery(b).queryItems().size();
  });
  EXPECT_EQ(signedIn.at(0).host(), start.host());
  EXPECT_EQ(signedIn.at(0).path(), start.path() + QStringLiteral("dashboard"));
  const QUrlQuery query(signedIn.at(0));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("web_token")), QStringLiteral("wt-1"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("target-url")), QStringLiteral("/settings/userprofile"));
  EXPECT_EQ(QUrlQuery(signedIn.at(1)).queryItems().size(), 1);
}

TEST_F(SyncManagerTest, ANotificationsActionOpensTheSignedInPage) {
  DodozeNotificationCenter center([](DodozeNotificationCenter::FetchCompletion) {}, false);
  center.setSyncManager(manager);
  center.activate(DodozeNotificationCenter::OpenKinexaPage, kUnit);
  std::lock_guard lock(mutex);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.at(0), ServerUtil::kinexaWebsiteURL());
}

TEST_F(SyncManagerTest, SignedInPageWhenTheTokenQueryFails) {
  signInDevice(kUnit);
  script(QStringLiteral("POST"), QStringLiteral("/oauth-service/oauth/webToken"), 500);
  manager->launchAuthenticatedKinexaUrlForDevice(kUnit, QString());
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] {
        std::lock_guard lock(mutex);
        return opened.size() == 1;
      },
      std::chrono::seconds(10)));
  std::lock_guard lock(mutex);
  EXPECT_EQ(opened.at(0), ServerUtil::kinexaWebsiteURL());
}

}  // namespace

TEST_F(SyncManagerTest, FilesInAProxyFolderQueueOneDownload) {
  QTemporaryDir root;
  SyncManagerEnvironment environment;
  environment.operations = operations;
  environment.consents = consents;
  environment.devices = devices;
  environment.proxyRoot = root.path();
  environment.proxyLatency = 0.3;
  const auto watching = SyncManager::create(environment);
  const auto device = add();
  const QString unit = QString::number(device->unitID());
  const QString newFiles = root.filePath(unit + QStringLiteral("/NewFiles/"));
  ASSERT_TRUE(QDir().mkpath(newFiles));
  auto write = [&](const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  };
  // Without a sign-in nothing is queued.
  write(newFiles + QStringLiteral("first.fit"));
  watching->pathsDidChange({newFiles + QStringLiteral("first.fit")});
  EXPECT_TRUE(operations->queuedNow().isEmpty());
  signInDevice(device->unitID());
  // A link, a file of an unknown unit and one directly in the root queue nothing either.
  write(root.filePath(QStringLiteral("loose.fit")));
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("12/NewFiles"))));
  write(root.filePath(QStringLiteral("12/NewFiles/x.fit")));
  ASSERT_TRUE(QFile::link(newFiles + QStringLiteral("first.fit"), newFiles + QStringLiteral("link.fit")));
  watching->pathsDidChange({root.filePath(QStringLiteral("loose.fit")),
                            root.filePath(QStringLiteral("12/NewFiles/x.fit")), newFiles + QStringLiteral("link.fit"),
                            newFiles + QStringLiteral(".DS_Store")});
  EXPECT_TRUE(operations->queuedNow().isEmpty());

  // Files dropped in within the watcher's latency: one download.
  for (const char* name : {"a.fit", "b.fit", "c.tcx"}) write(newFiles + QString::fromLatin1(name));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !operations->queuedNow().isEmpty(); }, std::chrono::seconds(10)));
  QTest::qWait(1000);
  EXPECT_EQ(operations->queuedNow(), QStringList{QStringLiteral("download")});
  watching->stop();
}
