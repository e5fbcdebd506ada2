#pragma once
// The narrow USB interface under the ANT stick handles. The system implementation is libusb-1.0
// (USB devices) and libudev (serial ports of USB-to-serial sticks); the simulated stick of the tests
// and the demo implements the same interface in process or over a local socket.

#include "software/USB/usb_driver/UsbErrors.h"
#include "software/system/QRVClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint16_t kAntVendorId = 0x0FCF;

// One USB device as the enumeration found it.
struct UsbDeviceRecord {
  std::string key;  // the backend's own name of the device
  uint8_t busNumber = 0;
  uint8_t address = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint8_t serialIndex = 0;          // index of the serial-number string, 0 when none
  std::string product;              // product string
  std::string serial;               // serial-number string, one byte per character (may hold zero bytes)
  uint32_t locationId = 0;          // bus number << 24 | device address
  bool kernelDriverActive = false;  // a kernel driver serves interface 0
};

// The serial port that the kernel makes of a USB-to-serial stick.
struct SerialPortRecord {
  std::string devnode;  // e.g. /dev/ttyUSB0
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product;
  std::string serial;
  uint32_t locationId = 0;  // of the parent USB device
};

// An open USB device. Transfers block the caller until they complete, time out or are cancelled,
// and return a UsbError value (or, for control transfers, the number of bytes moved).
class UsbDeviceIo {
 public:
  virtual ~UsbDeviceIo() = default;
  virtual int ClaimInterface(int number) = 0;
  virtual int ReleaseInterface(int number) = 0;
  virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) = 0;
  virtual int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                              uint16_t length, uint32_t timeoutMs) = 0;
  // The string descriptor as one byte per UTF-16 unit (its low byte), zero-terminated in `length`.
  virtual int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) = 0;
  // Ends every transfer in progress (they return UsbError::Timeout).
  virtual void CancelTransfers() = 0;
};

// Ends a removal watch when destroyed.
class UsbRemovalWatch {
 public:
  virtual ~UsbRemovalWatch() = default;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual std::vector<UsbDeviceRecord> ListDevices() = 0;
  virtual int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) = 0;
  virtual int ResetDevice(const UsbDeviceRecord& device) = 0;
  virtual std::vector<SerialPortRecord> ListSerialPorts() = 0;
  // Calls `removed` (on a thread of the backend) when the port's USB device is unplugged.
  virtual std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port,
                                                        std::function<void()> removed) = 0;
  virtual QRVClock& Clock() { return QRVClock::Monotonic(); }

  // When the serial layer last reset this backend's sticks (clock ms, -1 never): sticks that are
  // listed but cannot be opened are reset at most every 31 seconds.
  std::atomic<int64_t> lastStickResetMs{-1};
};

// libusb-1.0 and libudev; null when libusb cannot start.
std::shared_ptr<UsbBackend> MakeSystemUsbBackend();
// The system backend, or the simulated stick's socket when OSTREL_ANT_SIM_SOCKET names one.
std::shared_ptr<UsbBackend> MakeDefaultUsbBackend();
