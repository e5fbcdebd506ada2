#include "software/USB/devices/USBDevice.h"

#include <algorithm>
#include <cstring>

namespace {

void copyField(uint8_t (&field)[kUsbStringFieldSize], const std::string& text, bool terminate) {
  const size_t count = std::min(text.size(), kUsbStringFieldSize - (terminate ? 1 : 0));
  std::memcpy(field, text.data(), count);
}

bool copyText(const uint8_t (&field)[kUsbStringFieldSize], uint8_t* buffer, size_t length) {
  if (!buffer || length == 0) return false;
  const size_t count = std::min(strnlen(reinterpret_cast<const char*>(field), kUsbStringFieldSize), length - 1);
  std::memcpy(buffer, field, count);
  buffer[count] = 0;
  return true;
}

bool copySerial(const uint8_t (&field)[kUsbStringFieldSize], uint8_t* buffer, size_t length) {
  if (!buffer) return false;
  std::memcpy(buffer, field, std::min(length, kUsbStringFieldSize));
  return length >= kUsbStringFieldSize;
}

}  // namespace

uint32_t SerialNumberFromString(const uint8_t* text, size_t length) {
  uint32_t value = 0;
  for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

USBDeviceLibusb::USBDeviceLibusb(UsbDeviceRecord record) : mRecord(std::move(record)) {
  copyField(mProduct, mRecord.product, true);
  copyField(mSerialString, mRecord.serial, false);
  mSerialNumber = SerialNumberFromString(mSerialString, kUsbStringFieldSize);
}

bool USBDeviceLibusb::GetProductDescription(uint8_t* buffer, size_t length) const {
  return copyText(mProduct, buffer, length);
}

bool USBDeviceLibusb::GetSerialString(uint8_t* buffer, size_t length) const {
  return copySerial(mSerialString, buffer, length);
}

AntUsbDeviceType USBDeviceLibusb::GetDeviceType() const {
  return (mRecord.productId == 0x1004 || mRecord.productId == 0x1006) ? AntUsbDeviceType::Bridge
                                                                      : AntUsbDeviceType::Direct;
}

bool USBDeviceLibusb::UpdateSerialString(const uint8_t* text, size_t length) {
  const size_t count = std::min(length, kUsbStringFieldSize);
  std::memset(mSerialString, 0, sizeof mSerialString);
  std::memcpy(mSerialString, text, count);
  mSerialNumber = SerialNumberFromString(mSerialString, kUsbStringFieldSize);
  return length <= kUsbStringFieldSize;
}

USBDeviceSI::USBDeviceSI(SerialPortRecord record) : mRecord(std::move(record)) {
  copyField(mSerialString, mRecord.serial, true);
  mSerialNumber = SerialNumberFromString(mSerialString, kUsbStringFieldSize);
}

bool USBDeviceSI::GetProductDescription(uint8_t* buffer, size_t length) const {
  if (!buffer || length == 0) return false;
  const size_t count = std::min(mRecord.product.size(), length - 1);
  std::memcpy(buffer, mRecord.product.data(), count);
  buffer[count] = 0;
  return true;
}

bool USBDeviceSI::GetSerialString(uint8_t* buffer, size_t length) const {
  return copySerial(mSerialString, buffer, length);
}
