#pragma once
// The USB side of the simulated MTP device: a UsbBackend with one port (by default "1-5") on which
// the device can be plugged and unplugged, attach and detach events, the device's still-image
// interface (one program at a time may claim it) and its pipes with the device's USB behaviour
// (SimMtpDevice.h). Completions run only in HandleEvents, on the caller's thread; the backend
// itself is safe to use from any thread.

#include "SimMtpDevice.h"
#include "usb-io/UsbBackend.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace usbsim {

struct SimMtpUsbConfig {
  uint8_t bus = 1;
  uint8_t port = 5;
};

class SimMtpBackend : public UsbBackend {
 public:
  explicit SimMtpBackend(std::shared_ptr<SimMtpDevice> device, SimMtpUsbConfig config = {});
  ~SimMtpBackend() override;

  void Plug();
  void Unplug();
  bool Plugged() const;
  std::string PortPath() const;
  const std::shared_ptr<SimMtpDevice>& Device() const { return mDevice; }
  // The interface's configuration descriptor (the same one the usbfs bridge of the tests serves).
  static UsbConfigInfo Configuration();
  // The device and configuration descriptors as the kernel's "descriptors" file holds them.
  static std::vector<uint8_t> DescriptorBytes(const SimMtpDeviceData& data);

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
  std::shared_ptr<SimMtpDevice> mDevice;
  std::shared_ptr<State> mState;
};

// Several simulated backends as one: their devices listed together, each opened by its own
// backend, their attach and detach events merged.
class SimCompositeBackend : public UsbBackend {
 public:
  explicit SimCompositeBackend(std::vector<std::shared_ptr<UsbBackend>> backends) : mBackends(std::move(backends)) {}

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override { return {}; }
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord&, std::function<void()>) override {
    return nullptr;
  }
  std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() override;

 private:
  UsbBackend* OwnerOf(const UsbDeviceRecord& device);
  std::vector<std::shared_ptr<UsbBackend>> mBackends;
};

}  // namespace usbsim
