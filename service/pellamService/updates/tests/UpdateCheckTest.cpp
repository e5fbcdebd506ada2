// The update check pipeline against the web-service simulator and a copy of the sample device
// in a test mount table: checks on connect, merging, the request gate and the timers on the
// manual clock, the map walk, and the sorting of software answers.

#include "core/DLC/DLCContent.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/DeviceStatus.h"
#include "core/util/LocaleHelper.h"
#include "platform/PropertyList.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/query/sync/DeviceMessages.h"
#include "service/pellamService/updates/UpdateCallsAdapter.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/check/DLCUpdateQuerySource.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"
#include "service/pellamService/updates/schedule/UpdateClock.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

using devmgrtest::ManagerFixture;

namespace {

// What the scheduler told its delegate, with whether every call came on the main thread.
class RecordingUpdates : public CheckForUpdatesDelegate {
 public:
  void updatesAvailable(const UpdateGroup& group) override {
    note();
    groups.append(group);
  }
  void updateCheckStartedForDevice(quint32 unitID) override {
    note();
    started.append(unitID);
  }
  void updateCheckForDeviceFailed(quint32 unitID, const std::optional<Error>& error) override {
    note();
    failed.append({unitID, error});
  }
  void updatesAvailableForThirdParty(const std::optional<UpdateGroup>& group, quint32,
                                     const std::optional<Error>& error) override {
    note();
    thirdParty.append({group, error});
  }
  qsizetype finished() const { return groups.size() + failed.size(); }

  QList<quint32> started;
  QList<UpdateGroup> groups;
  QList<std::pair<quint32, std::optional<Error>>> failed;
  QList<std::pair<std::optional<UpdateGroup>, std::optional<Error>>> thirdParty;
  bool allOnMain = true;

 private:
  void note() { allOnMain = allOnMain && platform::isMainThread(); }
};

void copyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    ostrel::test::writeFile(to + QDir(from).relativeFilePath(path).prepend(QLatin1Char('/')),
                            ostrel::test::readFile(path));
  }
}

class UpdateCheckFixture : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures");
    copyTree(source + QStringLiteral("/software"), fixtures.path() + QStringLiteral("/software"));
    copyTree(source + QStringLiteral("/maps"), fixtures.path() + QStringLiteral("/maps"));
    ASSERT_TRUE(appSupport.isValid());
  }
  void TearDown() override {
    if (scheduler) scheduler.reset();
    ManagerFixture::TearDown();
  }

  // The manager with the scheduler as its delegate from its first event on.
  void startWithScheduler() {
    manager = DeviceManager::create(DeviceManager::Options{workspace});
    OperationEnvironment::setDeviceManager(manager);
    CheckUpdatesScheduler::Options options;
    options.deviceManager = manager;
    options.appSupportPath = appSupport.path();
    options.mapCachePath = appSupport.path() + QStringLiteral("/MapCache");
    options.clock = clock;
    options.runningOperationTypes = [this](quint32) { return runningTypes; };
    options.deviceHasKinexaAccount = [](quint32) { return false; };
    options.countryCode = [] { return QStringLiteral("US"); };
    if (contentSource) options.sources.content = contentSource;
    scheduler = CheckUpdatesScheduler::create(std::move(options));
    scheduler->registerUpdatesDelegate(updates);
    manager->addDeviceManagerDelegate(&delegate);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return manager->isLoaded() && scheduler->devicesAreLoaded(); }));
  }
  bool waitForChecks(qsizetype count) {
    return ostrel::test::waitUntil([&] { return updates->finished() >= count; }, std::chrono::seconds(30));
  }
  QList<QString> requestedPaths() const {
    httplib::Client client("127.0.0.1", simulator->port());
    QList<QString> paths;
    auto res = client.Get("/_sim/requests");
    if (!res) return paths;
    for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array()) {
      const QJsonObject o = value.toObject();
      paths.append(
          o.value(QStringLiteral("path")).toString() + QLatin1Char(' ') +
          QString::fromUtf8(QByteArray::fromBase64(o.value(QStringLiteral("bodyBase64")).toString().toLatin1())));
    }
    return paths;
  }
  httplib::Client client() const { return httplib::Client("127.0.0.1", simulator->port()); }
  qsizetype requestsFor(const QString& text) const {
    qsizetype count = 0;
    for (const QString& path : requestedPaths()) count += path.contains(text) ? 1 : 0;
    return count;
  }

  QTemporaryDir appSupport;
  std::shared_ptr<ManualUpdateClock> clock =
      std::make_shared<ManualUpdateClock>(QDateTime(QDate(2026, 6, 10), QTime(10, 15), Qt::UTC));
  std::shared_ptr<RecordingUpdates> updates = std::make_shared<RecordingUpdates>();
  std::shared_ptr<CheckUpdatesScheduler> scheduler;
  quint64 runningTypes = 0;
  // The scheduler's content source; none: the null one.
  std::shared_ptr<ContentUpdateSource> contentSource;
};

