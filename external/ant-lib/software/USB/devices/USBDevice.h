#pragma once
// Descriptors of the ANT sticks found on the computer: one reached over USB (directly or through
// its USB-to-serial bridge) and one reached as the kernel's serial port.

#include "usb-io/UsbBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The transport kinds; also the bits of the chooser's type mask.
enum class AntUsbDeviceType : uint8_t { Serial = 1, Direct = 4, Bridge = 8 };

inline constexpr uint32_t kAntUsbAllTypes = 0xFFFFFFFF;
inline constexpr size_t kUsbStringFieldSize = 256;

class USBDevice {
 public:
  virtual ~USBDevice() = default;
  virtual uint16_t GetVid() const = 0;
  virtual uint16_t GetPid() const = 0;
  virtual uint32_t GetSerialNumber() const = 0;
  // Copies the product string, bounded by `length` and terminated.
  virtual bool GetProductDescription(uint8_t* buffer, size_t length) const = 0;
  // Copies min(length, 256) bytes of the serial-string field; true only when length >= 256.
  virtual bool GetSerialString(uint8_t* buffer, size_t length) const = 0;
  virtual AntUsbDeviceType GetDeviceType() const = 0;
  // Resets the stick's USB device.
  virtual bool USBReset(UsbBackend& backend) const = 0;
  virtual std::unique_ptr<USBDevice> Clone() const = 0;
};

using USBDeviceList = std::vector<std::unique_ptr<USBDevice>>;

// The decimal value of the leading digits of a serial string.
uint32_t SerialNumberFromString(const uint8_t* text, size_t length);

class USBDeviceLibusb : public USBDevice {
 public:
  explicit USBDeviceLibusb(UsbDeviceRecord record);
  uint16_t GetVid() const override { return mRecord.vendorId; }
  uint16_t GetPid() const override { return mRecord.productId; }
  uint32_t GetSerialNumber() const override { return mSerialNumber; }
  bool GetProductDescription(uint8_t* buffer, size_t length) const override;
  bool GetSerialString(uint8_t* buffer, size_t length) const override;
  AntUsbDeviceType GetDeviceType() const override;
  bool USBReset(UsbBackend& backend) const override { return backend.ResetDevice(mRecord) == 0; }
  std::unique_ptr<USBDevice> Clone() const override { return std::make_unique<USBDeviceLibusb>(*this); }

  // Replaces the serial-string field; false (256 bytes copied) when `length` exceeds 256.
  bool UpdateSerialString(const uint8_t* text, size_t length);
  const UsbDeviceRecord& Record() const { return mRecord; }

 private:
  UsbDeviceRecord mRecord;
  uint32_t mSerialNumber = 0;
  uint8_t mProduct[kUsbStringFieldSize] = {};
  uint8_t mSerialString[kUsbStringFieldSize] = {};
};

class USBDeviceSI : public USBDevice {
 public:
  explicit USBDeviceSI(SerialPortRecord record);
  uint16_t GetVid() const override { return mRecord.vendorId; }
  uint16_t GetPid() const override { return mRecord.productId; }
  uint32_t GetSerialNumber() const override { return mSerialNumber; }
  bool GetProductDescription(uint8_t* buffer, size_t length) const override;
  bool GetSerialString(uint8_t* buffer, size_t length) const override;
  AntUsbDeviceType GetDeviceType() const override { return AntUsbDeviceType::Serial; }
  bool USBReset(UsbBackend&) const override { return true; }
  std::unique_ptr<USBDevice> Clone() const override { return std::make_unique<USBDeviceSI>(*this); }
  const SerialPortRecord& Record() const { return mRecord; }

 private:
  SerialPortRecord mRecord;
  uint32_t mSerialNumber = 0;
  uint8_t mSerialString[kUsbStringFieldSize] = {};
};
