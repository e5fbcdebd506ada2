// The SD-card manager over the real IPC connection: a card volume mounted in a test mount table
// is recorded once the simulator answered its display information and the client is told, and
// told again when it goes; a card the web service does not answer for stays unknown; a card
// mounted before start is recorded; the navigator's card is found by the navigator's unit id;
// the card of the simulated MTP watch answers at its SD storage; registration and the update and
// reinstall requests reach the client.

#include "DeviceLib/Detection/UpdatableSdCardDetector.h"
#include "DeviceLib/tests/DeviceTestSupport.h"
#include "MtpWatch.h"
#include "core/IPC/SharedRecords.h"
#include "service/pellamService/operations/map/tests/RuleTestSupport.h"
#include "service/pellamService/sdcards/SdCardCallsAdapter.h"
#include "service/pellamService/services/tests/IpcClientTest.h"
#include "tools/devices/SampleNavigator.h"
#include "tools/devices/SampleSdCard.h"

#include <QDir>

namespace {

using servicetest::Recorder;

const QString kGuid = QStringLiteral("C0FFEE00-0000-0000-0000-0000000000CD");

struct Listener : IPCClientListener {
  Recorder<DodozeUpdatableSdCard> connected;
  Recorder<DodozeUpdatableSdCard> disconnected;
  Recorder<bool> registered;
  Recorder<SdCardUpdateResponse> updates;
  Recorder<SdCardUpdateResponse> reinstalls;
  void updatableSdCardConnected(const DodozeUpdatableSdCard& card) override { connected.add(card); }
  void updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) override { disconnected.add(card); }
  void updatableSdCardRegistered(bool success) override { registered.add(success); }
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override { updates.add(response); }
  void dodozeSdCardReinstallAvailable(const SdCardUpdateResponse& response) override { reinstalls.add(response); }
};

// What the client reads of a card by its id.
struct ClientView {
  std::optional<DodozeUpdatableSdCard> card;
  QList<DodozeUpdatableSdCard> all;
  quint64 capacity = 0;
  quint64 freeSpace = 0;
  bool oldMapExists = false;
  qint64 oldMapSize = 0;
  bool missingExists = true;
};

class SdCardManagerTest : public servicetest::IpcClientTest {
 protected:
  void SetUp() override {
    servicetest::IpcClientTest::SetUp();
    registerSharedRecordClasses();
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    manager = DodozeSdCardManager::create();
    DodozeSdCardManager::install(manager);
    events = std::make_unique<ClientCardEvents>(proxy);
    manager->addDeviceManagerDelegate(events.get());
    ipc::ServiceAreas areas;
    areas.sdCard = std::make_shared<SdCardCallsAdapter>(manager, proxy);
    startServer(std::move(areas), listener);
  }
  void TearDown() override {
    detector.reset();
    workspace->stopWatching();
    manager->removeDeviceManagerDelegate(events.get());
    servicetest::IpcClientTest::TearDown();
    DodozeSdCardManager::install(nullptr);
  }
  // Card volumes reach the manager as the service's detection hands them on.
  void startDetector() {
    detector = UpdatableSdCardDetector::create(workspace);
    detector->setHandler([](const DodozeMountedSdCard& card, bool connected) {
      if (connected) SdCardManagerHooks::shared()->sdCardConnected(card);
      else SdCardManagerHooks::shared()->sdCardDisconnected(card);
    });
    workspace->startWatching();
  }
  QString cardVolume(const QString& name, const QByteArray& bytes = sample_sdcard::cardBytes()) {
    const QString path = volumes.makeVolume(name);
    EXPECT_TRUE(sample_sdcard::writeCardFolder(path, bytes));
    return path;
  }
  ClientView view(const QString& id = sample_sdcard::kUniqueCardId) {
    ClientView v;
    onClientThread([&] {
      v.card = client->getUpdatableSdCardWithUniqueCardId(id);
      v.all = client->getUpdatableSdCards();
      v.capacity = client->getUpdatableSdCardCapacity(id);
      v.freeSpace = client->getUpdatableSdCardFreeSpace(id);
      v.oldMapExists = client->fileExists(sample_sdcard::kOldMapPath, id);
      v.oldMapSize = client->fileSizeOfFile(sample_sdcard::kOldMapPath, id);
      v.missingExists = client->fileExists(QStringLiteral("Dodoze/none.img"), id);
    });
    return v;
  }
  void expectUnknown(const ClientView& v) {
    EXPECT_FALSE(v.card);
    EXPECT_TRUE(v.all.isEmpty());
    EXPECT_EQ(v.capacity, 0u);
    EXPECT_EQ(v.freeSpace, 0u);
    EXPECT_FALSE(v.oldMapExists);
    EXPECT_EQ(v.oldMapSize, 0);
  }

