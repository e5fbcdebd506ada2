#pragma once
// The system USB backend: libusb-1.0 for USB sticks (an asynchronous 60-s bulk IN read that
// libusb_cancel_transfer ends on close, one event thread per open handle), libudev for the serial
// ports of USB-to-serial sticks and their removal.

#include "software/USB/usb_driver/UsbBackend.h"

#include <memory>

struct libusb_context;

class LibusbBackend : public UsbBackend {
 public:
  // Null when libusb cannot start.
  static std::shared_ptr<LibusbBackend> Create();
  ~LibusbBackend() override;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;

 private:
  explicit LibusbBackend(libusb_context* context) : mContext(context) {}
  libusb_context* mContext;
};
