// The device manager over a mount table of the test's own, with a copy of the sample device as
// the volume, and the web-service simulator answering for the device.
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceManagerTestSupport.h"
#include "core/Shared/Query/DeviceImageDownload.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "platform/PropertyList.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceIOUtilities.h"
#include "tests/support/ThreadState.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <httplib.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace devmgrtest;
constexpr quint32 kUnit = sample_device::kUnitId;

QByteArray pngBytes(qsizetype size = 64) {
  QByteArray data("\x89PNG\r\n\x1a\n", 8);
  data.append(QByteArray(size - data.size(), 'p'));
  return data;
}

class DeviceManagerTest : public ManagerFixture {
 protected:
  DodozeMountedDevice identityAt(const QString& folder) const {
    return DodozeMountedDevice(kUnit, 1, sample_device::kProduct, sample_device::kModel, 0,
                               MassStorageMountPoint::create(QUrl::fromLocalFile(folder)), sample_device::kPartNumber,
                               std::nullopt);
  }
  // Waits for the device list's event and the manager's handling of it, which the event
  // queued on the main thread: a block queued after it runs after it.
  void settle(devicetest::EventRecorder& recorder, const QString& name, qsizetype count) {
    ASSERT_TRUE(recorder.waitFor(name, count));
    auto handled = std::make_shared<std::atomic<bool>>(false);
    platform::dispatchMain([handled] { *handled = true; });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return handled->load(); }));
  }
  QStringList folderEntries() const {
    return QDir(deviceFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(DeviceManagerTest, ANewDeviceIsFoundAddedAndRememberedAcrossARestart) {
  startManager();
  EXPECT_TRUE(manager->getAllDevices().isEmpty());
  EXPECT_TRUE(delegate.has("loaded", 0));

  mount();
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  const ServiceDeviceInfoPtr found = manager->getUnmanagedDevice(kUnit);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->model(), sample_device::kModel);
  // The servers' information arrives for the new device.
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return found->serialNumber() == QStringLiteral("3YX012345"); }));
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return delegate.has("newUpdated", kDeviceUpdateSerialNumber); }));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return found->capabilities().has_value(); }));
  EXPECT_EQ(found->capabilities()->marketSegment(), kMarketSegmentFitness);

  const XMLDevicePtr added = manager->actions().addDevice(kUnit);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(manager->getManagedDevice(kUnit), added);
  EXPECT_EQ(manager->getUnmanagedDevice(kUnit), nullptr);
  EXPECT_EQ(added->name(), sample_device::kModel);
  EXPECT_TRUE(added->autoBackupEnabled());
  EXPECT_EQ(added->serialNumber(), QStringLiteral("3YX012345"));
  EXPECT_TRUE(delegate.has("connected", 1));
  EXPECT_EQ(ostrel::test::readFile(deviceFolder() + "/DodozeDevice.xml"), sample_device::descriptionXml());
  EXPECT_EQ(ostrel::test::readFile(deviceFolder() + "/Device.FIT"), sample_device::deviceFit());

  EXPECT_TRUE(manager->settings().setFriendlyName(QStringLiteral("Trail watch"), kUnit));
  EXPECT_TRUE(manager->settings().setAutoBackupEnabled(false, kUnit));
  EXPECT_TRUE(manager->settings().setMapCheckTimeInterval(86400, kUnit));
  EXPECT_TRUE(delegate.allOnMain());

  stopManager();
  startManager();
  const XMLDevicePtr remembered = manager->getManagedDevice(kUnit);
  ASSERT_NE(remembered, nullptr);
  EXPECT_NE(remembered, added);
  EXPECT_EQ(remembered->name(), QStringLiteral("Trail watch"));
  EXPECT_FALSE(remembered->autoBackupEnabled());
  EXPECT_DOUBLE_EQ(remembered->mapCheckInterval(), 86400);
  EXPECT_EQ(remembered->serialNumber(), QStringLiteral("3YX012345"));
  EXPECT_TRUE(remembered->isMountPointConnected());
  EXPECT_TRUE(delegate.lastChanged.isEmpty());
  ASSERT_TRUE(delegate.waitFor("connected"));
  EXPECT_TRUE(delegate.has("connected", 0));  // described as before

  unmount();
  ASSERT_TRUE(delegate.waitFor("disconnected"));
  EXPECT_EQ(manager->getManagedDevice(kUnit), remembered);
  EXPECT_FALSE(remembered->isMountPointConnected());

  // Away, the device is rebuilt from its folder with its disconnected mount point.
  stopManager();
  startManager();
  const XMLDevicePtr away = manager->getManagedDevice(kUnit);
  ASSERT_NE(away, nullptr);
  EXPECT_FALSE(away->isMountPointConnected());
  EXPECT_EQ(away->mountType(), kMountTypeMassStorage);
  EXPECT_EQ(away->softwareVersion(), sample_device::kSoftwareVersion);
  EXPECT_EQ(away->name(), QStringLiteral("Trail watch"));
}

