// The libusb form of the USB seam under umockdev: a fake sysfs tree holds a packet-protocol device
// behind a root hub, with a usbfs node whose ioctls are answered here. The URBs libusb submits on
// that node travel to the simulated packet-protocol device of usbsim, the way the wire moves them:
// the interrupt pipe reports that data waits, the bulk pipe answers each read at once (data, or an
// empty read once the burst is over), a write of whole packets ends with a zero-length packet.
// Faults are scripted per URB: a STALL, a device gone (ENODEV), a short packet. The program must
// run under umockdev-wrapper (CTest runs it so); without it, every case is skipped.

#include "IOA/IOA_Channel.h"
#include "IOU/IOU_UsbLink.h"
#include "SimPacketDevice.h"
#include "UmockdevNodeHandler.h"
#include "UsbfsUrbs.h"
#include "usb-io/LibusbBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <umockdev.h>

namespace {

constexpr uint8_t kInterruptIn = 0x81, kBulkIn = 0x82, kBulkOut = 0x02;
constexpr size_t kBulkPacket = 512;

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

// The usbfs node's answers: the calls libusb makes while it lists and opens a device, and the URBs
// of its transfers, carried to and from the simulated device.
class UsbWire {
 public:
  struct Answer {
    long result = 0;
    int error = 0;
  };

  explicit UsbWire(std::shared_ptr<usbsim::SimPacketDevice> device) : mDevice(std::move(device)) {}
  ~UsbWire() {
    for (auto& [endpoint, urbs] : mPending)
      for (Urb& urb : urbs) usbsim::UsbfsUrbs::Release(urb);
  }

  Answer Ioctl(const void* client, unsigned long request, UMockdevIoctlData* arg) {
    std::lock_guard lock(mMutex);
    mUrbs.FreeReaped();
    switch (request) {
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE: return {};
      case USBDEVFS_GET_CAPABILITIES: std::memset(arg->data, 0, size_t(arg->data_len)); return {};
      case USBDEVFS_SUBMITURB: return Submit(client, arg);
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: {
        const int error = mUrbs.Reap(client, arg);
        if (error == 0) ++mReapCount;
        return error ? Answer{-1, error} : Answer{};
      }
      case USBDEVFS_DISCARDURB:
        for (auto& [endpoint, urbs] : mPending)
          if (mUrbs.Discard(arg, urbs)) return {};
        return {-1, EINVAL};
      default: return {-1, ENOTTY};
    }
  }

  // ---- Faults and inspection (the test's thread).
  // The next write completes with this status (-EPIPE is a STALL).
  void FailNextWrite(int status) {
    std::lock_guard lock(mMutex);
    mWriteFailures.push_back(status);
  }
  // The interrupt pipe's next read completes with this status (-ENODEV: the device is gone).
  void FailInterrupt(int status) {
    std::lock_guard lock(mMutex);
    mInterrupt.push_back({status, {}});
    Match();
  }
  // These bytes come as one read of the bulk pipe before its next data.
  void InjectBulkRead(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mMutex);
    mInjected.push_back(std::move(bytes));
  }
  std::vector<size_t> WriteLengths() {
    std::lock_guard lock(mMutex);
    return mWriteLengths;
  }
  // How many URBs were reaped by each client (libusb handle) so far.
  size_t Reaped() {
    std::lock_guard lock(mMutex);
    return mReapCount;
  }

 private:
  using Urb = usbsim::UsbfsUrbs::Urb;
  struct Read {
    int status = 0;
    std::vector<uint8_t> bytes;
  };

  Answer Submit(const void* client, UMockdevIoctlData* arg) {
    Urb urb;
    if (const int error = mUrbs.Resolve(client, arg, urb); error != 0) return {-1, error};
    if (urb.endpoint == kBulkOut) Write(urb);
    else mPending[urb.endpoint].push_back(urb);
    Match();
    return {};
  }