constexpr quint32 kUnit = sample_device::kUnitId;

TEST_F(UpdateCheckFixture, ConnectedDeviceIsCheckedAndTheIpcAnswersTheSimulatorsSoftware) {
  startWithScheduler();
  UpdateCallsAdapter calls({}, scheduler);
  EXPECT_EQ(calls.statusOfDevice(kUnit).state(), kDeviceStatusNoUpdateGroup);
  mountAndAdd();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !updates->started.isEmpty(); }));
  const auto check = scheduler->checkForDevice(kUnit);
  ASSERT_NE(check, nullptr);
  // A fitness watch: maps and software asked by the connection, the fitness queue added,
  // universal maps dropped.
  EXPECT_EQ(check->requestedTypes(), kUpdateCheckMaps | kUpdateCheckFirmware | kUpdateCheckKinexaQueue);
  EXPECT_TRUE(check->userInitiated());
  EXPECT_EQ(calls.statusOfDevice(kUnit).state(), kDeviceStatusChecking);
  EXPECT_FALSE(calls.updatesForDevice(kUnit).has_value());

  // The same request again merges into the running check; a background one with the same
  // kinds replaces it with one user-initiated check of the union.
  EXPECT_FALSE(calls.checkUpdatesForDevice(kUnit));
  EXPECT_EQ(scheduler->checkForDevice(kUnit), check);
  EXPECT_TRUE(scheduler->checkUpdatesForDevice(kUnit, kUpdateCheckFirmware, false, std::nullopt));
  const auto merged = scheduler->checkForDevice(kUnit);
  ASSERT_NE(merged, check);
  EXPECT_TRUE(check->isCancelled());
  EXPECT_EQ(merged->requestedTypes(), check->requestedTypes());
  EXPECT_TRUE(merged->userInitiated());

  ASSERT_TRUE(waitForChecks(1));
  // Give a second completion (the cancelled check's) the chance to show.
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(updates->groups.size(), 1);
  EXPECT_TRUE(updates->failed.isEmpty());
  EXPECT_EQ(updates->started, (QList<quint32>{kUnit, kUnit}));
  EXPECT_TRUE(updates->allOnMain);

  EXPECT_EQ(calls.statusOfDevice(kUnit).state(), kDeviceStatusUpdatesKnown);
  const auto group = calls.updatesForDevice(kUnit);
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(group->deviceId(), kUnit);
  QStringList recommended;
  for (const auto& key : group->recommendedFirmware().keys()) recommended.append(key.partNumber());
  EXPECT_EQ(recommended, QStringList{sample_device::kPartNumber});
  EXPECT_TRUE(group->recommendedFirmware().cbegin()->isPrimaryFirmware());
  EXPECT_EQ(group->mapUpdates().size(), 1);
  EXPECT_EQ(group->mapsForSale().size(), 1);
  EXPECT_EQ(group->firmwareCheckDate(), clock->now());
  const auto device = manager->getManagedDevice(kUnit);
  EXPECT_EQ(device->lastFirmwareUpdateCheck(), clock->now());
  EXPECT_EQ(device->lastMapUpdateCheck(), clock->now());
  EXPECT_DOUBLE_EQ(device->mapCheckInterval(), 7 * 86400.0);
  EXPECT_TRUE(calls.hasUnappliedPrimaryFirmwareUpdate(kUnit) == false);

  // The map list is saved for the next start.
  const QVariantMap saved = platform::PropertyList::readDictionaryOrEmpty(scheduler->mapUpdatesPlistPath());
  EXPECT_EQ(saved.keys(), QStringList{QString::number(kUnit)});

  // An installed primary software that the last check still offers is not yet applied.
  scheduler->setUpdated(group->recommendedFirmware().cbegin().key(), sample_device::kPartNumber, kUnit);
  EXPECT_TRUE(calls.hasUnappliedPrimaryFirmwareUpdate(kUnit));
  EXPECT_TRUE(calls.updatesForDevice(kUnit)->recommendedFirmware().isEmpty());
}

