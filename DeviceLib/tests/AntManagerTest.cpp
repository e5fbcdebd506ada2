// The ANT manager, the ANT-FS agent and reader on the simulated stick (in process) with simulated
// watches: search (and its place on the shared pool), pairing and passkeys, file listing, reading
// and uploading, the command pipe, the lock and the stick's life cycle.

#include "DeviceLib/AntFSDeviceReader.h"
#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "DeviceLib/DeviceIO/AntErrors.h"
#include "DeviceLib/DeviceIO/AntFSDeviceAgent.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "FakeUsbBackend.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace antsim;
using Bytes = std::vector<uint8_t>;

struct AntManagerTestAccess {
  static bool acquire(AntManager& manager) { return manager.acquire(false); }
  static void release(AntManager& manager) { manager.release(); }
};

namespace {

constexpr uint32_t kWatch = 3'900'123'456u;
constexpr uint32_t kOther = 3'900'777'001u;

Bytes randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

Bytes toBytes(const QByteArray& data) { return Bytes(data.begin(), data.end()); }
QByteArray toQt(const Bytes& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// What the watch's command pipe was sent, and its answers.
struct PipeLog {
  std::mutex mutex;
  std::vector<Bytes> requests;
  uint8_t setTimeDst = 0;  // byte 14 of the set-time answer
  uint8_t factoryResetCode = 0;
  int8_t protobufResult = 0;

  std::optional<Bytes> answer(const Bytes& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    if (request.size() < 4) return std::nullopt;
    switch (request[0]) {
      case 3: {
        Bytes out(16, 0);
        out[0] = 2;
        out[4] = 3;
        out[14] = setTimeDst;
        return out;
      }
      case 4: {
        Bytes out(16, 0);
        out[0] = 2;
        out[4] = 4;
        out[12] = 40;  // the new file's index
        return out;
      }
      case 8: return Bytes{2, 0, 0, 0, 8, 0, factoryResetCode, 0};
      case 11:
      case 12: {
        Bytes out(16, 0);
        out[0] = 2;
        out[4] = request[0];
        out[8] = uint8_t(protobufResult);
        out[12] = request[4];
        out.insert(out.end(), {0xAB, 0xCD, 0xEF});
        return out;
      }
      default: return std::nullopt;
    }
  }
  std::vector<uint8_t> commands() {
    std::lock_guard lock(mutex);
    std::vector<uint8_t> out;
    for (const Bytes& r : requests) out.push_back(r.empty() ? 0 : r[0]);
    return out;
  }
};

struct AntFixture : ::testing::Test {
  ostrel::test::TestHome home;
  std::shared_ptr<FakeUsbBackend> backend = std::make_shared<FakeUsbBackend>();
  std::shared_ptr<SimStick> stick;
  std::map<uint32_t, std::shared_ptr<SimAntfsDevice>> devices;
  std::shared_ptr<PipeLog> pipe = std::make_shared<PipeLog>();
  std::shared_ptr<AntManager> manager;
  QTimeZone zone = QTimeZone::utc();
  int slot = 0;
  Bytes deviceFit = toBytes(sample_device::deviceFit());
  Bytes activity1 = randomBytes(24'000, 1);
  Bytes activity2 = randomBytes(5'000, 2);

  void TearDown() override {
    manager.reset();
    AntManager::setSharedInstance(nullptr);
  }

  SimDeviceData watch(uint32_t serial, Bytes passkey) {
    SimDeviceData data;
    data.serialNumber = serial;
    data.passkey = std::move(passkey);
    data.files[3] = SimFile{0x80, 1, 3, 0, 0x00, 100, deviceFit};
    data.files[10] = SimFile{0x80, 4, 10, 0, 0x80, 1'000'000'000u, activity1};
    data.files[11] = SimFile{0x80, 4, 11, 0, 0x80, 1'000'086'400u, activity2};
    data.files[12] = SimFile{0x80, 4, 12, 0, 0x80, 1'000'086'400u, {}};
    data.files[20] = SimFile{0x80, 2, 1, 0, 0x00, 0, randomBytes(64, 3)};
    std::weak_ptr<PipeLog> log = pipe;
    data.pipe = [log](const Bytes& request) -> std::optional<Bytes> {
      auto p = log.lock();
      return p ? p->answer(request) : std::nullopt;
    };
    return data;
  }

  // A stick (with its factory pairings) and the watches in range; the manager over it.
  void Start(std::vector<SimDeviceData> watches, std::vector<uint32_t> prePaired = {}) {
    SimStickConfig config;
    for (uint32_t id : prePaired) config.pairings.push_back({1, id});
    stick = std::make_shared<SimStick>(config);
    for (auto& data : watches) {
      const uint32_t id = data.serialNumber;
      devices[id] = std::make_shared<SimAntfsDevice>(std::move(data));
      stick->AddDevice(devices[id]);
    }
    slot = backend->Plug(stick, SimStickForm::Direct);
    manager = std::make_shared<AntManager>(Config());
    AntManager::setSharedInstance(manager);
  }

  AntManagerConfig Config() {
    AntManagerConfig config;
    if (managerClock) config.clock = managerClock;
    auto b = backend;
    config.makeBackend = [b] { return std::shared_ptr<UsbBackend>(b); };
    const QTimeZone z = zone;
    config.timeZone = [z] { return z; };
    return config;
  }

  void StorePasskey(uint32_t unit, const Bytes& key) { ASSERT_TRUE(ant_passkeys::savePasskey(toQt(key), unit)); }

  QRVClock* managerClock = nullptr;  // the manager's clock, when a case gives one
};

// The monotonic clock, put forward by the test: time the manager waits idle passes at once,
// while the waits of the ANT exchanges run in real time as ever.
class AheadClock : public QRVClock {
 public:
  uint64_t NowMs() const override { return QRVClock::Monotonic().NowMs() + mAhead.load(); }
  void WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) override {
    const uint64_t ahead = mAhead.load();
    QRVClock::Monotonic().WaitUntil(cond, lock, deadlineMs > ahead ? deadlineMs - ahead : 0);
  }
  void SleepMs(uint32_t ms) override { QRVClock::Monotonic().SleepMs(ms); }
  void Forward(uint64_t ms) { mAhead.fetch_add(ms); }

 private:
  std::atomic<uint64_t> mAhead{0};
};

mode_t fileMode(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

const Bytes kKey = {9, 8, 7, 6, 5, 4, 3, 2};

}  // namespace

TEST(AntPieces, ErrorsPathsAndResponses) {
  Error slot;
  ant_errors::setError(&slot, kDeviceErrorAntLock, QStringLiteral("uploadData"));
  ant_errors::setError(&slot, kDeviceErrorAntNotFound);
  EXPECT_EQ(slot.code(), kDeviceErrorAntLock);
  EXPECT_EQ(slot.localizedDescription(), QStringLiteral("ANT could not obtain lock. Detail:uploadData"));
  ant_errors::setError(nullptr, 800);  // no slot: nothing happens

  struct Case {
    const char* path;
    qint64 type;
  } cases[] = {{"FIT_TYPE_4", 4}, {"FIRMWARE_3", 3}, {"x/FIT_TYPE_4", 0}, {"Activities", -1}};
  for (const auto& c : cases) EXPECT_EQ(ant_paths::fitTypeFromPath(QString::fromLatin1(c.path)), c.type) << c.path;
  EXPECT_EQ(ant_paths::fileIndexFromPath(QStringLiteral("a/b/12")), quint16(12));
  EXPECT_FALSE(ant_paths::fileIndexFromPath(QStringLiteral("a/../notes")));
  EXPECT_FALSE(ant_paths::fileIndexFromPath(QStringLiteral("70000")));

  EXPECT_FALSE(AntResponse::parse(QByteArray(7, '\0')));
  QByteArray shortProto(10, '\0');
  shortProto[4] = 12;
  EXPECT_FALSE(AntResponse::parse(shortProto));

  AntDeviceIdentifier identifier({kWatch, 0x0101, 0x0123, 3, 0x20, 0}, QString(), 1);
  EXPECT_EQ(identifier.model(), QStringLiteral("Unknown ANT Device"));
  EXPECT_TRUE(identifier.hasNewData());
  EXPECT_EQ(AntDeviceIdentifier::partNumberForDeviceType(17), QStringLiteral("006-B0017-00"));
  AntDeviceIdentifier oldWatch({kWatch, 0x0101, 0x0017, 2, 0x08, 0}, QStringLiteral("Forelan"), -3);
  EXPECT_FALSE(oldWatch.hasNewData());
  EXPECT_EQ(oldWatch.softwarePartNumber(), QStringLiteral("006-B0023-00"));

  // Coding keeps every field; one read back with a device network keeps it too.
  oldWatch.setAuthenticationType(3);
  for (const auto& network :
       {std::optional<DeviceNetwork>(), std::optional<DeviceNetwork>(DeviceNetwork({7}, {QStringLiteral("q")}))}) {
    Coder coder;
    coder.encodeRecord(oldWatch);
    if (network) {  // splice a network into the coded form in place of the nil
      Coder withNetwork;
      withNetwork.beginRecord(AntDeviceIdentifier::kClassName);
      withNetwork.encodeUInt32(oldWatch.unitID());
      withNetwork.encodeUInt16(oldWatch.manufacturerID());
      withNetwork.encodeUInt16(oldWatch.deviceType());
      withNetwork.encodeString(oldWatch.model());
      withNetwork.encodeUInt8(oldWatch.authenticationType());
      withNetwork.encodeBool(oldWatch.hasNewData());
      withNetwork.encodeString(oldWatch.softwarePartNumber());
      withNetwork.encodeRecord(*network);
      withNetwork.encodeInt(oldWatch.pairingStatus());
      withNetwork.endRecord();
      coder = std::move(withNetwork);
    }
    Decoder decoder(coder.data());
    const auto back = decoder.decodeRecord<AntDeviceIdentifier>();
    ASSERT_FALSE(decoder.hasError());
    EXPECT_EQ(back.description(), oldWatch.description());
    EXPECT_EQ(back.authenticationType(), 3);
    EXPECT_EQ(back.pairingStatus(), -3);
    EXPECT_EQ(back.deviceNetwork(), network);
  }

  const ANTFSMountPoint mountPoint(identifier);
  EXPECT_EQ(mountPoint.deviceType(), 0x23);
  EXPECT_EQ(mountPoint.manufacturerID(), 0x01);
  EXPECT_TRUE(mountPoint.isEqual(ANTFSMountPoint(kWatch, 1, 1, QStringLiteral("other"))));
  EXPECT_EQ(mountPoint.hash(), ANTFSMountPoint(kWatch, 1, 1, QString()).hash());
}

TEST(AntPieces, RetryRulesOfEachOperation) {
  using namespace ant_retry;
  Error serial, other;
  ant_errors::setError(&serial, kDeviceErrorAntSerialFailure);
  ant_errors::setError(&other, kDeviceErrorAntUnspecified, QStringLiteral("download failed"));
  const Error* none = nullptr;
  struct Case {
    Rule rule;
    Outcome outcome;
    const Error* error;
    Action expected;
  } cases[] = {
      // The device is not found.
      {Rule::Download, Outcome::NotFound, none, Action::Fail},
      {Rule::Command, Outcome::NotFound, none, Action::Fail},
      {Rule::Upload, Outcome::NotFound, none, Action::ResetAndFail},
      {Rule::ManualTransfer, Outcome::NotFound, none, Action::ResetAndFail},
      // A serial failure resets the host and tries again, whatever the operation.
      {Rule::Download, Outcome::Failed, &serial, Action::ResetAndRetry},
      {Rule::Upload, Outcome::Failed, &serial, Action::ResetAndRetry},
      {Rule::ManualTransfer, Outcome::Failed, &serial, Action::ResetAndRetry},
      {Rule::Command, Outcome::Failed, &serial, Action::ResetAndRetry},
      // Another recorded error: only a download tries again.
      {Rule::Download, Outcome::Failed, &other, Action::Retry},
      {Rule::Upload, Outcome::Failed, &other, Action::Fail},
      {Rule::ManualTransfer, Outcome::Failed, &other, Action::Fail},
      {Rule::Command, Outcome::Failed, &other, Action::Fail},
      // Nothing recorded: another attempt.
      {Rule::Upload, Outcome::Failed, none, Action::Retry},
      {Rule::Command, Outcome::Failed, none, Action::Retry},
      // An upload without a file index stops, even after a serial failure.
      {Rule::Upload, Outcome::FailedForGood, &serial, Action::Fail},
      {Rule::Command, Outcome::Succeeded, none, Action::Succeed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next(c.rule, c.outcome, c.error), c.expected)
        << int(c.rule) << " outcome " << int(c.outcome) << " error " << (c.error ? c.error->code() : 0);
}

TEST_F(AntFixture, SearchFindsTheWatch) {
  auto packetProtocol = watch(kOther, kKey);
  packetProtocol.manufacturer = 2;
  Start({watch(kWatch, kKey), packetProtocol});
  EXPECT_EQ(manager->antHostStatus(), 2);

  // A packet-protocol device over ANT (manufacturer 2) gets its own mount point.
  Error packetError;
  const auto packetDevice = manager->searchForDeviceWithWhitelist({kOther}, {}, 0, &packetError);
  ASSERT_TRUE(packetDevice) << packetError.message().toStdString();
  ASSERT_TRUE(packetDevice->mountPoint());
  EXPECT_EQ(packetDevice->mountPoint()->mountType(), kMountTypeDodozeModeANT);
  EXPECT_EQ(std::dynamic_pointer_cast<AntDodozeModeMountPoint>(packetDevice->mountPoint())->deviceID(), kOther);

  // Once seen, a unit can be left out: the open search finds the other one.
  Error error;
  const auto found = manager->searchForDeviceWithWhitelist({}, {kOther}, 0, &error);
  ASSERT_TRUE(found) << error.message().toStdString();
  EXPECT_EQ(found->unitID(), kWatch);
  EXPECT_EQ(found->model(), QStringLiteral("Forelan 245"));
  ASSERT_TRUE(found->mountPoint());
  EXPECT_EQ(found->mountPoint()->mountType(), kMountTypeAntFS);
  EXPECT_EQ(found->pairingStatus(), 1);  // not pre-paired, pairing enabled

  // Once linked, a search for the same unit takes the link instead of searching again.
  ASSERT_TRUE(manager->searchForDeviceWithWhitelist({kWatch}, {}, 0, &error));
  const auto again = manager->searchForDeviceWithWhitelist({kWatch}, {}, 0, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->unitID(), kWatch);
}

// A watch that misses the link stays on its link frequency: the search's next round listens
// there again instead of on the transport frequency the failed link left the channel on.
TEST_F(AntFixture, ASearchFindsAWatchThatMissedTheLink) {
  Start({watch(kWatch, kKey)});
  devices[kWatch]->MissNextLink();
  Error error;
  const auto found = manager->searchForDeviceWithWhitelist({kWatch}, {}, 0, &error);
  ASSERT_TRUE(found) << error.message().toStdString();
  EXPECT_EQ(found->unitID(), kWatch);
}

TEST_F(AntFixture, PairingStoresPasskeysAsEachKindOfDeviceNeeds) {
  const Bytes derived = toBytes(ant_passkeys::computeAntPasskey(kWatch));
  auto pairing = watch(kOther, kKey);
  auto passThrough = watch(3'900'555'002u, kKey);
  passThrough.authenticationType = 0;
  Start({watch(kWatch, derived), pairing, passThrough}, {kWatch});

  // Pre-paired, passkey type: the derived key is stored and used; no pairing request.
  Error error;
  ASSERT_TRUE(manager->pair(kWatch, &error)) << error.message().toStdString();
  EXPECT_EQ(ant_passkeys::readPasskey(kWatch), toQt(derived));
  EXPECT_EQ(fileMode(ant_passkeys::passkeyPathForDevice(kWatch)), 0600);

  // Not pre-paired: the device's answer to the pairing string is stored, 0600.
  manager->setPairingString(QStringLiteral("Dodoze Ostrel"));
  ASSERT_TRUE(manager->pair(kOther, &error)) << error.message().toStdString();
  EXPECT_EQ(ant_passkeys::readPasskey(kOther), toQt(kKey));
  EXPECT_EQ(fileMode(ant_passkeys::passkeyPathForDevice(kOther)), 0600);

  // Pass-through: nothing stored.
  ASSERT_TRUE(manager->pair(3'900'555'002u, &error)) << error.message().toStdString();
  EXPECT_FALSE(ant_passkeys::readPasskey(3'900'555'002u));

  // A long pairing name is refused before anything is sent.
  manager->setPairingString(QString(300, QLatin1Char('x')));
  Error tooLong;
  EXPECT_FALSE(manager->pair(kOther, &tooLong));
  EXPECT_EQ(tooLong.code(), kDeviceErrorAntUnspecified);
}

TEST_F(AntFixture, ThirdRejectionByOneUnitDeletesOnlyItsKey) {
  Start({watch(kWatch, kKey), watch(kOther, kKey)});
  StorePasskey(kWatch, {1, 1, 1, 1});  // wrong
  StorePasskey(kOther, kKey);
  Error error;
  EXPECT_FALSE(manager->enumerateDevice(kWatch, &error));  // three attempts, three rejections
  EXPECT_EQ(error.code(), kDeviceErrorAntAuthenticationRequired);
  EXPECT_FALSE(ant_passkeys::readPasskey(kWatch));
  EXPECT_EQ(ant_passkeys::readPasskey(kOther), toQt(kKey));

  // Without a key the operation ends with 803 instead of going on unauthenticated.
  Error needsKey;
  EXPECT_FALSE(manager->enumerateDevice(kWatch, &needsKey));
  EXPECT_EQ(needsKey.code(), kDeviceErrorAntAuthenticationRequired);
}

TEST_F(AntFixture, AgentListsReadsAndUploadsThroughTheFacadeForms) {
  Start({watch(kWatch, kKey)});
  StorePasskey(kWatch, kKey);
  AntFSDeviceAgent agent(std::make_shared<ANTFSMountPoint>(kWatch, 1, 1, QStringLiteral("Forelan 245")), manager);

  Error error;
  const auto activities = agent.enumerateInternal(ant_paths::fitPathForType(4), false, nullptr, &error);
  ASSERT_TRUE(activities) << error.message().toStdString();
  EXPECT_EQ(*activities, QStringList({QStringLiteral("10"), QStringLiteral("11")}));  // empty file 12 left out
  const auto all = agent.enumerateInternal(QString(), false, nullptr, &error);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 5);
  EXPECT_EQ(agent.enumerateInternal(ant_paths::fitPathForType(9), false, nullptr, &error), QStringList());

  const auto read = agent.readFileInternal(QStringLiteral("10"), &error);
  ASSERT_TRUE(read) << error.message().toStdString();
  EXPECT_EQ(toBytes(*read), activity1);
  EXPECT_EQ(agent.fileSizeInternal(QStringLiteral("11"), nullptr), activity2.size());
  EXPECT_FALSE(agent.fileExistsSD(QStringLiteral("11")));

  Error badPath;
  EXPECT_FALSE(agent.readFileInternal(QStringLiteral("Activities/notes"), &badPath));
  EXPECT_EQ(badPath.code(), kDeviceErrorInvalidPath);

  // Firmware goes to type 1 with the region as sub type, then the link ends.
  const Bytes firmware = randomBytes(3'000, 7);
  ASSERT_TRUE(agent.transferFiles(
      {TransferObject::transferObjectWithData(toQt(firmware), QStringLiteral("FIRMWARE_3/fw.bin"), 1)}, nullptr,
      &error))
      << error.message().toStdString();
  EXPECT_EQ(devices[kWatch]->FileData(40), firmware);
  const auto commands = pipe->commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), 4);  // the create-file request
  const Bytes create = pipe->requests.back();
  EXPECT_EQ(create[8], 1);
  EXPECT_EQ(create[9], 3);
  EXPECT_EQ(manager->antHostStatus(), 2);
}

TEST_F(AntFixture, CommandPipeSetTimeFactoryResetAndProtobufs) {
  zone = QTimeZone("America/New_York");
  Start({watch(kWatch, kKey)});
  StorePasskey(kWatch, kKey);
  pipe->setTimeDst = 1;
  Error error;
  ASSERT_TRUE(manager->setTime(kWatch, &error)) << error.message().toStdString();
  {
    std::lock_guard lock(pipe->mutex);
    std::vector<size_t> setTimeSizes;
    for (const Bytes& r : pipe->requests)
      if (r[0] == 3) setTimeSizes.push_back(r.size());
    ASSERT_GE(setTimeSizes.size(), 2u);
    EXPECT_EQ(setTimeSizes[setTimeSizes.size() - 2], 16u);
    EXPECT_EQ(setTimeSizes.back(), 24u);
  }

  pipe->protobufResult = 0;
  const auto response = manager->requestProtobuf(kWatch, 1, &error);
  ASSERT_TRUE(response) << error.message().toStdString();
  EXPECT_EQ(response->commandIdResponseIsFor, 12);
  EXPECT_EQ(response->payload, QByteArray::fromHex("abcdef"));

  AntFSDeviceAgent agent(std::make_shared<ANTFSMountPoint>(kWatch, 1, 1, QStringLiteral("Forelan 245")), manager);
  pipe->protobufResult = 1;
  Error notReady;
  EXPECT_FALSE(agent.readWifi(QString(), &notReady));
  EXPECT_EQ(notReady.code(), kDeviceErrorAntProtobufStatus);
  EXPECT_TRUE(notReady.localizedDescription().contains(QStringLiteral("protobuf ID: 1")));
  EXPECT_TRUE(agent.writeWifi(QString(), QByteArray("\x01\x02", 2), nullptr, &error));
  {
    std::lock_guard lock(pipe->mutex);
    const Bytes& sent = pipe->requests.back();
    EXPECT_EQ(sent, (Bytes{11, 0, 0, 0, 2, 0, 0, 0, 1, 2}));
  }
  EXPECT_FALSE(manager->sendProtobuf(kWatch, 2, QByteArray(), nullptr, &error));

  pipe->factoryResetCode = 5;
  Error bad;
  EXPECT_FALSE(manager->factoryReset(kWatch, &bad));
  EXPECT_TRUE(bad.localizedDescription().contains(QStringLiteral("factoryReset: Bad response")));
  pipe->factoryResetCode = 0;
  EXPECT_TRUE(agent.factoryReset(&error));
}

TEST_F(AntFixture, ManualTransferExchangesRawBuffersWithTheWatch) {
  Start({watch(kWatch, kKey)});
  StorePasskey(kWatch, kKey);
  Error error;
  const auto reply = manager->manualTransfer(toQt({8, 0, 0, 0, 0, 0, 0, 0}), kWatch, 30, &error);
  ASSERT_TRUE(reply) << error.message().toStdString();
  EXPECT_EQ(*reply, toQt({2, 0, 0, 0, 8, 0, 0, 0}));
  EXPECT_EQ(pipe->commands().back(), 8);

  // A request the watch turns down is not sent again: one attempt, kDeviceErrorAntManualTransfer.
  const size_t before = pipe->commands().size();
  Error refused;
  EXPECT_FALSE(manager->manualTransfer(toQt({99, 0, 0, 0, 0, 0, 0, 0}), kWatch, 30, &refused));
  EXPECT_EQ(refused.code(), kDeviceErrorAntManualTransfer);
  EXPECT_EQ(pipe->commands().size(), before + 1);
}

TEST_F(AntFixture, ReaderDescribesTheWatchFromItsDeviceFitFile) {
  Start({watch(kWatch, kKey)});
  StorePasskey(kWatch, kKey);
  const auto reader = AntFSDeviceReader::create(
      std::make_shared<ANTFSMountPoint>(kWatch, 0x23, 1, QStringLiteral("Forelan 245")), *manager);
  ASSERT_TRUE(reader);
  quint16 type = 0;
  EXPECT_TRUE(reader->getDeviceType(&type, nullptr));
  EXPECT_EQ(type, 0x23);
  QString part;
  EXPECT_TRUE(reader->getSoftwarePartNumber(&part, nullptr));
  EXPECT_EQ(part, sample_device::kPartNumber);
  QString xml;
  EXPECT_TRUE(reader->getDodozeDeviceXML(&xml, nullptr));
  EXPECT_TRUE(xml.contains(QStringLiteral("Forelan 245")));
  EXPECT_EQ(reader->getZantrioVersion(nullptr), QStringLiteral(""));
  // The Wi-Fi data type follows what the device FIT file says.
  DeviceFitParser parser;
  ASSERT_TRUE(parser.parseFromData(toQt(deviceFit), nullptr));
  DataTypesByName types;
  reader->getSupportedDataTypes(&types, nullptr);
  EXPECT_EQ(types.contains(QStringLiteral("WiFiConfiguration")), parser.isWifiSupported());
  if (parser.isWifiSupported()) {
    const auto files = types.value(QStringLiteral("WiFiConfiguration")).files();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileBase(), QStringLiteral("OUT"));
    EXPECT_EQ(files[0].transferDirection(), 3);
    EXPECT_EQ(files[1].fileBase(), QStringLiteral("IN"));
  }
}

TEST_F(AntFixture, LockTimesOutAfterTenSecondsOfManagerTime) {
  Start({});
  QRVManualClock clock;
  AntManagerConfig config;  // no stick: the lock alone is under test
  config.clock = &clock;
  AntManager local(config);
  ASSERT_TRUE(AntManagerTestAccess::acquire(local));
  Error error;
  std::atomic<bool> done{false};
  // The worker waits for the lock: it has looked at the clock once it waits, and again once it
  // has seen a time the test set.
  const auto looked = [&clock](uint64_t after) {
    return ostrel::test::waitUntil([&] { return clock.Looks() > after; });
  };
  std::thread worker([&] {
    local.uploadData(QByteArray("x"), 0x80, 4, kWatch, nullptr, &error);
    done = true;
  });
  ASSERT_TRUE(looked(0));
  clock.Advance(9'000);
  ASSERT_TRUE(looked(clock.Looks() + 1));
  EXPECT_FALSE(done.load());
  clock.Advance(1'001);
  worker.join();
  AntManagerTestAccess::release(local);
  EXPECT_EQ(error.code(), kDeviceErrorAntLock);
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("ANT could not obtain lock. Detail:uploadData"));
}

// The program's end. The manager's clock stands still, so a search for a unit out of range, or
// an operation waiting for the lock such a search holds, would wait for good: only the stop ends
// them, and what comes after it fails at once.
TEST_F(AntFixture, AStopEndsEveryWaitOnTheStickAtOnce) {
  QRVManualClock clock;
  managerClock = &clock;
  Start({watch(kWatch, kKey)});
  std::atomic<int> ended{0};
  Error searchError;
  Error listingError;
  std::thread search([&] {
    manager->searchForDeviceWithWhitelist({kOther}, {}, 0, &searchError);
    ++ended;
  });
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return manager->state() == AntManager::kBusy; }));
  std::thread listing([&] {
    manager->enumerateDevice(kOther, &listingError);
    ++ended;
  });
  // The listing waits for the lock the search holds.
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return clock.Looks() > 1; }));
  EXPECT_EQ(ended.load(), 0);

  manager->stop();
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return ended.load() == 2; }));
  // Without the stop only time ends them.
  for (int round = 0; round < 100 && ended.load() < 2; ++round) {
    clock.Advance(3'600'000);
    ostrel::test::waitUntil([&] { return ended.load() == 2; }, std::chrono::milliseconds(200));
  }
  search.join();
  listing.join();
  EXPECT_EQ(searchError.code(), kDeviceErrorAntSerialFailure);
  EXPECT_EQ(listingError.code(), kDeviceErrorAntSerialFailure);
  Error after;
  EXPECT_FALSE(manager->searchForDeviceWithWhitelist({kWatch}, {}, 0, &after));
  EXPECT_EQ(after.code(), kDeviceErrorAntSerialFailure);
}

TEST_F(AntFixture, AStopEndsTheBackgroundSearch) {
  QRVManualClock clock;
  managerClock = &clock;
  Start({watch(kWatch, kKey)});
  manager->setKnownAntDevices({kOther});
  std::atomic<bool> ended{false};
  std::thread background([&] {
    manager->runBackgroundBody();
    ended = true;
  });
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return manager->state() == AntManager::kBackgroundSearch; }));
  manager->stop();
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return ended.load(); }));
  if (!ended.load()) manager->cancelBackgroundSearch();
  background.join();
  // Once idle long enough, the next background search would start: after the stop it ends at once.
  clock.Advance(60'000);
  std::atomic<bool> again{false};
  std::thread next([&] {
    manager->runBackgroundBody();
    again = true;
  });
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return again.load(); }));
  if (!again.load()) manager->cancelBackgroundSearch();
  next.join();
}

