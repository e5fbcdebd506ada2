// The detector over a mount table the test appends to and a udev source the test drives.
#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/UpdatableSdCardDetector.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/Neighbours.h"
#include "DeviceTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tools/devices/SampleDevice.h"

#include <QProcess>
#include <QScopeGuard>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

namespace {

using namespace devicetest;

class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    udev = std::make_shared<FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
  }
  void TearDown() override {
    detector.reset();
    Workspace::setShared(nullptr);
  }
  void startDetector() { detector = DeviceDetector::create({}, workspace); }
  QString makeSampleVolume(const QString& name) {
    const QString path = volumes.makeVolume(name);
    EXPECT_TRUE(sample_device::writeDeviceFolder(path));
    return path;
  }
  // A volume of the second sample device (another unit: no twin of the first).
  QString makeSecondSampleVolume(const QString& name) {
    const QString path = volumes.makeVolume(name);
    EXPECT_TRUE(sample_device::writeSecondDeviceFolder(path));
    return path;
  }

  TestVolumes volumes;
  std::shared_ptr<FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<DeviceDetector> detector;
};

TEST_F(DetectorTest, AnnouncesADeviceVolumeAndItsRemoval) {
  startDetector();
  EventRecorder recorder(detector->devices());
  const QString device = makeSampleVolume("FORELAN");
  const QString plain = volumes.makeVolume("USBSTICK");
  const QString fixed = makeSampleVolume("FIXED");
  udev->setBlock(8, 48, BlockDeviceIdentity{false, "ata", {}, {}, {}, "Disk", {}});
  volumes.mount(plain);
  volumes.mount(fixed, 8, 48);  // not removable
  volumes.mount(device);

  ASSERT_TRUE(recorder.waitFor("added"));
  const DetectedDevicePtr connected = recorder.named("added").first().device;
  const DodozeMountedDevice identity = connected->identity();
  EXPECT_EQ(connected->plugCount(), 1);
  // The description was read with the plug and travels with it.
  ASSERT_NE(connected->description(), nullptr);
  EXPECT_EQ(connected->description()->softwareVersion(), sample_device::kSoftwareVersion);
  EXPECT_EQ(connected->description()->deviceFIT(), sample_device::deviceFit());
  EXPECT_EQ(identity.unitID(), sample_device::kUnitId);
  EXPECT_EQ(identity.model(), sample_device::kModel);
  EXPECT_EQ(identity.softwarePartNumber(), sample_device::kPartNumber);
  EXPECT_EQ(identity.manufacturerID(), 1);
  EXPECT_EQ(identity.deviceType(), sample_device::kProduct);
  ASSERT_NE(identity.mountPoint(), nullptr);
  EXPECT_EQ(identity.mountPoint()->mountType(), kMountTypeMassStorage);
  EXPECT_EQ(identity.mountPoint()->volumePath(), QDir::cleanPath(device));
  EXPECT_TRUE(identity.mountPoint()->connected());

  volumes.unmount(device);
  ASSERT_TRUE(recorder.waitFor("removed"));
  const DetectedDevicePtr gone = recorder.named("removed").first().device;
  EXPECT_TRUE(sameMountPoint(gone->mountPoint(), identity.mountPoint()));
  EXPECT_EQ(gone->unitID(), sample_device::kUnitId);
  EXPECT_FALSE(gone->plugged());
  // Only the device volume was announced.
  EXPECT_EQ(recorder.named("added").size(), 1);
  EXPECT_TRUE(detector->devices().pluggedDevices().isEmpty());

  // Back again: the same device, counted on its entry.
  volumes.mount(device);
  ASSERT_TRUE(recorder.waitFor("added", 2));
  const DetectedDevicePtr back = recorder.named("added").last().device;
  EXPECT_EQ(back->unitID(), sample_device::kUnitId);
  EXPECT_EQ(back->plugCount(), 2);
  EXPECT_TRUE(back->replugged());
  EXPECT_EQ(detector->devices().pluggedDevice(sample_device::kUnitId), back);
}