TEST_F(UpdateCheckFixture, ACheckAskedBeforeTheDeviceIsReadAgainIsRedoneForTheSoftwareItRuns) {
  // The record keeps the software an earlier install left on the watch (3.00), for which the
  // simulator has nothing newer.
  QByteArray installed = sample_device::descriptionXml();
  installed.replace("<SoftwareVersion>290</SoftwareVersion>", "<SoftwareVersion>300</SoftwareVersion>");
  installed.replace("<PartNumber>006-B2697-00</PartNumber><Version><Major>2</Major><Minor>90</Minor>",
                    "<PartNumber>006-B2697-00</PartNumber><Version><Major>3</Major><Minor>0</Minor>");
  ASSERT_NE(installed, sample_device::descriptionXml());
  ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), installed);
  startWithScheduler();
  mountAndAdd();
  ASSERT_TRUE(waitForChecks(1));
  const auto recommended = [&] {
    QStringList parts;
    if (const auto group = scheduler->updatesForDevice(kUnit).group)
      for (const auto& key : group->recommendedFirmware().keys()) parts.append(key.partNumber());
    return parts;
  };
  ASSERT_TRUE(recommended().isEmpty());
  unmount();
  ASSERT_TRUE(delegate.waitFor("disconnected"));

  // The watch comes back with its older software (2.90), while a check asked for in between (a
  // user interface that connected) still waits for the web services: the map service's first
  // answer is held until the watch has been read again.
  ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
  const QJsonObject held{
      {"method", "POST"}, {"path", "/Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo"}, {"held", true}};
  ASSERT_TRUE(client().Post("/_sim/script", QJsonDocument(held).toJson().toStdString(), "application/json"));
  ASSERT_TRUE(scheduler->checkUpdatesForDevice(kUnit));
  const auto early = scheduler->checkForDevice(kUnit);
  ASSERT_NE(early, nullptr);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return early->isExecuting(); }));
  const qsizetype finishedBefore = updates->finished();
  mount();
  ASSERT_TRUE(delegate.waitFor("connected", 2));
  ASSERT_FALSE(early->isFinished()) << "the early check ended before the watch was read again";
  ASSERT_TRUE(client().Post("/_sim/release"));

  // The offer follows the software the watch runs now.
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] { return updates->finished() > finishedBefore && !scheduler->updatesForDevice(kUnit).isChecking; },
      std::chrono::seconds(30)));
  EXPECT_TRUE(early->isCancelled());
  EXPECT_EQ(recommended(), QStringList{sample_device::kPartNumber});
}

TEST_F(UpdateCheckFixture, TheFitnessQueueOfASignedInWatchIsListedAndADeliveredItemLeavesIt) {
  // A course and a true-up queued for the signed-in watch; the true-up data is not offered.
  const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures/web/oauth.json");
  ostrel::test::writeFile(fixtures.path() + QStringLiteral("/web/oauth.json"), ostrel::test::readFile(source));
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"),
                QStringLiteral("rider")),
      kUnit, nullptr));
  const QJsonObject course{
      {"messageId", 7001},
      {"messageType", "courses"},
      {"deviceXmlDataType", "FIT_TYPE_6"},
      {"metaData",
       QJsonObject{{"fileType", "fit"}, {"messageUrl", "sync-service/fit/6"}, {"messageName", "Riverside loop"}}}};
  const QJsonObject trueUp{{"messageId", 7002},
                           {"messageType", "true_up"},
                           {"metaData", QJsonObject{{"fileType", "fit"}, {"messageUrl", "sync-service/trueup"}}}};
  const auto posted =
      client().Post("/_sim/sync/queue/" + std::to_string(kUnit),
                    QJsonDocument(QJsonArray{course, trueUp}).toJson().toStdString(), "application/json");
  ASSERT_TRUE(posted && posted->status == 204);
  startWithScheduler();
  UpdateCallsAdapter calls({}, scheduler);
  mountAndAdd();
  ASSERT_TRUE(waitForChecks(1));
  ASSERT_TRUE(updates->failed.isEmpty());
  const auto group = calls.updatesForDevice(kUnit);
  ASSERT_TRUE(group.has_value());
  QStringList names;
  for (const SyncUpdate& item : group->kinexaQueue()) names << item.displayName();
  EXPECT_EQ(names, QStringList{QStringLiteral("Riverside loop")});
  EXPECT_FALSE(group->recommendedFirmware().isEmpty());

  scheduler->syncDownloadComplete(DeviceFileMessage::fromJSONObject(course), kUnit);
  EXPECT_TRUE(calls.updatesForDevice(kUnit)->kinexaQueue().isEmpty());
  EXPECT_TRUE(OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr));
}

TEST_F(UpdateCheckFixture, UniversalMapUpdatesMayStartForKnownDevicesOnly) {
  startWithScheduler();
  UpdateCallsAdapter calls({}, scheduler, [this](quint32 unit) { return manager->getManagedDevice(unit); });
  EXPECT_FALSE(calls.canStartUniversalMapUpdateForDevice(kUnit));
  mountAndAdd();
  EXPECT_TRUE(calls.canStartUniversalMapUpdateForDevice(kUnit));
  EXPECT_FALSE(calls.canStartUniversalMapUpdateForDevice(kUnit + 1));
  // Without the library nothing is known.
  EXPECT_FALSE(UpdateCallsAdapter({}, scheduler).canStartUniversalMapUpdateForDevice(kUnit));
}

