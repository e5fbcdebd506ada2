#pragma once
// A simulated ANT USB stick that plays the stick byte for byte: it parses the host's ANT frames,
// answers reset, requests and channel commands, and on its radio side tracks the simulated ANT-FS
// devices in range: beacons every channel period, acknowledged and burst messages both ways, the
// device's burst responses paced at the modelled packet interval.

#include "SimAntfsDevice.h"
#include "software/ANTFS/ANTFSHost.h"
#include "usb-io/QRVClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace antsim {

struct SimStickConfig {
  uint32_t serialNumber = 4'012'345u;
  std::vector<AntFactoryPairing> pairings;
  // One channel period of the simulated radio, and the time one burst packet takes on air
  // (8 data bytes per packet); the real link is 125 ms and about 2 ms.
  std::chrono::microseconds beaconInterval{2'000};
  std::chrono::nanoseconds packetInterval{0};
};

class SimStick {
 public:
  explicit SimStick(SimStickConfig config = {});
  ~SimStick();
  SimStick(const SimStick&) = delete;
  SimStick& operator=(const SimStick&) = delete;

  // Bytes from the host.
  void HostWrite(const uint8_t* bytes, size_t count);
  // Bytes to the host: waits up to `timeoutMs` on `clock` while none are queued and `stop()` is false.
  size_t HostRead(uint8_t* buffer, size_t maximum, QRVClock& clock, uint32_t timeoutMs,
                  const std::function<bool()>& stop);
  void WakeReaders();
  // Whether a host read waits with nothing queued: whatever the stick sent before has been taken
  // by a reader that has come back for more (the host's receive loop has passed it on).
  bool HostReaderWaiting() const;

  void AddDevice(std::shared_ptr<SimAntfsDevice> device);
  void RemoveDevices();

  // The USB serial-number string: the decimal serial, then the factory pairing table.
  std::string SerialString() const;
  uint32_t SerialNumber() const { return mConfig.serialNumber; }

  // Faults.
  void InjectBadChecksum();
  void InjectSerialError();
  void FailNextAcknowledged();
  // The third packet of the device's next burst is lost on air.
  void LoseNextBurstPacket();
  // The host's next burst reaches its device only after `beacons` more channel periods, as over
  // a slow link: until then the device beacons on and the burst is not acknowledged.
  void HoldNextHostBurst(unsigned beacons);

  // Every byte the host wrote, and the number of burst packets sent to the host.
  std::vector<uint8_t> Received() const;
  uint64_t BurstPacketsSent() const { return mBurstPackets.load(); }
  const SimStickConfig& Config() const { return mConfig; }

 private:
  struct Channel {
    uint8_t state = 0;  // unassigned, assigned, searching, tracking
    uint8_t frequency = 66;
    uint8_t searchTimeout = 10;
    uint16_t deviceNumber = 0;
    uint8_t deviceType = 0;
    uint8_t transmissionType = 0;
    std::shared_ptr<SimAntfsDevice> device;
    size_t cursor = 0;
    unsigned missed = 0;
    unsigned searchTicks = 0;
    std::vector<uint8_t> hostBurst;
    std::vector<uint8_t> heldBurst;  // a complete host burst held back (HoldNextHostBurst)
    unsigned heldBeacons = 0;
  };

  void Handle(uint8_t id, const uint8_t* data, uint8_t size);
  void Emit(uint8_t id, const std::vector<uint8_t>& data);
  void Respond(uint8_t channel, uint8_t id, uint8_t code) { Emit(0x40, {channel, id, code}); }
  void Radio();
  bool Matches(const Channel& channel, const SimAntfsDevice& device) const;

  SimStickConfig mConfig;
  mutable std::mutex mMutex;  // channels, devices, faults
  std::vector<Channel> mChannels;
  std::vector<std::shared_ptr<SimAntfsDevice>> mDevices;
  std::map<SimAntfsDevice*, unsigned> mUnheardTicks;
  std::vector<uint8_t> mReceived;
  AntFrameReceiver mReceiver;
  std::atomic<bool> mBadChecksum{false};
  bool mFailAck = false;
  std::atomic<bool> mLoseBurstPacket{false};
  std::atomic<unsigned> mHoldBurstBeacons{0};

  mutable std::mutex mOutMutex;
  std::condition_variable mOutCond;
  std::deque<uint8_t> mOut;
  unsigned mWaitingReaders = 0;  // host reads inside their wait (under mOutMutex)

  std::atomic<uint64_t> mBurstPackets{0};
  std::atomic<bool> mStop{false};
  std::thread mRadio;
};

}  // namespace antsim