// The built-in volume kind, but the description of one volume waits until the test lets it go:
// a volume slow to read, whatever makes it slow.
class HeldVolumeKind : public DeviceKind {
 public:
  HeldVolumeKind(DeviceKindPtr inner, QString heldVolume) : mInner(std::move(inner)), mHeld(std::move(heldVolume)) {}
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    return mInner->connect(mountPoint, error);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fit,
                           Error* error) override {
    if (mountPoint->volumePath() == mHeld) {
      std::unique_lock lock(mMutex);
      mReached = true;
      mChanged.notify_all();
      mChanged.wait(lock, [this] { return mReleased; });
    }
    return mInner->describe(mountPoint, fit, error);
  }
  bool reached() {
    std::lock_guard lock(mMutex);
    return mReached;
  }
  void release() {
    std::lock_guard lock(mMutex);
    mReleased = true;
    mChanged.notify_all();
  }

 private:
  const DeviceKindPtr mInner;
  const QString mHeld;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mReached = false;
  bool mReleased = false;
};

QStringList addedVolumes(const EventRecorder& recorder) {
  QStringList out;
  for (const auto& event : recorder.named("added")) out << event.device->mountPoint()->volumePath();
  return out;
}

TEST_F(DetectorTest, AVolumeSlowToReadNeverDelaysAnother) {
  const QString slow = QDir::cleanPath(makeSampleVolume("SLOW"));
  const QString plain = QDir::cleanPath(makeSecondSampleVolume("PLAIN"));
  const auto held = std::make_shared<HeldVolumeKind>(DeviceKinds::kindFor(kMountTypeMassStorage), slow);
  DeviceKinds::registerKind(kMountTypeMassStorage, held);
  const auto restore = qScopeGuard([&] {
    held->release();
    DeviceKinds::registerKind(kMountTypeMassStorage, nullptr);
  });
  startDetector();
  EventRecorder recorder(detector->devices());
  volumes.mount(slow);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return held->reached(); }));
  volumes.mount(plain);
  ASSERT_TRUE(recorder.waitFor("added"));
  EXPECT_EQ(addedVolumes(recorder), QStringList{plain});

  // Once its read ends, the slow one is seen too.
  held->release();
  ASSERT_TRUE(recorder.waitFor("added", 2));
  EXPECT_EQ(addedVolumes(recorder), (QStringList{plain, slow}));
}

// Hostile volumes made here: a description of 100,000 attributes on one element, a description
// that is a FIFO (a read would wait for a writer forever), and a device FIT file of 1 GiB
// (sparse). Each is refused at once, and a plain device plugged after them is seen.
TEST_F(DetectorTest, HostileVolumesAreRefusedAtOnceAndThePlainOneIsSeen) {
  startDetector();
  EventRecorder recorder(detector->devices());

  const QString attributes = QDir::cleanPath(volumes.makeVolume("ATTRIBUTES"));
  QByteArray description = "<Device xmlns=\"http://www.dodoze.com/xmlschemas/DodozeDevice/v2\"><Model";
  for (int i = 0; i < 100000; ++i) description += " a" + QByteArray::number(i) + "=\"1\"";
  description += "/></Device>";
  ostrel::test::writeFile(attributes + "/Dodoze/DodozeDevice.xml", description);

  const QString fifo = QDir::cleanPath(volumes.makeVolume("FIFO"));
  QDir().mkpath(fifo + "/Dodoze");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + "/Dodoze/DodozeDevice.xml").constData(), 0600), 0);

  const QString bigFit = QDir::cleanPath(makeSampleVolume("BIGFIT"));
  {
    QFile fit(bigFit + "/Dodoze/Device.fit");
    ASSERT_TRUE(fit.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fit.resize(qint64(1) << 30));
  }
  for (const QString& volume : {attributes, fifo, bigFit}) volumes.mount(volume);
  ASSERT_TRUE(recorder.waitFor("added"));
  const DetectedDevicePtr big = recorder.named("added").first().device;
  EXPECT_EQ(big->mountPoint()->volumePath(), bigFit);
  ASSERT_NE(big->description(), nullptr);
  EXPECT_FALSE(big->description()->deviceFIT().has_value());

  const QString plain = QDir::cleanPath(makeSecondSampleVolume("PLAIN"));
  volumes.mount(plain);
  ASSERT_TRUE(recorder.waitFor("added", 2));
  EXPECT_EQ(addedVolumes(recorder), (QStringList{bigFit, plain}));
}

