// A watch app's install meets a download sync: both take the app's message from the device's
// queue before either has written it (the sync started when the watch is attached, and the
// install the user started meanwhile). On a copy of the sample Wi-Fi watch, against the
// simulated fitness service and app store, in one device queue of the operation engine, with the
// real watch-app settings operations: the app lands on the watch once, both operations end well,
// the install names the file the app is in, and the message is acknowledged once.

#include "core/oauth/OAuthUtil.h"
#include "platform/PoolWait.h"
#include "service/pellamService/operations/OperationQueue.h"
#include "service/pellamService/operations/store/ZantrioAppOperations.h"
#include "service/pellamService/operations/sync/QueuedMessageDeliveries.h"
#include "service/pellamService/operations/sync/SyncDownloadOperation.h"
#include "service/pellamService/operations/sync/tests/SyncUploadTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <condition_variable>

namespace {

// The store's app that the message queues (one the store lists for every watch).
const QString kAppId = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
constexpr qint64 kMessageId = 9001;

// Holds every write to the device until it is let go; passes everything else to the real agent.
class HeldWrites {
 public:
  void letGo() {
    {
      std::lock_guard lock(mMutex);
      mHeld = false;
    }
    mChanged.notify_all();
  }
  void waitUntilLetGo() {
    const platform::PoolWait poolWait;
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return !mHeld; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mHeld = true;
};

class HeldAgent : public synctest::FailingAgent {
 public:
  HeldAgent(DeviceAgentPtr real, HeldWrites& held) : FailingAgent(real, {}), mReal(std::move(real)), mHeld(held) {}
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    mHeld.waitUntilLetGo();
    return FailingAgent::transferFiles(objects, progress, error);
  }
  quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) override {
    return mReal->freeSpaceOfStorageLocation(location, error);
  }

 private:
  DeviceAgentPtr mReal;
  HeldWrites& mHeld;
};

class SyncMeetsAppInstallTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    volume = QDir(home.path()).filePath(QStringLiteral("FORELAN965"));
    ASSERT_TRUE(ostrel::test::copyFolder(
        ostrel::test::sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kWifiFolderName, volume));
    device = synctest::deviceOnVolume(volume);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->supportsZantrioApps());
    QDir(NonVol::deviceCachePath(device->unitID())).removeRecursively();
    signInDevice(device->unitID());
    oauth = *OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), nullptr);

    environment.agents = [this](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<HeldAgent>(DeviceIO::sharedInstance().agentFor(mp), held);
    };
    environment.readAppSettings = [](const std::shared_ptr<XMLDevice>& d) {
      return std::make_shared<ReadAppSettingsOperation>(d, DeviceFileServices{},
                                                        DeviceFileOperation::Presence::AsCreated);
    };
    environment.writeAppSettings = [](const std::shared_ptr<XMLDevice>& d, const WriteAppSettingsRequest& request,
                                      const ReadAppSettingsResponse& current) {
      auto write = std::make_shared<WriteAppSettingsOperation>(d, DeviceFileServices{}, request,
                                                               DeviceFileOperation::Presence::AsCreated);
      write->setCurrentZantrioAppSettings(current);
      return write;
    };

    post("/_sim/sync/queue-reset", {});
    post("/_sim/sync/files/APP.PRG", appFile);
    const QJsonObject details{
        {"id", kAppId},
        {"type", "application"},
        {"appSize", qint64(appFile.size())},
        {"version", 3},
        {"md5", QString::fromLatin1(QCryptographicHash::hash(appFile, QCryptographicHash::Md5).toHex())}};
    const QJsonArray queue{QJsonObject{{"messageId", kMessageId},
                                       {"messageType", "zantrioapp"},
                                       {"messageStatus", "queued"},
                                       {"deviceId", qint64(device->unitID())},
                                       {"deviceXmlDataType", "ZantrioWatchApps"},
                                       {"metaData", QJsonObject{{"fileType", "PRG"},
                                                                {"absolute", false},
                                                                {"messageUrl", "download-service/files/APP.PRG"},
                                                                {"messageName", "Trail Timer 2"},
                                                                {"appDetails", details}}}}};
    post("/_sim/sync/queue/" + std::to_string(device->unitID()), QJsonDocument(queue).toJson());
    appsBefore = apps();
  }
  void TearDown() override {
    held.letGo();
    webtest::SimulatorTest::TearDown();
  }

  void post(const std::string& path, const QByteArray& body) const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Post(path, body.toStdString(), "application/octet-stream");
    ASSERT_TRUE(res && res->status == 204) << path;
  }
  // How many requests of the method to the path the simulator has answered.
  int answered(const QString& method, const QString& path) const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/sync/queue-log");
    int n = 0;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res ? res->body : "")).array()) {
      const QJsonObject o = v.toObject();
      n += o.contains("end") && o.value("method").toString() == method && o.value("path").toString() == path ? 1 : 0;
    }
    return n;
  }
  QStringList apps() const {
    return QDir(volume + QStringLiteral("/Dodoze/Apps")).entryList({QStringLiteral("*.PRG")}, QDir::Files);
  }

  QTemporaryDir home;
  QString volume;
  XMLDevicePtr device;
  OAuthInfo oauth;
  SyncDownloadEnvironment environment;
  HeldWrites held;
  const QByteArray appFile = QByteArrayLiteral("Trail Timer 2, version 3");
  QStringList appsBefore;
};