TEST_F(AntFixture, StickUnplugAndReplugMoveTheHostStatus) {
  Start({watch(kWatch, kKey)});
  struct StatusLog : AntManagerListener {
    void antHostStatusChanged(qint32 status) override {
      std::lock_guard lock(m);
      posted.push_back(status);
    }
    std::mutex m;
    std::vector<int> posted;
  } log;
  manager->addListener(&log);
  auto& posted = log.posted;
  auto& m = log.m;
  EXPECT_EQ(manager->antHostStatus(), 2);
  backend->Unplug(slot);
  manager->antStickDisconnected();
  EXPECT_EQ(manager->antHostStatus(), 0);
  slot = backend->Plug(stick, SimStickForm::Direct);
  manager->antStickConnected();
  manager->runBackgroundBody();
  EXPECT_EQ(manager->antHostStatus(), 2);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(posted, (std::vector<int>{0, 2}));
  }
  manager->removeListener(&log);
}

// The background tick does its work through a stick: a service without one is not woken for it.
TEST_F(AntFixture, TheBackgroundTickRunsOnlyWhileAStickIsAttached) {
  AntManagerConfig config = Config();
  config.runTimer = true;
  const auto withoutStick = std::make_shared<AntManager>(config);
  withoutStick->start();
  EXPECT_FALSE(withoutStick->ticking());
  stick = std::make_shared<SimStick>(SimStickConfig{});
  slot = backend->Plug(stick, SimStickForm::Direct);
  withoutStick->stickChanged(true);
  EXPECT_TRUE(withoutStick->ticking());
  const auto withStick = std::make_shared<AntManager>(config);
  withStick->start();
  EXPECT_TRUE(withStick->ticking());
}

