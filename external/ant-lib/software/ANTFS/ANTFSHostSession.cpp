// The host channel's waits and session steps: request session, search, connect, authenticate,
// disconnect, ping and frequency switch.
#include "common/AntBytes.h"
#include "software/ANTFS/ANTFSHostChannel.h"

#include <algorithm>
#include <cstring>

using namespace antmsg;
using ant::le16;
using ant::le32;
using ant::putLe32;

namespace {
constexpr uint8_t kSearchTimeoutNone = 255;

uint16_t periodForCode(uint8_t code, uint16_t configured) {
  switch (code) {
    case 0: return 65535;
    case 1: return 32768;
    case 2: return 16384;
    case 3: return 8192;
    case 7: return configured;
    default: return 4096;
  }
}
}  // namespace

// ---- waiting ------------------------------------------------------------------------------

bool ANTFSHostChannel::WaitForEvent(uint32_t ms, bool& cancelled) {
  std::unique_lock lock(mMain);
  mNewEvent = false;
  const bool signalled =
      mClock.WaitFor(mEventCond, lock, ms, [this] { return mNewEvent || Cancelled() || mThread.StopRequested(); });
  mNewEvent = false;
  cancelled = Cancelled() || mThread.StopRequested();
  return signalled;
}

bool ANTFSHostChannel::CloseChannelAndSettle() {
  uint64_t before;
  {
    std::lock_guard lock(mMain);
    before = mClosedEvents;
  }
  if (!mFramer->CloseChannel(mChannel, kCloseMs)) return false;
  // The framer saw the closed event as it arrived; the channel handles it in its turn, after the
  // beacons the stick sent before it.
  std::unique_lock lock(mMain);
  mClock.WaitFor(mEventCond, lock, kCloseMs,
                 [&] { return mClosedEvents > before || Cancelled() || mThread.StopRequested(); });
  return true;
}

ANTFSHostChannel::Step ANTFSHostChannel::SendAck(const uint8_t* payload, uint32_t ms, int attempts) {
  AntTransferResult result = AntTransferResult::Failed;
  for (int i = 0; i < attempts && result == AntTransferResult::Failed; ++i)
    result = mFramer->SendAcknowledgedData(mChannel, payload, ms);
  return result == AntTransferResult::Passed ? kPass : kFail;
}

void ANTFSHostChannel::SignalEvent() {
  mNewEvent = true;
  mEventCond.notify_all();
}

// ---- session steps ------------------------------------------------------------------------

ANTFSHostChannel::Step ANTFSHostChannel::AttemptRequestSession() {
  uint8_t status = 0;
  if (!mFramer->GetChannelStatus(mChannel, &status, kCommandMs) || (status & 3) != kStatusTracking) return kFail;
  uint16_t number = 0;
  uint8_t type = 0, transmission = 0;
  if (!mFramer->GetChannelID(mChannel, &number, &type, &transmission, kCommandMs)) return kFail;
  if (mTxTypeFiltering && mState.load() == AntfsState::Searching && transmission < 16) return kFail;
  static constexpr uint8_t kRequestPage[8] = {0x46, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x43, 0x02};
  if (SendAck(kRequestPage, 3000, 4) != kPass) return kFail;
  for (int i = 0; i < 4; ++i) {
    bool cancelled = false;
    if (!WaitForEvent(3000, cancelled)) return kFail;
    if (cancelled) return kCancelled;
    std::lock_guard lock(mMain);
    if (mBeaconSeen && mBeaconValid) {
      if (mState.load() != AntfsState::Searching) {
        mFoundDeviceNumber = number;
        mFoundDeviceType = type;
        mFoundTransmissionType = transmission;
      }
      return kPass;
    }
  }
  return kFail;
}

