#pragma once
// The system USB backend: libusb-1.0 for the USB devices of one vendor, libudev for the serial
// ports of USB-to-serial sticks, their removal, attach and detach events, and the serial numbers
// of the maker's devices (read without opening them). A device opened with
// Open gets one event thread per handle (its blocking transfers are asynchronous ones that
// libusb_cancel_transfer ends on close); one opened with OpenAsync gets none: its completions run
// in HandleEvents on the caller's thread. libusb runs the completions of a context in whichever
// thread handles its events, so every device opened with OpenAsync has a libusb context of its
// own: two of them driven by two threads never run each other's completions.

#include "usb-io/UsbBackend.h"

#include <memory>

struct libusb_context;

class LibusbBackend : public UsbBackend {
 public:
  // Null when libusb cannot start. Lists and opens the devices of this vendor only.
  static std::shared_ptr<LibusbBackend> Create(uint16_t vendorId = kAntVendorId);
  ~LibusbBackend() override;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;
  std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() override;

 private:
  LibusbBackend(libusb_context* context, uint16_t vendorId) : mContext(context), mVendorId(vendorId) {}
  int open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io, bool eventThread);
  libusb_context* mContext;
  uint16_t mVendorId;
};
