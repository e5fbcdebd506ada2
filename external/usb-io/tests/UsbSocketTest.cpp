// The socket form of the USB seam: the simulated packet-protocol device served by UsbBackendServer
// and reached through SocketUsbBackend, as the service reaches the usbsim program.

#include "IOA/IOA_Channel.h"
#include "IOU/IOU_UsbLink.h"
#include "SimUsbBackend.h"
#include "usb-io/SocketUsbBackend.h"
#include "usb-io/UsbBackendServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

class UsbSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_shared<usbsim::SimPacketDevice>(usbsim::SimPacketDeviceData{});
    simulated = std::make_shared<usbsim::SimUsbBackend>(device);
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/usbsock-" + std::to_string(::getpid()) + ".sock";
    server = std::make_unique<UsbBackendServer>(simulated, path);
    ASSERT_TRUE(server->Start());
    client = std::make_shared<SocketUsbBackend>(path);
  }
  void TearDown() override {
    iou::SetUsbConfig({});
    client.reset();
    server.reset();
  }
  // Waits (at most a few seconds) for the monitor's next events.
  static std::vector<UsbHotplugEvent> Next(UsbHotplugMonitor& monitor) {
    pollfd pfd{monitor.Fd(), POLLIN, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return {};
    return monitor.Receive();
  }

  std::shared_ptr<usbsim::SimPacketDevice> device;
  std::shared_ptr<usbsim::SimUsbBackend> simulated;
  std::string path;
  std::unique_ptr<UsbBackendServer> server;
  std::shared_ptr<SocketUsbBackend> client;
};

TEST_F(UsbSocketTest, ListsTheDeviceWithItsPortPath) {
  const auto devices = client->ListDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].portPath, "1-4");
  EXPECT_EQ(devices[0].vendorId, 0x2AD4);
  EXPECT_EQ(devices[0].productId, 0x0003);
  EXPECT_EQ(devices[0].release, 0x0001);
}

TEST_F(UsbSocketTest, AttachAndDetachEventsCarryThePortPath) {
  auto monitor = client->MonitorHotplug();
  ASSERT_TRUE(monitor);
  simulated->Unplug();
  auto events = Next(*monitor);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].attached);
  EXPECT_EQ(events[0].device.portPath, "1-4");
  EXPECT_TRUE(client->ListDevices().empty());
  simulated->Plug();
  events = Next(*monitor);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].attached);
  EXPECT_TRUE(WaitForPortPath(*client, "1-4", 1000));
}

TEST_F(UsbSocketTest, AsynchronousTransfersCompleteInHandleEvents) {
  const UsbDeviceRecord record = FindByPortPath(*client, "1-4");
  std::unique_ptr<UsbDeviceIo> io;
  ASSERT_EQ(client->OpenAsync(record, io), 0);
  UsbConfigInfo config;
  ASSERT_EQ(io->GetConfigDescriptor(0, config), 0);
  ASSERT_EQ(config.interfaces.size(), 1u);
  EXPECT_EQ(config.interfaces[0].endpoints.size(), 3u);
  std::vector<uint8_t> reply;
  int written = -1;
  ASSERT_EQ(io->SubmitTransfer(usbsim::kInterruptIn, UsbTransferType::Interrupt, {}, 4096,
                               [&](int result, const uint8_t* data, int length) {
                                 EXPECT_EQ(result, 0);
                                 reply.assign(data, data + length);
                               }),
            0);
  // Start session: layer 0, id 5, no data.
  ASSERT_EQ(io->SubmitTransfer(usbsim::kBulkOut, UsbTransferType::Bulk, {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 0,
                               [&](int result, const uint8_t*, int length) { written = result == 0 ? length : -1; }),
            0);
  for (int i = 0; i < 50 && (reply.empty() || written < 0); ++i) io->HandleEvents(100);
  EXPECT_EQ(written, 12);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0x14, 0x6A, 0x0A, 0xCE}));
}