  // The client proxy as the manager's delegate, as the service wires it.
  class ClientCardEvents : public DeviceManagerDelegate {
   public:
    explicit ClientCardEvents(std::shared_ptr<ClientProxy> proxy) : mProxy(std::move(proxy)) {}
    void updatableSdCardConnected(const std::shared_ptr<SdCardRecord>& card) override {
      if (auto c = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card)) mProxy->updatableSdCardConnected(c->card());
    }
    void updatableSdCardDisconnected(const std::shared_ptr<SdCardRecord>& card) override {
      if (auto c = std::dynamic_pointer_cast<UpdatableSdCardRecord>(card)) {
        mProxy->updatableSdCardDisconnected(c->card());
      }
    }

   private:
    std::shared_ptr<ClientProxy> mProxy;
  };

  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<UpdatableSdCardDetector> detector;
  std::shared_ptr<DodozeSdCardManager> manager;
  std::unique_ptr<ClientCardEvents> events;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(SdCardManagerTest, AMountedCardIsRecordedAfterItsDisplayInfoAndGoesWhenUnmounted) {
  startDetector();
  const QString volume = cardVolume(QStringLiteral("CARD"));
  volumes.mount(volume);
  ASSERT_TRUE(listener->connected.waitFor(1));
  const DodozeUpdatableSdCard told = listener->connected.values().first();
  EXPECT_EQ(told.uniqueCardId(), sample_sdcard::kUniqueCardId);
  EXPECT_EQ(told.displayName(), sample_sdcard::kDisplayName);
  EXPECT_EQ(told.sdCardDictKey(), QDir::cleanPath(volume) + QStringLiteral("/DodozeDevice.bin"));
  EXPECT_EQ(told.sdCardBytes(), sample_sdcard::cardBytes());
  EXPECT_EQ(lastRequest().path, QStringLiteral("/api/maps/sdcard/displayinfo"));

  const ClientView v = view();
  ASSERT_TRUE(v.card);
  EXPECT_EQ(*v.card, told);
  EXPECT_EQ(v.all.size(), 1);
  EXPECT_GT(v.capacity, 0u);
  EXPECT_GT(v.freeSpace, 0u);
  EXPECT_LE(v.freeSpace, v.capacity);
  EXPECT_TRUE(v.oldMapExists);
  EXPECT_EQ(v.oldMapSize, sample_sdcard::kOldMapSize);
  EXPECT_FALSE(v.missingExists);
  // Paths leaving the card are refused by the facade.
  bool outside = true;
  onClientThread(
      [&] { outside = client->fileExists(QStringLiteral("../CARD/DodozeDevice.bin"), told.uniqueCardId()); });
  EXPECT_FALSE(outside);

  volumes.unmount(volume);
  ASSERT_TRUE(listener->disconnected.waitFor(1));
  EXPECT_EQ(listener->disconnected.values().first(), told);
  expectUnknown(view());
}

