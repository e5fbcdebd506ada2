#pragma once
// Raw transfers on the simulated device's pipes, each awaited before the next, for the peers of
// the benchmarks: the bytes the link stack would move, without the stack.

#include "SimUsbBackend.h"

#include <memory>
#include <vector>

namespace usbsim {

class SimRawPipes {
 public:
  // Opens the device at the port path of the backend; ok() tells whether it is open.
  SimRawPipes(UsbBackend& backend, const std::string& portPath) {
    if (backend.OpenAsync(FindByPortPath(backend, portPath), mIo) != 0) mIo.reset();
  }
  bool ok() const { return mIo != nullptr; }
  // Takes the device into use as the link does: configuration 0 read and set, interface 0 claimed.
  bool Claim() {
    UsbConfigInfo config;
    return mIo->GetConfigDescriptor(0, config) == 0 && mIo->SetConfiguration(config.value) == 0 &&
           mIo->ClaimInterface(0) == 0;
  }
  // Writes one packet on the bulk-out pipe and waits for its completion.
  bool Write(std::vector<uint8_t> packet) {
    bool done = false;
    if (mIo->SubmitTransfer(kBulkOut, UsbTransferType::Bulk, std::move(packet), 0,
                            [&](int, const uint8_t*, int) { done = true; }) != 0)
      return false;
    while (!done) mIo->HandleEvents(200);
    return true;
  }
  // Reads one transfer of up to `size` bytes; its length, or -1 when it cannot be submitted.
  int Read(uint8_t endpoint, UsbTransferType type, int size = 4096) {
    int got = -1;
    if (mIo->SubmitTransfer(endpoint, type, {}, size, [&](int, const uint8_t*, int length) { got = length; }) != 0)
      return -1;
    while (got < 0) mIo->HandleEvents(200);
    return got;
  }

 private:
  std::unique_ptr<UsbDeviceIo> mIo;
};

}  // namespace usbsim