TEST_F(DetectorTest, ListsAndLoadsConnectedDevices) {
  const QString device = makeSampleVolume("FORELAN");
  volumes.mount(device);
  volumes.mount(volumes.makeVolume("EMPTY"));
  startDetector();
  const auto devices = detector->getConnectedDevices();
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices.first().unitID(), sample_device::kUnitId);

  Error error;
  const DodozeDevicePtr model = detector->loadDeviceAtMountPoint(devices.first().mountPoint(), &error);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->softwareVersion(), sample_device::kSoftwareVersion);
  EXPECT_EQ(model->nameToDataTypes(), sample_device::dataTypes());
  EXPECT_EQ(model->deviceFIT(), sample_device::deviceFit());
  EXPECT_TRUE(model->wifiVerificationSupported());
  EXPECT_TRUE(model->settingsMenu().has_value());
  EXPECT_EQ(detector->loadDeviceAtMountPoint(nullptr, &error), nullptr);

  // The same device through the facade.
  EXPECT_EQ(
      DeviceIO::sharedInstance().agentFor(devices.first().mountPoint())->readFileInternal("Dodoze/Device.fit", &error),
      sample_device::deviceFit());
  DeviceIO::sharedInstance().deviceDisconnected(devices.first().mountPoint());
}

// A USB volume's block device as udev tells it, with its file system's identity.
BlockDeviceIdentity usbVolume(const char* fsUuid, const char* fsLabel, const char* usbSerial) {
  return BlockDeviceIdentity{.removable = true,
                             .bus = QStringLiteral("usb"),
                             .vendorId = QStringLiteral("2ad4"),
                             .productId = QStringLiteral("0001"),
                             .serial = QString::fromLatin1(usbSerial),
                             .model = QStringLiteral("Forelan_245"),
                             .usbLocation = QStringLiteral("/sys/devices/usb1/1-1"),
                             .fsUuid = QString::fromLatin1(fsUuid),
                             .fsLabel = QString::fromLatin1(fsLabel),
                             .usbSerial = QString::fromLatin1(usbSerial)};
}

BlockDeviceIdentity memoryCard(const char* fsUuid) {
  BlockDeviceIdentity card;
  card.removable = true;
  card.bus = QStringLiteral("mmc");
  card.fsUuid = QString::fromLatin1(fsUuid);
  return card;
}

// What detection takes a volume to be: its folder's file system, root folder and mount, with the
// file system's UUID and label and the USB serial where udev knows the block device the mount table
// names; a volume without a udev entry, or outside the table, is known by the first three alone.
TEST_F(DetectorTest, AVolumesIdentityIsTheFileSystemsOwnWhereUdevKnowsIt) {
  struct Row {
    const char* name;
    bool inTable;
    std::optional<BlockDeviceIdentity> block;
    const char* fsUuid;
    const char* fsLabel;
    const char* usbSerial;
  };
  const Row rows[] = {
      {"a USB volume udev knows", true, usbVolume("1A2B-3C4D", "FORELAN", "W1"), "1A2B-3C4D", "FORELAN", "W1"},
      {"a memory card udev knows", true, memoryCard("6E21-00F3"), "6E21-00F3", "", ""},
      {"a volume of the table without a udev entry", true, std::nullopt, "", "", ""},
      {"a folder outside the table", false, std::nullopt, "", "", ""},
  };
  quint32 minor = 64;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    minor += 16;
    const QString path = volumes.makeVolume(QStringLiteral("VOLUME%1").arg(minor));
    if (row.block) udev->setBlock(8, minor, *row.block);
    if (row.inTable) volumes.mount(path, 8, minor);
    const DetectedVolume detected = workspace->detectedVolume(path);
    EXPECT_EQ(detected.path, QDir::cleanPath(path));
    const auto now = VolumeIdentity::ofPath(path);
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(detected.identity.sameAs(*now));
    EXPECT_TRUE(detected.present());
    EXPECT_EQ(detected.identity.fsUuid.toStdString(), row.fsUuid);
    EXPECT_EQ(detected.identity.fsLabel.toStdString(), row.fsLabel);
    EXPECT_EQ(detected.identity.usbSerial.toStdString(), row.usbSerial);
  }
  EXPECT_FALSE(workspace->detectedVolume(volumes.volumePath(QStringLiteral("NOTHING"))).identity.valid());
}