TEST_F(SdCardManagerTest, ACardWithoutDisplayInformationStaysUnknown) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;  // 0: the simulator's own answer
    QByteArray body;
    const char* logged;
  };
  const Case cases[] = {
      {"the web service fails", sample_sdcard::cardBytes(), 500, {}, "no display information for the card"},
      {"an unknown card", sample_sdcard::unknownCardBytes(), 0, {}, "no display information for the card"},
      {"no card id in the answer", sample_sdcard::cardBytes(), 200, R"({"displayName":"Nameless"})",
       "names no card id"},
  };
  startDetector();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maptest::LogCapture log;
    if (c.status) script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/displayinfo"), c.status, c.body);
    const QString volume = cardVolume(QStringLiteral("CARD%1").arg(++n), c.bytes);
    volumes.mount(volume);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return log.lines().join('\n').contains(QLatin1String(c.logged)); },
                                        std::chrono::seconds(20)));
    expectUnknown(view());
    EXPECT_EQ(listener->connected.size(), 0);
    // Requests about it send nothing.
    const auto before = received().size();
    bool updates = true;
    onClientThread([&] { updates = client->checkUpdatesForDodozeSdCard(sample_sdcard::kUniqueCardId, kGuid); });
    EXPECT_FALSE(updates);
    EXPECT_EQ(received().size(), before);
    // Its card file never reaches the log.
    EXPECT_FALSE(log.lines().join('\n').contains(QString::fromLatin1(c.bytes.toBase64())));
    volumes.unmount(volume);
  }
}

TEST_F(SdCardManagerTest, ACardMountedBeforeStartIsRecorded) {
  volumes.mount(cardVolume(QStringLiteral("EARLY")));
  startDetector();
  manager->loadConnectedSdCards(detector->getConnectedDodozeSdCards());
  ASSERT_TRUE(listener->connected.waitFor(1));
  EXPECT_EQ(listener->connected.values().first().uniqueCardId(), sample_sdcard::kUniqueCardId);
  EXPECT_TRUE(view().card);
}

TEST_F(SdCardManagerTest, TheNavigatorsCardIsFoundByItsUnitId) {
  startDetector();
  const QString volume = cardVolume(QStringLiteral("NAVCARD"));
  // The device manager names the card volume of the navigator's slot; nothing is asked yet.
  manager->setSdCardParent(sample_navigator::kUnitId, QString());
  manager->setSdCardParent(sample_navigator::kUnitId, volume);
  std::optional<DodozeUpdatableSdCard> before;
  onClientThread([&] { before = client->getUpdatableSdCardWithParentId(sample_navigator::kUnitId); });
  EXPECT_FALSE(before);
  volumes.mount(volume);
  ASSERT_TRUE(listener->connected.waitFor(1));
  std::optional<DodozeUpdatableSdCard> byParent;
  std::optional<DodozeUpdatableSdCard> other;
  onClientThread([&] {
    byParent = client->getUpdatableSdCardWithParentId(sample_navigator::kUnitId);
    other = client->getUpdatableSdCardWithParentId(sample_navigator::kUnitId + 1);
  });
  ASSERT_TRUE(byParent);
  EXPECT_EQ(byParent->uniqueCardId(), sample_sdcard::kUniqueCardId);
  EXPECT_FALSE(other);
}

