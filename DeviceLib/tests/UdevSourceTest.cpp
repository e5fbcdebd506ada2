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
    gchar* partition =
        umockdev_testbed_add_device(testbed, "block", "sdb1", disk, "dev", "8:17", nullptr, "DEVTYPE", "partition",
                                    "MAJOR", "8", "MINOR", "17", "ID_BUS", "usb", "ID_MODEL", "Forelan_245", nullptr);
    gchar* ata = umockdev_testbed_add_device(testbed, "block", "sda", nullptr, "dev", "8:0", "removable", "0", nullptr,
                                             "DEVTYPE", "disk", "MAJOR", "8", "MINOR", "0", "ID_BUS", "ata", "ID_MODEL",
                                             "Disk", nullptr);
    gchar* host = umockdev_testbed_add_device(testbed, "mmc", "mmc0:0001", nullptr, nullptr, nullptr);
    gchar* card = umockdev_testbed_add_device(testbed, "block", "mmcblk0", host, "dev", "179:0", "removable", "0",
                                              nullptr, "DEVTYPE", "disk", "MAJOR", "179", "MINOR", "0", nullptr);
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
