#include "software/ANTFS/ANTFSHost.h"

#include "common/AntBytes.h"

#include <cstring>

namespace {
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kStopBoundMs = 9'000;
constexpr uint8_t kSignature[7] = {0x00, 'T', 'R', 'V', 'K', 0x00, 0x86};
}  // namespace

std::optional<AntFactoryPairing> ParseFactoryPairingTable(const uint8_t* serial, size_t length, uint8_t entry) {
  if (!serial) return std::nullopt;
  const std::span<const uint8_t> bytes(serial, length);
  const size_t n = strnlen(reinterpret_cast<const char*>(serial), length);
  if (n + 19 >= length || std::memcmp(serial + n + 12, kSignature, sizeof kSignature) != 0) return std::nullopt;
  if (serial[n + 19] <= entry) return std::nullopt;
  const auto value = ant::readLe16(bytes, n + 20 + 6 * size_t{entry});
  const auto deviceId = ant::readLe32(bytes, n + 22 + 6 * size_t{entry});
  if (!value || !deviceId) return std::nullopt;
  return AntFactoryPairing{*value, *deviceId};
}

ANTFSHost::ANTFSHost(std::shared_ptr<UsbBackend> backend)
    : mBackend(std::move(backend)),
      mDevice(std::make_unique<QRVANTDevicePolling>(mBackend)),
      mChannel(std::make_unique<ANTFSHostChannel>(mDevice->Clock())),
      mResponses(mDevice->Clock()) {}

ANTFSHost::~ANTFSHost() { Close(); }

bool ANTFSHost::Init() { return InitHost(0, 0, true); }

bool ANTFSHost::Init(uint8_t deviceNumber, uint32_t baudRate) { return InitHost(deviceNumber, baudRate, false); }

bool ANTFSHost::InitHost(uint8_t deviceNumber, uint32_t baudRate, bool automatic) {
  Close();
  std::lock_guard lock(mMain);
  mResponses.Clear(false);
  if (!(automatic ? mDevice->Open() : mDevice->Open(deviceNumber, baudRate))) return false;
  mDevice->AddMessageProcessor(0, mChannel.get());
  if (!mThread.Running() && !mThread.Start([this] { ThreadLoop(); })) return false;
  mOpened = true;
  return true;
}

void ANTFSHost::Close() {
  std::lock_guard lock(mMain);
  if (!mOpened) return;
  mResponses.Clear(true);
  mThread.Stop({}, kStopBoundMs);
  mDevice->RemoveMessageProcessor(mChannel.get());
  mDevice->Close();
  mOpened = false;
  mLastStatus = AntfsHostStatus::Closed;
}

AntfsHostStatus ANTFSHost::GetStatus() {
  std::lock_guard lock(mMain);
  switch (mDevice->GetStatus()) {
    case AntDeviceStatus::Closed: mLastStatus = AntfsHostStatus::Closed; break;
    case AntDeviceStatus::Retrying: mLastStatus = AntfsHostStatus::Opening; break;
    case AntDeviceStatus::Open: {
      const AntfsState state = mChannel->GetStatus();
      if (state == AntfsState::Disconnecting) mLastStatus = AntfsHostStatus::Disconnecting;
      else if (state >= AntfsState::Searching) mLastStatus = static_cast<AntfsHostStatus>(state);
      else mLastStatus = AntfsHostStatus::Open;
      break;
    }
  }
  return mLastStatus;
}

uint8_t ANTFSHost::SearchForDevice(uint8_t searchFrequency, uint8_t transportFrequency, uint16_t deviceNumber,
                                   bool useRequestPage) {
  if (mDevice->GetStatus() != AntDeviceStatus::Open) return antfs::kRequestRefused;
  return mChannel->SearchForDevice(searchFrequency, transportFrequency, deviceNumber, useRequestPage);
}

bool ANTFSHost::getFactorySavedPairingInfo(uint8_t entry, uint16_t* value, uint32_t* deviceId) {
  if (static_cast<uint32_t>(GetStatus()) < static_cast<uint32_t>(AntfsHostStatus::Open)) return false;
  uint8_t serial[kUsbStringFieldSize] = {};
  if (!mDevice->GetDeviceSerialString(serial, sizeof serial)) return false;
  const auto pairing = ParseFactoryPairingTable(serial, sizeof serial, entry);
  if (!pairing) return false;
  if (value) *value = pairing->value;
  if (deviceId) *deviceId = pairing->deviceId;
  return true;
}

void ANTFSHost::ThreadLoop() {
  // The host is open once the stick is and the channel has taken its open request: a search
  // posted between the two was refused as pending (on a loaded computer the channel's thread can
  // come that late).
  bool deviceOpened = false;
  while (!mThread.StopRequested()) {
    const uint32_t response = mChannel->WaitForResponse(kPollMs);
    if (response >= antfs::kSerialFailure && response <= antfs::kCancelDone && response != antfs::kRequestSessionFail)
      mResponses.Post(response);
    if (mDevice->WaitForResponse(kPollMs) == kAntDeviceResponseOpened) {
      const uint32_t serial = mDevice->GetSerialNumber();
      if (mStickSerial.load() == 0) mStickSerial = serial;
      mChannel->SetSerialNumber(mStickSerial.load());
      deviceOpened = true;
    }
    if (deviceOpened && !mChannel->OpenPending()) {
      deviceOpened = false;
      mResponses.Post(antfs::kOpenPass);
    }
  }
}