TEST_F(UpdateCheckFixture, RequestsAreGatedAndTheRoundsFireOnTheirSchedule) {
  const QDateTime start = clock->now();
  startWithScheduler();
  // The extra round within 900 s, the daily one within the day.
  const QList<QDateTime> fires = clock->pendingFireTimes();
  ASSERT_EQ(fires.size(), 2);
  for (const QDateTime& fire : fires) {
    EXPECT_GE(fire, start);
    EXPECT_LT(fire, start.addSecs(kDailyCheckInterval));
  }
  EXPECT_TRUE(std::any_of(fires.begin(), fires.end(),
                          [&](const QDateTime& f) { return f < start.addSecs(kExtraCheckWindow); }));

  mountAndAdd();
  ASSERT_TRUE(waitForChecks(1));
  const auto device = manager->getManagedDevice(kUnit);

  // A running operation whose type shares a bit with the gate mask drops the request; the
  // rounds that fall due meanwhile are dropped alike.
  for (const quint64 type : {quint64(1), quint64(2), quint64(16), quint64(32)}) {
    runningTypes = type | 4;
    EXPECT_FALSE(scheduler->requestUpdatesForDevice(kUnit, kUpdateCheckFirmware, false)) << type;
  }
  EXPECT_EQ(updates->started.size(), 1);

  // Due kinds: software every 14 days, maps by the interval the server set and the date it
  // forbids checks before.
  EXPECT_EQ(scheduler->backgroundChecksForDevice(*device), 0u);
  manager->settings().setDontCheckBeforeDate(QDateTime(), kUnit);
  manager->settings().setMapAutoCheckAllowed(true, kUnit);
  clock->advance(7 * 86400 + 1);
  EXPECT_EQ(scheduler->backgroundChecksForDevice(*device), kUpdateCheckMaps);
  manager->settings().setDontCheckBeforeDate(clock->now().addSecs(60), kUnit);
  EXPECT_EQ(scheduler->backgroundChecksForDevice(*device), 0u);
  clock->advance(7 * 86400);
  manager->settings().setMapAutoCheckAllowed(false, kUnit);
  EXPECT_EQ(scheduler->backgroundChecksForDevice(*device), kUpdateCheckFirmware);
  EXPECT_EQ(updates->started.size(), 1);

  // Other operations do not stop the daily round, which asks for the due software check.
  runningTypes = 4 | 8 | 1024;
  const QList<QDateTime> next = clock->pendingFireTimes();
  ASSERT_EQ(next.size(), 1);
  clock->advanceTo(next.first());
  ASSERT_EQ(updates->started.size(), 2);
  const auto check = scheduler->checkForDevice(kUnit);
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->userInitiated());
  EXPECT_EQ(check->requestedTypes(), kUpdateCheckFirmware | kUpdateCheckKinexaQueue);
  EXPECT_EQ(clock->pendingFireTimes(), QList<QDateTime>{next.first().addSecs(kDailyCheckInterval)});
  ASSERT_TRUE(waitForChecks(2));
}

