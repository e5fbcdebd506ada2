#pragma once
// The ANT message framer: frames messages for the stick, reassembles received frames into a
// queue, matches them against pending waits, and runs the acknowledged and burst transfers.

#include "software/serial/QRVSerial.h"
#include "software/serial/device_management/AntMessage.h"
#include "usb-io/QRVClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QRVFramerANT;

// Results of the transfer engines.
enum class AntTransferResult : uint8_t { Failed = 0, Passed = 1, TimedOut = 2, Cancelled = 3, InvalidParameter = 4 };

// Error kinds that `GetMessage` reports in the id byte with size 0xFFFF.
enum class AntFramerError : uint8_t { None = 0, QueueOverflow = 1, Transport = 2, TooLong = 3, WaitFailed = 255 };

inline constexpr uint16_t kAntNoMessage = 0xFFFE;
inline constexpr uint16_t kAntFramerErrorSize = 0xFFFF;

// One pending wait for a received message.
class ANTMessageResponse {
 public:
  ANTMessageResponse() = default;
  ~ANTMessageResponse() { Remove(); }
  ANTMessageResponse(const ANTMessageResponse&) = delete;
  ANTMessageResponse& operator=(const ANTMessageResponse&) = delete;

  bool Attach(uint8_t id, const uint8_t* match, uint8_t matchCount, QRVFramerANT* framer,
              std::condition_variable* sharedCond = nullptr);
  bool WaitForResponse(uint32_t ms);
  void Remove();

  // Read under the framer's response-list lock, or after the wait has ended.
  bool ready = false;
  uint8_t size = 0;
  uint8_t data[kAntMaxDataSize] = {};

 private:
  friend class QRVFramerANT;
  QRVFramerANT* mFramer = nullptr;
  uint8_t mId = 0;
  uint8_t mMatchCount = 0;
  std::condition_variable mOwnCond;
  std::condition_variable* mCond = &mOwnCond;
};

class QRVFramer : public QRVSerialCallback {
 public:
  explicit QRVFramer(QRVSerial* serial) : mSerial(serial) {}
  virtual bool WriteMessage(const ANT_MESSAGE& message, uint16_t size) = 0;
  virtual uint16_t WaitForMessage(uint32_t ms) = 0;
  virtual uint16_t GetMessage(ANT_MESSAGE& message, uint16_t maxSize = 0) = 0;

 protected:
  QRVSerial* mSerial = nullptr;
};

class QRVFramerANT : public QRVFramer {
 public:
  explicit QRVFramerANT(QRVSerial* serial = nullptr, QRVClock& clock = QRVClock::Monotonic());
  ~QRVFramerANT() override;

  bool Init(QRVSerial* serial);
  void SetCancelParameter(std::atomic<uint8_t>* cancel) { mCancel.store(cancel); }
  std::atomic<uint8_t>* GetCancelParameter() const { return mCancel.load(); }
  void SetSplitAdvBursts(bool split) { mSplitAdvancedBursts = split; }
  QRVClock& Clock() const { return mClock; }

  // Serial callbacks (the serial port's receive thread).
  void ProcessByte(uint8_t byte) override;
  void Error(uint8_t code) override;

  bool WriteMessage(const ANT_MESSAGE& message, uint16_t size) override;
  uint16_t WaitForMessage(uint32_t ms) override;
  uint16_t GetMessage(ANT_MESSAGE& message, uint16_t maxSize = 0) override;
  uint16_t GetMessageSize();
  // Ends the waits of WaitForMessage in progress, e.g. for a receive loop that is told to stop.
  void InterruptWait();
  static uint8_t GetChannelNumber(const ANT_MESSAGE& message);

  // Commands and requests. A response time of 0 sends without waiting.
  bool SendCommand(const ANT_MESSAGE& message, uint16_t size, uint32_t responseMs);
  bool SendRequest(uint8_t requestedId, uint8_t channel, ANT_MESSAGE_ITEM* item, uint32_t responseMs);
  bool RequestMessage(uint8_t channel, uint8_t id);
  bool CloseChannel(uint8_t channel, uint32_t responseMs);
  bool ResetSystem(uint32_t responseMs);
  bool GetCapabilities(uint8_t* capabilities, uint32_t responseMs);
  bool GetChannelID(uint8_t channel, uint16_t* deviceNumber, uint8_t* deviceType, uint8_t* transmissionType,
                    uint32_t responseMs);
  bool GetChannelStatus(uint8_t channel, uint8_t* status, uint32_t responseMs);