TEST_F(SdCardManagerTest, TheCardOfAnMtpWatchAnswersAtItsSdStorage) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/watch");
  mtp_watch::MtpWatch watch(ostrel::test::sourceDir(), folder, [&](usbsim::SimMtpDeviceData&) {
    ostrel::test::writeFile(folder + QStringLiteral("/storages/card/DodozeDevice.bin"), sample_sdcard::cardBytes());
  });
  manager->handleUpdatableSdCard(watch.mountPoint(), mtp_watch::kUnitId);
  ASSERT_TRUE(listener->connected.waitFor(1));
  const DodozeUpdatableSdCard told = listener->connected.values().first();
  EXPECT_EQ(told.sdCardDictKey(), mtp_watch::kSerial + QStringLiteral("/DodozeDevice.bin"));
  EXPECT_EQ(told.mountType(), kMountTypeMTP);
  bool readme = false;
  bool internalFile = true;
  quint64 capacity = 0;
  std::optional<DodozeUpdatableSdCard> byParent;
  onClientThread([&] {
    readme = client->fileExists(QStringLiteral("Dodoze/Readme.txt"), told.uniqueCardId());
    internalFile = client->fileExists(QStringLiteral("Music/none.mp3"), told.uniqueCardId());
    capacity = client->getUpdatableSdCardCapacity(told.uniqueCardId());
    byParent = client->getUpdatableSdCardWithParentId(mtp_watch::kUnitId);
  });
  EXPECT_TRUE(readme);
  EXPECT_FALSE(internalFile);
  EXPECT_GT(capacity, 0u);
  ASSERT_TRUE(byParent);
  EXPECT_EQ(*byParent, told);

  manager->handleMtpDisconnect(mtp_watch::kUnitId);
  ASSERT_TRUE(listener->disconnected.waitFor(1));
  EXPECT_EQ(listener->disconnected.values().first(), told);
  EXPECT_FALSE(manager->getUpdatableSdCardWithParentId(mtp_watch::kUnitId));
  // A second disconnect tells nobody.
  manager->handleMtpDisconnect(mtp_watch::kUnitId);
}

TEST_F(SdCardManagerTest, RegistrationUpdatesAndReinstallsReachTheClient) {
  startDetector();
  volumes.mount(cardVolume(QStringLiteral("CARD")));
  ASSERT_TRUE(listener->connected.waitFor(1));
  const QString id = sample_sdcard::kUniqueCardId;

  onClientThread([&] { client->registerUpdatableSdCard(id, kGuid); });
  ASSERT_TRUE(listener->registered.waitFor(1));
  script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/register"), 204);
  onClientThread([&] { client->registerUpdatableSdCard(id, kGuid); });
  ASSERT_TRUE(listener->registered.waitFor(2));
  script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/register"), 500);
  onClientThread([&] { client->registerUpdatableSdCard(id, kGuid); });
  ASSERT_TRUE(listener->registered.waitFor(3));
  EXPECT_EQ(listener->registered.values(), (QList<bool>{true, true, false}));

  bool updates = false;
  bool reinstalls = false;
  onClientThread([&] {
    updates = client->checkUpdatesForDodozeSdCard(id, kGuid);
    reinstalls = client->checkReinstallForDodozeSdCard(id);
  });
  EXPECT_TRUE(updates);
  EXPECT_TRUE(reinstalls);
  ASSERT_TRUE(listener->updates.waitFor(1));
  ASSERT_TRUE(listener->reinstalls.waitFor(1));
  EXPECT_EQ(listener->updates.values().first().uniqueCardId(), id);
  ASSERT_TRUE(listener->updates.values().first().maps());
  ASSERT_TRUE(listener->reinstalls.values().first().maps());
  EXPECT_TRUE(listener->reinstalls.values().first().maps()->first().isReinstall());
  // The account's update names its customer; without one the member is left out.
  bool sawCustomer = false;
  for (const auto& sent : received()) {
    if (sent.path == QLatin1String("/api/maps/sdcard/update")) sawCustomer = sent.json().value("CustomerGuid") == kGuid;
  }
  EXPECT_TRUE(sawCustomer);
  onClientThread([&] { client->checkUpdatesForDodozeSdCard(id, QString()); });
  ASSERT_TRUE(listener->updates.waitFor(2));
  EXPECT_FALSE(lastRequest().json().contains("CustomerGuid"));

  // A failed request still answers the client, with the empty answer.
  script(QStringLiteral("POST"), QStringLiteral("/api/maps/sdcard/update"), 500);
  onClientThread([&] { client->checkUpdatesForDodozeSdCard(id, kGuid); });
  ASSERT_TRUE(listener->updates.waitFor(3));
  EXPECT_FALSE(listener->updates.values().at(2).maps());
  EXPECT_TRUE(listener->updates.values().at(2).uniqueCardId().isEmpty());
}

}  // namespace