TEST_F(DeviceManagerTest, EventsBeforeTheLibraryIsPublishedAreQueuedInOrder) {
  volumes.mount(volume);
  manager = DeviceManager::create(DeviceManager::Options{workspace});
  manager->addDeviceManagerDelegate(&delegate);
  OperationEnvironment::setDeviceManager(manager);
  // Still on the main thread before any event ran: the events are queued, not handled and
  // not waited for.
  manager->events().onDeviceDisconnected(MassStorageMountPoint::create(QUrl::fromLocalFile(volume)));
  manager->events().onDeviceConnected(identityAt(volume));
  EXPECT_TRUE(delegate.events().isEmpty());

  ASSERT_TRUE(ostrel::test::waitUntil([&] { return manager->isLoaded(); }));
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  // The load found the device as new; the queued disconnect forgot it, the queued connect
  // brought it back.
  EXPECT_TRUE(delegate.waitFor("newDisconnected"));
  const auto events = delegate.events();
  qsizetype disconnected = -1, connected = -1;
  for (qsizetype i = 0; i < events.size(); ++i) {
    if (events[i].name == "newDisconnected" && disconnected < 0) disconnected = i;
    if (events[i].name == "newConnected") connected = i;
  }
  EXPECT_LT(disconnected, connected);
  EXPECT_NE(manager->getUnmanagedDevice(kUnit), nullptr);
}

TEST_F(DeviceManagerTest, ReconnectsTellWhetherTheDescriptionChanged) {
  startManager();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);

  unmount();
  ASSERT_TRUE(delegate.waitFor("disconnected"));
  EXPECT_FALSE(record->isMountPointConnected());
  delegate.clear();
  mount();
  ASSERT_TRUE(delegate.waitFor("connected"));
  EXPECT_TRUE(delegate.has("connected", 0));
  EXPECT_TRUE(record->isMountPointConnected());

  unmount();
  ASSERT_TRUE(delegate.waitFor("disconnected"));
  QByteArray xml = ostrel::test::readFile(volume + "/Dodoze/DodozeDevice.xml");
  xml.replace("<SoftwareVersion>290</SoftwareVersion>", "<SoftwareVersion>300</SoftwareVersion>");
  ostrel::test::writeFile(volume + "/Dodoze/DodozeDevice.xml", xml);
  delegate.clear();
  mount();
  ASSERT_TRUE(delegate.waitFor("xmlChanged"));
  EXPECT_TRUE(delegate.has("connected", 1));
  EXPECT_EQ(record->softwareVersion(), QStringLiteral("300"));
  EXPECT_EQ(ostrel::test::readFile(deviceFolder() + "/DodozeDevice.xml"), xml);

  // A connect whose device cannot be read keeps the record and says so.
  delegate.clear();
  manager->events().onDeviceConnected(identityAt(volumes.makeVolume(QStringLiteral("EMPTY"))));
  EXPECT_EQ(delegate.named("connectionFailed").size(), 1);
  EXPECT_EQ(manager->getManagedDevice(kUnit), record);
  EXPECT_FALSE(delegate.has("connected", 0));
}

TEST_F(DeviceManagerTest, AConnectionUsesTheDescriptionReadAtThePlug) {
  startManager();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  // Read as detection reads it when the device is plugged in; afterwards the device's file
  // becomes unreadable: the connection must not read the device again.
  const DodozeDevicePtr atPlug = manager->detector()->loadDeviceAtMountPoint(identityAt(volume).mountPoint(), nullptr);
  ASSERT_NE(atPlug, nullptr);
  ostrel::test::writeFile(volume + "/Dodoze/DodozeDevice.xml", "not a description");
  delegate.clear();
  manager->events().onDeviceConnected(identityAt(volume), atPlug);
  ASSERT_TRUE(delegate.waitFor("connected"));
  EXPECT_TRUE(delegate.named("connectionFailed").isEmpty());
  EXPECT_EQ(record->description(), atPlug);
  // Without a description from the plug the device is read, and here it cannot be.
  delegate.clear();
  manager->events().onDeviceConnected(identityAt(volume));
  EXPECT_EQ(delegate.named("connectionFailed").size(), 1);
}

