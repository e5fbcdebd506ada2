#include "SimStick.h"

#include "common/AntBytes.h"

#include <algorithm>
#include <cstring>

namespace antsim {

using namespace antmsg;

namespace {
constexpr unsigned kMissedBeforeSearch = 8;
constexpr unsigned kSearchTicksPerUnit = 4;
constexpr unsigned kTicksBeforeLinkLost = 16;
}  // namespace

SimStick::SimStick(SimStickConfig config) : mConfig(std::move(config)), mChannels(8) {
  mRadio = std::thread([this] { Radio(); });
}

SimStick::~SimStick() {
  mStop = true;
  mRadio.join();
}

std::string SimStick::SerialString() const {
  std::string serial = std::to_string(mConfig.serialNumber);
  serial.push_back('\0');
  serial.append(11, '\0');
  static const char kSignature[7] = {0x00, 'T', 'R', 'V', 'K', 0x00, static_cast<char>(0x86)};
  serial.append(kSignature, sizeof kSignature);
  serial.push_back(static_cast<char>(mConfig.pairings.size()));
  for (const AntFactoryPairing& pairing : mConfig.pairings) {
    uint8_t entry[6];
    ant::putLe16(entry, pairing.value);
    ant::putLe32(entry + 2, pairing.deviceId);
    serial.append(reinterpret_cast<const char*>(entry), sizeof entry);
  }
  return serial;
}

void SimStick::AddDevice(std::shared_ptr<SimAntfsDevice> device) {
  std::lock_guard lock(mMutex);
  mDevices.push_back(std::move(device));
}

void SimStick::RemoveDevices() {
  std::lock_guard lock(mMutex);
  mDevices.clear();
}

void SimStick::InjectBadChecksum() { mBadChecksum = true; }

void SimStick::InjectSerialError() { Emit(kSerialError, {0x00}); }

void SimStick::FailNextAcknowledged() {
  std::lock_guard lock(mMutex);
  mFailAck = true;
}

void SimStick::LoseNextBurstPacket() { mLoseBurstPacket = true; }

void SimStick::HoldNextHostBurst(unsigned beacons) { mHoldBurstBeacons = beacons; }

std::vector<uint8_t> SimStick::Received() const {
  std::lock_guard lock(mMutex);
  return mReceived;
}

void SimStick::Emit(uint8_t id, const std::vector<uint8_t>& data) {
  uint8_t frame[kAntMaxDataSize + kAntFrameOverhead];
  const uint16_t length = AntBuildFrame(id, data.data(), static_cast<uint8_t>(data.size()), frame);
  if (mBadChecksum.exchange(false)) frame[length - 3] ^= 0xFF;
  std::lock_guard lock(mOutMutex);
  mOut.insert(mOut.end(), frame, frame + length - 2);  // sticks send no padding
  mOutCond.notify_all();
}

size_t SimStick::HostRead(uint8_t* buffer, size_t maximum, QRVClock& clock, uint32_t timeoutMs,
                          const std::function<bool()>& stop) {
  std::unique_lock lock(mOutMutex);
  ++mWaitingReaders;
  clock.WaitFor(mOutCond, lock, timeoutMs, [&] { return !mOut.empty() || stop(); });
  --mWaitingReaders;
  const size_t count = std::min(maximum, mOut.size());
  std::copy_n(mOut.begin(), count, buffer);
  mOut.erase(mOut.begin(), mOut.begin() + static_cast<long>(count));
  return count;
}

bool SimStick::HostReaderWaiting() const {
  std::lock_guard lock(mOutMutex);
  return mOut.empty() && mWaitingReaders > 0;
}

void SimStick::WakeReaders() {
  std::lock_guard lock(mOutMutex);
  mOutCond.notify_all();
}

void SimStick::HostWrite(const uint8_t* bytes, size_t count) {
  std::lock_guard lock(mMutex);
  mReceived.insert(mReceived.end(), bytes, bytes + count);
  for (size_t i = 0; i < count; ++i) {
    if (mReceiver.Push(bytes[i]) == AntFrameReceiver::Result::Frame)
      Handle(mReceiver.Id(), mReceiver.Data(), mReceiver.Size());
  }
}

bool SimStick::Matches(const Channel& channel, const SimAntfsDevice& device) const {
  return (channel.deviceNumber == 0 || channel.deviceNumber == device.DeviceNumber()) &&
         (channel.deviceType == 0 || channel.deviceType == device.DeviceTypeOnAir()) &&
         (channel.transmissionType == 0 || channel.transmissionType == device.TransmissionType()) &&
         channel.frequency == device.Frequency();
}

void SimStick::Handle(uint8_t id, const uint8_t* d, uint8_t size) {
  const uint8_t ch = size ? static_cast<uint8_t>(d[0] & kChannelMask) : 0;
  Channel* channel = ch < mChannels.size() ? &mChannels[ch] : nullptr;
  switch (id) {
    case kSystemReset:
      for (Channel& c : mChannels) c = Channel{};
      Emit(kStartup, {0x20});
      return;
    case kRequest: {
      if (size < 2 || !channel) return;
      switch (d[1]) {
        case kCapabilities: Emit(kCapabilities, {8, 3, 0x00, 0xBA, 0x00, 0x00}); return;
        case kChannelStatus: Emit(kChannelStatus, {ch, channel->state}); return;
        case kChannelId: {
          uint16_t number = channel->deviceNumber;
          uint8_t type = channel->deviceType, transmission = channel->transmissionType;
          if (channel->state == 3 && channel->device) {
            number = channel->device->DeviceNumber();
            type = channel->device->DeviceTypeOnAir();
            transmission = channel->device->TransmissionType();
          }
          Emit(kChannelId, {ch, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), type, transmission});
          return;
        }
        case kSerialNumber: {
          std::vector<uint8_t> serial(4);
          ant::putLe32(serial.data(), mConfig.serialNumber);
          Emit(kSerialNumber, serial);
          return;
        }
        case kVersion: Emit(kVersion, {'A', 'N', 'T', 'S', 'I', 'M', 0}); return;
        default: return;
      }
    }
    case kAssignChannel:
      if (channel) channel->state = 1;
      Respond(ch, id, 0);
      return;
    case kUnassignChannel:
      if (channel) *channel = Channel{};
      Respond(ch, id, 0);
      return;
    case kChannelId:
      if (channel && size >= 5) {
        channel->deviceNumber = static_cast<uint16_t>(d[1] | (d[2] << 8));
        channel->deviceType = d[3];
        channel->transmissionType = d[4];
      }
      Respond(ch, id, 0);
      return;
    case kRadioFrequency:
      if (channel && size >= 2) channel->frequency = d[1];
      Respond(ch, id, 0);
      return;
    case kSearchTimeout:
      if (channel && size >= 2) channel->searchTimeout = d[1];
      Respond(ch, id, 0);
      return;
    case kOpenChannel:
      if (channel) {
        channel->state = 2;
        channel->searchTicks = 0;
        channel->device.reset();
      }
      Respond(ch, id, 0);
      return;
    case kCloseChannel:
      Respond(ch, id, 0);
      if (channel && channel->state >= 2) {
        channel->state = 1;
        channel->device.reset();
      }
      Emit(kChannelResponse, {ch, 0x01, kEventChannelClosed});
      return;
    case kAcknowledgedData:
      if (!channel || size < 9) return;
      if (channel->state == 3 && channel->device && !mFailAck) {
        Emit(kChannelResponse, {ch, 0x01, kEventTransferTxCompleted});
        channel->device->OnAcknowledged(d + 1);
      } else {
        mFailAck = false;
        Emit(kChannelResponse, {ch, 0x01, kEventTransferTxFailed});
      }
      return;
    case kBurstData:
      if (!channel || size < 9) return;
      if ((d[0] & 0x60) == 0) channel->hostBurst.clear();
      channel->hostBurst.insert(channel->hostBurst.end(), d + 1, d + 9);
      if (d[0] & kSequenceLast) {
        if (channel->state == 3 && channel->device && mHoldBurstBeacons.load() > 0) {
          channel->heldBurst = std::move(channel->hostBurst);
          channel->heldBeacons = mHoldBurstBeacons.exchange(0);
        } else if (channel->state == 3 && channel->device) {
          Emit(kChannelResponse, {ch, 0x01, kEventTransferTxCompleted});
          channel->device->OnBurst(channel->hostBurst);
        } else {
          Emit(kChannelResponse, {ch, 0x01, kEventTransferTxFailed});
        }
        channel->hostBurst.clear();
      }
      return;
    case kBroadcastData: return;
    default:
      // Configuration commands the simulation does not model are accepted.
      Respond(ch, id, 0);
      return;
  }
}