  bool UnAssignChannel(uint8_t channel, uint32_t responseMs);
  bool AssignChannel(uint8_t channel, uint8_t channelType, uint8_t network, uint32_t responseMs);
  bool SetChannelPeriod(uint8_t channel, uint16_t period, uint32_t responseMs);
  bool SetChannelSearchTimeout(uint8_t channel, uint8_t timeout, uint32_t responseMs);
  bool SetChannelRFFrequency(uint8_t channel, uint8_t frequency, uint32_t responseMs);
  bool SetNetworkKey(uint8_t network, const uint8_t* key, uint32_t responseMs);
  bool SetAllChannelsTransmitPower(uint8_t power, uint32_t responseMs);
  bool SetSearchWaveform(uint8_t channel, uint16_t waveform, uint32_t responseMs);
  bool OpenChannel(uint8_t channel, uint32_t responseMs);
  bool SetChannelID(uint8_t channel, uint16_t deviceNumber, uint8_t deviceType, uint8_t transmissionType,
                    uint32_t responseMs);
  bool SetChannelTransmitPower(uint8_t channel, uint8_t power, uint32_t responseMs);
  bool SetLowPriorityChannelSearchTimeout(uint8_t channel, uint8_t timeout, uint32_t responseMs);
  bool RxExtMesgsEnable(uint8_t enable, uint32_t responseMs);
  bool SetLibConfig(uint8_t config, uint32_t responseMs);
  bool SetProximitySearch(uint8_t channel, uint8_t threshold, uint32_t responseMs);
  bool SetCWTestMode(uint8_t power, uint8_t frequency, uint32_t responseMs);
  bool InitCWTestMode(uint32_t responseMs);
  bool AddChannelID(uint8_t channel, uint16_t deviceNumber, uint8_t deviceType, uint8_t transmissionType,
                    uint8_t listIndex, uint32_t responseMs);
  bool ConfigList(uint8_t channel, uint8_t listSize, uint8_t exclude, uint32_t responseMs);
  bool OpenRxScanMode(uint32_t responseMs);
  bool SetSerialNumChannelId(uint8_t channel, uint8_t deviceType, uint8_t transmissionType, uint32_t responseMs);
  bool EnableLED(uint8_t enable, uint32_t responseMs);
  bool CrystalEnable(uint32_t responseMs);
  bool ConfigFrequencyAgility(uint8_t channel, uint8_t first, uint8_t second, uint8_t third, uint32_t responseMs);
  bool SetChannelSearchPriority(uint8_t channel, uint8_t priority, uint32_t responseMs);
  bool ConfigHighDutySearch(uint8_t enable, uint8_t suppressionCycles, uint32_t responseMs);
  bool ConfigAdvancedBurst(bool enable, uint8_t maxPacketLength, uint32_t requiredFeatures, uint32_t optionalFeatures,
                           uint32_t responseMs);
  bool ConfigEventFilter(uint16_t filter, uint32_t responseMs);
  bool ConfigUserNVM(uint16_t address, const uint8_t* data, uint8_t size, uint32_t responseMs);
  bool SetRSSISearchThreshold(uint8_t channel, uint8_t threshold, uint32_t responseMs);
  bool SleepMessage(uint32_t responseMs);
  bool UnlockInterface(uint32_t responseMs);
  // The channel type as a list of bytes: the first is the type, the rest extended assignment.
  bool AssignChannelExt(uint8_t channel, const uint8_t* types, uint8_t count, uint8_t network, uint32_t responseMs);
  bool AddCryptoID(uint8_t channel, const uint8_t* cryptoId4, uint8_t listIndex, uint32_t responseMs);
  bool ConfigCryptoList(uint8_t channel, uint8_t listSize, uint8_t exclude, uint32_t responseMs) {
    return ConfigList(channel, listSize, exclude, responseMs);
  }
  bool SetAGCConfig(uint8_t first, uint8_t second, uint32_t responseMs);
  bool ConfigEventBuffer(uint8_t config, uint16_t size, uint16_t time, uint32_t responseMs);
  bool ConfigAdvancedBurst_ext(bool enable, uint8_t maxPacketLength, uint32_t requiredFeatures,
                               uint32_t optionalFeatures, uint16_t stallCount, uint8_t retryCountExtension,
                               uint32_t responseMs);
  bool ConfigSelectiveDataUpdate(uint8_t channel, uint8_t selectedData, uint32_t responseMs);
  bool SetSelectiveDataUpdateMask(uint8_t maskNumber, const uint8_t* mask8, uint32_t responseMs);
  bool FITAdjustPairingSettings(uint8_t searchLevel, uint8_t pairLevel, uint8_t trackLevel, uint32_t responseMs);
  bool FITSetFEState(uint8_t state, uint32_t responseMs);
  // String 0 is the language id and goes as given; the others end in a 0 byte (see the source).
  bool SetUSBDescriptorString(uint8_t stringNumber, const uint8_t* string, uint8_t length, uint32_t responseMs);