TEST_F(DeviceManagerTest, DeletingOrIgnoringADeviceKeepsItsBackupsUnlessAskedNotTo) {
  startManager();
  ASSERT_NE(mountAndAdd(), nullptr);
  const QString backup = deviceFolder() + "/Backups/2024-01-01_10.00.00/Activities/ride.fit";
  ostrel::test::writeFile(backup, "ride");
  devicetest::EventRecorder recorder(manager->detector()->devices());

  manager->actions().deleteDevice(kUnit, false);
  EXPECT_EQ(delegate.named("deleted").size(), 1);
  EXPECT_EQ(manager->getManagedDevice(kUnit), nullptr);
  EXPECT_EQ(folderEntries(), QStringList({"Backups"}));
  EXPECT_TRUE(QFileInfo::exists(backup));

  // Still attached: a refresh finds it again as a new device; ignoring it keeps the backups too.
  delegate.clear();  // the announcement to wait for is the refresh's, not the first mount's
  manager->actions().refreshDevices(false);
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  manager->actions().ignoreDevice(kUnit);
  EXPECT_EQ(manager->getUnmanagedDevice(kUnit), nullptr);
  EXPECT_TRUE(manager->deviceLibrary()->ignored(kUnit));
  EXPECT_TRUE(QFileInfo::exists(backup));

  delegate.clear();
  unmount();
  settle(recorder, "removed", 1);
  mount();
  settle(recorder, "added", 1);
  EXPECT_TRUE(delegate.named("newConnected").isEmpty());

  // Forgetting the ignored devices brings it back; a delete with its backups leaves nothing.
  manager->actions().refreshDevices(true);
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    const auto found = manager->getUnmanagedDevice(kUnit);
    return found && !found->imagePath().isEmpty();
  }));
  ASSERT_NE(manager->actions().addDevice(kUnit), nullptr);
  manager->actions().deleteDevice(kUnit, true);
  EXPECT_FALSE(QFileInfo::exists(deviceFolder()));
}

TEST_F(DeviceManagerTest, DeletingADeviceForgetsItsSignInTokensAndNoOtherDevices) {
  startManager();
  ASSERT_NE(mountAndAdd(), nullptr);
  OAuthUtil& tokens = OAuthUtil::sharedInstance();
  const QString key = QString::number(kUnit);
  const QString otherKey = QString::number(kUnit + 1);
  for (const QString& unit : {key, otherKey}) {
    ASSERT_TRUE(tokens.storeInfo(OAuthInfo(QStringLiteral("token"), QStringLiteral("secret"), unit), unit, nullptr));
    ASSERT_TRUE(tokens.storeItInfo(ITServicesData(), unit, nullptr));
  }
  // A unit the library does not hold is no device to forget: its tokens stay.
  manager->actions().deleteDevice(kUnit + 1, true);
  EXPECT_TRUE(tokens.retrieveInfoForKey(otherKey, nullptr));
  EXPECT_TRUE(tokens.retrieveInfoForDevice(kUnit, nullptr));

  manager->actions().deleteDevice(kUnit, false);
  EXPECT_EQ(delegate.named("deleted").size(), 1);
  EXPECT_FALSE(tokens.retrieveInfoForDevice(kUnit, nullptr)) << "even with its backups kept";
  EXPECT_FALSE(tokens.retrieveItInfoForKey(key, nullptr));
  EXPECT_TRUE(tokens.retrieveInfoForKey(otherKey, nullptr)) << "another device keeps its sign-in";
  EXPECT_TRUE(tokens.retrieveItInfoForKey(otherKey, nullptr));
}

