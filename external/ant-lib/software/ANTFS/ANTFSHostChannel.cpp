// The host channel: its life, configuration, the requests the host posts and the thread that
// carries them out (the search list, the sessions, the received messages and the transfers are
// in ANTFSHostSearchList.cpp, ANTFSHostSession.cpp, ANTFSHostReceive.cpp and
// ANTFSHostTransfers.cpp).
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

bool ANTFSHostChannel::OpenPending() const {
  std::lock_guard lock(mMain);
  return mRequest == Request::Open;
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