  // A write: the computer's USB packet ends with a short or zero-length packet; the device's
  // answers then wait on its pipes.
  void Write(Urb& urb) {
    mWriteLengths.push_back(urb.length);
    const int status = mWriteFailures.empty() ? 0 : mWriteFailures.front();
    if (!mWriteFailures.empty()) mWriteFailures.pop_front();
    if (status == 0) {
      if (urb.length) mOut.insert(mOut.end(), urb.buffer->data, urb.buffer->data + urb.length);
      if (urb.length % kBulkPacket != 0 || urb.length == 0) {
        std::vector<std::vector<uint8_t>> interrupt, bulk;
        mDevice->Receive(std::exchange(mOut, {}), interrupt, bulk);
        for (auto& packet : interrupt) mInterrupt.push_back({0, std::move(packet)});
        // Packets waiting on the bulk pipe are announced on the interrupt pipe (data available).
        if (!bulk.empty()) mInterrupt.push_back({0, usbsim::UsbPacket(0, 2, {})});
        for (auto& packet : bulk) mBulk.push_back(std::move(packet));
      }
    }
    mUrbs.Finish(urb, status, urb.length);
  }

  // Answers the reads that can be answered: the interrupt pipe when it has something to say, the
  // bulk pipe always (an empty read when nothing waits).
  void Match() {
    auto& interrupts = mPending[kInterruptIn];
    while (!interrupts.empty() && !mInterrupt.empty()) {
      Complete(interrupts.front(), mInterrupt.front().status, mInterrupt.front().bytes);
      interrupts.pop_front();
      mInterrupt.pop_front();
    }
    auto& bulks = mPending[kBulkIn];
    while (!bulks.empty()) {
      Urb urb = bulks.front();
      bulks.pop_front();
      if (!mInjected.empty()) {
        Complete(urb, 0, mInjected.front());
        mInjected.pop_front();
      } else if (mBulkZeroLength) {
        mBulkZeroLength = false;
        Complete(urb, 0, {});
      } else if (!mBulk.empty()) {
        std::vector<uint8_t>& packet = mBulk.front();
        const size_t count = std::min(packet.size() - mBulkOffset, urb.length);
        Complete(urb, 0,
                 std::vector<uint8_t>(packet.begin() + long(mBulkOffset), packet.begin() + long(mBulkOffset + count)));
        mBulkOffset += count;
        if (mBulkOffset == packet.size()) {
          // A packet that filled the read and ends on a whole packet is ended by a zero-length one.
          mBulkZeroLength = count == urb.length && packet.size() % kBulkPacket == 0;
          mBulk.pop_front();
          mBulkOffset = 0;
        }
      } else {
        Complete(urb, 0, {});
      }
    }
  }

  void Complete(Urb& urb, int status, const std::vector<uint8_t>& bytes) {
    const size_t actual = status == 0 ? std::min(bytes.size(), urb.length) : 0;
    if (actual) std::memcpy(urb.buffer->data, bytes.data(), actual);
    mUrbs.Finish(urb, status, actual);
  }

  std::mutex mMutex;
  std::shared_ptr<usbsim::SimPacketDevice> mDevice;
  usbsim::UsbfsUrbs mUrbs;
  std::map<uint8_t, std::deque<Urb>> mPending;
  std::vector<uint8_t> mOut;
  std::deque<Read> mInterrupt;
  std::deque<std::vector<uint8_t>> mBulk;
  size_t mBulkOffset = 0;
  bool mBulkZeroLength = false;
  std::deque<std::vector<uint8_t>> mInjected;
  std::deque<int> mWriteFailures;
  std::vector<size_t> mWriteLengths;
  size_t mReapCount = 0;
};

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* wire = static_cast<UsbWire*>(data);
  const UsbWire::Answer answer =
      wire->Ioctl(client, umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client));
  umockdev_ioctl_client_complete(client, answer.result, answer.error);
  return TRUE;
}

class LibusbUmockdevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) GTEST_SKIP() << "needs umockdev-wrapper";
    device = std::make_shared<usbsim::SimPacketDevice>(usbsim::SimPacketDeviceData{});
    wire = std::make_unique<UsbWire>(device);
    testbed = umockdev_testbed_new();
    gchar* hub = umockdev_testbed_add_device(testbed, "usb", "usb1", nullptr, "busnum", "1", "devnum", "1", "idVendor",
                                             "1d6b", "idProduct", "0002", nullptr, "DEVTYPE", "usb_device", "BUSNUM",
                                             "001", "DEVNUM", "001", nullptr);
    sysfsDevice = umockdev_testbed_add_device(testbed, "usb", "1-4", hub, "busnum", "1", "devnum", "5", "idVendor",
                                              "2ad4", "idProduct", "0003", "bcdDevice", "0001", "bConfigurationValue",
                                              "1", "speed", "480", "devpath", "4", "dev", "189:4", nullptr, "DEVNAME",
                                              "/dev/bus/usb/001/005", "DEVTYPE", "usb_device", "BUSNUM", "001",
                                              "DEVNUM", "005", "PRODUCT", "2ad4/3/1", nullptr);
    std::vector<uint8_t> bytes = descriptors();
    umockdev_testbed_set_attribute_binary(testbed, sysfsDevice, "descriptors", bytes.data(), int(bytes.size()));
    g_free(hub);
    // The node the preloaded library sends to the handler's socket.
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string node = std::string(root) + "/dev/bus/usb/001";
    g_free(root);
    g_mkdir_with_parents(node.c_str(), 0755);
    g_file_set_contents((node + "/005").c_str(), "", 0, nullptr);
    // The handler answers on a main loop of its own, since the test's thread waits in libusb.
    nodeHandler = std::make_unique<usbsim::UmockdevNodeHandler>(testbed, "/dev/bus/usb/001/005", onIoctl, wire.get());
    ASSERT_TRUE(nodeHandler->Attached());
    backend = LibusbBackend::Create(0x2AD4);
    ASSERT_TRUE(backend);
  }
  void TearDown() override {
    iou::SetUsbConfig({});
    backend.reset();
    nodeHandler.reset();
    g_free(sysfsDevice);
    if (testbed) g_object_unref(testbed);
  }

  // A packet-protocol link to the device over libusb.
  std::unique_ptr<iou::UsbLink_t> Link() {
    iou::SetUsbConfig({0x2AD4, backend});
    return std::make_unique<iou::UsbLink_t>(cancel, "1-4");
  }

  std::shared_ptr<usbsim::SimPacketDevice> device;
  std::unique_ptr<UsbWire> wire;
  UMockdevTestbed* testbed = nullptr;
  gchar* sysfsDevice = nullptr;
  std::unique_ptr<usbsim::UmockdevNodeHandler> nodeHandler;
  std::shared_ptr<LibusbBackend> backend;
  thr::CancelRequestedFunctor_t cancel;
};

TEST_F(LibusbUmockdevTest, ListsTheDeviceByPortPath) {
  const auto devices = backend->ListDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].portPath, "1-4");
  EXPECT_EQ(devices[0].productId, 0x0003);
  EXPECT_EQ(devices[0].release, 0x0001);
}

TEST_F(LibusbUmockdevTest, SerialPortsAreThoseOfTheVendorsDevicesOnly) {
  // A serial port of the vendor's device (behind its interface), one of another vendor's
  // device, a virtual console and a port with no device node.
  gchar* interface = umockdev_testbed_add_device(testbed, "usb", "1-4:1.0", sysfsDevice, "bInterfaceNumber", "00",
                                                 nullptr, "DEVTYPE", "usb_interface", nullptr);
  gchar* port = umockdev_testbed_add_device(testbed, "tty", "ttyUSB0", interface, "dev", "188:0", nullptr, "DEVNAME",
                                            "/dev/ttyUSB0", nullptr);
  gchar* silent = umockdev_testbed_add_device(testbed, "tty", "ttyUSB2", interface, nullptr, nullptr);
  gchar* other = umockdev_testbed_add_device(testbed, "usb", "1-5", nullptr, "busnum", "1", "devnum", "6", "idVendor",
                                             "10c4", "idProduct", "ea60", nullptr, "DEVTYPE", "usb_device", nullptr);
  gchar* otherPort = umockdev_testbed_add_device(testbed, "tty", "ttyUSB1", other, "dev", "188:1", nullptr, "DEVNAME",
                                                 "/dev/ttyUSB1", nullptr);
  gchar* console = umockdev_testbed_add_device(testbed, "tty", "tty9", nullptr, "dev", "4:9", nullptr, "DEVNAME",
                                               "/dev/tty9", nullptr);
  const auto ports = backend->ListSerialPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].devnode, "/dev/ttyUSB0");
  EXPECT_EQ(ports[0].vendorId, 0x2AD4);
  EXPECT_EQ(ports[0].productId, 0x0003);
  EXPECT_EQ(ports[0].locationId, (1u << 24) | 5u);
  for (gchar* path : {interface, port, silent, other, otherPort, console}) g_free(path);
}