void SimStick::Radio() {
  using Clock = std::chrono::steady_clock;
  while (!mStop.load()) {
    std::this_thread::sleep_for(mConfig.beaconInterval);
    struct Burst {
      uint8_t channel;
      std::vector<uint8_t> bytes;
    };
    std::vector<Burst> bursts;
    {
      std::lock_guard lock(mMutex);
      for (const auto& device : mDevices) ++mUnheardTicks[device.get()];
      for (uint8_t ch = 0; ch < mChannels.size(); ++ch) {
        Channel& c = mChannels[ch];
        if (c.state < 2) continue;
        std::shared_ptr<SimAntfsDevice> heard;
        if (c.state == 3 && c.device && std::count(mDevices.begin(), mDevices.end(), c.device) &&
            Matches(c, *c.device)) {
          heard = c.device;
        } else if (c.state == 2) {
          for (size_t i = 0; i < mDevices.size() && !heard; ++i) {
            const size_t index = (c.cursor + i) % mDevices.size();
            if (Matches(c, *mDevices[index])) {
              heard = mDevices[index];
              c.cursor = index + 1;
            }
          }
          if (heard) {
            c.state = 3;
            c.device = heard;
          }
        }
        if (heard) {
          c.missed = 0;
          mUnheardTicks[heard.get()] = 0;
          std::vector<uint8_t> beacon = heard->Beacon();
          if (auto response = heard->TakeResponse()) {
            beacon.insert(beacon.end(), response->begin(), response->end());
            bursts.push_back({ch, std::move(beacon)});
          } else {
            std::vector<uint8_t> message(9);
            message[0] = ch;
            std::copy_n(beacon.data(), 8, message.data() + 1);
            Emit(kBroadcastData, message);
          }
          // A held host burst arrives once its channel periods have passed.
          if (c.heldBeacons > 0 && --c.heldBeacons == 0) {
            Emit(kChannelResponse, {ch, 0x01, kEventTransferTxCompleted});
            heard->OnBurst(c.heldBurst);
            c.heldBurst.clear();
          }
        } else if (c.state == 3) {
          if (++c.missed >= kMissedBeforeSearch) {
            c.state = 2;
            c.device.reset();
            c.searchTicks = 0;
            Emit(kChannelResponse, {ch, 0x01, kEventRxFailGoToSearch});
          } else {
            Emit(kChannelResponse, {ch, 0x01, kEventRxFail});
          }
        } else if (c.searchTimeout != 255 && ++c.searchTicks > c.searchTimeout * kSearchTicksPerUnit) {
          c.state = 1;
          Emit(kChannelResponse, {ch, 0x01, kEventRxSearchTimeout});
          Emit(kChannelResponse, {ch, 0x01, kEventChannelClosed});
        }
      }
      // A device whose host went away returns to its link state.
      for (const auto& device : mDevices)
        if (mUnheardTicks[device.get()] == kTicksBeforeLinkLost) device->ReturnToLink();
    }
    // Bursts go out packet by packet at the modelled rate.
    for (const Burst& burst : bursts) {
      const size_t packets = burst.bytes.size() / 8;
      const size_t lost = packets > 3 && mLoseBurstPacket.exchange(false) ? 2 : packets;
      const auto start = Clock::now();
      for (size_t k = 0; k < packets && !mStop.load(); ++k) {
        if (mConfig.packetInterval.count() > 0) {
          const auto due = start + mConfig.packetInterval * static_cast<long>(k);
          if (Clock::now() < due) std::this_thread::sleep_until(due);
        }
        uint8_t sequence = k == 0 ? 0 : static_cast<uint8_t>(((k - 1) % 3 + 1) << 5);
        if (k == packets - 1) sequence |= kSequenceLast;
        std::vector<uint8_t> message(9);
        message[0] = static_cast<uint8_t>(burst.channel | sequence);
        std::copy_n(burst.bytes.data() + 8 * k, 8, message.data() + 1);
        if (k != lost) Emit(kBurstData, message);
        ++mBurstPackets;
      }
    }
  }
}

}  // namespace antsim
