// The update state store: its two files (first-version conversion, a corrupt device entry, a
// file of a later version, unit-id keys), the filtered update group and its locking.

#include "core/IPC/SharedRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/PropertyList.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"
#include "service/pellamService/updates/store/AvailableUpdates.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using platform::PropertyList;

namespace {

// A delivered queue message, with the watch app it installed (empty for none).
DeviceFileMessage delivered(quint64 messageID, const QString& appId) {
  QJsonObject meta{{"messageName", "item"}};
  if (!appId.isEmpty()) meta.insert("appDetails", QJsonObject{{"id", appId}});
  return DeviceFileMessage::fromJSONObject(
      QJsonObject{{"messageId", double(messageID)}, {"messageType", "courses"}, {"metaData", meta}});
}

class UpdateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSharedRecordClasses();
    ASSERT_TRUE(mDir.isValid());
  }
  QString folder() const { return mDir.path(); }
  QString completedPath() const { return mDir.path() + QStringLiteral("/.updates/completed.plist"); }
  QString rejectedPath() const { return mDir.path() + QStringLiteral("/.updates/rejected.plist"); }
  void writePlist(const QString& path, const QVariantMap& content) { ASSERT_TRUE(PropertyList::write(path, content)); }
  QVariantMap readPlist(const QString& path) {
    auto plist = PropertyList::readDictionary(path);
    EXPECT_TRUE(plist.has_value()) << path.toStdString();
    return plist ? *plist : QVariantMap();
  }

  QTemporaryDir mDir;
};

const FirmwareUpdateKey kFirmwareKey(QStringLiteral("006-B1234-00"), QStringLiteral("5.10"));
const MapUpdateKey kMapKey = MapUpdateKey::deviceKey(QStringLiteral("NA"), 2024, 10);

QByteArray codedKey(const AnyUpdateKey& key) {
  Coder coder;
  key.encodeWithCoder(coder);
  return coder.data();
}

TEST_F(UpdateStoreTest, FirstInstallCreatesAVersion2FileThatReadsBack) {
  {
    AvailableUpdates store(folder());
    EXPECT_TRUE(store.completedRecords(42).isEmpty());
    store.setUpdated(kFirmwareKey, QStringLiteral("006-B1234-00"), 42);
    store.setUpdated(kMapKey, QStringLiteral("010-1"), 42);
    // The same key again keeps one record, with the later part number.
    store.setUpdated(kMapKey, QStringLiteral("010-2"), 42);
  }
  const QVariantMap plist = readPlist(completedPath());
  EXPECT_EQ(plist.value(QStringLiteral("version")).toLongLong(), 2);
  EXPECT_EQ(plist.keys(), (QStringList{QStringLiteral("42"), QStringLiteral("version")}));

  AvailableUpdates reloaded(folder());
  const auto records = reloaded.completedRecords(42);
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records.value(AnyUpdateKey(kMapKey)).installedPartNumber(), QStringLiteral("010-2"));
  EXPECT_EQ(records.value(AnyUpdateKey(kFirmwareKey)).installedPartNumber(), QStringLiteral("006-B1234-00"));
}

TEST_F(UpdateStoreTest, Version1FileIsConvertedAndWrittenBackAtOnce) {
  writePlist(completedPath(), {
                                  {QStringLiteral("42"), QVariantList{codedKey(kFirmwareKey), codedKey(kMapKey)}},
                                  {QStringLiteral("7"), QVariantList{QByteArray("\x01garbage"), codedKey(kMapKey)}},
                                  {QStringLiteral("Settings"), QStringLiteral("kept as it is")},
                              });
  AvailableUpdates store(folder());
  const auto records = store.completedRecords(42);
  ASSERT_EQ(records.size(), 2);
  EXPECT_TRUE(records.value(AnyUpdateKey(kFirmwareKey)).installedPartNumber().isNull());
  // An entry that is no update key is skipped; the device's other entries convert.
  EXPECT_EQ(store.completedRecords(7).keys(), QList<AnyUpdateKey>{AnyUpdateKey(kMapKey)});

  const QVariantMap plist = readPlist(completedPath());
  EXPECT_EQ(plist.value(QStringLiteral("version")).toLongLong(), 2);
  EXPECT_EQ(plist.value(QStringLiteral("Settings")).toString(), QStringLiteral("kept as it is"));
  auto device = AvailableUpdates::unarchiveRecords(plist.value(QStringLiteral("42")).toByteArray());
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(*device, records);
}