TEST_F(AntFixture, BackgroundSearchFindsAKnownDeviceAndYieldsToOperations) {
  AheadClock clock;
  managerClock = &clock;
  Start({watch(kWatch, kKey)});
  StorePasskey(kWatch, kKey);
  struct Detections : AntManagerListener {
    void antDeviceDetected(const DodozeMountedDevice& device) override {
      if (device.unitID() == kWatch) ++count;
    }
    std::atomic<int> count{0};
  } detected;
  manager->addListener(&detected);
  const auto stopListening = qScopeGuard([&] { manager->removeListener(&detected); });
  manager->setKnownAntDevices({kWatch});
  manager->runBackgroundBody();
  EXPECT_EQ(detected.count.load(), 1);

  // A background search for a unit not in range runs until an operation cancels it.
  manager->setKnownAntDevices({kOther});
  clock.Forward(5'100);  // idle long enough
  std::thread background([&] { manager->runBackgroundBody(); });
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return manager->state() == AntManager::kBackgroundSearch; }));
  Error error;
  const auto listing = manager->enumerateDevice(kWatch, &error);
  background.join();
  ASSERT_TRUE(listing) << error.message().toStdString();
  EXPECT_EQ(listing->size(), 5);
}

TEST_F(AntFixture, SetTimePacketCarriesZoneAndDaylightSavingPeriod) {
  Start({});
  struct Case {
    const char* zone;
    const char* now;
    qint8 offsetUnits;
    int size;
    quint8 dstUnits;
  } cases[] = {
      {"UTC", "2026-01-15T12:00:00Z", 0, 16, 0},                 // no daylight saving
      {"America/New_York", "2026-01-15T12:00:00Z", -20, 24, 0},  // northern winter
      {"America/New_York", "2026-07-15T12:00:00Z", -16, 24, 4},  // in daylight saving
  };
  for (const Case& c : cases) {
    AntManagerConfig config;
    const QTimeZone tz(c.zone);
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate);
    config.timeZone = [tz] { return tz; };
    config.now = [now] { return now; };
    const AntManager local(config);
    const QByteArray plain = local.buildSetTimePacket(false);
    ASSERT_EQ(plain.size(), 16) << c.zone;
    EXPECT_EQ(qint8(plain[13]), c.offsetUnits) << c.zone << " " << c.now;
    EXPECT_EQ(quint8(plain[12]), 0x80);
    const QByteArray withDst = local.buildSetTimePacket(true);
    ASSERT_EQ(withDst.size(), c.size) << c.zone;
    if (c.size == 24) {
      EXPECT_EQ(withDst[14], 1);
      EXPECT_EQ(quint8(withDst[15]), c.dstUnits) << c.now;
      const auto le32 = [&](int at) {
        return quint32(quint8(withDst[at])) | quint32(quint8(withDst[at + 1])) << 8 |
               quint32(quint8(withDst[at + 2])) << 16 | quint32(quint8(withDst[at + 3])) << 24;
      };
      EXPECT_LT(le32(16), le32(20));  // start before end
      EXPECT_GT(le32(16), le32(4));   // both after now
    }
  }
}

