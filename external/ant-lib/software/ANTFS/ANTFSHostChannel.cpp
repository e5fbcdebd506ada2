#include "software/ANTFS/ANTFSHostChannel.h"

#include "common/AntBytes.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>

using namespace antmsg;
using ant::le16;
using ant::le32;
using ant::putLe32;

namespace {
constexpr char kHostVersion[] = "ZEZ0.331";
constexpr uint32_t kThreadIdleMs = 2'000;
constexpr uint32_t kStopBoundMs = 9'000;
constexpr uint32_t kCommandMs = 1'000;
constexpr uint32_t kCloseMs = 2'100;
constexpr uint8_t kSearchTimeoutNone = 255;
constexpr size_t kMaxSearchEntries = 512;
constexpr size_t kMaxBlackouts = 2048;
constexpr uint16_t kBlackoutForever = 0xFFFF;
constexpr std::array<uint8_t, 16> kTransportFrequencies = {3,  7,  15, 20, 25, 29, 34, 40,
                                                           45, 49, 54, 60, 65, 70, 75, 80};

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

ANTFSHostChannel::ANTFSHostChannel(QRVClock& clock) : mClock(clock), mResponses(clock), mInline(kInlineBufferSize) {
  ResetHostState();
}

ANTFSHostChannel::~ANTFSHostChannel() { Close(); }

bool ANTFSHostChannel::Init(QRVFramerANT* framer, uint8_t channel) {
  if (!framer) return false;
  mFramer = framer;
  mChannel = channel;
  if (std::atomic<uint8_t>* shared = framer->GetCancelParameter()) mCancel.store(shared);
  else framer->SetCancelParameter(&mOwnCancel);
  return ReInitDevice();
}

bool ANTFSHostChannel::ReInitDevice() {
  if (mState.load() != AntfsState::Closed) Close();
  mResponses.Clear(false);
  if (!mThread.Running() && !mThread.Start([this] { ThreadLoop(); })) return false;
  if (!mTimer) {
    ClearBlackoutList();
    mTimer = std::make_unique<QRVTimer>([this] { BlackoutTick(); }, 1000, true, mClock);
    if (!mTimer->NoError()) return false;
  }
  std::lock_guard lock(mMain);
  PopulateTransportFreqTable();
  mRequest = Request::Open;
  mRequestCond.notify_all();
  return true;
}

void ANTFSHostChannel::Close() {
  mCancel.load()->store(1);
  mResponses.Clear(true);
  mThread.Stop(
      [this] {
        std::lock_guard lock(mMain);
        mRequestCond.notify_all();
        mEventCond.notify_all();
      },
      kStopBoundMs);
  mTimer.reset();
  std::lock_guard lock(mMain);
  mState = AntfsState::Closed;
  mCancel.load()->store(0);
  DropAllocated();
}

void ANTFSHostChannel::Cancel() {
  mCancel.load()->store(1);
  std::lock_guard lock(mMain);
  mEventCond.notify_all();
  mRequestCond.notify_all();
}

// ---- configuration ------------------------------------------------------------------------

uint8_t ANTFSHostChannel::GetVersion(uint8_t* buffer, uint8_t size) const {
  if (!buffer || size == 0) return 0;
  const uint8_t count = std::min<uint8_t>(static_cast<uint8_t>(size - 1), sizeof kHostVersion);
  std::memcpy(buffer, kHostVersion, count);
  buffer[count] = 0;
  return static_cast<uint8_t>(count + 1);
}

ANTFS_CONFIG_PARAMETERS ANTFSHostChannel::GetCurrentConfig() const {
  std::lock_guard lock(mMain);
  return mConfig;
}
void ANTFSHostChannel::SetCurrentConfig(const ANTFS_CONFIG_PARAMETERS& config) {
  std::lock_guard lock(mMain);
  mConfig = config;
}
void ANTFSHostChannel::SetChannelID(uint8_t deviceType, uint8_t transmissionType) {
  std::lock_guard lock(mMain);
  mChannelDeviceType = deviceType;
  mChannelTransmissionType = transmissionType;
}
void ANTFSHostChannel::SetChannelPeriod(uint16_t period) {
  std::lock_guard lock(mMain);
  mChannelPeriod = period;
}
void ANTFSHostChannel::SetNetworkKey(uint8_t network, const uint8_t* key) {
  std::lock_guard lock(mMain);
  mNetwork = network;
  if (key) std::memcpy(mNetworkKey.data(), key, 8);
}
void ANTFSHostChannel::SetProximitySearch(uint8_t threshold) {
  std::lock_guard lock(mMain);
  mProximity = std::min<uint8_t>(threshold, 10);
}
void ANTFSHostChannel::SetSearchWaveform(uint16_t waveform) {
  std::lock_guard lock(mMain);
  mSearchWaveform = waveform;
}
void ANTFSHostChannel::EnableTxTypeFiltering(bool enable) {
  std::lock_guard lock(mMain);
  mTxTypeFiltering = enable;
}
void ANTFSHostChannel::SetSerialNumber(uint32_t serial) { mHostSerial = serial; }
bool ANTFSHostChannel::EnablePing(bool enable) {
  mPing = enable;
  return true;
}

uint8_t ANTFSHostChannel::GetConnectedDeviceBeaconAntfsState() {
  std::lock_guard lock(mMain);
  return mState.load() >= AntfsState::Connected ? mDeviceState : antfs::kBeaconUnknown;
}

// ---- requests -----------------------------------------------------------------------------

uint8_t ANTFSHostChannel::PostRequest(Request request, std::initializer_list<AntfsState> allowed,
                                      const std::function<void()>& store) {
  std::lock_guard lock(mMain);
  if (mRequest != Request::None) return antfs::kRequestPending;
  if (std::find(allowed.begin(), allowed.end(), mState.load()) == allowed.end()) return antfs::kRequestRefused;
  store();
  mRequest = request;
  mRequestCond.notify_all();
  return antfs::kRequestAccepted;
}

uint8_t ANTFSHostChannel::SearchForDevice(uint8_t searchFrequency, uint8_t transportFrequency, uint16_t deviceNumber,
                                          bool useRequestPage) {
  return PostRequest(Request::Search, {AntfsState::Open}, [&] {
    mSearchFrequency = searchFrequency;
    mRequestedTransportFrequency = transportFrequency;
    mSearchDeviceNumber = deviceNumber;
    mUseRequestPage = useRequestPage;
    mFirstSearchRound = true;
  });
}

uint8_t ANTFSHostChannel::RequestSession(uint8_t searchFrequency, uint8_t transportFrequency) {
  return PostRequest(Request::RequestSession, {AntfsState::Open}, [&] {
    mSearchFrequency = searchFrequency;
    mRequestedTransportFrequency = transportFrequency;
  });
}

uint8_t ANTFSHostChannel::Authenticate(uint8_t type, const uint8_t* string, uint8_t length, uint8_t* response,
                                       uint8_t* responseSize, uint32_t timeoutMs) {
  return PostRequest(Request::Authenticate, {AntfsState::Connected}, [&] {
    mAuthType = type;
    mAuthString.assign(string, string ? string + length : string);
    mAuthResponse = response;
    mAuthResponseSize = responseSize;
    mAuthTimeout = timeoutMs;
  });
}

uint8_t ANTFSHostChannel::Disconnect(uint16_t blackoutSeconds, uint8_t type, uint8_t timeDuration,
                                     uint8_t appDuration) {
  std::optional<uint8_t> blackoutResult;
  if (blackoutSeconds && mState.load() >= AntfsState::Connected) {
    ANTFS_DEVICE_PARAMETERS found;
    {
      std::lock_guard lock(mMain);
      found = mFound;
    }
    blackoutResult = Blackout(found.ulDeviceID, found.usManufacturerID, found.usDeviceType, blackoutSeconds) ? 1 : 0;
  }
  const uint8_t result =
      PostRequest(Request::Disconnect,
                  {AntfsState::RequestingSession, AntfsState::Searching, AntfsState::Connected,
                   AntfsState::Authenticating, AntfsState::Transport, AntfsState::Downloading, AntfsState::Uploading,
                   AntfsState::Erasing, AntfsState::SendingPipe, AntfsState::ReceivingPipe},
                  [&] {
                    mDisconnectType = type;
                    mDisconnectTime = timeDuration;
                    mDisconnectAppTime = appDuration;
                  });
  return (result == antfs::kRequestAccepted && blackoutResult) ? *blackoutResult : result;
}

uint8_t ANTFSHostChannel::SwitchFrequency(uint8_t transportFrequency, uint8_t periodCode) {
  return PostRequest(Request::SwitchFrequency, {AntfsState::Transport}, [&] {
    mRequestedTransportFrequency = transportFrequency;
    mRequestedPeriodCode = periodCode;
  });
}

bool ANTFSHostChannel::GetFoundDeviceParameters(ANTFS_DEVICE_PARAMETERS* parameters, uint8_t* buffer,
                                                uint8_t* capacity) {
  if (mState.load() < AntfsState::Connected) return false;
  std::lock_guard lock(mMain);
  if (parameters) *parameters = mFound;
  if (buffer && capacity) {
    std::memcpy(buffer, mFoundString.data(), std::min(*capacity, mFoundStringSize));
    *capacity = mFoundStringSize;
  }
  return true;
}

bool ANTFSHostChannel::GetFoundDeviceChannelID(uint16_t* deviceNumber, uint8_t* deviceType, uint8_t* transmissionType) {
  if (mState.load() < AntfsState::Connected) return false;
  std::lock_guard lock(mMain);
  if (deviceNumber) *deviceNumber = mFoundDeviceNumber;
  if (deviceType) *deviceType = mFoundDeviceType;
  if (transmissionType) *transmissionType = mFoundTransmissionType;
  return true;
}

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

// ---- the thread ---------------------------------------------------------------------------

void ANTFSHostChannel::ResetHostState() {
  // Called with mMain held, or before the thread exists.
  mCancel.load()->store(0);
  mAckDataError = false;
  mAuthString.clear();
  mAuthResponse = nullptr;
  mAuthResponseSize = nullptr;
  mFound = {};
  mFoundDeviceNumber = 0;
  mFoundDeviceType = mFoundTransmissionType = 0;
  mFoundStringSize = 0;
  mBeaconDeviceType = mBeaconManufacturer = 0;
  mDeviceState = antfs::kBeaconUnknown;
  mBeaconSeen = mBeaconValid = mNewEvent = false;
  mReceived = mPacketCounter = mSentCount = 0;
  mStop = mBurstInProgress = mLastPacket = mTransferComplete = false;
  mDataLength = mRemaining = 0;
  mDisconnectType = mDisconnectTime = mDisconnectAppTime = 0;
  mAuthTimeout = mConfig.ulAuthTimeout;
  mRequestedTransportFrequency = 255;
  mSearchFrequency = 50;
  mMissedBeacons = 2;
  if (mState.load() != AntfsState::Closed) {
    DropAllocated();
    mState = AntfsState::Open;
  }
  mRequest = Request::None;
}

void ANTFSHostChannel::ThreadLoop() {
  std::unique_lock lock(mMain);
  while (!mThread.StopRequested()) {
    if (mCancel.load()->load() == 1) {
      mCancel.load()->store(0);
      if (mRequest != Request::Open && mRequest != Request::SerialFailure &&
          mRequest != Request::ReopenAfterSerialFailure)
        mRequest = Request::None;
      mResponses.Post(antfs::kCancelDone);
    }
    if (mRequest == Request::None) {
      const bool woken = mClock.WaitFor(mRequestCond, lock, kThreadIdleMs, [this] {
        return mRequest != Request::None || mThread.StopRequested() || mCancel.load()->load() == 1;
      });
      if (!woken && mPing && mState.load() > AntfsState::Searching) {
        lock.unlock();
        Ping();
        lock.lock();
      }
      continue;
    }
    const Request request = mRequest;
    lock.unlock();
    bool serialFailure = false;
    RunRequest(request, serialFailure);
    lock.lock();
    if (serialFailure && mRequest < Request::SerialFailure) mRequest = Request::SerialFailure;
    switch (mRequest) {
      case Request::ConnectionLost:
        FlushResponses();
        mRequest = Request::None;
        mBeaconSeen = false;
        if (mState.load() >= AntfsState::Connected) {
          ResetHostState();
          mState = AntfsState::Open;
          mResponses.Post(antfs::kConnectionLost);
        }
        break;
      case Request::SerialFailure:
        FlushResponses();
        lock.unlock();
        HandleSerialError();
        lock.lock();
        mResponses.Post(antfs::kSerialFailure);
        break;
      case Request::ReopenAfterSerialFailure:
        FlushResponses();
        ResetHostState();
        mState = AntfsState::Open;
        mRequest = Request::Open;
        break;
      default:
        // A request posted while this one ran (a device notification) is kept.
        if (mRequest == request && !(mState.load() == AntfsState::Searching && request == Request::Search))
          mRequest = Request::None;
        // The outcome is told once the request is off the books, so the caller can post the next.
        FlushResponses();
        break;
    }
  }
  mRequest = Request::None;
}

void ANTFSHostChannel::RunRequest(Request request, bool& serialFailure) {
  auto setState = [this](AntfsState state) { mState = state; };
  auto disconnectSetsOpen = [&] {
    const Step result = AttemptDisconnect();
    if (result == kSerial) serialFailure = true;
    if (result == kPass) setState(AntfsState::Open);
    return result;
  };
  switch (request) {
    case Request::Open: {
      std::lock_guard lock(mMain);
      ResetHostState();
      mState = AntfsState::Open;
      Respond(antfs::kOpenPass);
      return;
    }
    case Request::RequestSession: {
      setState(AntfsState::RequestingSession);
      Step result = AttemptRequestSession();
      if (result == kPass) {
        result = AttemptConnect();
        if (result == kPass) {
          setState(AntfsState::Connected);
          Respond(antfs::kConnectPass);
          return;
        }
      }
      if (result == kSerial) {
        serialFailure = true;
        return;
      }
      setState(AntfsState::Open);
      if (result != kCancelled) Respond(antfs::kRequestSessionFail);
      return;
    }
    case Request::Search: {
      setState(AntfsState::Searching);
      Step result = AttemptSearch();
      if (result == kSerial) {
        serialFailure = true;
        return;
      }
      if (result == kCancelled) {
        disconnectSetsOpen();
        return;
      }
      if (result != kPass) return;  // the search starts again
      result = AttemptConnect();
      if (result == kSerial) {
        serialFailure = true;
        return;
      }
      if (result != kPass) return;
      uint8_t answer[255];
      uint8_t answerSize = sizeof answer;
      result = AttemptAuthenticate(antfs::kAuthSerialNumber, nullptr, 0, answer, &answerSize, mConfig.ulAuthTimeout);
      if (result == kPass || result == kOther) {
        bool matched = false;
        {
          std::lock_guard lock(mMain);
          if (mReceived >= 8) mFound.ulDeviceID = le32(mInline.data() + 4);
          const uint8_t length = std::min<uint8_t>(answerSize, static_cast<uint8_t>(mFoundString.size()));
          std::memcpy(mFoundString.data(), answer, length);
          mFoundStringSize = length;
          matched = IsDeviceMatched(mFound, false);
        }
        if (matched) {
          setState(AntfsState::Connected);
          Respond(antfs::kConnectPass);
          return;
        }
        disconnectSetsOpen();
        return;
      }
      if (result == kCancelled) {
        disconnectSetsOpen();
        return;
      }
      // Failed, rejected or the link broke: back to searching.
      const Step disconnected = AttemptDisconnect();
      if (disconnected == kSerial) serialFailure = true;
      if (disconnected == kPass) setState(AntfsState::Searching);
      return;
    }
    case Request::Authenticate: {
      setState(AntfsState::Authenticating);
      uint8_t* response;
      uint8_t* responseSize;
      std::vector<uint8_t> string;
      uint8_t type;
      uint32_t timeout;
      {
        std::lock_guard lock(mMain);
        response = mAuthResponse;
        responseSize = mAuthResponseSize;
        string = mAuthString;
        type = mAuthType;
        timeout = mAuthTimeout;
      }
      const Step result = AttemptAuthenticate(type, string.empty() ? nullptr : string.data(),
                                              static_cast<uint8_t>(string.size()), response, responseSize, timeout);
      {
        std::lock_guard lock(mMain);
        mAuthResponse = nullptr;
        mAuthResponseSize = nullptr;
      }
      switch (result) {
        case kPass:
          setState(AntfsState::Transport);
          Respond(antfs::kAuthenticatePass);
          return;
        case kRejected:
          setState(AntfsState::Connected);
          Respond(antfs::kAuthenticateReject);
          return;
        case kFail:
          AddStale(50);
          setState(AntfsState::Connected);
          Respond(antfs::kAuthenticateFail);
          return;
        case kCancelled:
          setState(AntfsState::Connected);
          Respond(antfs::kAuthenticateFail);
          return;
        case kSerial:
          serialFailure = true;
          Respond(antfs::kAuthenticateFail);
          return;
        default:
          setState(AntfsState::Connected);
          Respond(antfs::kAuthenticateNA);
          return;
      }
    }
    case Request::Disconnect: {
      setState(AntfsState::Disconnecting);
      const Step result = AttemptDisconnect();
      if (result == kSerial) {
        serialFailure = true;
        return;
      }
      if (result == kPass) {
        std::lock_guard lock(mMain);
        ResetHostState();
        mState = AntfsState::Open;
        mRequest = Request::Disconnect;  // cleared by the thread after this step
        Respond(antfs::kDisconnectPass);
      }
      return;
    }
    case Request::SwitchFrequency: {
      const Step result = AttemptSwitchFrequency();
      if (result == kSerial) serialFailure = true;
      if (result == kFail) {
        const Step disconnected = disconnectSetsOpen();
        if (disconnected == kPass) Respond(antfs::kConnectionLost);
      }
      return;
    }
    case Request::Download: {
      setState(AntfsState::Downloading);
      const Step result = AttemptDownload();
      switch (result) {
        case kPass:
          setState(AntfsState::Transport);
          Respond(antfs::kDownloadPass);
          return;
        case kRejected: {
          setState(AntfsState::Transport);
          static constexpr uint32_t byReason[] = {antfs::kDownloadReject,          antfs::kDownloadInvalidIndex,
                                                  antfs::kDownloadFileNotReadable, antfs::kDownloadNotReady,
                                                  antfs::kDownloadReject,          antfs::kDownloadCrcRejected};
          Respond(mRejectReason <= 5 ? byReason[mRejectReason] : antfs::kDownloadReject);
          return;
        }
        case kFail:
          AddStale(25);
          disconnectSetsOpen();
          Respond(antfs::kDownloadFail);
          return;
        case kSerial:
          serialFailure = true;
          Respond(antfs::kDownloadFail);
          return;
        default:
          setState(AntfsState::Transport);
          Respond(antfs::kDownloadFail);
          return;
      }
    }
    case Request::Upload: {
      setState(AntfsState::Uploading);
      const Step result = AttemptUpload();
      switch (result) {
        case kPass:
          setState(AntfsState::Transport);
          Respond(antfs::kUploadPass);
          return;
        case kRejected:
          setState(AntfsState::Transport);
          Respond(mRejectReason == 1   ? antfs::kUploadInvalidIndex
                  : mRejectReason == 2 ? antfs::kUploadFileNotWritable
                  : mRejectReason == 3 ? antfs::kUploadInsufficientSpace
                                       : antfs::kUploadReject);
          return;
        case kFail:
          AddStale(25);
          disconnectSetsOpen();
          Respond(antfs::kUploadFail);
          return;
        case kSerial:
          serialFailure = true;
          Respond(antfs::kUploadFail);
          return;
        default:
          setState(AntfsState::Transport);
          Respond(antfs::kUploadFail);
          return;
      }
    }
    case Request::ManualTransfer: {
      setState(AntfsState::SendingPipe);
      const Step result = AttemptManualTransfer();
      switch (result) {
        case kPass:
          setState(AntfsState::Transport);
          Respond(antfs::kManualTransferPass);
          return;
        case kRejected:
          AddStale(1);
          setState(AntfsState::Transport);
          Respond(antfs::kManualTransferReject);
          return;
        case kFail:
          AddStale(25);
          if (disconnectSetsOpen() == kPass) Respond(antfs::kManualTransferFail);
          return;
        case kSerial: serialFailure = true; return;
        default: setState(AntfsState::Transport); return;
      }
    }
    case Request::Erase: {
      setState(AntfsState::Erasing);
      const Step result = AttemptErase();
      if (result == kPass) {
        setState(AntfsState::Transport);
        Respond(antfs::kErasePass);
        return;
      }
      if (result == kFail) AddStale(25);
      if (result == kSerial) serialFailure = true;
      else setState(AntfsState::Transport);
      Respond(antfs::kEraseFail);
      return;
    }
    default: return;
  }
}

void ANTFSHostChannel::Respond(uint32_t response) { mOutcomes.push_back(response); }

void ANTFSHostChannel::FlushResponses() {
  for (uint32_t response : mOutcomes) mResponses.Post(response);
  mOutcomes.clear();
}

void ANTFSHostChannel::HandleSerialError() {
  mFramer->CloseChannel(mChannel, kCloseMs);
  mFramer->UnAssignChannel(mChannel, kCommandMs);
  uint8_t status = 0;
  mFramer->GetChannelStatus(mChannel, &status, kCommandMs);
  std::lock_guard lock(mMain);
  mRequest = Request::ReopenAfterSerialFailure;
}

void ANTFSHostChannel::ProcessDeviceNotification(AntDeviceNotification /*notification*/) {
  if (mState.load() <= AntfsState::Open) return;
  mCancel.load()->store(1);
  std::lock_guard lock(mMain);
  mRequest = Request::Open;
  mEventCond.notify_all();
  mRequestCond.notify_all();
}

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
    if (state == kStatusSearching || state == kStatusTracking) mFramer->CloseChannel(mChannel, kCloseMs);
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
      if (!keySet || !mFramer->AssignChannel(mChannel, 0, network, kCommandMs) ||
          !mFramer->SetChannelPeriod(mChannel, period, kCommandMs) ||
          !mFramer->SetChannelSearchTimeout(mChannel, kSearchTimeoutNone, kCommandMs) ||
          !mFramer->SetChannelRFFrequency(mChannel, searchFrequency, kCommandMs) ||
          !mFramer->SetSearchWaveform(mChannel, waveform, kCommandMs))
        return kSerial;
      std::lock_guard lock(mMain);
      mAckDataError = false;
    }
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
      if (!mFramer->CloseChannel(mChannel, kCloseMs) || !mFramer->UnAssignChannel(mChannel, kCommandMs)) return kSerial;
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

