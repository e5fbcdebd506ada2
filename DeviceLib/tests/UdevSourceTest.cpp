// The system udev source over a udev tree made by umockdev. The program must run under
// umockdev-wrapper (CTest runs it so); run without it, every case is skipped.
#include "DeviceLib/Detection/UdevSource.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>
#include <unistd.h>

namespace {

// umockdev makes no /sys/dev/block links; libudev finds a block device by number through them.
void linkDevnum(UMockdevTestbed* testbed, const gchar* syspath, const char* devnum) {
  const QByteArray root = umockdev_testbed_get_root_dir(testbed);
  const QByteArray folder = root + "/sys/dev/block";
  g_mkdir_with_parents(folder.constData(), 0755);
  const QByteArray target =
      QByteArray("../..") + QByteArray(syspath).mid(4);  // "/sys/devices/..." -> "../../devices/..."
  ASSERT_EQ(::symlink(target.constData(), (folder + "/" + devnum).constData()), 0);
}

class UdevSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) GTEST_SKIP() << "needs umockdev-wrapper";
    testbed = umockdev_testbed_new();
    usb = umockdev_testbed_add_device(testbed, "usb", "1-1", nullptr,
                                      // attributes
                                      "idVendor", "2ad4", "idProduct", "0001", "serial", "ABC123", "busnum", "1",
                                      "devnum", "5", nullptr,
                                      // properties
                                      "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", "005", "PRODUCT",
                                      "2ad4/1/100", "ID_SERIAL_SHORT", "ABC123", nullptr);
    gchar* disk = umockdev_testbed_add_device(testbed, "block", "sdb", usb, "dev", "8:16", "removable", "0", nullptr,
                                              "DEVTYPE", "disk", "MAJOR", "8", "MINOR", "16", "ID_BUS", "usb",
                                              "ID_MODEL", "Forelan_245", "ID_VENDOR_ID", "2ad4", "ID_MODEL_ID", "0001",
                                              "ID_SERIAL_SHORT", "ABC123", nullptr);
    gchar* partition = umockdev_testbed_add_device(
        testbed, "block", "sdb1", disk, "dev", "8:17", nullptr, "DEVTYPE", "partition", "MAJOR", "8", "MINOR", "17",
        "ID_BUS", "usb", "ID_MODEL", "Forelan_245", "ID_FS_UUID", "1A2B-3C4D", "ID_FS_LABEL", "FORELAN", nullptr);
    gchar* ata = umockdev_testbed_add_device(testbed, "block", "sda", nullptr, "dev", "8:0", "removable", "0", nullptr,
                                             "DEVTYPE", "disk", "MAJOR", "8", "MINOR", "0", "ID_BUS", "ata", "ID_MODEL",
                                             "Disk", "ID_FS_UUID", "0b7e9a52-6d1f-4c1e-9d4e-2f1c5a7b8e90", nullptr);
    gchar* host = umockdev_testbed_add_device(testbed, "mmc", "mmc0:0001", nullptr, nullptr, nullptr);
    gchar* card = umockdev_testbed_add_device(testbed, "block", "mmcblk0", host, "dev", "179:0", "removable", "0",
                                              nullptr, "DEVTYPE", "disk", "MAJOR", "179", "MINOR", "0", "ID_FS_UUID",
                                              "6E21-00F3", nullptr);
    linkDevnum(testbed, disk, "8:16");
    linkDevnum(testbed, partition, "8:17");
    linkDevnum(testbed, ata, "8:0");
    linkDevnum(testbed, card, "179:0");
    for (gchar* path : {disk, partition, ata, host, card}) g_free(path);
  }
  void TearDown() override {
    g_free(usb);
    if (testbed) g_object_unref(testbed);
  }

  UMockdevTestbed* testbed = nullptr;
  gchar* usb = nullptr;
};