TEST_F(DeviceManagerTest, SettingsSurviveACrashBetweenWriteAndRename) {
  startManager();
  ASSERT_NE(mountAndAdd(), nullptr);
  ASSERT_TRUE(manager->settings().setFriendlyName(QStringLiteral("Before crash"), kUnit));
  stopManager();

  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(ostrel::test::binaryDir() + QStringLiteral("/tests/devmgr_crash_helper"),
              {volumes.tablePath(), QString::number(kUnit), QStringLiteral("After crash")});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The complete old file is in place; the new one lies unfinished beside it.
  const QString info = DeviceUtilities::pathToAdditionalInfo(kUnit);
  EXPECT_EQ(platform::PropertyList::readDictionaryOrEmpty(info).value(kDeviceFriendlyNameKey).toString(),
            QStringLiteral("Before crash"));
  const QStringList strays =
      QDir(deviceFolder()).entryList({".AdditionalInfo.plist.*.tmp"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(strays.size(), 1);
  EXPECT_TRUE(ostrel::test::readFile(deviceFolder() + "/" + strays.first()).contains("After crash"));

  startManager();
  const XMLDevicePtr record = manager->getManagedDevice(kUnit);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name(), QStringLiteral("Before crash"));
  EXPECT_TRUE(QDir(deviceFolder()).entryList({".*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DeviceManagerTest, ServerInformationFillsTheRecordAndFetchesItsImage) {
  writeFixtureFile(QStringLiteral("images/forelan.png"), pngBytes());
  writeDeviceInfo(QJsonObject{{"UnitId", qint64(kUnit)},
                              {"SerialNumber", "3YX012345"},
                              {"GraphicUrl", simulator->url("/files/images/forelan.png").toString()},
                              {"SegmentType", "Fitness"},
                              {"MapStorageLocation", 2},
                              {"SupportPageUrl", "https://support.dodoze.com/forelan245"},
                              {"DeviceModel", "Forelan 245 Music"}});
  startManager();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  const QString image = deviceFolder() + "/device_image.png";
  EXPECT_EQ(record->imagePath(), image);
  EXPECT_EQ(ostrel::test::readFile(image), pngBytes());
  EXPECT_EQ(record->faqUrl(), QStringLiteral("https://support.dodoze.com/forelan245"));
  EXPECT_EQ(record->mapStorageLocation(), kMapStorageInternal);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return record->isSupportedByKinexaSet(); }));
  EXPECT_TRUE(record->isSupportedByKinexa());
  EXPECT_EQ(record->model(), sample_device::kModel);  // a model of its own is kept

  // An image address that is not https (nor loopback) is not fetched: the default picture.
  manager->serverInfo().infoRequestComplete(
      GetDeviceInfoDelegate::deviceInfo(QJsonObject{{"UnitId", qint64(kUnit)},
                                                    {"GraphicUrl", "http://static.dodoze.com/devices/forelan.png"},
                                                    {"SegmentType", "Outdoor"}}),
      true);
  EXPECT_TRUE(record->imagePath().endsWith("DeviceImages/DefaultGraphics_Outdoor.png"));
  EXPECT_TRUE(delegate.has("updated", kDeviceUpdateImagePath));

  // A failed query leaves the device of unknown segment with the default picture of that.
  httplib::Client control("127.0.0.1", simulator->port());
  ASSERT_TRUE(control.Post(
      "/_sim/script", R"({"method":"POST","path":"/Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo","status":500})",
      "application/json"));
  delegate.clear();
  record->setImagePath({});
  manager->serverInfo().checkServerForAdditionalInfo(record, true);
  ASSERT_TRUE(delegate.waitFor("detailsFailed"));
  EXPECT_EQ(record->capabilities()->marketSegment(), kMarketSegmentUnknown);
  EXPECT_TRUE(record->imagePath().endsWith("DefaultGraphics_Unknown.png"));
}

TEST_F(DeviceManagerTest, DeviceImagesMustBeSafePicturesOfBoundedSize) {
  writeFixtureFile(QStringLiteral("images/ok.png"), pngBytes());
  writeFixtureFile(QStringLiteral("images/photo.jpg"), QByteArray("\xFF\xD8\xFF\xE0 jpeg", 10));
  writeFixtureFile(QStringLiteral("images/big.png"), pngBytes(DeviceImageDownload::kMaxDeviceImageBytes + 1));
  writeFixtureFile(QStringLiteral("images/page.png"), "<html>not a picture</html>");

  Error error;
  const auto ok = DeviceImageDownload::fetch(simulator->url("/files/images/ok.png"), &error);
  ASSERT_TRUE(ok) << error.localizedDescription().toStdString();
  EXPECT_EQ(ok->extension, QStringLiteral("png"));
  EXPECT_EQ(DeviceImageDownload::fetch(simulator->url("/files/images/photo.jpg"))->extension, QStringLiteral("jpg"));
  struct Refused {
    QUrl url;
    qint64 code;
  };
  const Refused refused[] = {
      {simulator->url("/files/images/big.png"), kVastelImageTooLargeError},
      {simulator->url("/files/images/page.png"), kVastelImageTypeError},
      {QUrl("http://static.dodoze.com/devices/ok.png"), kVastelRequestRefusedError},
      {QUrl("file:///etc/passwd"), kVastelRequestRefusedError},
      {simulator->url("/files/images/missing.png"), kHttpStatusNotFound},
  };
  for (const Refused& r : refused) {
    Error refusal;
    const auto image = DeviceImageDownload::fetch(r.url, &refusal);
    ASSERT_FALSE(image) << r.url.toString().toStdString();
    EXPECT_EQ(refusal.code(), r.code) << r.url.toString().toStdString();
  }
  for (const char* url : {"https://static.dodoze.com/a.png", "http://127.0.0.1:9/a.png", "http://localhost/a.png",
                          "http://[::1]/a.png"}) {
    EXPECT_TRUE(DeviceImageDownload::isAcceptableAddress(QUrl(url))) << url;
  }
  for (const char* url : {"http://10.0.0.1/a.png", "ftp://127.0.0.1/a.png", "http:///a.png"}) {
    EXPECT_FALSE(DeviceImageDownload::isAcceptableAddress(QUrl(url))) << url;
  }
}

// A server answer that comes after the new device's full record was made (and kept for the add)
// still reaches the added device.
TEST_F(DeviceManagerTest, ServerAnswersThatArriveBeforeTheAddAreKeptByTheAddedDevice) {
  writeDeviceInfo(QJsonObject{});  // the servers answer late, below
  startManager();
  mount();
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  const XMLDevicePtr full = manager->actions().getFullDevice(kUnit);
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(full->capabilities().has_value());
  EXPECT_TRUE(manager->settings().setCapabilitiesWithMarketSegment(kMarketSegmentFitness, false, kUnit, true));
  EXPECT_TRUE(manager->settings().setSerialNumber(QStringLiteral("3YX099999"), kUnit, true));
  const XMLDevicePtr added = manager->actions().addDevice(kUnit);
  ASSERT_NE(added, nullptr);
  ASSERT_TRUE(added->capabilities().has_value());
  EXPECT_EQ(added->capabilities()->marketSegment(), kMarketSegmentFitness);
  EXPECT_EQ(manager->getManagedDevice(kUnit)->serialNumber(), QStringLiteral("3YX099999"));
}

TEST_F(DeviceManagerTest, SettersFindTheirRecordAndNotifyAsAsked) {
  writeDeviceInfo(QJsonObject{});  // the servers know nothing of the device
  startManager();
  mount();
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  // Server information goes to a new device; the user's settings do not.
  EXPECT_TRUE(manager->settings().setSerialNumber(QStringLiteral("N1"), kUnit, true));
  EXPECT_TRUE(delegate.has("newUpdated", kDeviceUpdateSerialNumber));
  EXPECT_EQ(manager->getUnmanagedDevice(kUnit)->serialNumber(), QStringLiteral("N1"));
  EXPECT_FALSE(manager->settings().setAutoBackupEnabled(true, kUnit));
  EXPECT_FALSE(manager->settings().setFaqUrl(QStringLiteral("x"), 12345, true));

  ASSERT_NE(manager->actions().addDevice(kUnit), nullptr);
  const XMLDevicePtr record = manager->getManagedDevice(kUnit);
  struct Case {
    const char* what;
    std::function<bool()> set;
    qint32 reason;  // -1: no notification
  };
  const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  const QList<Case> cases = {
      {"auto backup", [&] { return manager->settings().setAutoBackupEnabled(true, kUnit); }, kDeviceUpdateAutoBackup},
      {"delete fitness files quietly",
       [&] { return manager->settings().setDeleteFitnessFilesAfterTransfer(true, kUnit, false); }, -1},
      {"low battery seen", [&] { return manager->settings().setHasSeenLowBatteryAlert(true, kUnit); }, -1},
      {"oauth prompt", [&] { return manager->settings().setHasIgnoredOAuthNoKinexaAccountPrompt(true, kUnit); },
       kDeviceOAuthPromptForKinexaAccount},
      {"expiration", [&] { return manager->settings().setUnitDisplayInfoExpiration(when, kUnit); },
       kDeviceUpdateDisplayInfoExpiration},
      {"last sync", [&] { return manager->settings().setLastKinexaSync(when, kUnit); }, kDeviceUpdateLastKinexaSync},
      {"firmware check", [&] { return manager->settings().setLastFirmwareUpdateCheck(when, kUnit); }, -1},
      {"pending order", [&] { return manager->settings().setPendingWlcOrderId(QStringLiteral("W1"), kUnit); }, -1},
      {"capabilities",
       [&] { return manager->settings().setCapabilitiesWithMarketSegment(kMarketSegmentGolf, true, kUnit, true); },
       kDeviceCapabilities},
  };
  for (const Case& c : cases) {
    delegate.clear();
    EXPECT_TRUE(c.set()) << c.what;
    const auto updates = delegate.named("updated");
    if (c.reason < 0) {
      EXPECT_TRUE(updates.isEmpty()) << c.what;
    } else {
      ASSERT_EQ(updates.size(), 1) << c.what;
      EXPECT_EQ(updates.first().value, c.reason) << c.what;
      EXPECT_TRUE(updates.first().onMain) << c.what;
    }
  }
  EXPECT_DOUBLE_EQ(record->lastKinexaSyncDate(), 1700000000.0);
  EXPECT_EQ(record->capabilities(), Capabilities(kMarketSegmentGolf, true, kMountTypeMassStorage));
  // Every value is on disk at once.
  const QVariantMap stored =
      platform::PropertyList::readDictionaryOrEmpty(DeviceUtilities::pathToAdditionalInfo(kUnit));
  EXPECT_EQ(stored.value(kDevicePendingWlcOrderId).toString(), QStringLiteral("W1"));
  EXPECT_TRUE(stored.value(kDeviceDeleteFitnessFiles).toBool());
  EXPECT_EQ(stored.value(kDeviceMarketSegment).toInt(), kMarketSegmentGolf);

  // An empty name takes the model's, made unique.
  EXPECT_TRUE(manager->settings().setFriendlyName(QString(), kUnit));
  EXPECT_EQ(record->name(), sample_device::kModel);
  EXPECT_EQ(DeviceEvents::getFriendlyDeviceUpdateReason(22), QStringLiteral("Unknown value:22"));
  EXPECT_EQ(DeviceEvents::getFriendlyDeviceUpdateReason(28), QStringLiteral("Unknown value:28"));
  EXPECT_EQ(DeviceEvents::getFriendlyDeviceUpdateReason(16), QStringLiteral("DeviceUpdateHistoricalTransferRate"));
  EXPECT_TRUE(manager->shouldRemountDevice(kUnit));
  EXPECT_FALSE(manager->shouldRemountDevice(12345));
  manager->setRemountDodozeModeToMassStorage(true);
  EXPECT_TRUE(manager->shouldRemountDevice(12345));
}

// A delegate that does something of its own when the stick changes.
class ActingDelegate : public DeviceManagerDelegate {
 public:
  std::function<void()> action;
  std::atomic<int> calls{0};
  void antStickConnectionChanged(bool) override {
    ++calls;
    if (action) action();
  }
};

TEST_F(DeviceManagerTest, DelegatesAreCalledFromASnapshotAndRemovedForGood) {
  startManager();
  ActingDelegate first, second, third;
  manager->addDeviceManagerDelegate(&first);
  manager->addDeviceManagerDelegate(&second);
  manager->addDeviceManagerDelegate(&first);  // once only
  // The first one, called first, removes the second and adds a third.
  first.action = [&] {
    manager->removeDeviceManagerDelegate(&second);
    manager->addDeviceManagerDelegate(&third);
  };
  manager->events().onAntStickConnectionChanged(true);
  EXPECT_EQ(first.calls.load(), 1);
  EXPECT_EQ(second.calls.load(), 0);
  EXPECT_EQ(third.calls.load(), 0);
  first.action = nullptr;
  manager->events().onAntStickConnectionChanged(false);
  EXPECT_EQ(third.calls.load(), 1);
  EXPECT_EQ(second.calls.load(), 0);

  // A removal from another thread waits for the call under way: the call ends only once the
  // remover is held up (asleep inside the removal) or back from it.
  std::atomic<bool> removing{false}, removed{false}, callDone{false}, removedAfterCall{false};
  std::atomic<pid_t> removerThread{0};
  third.action = [&] {
    while (!removing) std::this_thread::yield();
    ostrel::test::waitUntilAsleep(removerThread, [&] { return removed.load(); });
    callDone = true;
  };
  std::thread remover([&] {
    removerThread = gettid();
    while (third.calls.load() < 2) std::this_thread::yield();
    removing = true;
    manager->removeDeviceManagerDelegate(&third);
    removedAfterCall = callDone.load();
    removed = true;
  });
  manager->events().onAntStickConnectionChanged(true);
  remover.join();
  EXPECT_TRUE(removedAfterCall);
  manager->removeDeviceManagerDelegate(&first);
  manager->events().onAntStickConnectionChanged(true);
  EXPECT_EQ(third.calls.load(), 2);
  EXPECT_EQ(first.calls.load(), 3);
}

}  // namespace