// The update store's records, looked up by kind: each look-up takes its kind's collections only,
// and a record of another kind under the key (or no group for the device) gives none.
TEST_F(UpdateCheckFixture, EachKindOfUpdateIsLookedUpInItsOwnCollections) {
  startWithScheduler();
  const MapUpdateKey update = MapUpdateKey::deviceKey(QStringLiteral("EUR"), 2026, 1);
  const MapUpdateKey reinstall = MapUpdateKey::deviceKey(QStringLiteral("EUR"), 2025, 4);
  const MapUpdateKey rejected = MapUpdateKey::deviceKey(QStringLiteral("AUS"), 2026, 2);
  const MapUpdateKey otherKind = MapUpdateKey::deviceKey(QStringLiteral("NAM"), 2026, 1);
  const MapUpdateKey computer = MapUpdateKey::computerKey(QStringLiteral("EUR"), 2026, 1);
  const MutableLanguagePackUpdate pack(QStringLiteral("de_DE"));
  MutableUpdateGroup group;
  // The map the user declined moves aside, out of the updates, once the store is told of it.
  group.setMapUpdates({{AnyUpdateKey(update), QVariant::fromValue(MapUpdateEx())},
                       {AnyUpdateKey(rejected), QVariant::fromValue(MapUpdateEx())},
                       {AnyUpdateKey(otherKind), QVariant::fromValue(LanguagePackUpdate(pack))}});
  group.setMapReinstalls({{AnyUpdateKey(reinstall), QVariant::fromValue(MapUpdateEx())}});
  // A device map's record in a computer collection is no computer map.
  group.setComputerOnlyUpdates({{AnyUpdateKey(computer), QVariant::fromValue(MapUpdateEx())}});
  group.setLanguagePacks({{pack.updateKey(), pack}});
  scheduler->store().setUpdateSource(group, kUnit);
  scheduler->setRejectedMaps({rejected}, kUnit);
  ASSERT_TRUE(scheduler->cachedUpdatesForDevice(kUnit)->rejectedMaps().contains(AnyUpdateKey(rejected)));

  const struct {
    const char* name;
    bool found;
    bool expected;
  } cases[] = {
      {"a map update", scheduler->mapUpdate(update, kUnit).has_value(), true},
      {"a map reinstall", scheduler->mapUpdate(reinstall, kUnit).has_value(), true},
      {"a rejected map", scheduler->mapUpdate(rejected, kUnit).has_value(), true},
      {"another kind under a map key", scheduler->mapUpdate(otherKind, kUnit).has_value(), false},
      {"a computer key among the maps", scheduler->mapUpdate(computer, kUnit).has_value(), false},
      {"a map key among the computer maps", scheduler->computerMapUpdate(update, kUnit).has_value(), false},
      {"a map record under a computer key", scheduler->computerMapUpdate(computer, kUnit).has_value(), false},
      {"a language pack", scheduler->languagePack(pack.updateKey(), kUnit).has_value(), true},
      {"another language pack",
       scheduler->languagePack(LanguagePackUpdateKey(QStringLiteral("fr_FR")), kUnit).has_value(), false},
      {"a device without a group", scheduler->mapUpdate(update, kUnit + 1).has_value(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, c.expected) << c.name;
  EXPECT_EQ(scheduler->languagePack(pack.updateKey(), kUnit)->localeCode(), QStringLiteral("de_DE"));
}

TEST_F(UpdateCheckFixture, SavedMapsThirdPartyChecksCacheCleaningAndDeletion) {
  startWithScheduler();
  mountAndAdd();
  ASSERT_TRUE(waitForChecks(1));
  ASSERT_EQ(updates->groups.size(), 1);
  const UpdateGroup group = updates->groups.first();
  ASSERT_EQ(group.mapUpdates().size(), 1);
  const AnyUpdateKey mapKey = group.mapUpdates().cbegin().key();

  // The cache keeps the maps a device is offered (and ".DS_Store"); everything else goes.
  const QString cache = appSupport.path() + QStringLiteral("/MapCache");
  for (const QString& name :
       {mapKey.identifier(), QStringLiteral(".DS_Store"), QStringLiteral("OLD.2020.1"), QStringLiteral("stale.bin")}) {
    ostrel::test::writeFile(cache + QLatin1Char('/') + name + QStringLiteral("/file"), "x");
  }
  EXPECT_EQ(scheduler->cleanCache(), 2);
  EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
  EXPECT_TRUE(QFileInfo::exists(cache + QLatin1Char('/') + mapKey.identifier()));

  // A web-install manifest's map endpoint on an allowed host gives a third-party check, which
  // leaves the device's own state alone.
  const QJsonObject manifest{
      {"mapUpdateEndpoint", simulator->url(QStringLiteral("/maps/third-party/update")).toString()}};
  EXPECT_TRUE(scheduler->checkThirdPartyUpdatesWithManifest(WebInstallManifestDetails(manifest), kUnit));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !updates->thirdParty.isEmpty(); }));
  ASSERT_TRUE(updates->thirdParty.first().first.has_value());
  const auto thirdParty = updates->thirdParty.first().first->mapUpdates();
  ASSERT_EQ(thirdParty.size(), 1);
  EXPECT_TRUE(scheduler->getExternalMapUpdate(thirdParty.cbegin().key()).isValid());
  EXPECT_EQ(updates->started.size(), 1);
  // A host off the allow-list is never asked; a manifest without endpoints neither.
  const QJsonObject elsewhere{{"mapUpdateEndpoint", "https://maps.example.invalid/update"}};
  EXPECT_FALSE(scheduler->checkThirdPartyUpdatesWithManifest(WebInstallManifestDetails(elsewhere), kUnit));
  EXPECT_FALSE(scheduler->checkThirdPartyUpdatesWithManifest(WebInstallManifestDetails(QJsonObject{}), kUnit));

  // The next start rebuilds the map list from the saved one, asking only for its details.
  scheduler.reset();
  CheckUpdatesScheduler::Options options;
  options.deviceManager = manager;
  options.appSupportPath = appSupport.path();
  options.clock = clock;
  options.deviceHasKinexaAccount = [](quint32) { return false; };
  options.countryCode = [] { return QString(); };
  scheduler = CheckUpdatesScheduler::create(std::move(options));
  scheduler->registerUpdatesDelegate(updates);
  const auto saved = scheduler->updatesToRestore(kUnit);
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->mapUpdates().value_or(QList<GeneralMapUpdateInfo>{}).size(), 1);
  client().Post("/_sim/reset", "", "application/json");
  EXPECT_TRUE(scheduler->checkUpdatesForDevice(kUnit, kUpdateCheckSavedMaps, false, std::nullopt));
  const auto check = scheduler->checkForDevice(kUnit);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->requestedTypes(), kUpdateCheckSavedMaps | kUpdateCheckKinexaQueue);
  ASSERT_TRUE(waitForChecks(2));
  EXPECT_EQ(requestsFor(QStringLiteral("GetPreloadedMapUpdates")), 0);
  EXPECT_EQ(requestsFor(QStringLiteral("GetDownloadDetails")), 1);
  EXPECT_TRUE(updates->groups.last().partialMaps());
  EXPECT_EQ(updates->groups.last().mapUpdates().keys(), QList<AnyUpdateKey>{mapKey});
  EXPECT_FALSE(scheduler->updatesToRestore(kUnit).has_value());

  // Deleting the device during a check cancels it, with no callback, and drops its saved list.
  EXPECT_TRUE(scheduler->checkUpdatesForDevice(kUnit));
  const auto running = scheduler->checkForDevice(kUnit);
  ASSERT_NE(running, nullptr);
  const qsizetype finishedBefore = updates->finished();
  manager->actions().deleteDevice(kUnit, false);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return running->isCancelled() && running->isFinished(); }));
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(updates->finished(), finishedBefore);
  EXPECT_FALSE(scheduler->updatesForDevice(kUnit).isChecking);
  EXPECT_FALSE(
      platform::PropertyList::readDictionaryOrEmpty(scheduler->mapUpdatesPlistPath()).contains(QString::number(kUnit)));
}

