#pragma once
// An open ANT stick, and the chooser that lists the sticks of all three kinds and opens the right
// handle for one: direct USB, USB through the stick's CP210x bridge, or the kernel's serial port.

#include "software/USB/device_handles/UsbHandleResult.h"
#include "software/USB/devices/USBDevice.h"

#include <cstdint>
#include <memory>

class USBDeviceHandle {
 public:
  virtual ~USBDeviceHandle() = default;
  virtual UsbHandleResult Write(const uint8_t* buffer, uint32_t length, uint32_t& written) = 0;
  virtual UsbHandleResult Read(uint8_t* buffer, uint32_t length, uint32_t& read, uint32_t timeoutMs) = 0;
  virtual const USBDevice& GetDevice() const = 0;
  // Stops the receive thread and releases the device; `reset` asks for the stick to be reset.
  virtual void Close(bool reset) = 0;

  // The chooser. Sticks are listed serial first, then bridge, then direct sticks.
  static USBDeviceList GetAllDevices(UsbBackend& backend, uint32_t typeMask = kAntUsbAllTypes);
  // The same, keeping only sticks that can be opened right now.
  static USBDeviceList GetAvailableDevices(UsbBackend& backend, uint32_t typeMask = kAntUsbAllTypes);
  // A new open handle of the descriptor's kind, or null.
  static std::unique_ptr<USBDeviceHandle> Open(UsbBackend& backend, const USBDevice& device, uint32_t baudRate);
  static bool Close(std::unique_ptr<USBDeviceHandle>& handle, bool reset);
  // A copy of `device` into `copy`; false when there is no device or `copy` already holds one.
  static bool CopyANTDevice(std::unique_ptr<USBDevice>& copy, const USBDevice* device);
};

// The CP210x divisor of the bridge's 3.6864 MHz clock for a baud rate, rounded.
uint16_t Cp210xBaudDivisor(uint32_t baudRate);