TEST_F(UdevSourceTest, IdentifiesBlockDevices) {
  auto udev = UdevSource::system();
  const auto partition = udev->blockDevice(8, 17);
  ASSERT_TRUE(partition.has_value());
  EXPECT_TRUE(partition->removable);  // on USB, though the disk does not say removable
  EXPECT_EQ(partition->bus, QStringLiteral("usb"));
  EXPECT_EQ(partition->model, QStringLiteral("Forelan_245"));
  EXPECT_EQ(partition->usbLocation, QString::fromUtf8(usb));
  EXPECT_EQ(partition->vendorId, QStringLiteral("2ad4"));
  const auto disk = udev->blockDevice(8, 16);
  ASSERT_TRUE(disk.has_value());
  EXPECT_EQ(disk->usbLocation, partition->usbLocation);
  EXPECT_EQ(disk->serial, QStringLiteral("ABC123"));

  const auto ata = udev->blockDevice(8, 0);
  ASSERT_TRUE(ata.has_value());
  EXPECT_FALSE(ata->removable);
  EXPECT_TRUE(ata->usbLocation.isEmpty());
  const auto card = udev->blockDevice(179, 0);
  ASSERT_TRUE(card.has_value());
  EXPECT_TRUE(card->removable);
  EXPECT_EQ(card->bus, QStringLiteral("mmc"));
  EXPECT_FALSE(udev->blockDevice(8, 99).has_value());
  EXPECT_FALSE(udev->blockDevice(0, 40).has_value());
}

// A volume's own identity: the file system's UUID and label where udev read them, and the serial of
// the USB device its disk is on.
TEST_F(UdevSourceTest, TellsTheFileSystemsIdentityAndTheUsbSerial) {
  struct Row {
    const char* name;
    quint32 major, minor;
    const char* fsUuid;
    const char* fsLabel;
    const char* usbSerial;
  };
  const Row rows[] = {
      {"a partition of a USB disk", 8, 17, "1A2B-3C4D", "FORELAN", "ABC123"},
      {"the USB disk without a file system of its own", 8, 16, "", "", "ABC123"},
      {"a disk off USB", 8, 0, "0b7e9a52-6d1f-4c1e-9d4e-2f1c5a7b8e90", "", ""},
      {"a memory card", 179, 0, "6E21-00F3", "", ""},
      {"a USB stick without a serial number", 8, 32, "9F00-0001", "", ""},
  };
  // A USB stick that reports no serial number, its file system without a label.
  gchar* stick = umockdev_testbed_add_device(testbed, "usb", "1-3", nullptr, "idVendor", "0781", "idProduct", "5567",
                                             "busnum", "1", "devnum", "7", nullptr, "DEVTYPE", "usb_device", "BUSNUM",
                                             "001", "DEVNUM", "007", "PRODUCT", "781/5567/100", nullptr);
  gchar* stickDisk = umockdev_testbed_add_device(testbed, "block", "sdc", stick, "dev", "8:32", "removable", "1",
                                                 nullptr, "DEVTYPE", "disk", "MAJOR", "8", "MINOR", "32", "ID_BUS",
                                                 "usb", "ID_FS_UUID", "9F00-0001", nullptr);
  linkDevnum(testbed, stickDisk, "8:32");
  g_free(stick);
  g_free(stickDisk);
  auto udev = UdevSource::system();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto block = udev->blockDevice(row.major, row.minor);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->fsUuid.toStdString(), row.fsUuid);
    EXPECT_EQ(block->fsLabel.toStdString(), row.fsLabel);
    EXPECT_EQ(block->usbSerial.toStdString(), row.usbSerial);
  }
}

TEST_F(UdevSourceTest, ListsAndMonitorsUsbDevices) {
  auto udev = UdevSource::system();
  const QList<UsbDeviceEntry> devices = udev->usbDevices();
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices[0].vendorId, 0x2ad4);
  EXPECT_EQ(devices[0].productId, 0x0001);
  EXPECT_EQ(devices[0].serial, QStringLiteral("ABC123"));
  EXPECT_EQ(devices[0].registryId(), (1ull << 16) | 5);

  auto monitor = udev->createUsbMonitor();
  ASSERT_NE(monitor, nullptr);
  gchar* stick = umockdev_testbed_add_device(testbed, "usb", "1-2", nullptr, "idVendor", "0fcf", "idProduct", "1009",
                                             nullptr, "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", "006",
                                             "PRODUCT", "fcf/1009/100", nullptr);
  umockdev_testbed_uevent(testbed, stick, "add");
  pollfd fd{monitor->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&fd, 1, 5000), 1);
  QList<UsbEvent> events = monitor->receive();
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events.last().action, UsbEvent::Attached);
  EXPECT_EQ(events.last().device.vendorId, 0x0fcf);
  EXPECT_EQ(events.last().device.productId, 0x1009);

  umockdev_testbed_uevent(testbed, stick, "remove");
  ASSERT_EQ(::poll(&fd, 1, 5000), 1);
  events = monitor->receive();
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events.last().action, UsbEvent::Detached);
  EXPECT_EQ(events.last().device.registryId(), (1ull << 16) | 6);
  g_free(stick);
}

}  // namespace