// The service's content source: the device's content query finds its content and safety-camera
// updates (downloads without a key or with a malformed address left out), a web-install
// manifest's content endpoint is asked by POST, and a failed query fails the check with its error.
TEST_F(UpdateCheckFixture, TheContentQueryFindsContentAndSafetyCameraUpdates) {
  const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  copyTree(source + QStringLiteral("/content"), fixtures.path() + QStringLiteral("/content"));
  contentSource = std::make_shared<DLCUpdateQuerySource>();
  startWithScheduler();
  mountAndAdd();
  ASSERT_TRUE(waitForChecks(1));
  const qsizetype before = updates->finished();
  EXPECT_TRUE(scheduler->checkUpdatesForDevice(kUnit, kUpdateCheckContent, true, QStringLiteral("en_US")));
  ASSERT_TRUE(waitForChecks(before + 1));
  ASSERT_EQ(updates->groups.size(), 2);
  const UpdateGroup group = updates->groups.last();
  ASSERT_EQ(group.dlcUpdates().size(), 2);
  QStringList keys;
  for (const QVariant& value : group.dlcUpdates()) {
    const GeneralDLCUpdate update = value.value<GeneralDLCUpdate>();
    for (const DLCContent& content : update.dlcContent()) keys.append(content.downloadID());
  }
  keys.sort();
  EXPECT_EQ(keys, (QStringList{QStringLiteral("K123")}));
  EXPECT_EQ(group.safetyCameraUpdates().size(), 1);
  EXPECT_EQ(requestsFor(QStringLiteral("/lorvan/protobufapi/units/%1/products/updates/en_US").arg(kUnit)), 1);

  // Another provider's content endpoint from a web-install manifest.
  const QJsonObject manifest{
      {"dlcEndpoint", simulator->url(QStringLiteral("/content/third-party/updates")).toString()}};
  EXPECT_TRUE(scheduler->checkThirdPartyUpdatesWithManifest(WebInstallManifestDetails(manifest), kUnit));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !updates->thirdParty.isEmpty(); }));
  ASSERT_TRUE(updates->thirdParty.first().first.has_value());
  const auto partner = updates->thirdParty.first().first->dlcUpdates();
  ASSERT_EQ(partner.size(), 1);
  EXPECT_EQ(partner.cbegin().value().value<GeneralDLCUpdate>().dlcContent().value(0).downloadID(),
            QStringLiteral("P-77"));

  // The service answers 500: the check fails with the request layer's error.
  const QJsonObject script{{"method", "GET"},
                           {"path", QStringLiteral("/lorvan/protobufapi/units/%1/products/updates/en_US").arg(kUnit)},
                           {"status", 500}};
  client().Post("/_sim/script", QJsonDocument(script).toJson().toStdString(), "application/json");
  const qsizetype failedBefore = updates->failed.size();
  EXPECT_TRUE(scheduler->checkUpdatesForDevice(kUnit, kUpdateCheckContent, true, QStringLiteral("en_US")));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return updates->failed.size() > failedBefore; }, std::chrono::seconds(30)));
  ASSERT_TRUE(updates->failed.last().second.has_value());
  EXPECT_EQ(updates->failed.last().second->domain(), QStringLiteral("HttpStatusCodeErrorDomain"));
  EXPECT_EQ(updates->failed.last().second->code(), 500);
}

