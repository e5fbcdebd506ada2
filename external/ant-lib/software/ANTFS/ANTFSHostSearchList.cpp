// The host channel's search list, blackout list and transport frequencies.
#include "common/AntBytes.h"
#include "software/ANTFS/ANTFSHostChannel.h"

#include <algorithm>
#include <random>

using namespace antmsg;
using ant::le16;
using ant::le32;
using ant::putLe32;

namespace {
constexpr size_t kMaxSearchEntries = 512;
constexpr size_t kMaxBlackouts = 2048;
constexpr uint16_t kBlackoutForever = 0xFFFF;
constexpr std::array<uint8_t, 16> kTransportFrequencies = {3,  7,  15, 20, 25, 29, 34, 40,
                                                           45, 49, 54, 60, 65, 70, 75, 80};
}  // namespace

// ---- search list and blackout list --------------------------------------------------------

uint16_t ANTFSHostChannel::AddSearchDevice(const ANTFS_DEVICE_PARAMETERS& mask,
                                           const ANTFS_DEVICE_PARAMETERS& parameters) {
  std::lock_guard lock(mMain);
  if (mSearchList.size() >= kMaxSearchEntries) return 0;
  uint16_t handle = 1;
  for (const SearchEntry& entry : mSearchList) {  // sorted by handle
    if (entry.handle != handle) break;
    ++handle;
  }
  mSearchList.push_back({handle, parameters, mask});
  std::sort(mSearchList.begin(), mSearchList.end(), [](auto& a, auto& b) { return a.handle < b.handle; });
  return handle;
}

void ANTFSHostChannel::RemoveSearchDevice(uint16_t handle) {
  std::lock_guard lock(mMain);
  std::erase_if(mSearchList, [handle](const SearchEntry& entry) { return entry.handle == handle; });
}

void ANTFSHostChannel::ClearSearchDeviceList() {
  std::lock_guard lock(mMain);
  mSearchList.clear();
}

bool ANTFSHostChannel::IsDeviceMatched(const ANTFS_DEVICE_PARAMETERS& device, bool ignoreDeviceIdHigh) {
  if (mSearchList.empty()) return true;
  for (const SearchEntry& entry : mSearchList) {
    const ANTFS_DEVICE_PARAMETERS& p = entry.parameters;
    const ANTFS_DEVICE_PARAMETERS& m = entry.mask;
    uint32_t idMask = m.ulDeviceID;
    if (ignoreDeviceIdHigh) idMask &= 0xFFFF;
    if (((p.ulDeviceID ^ device.ulDeviceID) & idMask) == 0 &&
        ((p.usManufacturerID ^ device.usManufacturerID) & m.usManufacturerID) == 0 &&
        ((p.usDeviceType ^ device.usDeviceType) & m.usDeviceType) == 0 &&
        ((p.ucAuthenticationType ^ device.ucAuthenticationType) & m.ucAuthenticationType) == 0 &&
        ((p.ucStatusByte1 ^ device.ucStatusByte1) & m.ucStatusByte1) == 0 &&
        ((p.ucStatusByte2 ^ device.ucStatusByte2) & m.ucStatusByte2) == 0)
      return true;
  }
  return false;
}

namespace {
auto blackoutKey(uint16_t number, uint16_t type, uint16_t manufacturer) {
  return std::tuple(number, type, manufacturer);
}
}  // namespace

bool ANTFSHostChannel::Blackout(uint32_t deviceId, uint16_t manufacturerId, uint16_t deviceType, uint16_t seconds) {
  if (seconds == 0) return false;
  std::lock_guard lock(mBlackoutMutex);
  const auto key = blackoutKey(static_cast<uint16_t>(deviceId), deviceType, manufacturerId);
  auto it = std::lower_bound(mBlackouts.begin(), mBlackouts.end(), key, [](const BlackoutEntry& e, const auto& k) {
    return blackoutKey(e.deviceNumber, e.deviceType, e.manufacturerId) < k;
  });
  if (it != mBlackouts.end() && blackoutKey(it->deviceNumber, it->deviceType, it->manufacturerId) == key) {
    it->seconds = seconds;
    return true;
  }
  if (mBlackouts.size() >= kMaxBlackouts) return false;
  mBlackouts.insert(it, {static_cast<uint16_t>(deviceId), manufacturerId, deviceType, seconds});
  return true;
}

bool ANTFSHostChannel::RemoveBlackout(uint32_t deviceId, uint16_t manufacturerId, uint16_t deviceType) {
  std::lock_guard lock(mBlackoutMutex);
  const auto before = mBlackouts.size();
  std::erase_if(mBlackouts, [&](const BlackoutEntry& e) {
    return e.deviceNumber == static_cast<uint16_t>(deviceId) && e.manufacturerId == manufacturerId &&
           e.deviceType == deviceType;
  });
  return mBlackouts.size() != before;
}

void ANTFSHostChannel::ClearBlackoutList() {
  std::lock_guard lock(mBlackoutMutex);
  mBlackouts.clear();
}

bool ANTFSHostChannel::IsBlackedOut(uint16_t deviceNumber, uint16_t manufacturerId, uint16_t deviceType) {
  std::lock_guard lock(mBlackoutMutex);
  return std::any_of(mBlackouts.begin(), mBlackouts.end(), [&](const BlackoutEntry& e) {
    return e.deviceNumber == deviceNumber && e.manufacturerId == manufacturerId && e.deviceType == deviceType;
  });
}

void ANTFSHostChannel::BlackoutTick() {
  std::lock_guard lock(mBlackoutMutex);
  for (BlackoutEntry& e : mBlackouts)
    if (e.seconds != kBlackoutForever) --e.seconds;
  std::erase_if(mBlackouts, [](const BlackoutEntry& e) { return e.seconds == 0; });
}

// ---- frequencies --------------------------------------------------------------------------

void ANTFSHostChannel::PopulateTransportFreqTable() {
  mStale = 0;
  mFrequencyIndex = 0;
  std::minstd_rand random(static_cast<unsigned>(std::time(nullptr)));
  std::array<bool, 16> dealt{};
  size_t position = 0;
  for (uint8_t& slot : mFrequencies) {
    // The k-th frequency not yet dealt, counting on from the current position round the list.
    size_t k = random() % 15 + 1;
    while (k > 0) {
      position = (position + 1) % 16;
      if (!dealt[position]) --k;
      if (std::all_of(dealt.begin(), dealt.end(), [](bool d) { return d; })) break;
    }
    dealt[position] = true;
    slot = kTransportFrequencies[position];
  }
}

std::array<uint8_t, 16> ANTFSHostChannel::TransportFrequencies() const {
  std::lock_guard lock(mMain);
  return mFrequencies;
}

uint8_t ANTFSHostChannel::ChooseTransportFrequency() {
  std::lock_guard lock(mMain);
  if (mRequestedTransportFrequency != 255) return mRequestedTransportFrequency;
  if (mStale >= 100) {
    mFrequencyIndex = (mFrequencyIndex + 1) % 16;
    mStale = 0;
  }
  return mFrequencies[mFrequencyIndex];
}

void ANTFSHostChannel::AddStale(uint32_t amount) {
  std::lock_guard lock(mMain);
  mStale = std::min<uint32_t>(100, mStale + amount);
}