// The identity is read once, when the volume is seen mounted, and travels with the device's mount
// point: what udev says of the block device later changes nothing until the volume is mounted again.
TEST_F(DetectorTest, AVolumesIdentityIsReadWhenItIsMounted) {
  startDetector();
  EventRecorder recorder(detector->devices());
  const QString device = makeSampleVolume("FORELAN");
  udev->setBlock(8, 97, usbVolume("1A2B-3C4D", "FORELAN", "W1"));
  volumes.mount(device, 8, 97);
  ASSERT_TRUE(recorder.waitFor("added"));
  const MountPointPtr plugged = recorder.named("added").first().device->mountPoint();
  EXPECT_EQ(plugged->detectedVolume().identity.fsUuid.toStdString(), "1A2B-3C4D");
  EXPECT_TRUE(plugged->detectedVolume().present());

  udev->setBlock(8, 97, usbVolume("5E6F-7081", "COPY", "T9"));
  EXPECT_EQ(workspace->detectedVolume(device).identity.fsUuid.toStdString(), "1A2B-3C4D");
  EXPECT_EQ(detector->getConnectedMassStorageDevices().value(0)->detectedVolume().identity.fsUuid.toStdString(),
            "1A2B-3C4D");

  volumes.unmount(device);
  ASSERT_TRUE(recorder.waitFor("removed"));
  volumes.mount(device, 8, 97);
  ASSERT_TRUE(recorder.waitFor("added", 2));
  EXPECT_EQ(recorder.named("added").last().device->mountPoint()->detectedVolume().identity.fsUuid.toStdString(),
            "5E6F-7081");
}

// A device is the volume it was detected on: another volume whose description names the same unit
// while the device's volume is still there (a copy of its files) is not announced, nor listed, and
// its unmount tells nothing of the device; once the device has left, a volume of its unit is its
// plug again.
TEST_F(DetectorTest, AnotherVolumeOfAPluggedUnitIsNotThatDevice) {
  ostrel::test::LogCapture log;
  startDetector();
  EventRecorder recorder(detector->devices());
  const QString watch = QDir::cleanPath(makeSampleVolume("FORELAN"));
  const QString copy = QDir::cleanPath(makeSampleVolume("FORELAN-1"));
  volumes.mount(watch);
  ASSERT_TRUE(recorder.waitFor("added"));
  volumes.mount(copy);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return log.text().find("it is not that device") != std::string::npos; }));
  EXPECT_NE(log.text().find(copy.toStdString()), std::string::npos);
  EXPECT_EQ(addedVolumes(recorder), QStringList{watch});
  const QList<DodozeMountedDevice> listed = detector->getConnectedDevices();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.first().mountPoint()->volumePath(), watch);
  ASSERT_NE(detector->devices().pluggedDevice(sample_device::kUnitId), nullptr);
  EXPECT_EQ(detector->devices().pluggedDevice(sample_device::kUnitId)->mountPoint()->volumePath(), watch);

  volumes.unmount(copy);
  ASSERT_TRUE(recorder.waitFor("removed"));
  EXPECT_EQ(recorder.named("removed").first().device->unitID(), 0u);
  ASSERT_NE(detector->devices().pluggedDevice(sample_device::kUnitId), nullptr);

  volumes.unmount(watch);
  ASSERT_TRUE(recorder.waitFor("removed", 2));
  volumes.mount(copy);
  ASSERT_TRUE(recorder.waitFor("added", 2));
  EXPECT_EQ(addedVolumes(recorder), (QStringList{watch, copy}));
}