// The sync has the device first (it was queued when the watch was attached; a sync queued
// behind an install reads the queue only once it has the device, with auto-update on).
TEST_F(SyncMeetsAppInstallTest, TheAppIsWrittenOnceAndBothEndWell) {
  const auto sync = std::make_shared<SyncDownloadOperation>(device, oauth, environment);
  const auto install = std::make_shared<SyncDownloadOperation>(device, oauth, environment, kAppId);
  const auto queue = OperationQueue::create();
  ASSERT_TRUE(queue->enqueue(sync));
  ASSERT_TRUE(queue->enqueue(install));

  // Both have read the queue, and so both hold the app's message, before either writes it.
  const QString messages = QStringLiteral("/device-service/devicemessage/messages");
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return answered(QStringLiteral("GET"), messages) == 2; },
                                      std::chrono::seconds(60)));
  held.letGo();
  ASSERT_TRUE(
      ostrel::test::waitUntil([&] { return sync->isComplete() && install->isComplete(); }, std::chrono::seconds(60)));

  EXPECT_EQ(sync->progress().phase(), kPhaseSucceeded);
  EXPECT_EQ(install->progress().phase(), kPhaseSucceeded);
  const QStringList after = apps();
  ASSERT_EQ(after.size(), appsBefore.size() + 1) << after.join(' ').toStdString();
  QString added;
  for (const QString& name : after)
    if (!appsBefore.contains(name)) added = name;
  QFile written(volume + QStringLiteral("/Dodoze/Apps/") + added);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), appFile);
  // The install names the file the app is in, whichever of the two wrote it.
  ASSERT_TRUE(install->progress().info().responseAs<QString>());
  EXPECT_EQ(*install->progress().info().responseAs<QString>(), added);
  // and the size of that file, which the page counts as the room the app takes.
  EXPECT_EQ(install->progress().info().appFileSize, quint64(appFile.size()));
  // The app's configuration lists it once.
  const auto read = std::make_shared<ReadAppSettingsOperation>(device, DeviceFileServices{});
  ASSERT_TRUE(queue->enqueue(read));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return read->isComplete(); }, std::chrono::seconds(30)));
  ASSERT_EQ(read->progress().phase(), kPhaseSucceeded);
  const auto settings = read->response();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->orderedAppIds().count(kAppId), 1) << settings->orderedAppIds().join(' ').toStdString();
  // The service was told once that the message arrived.
  const QString received = QStringLiteral("/device-service/devicemessage/message/%1").arg(kMessageId);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return answered(QStringLiteral("POST"), received) >= 1; },
                                      std::chrono::seconds(30)));
  EXPECT_EQ(answered(QStringLiteral("POST"), received), 1);
}

// The record of a queued message as two downloads of it and the reads of the queue see it.
TEST(QueuedMessageDeliveriesTest, TheFirstClaimWritesAndTheOthersTakeItsFile) {
  QueuedMessageDeliveries deliveries;
  const auto first = deliveries.join(7, 9001);
  const auto second = deliveries.join(7, 9001);
  ASSERT_EQ(first, second);
  EXPECT_NE(deliveries.join(7, 9002), first);
  EXPECT_NE(deliveries.join(8, 9001), first);
  // A failed write lets the next claim write; a delivered one names its file to the rest.
  EXPECT_EQ(first->claim(), std::nullopt);
  first->released();
  EXPECT_EQ(second->claim(), std::nullopt);
  second->delivered(QStringLiteral("5A1F3C2B.PRG"));
  EXPECT_EQ(first->claim(), QStringLiteral("5A1F3C2B.PRG"));
  // A name whose file the device no longer holds (it came back without it) is written again.
  const auto onDevice = [](const QString&) { return false; };
  EXPECT_EQ(first->claim(onDevice), std::nullopt);
  first->delivered(QStringLiteral("7B2E4D6A.PRG"));
  EXPECT_EQ(second->claim([](const QString&) { return true; }), QStringLiteral("7B2E4D6A.PRG"));
}

TEST(QueuedMessageDeliveriesTest, AReadBegunBeforeTheDeliveryWasLetGoStillFindsIt) {
  QueuedMessageDeliveries deliveries;
  auto delivering = deliveries.join(7, 9001);
  ASSERT_EQ(delivering->claim(), std::nullopt);
  delivering->delivered(QStringLiteral("5A1F3C2B.PRG"));
  // A read begun while the download held the record (its acknowledgement not yet answered)
  // may list the message after the download let go.
  const auto reading = deliveries.reading(7);
  delivering.reset();
  EXPECT_EQ(deliveries.join(7, 9001)->claim(), QStringLiteral("5A1F3C2B.PRG"));
  // A record made while a read is under way stays for it too.
  auto later = deliveries.join(7, 9005);
  ASSERT_EQ(later->claim(), std::nullopt);
  later->delivered(QStringLiteral("0C4D2E1F.PRG"));
  later.reset();
  EXPECT_EQ(deliveries.join(7, 9005)->claim(), QStringLiteral("0C4D2E1F.PRG"));
  // Once the read has made its downloads, a message listed again is a message to write.
  reading->end();
  EXPECT_EQ(deliveries.join(7, 9001)->claim(), std::nullopt);
}

}  // namespace
