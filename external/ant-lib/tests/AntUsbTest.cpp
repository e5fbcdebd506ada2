// The stick in its three forms behind the simulated USB backend: the chooser, what each form
// sends when it opens, reads and writes, unplugging, and the serial layer's choice and resets.

#include "AntTestSupport.h"
#include "FakeUsbBackend.h"
#include "software/USB/device_handles/USBDeviceHandle.h"
#include "software/USB/usb_driver/Termios2.h"
#include "software/serial/QRVSerialGeneric.h"

#include <algorithm>
#include <gtest/gtest.h>

using antsim::FakeUsbBackend;
using antsim::SimStick;
using antsim::SimStickForm;
using Bytes = std::vector<uint8_t>;

namespace {

struct UsbFixture : ::testing::Test {
  QRVManualClock clock;
  std::shared_ptr<FakeUsbBackend> backend = std::make_shared<FakeUsbBackend>(clock);
  std::shared_ptr<SimStick> Stick(uint32_t serial = 4'012'345u) {
    antsim::SimStickConfig config;
    config.serialNumber = serial;
    return std::make_shared<SimStick>(config);
  }
};

std::vector<AntUsbDeviceType> kinds(const USBDeviceList& list) {
  std::vector<AntUsbDeviceType> out;
  for (const auto& device : list) out.push_back(device->GetDeviceType());
  return out;
}

}  // namespace

TEST_F(UsbFixture, ChooserListsSerialThenBridgeThenDirectSticks) {
  EXPECT_TRUE(USBDeviceHandle::GetAllDevices(*backend).empty());
  const int direct = backend->Plug(Stick(), SimStickForm::Direct);
  backend->Plug(Stick(), SimStickForm::Bridge);
  backend->Plug(Stick(), SimStickForm::Tty);
  EXPECT_EQ(kinds(USBDeviceHandle::GetAllDevices(*backend)),
            (std::vector{AntUsbDeviceType::Serial, AntUsbDeviceType::Bridge, AntUsbDeviceType::Direct}));
  EXPECT_EQ(kinds(USBDeviceHandle::GetAllDevices(*backend, static_cast<uint32_t>(AntUsbDeviceType::Direct))),
            (std::vector{AntUsbDeviceType::Direct}));
  // A stick that is there but cannot be opened is not available.
  backend->SetStuck(direct, true);
  EXPECT_EQ(kinds(USBDeviceHandle::GetAvailableDevices(*backend)),
            (std::vector{AntUsbDeviceType::Serial, AntUsbDeviceType::Bridge}));
}

TEST_F(UsbFixture, CopyOfADescriptorIsNotWrittenOverAnother) {
  backend->Plug(Stick(77), SimStickForm::Direct);
  USBDeviceList list = USBDeviceHandle::GetAllDevices(*backend);
  std::unique_ptr<USBDevice> copy;
  ASSERT_TRUE(USBDeviceHandle::CopyANTDevice(copy, list[0].get()));
  EXPECT_EQ(copy->GetSerialNumber(), 77u);
  EXPECT_FALSE(USBDeviceHandle::CopyANTDevice(copy, list[0].get()));
  EXPECT_FALSE(USBDeviceHandle::CopyANTDevice(copy, nullptr));
}

