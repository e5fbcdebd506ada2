#include "SimOtherBackend.h"

#include "SimUsbParts.h"

#include <cctype>
#include <cstdlib>

namespace usbsim {

struct SimOtherBackend::State {
  std::mutex mutex;
  SimOtherDeviceConfig config;
  bool plugged = true;
  uint8_t address = 9;
  SimHotplugHub hotplug;

  UsbDeviceRecord Record() const {
    UsbDeviceRecord record =
        SimDeviceRecord("simother", config.bus, config.port, address, config.vendorId, config.productId);
    record.release = 0x0100;
    record.product = config.product;
    record.serial = config.serial;
    return record;
  }
};

SimOtherBackend::SimOtherBackend(SimOtherDeviceConfig config) : mState(std::make_shared<State>()) {
  mState->config = std::move(config);
}

SimOtherBackend::~SimOtherBackend() = default;

void SimOtherBackend::Plug() {
  std::lock_guard lock(mState->mutex);
  if (mState->plugged) return;
  mState->plugged = true;
  ++mState->address;
  mState->hotplug.Post({true, mState->Record()});
}

void SimOtherBackend::Unplug() {
  std::lock_guard lock(mState->mutex);
  if (!mState->plugged) return;
  mState->plugged = false;
  mState->hotplug.Post({false, mState->Record()});
}

std::string SimOtherBackend::PortPath() const {
  std::lock_guard lock(mState->mutex);
  return mState->Record().portPath;
}

std::vector<UsbDeviceRecord> SimOtherBackend::ListDevices() {
  std::lock_guard lock(mState->mutex);
  if (mState->plugged) return {mState->Record()};
  return {};
}

// Nothing on this computer drives the device.
int SimOtherBackend::Open(const UsbDeviceRecord&, std::unique_ptr<UsbDeviceIo>&) {
  return toInt(UsbError::NotSupported);
}
int SimOtherBackend::OpenAsync(const UsbDeviceRecord&, std::unique_ptr<UsbDeviceIo>&) {
  return toInt(UsbError::NotSupported);
}
int SimOtherBackend::ResetDevice(const UsbDeviceRecord&) { return toInt(UsbError::NotSupported); }

std::unique_ptr<UsbHotplugMonitor> SimOtherBackend::MonitorHotplug() { return mState->hotplug.Monitor(); }

bool ParseUsbIds(const std::string& text, uint16_t& vendorId, uint16_t& productId) {
  if (text.size() != 9 || text[4] != ':') return false;
  const auto hex = [](const std::string& part, uint16_t& out) {
    for (const char c : part)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out = uint16_t(std::strtoul(part.c_str(), nullptr, 16));
    return true;
  };
  return hex(text.substr(0, 4), vendorId) && hex(text.substr(5, 4), productId);
}

}  // namespace usbsim