TEST_F(DetectorTest, LegacyModelsWithoutDataTypesUseTheBuiltInDescription) {
  const QString device = volumes.makeVolume("LEGACY");
  const QString xml = QStringLiteral(
      "<Device xmlns=\"urn:x\"><Model><PartNumber>006-B0482-00</PartNumber><SoftwareVersion>360</SoftwareVersion>"
      "<Description>Caldane 1</Description></Model><Id>42</Id><MassStorageMode><UpdateFile><PartNumber>006-B0482-00"
      "</PartNumber><Version><Major>3</Major><Minor>60</Minor></Version></UpdateFile></MassStorageMode></Device>");
  ostrel::test::writeFile(device + "/Dodoze/DodozeDevice.xml", xml.toUtf8());
  startDetector();
  const DodozeDevicePtr model =
      detector->loadDeviceAtMountPoint(MassStorageMountPoint::create(QUrl::fromLocalFile(device)), nullptr);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->unitID(), 42u);
  EXPECT_EQ(model->model(), QStringLiteral("Caldane 1"));
  EXPECT_TRUE(model->nameToDataTypes().contains("FIT_TYPE_4"));
  const UpdateFile file = model->partToUpdateFiles().value("006-B0482-00").first();
  EXPECT_EQ(file.versionMajor(), 3u);
  EXPECT_EQ(file.versionMinor(), 60u);
}

class FakeMtpManager : public MtpDeviceManager {
 public:
  MtpDeviceConnectionPtr openDeviceWithSerialNumber(const QString&, Error*) override { return nullptr; }
  std::optional<DodozeMountedDevice> getMountedDevice(const QString& serial) override {
    if (serial == QLatin1String("UNOPENABLE")) return std::nullopt;
    return DodozeMountedDevice::initWithUnitId(serial.mid(1).toUInt(), "MTP watch",
                                               std::make_shared<MtpMountPoint>(serial), "006-B0001-00");
  }
};

UsbDeviceEntry usb(quint16 vendor, quint16 product, quint32 devnum, const QString& serial = {}) {
  return UsbDeviceEntry{QStringLiteral("/sys/devices/usb1/1-%1").arg(devnum), vendor, product, serial, 1, devnum};
}

quint32 unitIdFromRegistry(const USBRegistryInfo& info) { return quint32(info.ioId & 0xFFFF) + 1000; }

// A packet-protocol kind that only describes its devices (no agent: "not supported").
class PacketProtocolKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    if (error) *error = unsupportedMountTypeError(mountPoint->mountType());
    return nullptr;
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>&, Error*) override {
    auto reader = std::make_shared<ValueDeviceReader>();
    reader->unitID = static_cast<const USBDodozeModeMountPoint*>(mountPoint.get())->deviceID();
    reader->model = QStringLiteral("Packet watch");
    reader->softwarePartNumber = QStringLiteral("006-B0002-00");
    return reader;
  }
};

