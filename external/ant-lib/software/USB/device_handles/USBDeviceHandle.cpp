#include "software/USB/device_handles/USBDeviceHandle.h"

#include "software/USB/device_handles/USBDeviceHandleLibusb.h"
#include "software/USB/device_handles/USBDeviceHandleSI.h"

namespace {

bool wants(uint32_t mask, AntUsbDeviceType type) { return (mask & static_cast<uint32_t>(type)) != 0; }

// Each USB stick is listed once, under its own kind.
void addUsbSticks(UsbBackend& backend, uint32_t mask, bool onlyAvailable, USBDeviceList& list) {
  std::vector<UsbDeviceRecord> records = backend.ListDevices();
  for (AntUsbDeviceType kind : {AntUsbDeviceType::Bridge, AntUsbDeviceType::Direct}) {
    if (!wants(mask, kind)) continue;
    for (const UsbDeviceRecord& record : records) {
      // A stick whose interface the kernel serves is reached as a serial port, if at all.
      if (record.vendorId != kAntVendorId || record.kernelDriverActive) continue;
      auto device = std::make_unique<USBDeviceLibusb>(record);
      if (device->GetDeviceType() != kind) continue;
      if (onlyAvailable && !USBDeviceHandleLibusb::TryOpen(backend, *device)) continue;
      list.push_back(std::move(device));
    }
  }
}

USBDeviceList listSticks(UsbBackend& backend, uint32_t mask, bool onlyAvailable) {
  USBDeviceList list;
  if (wants(mask, AntUsbDeviceType::Serial)) {
    for (const SerialPortRecord& port : backend.ListSerialPorts()) {
      if (port.vendorId != kAntVendorId) continue;
      auto device = std::make_unique<USBDeviceSI>(port);
      if (onlyAvailable && !USBDeviceHandleSI::TryOpen(*device)) continue;
      list.push_back(std::move(device));
    }
  }
  addUsbSticks(backend, mask, onlyAvailable, list);
  return list;
}

}  // namespace

uint16_t Cp210xBaudDivisor(uint32_t baudRate) {
  if (baudRate == 0) return 0;
  return static_cast<uint16_t>((3'686'400u + baudRate / 2) / baudRate);
}

USBDeviceList USBDeviceHandle::GetAllDevices(UsbBackend& backend, uint32_t typeMask) {
  return listSticks(backend, typeMask, false);
}

USBDeviceList USBDeviceHandle::GetAvailableDevices(UsbBackend& backend, uint32_t typeMask) {
  return listSticks(backend, typeMask, true);
}

std::unique_ptr<USBDeviceHandle> USBDeviceHandle::Open(UsbBackend& backend, const USBDevice& device,
                                                       uint32_t baudRate) {
  switch (device.GetDeviceType()) {
    case AntUsbDeviceType::Bridge: {
      auto handle =
          std::make_unique<USBDeviceHandleSILibusb>(backend, static_cast<const USBDeviceLibusb&>(device), baudRate);
      if (!handle->Opened()) return nullptr;
      return handle;
    }
    case AntUsbDeviceType::Direct: {
      auto handle = std::make_unique<USBDeviceHandleLibusb>(backend, static_cast<const USBDeviceLibusb&>(device));
      if (!handle->Opened()) return nullptr;
      // A direct stick wants two capability requests before it streams; the answers are dropped.
      static constexpr uint8_t kRequestCapabilities[6] = {0xA4, 0x02, 0x4D, 0x00, 0x54, 0xBF};
      uint8_t scratch[44];
      uint32_t count = 0;
      handle->Write(kRequestCapabilities, sizeof kRequestCapabilities, count);
      handle->Write(kRequestCapabilities, sizeof kRequestCapabilities, count);
      handle->Read(scratch, sizeof scratch, count, 10);
      handle->Read(scratch, sizeof scratch, count, 10);
      return handle;
    }
    case AntUsbDeviceType::Serial: {
      auto handle = std::make_unique<USBDeviceHandleSI>(backend, static_cast<const USBDeviceSI&>(device), baudRate);
      if (!handle->Opened()) return nullptr;
      return handle;
    }
  }
  return nullptr;
}

bool USBDeviceHandle::Close(std::unique_ptr<USBDeviceHandle>& handle, bool reset) {
  if (!handle) return false;
  handle->Close(reset);
  handle.reset();
  return true;
}

bool USBDeviceHandle::CopyANTDevice(std::unique_ptr<USBDevice>& copy, const USBDevice* device) {
  if (!device || copy) return false;
  copy = device->Clone();
  return true;
}
