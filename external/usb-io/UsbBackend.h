#pragma once
// The narrow USB interface under the ANT stick, the packet-protocol devices and MTP. The system
// implementation is libusb-1.0 (USB devices) and libudev (serial ports of USB-to-serial sticks,
// attach and detach events); the simulated devices of the tests and the demo implement the same
// interface in process or over a local socket, and a recording form writes a session to JSON and
// plays it back.
//
// Two ways to move data: blocking transfers (the ANT stick handles, each on a thread of their
// own), and asynchronous transfers whose completions run only inside HandleEvents, on the thread
// that calls it (the packet-protocol link, which keeps no thread of its own).

#include "usb-io/QRVClock.h"
#include "usb-io/UsbErrors.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint16_t kAntVendorId = 0x0FCF;

enum class UsbTransferType : uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

// One USB device as the enumeration found it.
struct UsbDeviceRecord {
  std::string key;  // the backend's own name of the device
  uint8_t busNumber = 0;
  uint8_t address = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t release = 0;             // bcdDevice
  uint8_t serialIndex = 0;          // index of the serial-number string, 0 when none
  std::string product;              // product string
  std::string serial;               // serial-number string, one byte per character (may hold zero bytes)
  uint32_t locationId = 0;          // bus number << 24 | device address
  bool kernelDriverActive = false;  // a kernel driver serves interface 0
  // The device's stable name while it stays on one port, also across a re-enumeration: the bus
  // and the chain of hub ports, "1-4.2" (as the kernel names the device in sysfs).
  std::string portPath;
};

// "bus-port.port...", or "" without ports (a root hub).
std::string MakePortPath(uint8_t bus, const uint8_t* ports, int count);

// The serial port that the kernel makes of a USB-to-serial stick.
struct SerialPortRecord {
  std::string devnode;  // e.g. /dev/ttyUSB0
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string product;
  std::string serial;
  uint32_t locationId = 0;  // of the parent USB device
};

struct UsbEndpointInfo {
  uint8_t address = 0;  // bit 7 set: in
  UsbTransferType type = UsbTransferType::Bulk;
  uint16_t maxPacketSize = 0;
  bool In() const { return address & 0x80; }
};

struct UsbInterfaceInfo {
  uint8_t number = 0;
  uint8_t alternate = 0;
  uint8_t interfaceClass = 0;
  uint8_t subClass = 0;
  uint8_t protocol = 0;
  std::vector<UsbEndpointInfo> endpoints;
};

// A configuration descriptor: its value and its interfaces (every alternate setting).
struct UsbConfigInfo {
  uint8_t value = 0;
  std::vector<UsbInterfaceInfo> interfaces;
};

// Called when an asynchronous transfer ends: the UsbError result, and the bytes moved (read for
// an in-transfer; for an out-transfer `data` is null and `length` the count written).
using UsbTransferDone = std::function<void(int result, const uint8_t* data, int length)>;

// An open USB device. Blocking transfers block the caller until they complete, time out or are
// cancelled, and return a UsbError value (or, for control transfers, the number of bytes moved).
class UsbDeviceIo {
 public:
  virtual ~UsbDeviceIo() = default;
  virtual int ClaimInterface(int number) = 0;
  virtual int ReleaseInterface(int number) = 0;
  // A zero-length out-transfer (length 0) is sent as one empty packet.
  virtual int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) = 0;
  virtual int InterruptTransfer(uint8_t, uint8_t*, int, int* transferred, uint32_t) {
    if (transferred) *transferred = 0;
    return toInt(UsbError::NotSupported);
  }
  virtual int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                              uint16_t length, uint32_t timeoutMs) = 0;
  // The string descriptor as one byte per UTF-16 unit (its low byte), zero-terminated in `length`.
  virtual int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) = 0;
  // Ends every transfer in progress (they return UsbError::Timeout).
  virtual void CancelTransfers() = 0;

  // The configuration descriptor with this index (0 is the first).
  virtual int GetConfigDescriptor(uint8_t, UsbConfigInfo&) { return toInt(UsbError::NotSupported); }
  virtual int SetConfiguration(int) { return toInt(UsbError::NotSupported); }

  // Asynchronous transfers of a device opened with OpenAsync. Submit starts a read of up to
  // `length` bytes (in-endpoint) or a write of `data` (out-endpoint; an empty write is one
  // zero-length packet); `done` runs later, inside HandleEvents. Nonzero: the transfer did not
  // start and `done` never runs.
  virtual int SubmitTransfer(uint8_t, UsbTransferType, std::vector<uint8_t>, int, UsbTransferDone) {
    return toInt(UsbError::NotSupported);
  }
  // Ends the endpoint's transfers in progress: each completes with UsbError::Interrupted in a later
  // HandleEvents.
  virtual void AbortEndpoint(uint8_t) {}
  // Runs the completions that are due on the calling thread; waits up to `timeoutMs` for the first
  // one. Returns 0, or a UsbError value when the device can no longer deliver events.
  virtual int HandleEvents(uint32_t) { return toInt(UsbError::NotSupported); }
};

// Ends a removal watch when destroyed.
class UsbRemovalWatch {
 public:
  virtual ~UsbRemovalWatch() = default;
};

// Attach and detach events of the backend's devices. The descriptor becomes readable when events
// wait; Receive takes them (without blocking). A detach carries the ids and the port path only.
struct UsbHotplugEvent {
  bool attached = true;
  UsbDeviceRecord device;
};

class UsbHotplugMonitor {
 public:
  virtual ~UsbHotplugMonitor() = default;
  virtual int Fd() const = 0;
  virtual std::vector<UsbHotplugEvent> Receive() = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual std::vector<UsbDeviceRecord> ListDevices() = 0;
  virtual int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) = 0;
  // Opens the device for asynchronous transfers driven by the caller's HandleEvents (no thread).
  virtual int OpenAsync(const UsbDeviceRecord&, std::unique_ptr<UsbDeviceIo>&) { return toInt(UsbError::NotSupported); }
  virtual int ResetDevice(const UsbDeviceRecord& device) = 0;
  virtual std::vector<SerialPortRecord> ListSerialPorts() = 0;
  // Calls `removed` (on a thread of the backend) when the port's USB device is unplugged.
  virtual std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port,
                                                        std::function<void()> removed) = 0;
  // Null when the backend cannot report attach and detach events.
  virtual std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() { return nullptr; }
  virtual QRVClock& Clock() { return QRVClock::Monotonic(); }

  // When the serial layer last reset this backend's sticks (clock ms, -1 never): sticks that are
  // listed but cannot be opened are reset at most every 31 seconds.
  std::atomic<int64_t> lastStickResetMs{-1};
};

// The first listed device on this port, or nothing (key empty).
UsbDeviceRecord FindByPortPath(UsbBackend& backend, const std::string& portPath);

// Waits until a device is listed on the port: looks at the list, then at attach events, up to
// `timeoutMs`. False when none came.
bool WaitForPortPath(UsbBackend& backend, const std::string& portPath, uint32_t timeoutMs);

// libusb-1.0 and libudev for the ANT stick's vendor id; null when libusb cannot start.
std::shared_ptr<UsbBackend> MakeSystemUsbBackend();
// The system backend, or the simulated stick's socket when OSTREL_ANT_SIM_SOCKET names one.
std::shared_ptr<UsbBackend> MakeDefaultUsbBackend();