TEST_F(UpdateStoreTest, CorruptEntryOfOneDeviceLeavesTheOthers) {
  AvailableUpdates::CompletedRecords good;
  good.insert(kFirmwareKey, CompletedUpdateModel(kFirmwareKey, QStringLiteral("006-B1234-00")));
  // A record whose class is not registered must not be made from its name.
  Coder unknownClass;
  unknownClass.beginDictionary(1);
  unknownClass.beginRecord("NSTask");
  unknownClass.encodeString(QStringLiteral("/bin/sh"));
  unknownClass.endRecord();
  unknownClass.encodeNil();
  unknownClass.leaveContainer();
  const QByteArray truncated = AvailableUpdates::archiveRecords(good).left(9);
  writePlist(completedPath(), {
                                  {QStringLiteral("version"), 2},
                                  {QStringLiteral("1"), truncated},
                                  {QStringLiteral("2"), AvailableUpdates::archiveRecords(good)},
                                  {QStringLiteral("3"), unknownClass.data()},
                                  {QStringLiteral("4"), QStringLiteral("not data")},
                                  {QStringLiteral("0042"), AvailableUpdates::archiveRecords(good)},
                              });
  {
    AvailableUpdates store(folder());
    EXPECT_TRUE(store.completedRecords(1).isEmpty());
    EXPECT_EQ(store.completedRecords(2), good);
    EXPECT_TRUE(store.completedRecords(3).isEmpty());
    EXPECT_TRUE(store.completedRecords(4).isEmpty());
    EXPECT_TRUE(store.completedRecords(42).isEmpty());
    store.setUpdated(kMapKey, QStringLiteral("010-1"), 5);
  }
  // The file is kept; the skipped entries are written back byte for byte.
  const QVariantMap plist = readPlist(completedPath());
  EXPECT_EQ(plist.value(QStringLiteral("1")).toByteArray(), truncated);
  EXPECT_EQ(plist.value(QStringLiteral("3")).toByteArray(), unknownClass.data());
  EXPECT_EQ(plist.value(QStringLiteral("4")).toString(), QStringLiteral("not data"));
  EXPECT_TRUE(plist.contains(QStringLiteral("0042")));
  AvailableUpdates reloaded(folder());
  EXPECT_EQ(reloaded.completedRecords(2), good);
  EXPECT_EQ(reloaded.completedRecords(5).size(), 1);
}

TEST_F(UpdateStoreTest, FileOfAnotherVersionIsMovedAsideBeforeTheFirstWrite) {
  const QVariantMap version3{{QStringLiteral("version"), 3}, {QStringLiteral("42"), QByteArray("future")}};
  writePlist(completedPath(), version3);
  writePlist(completedPath() + QStringLiteral(".v3"), {{QStringLiteral("older"), 1}});
  {
    AvailableUpdates store(folder());
    EXPECT_TRUE(store.completedRecords(42).isEmpty());
    // Nothing is touched until something is written.
    EXPECT_EQ(readPlist(completedPath()), version3);
    store.setUpdated(kFirmwareKey, QString(), 9);
    store.setUpdated(kMapKey, QString(), 9);
  }
  // An older aside copy is never overwritten either.
  EXPECT_EQ(readPlist(completedPath() + QStringLiteral(".v3")), (QVariantMap{{QStringLiteral("older"), 1}}));
  EXPECT_EQ(readPlist(completedPath() + QStringLiteral(".v3.1")), version3);
  const QVariantMap plist = readPlist(completedPath());
  EXPECT_EQ(plist.keys(), (QStringList{QStringLiteral("9"), QStringLiteral("version")}));

  // A version that is not a number cannot steer the aside name.
  writePlist(completedPath(), {{QStringLiteral("version"), QStringLiteral("/../../escape")}});
  AvailableUpdates other(folder());
  other.writeToDisk();
  EXPECT_TRUE(QFileInfo::exists(completedPath() + QStringLiteral(".vunknown")));
  EXPECT_EQ(QDir(folder() + QStringLiteral("/.updates")).entryList(QDir::Files).size(), 4);
}

TEST_F(UpdateStoreTest, DeletedDeviceRejectedMapsStayGoneAfterARestart) {
  {
    AvailableUpdates store(folder());
    store.setRejectedMaps({kMapKey, MapUpdateKey::deviceKey(QStringLiteral("EU"), 2024, 1)}, 7);
    store.setRejectedMaps({kMapKey}, 8);
    EXPECT_EQ(store.rejectedGroupCodes(7), (QStringList{QStringLiteral("NA"), QStringLiteral("EU")}));
    store.removeRecordsForDevice(7);
  }
  AvailableUpdates restarted(folder());
  EXPECT_TRUE(restarted.rejectedGroupCodes(7).isEmpty());
  EXPECT_EQ(restarted.rejectedGroupCodes(8), QStringList{QStringLiteral("NA")});
}

