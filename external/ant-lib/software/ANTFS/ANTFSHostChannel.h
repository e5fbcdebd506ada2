#pragma once
// The host side of ANT-FS on one ANT channel. Requests return at once (1 accepted, 2 another
// request pending, 0 not allowed now); the channel's thread carries them out over the framer and
// posts a numbered response. Received messages of the channel come from the ANT device's receive
// loop and become beacon, event and burst state that the thread waits on.

#include "software/ANTFS/ANTFSHostInterface.h"
#include "software/ANTFS/AntfsTypes.h"
#include "software/serial/device_management/QRVANTMessageProcessor.h"
#include "software/serial/device_management/QRVFramerANT.h"
#include "software/system/QRVSystem.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ANTFSHostChannel : public ANTFSHostInterface, public QRVANTMessageProcessor {
 public:
  explicit ANTFSHostChannel(QRVClock& clock = QRVClock::Monotonic());
  ~ANTFSHostChannel() override;

  // Message processor side.
  bool Init(QRVFramerANT* framer, uint8_t channel) override;
  void Close() override;
  void ProcessMessage(const ANT_MESSAGE& message, uint16_t size) override;
  void ProcessDeviceNotification(AntDeviceNotification notification) override;
  bool GetEnabled() override { return mState.load() > AntfsState::Open; }

  bool ReInitDevice();

  // Configuration.
  uint8_t GetVersion(uint8_t* buffer, uint8_t size) const;
  ANTFS_CONFIG_PARAMETERS GetCurrentConfig() const;
  void SetCurrentConfig(const ANTFS_CONFIG_PARAMETERS& config);
  void SetChannelID(uint8_t deviceType, uint8_t transmissionType);
  void SetChannelPeriod(uint16_t period);
  void SetNetworkKey(uint8_t network, const uint8_t* key);
  void SetProximitySearch(uint8_t threshold);
  void SetSearchWaveform(uint16_t waveform);
  void EnableTxTypeFiltering(bool enable);
  void SetSerialNumber(uint32_t serial);
  bool EnablePing(bool enable) override;

  AntfsState GetStatus() const override { return mState.load(); }
  uint32_t WaitForResponse(uint32_t ms) override { return mResponses.Wait(ms); }
  void Cancel() override;
  uint8_t GetConnectedDeviceBeaconAntfsState();
  // Whether the channel's open request (a new stick, a reopen) waits for its thread still: until
  // then the channel refuses a request as pending.
  bool OpenPending() const;

  // Requests.
  uint8_t SearchForDevice(uint8_t searchFrequency, uint8_t transportFrequency, uint16_t deviceNumber,
                          bool useRequestPage) override;
  uint8_t RequestSession(uint8_t searchFrequency, uint8_t transportFrequency);
  uint8_t Authenticate(uint8_t type, const uint8_t* string, uint8_t length, uint8_t* response, uint8_t* responseSize,
                       uint32_t timeoutMs) override;
  uint8_t Disconnect(uint16_t blackoutSeconds, uint8_t type, uint8_t timeDuration, uint8_t appDuration) override;
  uint8_t SwitchFrequency(uint8_t transportFrequency, uint8_t periodCode);
  uint8_t Download(uint16_t fileIndex, uint32_t dataOffset, uint32_t maxDataSize, uint32_t maxBlockSize) override;
  uint8_t Upload(uint16_t fileIndex, uint32_t dataOffset, uint32_t size, const uint8_t* data, bool forceOffset,
                 uint32_t maxBlockSize) override;
  uint8_t ManualTransfer(uint16_t fileIndex, uint32_t dataOffset, uint32_t size, const uint8_t* data) override;
  uint8_t EraseData(uint16_t fileIndex) override;

  // Found device (state 5 or more).
  bool GetFoundDeviceParameters(ANTFS_DEVICE_PARAMETERS* parameters, uint8_t* buffer, uint8_t* capacity) override;
  bool GetFoundDeviceChannelID(uint16_t* deviceNumber, uint8_t* deviceType, uint8_t* transmissionType);

  // Transfers' results.
  bool GetDownloadStatus(uint32_t* done, uint32_t* total) override;
  bool GetUploadStatus(uint32_t* done, uint32_t* total) override;
  bool GetTransferData(uint32_t* size, uint8_t* buffer) override;
  bool RecoverTransferData(uint32_t* size, uint8_t* buffer) override;

  // Search list and blackout list.
  uint16_t AddSearchDevice(const ANTFS_DEVICE_PARAMETERS& mask, const ANTFS_DEVICE_PARAMETERS& parameters) override;
  void RemoveSearchDevice(uint16_t handle) override;
  void ClearSearchDeviceList() override;
  bool Blackout(uint32_t deviceId, uint16_t manufacturerId, uint16_t deviceType, uint16_t seconds) override;
  bool RemoveBlackout(uint32_t deviceId, uint16_t manufacturerId, uint16_t deviceType) override;
  void ClearBlackoutList() override;
  bool IsBlackedOut(uint16_t deviceNumber, uint16_t manufacturerId, uint16_t deviceType);
  bool IsDeviceMatched(const ANTFS_DEVICE_PARAMETERS& device, bool ignoreDeviceIdHigh);

  // The frequency table (tests look at it).
  std::array<uint8_t, 16> TransportFrequencies() const;

 private:
  friend struct AntfsChannelFuzzProbe;  // the fuzz target drives the burst reassembly directly
  enum class Request : uint32_t {
    None = 0,
    Open = 1,
    RequestSession = 2,
    Search = 3,
    Authenticate = 8,
    Disconnect = 10,
    SwitchFrequency = 11,
    Download = 12,
    Upload = 13,
    ManualTransfer = 14,
    Erase = 15,
    ConnectionLost = 16,
    SerialFailure = 17,
    ReopenAfterSerialFailure = 18,
  };
  // Outcome of one attempt step.
  enum Step : int { kFail = 0, kPass = 1, kCancelled = 2, kRejected = 3, kOther = 4, kSerial = 5 };

  struct SearchEntry {
    uint16_t handle;
    ANTFS_DEVICE_PARAMETERS parameters;
    ANTFS_DEVICE_PARAMETERS mask;
  };
  struct BlackoutEntry {
    uint16_t deviceNumber, manufacturerId, deviceType, seconds;
  };

  uint8_t PostRequest(Request request, std::initializer_list<AntfsState> allowed, const std::function<void()>& store);
  void ThreadLoop();
  void RunRequest(Request request, bool& serialFailure);
  // Responses of the step that ran are posted after the thread has settled the request.
  void Respond(uint32_t response);
  void FlushResponses();
  void ResetHostState();
  void PopulateTransportFreqTable();
  uint8_t ChooseTransportFrequency();
  void AddStale(uint32_t amount);
  void BlackoutTick();

  // Waits for a channel event; false when the wait timed out. Sets `cancelled` on a cancel.
  bool WaitForEvent(uint32_t ms, bool& cancelled);
  bool Cancelled() const { return mCancel.load()->load() == 1; }
  Step SendAck(const uint8_t* payload, uint32_t ms, int attempts);
  // Closes the channel and waits until its closed event has come through the received
  // messages: the stick's messages of the channel's last opening, queued before that event, have
  // all been handled then, and none is taken for one of the next opening. False when the stick
  // did not close it.
  bool CloseChannelAndSettle();

  Step AttemptRequestSession();
  Step AttemptSearch();
  Step AttemptConnect();
  Step AttemptAuthenticate(uint8_t type, const uint8_t* string, uint8_t length, uint8_t* response,
                           uint8_t* responseSize, uint32_t timeoutMs);
  Step AttemptDisconnect();
  Step AttemptSwitchFrequency();
  void Ping();
  Step AttemptDownload();
  Step AttemptUpload();
  Step AttemptUploadOnce();
  Step AttemptManualTransfer();
  Step AttemptErase();
  void HandleSerialError();

  // Receive side (the ANT device's receive thread).
  void ChannelEvent(uint8_t event);
  void HandleBeacon(const uint8_t* payload);
  void HandleBurstPacket(uint8_t channelByte, const uint8_t* payload);
  void SignalEvent();
  void DropAllocated();
  uint32_t HeaderSize() const { return mHeader16 ? 16 : 8; }
  std::pair<uint8_t*, size_t> TransferBuffer();

  QRVClock& mClock;
  QRVFramerANT* mFramer = nullptr;
  std::atomic<uint8_t> mOwnCancel{0};
  std::atomic<std::atomic<uint8_t>*> mCancel{&mOwnCancel};

  // Configuration.
  ANTFS_CONFIG_PARAMETERS mConfig;
  uint8_t mNetwork = 0;
  std::array<uint8_t, 8> mNetworkKey{};
  uint8_t mChannelDeviceType = 1;
  uint8_t mChannelTransmissionType = 5;
  uint16_t mChannelPeriod = 4096;
  uint8_t mProximity = 0;
  uint16_t mSearchWaveform = 86;
  bool mTxTypeFiltering = false;
  std::atomic<uint32_t> mHostSerial{1};
  std::atomic<bool> mPing{false};

  // Control.
  mutable std::mutex mMain;
  std::condition_variable mRequestCond;
  std::condition_variable mEventCond;
  QRVResponseQueue mResponses;
  QRVWorker mThread;
  std::atomic<AntfsState> mState{AntfsState::Closed};
  Request mRequest = Request::None;
  bool mAckDataError = false;
  std::unique_ptr<QRVTimer> mTimer;
  std::vector<uint32_t> mOutcomes;  // the channel thread's own

  // Request parameters.
  uint8_t mSearchFrequency = 50;
  uint8_t mRequestedTransportFrequency = 255;
  uint8_t mRequestedPeriodCode = 4;
  uint16_t mSearchDeviceNumber = 0;
  bool mUseRequestPage = false;
  bool mFirstSearchRound = true;
  uint8_t mAuthType = 0;
  std::vector<uint8_t> mAuthString;
  uint8_t* mAuthResponse = nullptr;
  uint8_t* mAuthResponseSize = nullptr;
  uint32_t mAuthTimeout = 5'000;
  uint8_t mDisconnectType = 0, mDisconnectTime = 0, mDisconnectAppTime = 0;

  // Session (guarded by mMain).
  ANTFS_DEVICE_PARAMETERS mFound;
  uint16_t mFoundDeviceNumber = 0;
  uint8_t mFoundDeviceType = 0, mFoundTransmissionType = 0;
  std::array<uint8_t, 255> mFoundString{};
  uint8_t mFoundStringSize = 0;
  uint8_t mDeviceState = antfs::kBeaconUnknown;
  bool mBeaconSeen = false, mBeaconValid = false, mNewEvent = false;
  uint16_t mBeaconDeviceType = 0, mBeaconManufacturer = 0;
  uint32_t mHostSerialSeen = 0;
  uint8_t mMissedBeacons = 2;
  // Transport beacons since the device had the command-pipe request; counted only once the end of
  // the request's burst has come through the receive thread (mCountTransportBeacons).
  uint32_t mTransportBeacons = 0;
  bool mCountTransportBeacons = false;
  uint64_t mClosedEvents = 0;  // channel-closed events handled

  // Frequency hopping.
  std::array<uint8_t, 16> mFrequencies{};
  uint32_t mStale = 0;
  uint32_t mFrequencyIndex = 0;
  uint8_t mTransportFrequency = 0;

  // Lists.
  std::vector<SearchEntry> mSearchList;
  std::mutex mBlackoutMutex;
  std::vector<BlackoutEntry> mBlackouts;

  // Transfers (guarded by mMain).
  static constexpr size_t kInlineBufferSize = 65'551;
  // How long a command to the ANT stick and the closing of the channel are waited for.
  static constexpr uint32_t kCommandMs = 1'000;
  static constexpr uint32_t kCloseMs = 2'100;
  uint32_t mReceived = 0;
  uint32_t mPacketCounter = 0;
  std::atomic<uint32_t> mSentCount{0};  // the framer counts it up while sending
  bool mStop = false, mBurstInProgress = false, mLastPacket = false, mTransferComplete = false;
  uint32_t mDataLength = 0, mRemaining = 0;
  uint32_t mBlockLimit = 0xFFFFFFFF;
  uint16_t mFileIndex = 0;
  uint32_t mDataOffset = 0, mSize = 0, mMaxDataSize = 0;
  bool mHeader16 = false, mForceOffset = false;
  const uint8_t* mUploadData = nullptr;
  uint8_t mRejectReason = 0;
  std::vector<uint8_t> mInline;     // responses that fit in 64 KiB and the start of downloads
  std::vector<uint8_t> mAllocated;  // downloads, short downloads and command-pipe answers
  bool mUsingAllocated = false;
  std::vector<uint8_t> mPipeSend;
};