namespace {

using namespace devmgrtest;
constexpr quint32 kSample = sample_device::kUnitId;

// Tells what the network-device question brought back.
class NetworkDelegate : public DeviceManagerDelegate {
 public:
  void getNetworkDeviceInfosFromServerComplete(quint32 unitID, const QList<NetworkDeviceInfo>& devices) override {
    QMutexLocker lock(&mutex);
    answers.append({unitID, devices});
  }
  QList<QPair<quint32, QList<NetworkDeviceInfo>>> all() {
    QMutexLocker lock(&mutex);
    return answers;
  }
  QMutex mutex;
  QList<QPair<quint32, QList<NetworkDeviceInfo>>> answers;
};

int receivedRequests(const ostrel::test::Simulator& simulator, const QString& path) {
  httplib::Client client("127.0.0.1", simulator.port());
  const auto res = client.Get("/_sim/requests");
  int count = 0;
  if (!res) return -1;
  for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array()) {
    if (v.toObject().value("path").toString() == path) ++count;
  }
  return count;
}

class DeviceManagerLookups : public ManagerFixture {};

TEST_F(DeviceManagerLookups, NetworkDevicesAreAskedOnceAndThenCached) {
  writeFixtureFile(QStringLiteral("images/net.png"), QByteArray("\x89PNG\r\n\x1a\nnet", 11));
  writeDeviceInfo(QJsonObject{{"UnitId", 555},
                              {"DeviceModel", "Chartplotter 9"},
                              {"GraphicUrl", simulator->url("/files/images/net.png").toString()}});
  startManager();
  NetworkDelegate network;
  manager->addDeviceManagerDelegate(&network);
  manager->serverInfo().getNetworkDeviceInfosFromServer(7, {});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return network.all().size() == 1; }));
  EXPECT_EQ(network.all().first().first, 7u);
  EXPECT_TRUE(network.all().first().second.isEmpty());

  const QString path = QStringLiteral("/Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo");
  const int before = receivedRequests(*simulator, path);
  manager->serverInfo().getNetworkDeviceInfosFromServer(7, {555});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return network.all().size() == 2; }));
  ASSERT_EQ(network.all()[1].second.size(), 1);
  const NetworkDeviceInfo info = network.all()[1].second.first();
  EXPECT_EQ(info.model(), QStringLiteral("Chartplotter 9"));
  EXPECT_EQ(info.imageData(), QByteArray("\x89PNG\r\n\x1a\nnet", 11));
  EXPECT_EQ(receivedRequests(*simulator, path), before + 1);

  manager->serverInfo().getNetworkDeviceInfosFromServer(8, {555});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return network.all().size() == 3; }));
  EXPECT_EQ(network.all()[2].second, QList<NetworkDeviceInfo>({info}));
  EXPECT_EQ(receivedRequests(*simulator, path), before + 1);  // from the cache
  manager->removeDeviceManagerDelegate(&network);
}