TEST(UpdateStoreKeyTest, DeviceKeysAreStrictUnsignedDecimals) {
  const struct {
    const char* text;
    std::optional<quint32> unitId;
  } cases[] = {
      {"0", 0u},
      {"42", 42u},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"042", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"4294967296", std::nullopt},
      {" 1", std::nullopt},
      {"1a", std::nullopt},
      {"99999999999", std::nullopt},
      {"\xd9\xa1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AvailableUpdates::unitIdForDeviceKey(QString::fromUtf8(c.text)), c.unitId) << c.text;
  }
  // 64-bit signed and 32-bit unsigned ids give the same key.
  EXPECT_EQ(AvailableUpdates::deviceKey(quint32(qint64(-1))), QStringLiteral("4294967295"));
}

// ---- The filtered group

FirmwareUpdate firmware(const FirmwareUpdateKey& key, bool primary) {
  MutableFirmwareUpdate update(key);
  update.setSeverity(kSeverityRecommended);
  update.setIsPrimaryFirmware(primary);
  return update;
}

QVariant mapUpdate(const MapUpdateKey& key, quint64 installTypes, const QStringList& contentPartNumbers) {
  MutableMapUpdateEx update;
  update.setUpdateKey(key);
  update.setMapInstallTypes(installTypes);
  QList<MapContentPtr> contents;
  for (const QString& partNumber : contentPartNumbers) {
    auto content = std::make_shared<MapContentEx>();
    content->setPartNumber(partNumber);
    content->setIsRecommended(partNumber == contentPartNumbers.first());
    contents.append(content);
  }
  update.setContents(contents);
  return QVariant::fromValue(MapUpdateEx(update));
}

QList<bool> recommendedFlags(const QVariant& map) {
  QList<bool> flags;
  const MapUpdateEx update = map.value<MapUpdateEx>();
  for (const auto& content : update.contents()) flags.append(content->isRecommended());
  return flags;
}

