#pragma once
// The USB side of the simulated packet-protocol device: a UsbBackend with one port ("1-4") on which
// the device can be plugged and unplugged, attach and detach events, and the device's pipes with
// real USB behaviour (interrupt in 0x81, 64-byte packets; bulk in 0x82 and bulk out 0x02, 512-byte
// packets): a read ends at a short packet or when its buffer is full, a transfer whose length is a
// multiple of the packet size is ended by a zero-length packet, a burst on the bulk pipe ends with
// an empty read, a device that leaves ends every transfer with NoDevice. Completions run only in
// HandleEvents, on the caller's thread; the backend itself is safe to use from any thread.

#include "SimPacketDevice.h"
#include "usb-io/UsbBackend.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace usbsim {

inline constexpr uint8_t kInterruptIn = 0x81;
inline constexpr uint8_t kBulkIn = 0x82;
inline constexpr uint8_t kBulkOut = 0x02;
inline constexpr uint16_t kInterruptPacket = 64;
inline constexpr uint16_t kBulkPacket = 512;

struct SimUsbConfig {
  uint16_t vendorId = 0x2AD4;
  uint16_t productId = 0x0003;
  uint16_t release = 0x0001;
  uint8_t bus = 1;
  uint8_t port = 4;
  // How long a re-enumerating device stays away.
  uint32_t reenumerateMs = 100;
};

class SimUsbBackend : public UsbBackend {
 public:
  explicit SimUsbBackend(std::shared_ptr<SimPacketDevice> device, SimUsbConfig config = {});
  ~SimUsbBackend() override;

  void Plug();
  void Unplug();
  bool Plugged() const;
  // The next bulk read fails with the result (UsbError::Pipe is a STALL).
  void FailNextBulkRead(int result);
  // The lengths of every out-transfer, in order (a zero-length packet is a 0).
  std::vector<int> OutTransfers() const;
  // Every USB packet the device sent, as it went (interrupt and bulk).
  std::vector<std::vector<uint8_t>> Sent() const;
  // The bytes of all of them.
  uint64_t SentBytes() const;
  std::string PortPath() const;
  const std::shared_ptr<SimPacketDevice>& Device() const { return mDevice; }
  // Moves application packets the device queued by itself (Qftp requests, statuses) to the pipes.
  void FlushQueued();

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;
  std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() override;

  struct State;

 private:
  std::shared_ptr<SimPacketDevice> mDevice;
  std::shared_ptr<State> mState;
  std::thread mReturn;  // brings a re-enumerating device back
};

}  // namespace usbsim