TEST_F(DetectorTest, ReportsEveryUsbDeviceOfABatch) {
  MtpDeviceManager::setSharedManager(std::make_shared<FakeMtpManager>());
  USBDodozeModeMountPoint::setUnitIdReader(&unitIdFromRegistry);
  DeviceKinds::registerKind(kMountTypeDodozeModeUSB, std::make_shared<PacketProtocolKind>());
  startDetector();
  EventRecorder recorder(detector->devices());
  const quint16 maker = USBDodozeDeviceFinderUtils::dodozeVendorId();
  ASSERT_NE(udev->monitor(), nullptr);
  udev->monitor()->deliver({{UsbEvent::Attached, usb(maker, 0x4C01, 2, "S11")},
                            {UsbEvent::Attached, usb(maker, 0x2008, 3, "S12")},
                            {UsbEvent::Attached, usb(maker, 0x4C02, 9, "UNOPENABLE")},
                            {UsbEvent::Attached, usb(maker, 3, 4)},
                            {UsbEvent::Attached, usb(maker, 3, 5)},
                            {UsbEvent::Attached, usb(maker, 0x2009, 6)},
                            {UsbEvent::Attached, usb(USBDodozeDeviceFinderUtils::antStickVendorId(), 0x1009, 7)},
                            {UsbEvent::Attached, usb(maker, 0x0D01, 8)}});
  ASSERT_TRUE(recorder.waitFor("added", 4));
  QList<quint32> units;
  for (const auto& event : recorder.named("added")) units.append(event.device->unitID());
  std::sort(units.begin(), units.end());
  EXPECT_EQ(units, (QList<quint32>{11, 12, 1004, 1005}));
  ASSERT_EQ(recorder.named("antStick").size(), 1);
  EXPECT_TRUE(recorder.named("antStick").first().on);
  ASSERT_EQ(recorder.named("unsupported").size(), 1);
  EXPECT_TRUE(recorder.named("unsupported").first().on);
  EXPECT_EQ(recorder.named("unsupported").first().number, qint64((1ull << 16) | 8));
  EXPECT_EQ(recorder.named("unsupported").first().unsupportedType, 1u) << "the kind the attached list gives";

  udev->monitor()->deliver({{UsbEvent::Detached, usb(maker, 0x4C01, 2, "S11")},
                            {UsbEvent::Detached, usb(maker, 0x4C02, 9, "UNOPENABLE")},
                            {UsbEvent::Detached, usb(maker, 3, 4)}});
  ASSERT_TRUE(recorder.waitFor("removed", 3));
  QStringList kinds;
  QList<quint32> gone;
  for (const auto& event : recorder.named("removed")) {
    kinds.append(event.device->mountPoint()->description());
    gone.append(event.device->unitID());
  }
  EXPECT_TRUE(kinds[0].startsWith("MtpMountPoint S11"));
  EXPECT_TRUE(kinds[1].startsWith("MtpMountPoint UNOPENABLE"));
  EXPECT_TRUE(kinds[2].startsWith("USBDodozeModeMountPoint id 65540"));
  // The list knew the two plugged ones; the third never announced itself.
  EXPECT_EQ(gone, (QList<quint32>{11, 0, 1004}));
  // The communicator goes as the record it came as.
  udev->monitor()->deliver({{UsbEvent::Detached, usb(maker, 0x0D01, 8)}});
  ASSERT_TRUE(recorder.waitFor("unsupported", 2));
  const auto unplugged = recorder.named("unsupported").last();
  EXPECT_FALSE(unplugged.on);
  EXPECT_EQ(unplugged.number, qint64((1ull << 16) | 8));
  EXPECT_EQ(unplugged.unsupportedType, 1u);
  DeviceKinds::registerKind(kMountTypeDodozeModeUSB, nullptr);
  USBDodozeModeMountPoint::setUnitIdReader(nullptr);
  MtpDeviceManager::setSharedManager(nullptr);
}

TEST_F(DetectorTest, ListsAttachedUnsupportedDevices) {
  const quint16 maker = USBDodozeDeviceFinderUtils::dodozeVendorId();
  udev->setUsbDevices({usb(maker, 0x0D01, 4), usb(maker, 0x0D01, 5), usb(maker, 0x0D02, 6)});
  startDetector();
  const auto unsupported = detector->getUnsupportedDevicesConnected();
  ASSERT_EQ(unsupported.size(), 2);
  EXPECT_NE(unsupported[0].deviceID(), unsupported[1].deviceID());
  EXPECT_EQ(unsupported[0].unsupportedDeviceType(), 1u);
  EXPECT_EQ(UnsupportedDeviceConnectionUtils::getUnsupportedDeviceTypeFromString("Other"), 0);
  EXPECT_EQ(USBDodozeDeviceFinderUtils::usbTypeForProductId(0x7FFF), kUsbTypeMtp);
  EXPECT_EQ(USBDodozeDeviceFinderUtils::usbTypeForProductId(0x2009), kUsbTypeOther);
  EXPECT_EQ(USBDodozeDeviceFinderUtils::usbTypeForProductId(2), kUsbTypeOther);
}