// Reads on the bulk pipe, one at a time, each awaited: what each read got.
std::vector<std::pair<int, std::vector<uint8_t>>> readBulk(UsbDeviceIo& io, const std::vector<int>& lengths) {
  std::vector<std::pair<int, std::vector<uint8_t>>> got;
  for (const int length : lengths) {
    bool done = false;
    EXPECT_EQ(io.SubmitTransfer(usbsim::kBulkIn, UsbTransferType::Bulk, {}, length,
                                [&](int result, const uint8_t* data, int count) {
                                  got.emplace_back(result, std::vector<uint8_t>(data, data + count));
                                  done = true;
                                }),
              0);
    for (int i = 0; i < 100 && !done; ++i) io.HandleEvents(100);
    if (!done) break;
  }
  return got;
}

TEST_F(UsbSocketTest, ReadsOverTheSocketGetWhatTheDeviceGivesEachReadItself) {
  // Packets ending in a short packet, in whole packets (a zero-length one after them), longer
  // than a read and longer than what the socket reads ahead; reads of the link's size, and of
  // mixed sizes (whole packets and not).
  const std::vector<size_t> all{0, 1, 500, 4084, 4096, 8180, 8988, 70000, 20};
  struct Case {
    std::vector<size_t> payloads;
    std::vector<int> lengths;
  };
  std::vector<int> continued(24, 4096);
  continued.front() = 512;  // what was read ahead ends inside a later read of the same transfer
  const std::vector<Case> cases{
      {all, std::vector<int>(60, 4096)},
      {all, {512,  4096, 1024, 8192, 100,  65536, 4096, 512,  512,  4096, 4096, 4096, 4096, 4096,
             4096, 4096, 4096, 4096, 4096, 4096,  4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096,
             4096, 4096, 4096, 4096, 1024, 4096,  4096, 4096, 4096, 4096, 4096, 4096}},
      {{70000, 20}, continued},
  };
  std::vector<size_t> payloads;
  const auto queue = [&] {
    for (size_t i = 0; i < payloads.size(); ++i) {
      std::vector<uint8_t> payload(payloads[i]);
      for (size_t k = 0; k < payload.size(); ++k) payload[k] = uint8_t(k * 7 + i);
      device->QueueApplicationPacket(uint16_t(100 + i), std::move(payload));
    }
  };
  const UsbDeviceRecord direct = FindByPortPath(*simulated, "1-4");
  const UsbDeviceRecord overSocket = FindByPortPath(*client, "1-4");
  for (const auto& [each, lengths] : cases) {
    payloads = each;
    std::unique_ptr<UsbDeviceIo> io;
    ASSERT_EQ(simulated->OpenAsync(direct, io), 0);
    UsbConfigInfo config;
    ASSERT_EQ(io->GetConfigDescriptor(0, config), 0);
    queue();
    const auto expected = readBulk(*io, lengths);
    io.reset();
    ASSERT_EQ(client->OpenAsync(overSocket, io), 0);
    ASSERT_EQ(io->GetConfigDescriptor(0, config), 0);
    queue();
    const auto got = readBulk(*io, lengths);
    ASSERT_EQ(got.size(), lengths.size());
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, expected[i].first) << "read " << i;
      EXPECT_EQ(got[i].second.size(), expected[i].second.size()) << "read " << i << " of " << lengths[i];
      EXPECT_TRUE(got[i].second == expected[i].second) << "read " << i;
    }
    // Every packet came, and the burst is over.
    EXPECT_TRUE(got.back().second.empty());
  }
}

TEST_F(UsbSocketTest, PacketSessionOverTheSocket) {
  iou::SetUsbConfig({0x2AD4, client});
  thr::CancelRequestedFunctor_t cancel;
  iou::UsbLink_t link(cancel, "1-4");
  EXPECT_EQ(link.UnitId(), 3456789012u);
  ioa::Channel_t channel(link);
  EXPECT_EQ(channel.ProductData().ProductId(), 484);
  std::vector<uint8_t> image(100000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i ^ (i >> 8));
  bin::stringstream stream(image);
  ioa::TransferProgress_t progress;
  channel.SetRegion(9, uint32_t(image.size()), stream, progress);
  EXPECT_EQ(device->Region(9), image);
  // The device leaves: the link fails from then on.
  simulated->Unplug();
  EXPECT_THROW(channel.GetUnitID(), iou::BadUsbDevice_t);
}

}  // namespace