// ---- receiving ----------------------------------------------------------------------------

void ANTFSHostChannel::ProcessMessage(const ANT_MESSAGE& message, uint16_t size) {
  if (size >= kAntNoMessage || !GetEnabled()) return;
  const uint8_t id = message.ucMessageID;
  const uint8_t* data = message.aucData;
  const uint8_t channel = data[0] & kChannelMask;
  if (id == kStartup) return;
  if (id == kChannelResponse && data[1] != 0x01) {
    if (channel == mChannel && data[1] == kAcknowledgedData && data[2] == 0x1F) {
      std::lock_guard lock(mMain);
      mAckDataError = true;
    }
    return;
  }
  if (channel != mChannel) return;
  switch (id) {
    case kBroadcastData:
    case kAcknowledgedData:
      if (size >= 9) HandleBeacon(data + 1);
      return;
    case kBurstData:
      if (size >= 9) HandleBurstPacket(data[0], data + 1);
      return;
    case kChannelResponse: ChannelEvent(data[2]); return;
    default: return;
  }
}

void ANTFSHostChannel::ChannelEvent(uint8_t event) {
  const AntfsState state = mState.load();
  switch (event) {
    case kEventRxSearchTimeout:
      if (state == AntfsState::Searching) {
        mFramer->OpenChannel(mChannel, 0);
      } else if (state == AntfsState::Downloading || state == AntfsState::Uploading ||
                 state == AntfsState::SendingPipe || state == AntfsState::ReceivingPipe) {
        mFramer->OpenChannel(mChannel, 0);
        std::lock_guard lock(mMain);
        mStop = true;
        SignalEvent();
      } else if (state >= AntfsState::Connected) {
        std::lock_guard lock(mMain);
        if (mRequest < Request::ConnectionLost) {
          mRequest = Request::ConnectionLost;
          mRequestCond.notify_all();
        }
        SignalEvent();
      }
      return;
    case kEventTransferRxFailed: {
      std::lock_guard lock(mMain);
      mStop = true;
      mBurstInProgress = false;
      mLastPacket = false;
      SignalEvent();
      return;
    }
    case kEventRxFailGoToSearch:
      if (state == AntfsState::Searching) {
        std::lock_guard lock(mMain);
        mBeaconSeen = true;
        mBeaconValid = false;
        SignalEvent();
      }
      return;
    default: return;
  }
}