TEST_F(UpdateStoreTest, GroupTurnsInstallsIntoReinstallsAndHidesDeclinedAndDeliveredItems) {
  const FirmwareUpdateKey otherFirmware(QStringLiteral("006-B9999-00"), QStringLiteral("1.0"));
  const MapUpdateKey reinstallKey = MapUpdateKey::deviceKey(QStringLiteral("EU"), 2024, 1);
  const MapUpdateKey unmarkedKey = MapUpdateKey::deviceKey(QStringLiteral("AU"), 2024, 1);
  const MapUpdateKey declinedKey = MapUpdateKey::deviceKey(QStringLiteral("SA"), 2024, 1);
  const MapUpdateKey computerKey = MapUpdateKey::computerKey(QStringLiteral("NA"), 2024, 10);
  const GenericUpdateKey dlcKey(QStringLiteral("dlc-1"), kUpdateTypeDLC);
  const GenericUpdateKey cameraKey(QStringLiteral("cams"), kUpdateTypeSafetyCamera);
  const GenericUpdateKey queued(QStringLiteral("q1"), kUpdateTypeSyncQueue);
  const GenericUpdateKey queuedKept(QStringLiteral("q2"), kUpdateTypeSyncQueue);

  MutableUpdateGroup source;
  source.setDeviceId(42);
  source.setRecommendedFirmware({{kFirmwareKey, firmware(kFirmwareKey, true)}});
  source.setOptionalFirmware(
      {{kFirmwareKey, firmware(kFirmwareKey, false)}, {otherFirmware, firmware(otherFirmware, false)}});
  source.setMapUpdates(
      {{AnyUpdateKey(kMapKey), mapUpdate(kMapKey, 1, {QStringLiteral("010-1"), QStringLiteral("010-2")})},
       {AnyUpdateKey(declinedKey), mapUpdate(declinedKey, 1, {})}});
  source.setMapReinstalls(
      {{AnyUpdateKey(reinstallKey), mapUpdate(reinstallKey, 3, {QStringLiteral("020-1"), QStringLiteral("020-2")})},
       {AnyUpdateKey(unmarkedKey), mapUpdate(unmarkedKey, 3, {QStringLiteral("030-1"), QStringLiteral("030-2")})},
       {AnyUpdateKey(declinedKey), mapUpdate(declinedKey, 3, {})}});
  source.setComputerOnlyUpdates({{AnyUpdateKey(computerKey), QVariant(QStringLiteral("computer"))}});
  source.setComputerAndDeviceUpdates({{AnyUpdateKey(computerKey), QVariant(QStringLiteral("both"))}});
  source.setDlcUpdates({{AnyUpdateKey(dlcKey), QVariant(1)}});
  source.setSafetyCameraUpdates({{AnyUpdateKey(cameraKey), QVariant(2)}});
  source.setKinexaQueue({{queued, SyncUpdate(queued, {}, {}, std::nullopt, {}, 100)},
                         {queuedKept, SyncUpdate(queuedKept, {}, {}, std::nullopt, {}, 200)}});
  source.setZantrioAppUpdates({{AnyUpdateKey(GenericUpdateKey(QStringLiteral("a1"), kUpdateTypeApp)),
                                QVariantMap{{QStringLiteral("appId"), QStringLiteral("FACE-1")}}},
                               {AnyUpdateKey(GenericUpdateKey(QStringLiteral("a2"), kUpdateTypeApp)),
                                QVariantMap{{QStringLiteral("appId"), QStringLiteral("FACE-2")}}}});
  source.setRejectedMaps({{AnyUpdateKey(kMapKey), QVariant(0)}});

  AvailableUpdates store(folder());
  EXPECT_FALSE(store.updatesForDevice(42).has_value());
  EXPECT_FALSE(store.hasUnappliedPrimaryFirmwareUpdate(42));
  store.setUpdated(kFirmwareKey, QString(), 42);
  store.setUpdated(kMapKey, QStringLiteral("010-2"), 42);
  store.setUpdated(reinstallKey, QStringLiteral("020-2"), 42);
  store.setUpdated(unmarkedKey, QString(), 42);
  store.setUpdated(computerKey, QString(), 42);
  store.setUpdated(dlcKey, QString(), 42);
  store.setUpdated(cameraKey, QString(), 42);
  store.setRejectedMaps({declinedKey}, 42);
  store.syncDownloadComplete(delivered(100, QStringLiteral("FACE-1")), 42);
  store.setUpdateSource(source, 42);
  // Written and not reported yet: the firmware is neither offered nor installed.
  EXPECT_TRUE(store.updatesForDevice(42)->recommendedFirmware().isEmpty());
  EXPECT_TRUE(store.updatesForDevice(42)->softwareReinstalls().isEmpty());
  EXPECT_TRUE(store.hasUnappliedPrimaryFirmwareUpdate(42));
  // The device reports it: installed.
  store.deviceCameBack(42, {{kFirmwareKey.partNumber(), 510}});
  // Messages delivered before the new source no longer hide anything.
  EXPECT_EQ(store.updatesForDevice(42)->kinexaQueue().size(), 2);
  store.syncDownloadComplete(delivered(100, QStringLiteral("FACE-1")), 42);
  store.syncDownloadComplete(delivered(999, QString()), 42);

  const auto group = store.updatesForDevice(42);
  ASSERT_TRUE(group.has_value());
  // The installed firmware, offered as recommended and as optional, is one reinstall.
  EXPECT_TRUE(group->recommendedFirmware().isEmpty());
  EXPECT_EQ(group->optionalFirmware().keys(), QList<FirmwareUpdateKey>{otherFirmware});
  ASSERT_EQ(group->softwareReinstalls().keys(), QList<FirmwareUpdateKey>{kFirmwareKey});
  EXPECT_TRUE(group->softwareReinstalls().value(kFirmwareKey).isPrimaryFirmware());
  EXPECT_FALSE(store.hasUnappliedPrimaryFirmwareUpdate(42));
  // An installed map becomes a reinstall with the installed region recommended; a reinstall is
  // re-marked only when its record has a part number.
  EXPECT_TRUE(group->mapUpdates().isEmpty());
  const QVariant installed = group->mapReinstalls().value(AnyUpdateKey(kMapKey));
  EXPECT_EQ(installed.value<MapUpdateEx>().mapInstallTypes(), kMapInstallTypeReinstall);
  EXPECT_EQ(recommendedFlags(installed), (QList<bool>{false, true}));
  EXPECT_EQ(recommendedFlags(group->mapReinstalls().value(AnyUpdateKey(reinstallKey))), (QList<bool>{false, true}));
  EXPECT_EQ(group->mapReinstalls().value(AnyUpdateKey(reinstallKey)).value<MapUpdateEx>().mapInstallTypes(), 3u);
  EXPECT_EQ(recommendedFlags(group->mapReinstalls().value(AnyUpdateKey(unmarkedKey))), (QList<bool>{true, false}));
  // The source is never changed in place.
  EXPECT_EQ(recommendedFlags(source.mapUpdates().value(AnyUpdateKey(kMapKey))), (QList<bool>{true, false}));
  // A declined group code moves both its update and its reinstall aside.
  EXPECT_EQ(group->rejectedMaps().keys(), QList<AnyUpdateKey>{AnyUpdateKey(declinedKey)});
  EXPECT_FALSE(group->mapReinstalls().contains(AnyUpdateKey(declinedKey)));
  EXPECT_EQ(group->computerOnlyReinstalls().value(AnyUpdateKey(computerKey)).toString(), QStringLiteral("computer"));
  EXPECT_TRUE(group->computerOnlyUpdates().isEmpty());
  EXPECT_TRUE(group->computerAndDeviceUpdates().isEmpty());
  EXPECT_TRUE(group->dlcUpdates().isEmpty());
  EXPECT_TRUE(group->safetyCameraUpdates().isEmpty());
  EXPECT_EQ(group->kinexaQueue().keys(), QList<GenericUpdateKey>{queuedKept});
  ASSERT_EQ(group->zantrioAppUpdates().size(), 1);
  EXPECT_EQ(group->zantrioAppUpdates().cbegin()->toMap().value(QStringLiteral("appId")).toString(),
            QStringLiteral("FACE-2"));

  // The device's records dropped (its description changed): everything is offered again.
  store.removeXmlRecordsForDevice(42);
  EXPECT_EQ(store.updatesForDevice(42)->recommendedFirmware().size(), 1);
  EXPECT_FALSE(store.hasUnappliedPrimaryFirmwareUpdate(42));
  store.removeUpdatesForDevice(42);
  EXPECT_FALSE(store.updatesForDevice(42).has_value());
}