TEST_F(DetectorTest, MapCardsAreAnnouncedAndListed) {
  const QString before = volumes.makeVolume("CARD1");
  ostrel::test::writeFile(before + "/DodozeDevice.bin", "one");
  volumes.mount(before);
  // Detection keeps the card detector; its cards come as events of the device list.
  startDetector();
  EventRecorder recorder(detector->devices());
  UpdatableSdCardDetector& cards = detector->sdCards();
  EXPECT_EQ(cards.getConnectedDodozeSdCards().size(), 1);

  const QString card = volumes.makeVolume("CARD2");
  ostrel::test::writeFile(card + "/DodozeDevice.bin", "two");
  volumes.mount(card);
  ASSERT_TRUE(recorder.waitFor("sdCard"));
  const auto event = recorder.named("sdCard").first();
  EXPECT_TRUE(event.on);
  ASSERT_TRUE(event.card);
  EXPECT_EQ(event.card->sdCardDictKey(), QDir::cleanPath(card) + "/DodozeDevice.bin");
  EXPECT_EQ(event.card->getUpdatableSdCardBytes(), QByteArray("two"));
  EXPECT_EQ(cards.getConnectedDodozeSdCards().size(), 2);
  // A card is no device.
  EXPECT_TRUE(recorder.named("added").isEmpty());

  volumes.unmount(card);
  ASSERT_TRUE(recorder.waitFor("sdCard", 2));
  EXPECT_FALSE(recorder.named("sdCard").last().on);
  EXPECT_EQ(cards.getConnectedDodozeSdCards().size(), 1);
}

TEST(MountTable, ParsesEscapesAndSkipsBrokenLines) {
  const QByteArray text =
      "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 - ext3 /dev/root rw\n"
      "garbage line\n"
      "37 35 8:17 / /media/ro ro,nosuid shared:5 - vfat /dev/sdb1 ro\n" +
      mountTableLine("/tmp/x y") + "40 1 8:1 / /incomplete rw - vfat";
  const QList<VolumeInfo> volumes = parseMountTable(text);
  ASSERT_EQ(volumes.size(), 3);
  EXPECT_EQ(volumes[0].path, QStringLiteral("/mnt/with space"));
  EXPECT_EQ(volumes[0].major, 98u);
  EXPECT_EQ(volumes[1].source, QStringLiteral("/dev/sdb1"));
  EXPECT_TRUE(volumes[1].readOnly);
  EXPECT_EQ(volumes[1].minor, 17u);
  EXPECT_EQ(volumes[2].path, QStringLiteral("/tmp/x y"));
}

}  // namespace