void ANTFSHostChannel::HandleBeacon(const uint8_t* p) {
  bool closeChannel = false;
  {
    std::lock_guard lock(mMain);
    bool valid = true;
    if (p[0] != antfs::kBeaconByte) {
      mBeaconSeen = true;
      mBeaconValid = false;
      mBurstInProgress = false;
      SignalEvent();
      return;
    }
    if (!mBeaconSeen) {
      switch (p[1] & 0x07) {
        case 5:
        case 6: valid = false; break;
        default: break;
      }
      mFound.ucAuthenticationType = p[3];
      if (p[2] < 4 && (p[2] & 0x0F) != antfs::kBeaconAuth) {
        mBeaconDeviceType = le16(p + 4);
        mBeaconManufacturer = le16(p + 6);
        mFound.usDeviceType = mBeaconDeviceType;
        mFound.usManufacturerID = mBeaconManufacturer;
      }
      mFound.ucStatusByte1 = p[1];
      mFound.ucStatusByte2 = p[2];
    }
    const uint8_t beaconState = p[2] & 0x0F;
    if (beaconState >= 4) valid = false;
    const bool ours =
        le32(p + 4) == mHostSerial.load() || (le16(p + 4) == mBeaconDeviceType && le16(p + 6) == mBeaconManufacturer);
    if (!ours) valid = false;
    const AntfsState state = mState.load();
    const bool fits =
        !(beaconState == antfs::kBeaconLink && state >= AntfsState::Connected) &&
        !((beaconState == antfs::kBeaconLink || beaconState == antfs::kBeaconAuth) && state >= AntfsState::Transport);
    if (valid && fits) {
      mMissedBeacons = 2;
      mDeviceState = beaconState;
      if (beaconState == antfs::kBeaconTransport) {
        ++mTransportBeacons;
        mFound.ucStatusByte1 = p[1];
      }
      if (beaconState == antfs::kBeaconAuth) mHostSerialSeen = le32(p + 4);
    } else if (valid && !fits) {
      if (mMissedBeacons > 0) --mMissedBeacons;
      if (mMissedBeacons == 0) {
        valid = false;
        closeChannel = true;
        mMissedBeacons = 2;
        if (mRequest < Request::ConnectionLost) {
          mRequest = Request::ConnectionLost;
          mRequestCond.notify_all();
        }
      }
    }
    mBeaconSeen = true;
    mBeaconValid = valid;
    mBurstInProgress = false;
    SignalEvent();
  }
  if (closeChannel) mFramer->CloseChannel(mChannel, 0);
}