TEST_F(DeviceManagerLookups, FilesOfDataTypesOnTheDevice) {
  startManager();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  ostrel::test::writeFile(volume + "/Dodoze/Activity/RUN1.FIT", "1");
  ostrel::test::writeFile(volume + "/Dodoze/Activity/run2.fit", "2");
  ostrel::test::writeFile(volume + "/Dodoze/Activity/run3.txt", "3");
  ostrel::test::writeFile(volume + "/Dodoze/Activity/walk.fit", "4");
  ostrel::test::writeFile(volume + "/Dodoze/Activity/Deeper/run4.fit", "5");
  const QList<DeviceDataType> types = {entry("Dodoze/Missing", "", "fit", kTransferDirectionOutput),
                                       entry("Dodoze/Activity", "run", "fit", kTransferDirectionOutput)};
  Error error;
  const auto files = getInternalFilesMatchingDataTypes(*DeviceIO::sharedInstance().agentFor(record->mountPoint()),
                                                       types, record->unitID(), &error);
  ASSERT_TRUE(files.has_value());
  QStringList sorted = *files;
  sorted.sort();
  EXPECT_EQ(sorted, QStringList({"Dodoze/Activity/RUN1.FIT", "Dodoze/Activity/run2.fit"}));
  EXPECT_TRUE(error.domain().isEmpty());
}