TEST_F(UpdateCheckFixture, FailingMapDetailsStopTheWalkAndTheFirstErrorIsReported) {
  // Three maps; the second has no details (the simulator answers 404).
  QJsonObject list =
      QJsonDocument::fromJson(ostrel::test::readFile(fixtures.path() + QStringLiteral("/maps/map-updates.json")))
          .object();
  QJsonArray maps;
  for (const QString& part :
       {QStringLiteral("010-D1234-00"), QStringLiteral("010-D0404-00"), QStringLiteral("010-D7777-00")}) {
    QJsonObject map = list.value(QStringLiteral("MapUpdates")).toArray().first().toObject();
    map.insert(QStringLiteral("PartNumber"), part);
    map.insert(QStringLiteral("ProductGroup"), part);
    maps.append(map);
  }
  list.insert(QStringLiteral("MapUpdates"), maps);
  writeFixtureFile(QStringLiteral("maps/map-updates.json"), QJsonDocument(list).toJson());
  writeFixtureFile(QStringLiteral("maps/details/010-D7777-00.json"),
                   ostrel::test::readFile(fixtures.path() + QStringLiteral("/maps/details/010-D1234-00.json")));
  // The software query fails too: the map error comes first.
  httplib::Client client("127.0.0.1", simulator->port());
  const QJsonObject script{{"method", "POST"},
                           {"path", "/Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates"},
                           {"status", 500}};
  client.Post("/_sim/script", QJsonDocument(script).toJson().toStdString(), "application/json");
  startWithScheduler();
  mountAndAdd();
  ASSERT_TRUE(waitForChecks(1));
  EXPECT_TRUE(updates->groups.isEmpty());
  ASSERT_EQ(updates->failed.size(), 1);
  ASSERT_TRUE(updates->failed.first().second.has_value());
  EXPECT_EQ(updates->failed.first().second->domain(), QStringLiteral("HttpStatusCodeErrorDomain"));
  EXPECT_EQ(updates->failed.first().second->code(), 404);
  EXPECT_EQ(requestsFor(QStringLiteral("010-D0404-00")), 1);
  EXPECT_EQ(requestsFor(QStringLiteral("010-D7777-00")), 0);
  // The failed check leaves the device without a group, with its error.
  UpdateCallsAdapter calls({}, scheduler);
  const DeviceStatus status = calls.statusOfDevice(kUnit);
  EXPECT_EQ(status.state(), kDeviceStatusCheckFailed);
  ASSERT_TRUE(status.checkError().has_value());
  EXPECT_EQ(status.checkError()->code(), 404);
  EXPECT_FALSE(calls.updatesForDevice(kUnit).has_value());
}

// ---- The pieces of one check

MutableFirmwareUpdate firmware(const QString& part, qint32 severity, const QString& locale = {}, bool reinstall = false,
                               const QString& dataType = {}) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(part, QStringLiteral("1.0")));
  update.setSeverity(severity);
  update.setLocale(locale);
  update.setIsReinstall(reinstall);
  update.setDataType(dataType);
  update.setSize(100);
  return update;
}

TEST(UpdateCheckPiecesTest, SoftwareAnswersSortIntoTheirDictionaries) {
  const struct {
    MutableFirmwareUpdate update;
    const char* where;
  } cases[] = {
      {firmware("sound", kSeverityCritical, {}, true, QString::fromLatin1(kHuntingAudioDataType)), "sound"},
      {firmware("reinstall", kSeverityCritical, {}, true), "reinstall"},
      {firmware("critical", kSeverityCritical, QStringLiteral("de")), "recommended"},
      {firmware("recommended", kSeverityRecommended), "recommended"},
      {firmware("optional", kSeverityOptional), "optional"},
      {firmware("unspecified", kSeverityUnspecified), "optional"},
      {firmware("german", kSeverityOptional, QStringLiteral("de")), "pack"},
      {firmware("unknown-language", kSeverityOptional, QStringLiteral("qq")), "dropped"},
  };
  FirmwareUpdatesByKey answer;
  for (const auto& c : cases) answer.insert(c.update.updateKey(), c.update);
  UpdateCheck::SortedFirmware sorted;
  UpdateCheck::sortFirmwareUpdates(answer, sorted);
  const auto german = LocaleHelper::normalizeLocale(QStringLiteral("de"));
  ASSERT_TRUE(german.has_value());
  for (const auto& c : cases) {
    const FirmwareUpdateKey& key = c.update.updateKey();
    const QString where = QString::fromLatin1(c.where);
    EXPECT_EQ(sorted.soundFiles.contains(key), where == "sound") << c.where;
    EXPECT_EQ(sorted.softwareReinstalls.contains(key), where == "reinstall") << c.where;
    EXPECT_EQ(sorted.recommendedFirmware.contains(key), where == "recommended") << key.partNumber().toStdString();
    EXPECT_EQ(sorted.optionalFirmware.contains(key), where == "optional") << key.partNumber().toStdString();
  }
  ASSERT_EQ(sorted.languagePacks.size(), 1);
  const auto& pack = sorted.languagePacks.value(LanguagePackUpdateKey(*german));
  ASSERT_EQ(pack.firmwareUpdates().size(), 1);
  EXPECT_EQ(pack.firmwareUpdates().first().updateKey().partNumber(), QStringLiteral("german"));
}