  // Scripts kept in the stick's flash.
  bool ScriptWrite(const uint8_t* script, uint8_t size, uint32_t responseMs);
  bool ScriptClear(uint32_t responseMs) { return ScriptCommand(0, 0, responseMs); }
  bool ScriptDump(uint32_t responseMs) { return ScriptCommand(1, 0, responseMs); }
  bool ScriptSetDefaultSector(uint8_t sector, uint32_t responseMs) { return ScriptCommand(2, sector, responseMs); }
  bool ScriptEndSector(uint32_t responseMs) { return ScriptCommand(3, 0, responseMs); }
  bool ScriptLock(uint32_t responseMs) { return ScriptCommand(5, 0, responseMs); }
  bool RunScript(uint8_t page, uint32_t responseMs);

  // Encryption: volatile keys, the stick's id, user information and random seed, keys kept in NVM.
  bool EncryptedChannelEnable(uint8_t channel, uint8_t mode, uint8_t volatileKeyIndex, uint8_t decimationRate,
                              uint32_t responseMs);
  bool SetCryptoKey(uint8_t volatileKeyIndex, const uint8_t* key16, uint32_t responseMs);
  bool SetCryptoID(const uint8_t* id4, uint32_t responseMs) { return SetCryptoInfo(0, id4, responseMs); }
  bool SetCryptoUserInfo(const uint8_t* info19, uint32_t responseMs) { return SetCryptoInfo(1, info19, responseMs); }
  bool SetCryptoRNGSeed(const uint8_t* seed16, uint32_t responseMs) { return SetCryptoInfo(2, seed16, responseMs); }
  // 1 user information (19 bytes), 2 random seed (16 bytes), anything else the id (4 bytes).
  bool SetCryptoInfo(uint8_t type, const uint8_t* data, uint32_t responseMs);
  bool LoadCryptoKeyNVMOp(uint8_t nvmKeyIndex, uint8_t volatileKeyIndex, uint32_t responseMs);
  bool StoreCryptoKeyNVMOp(uint8_t nvmKeyIndex, const uint8_t* key16, uint32_t responseMs);
  // Operation 1 stores `data` (the key); any other loads into the volatile index in data[0].
  bool CryptoKeyNVMOp(uint8_t operation, uint8_t nvmKeyIndex, const uint8_t* data, uint32_t responseMs);

  // A request for a block of the stick's user NVM.
  bool SendUserNvmRequest(uint8_t requestedId, uint8_t channel, ANT_MESSAGE_ITEM* item, uint16_t address, uint8_t size,
                          uint32_t responseMs);

  // Messages written without a channel response.
  bool SendBroadcastData(uint8_t channel, const uint8_t* data8);
  bool SendBurstDataPacket(uint8_t channel, const uint8_t* data8);
  bool SendExtBroadcastData(uint8_t channel, const uint8_t* data12);
  bool SendExtBurstTransferPacket(uint8_t channel, const uint8_t* data12);
  // One advanced-burst message of `packets` 8-byte packets (at most 5).
  bool SendAdvancedBurstDataPacket(uint8_t channel, const uint8_t* data, uint8_t packets);

