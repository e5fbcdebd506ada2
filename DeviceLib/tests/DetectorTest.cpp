// The detector over a mount table the test appends to and a udev source the test drives.
#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/UpdatableSdCardDetector.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceNotifications.h"
#include "DeviceLib/Neighbours.h"
#include "DeviceTestSupport.h"
#include "tools/devices/SampleDevice.h"

#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

using namespace devicetest;
namespace names = device_notifications;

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

  TestVolumes volumes;
  std::shared_ptr<FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<DeviceDetector> detector;
};

TEST_F(DetectorTest, AnnouncesADeviceVolumeAndItsRemoval) {
  Recorder recorder({names::deviceConnected(), names::deviceDisconnected()});
  startDetector();
  const QString device = makeSampleVolume("FORELAN");
  const QString plain = volumes.makeVolume("USBSTICK");
  const QString fixed = makeSampleVolume("FIXED");
  udev->setBlock(8, 48, BlockDeviceIdentity{false, "ata", {}, {}, {}, "Disk", {}});
  volumes.mount(plain);
  volumes.mount(fixed, 8, 48);  // not removable
  volumes.mount(device);

  ASSERT_TRUE(recorder.waitFor(names::deviceConnected()));
  const auto connected = recorder.named(names::deviceConnected()).first();
  EXPECT_EQ(connected.object.toString(), names::detectorObject());
  const auto identity = connected.userInfo.value(names::mountedDeviceKey()).value<DodozeMountedDevice>();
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
  ASSERT_TRUE(recorder.waitFor(names::deviceDisconnected()));
  const auto gone = recorder.named(names::deviceDisconnected()).first();
  const auto mountPoint = gone.userInfo.value(names::mountPointKey()).value<MountPointPtr>();
  EXPECT_TRUE(sameMountPoint(mountPoint, identity.mountPoint()));
  // Only the device volume was announced.
  EXPECT_EQ(recorder.named(names::deviceConnected()).size(), 1);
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
  EXPECT_EQ(DeviceIO::sharedInstance().readFileInternal(devices.first().mountPoint(), "Dodoze/Device.fit", &error),
            sample_device::deviceFit());
  DeviceIO::sharedInstance().deviceDisconnected(devices.first().mountPoint());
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

DeviceReaderPtr packetProtocolReader(const MountPointPtr& mountPoint, Error*) {
  auto reader = std::make_shared<ValueDeviceReader>();
  reader->unitID = static_cast<const USBDodozeModeMountPoint*>(mountPoint.get())->deviceID();
  reader->model = QStringLiteral("Packet watch");
  reader->softwarePartNumber = QStringLiteral("006-B0002-00");
  return reader;
}

TEST_F(DetectorTest, ReportsEveryUsbDeviceOfABatch) {
  MtpDeviceManager::setSharedManager(std::make_shared<FakeMtpManager>());
  USBDodozeModeMountPoint::setUnitIdReader(&unitIdFromRegistry);
  StandardReaderFactory::registerReaderMaker(kMountTypeDodozeModeUSB, &packetProtocolReader);
  Recorder recorder({names::deviceConnected(), names::deviceDisconnected(), names::nestrelConnected(),
                     names::unsupportedDeviceConnected()});
  startDetector();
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
  ASSERT_TRUE(recorder.waitFor(names::deviceConnected(), 4));
  QList<quint32> units;
  for (const auto& n : recorder.named(names::deviceConnected())) {
    units.append(n.userInfo.value(names::mountedDeviceKey()).value<DodozeMountedDevice>().unitID());
  }
  std::sort(units.begin(), units.end());
  EXPECT_EQ(units, (QList<quint32>{11, 12, 1004, 1005}));
  EXPECT_EQ(recorder.named(names::nestrelConnected()).size(), 1);
  ASSERT_EQ(recorder.named(names::unsupportedDeviceConnected()).size(), 1);
  EXPECT_EQ(recorder.named(names::unsupportedDeviceConnected()).first().userInfo.value(names::kIoIdKey).toULongLong(),
            (1ull << 16) | 8);

  udev->monitor()->deliver({{UsbEvent::Detached, usb(maker, 0x4C01, 2, "S11")},
                            {UsbEvent::Detached, usb(maker, 0x4C02, 9, "UNOPENABLE")},
                            {UsbEvent::Detached, usb(maker, 3, 4)}});
  ASSERT_TRUE(recorder.waitFor(names::deviceDisconnected(), 3));
  QStringList kinds;
  for (const auto& n : recorder.named(names::deviceDisconnected())) {
    kinds.append(n.userInfo.value(names::mountPointKey()).value<MountPointPtr>()->description());
  }
  EXPECT_TRUE(kinds[0].startsWith("MtpMountPoint S11"));
  EXPECT_TRUE(kinds[1].startsWith("MtpMountPoint UNOPENABLE"));
  EXPECT_TRUE(kinds[2].startsWith("USBDodozeModeMountPoint id 65540"));
  StandardReaderFactory::registerReaderMaker(kMountTypeDodozeModeUSB, nullptr);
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
  Recorder recorder({names::sdCardConnected(), names::sdCardDisconnected()});
  auto cards = UpdatableSdCardDetector::create(workspace);
  EXPECT_EQ(cards->getConnectedDodozeSdCards().size(), 1);

  const QString card = volumes.makeVolume("CARD2");
  ostrel::test::writeFile(card + "/DodozeDevice.bin", "two");
  volumes.mount(card);
  ASSERT_TRUE(recorder.waitFor(names::sdCardConnected()));
  const auto identity = recorder.named(names::sdCardConnected())
                            .first()
                            .userInfo.value(names::mountedSdCardKey())
                            .value<DodozeMountedSdCard>();
  EXPECT_EQ(identity.sdCardDictKey(), QDir::cleanPath(card) + "/DodozeDevice.bin");
  EXPECT_EQ(identity.getUpdatableSdCardBytes(), QByteArray("two"));
  EXPECT_EQ(cards->getConnectedDodozeSdCards().size(), 2);

  volumes.unmount(card);
  ASSERT_TRUE(recorder.waitFor(names::sdCardDisconnected()));
  EXPECT_EQ(cards->getConnectedDodozeSdCards().size(), 1);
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

}  // namespace