TEST_F(AntFixture, FacadeListsAndReadsTheFixtureWatchsActivities) {
  // The watch of tools/devices/ForelanAnt, as antsim --device serves it.
  const QString folder = ostrel::test::sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kAntFolderName;
  SimDeviceData data = watch(kWatch, kKey);
  data.files.clear();
  data.files[3] =
      SimFile{0x80, 1, 3, 0, 0x00, 0, toBytes(ostrel::test::readFile(folder + QStringLiteral("/Device.fit")))};
  std::vector<Bytes> activities;
  for (int i = 1; i <= 3; ++i) {
    activities.push_back(toBytes(ostrel::test::readFile(folder + QStringLiteral("/Activities/ACT_%1.fit").arg(i))));
    ASSERT_FALSE(activities.back().empty());
    data.files[uint16_t(9 + i)] = SimFile{0x80, 4, uint16_t(9 + i), 0, 0x80, 0, activities.back()};
  }
  Start({data});
  StorePasskey(kWatch, kKey);
  registerAntFSDevices();
  const MountPointPtr mountPoint = std::make_shared<ANTFSMountPoint>(kWatch, 1, 1, QStringLiteral("Forelan 245"));
  auto& io = DeviceIO::sharedInstance();
  Error error;
  const auto listed = io.agentFor(mountPoint)->enumerateInternal(ant_paths::fitPathForType(4), false, &error);
  ASSERT_TRUE(listed) << error.message().toStdString();
  ASSERT_EQ(listed->size(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto bytes = io.agentFor(mountPoint)->readFileInternal(listed->at(i), &error);
    ASSERT_TRUE(bytes) << error.message().toStdString();
    EXPECT_EQ(toBytes(*bytes), activities[size_t(i)]);
    EXPECT_EQ(BasicFitParser::fitTypeFromData(*bytes, nullptr), 4);
  }
}

TEST_F(AntFixture, PingKeepsTheLinkUntilItsTimeOutAndNeedsAHostToStop) {
  Start({watch(kWatch, kKey)});
  manager->setKnownAntDevices({kWatch});
  manager->enablePingWithTimeout(0.2);
  EXPECT_TRUE(manager->pingEnabled());
  EXPECT_FALSE(manager->shouldStartBackgroundSearch());
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return !manager->pingEnabled(); }, std::chrono::seconds(5)));

  // Without a host, ping cannot be switched off and the background search stays off.
  auto noStick = std::make_shared<AntManager>();
  noStick->enablePingWithTimeout(600);
  noStick->disablePing();
  EXPECT_TRUE(noStick->pingEnabled());
  EXPECT_EQ(noStick->antHostStatus(), 0);
}