namespace {

// The system's own mount table: a real mount and unmount are seen (needs the right to mount).
TEST(SystemMountTable, SeesAMountAndItsUnmount) {
  QTemporaryDir dir;
  const QString point = dir.path() + "/mnt";
  QDir().mkpath(point);
  Workspace workspace(Workspace::Options{kSystemMountTablePath, std::make_shared<FakeUdev>()});
  QMutex mutex;
  QStringList seen;
  auto record = [&](const platform::Notification& n) {
    QMutexLocker lock(&mutex);
    seen.append(n.name + " " + n.userInfo.value(kVolumeURLKey).toUrl().toLocalFile());
  };
  auto mounted = workspace.notificationCenter().addObserver(kVolumeDidMount, record);
  auto unmounted = workspace.notificationCenter().addObserver(kVolumeDidUnmount, record);
  workspace.startWatching();
  if (QProcess::execute("mount", {"-t", "tmpfs", "none", point}) != 0) GTEST_SKIP() << "cannot mount here";
  bool mountedNow = true;
  const auto cleanup = qScopeGuard([&] {
    if (mountedNow) QProcess::execute("umount", {point});
  });
  const QString mountLine = kVolumeDidMount + " " + QDir::cleanPath(point);
  EXPECT_TRUE(ostrel::test::waitUntil([&] {
    QMutexLocker lock(&mutex);
    return seen.contains(mountLine);
  }));
  const auto volume = workspace.volumeForPath(point);
  ASSERT_TRUE(volume.has_value());
  EXPECT_EQ(volume->fsType, QStringLiteral("tmpfs"));
  EXPECT_FALSE(volume->removable);  // no udev entry in the system's table
  ASSERT_EQ(QProcess::execute("umount", {point}), 0);
  mountedNow = false;
  EXPECT_TRUE(ostrel::test::waitUntil([&] {
    QMutexLocker lock(&mutex);
    return seen.contains(kVolumeDidUnmount + " " + QDir::cleanPath(point));
  }));
}

// Every block device a USB volume with one file system; the watching thread's looks at block
// devices can be held (and a test then knows the workspace has not seen a change yet).
class HeldUdev : public FakeUdev {
 public:
  std::optional<BlockDeviceIdentity> blockDevice(quint32, quint32) override {
    std::unique_lock lock(mMutex);
    if (mHold) {
      mReached = true;
      mChanged.notify_all();
      mChanged.wait(lock, [this] { return !mHold; });
    }
    return usbVolume("1A2B-3C4D", "FORELAN", "W1");
  }
  void hold(bool held) {
    std::lock_guard lock(mMutex);
    mHold = held;
    mReached = false;
    mChanged.notify_all();
  }
  bool reached() {
    std::lock_guard lock(mMutex);
    return mReached;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mHold = false;
  bool mReached = false;
};

// In the system's table, a volume is the mount detection saw: another volume mounted in its place
// is not it, also before the workspace has looked at the new one (its look held here), and once it
// has, the new one is what is there.
TEST(SystemMountTable, AVolumeMountedInPlaceOfTheDetectedOneIsNotIt) {
  QTemporaryDir dir;
  const QString point = QDir::cleanPath(dir.path() + "/mnt");
  QDir().mkpath(point);
  const auto udev = std::make_shared<HeldUdev>();
  Workspace workspace(Workspace::Options{kSystemMountTablePath, udev});
  std::atomic<int> mounts{0};
  auto mounted = workspace.notificationCenter().addObserver(kVolumeDidMount, [&](const platform::Notification& n) {
    if (QDir::cleanPath(n.userInfo.value(kVolumeURLKey).toUrl().toLocalFile()) == point) ++mounts;
  });
  workspace.startWatching();
  if (QProcess::execute("mount", {"-t", "tmpfs", "none", point}) != 0) GTEST_SKIP() << "cannot mount here";
  const auto cleanup = qScopeGuard([&] {
    udev->hold(false);
    while (QProcess::execute("umount", {point}) == 0) {}
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mounts.load() == 1; }));
  const DetectedVolume first = workspace.detectedVolume(point);
  EXPECT_TRUE(first.present());
  EXPECT_EQ(first.identity.fsUuid.toStdString(), "1A2B-3C4D");

  udev->hold(true);
  ASSERT_EQ(QProcess::execute("umount", {point}), 0);
  ASSERT_EQ(QProcess::execute("mount", {"-t", "tmpfs", "none", point}), 0);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return udev->reached(); }));
  EXPECT_FALSE(first.present());
  EXPECT_FALSE(workspace.detectedVolume(point).present()) << "the volume in the detected one's place was taken for it";
  Error error;
  EXPECT_FALSE(workspace.detectedVolume(point).open(&error).has_value());
  EXPECT_EQ(error.code(), ENODEV);

  udev->hold(false);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mounts.load() == 2; }));
  const DetectedVolume second = workspace.detectedVolume(point);
  EXPECT_TRUE(second.present());
  EXPECT_FALSE(second.identity.sameAs(first.identity));
}

}  // namespace