ANTFSHostChannel::Step ANTFSHostChannel::AttemptSearch() {
  for (;;) {
    if (mThread.StopRequested() || Cancelled()) return kCancelled;
    uint8_t status = 0;
    if (!mFramer->GetChannelStatus(mChannel, &status, kCommandMs)) return kSerial;
    const uint8_t state = status & 3;
    bool configure;
    {
      std::lock_guard lock(mMain);
      configure = state == kStatusUnassigned || mFirstSearchRound ||
                  ((state == kStatusSearching || state == kStatusTracking) && mAckDataError);
    }
    if (state == kStatusSearching || state == kStatusTracking) CloseChannelAndSettle();
    uint8_t proximity;
    uint16_t period, waveform;
    uint8_t network, deviceType, transmissionType, searchFrequency;
    uint16_t searchNumber;
    std::array<uint8_t, 8> key;
    {
      std::lock_guard lock(mMain);
      proximity = mProximity;
      period = mChannelPeriod;
      waveform = mSearchWaveform;
      network = mNetwork;
      key = mNetworkKey;
      deviceType = mChannelDeviceType;
      transmissionType = mChannelTransmissionType;
      searchFrequency = mSearchFrequency;
      searchNumber = mSearchDeviceNumber;
    }
    if (configure) {
      if (state != kStatusUnassigned) mFramer->UnAssignChannel(mChannel, 0);
      bool keySet = false;
      for (int i = 0; i < 6 && !keySet; ++i) keySet = mFramer->SetNetworkKey(network, key.data(), kCommandMs);
      if (!keySet || !mFramer->AssignChannel(mChannel, 0, network, kCommandMs)) return kSerial;
      std::lock_guard lock(mMain);
      mAckDataError = false;
    }
    // Every round tunes the channel for searching: a link attempt that failed left it on the
    // transport frequency and period, where a device back on its link frequency is never heard.
    if (!mFramer->SetChannelPeriod(mChannel, period, kCommandMs) ||
        !mFramer->SetChannelSearchTimeout(mChannel, kSearchTimeoutNone, kCommandMs) ||
        !mFramer->SetChannelRFFrequency(mChannel, searchFrequency, kCommandMs) ||
        !mFramer->SetSearchWaveform(mChannel, waveform, kCommandMs))
      return kSerial;
    if (proximity) mFramer->SetProximitySearch(mChannel, proximity, kCommandMs);
    if (!mFramer->SetChannelID(mChannel, searchNumber, deviceType, transmissionType, kCommandMs)) return kSerial;
    {
      std::lock_guard lock(mMain);
      mBeaconSeen = false;
      mFirstSearchRound = false;
    }
    if (!mFramer->OpenChannel(mChannel, kCommandMs)) return kSerial;

    for (;;) {
      {
        std::lock_guard lock(mMain);
        if (mBeaconSeen) break;
      }
      if (!mFramer->GetChannelStatus(mChannel, &status, kCommandMs)) return kSerial;
      if ((status & 3) != kStatusSearching && (status & 3) != kStatusTracking) return kFail;
      bool cancelled = false;
      WaitForEvent(60'000, cancelled);
      if (cancelled) return kCancelled;
    }
    bool valid, linkState;
    {
      std::lock_guard lock(mMain);
      valid = mBeaconValid;
      linkState = mDeviceState == antfs::kBeaconLink;
    }
    bool viaSession = false;
    if (!valid) {
      if (!mUseRequestPage || AttemptRequestSession() != kPass) continue;
      viaSession = true;
      std::lock_guard lock(mMain);
      linkState = mDeviceState == antfs::kBeaconLink;
    }
    uint16_t number = 0;
    uint8_t type = 0, transmission = 0;
    if (linkState && mFramer->GetChannelID(mChannel, &number, &type, &transmission, kCommandMs)) {
      bool taken;
      {
        std::lock_guard lock(mMain);
        mFound.ulDeviceID = number;
        mFoundDeviceNumber = number;
        mFoundDeviceType = type;
        mFoundTransmissionType = transmission;
        taken = !IsBlackedOut(number, mFound.usManufacturerID, mFound.usDeviceType) && IsDeviceMatched(mFound, true);
      }
      if (taken) return kPass;
      if (viaSession) {
        const uint8_t back[8] = {antfs::kCommandByte, antfs::kDisconnect, 1, 0, 0, 0, 0, 0};
        SendAck(back, 3000, 8);
        mState = AntfsState::Searching;
      }
    }
    if (mState.load() != AntfsState::Searching) return kFail;
  }
}

ANTFSHostChannel::Step ANTFSHostChannel::AttemptConnect() {
  {
    std::lock_guard lock(mMain);
    if (!mBeaconSeen) return kFail;
  }
  const uint8_t frequency = ChooseTransportFrequency();
  uint8_t link[8] = {antfs::kCommandByte, antfs::kLink, frequency, 4, 0, 0, 0, 0};
  putLe32(link + 4, mHostSerial);
  if (SendAck(link, 3000, 8) != kPass) return kFail;
  if (!mFramer->SetChannelPeriod(mChannel, 4096, kCommandMs) ||
      !mFramer->SetChannelSearchTimeout(mChannel, 3, kCommandMs) ||
      !mFramer->SetChannelRFFrequency(mChannel, frequency, kCommandMs))
    return kSerial;
  {
    std::lock_guard lock(mMain);
    mTransportFrequency = frequency;
  }
  for (int i = 0; i < 4; ++i) {
    bool cancelled = false;
    if (!WaitForEvent(3000, cancelled)) {
      std::lock_guard lock(mMain);
      mStale = 100;
      return kFail;
    }
    if (cancelled) return kCancelled;
    std::lock_guard lock(mMain);
    if (mBeaconValid && mDeviceState == antfs::kBeaconAuth) {
      if (mHostSerialSeen == mHostSerial) return kPass;
      mStale = 100;
      return kFail;
    }
  }
  std::lock_guard lock(mMain);
  mStale = std::min<uint32_t>(100, mStale + 25);
  return kFail;
}

ANTFSHostChannel::Step ANTFSHostChannel::AttemptAuthenticate(uint8_t type, const uint8_t* string, uint8_t length,
                                                             uint8_t* response, uint8_t* responseSize,
                                                             uint32_t timeoutMs) {
  {
    std::lock_guard lock(mMain);
    if (mDeviceState != antfs::kBeaconAuth && mDeviceState != antfs::kBeaconBusy) return kFail;
    mReceived = 0;
    mStop = mLastPacket = mBurstInProgress = false;
  }
  uint8_t command[8] = {antfs::kCommandByte, antfs::kAuthenticate, type, length, 0, 0, 0, 0};
  putLe32(command + 4, mHostSerial);
  AntTransferResult sent = AntTransferResult::Failed;
  for (int i = 0; i < 8 && sent == AntTransferResult::Failed; ++i) {
    sent = string && length ? mFramer->SendANTFSTransfer(mChannel, command, nullptr, string, length, 10'000, nullptr)
                            : mFramer->SendAcknowledgedData(mChannel, command, 10'000);
  }
  if (sent != AntTransferResult::Passed) return kFail;

  int budget = 5;
  const uint64_t deadline = mClock.NowMs() + timeoutMs;
  for (;;) {
    bool cancelled = false;
    const uint64_t now = mClock.NowMs();
    if (now >= deadline) return kFail;
    WaitForEvent(static_cast<uint32_t>(std::min<uint64_t>(3000, deadline - now)), cancelled);
    if (cancelled) return kCancelled;
    std::lock_guard lock(mMain);
    if (mLastPacket && mReceived >= 8 && mInline[1] == antfs::kAuthenticateResponse) break;
    const bool exempt = mFound.usManufacturerID == 2 && mFound.usDeviceType == 1;
    if ((mDeviceState != antfs::kBeaconBusy && !exempt) || mStop) {
      mStop = false;
      if (--budget == 0) return kFail;
    }
  }
  std::lock_guard lock(mMain);
  const uint8_t code = mInline[2];
  // The string follows the 8-byte header; only what was received is copied.
  const uint32_t available = mReceived > 8 ? mReceived - 8 : 0;
  const uint8_t received = static_cast<uint8_t>(std::min<uint32_t>(mInline[3], available));
  if (response && responseSize) {
    const uint8_t copy = std::min(received, *responseSize);
    std::memcpy(response, mInline.data() + 8, copy);
    if (received < *responseSize) *responseSize = received;
  }
  if (code == 1) return kPass;
  if (code == 2) return kRejected;
  return kOther;
}

ANTFSHostChannel::Step ANTFSHostChannel::AttemptDisconnect() {
  if (mState.load() != AntfsState::Searching) mState = AntfsState::Disconnecting;
  bool beaconSeen;
  uint8_t type, time, appTime, searchFrequency;
  uint16_t period;
  {
    std::lock_guard lock(mMain);
    beaconSeen = mBeaconSeen;
    mBeaconSeen = false;
    type = mDisconnectType;
    time = mDisconnectTime;
    appTime = mDisconnectAppTime;
    searchFrequency = mSearchFrequency;
    period = mChannelPeriod;
  }
  if (beaconSeen) {
    const uint8_t command[8] = {antfs::kCommandByte, antfs::kDisconnect, type, time, appTime, 0, 0, 0};
    SendAck(command, 3000, 8);
  }
  if (type == 1) {
    if (!mFramer->SetChannelPeriod(mChannel, period, kCommandMs) ||
        !mFramer->SetChannelRFFrequency(mChannel, searchFrequency, kCommandMs))
      return kSerial;
  } else {
    uint8_t status = 0;
    if (!mFramer->GetChannelStatus(mChannel, &status, kCommandMs)) return kSerial;
    const uint8_t state = status & 3;
    if (state == kStatusSearching || state == kStatusTracking) {
      if (!CloseChannelAndSettle() || !mFramer->UnAssignChannel(mChannel, kCommandMs)) return kSerial;
    } else if (state == kStatusAssigned) {
      if (!mFramer->UnAssignChannel(mChannel, kCommandMs)) return kSerial;
    }
  }
  std::lock_guard lock(mMain);
  mFound.usManufacturerID = 0;
  mFound.usDeviceType = 0;
  mFound.ucStatusByte1 = mFound.ucStatusByte2 = 0;
  mDisconnectType = mDisconnectTime = mDisconnectAppTime = 0;
  return kPass;
}

void ANTFSHostChannel::Ping() {
  const AntfsState state = mState.load();
  if (state != AntfsState::Connected && state != AntfsState::Transport) return;
  const uint8_t ping[8] = {antfs::kCommandByte, antfs::kPing, 0, 0, 0, 0, 0, 0};
  SendAck(ping, 3000, 8);
}

ANTFSHostChannel::Step ANTFSHostChannel::AttemptSwitchFrequency() {
  const uint8_t frequency = ChooseTransportFrequency();
  uint8_t periodCode;
  uint16_t configured;
  {
    std::lock_guard lock(mMain);
    periodCode = mRequestedPeriodCode;
    configured = mChannelPeriod;
  }
  uint8_t command[8] = {antfs::kCommandByte, antfs::kLink, frequency, periodCode, 0, 0, 0, 0};
  putLe32(command + 4, mHostSerial);
  if (SendAck(command, 3000, 8) != kPass) return kFail;
  if (periodCode != 7 && !mFramer->SetChannelPeriod(mChannel, periodForCode(periodCode, configured), kCommandMs))
    return kSerial;
  if (!mFramer->SetChannelRFFrequency(mChannel, frequency, kCommandMs)) return kSerial;
  for (int i = 0; i < 4; ++i) {
    bool cancelled = false;
    if (!WaitForEvent(3000, cancelled)) return kFail;
    if (cancelled) return kCancelled;
    std::lock_guard lock(mMain);
    if (mBeaconValid && mDeviceState == antfs::kBeaconTransport) return kPass;
  }
  AddStale(25);
  return kFail;
}