// A firmware written to the device counts as installed only once the device reports its version:
// until then it is neither offered nor a reinstall (it waits for the device's restart); back with
// its part below the firmware's version, the device did not take it, and it is offered again.
TEST_F(UpdateStoreTest, FirmwareIsInstalledOnlyOnceTheDeviceReportsIt) {
  const QString part = kFirmwareKey.partNumber();
  const FirmwareUpdateKey sensorKey(QStringLiteral("006-B3011-00"), QStringLiteral("320"));
  MutableUpdateGroup source;
  source.setDeviceId(42);
  source.setRecommendedFirmware({{kFirmwareKey, firmware(kFirmwareKey, true)}});
  source.setOptionalFirmware({{sensorKey, firmware(sensorKey, false)}});
  using Versions = AvailableUpdates::ReportedVersions;
  using State = AvailableUpdates::FirmwareOnDevice;
  // What the group holds of a firmware: 'o' offered (not taken, or not on record), 'w' neither
  // offered nor installed (it waits for the restart), 'r' installed (a reinstall).
  struct Case {
    const char* name;
    // Steps after both installs, in order: "back" (with `versions`), "holding" (back so, still
    // holding a software file it has not installed), "check" (a new source),
    // "install" (the main firmware once more), "restart" (a fresh store over the same files,
    // with the source), "xml" (the device's records dropped).
    QStringList steps;
    Versions versions;
    char main;
    char sensor;
  };
  const QList<Case> cases{
      {"not back yet", {}, {}, 'w', 'w'},
      {"another check without a return", {"check"}, {}, 'w', 'w'},
      {"back below the main version", {"back"}, {{part, 500}, {sensorKey.partNumber(), 320}}, 'o', 'r'},
      {"back below both", {"back"}, {{part, 500}, {sensorKey.partNumber(), 310}}, 'o', 'o'},
      {"back at the versions installed", {"back"}, {{part, 510}, {sensorKey.partNumber(), 320}}, 'r', 'r'},
      {"back above them", {"back"}, {{part, 600}, {sensorKey.partNumber(), 400}}, 'r', 'r'},
      {"back without telling the parts", {"back"}, {{QStringLiteral("006-B0000-00"), 100}}, 'r', 'r'},
      {"back below, then checked again", {"back", "check"}, {{part, 500}}, 'o', 'r'},
      {"back below, then installed again", {"back", "install"}, {{part, 500}}, 'w', 'r'},
      {"back below, installed again and back below", {"back", "install", "back"}, {{part, 500}}, 'o', 'r'},
      {"back below, then back with it", {"back", "back510"}, {{part, 500}}, 'r', 'r'},
      {"a restarted service, before the return", {"back", "restart"}, {{part, 500}}, 'w', 'w'},
      {"a restarted service, after the return", {"back", "restart", "back"}, {{part, 500}}, 'o', 'r'},
      {"records dropped", {"back", "xml"}, {{part, 500}}, 'o', 'o'},
      // Below, and still holding the software file, when a restarted service first sees it:
      // nothing tells that it restarted since the file was written. Seen to come back so, it
      // did not take it.
      {"a restarted service, the device holding the software", {"restart", "holding"}, {{part, 500}}, 'w', 'r'},
      {"holding the software, then back without it", {"holding", "back"}, {{part, 500}}, 'o', 'r'},
      {"back below, still holding the software", {"back", "holding"}, {{part, 500}}, 'o', 'r'},
  };
  const auto stateOf = [](char held) {
    return held == 'r' ? State::Installed : held == 'w' ? State::AwaitingRestart : State::NotTaken;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto store = std::make_unique<AvailableUpdates>(dir.path());
    store->setUpdateSource(source, 42);
    store->setUpdated(kFirmwareKey, part, 42);
    store->setUpdated(sensorKey, sensorKey.partNumber(), 42);
    for (const QString& step : c.steps) {
      if (step == QLatin1String("back")) store->deviceCameBack(42, c.versions);
      else if (step == QLatin1String("holding")) store->deviceCameBack(42, c.versions, true);
      else if (step == QLatin1String("back510")) store->deviceCameBack(42, Versions{{part, 510}});
      else if (step == QLatin1String("check")) store->setUpdateSource(source, 42);
      else if (step == QLatin1String("install")) store->setUpdated(kFirmwareKey, part, 42);
      else if (step == QLatin1String("xml")) store->removeXmlRecordsForDevice(42);
      else if (step == QLatin1String("restart")) {
        store = std::make_unique<AvailableUpdates>(dir.path());
        store->setUpdateSource(source, 42);
      }
    }
    const bool dropped = c.steps.contains(QStringLiteral("xml"));
    const auto group = store->updatesForDevice(42);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->recommendedFirmware().contains(kFirmwareKey), c.main == 'o');
    EXPECT_EQ(group->optionalFirmware().contains(sensorKey), c.sensor == 'o');
    EXPECT_EQ(group->softwareReinstalls().contains(kFirmwareKey), c.main == 'r');
    EXPECT_EQ(group->softwareReinstalls().contains(sensorKey), c.sensor == 'r');
    // The group and the store's own answer are one decision.
    if (!dropped) {
      EXPECT_EQ(store->firmwareOnDevice(42, kFirmwareKey), stateOf(c.main));
      EXPECT_EQ(store->firmwareOnDevice(42, sensorKey), stateOf(c.sensor));
    }
    // The records stay on file whatever the device took.
    EXPECT_EQ(AvailableUpdates(dir.path()).completedRecords(42).size(), dropped ? 0 : 2);
    // A primary firmware written and recommended by the check that the device does not report yet.
    EXPECT_EQ(store->hasUnappliedPrimaryFirmwareUpdate(42), !dropped && c.main != 'r');
  }
}

TEST_F(UpdateStoreTest, CallsFromManyThreadsKeepEveryRecord) {
  AvailableUpdates store(folder());
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kRounds; ++i) {
        const qint64 unit = 100 + t;
        MutableUpdateGroup group;
        group.setDeviceId(quint32(unit));
        group.setRecommendedFirmware({{kFirmwareKey, firmware(kFirmwareKey, true)}});
        store.setUpdateSource(group, unit);
        store.setUpdated(GenericUpdateKey(QString::number(i), kUpdateTypeDLC), QString(), unit);
        store.syncDownloadComplete(delivered(quint64(i), QString()), unit);
        store.setRejectedMaps({MapUpdateKey::deviceKey(QString::number(i), 1, 0)}, unit);
        EXPECT_TRUE(store.updatesForDevice(unit).has_value());
        store.hasUnappliedPrimaryFirmwareUpdate(quint32(unit));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  AvailableUpdates reloaded(folder());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(reloaded.completedRecords(quint32(100 + t)).size(), kRounds);
    EXPECT_EQ(reloaded.rejectedGroupCodes(quint32(100 + t)), QStringList{QString::number(kRounds - 1)});
  }
}

}  // namespace