// The search for a new device listens up to a minute for one to answer. Run on the shared pool
// (as the service runs it), it leaves the pool's place to the work queued behind it, also when
// the pool has one thread (a one-core computer, or a process bound to one core): the other
// background work does not stand still until the search ends. The manager's clock stands still,
// so the search runs until the stop ends it.
TEST_F(AntFixture, ASearchOnThePoolLetsTheOtherBackgroundWorkRun) {
  QRVManualClock clock;
  managerClock = &clock;
  Start({watch(kWatch, kKey)});
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
  std::atomic<bool> searched{false};
  Error error;
  platform::dispatchGlobal([&] {
    manager->searchForDeviceWithWhitelist({kOther}, {}, 0, &error);
    searched = true;
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return manager->state() == AntManager::kBusy; }));
  std::atomic<bool> otherWorkDone{false};
  platform::dispatchGlobal([&] { otherWorkDone = true; });
  const bool ranDuringTheSearch = ostrel::test::waitUntil([&] { return otherWorkDone.load(); });
  EXPECT_FALSE(searched.load());
  manager->stop();
  EXPECT_TRUE(platform::hb::waitForDone(pool, 20000));
  EXPECT_TRUE(ranDuringTheSearch);
  EXPECT_TRUE(searched.load());
}

// "Search Again" while a search listens: the newer search replaces it, and finds the watch in
// range at once instead of waiting for the stick until the older one's minute is over (the
// manager's clock stands still here: without the replacement it would wait for good).
TEST_F(AntFixture, ANewerSearchReplacesTheOneUnderWay) {
  QRVManualClock clock;
  managerClock = &clock;
  Start({watch(kWatch, kKey)});
  std::atomic<bool> olderEnded{false};
  Error olderError;
  std::optional<DodozeMountedDevice> older;
  std::thread first([&] {
    older = manager->searchForDeviceWithWhitelist({kOther}, {}, 0, &olderError);
    olderEnded = true;
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return manager->state() == AntManager::kBusy; }));
  std::atomic<bool> newerEnded{false};
  Error newerError;
  std::optional<DodozeMountedDevice> newer;
  std::thread second([&] {
    newer = manager->searchForDeviceWithWhitelist({}, {}, 0, &newerError);
    newerEnded = true;
  });
  const bool bothEnded = ostrel::test::waitUntil([&] { return olderEnded.load() && newerEnded.load(); });
  if (!bothEnded) manager->stop();
  first.join();
  second.join();
  ASSERT_TRUE(bothEnded);
  EXPECT_FALSE(older);
  EXPECT_EQ(olderError.code(), kDeviceErrorAntNotFound);
  ASSERT_TRUE(newer) << newerError.message().toStdString();
  EXPECT_EQ(newer->unitID(), kWatch);
}
