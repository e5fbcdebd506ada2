#pragma once
// The USB interface reached over a local socket: the simulated stick and device programs
// (tools/antsim, tools/usbsim) serve their devices this way to the service and the demo.

#include "usb-io/UsbBackend.h"

#include <mutex>
#include <optional>
#include <string>

class SocketUsbBackend : public UsbBackend {
 public:
  explicit SocketUsbBackend(std::string path) : mPath(std::move(path)) {}
  ~SocketUsbBackend() override;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;
  std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() override;

  // One request and its answer on the shared control connection; nothing when the server is gone.
  std::optional<std::vector<uint8_t>> Call(const std::vector<uint8_t>& request);

 private:
  std::string mPath;
  std::mutex mMutex;
  int mFd = -1;
};