TEST(UpdateCheckPiecesTest, LanguagePacksCarryOverTheKindsNotAsked) {
  LanguagePackUpdate pack;
  pack.setLocaleCode(QStringLiteral("de"));
  pack.setUpdateKey(LanguagePackUpdateKey(QStringLiteral("de")));
  pack.setFirmwareUpdates({firmware("voice", kSeverityOptional, QStringLiteral("de"))});
  pack.setMapUpdates({AdditionalContent()});
  pack.setLanguagePackSize(100 + 500);
  MutableUpdateGroup previous;
  previous.setLanguagePacks({{pack.updateKey(), pack}});

  const struct {
    quint64 types;
    bool keepsSoftware;
    bool keepsMaps;
  } cases[] = {
      {0, true, true},
      {kUpdateCheckMaps, true, false},
      {kUpdateCheckFirmware, false, true},
      {kUpdateCheckMaps | kUpdateCheckFirmware, false, false},
      {kUpdateCheckContent, true, true},
  };
  for (const auto& c : cases) {
    const auto packs = UpdateCheck::copyPreviousLanguagePacks(c.types, UpdateGroup(previous));
    const bool any = c.keepsSoftware || c.keepsMaps;
    ASSERT_EQ(packs.size(), any ? 1 : 0) << c.types;
    if (!any) continue;
    const auto& kept = packs.value(pack.updateKey());
    EXPECT_EQ(kept.firmwareUpdates().size(), c.keepsSoftware ? 1 : 0) << c.types;
    EXPECT_EQ(kept.mapUpdates().size(), c.keepsMaps ? 1 : 0) << c.types;
    EXPECT_EQ(kept.languagePackSize(), (c.keepsSoftware ? 100u : 0u) + (c.keepsMaps ? 500u : 0u)) << c.types;
  }
}

TEST(UpdateCheckPiecesTest, ServerTimeSpansBecomeSeconds) {
  const struct {
    qint64 value;
    qint32 scale;
    double seconds;
  } cases[] = {
      {7, 0, 604800}, {2, 1, 7200}, {3, 2, 180},    {42, 3, 42},
      {42, 9, 42},    {1999, 4, 1}, {-1999, 4, -1}, {25000000, 5, 2},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(UpdateCheck::timeIntervalFrom(c.value, c.scale), c.seconds) << c.scale;
}

TEST(UpdateCheckPiecesTest, CheckWithoutKindsFinishesWithThePreviousDatesOnly) {
  MutableUpdateGroup previous;
  previous.setMapCheckDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
  previous.setRecommendedFirmware(
      {{FirmwareUpdateKey(QStringLiteral("a"), QStringLiteral("1")), firmware("a", kSeverityRecommended)}});
  UpdateCheck::Options options;
  options.types = kUpdateCheckSavedMaps | (quint64(1) << 7);
  options.previousUpdates = UpdateGroup(previous);
  UpdateCheck::Environment environment;
  environment.clock = std::make_shared<ManualUpdateClock>(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC));
  auto check = UpdateCheck::create(options, environment);
  EXPECT_EQ(check->requestedTypes(), 0u);
  bool completed = false;
  check->setCompletionBlock([&] { completed = true; });
  check->start();
  ASSERT_TRUE(completed);
  ASSERT_TRUE(check->updates().has_value());
  EXPECT_FALSE(check->error().has_value());
  EXPECT_EQ(check->updates()->mapCheckDate(), previous.mapCheckDate());
  EXPECT_TRUE(check->updates()->recommendedFirmware().isEmpty());

  // Without a device there is nothing to ask: every kind ends at once, the software carries over.
  options.types =
      kUpdateCheckMaps | kUpdateCheckFirmware | kUpdateCheckKinexaQueue | kUpdateCheckZantrioApps | kUpdateCheckContent;
  auto deviceless = UpdateCheck::create(options, environment);
  completed = false;
  deviceless->setCompletionBlock([&] { completed = true; });
  deviceless->start();
  ASSERT_TRUE(completed);
  ASSERT_TRUE(deviceless->updates().has_value());
  EXPECT_EQ(deviceless->updates()->recommendedFirmware(), previous.recommendedFirmware());
}

}  // namespace
