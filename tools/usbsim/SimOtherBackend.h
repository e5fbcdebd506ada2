#pragma once
// A USB device that only shows itself on the simulated bus: its vendor and product ids, name and
// serial number, attach and detach events, and nothing to open (a device the computer has no
// program for, such as one the service does not serve). One port, by default "1-6".

#include "usb-io/UsbBackend.h"

#include <memory>
#include <mutex>
#include <string>

namespace usbsim {

struct SimOtherDeviceConfig {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product;
  std::string serial;
  uint8_t bus = 1;
  uint8_t port = 6;
};

class SimOtherBackend : public UsbBackend {
 public:
  explicit SimOtherBackend(SimOtherDeviceConfig config);
  ~SimOtherBackend() override;

  void Plug();
  void Unplug();
  std::string PortPath() const;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override { return {}; }
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord&, std::function<void()>) override {
    return nullptr;
  }
  std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() override;

  struct State;

 private:
  std::shared_ptr<State> mState;
};

// Reads "VVVV:PPPP" (hexadecimal vendor and product ids, as lsusb writes them).
bool ParseUsbIds(const std::string& text, uint16_t& vendorId, uint16_t& productId);

}  // namespace usbsim