TEST_F(LibusbUmockdevTest, AttachAndDetachEventsCarryThePortPath) {
  auto monitor = backend->MonitorHotplug();
  ASSERT_TRUE(monitor);
  umockdev_testbed_uevent(testbed, sysfsDevice, "remove");
  umockdev_testbed_uevent(testbed, sysfsDevice, "add");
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

TEST_F(LibusbUmockdevTest, SessionOverDataAvailableAndBulkBurstsEndedByAnEmptyRead) {
  // Every answer of the device is announced on the interrupt pipe and read from the bulk pipe
  // until a read comes back empty.
  const auto link = Link();
  EXPECT_EQ(link->UnitId(), 3456789012u);
  EXPECT_EQ(link->MaxPacketSize(), 4096u);
  ioa::Channel_t channel(*link);
  EXPECT_EQ(channel.ProductData().ProductId(), 484);
  EXPECT_EQ(channel.Protocols().SupportsNaming(), true);
  EXPECT_EQ(channel.GetUnitID(), 3456789012u);
}

TEST_F(LibusbUmockdevTest, AWriteOfWholePacketsEndsWithAZeroLengthPacket) {
  const auto link = Link();
  const size_t before = wire->WriteLengths().size();
  // 12 header bytes and 500 of data: one whole 512-byte packet.
  link->SendFrameWithTimeout(iol::Frame_t(700, std::vector<uint8_t>(500, 7)), 3000);
  link->SendFrameWithTimeout(iol::Frame_t(700, std::vector<uint8_t>(40, 7)), 3000);
  const auto lengths = wire->WriteLengths();
  EXPECT_EQ(std::vector<size_t>(lengths.begin() + long(before), lengths.end()), (std::vector<size_t>{512, 0, 52}));
}

TEST_F(LibusbUmockdevTest, AStalledWriteFailsTheSessionForGood) {
  const auto link = Link();
  wire->FailNextWrite(-EPIPE);
  EXPECT_THROW(link->SendFrameWithTimeout(iol::Frame_t(700), 3000), iou::BadUsbDevice_t);
  EXPECT_THROW(link->SendFrameWithTimeout(iol::Frame_t(700), 3000), iou::BadUsbDevice_t);
  EXPECT_THROW(link->GetFrameWithTimeout(100), iou::BadUsbDevice_t);
}

TEST_F(LibusbUmockdevTest, AShortPacketOnTheBulkPipeIsDropped) {
  const auto link = Link();
  ioa::Channel_t channel(*link);
  // Five bytes cannot hold a USB packet header: the read is dropped and the answer behind it read.
  wire->InjectBulkRead({0, 0, 0, 0, 38});
  EXPECT_EQ(channel.GetUnitID(), 3456789012u);
}

TEST_F(LibusbUmockdevTest, ADeviceGoneFromTheInterruptPipeFailsTheSession) {
  const auto link = Link();
  wire->FailInterrupt(-ENODEV);
  EXPECT_THROW(link->GetFrameWithTimeout(3000), iou::BadUsbDevice_t);
  EXPECT_THROW(link->SendFrameWithTimeout(iol::Frame_t(700), 3000), iou::BadUsbDevice_t);
}

TEST_F(LibusbUmockdevTest, TwoDevicesOpenedForTheirCallersRunOnlyTheirOwnCompletions) {
  // Each is driven by the HandleEvents of its own thread: one's completion must never run inside
  // the other's.
  const auto devices = backend->ListDevices();
  ASSERT_EQ(devices.size(), 1u);
  std::unique_ptr<UsbDeviceIo> first, second;
  ASSERT_EQ(backend->OpenAsync(devices[0], first), 0);
  ASSERT_EQ(backend->OpenAsync(devices[0], second), 0);
  int firstDone = 0, secondDone = 0;
  ASSERT_EQ(first->SubmitTransfer(kInterruptIn, UsbTransferType::Interrupt, {}, 64,
                                  [&](int, const uint8_t*, int) { ++firstDone; }),
            0);
  ASSERT_EQ(second->SubmitTransfer(kInterruptIn, UsbTransferType::Interrupt, {}, 64,
                                   [&](int, const uint8_t*, int) { ++secondDone; }),
            0);
  wire->FailInterrupt(-EPIPE);  // answers the first read submitted
  for (int i = 0; i < 5; ++i) second->HandleEvents(20);
  EXPECT_EQ(firstDone, 0);
  for (int i = 0; i < 50 && !firstDone; ++i) first->HandleEvents(20);
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(secondDone, 0);
}

}  // namespace