TEST_F(UsbFixture, DirectStickGetsTwoCapabilityRequestsAndReadsTimeOutOrEndOnUnplug) {
  auto stick = Stick();
  const int slot = backend->Plug(stick, SimStickForm::Direct);
  USBDeviceList list = USBDeviceHandle::GetAvailableDevices(*backend);
  ASSERT_EQ(list.size(), 1u);
  // Opening reads the answers with a short time-out, which runs on the test's clock.
  auto handle = anttest::RunWhileAdvancing(clock, 5, [&] { return USBDeviceHandle::Open(*backend, *list[0], 57'600); });
  ASSERT_TRUE(handle);
  const Bytes request = {0xA4, 0x02, 0x4D, 0x00, 0x54, 0xBF};
  Bytes twice = request;
  twice.insert(twice.end(), request.begin(), request.end());
  EXPECT_EQ(stick->Received(), twice);

  uint8_t buffer[64];
  uint32_t count = 0;
  EXPECT_EQ(handle->Write(nullptr, 4, count), UsbHandleResult::NoBuffer);
  // Whatever the answers left is drained once the handle's receive thread has taken all the
  // stick sent (on a loaded machine the opening reads may time out before it has), then a read
  // times out on the clock.
  ASSERT_TRUE(anttest::Eventually([&] { return stick->HostReaderWaiting(); }));
  while (handle->Read(buffer, sizeof buffer, count, 0) == UsbHandleResult::Done) {}
  EXPECT_EQ(anttest::RunWhileAdvancing(clock, 100, [&] { return handle->Read(buffer, sizeof buffer, count, 1000); }),
            UsbHandleResult::NothingReceived);

  backend->Unplug(slot);
  EXPECT_TRUE(
      anttest::Eventually([&] { return handle->Read(buffer, sizeof buffer, count, 0) == UsbHandleResult::Closed; }));
  EXPECT_EQ(handle->Write(request.data(), 6, count), UsbHandleResult::Closed);
  EXPECT_TRUE(USBDeviceHandle::Close(handle, false));
}

TEST_F(UsbFixture, BridgeStickIsSetUpWithFiveVendorRequests) {
  auto stick = Stick();
  const int slot = backend->Plug(stick, SimStickForm::Bridge);
  USBDeviceList list = USBDeviceHandle::GetAvailableDevices(*backend);
  ASSERT_EQ(list.size(), 1u);
  auto handle = USBDeviceHandle::Open(*backend, *list[0], 50'000);
  ASSERT_TRUE(handle);
  const auto requests = backend->ControlRequests(slot);
  ASSERT_EQ(requests.size(), 5u);
  const std::vector<std::pair<uint8_t, uint16_t>> expected = {
      {0x00, 0xFFFF}, {0x01, 74}, {0x03, 0x0800}, {0x13, 0}, {0x12, 0x000C}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(requests[i].requestType, 0x40);
    EXPECT_EQ(requests[i].request, expected[i].first) << i;
    EXPECT_EQ(requests[i].value, expected[i].second) << i;
  }
  EXPECT_EQ(requests[3].data, (Bytes{0x08, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(stick->Received().empty());  // no capability requests through the bridge
  EXPECT_EQ(Cp210xBaudDivisor(57'600), 64);

  USBDeviceHandle::Close(handle, false);
  const auto closing = backend->ControlRequests(slot);
  ASSERT_EQ(closing.size(), 8u);
  EXPECT_EQ(closing.back().request, 0x00);
  EXPECT_EQ(closing.back().value, 0);
}

TEST_F(UsbFixture, SerialStickRunsAtTheAskedRateAndEndsOnRemoval) {
  auto stick = Stick();
  const int slot = backend->Plug(stick, SimStickForm::Tty);
  USBDeviceList list = USBDeviceHandle::GetAvailableDevices(*backend);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]->GetDeviceType(), AntUsbDeviceType::Serial);
  auto handle = USBDeviceHandle::Open(*backend, *list[0], 50'000);
  ASSERT_TRUE(handle);
  EXPECT_EQ(Termios2Speed(backend->TtySlaveFd(slot)), 50'000u);

  // Bytes cross the pseudo-terminal both ways: a reset is answered by the start-up message.
  const Bytes reset = {0xA4, 0x01, 0x4A, 0x00, 0xEF, 0x00, 0x00};
  uint32_t count = 0;
  EXPECT_EQ(handle->Write(reset.data(), 7, count), UsbHandleResult::Done);
  Bytes answer;
  EXPECT_TRUE(anttest::Eventually([&] {
    uint8_t buffer[16];
    if (handle->Read(buffer, sizeof buffer, count, 0) == UsbHandleResult::Done)
      answer.insert(answer.end(), buffer, buffer + count);
    return answer.size() >= 5;
  }));
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 3), (Bytes{0xA4, 0x01, 0x6F}));

  backend->Unplug(slot);
  uint8_t buffer[8];
  EXPECT_EQ(handle->Read(buffer, sizeof buffer, count, 0), UsbHandleResult::Closed);
  EXPECT_EQ(handle->Write(reset.data(), 7, count), UsbHandleResult::Closed);
}

TEST_F(UsbFixture, SerialLayerChoosesTheFirstStickAndItsRate) {
  QRVSerialGeneric serial(backend);
  backend->Plug(Stick(1), SimStickForm::Bridge, 0x1004);
  backend->Plug(Stick(2), SimStickForm::Direct);
  ASSERT_TRUE(serial.AutoInit());
  EXPECT_EQ(serial.GetBaudRate(), 50'000u);
  EXPECT_EQ(serial.GetDeviceNumber(), 0);
  // Without a callback the port does not open; before opening nothing is written.
  EXPECT_FALSE(serial.Open());
  const uint8_t byte = 0;
  EXPECT_FALSE(serial.WriteBytes(&byte, 1));
}

TEST_F(UsbFixture, SticksThatCannotOpenAreResetAtMostEvery31Seconds) {
  QRVSerialGeneric serial(backend);
  const int slot = backend->Plug(Stick(), SimStickForm::Direct);
  backend->SetStuck(slot, true);
  EXPECT_FALSE(serial.AutoInit());
  EXPECT_EQ(backend->ResetCount(), 1);
  clock.Advance(30'000);
  EXPECT_FALSE(serial.AutoInit());
  EXPECT_EQ(backend->ResetCount(), 1);
  clock.Advance(1'000);
  EXPECT_FALSE(serial.AutoInit());
  EXPECT_EQ(backend->ResetCount(), 2);
}
