// The libusb form of the USB seam under umockdev: a fake sysfs tree holds a packet-protocol device
// behind a root hub, with a usbfs node whose ioctls are answered here; the backend lists it with its
// port path and release, and reports its attach and detach events. The program must run under
// umockdev-wrapper (CTest runs it so); without it, every case is skipped.

#include "usb-io/LibusbBackend.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <umockdev.h>

namespace {

constexpr uint8_t kInterruptIn = 0x81, kBulkIn = 0x82, kBulkOut = 0x02;

// Device and configuration descriptors as the kernel's "descriptors" file holds them.
std::vector<uint8_t> descriptors() {
  return {// device: USB 2.0, vendor class, vendor 2ad4, product 0003, release 0001, one configuration
          18, 1, 0x00, 0x02, 0xFF, 0, 0, 64, 0xD4, 0x2A, 0x03, 0x00, 0x01, 0x00, 0, 0, 0, 1,
          // configuration 1 with one interface of three endpoints
          9, 2, 39, 0, 1, 1, 0, 0x80, 50,
          // interface 0
          9, 4, 0, 0, 3, 0xFF, 0, 0, 0,
          // interrupt in 0x81, 64 bytes; bulk in 0x82 and bulk out 0x02, 512 bytes
          7, 5, kInterruptIn, 3, 64, 0, 1, 7, 5, kBulkIn, 2, 0x00, 0x02, 0, 7, 5, kBulkOut, 2, 0x00, 0x02, 0};
}

// The usbfs node's answers: the calls libusb makes while it lists and opens a device.
struct Script {
  std::pair<long, int> Ioctl(unsigned long request, UMockdevIoctlData* arg) {
    switch (request) {
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE: return {0, 0};
      case USBDEVFS_GET_CAPABILITIES: std::memset(arg->data, 0, size_t(arg->data_len)); return {0, 0};
      default: return {-1, ENOTTY};
    }
  }
};

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* script = static_cast<Script*>(data);
  const auto [result, error] =
      script->Ioctl(umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client));
  umockdev_ioctl_client_complete(client, result, error);
  return TRUE;
}

class LibusbUmockdevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) GTEST_SKIP() << "needs umockdev-wrapper";
    testbed = umockdev_testbed_new();
    gchar* hub = umockdev_testbed_add_device(testbed, "usb", "usb1", nullptr, "busnum", "1", "devnum", "1", "idVendor",
                                             "1d6b", "idProduct", "0002", nullptr, "DEVTYPE", "usb_device", "BUSNUM",
                                             "001", "DEVNUM", "001", nullptr);
    device = umockdev_testbed_add_device(testbed, "usb", "1-4", hub, "busnum", "1", "devnum", "5", "idVendor", "2ad4",
                                         "idProduct", "0003", "bcdDevice", "0001", "bConfigurationValue", "1", "speed",
                                         "480", "devpath", "4", "dev", "189:4", nullptr, "DEVNAME",
                                         "/dev/bus/usb/001/005", "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM",
                                         "005", "PRODUCT", "2ad4/3/1", nullptr);
    std::vector<uint8_t> bytes = descriptors();
    umockdev_testbed_set_attribute_binary(testbed, device, "descriptors", bytes.data(), int(bytes.size()));
    g_free(hub);
    // The node the preloaded library sends to the handler's socket.
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string node = std::string(root) + "/dev/bus/usb/001";
    g_free(root);
    g_mkdir_with_parents(node.c_str(), 0755);
    g_file_set_contents((node + "/005").c_str(), "", 0, nullptr);
    // The handler answers on a main loop of its own, since the test's thread waits in libusb.
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    std::mutex ready;
    ready.lock();
    thread = std::thread([this, &ready] {
      g_main_context_push_thread_default(context);
      handler = umockdev_ioctl_base_new();
      g_signal_connect(handler, "handle-ioctl", G_CALLBACK(onIoctl), &script);
      GError* error = nullptr;
      attached = umockdev_testbed_attach_ioctl(testbed, "/dev/bus/usb/001/005", handler, &error);
      if (error) g_error_free(error);
      ready.unlock();
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
    ready.lock();
    ASSERT_TRUE(attached);
    backend = LibusbBackend::Create(0x2AD4);
    ASSERT_TRUE(backend);
  }
  void TearDown() override {
    backend.reset();
    if (loop) {
      g_main_loop_quit(loop);
      thread.join();
      g_main_loop_unref(loop);
      g_main_context_unref(context);
    }
    if (handler) g_object_unref(handler);
    g_free(device);
    if (testbed) g_object_unref(testbed);
  }
  Script script;
  UMockdevTestbed* testbed = nullptr;
  gchar* device = nullptr;
  UMockdevIoctlBase* handler = nullptr;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  bool attached = false;
  std::shared_ptr<LibusbBackend> backend;
};

TEST_F(LibusbUmockdevTest, ListsTheDeviceByPortPath) {
  const auto devices = backend->ListDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].portPath, "1-4");
  EXPECT_EQ(devices[0].productId, 0x0003);
  EXPECT_EQ(devices[0].release, 0x0001);
}

TEST_F(LibusbUmockdevTest, AttachAndDetachEventsCarryThePortPath) {
  auto monitor = backend->MonitorHotplug();
  ASSERT_TRUE(monitor);
  umockdev_testbed_uevent(testbed, device, "remove");
  umockdev_testbed_uevent(testbed, device, "add");
  std::vector<UsbHotplugEvent> events;
  for (int i = 0; i < 50 && events.size() < 2; ++i) {
    pollfd pfd{monitor->Fd(), POLLIN, 0};
    if (::poll(&pfd, 1, 100) > 0)
      for (auto& event : monitor->Receive()) events.push_back(std::move(event));
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[0].attached);
  EXPECT_TRUE(events[1].attached);
  EXPECT_EQ(events[0].device.portPath, "1-4");
  EXPECT_EQ(events[1].device.productId, 0x0003);
}

}  // namespace