TEST_F(DeviceManagerLookups, ProxyFoldersOfAntDevices) {
  startManager();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  const QString proxy = NonVol::kessetAppDevicePath() + "/" + QString::number(kSample);
  manager->actions().updateKessetProxyDevice(kSample);
  EXPECT_FALSE(QFileInfo::exists(proxy));  // a volume has no proxy folder

  record->setCapabilities(Capabilities(kMarketSegmentFitness, false, kMountTypeAntFS));
  ostrel::test::writeFile(proxy + "/NewFiles/course.fit", "c");
  ostrel::test::writeFile(proxy + "/NewFiles/.DS_Store", "d");
  const QDateTime old = QDateTime::currentDateTime().addDays(-3);
  for (const char* name : {"/NewFiles/course.fit", "/NewFiles/.DS_Store"}) {
    QFile file(proxy + name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  manager->actions().updateKessetProxyDevice(kSample);
  EXPECT_EQ(ostrel::test::readFile(proxy + "/DodozeDevice.xml"), sample_device::descriptionXml());
  EXPECT_GT(QFileInfo(proxy + "/NewFiles/course.fit").lastModified(), old.addSecs(60));
  EXPECT_LT(QFileInfo(proxy + "/NewFiles/.DS_Store").lastModified(), old.addSecs(60));
}

TEST_F(DeviceManagerLookups, DescriptionRepairFallsBackToTheDeviceAsRead) {
  startManager();
  mount();
  ASSERT_TRUE(delegate.waitFor("newConnected"));
  const MountPointPtr mountPoint = manager->getUnmanagedDevice(kSample)->mountPoint();
  const QString path = QStringLiteral("/Devices/Quellin/RepairDeviceXml");

  // Devices outside the repair families are not sent.
  Error error;
  ASSERT_NE(manager->loadDeviceAtMountPoint(mountPoint, kMarketSegmentFitness, false, &error), nullptr);
  EXPECT_EQ(receivedRequests(*simulator, path), 0);

  // Automotive OEM families are: a repaired description replaces the one read...
  const DodozeDevicePtr repaired = manager->loadDeviceAtMountPoint(mountPoint, kMarketSegmentToyota, false, &error);
  ASSERT_NE(repaired, nullptr);
  EXPECT_EQ(receivedRequests(*simulator, path), 1);
  EXPECT_EQ(repaired->unitID(), kSample);
  // ...and an answer that is not a description leaves the device as read.
  httplib::Client control("127.0.0.1", simulator->port());
  ASSERT_TRUE(control.Post(
      "/_sim/script",
      R"({"method":"POST","path":"/Devices/Quellin/RepairDeviceXml","status":200,"body":"{\"Content\":\"<Device\"}"})",
      "application/json"));
  const DodozeDevicePtr asRead = manager->loadDeviceAtMountPoint(mountPoint, kMarketSegmentToyota, false, &error);
  ASSERT_NE(asRead, nullptr);
  EXPECT_EQ(receivedRequests(*simulator, path), 2);
  EXPECT_EQ(asRead->dodozeDeviceXML(), QString::fromUtf8(sample_device::descriptionXml()));
  // A mount point with nothing to read fails with the detector's error.
  EXPECT_EQ(
      manager->loadDeviceAtMountPoint(MassStorageMountPoint::create(QUrl::fromLocalFile(volumes.makeVolume("NONE"))),
                                      kMarketSegmentToyota, false, &error),
      nullptr);
}

// A device whose market segment does not say it syncs with the fitness service: the device
// manager asks the fitness service about its part number (signed with the support token) and
// records the answer.
TEST_F(DeviceManagerLookups, kinexaSupportOfANewDeviceComesFromTheFitnessService) {
  writeFixtureFile(
      QStringLiteral("web/oauth.json"),
      ostrel::test::readFile(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures/web/oauth.json")));
  writeFixtureFile(QStringLiteral("web/fitness/supported-parts.json"),
                   "[\"" + sample_device::kPartNumber.toUtf8() + "\"]");
  writeDeviceInfo(QJsonObject{{"UnitId", qint64(kSample)}, {"SegmentType", "Marine"}, {"DeviceModel", "Forelan 245"}});
  startManager();
  const XMLDevicePtr record = mountAndAdd();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return record->isSupportedByKinexa(); }));
  EXPECT_EQ(receivedRequests(*simulator, QStringLiteral("/device-service/deviceregistration/device/support/") +
                                             sample_device::kPartNumber),
            1);
}

}  // namespace