  // Transfer engines.
  AntTransferResult SendAcknowledgedData(uint8_t channel, const uint8_t* data8, uint32_t responseMs);
  AntTransferResult SendExtAcknowledgedData(uint8_t channel, const uint8_t* data12, uint32_t responseMs);
  AntTransferResult SendTransfer(uint8_t channel, const uint8_t* data, uint32_t size, uint32_t responseMs);
  AntTransferResult SendExtBurstTransfer(uint8_t channel, const uint8_t* data, uint32_t size, uint32_t responseMs);
  AntTransferResult SendAdvancedTransfer(uint8_t channel, const uint8_t* data, uint32_t size, uint8_t packetsPerMessage,
                                         uint32_t responseMs);
  AntTransferResult SetupAckDataTransfer(uint8_t id, uint8_t channel, const uint8_t* data, uint8_t messageSize,
                                         uint32_t responseMs);
  AntTransferResult SetupBurstDataTransfer(uint8_t id, uint8_t channel, const uint8_t* data, uint32_t size,
                                           uint8_t packetSize, uint32_t responseMs);
  AntTransferResult SendANTFSTransfer(uint8_t channel, const uint8_t* header8, const uint8_t* footer8,
                                      const uint8_t* data, uint32_t size, uint32_t responseMs,
                                      std::atomic<uint32_t>* progress);
  AntTransferResult SendANTFSClientTransfer(uint8_t channel, const ANTFS_DATA* header, const ANTFS_DATA* footer,
                                            const ANTFS_DATA* data, uint32_t responseMs,
                                            std::atomic<uint32_t>* progress);

 private:
  friend class ANTMessageResponse;
  struct QueueEntry {
    uint8_t size;
    uint8_t id;
    uint8_t data[kAntMaxDataSize];
  };

  void ProcessMessage(uint8_t id, const uint8_t* data, uint8_t size);
  uint16_t MessageSizeLocked() const;
  void CheckResponseList(uint8_t id, const uint8_t* data, uint8_t size);
  void Enqueue(uint8_t id, const uint8_t* data, uint8_t size);
  bool SimpleCommand(uint8_t id, std::initializer_list<uint8_t> data, uint32_t responseMs);
  // A command of fixed leading bytes then `size` bytes from `tail`; refused when it would not fit
  // one message or the bytes are missing.
  bool DataCommand(uint8_t id, std::initializer_list<uint8_t> head, const uint8_t* tail, size_t size,
                   uint32_t responseMs);
  bool ScriptCommand(uint8_t subCommand, uint8_t sector, uint32_t responseMs);
  bool WriteDataMessage(uint8_t id, uint8_t channel, const uint8_t* data, size_t size);
  bool Request(std::initializer_list<uint8_t> data, ANT_MESSAGE_ITEM* item, uint32_t responseMs);
  uint8_t CancelValue() const;
  // Step of the transfer engines that waits for the end of a transfer.
  AntTransferResult WaitForTransferEnd(ANTMessageResponse& completed, ANTMessageResponse& failed,
                                       ANTMessageResponse& response, uint64_t startMs, uint32_t responseMs,
                                       std::condition_variable& cond, ANTMessageResponse* broadcast = nullptr,
                                       ANTMessageResponse* acknowledged = nullptr);

  QRVClock& mClock;
  bool mSplitAdvancedBursts = false;
  uint8_t mBurstSequence = 0;
  AntFrameReceiver mReceiver;

  std::mutex mQueueMutex;  // taken before mResponseMutex
  std::condition_variable mQueueCond;
  std::vector<QueueEntry> mQueue;
  uint16_t mWrite = 0;
  uint16_t mRead = 0;
  AntFramerError mErrorState = AntFramerError::None;
  uint8_t mErrorCode = 0;
  uint64_t mInterrupts = 0;

  std::atomic<std::atomic<uint8_t>*> mCancel{nullptr};

  std::mutex mResponseMutex;
  std::vector<ANTMessageResponse*> mWaiters;
};
