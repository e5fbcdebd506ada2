#include "usb-io/UsbBackend.h"

#include "usb-io/SocketUsbBackend.h"

#include <chrono>
#include <cstdlib>
#include <poll.h>

std::string MakePortPath(uint8_t bus, const uint8_t* ports, int count) {
  if (count <= 0) return {};
  std::string path = std::to_string(bus) + "-";
  for (int i = 0; i < count; ++i) {
    if (i) path += '.';
    path += std::to_string(ports[i]);
  }
  return path;
}

UsbDeviceRecord FindByPortPath(UsbBackend& backend, const std::string& portPath) {
  if (portPath.empty()) return {};
  for (UsbDeviceRecord& record : backend.ListDevices())
    if (record.portPath == portPath) return std::move(record);
  return {};
}

bool WaitForPortPath(UsbBackend& backend, const std::string& portPath, uint32_t timeoutMs) {
  // The monitor is made before the list is read, so an attach between the two is not missed.
  std::unique_ptr<UsbHotplugMonitor> monitor = backend.MonitorHotplug();
  if (!FindByPortPath(backend, portPath).key.empty()) return true;
  if (!monitor) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{monitor->Fd(), POLLIN, 0};
    if (::poll(&pfd, 1, int(left)) <= 0) continue;
    for (const UsbHotplugEvent& event : monitor->Receive())
      if (event.attached && event.device.portPath == portPath) return true;
  }
}

std::shared_ptr<UsbBackend> MakeDefaultUsbBackend() {
  if (const char* socket = std::getenv("OSTREL_ANT_SIM_SOCKET"); socket && *socket)
    return std::make_shared<SocketUsbBackend>(socket);
  return MakeSystemUsbBackend();
}
