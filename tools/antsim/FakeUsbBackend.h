#pragma once
// The simulated sticks behind the USB interface of the ANT host library, in their three forms:
// direct USB, USB through the CP210x bridge (which streams only once its UART is enabled), and the
// kernel's serial port (a pseudo-terminal). Sticks can be plugged and unplugged at any time.

#include "SimStick.h"
#include "usb-io/UsbBackend.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace antsim {

enum class SimStickForm { Direct, Bridge, Tty };

struct ControlRequest {
  uint8_t requestType, request;
  uint16_t value, index;
  std::vector<uint8_t> data;
};

class FakeUsbBackend : public UsbBackend {
 public:
  explicit FakeUsbBackend(QRVClock& clock = QRVClock::Monotonic());
  ~FakeUsbBackend() override;

  // Plugs `stick` in; 0 as product id chooses the form's usual one. Returns the slot.
  int Plug(std::shared_ptr<SimStick> stick, SimStickForm form, uint16_t productId = 0);
  void Unplug(int slot);
  // A stuck stick is listed but cannot be opened.
  void SetStuck(int slot, bool stuck);
  std::vector<ControlRequest> ControlRequests(int slot) const;
  int ResetCount() const { return mResets.load(); }
  // The pseudo-terminal's slave side, which the backend keeps open as the kernel driver would.
  int TtySlaveFd(int slot) const;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;
  QRVClock& Clock() override { return mClock; }

  struct Slot;

 private:
  std::shared_ptr<Slot> Find(int slot) const;
  QRVClock& mClock;
  mutable std::mutex mMutex;
  std::map<int, std::shared_ptr<Slot>> mSlots;
  int mNextSlot = 1;
  std::atomic<int> mResets{0};
};

}  // namespace antsim
