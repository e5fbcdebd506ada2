#include "software/serial/device_management/QRVFramerANT.h"

#include "common/AntChecksum.h"

#include <algorithm>
#include <cstring>

using namespace antmsg;

// ---- frames -------------------------------------------------------------------------------

AntFrameReceiver::Result AntFrameReceiver::Push(uint8_t byte) {
  switch (mState) {
    case 0:
      if (byte == kAntSync) {
        mBuffer[0] = byte;
        mChecksum = byte;
        mState = 1;
      }
      return Result::Pending;
    case 1:
      if (byte > kAntMaxDataSize) {
        // No frame is this long: the sync byte was noise. A length byte that is itself a sync
        // byte may start the real frame.
        mState = 0;
        if (byte == kAntSync) {
          mBuffer[0] = byte;
          mChecksum = byte;
          mState = 1;
        }
        return Result::Pending;
      }
      mBuffer[1] = byte;
      mChecksum ^= byte;
      mExpected = static_cast<uint8_t>(byte + 3);
      mState = 2;
      return Result::Pending;
    default:
      mBuffer[mState] = byte;
      mChecksum ^= byte;
      if (mState < mExpected) {
        ++mState;
        return Result::Pending;
      }
      mState = 0;
      return mChecksum == 0 ? Result::Frame : Result::BadChecksum;
  }
}

uint16_t AntBuildFrame(uint8_t id, const uint8_t* data, uint8_t size, uint8_t* out) {
  if (size > kAntMaxDataSize) return 0;
  out[0] = kAntSync;
  out[1] = size;
  out[2] = id;
  if (size) std::memcpy(out + 3, data, size);
  out[3 + size] = CheckSum_Calc8(out, size + 3u);
  out[4 + size] = 0;
  out[5 + size] = 0;
  return static_cast<uint16_t>(size + kAntFrameOverhead);
}

// ---- waiters ------------------------------------------------------------------------------

bool ANTMessageResponse::Attach(uint8_t id, const uint8_t* match, uint8_t matchCount, QRVFramerANT* framer,
                                std::condition_variable* sharedCond) {
  if (!framer) return false;
  Remove();
  std::lock_guard lock(framer->mResponseMutex);
  ready = false;
  mId = id;
  mMatchCount = std::min<uint8_t>(matchCount, kAntMaxDataSize);
  if (mMatchCount) std::memcpy(data, match, mMatchCount);
  mCond = sharedCond ? sharedCond : &mOwnCond;
  mFramer = framer;
  framer->mWaiters.push_back(this);
  return true;
}

bool ANTMessageResponse::WaitForResponse(uint32_t ms) {
  if (!mFramer) return false;
  std::unique_lock lock(mFramer->mResponseMutex);
  if (!ready && ms) mFramer->mClock.WaitFor(*mCond, lock, ms, [this] { return ready; });
  return ready;
}

void ANTMessageResponse::Remove() {
  if (!mFramer) return;
  std::lock_guard lock(mFramer->mResponseMutex);
  auto& list = mFramer->mWaiters;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  mFramer = nullptr;
}

// ---- framer -------------------------------------------------------------------------------

QRVFramerANT::QRVFramerANT(QRVSerial* serial, QRVClock& clock) : QRVFramer(serial), mClock(clock), mQueue(65536) {}

QRVFramerANT::~QRVFramerANT() {
  std::lock_guard lock(mResponseMutex);
  for (ANTMessageResponse* waiter : mWaiters) waiter->mFramer = nullptr;
  mWaiters.clear();
}

bool QRVFramerANT::Init(QRVSerial* serial) {
  std::lock_guard lock(mQueueMutex);
  mReceiver.Reset();
  mWrite = mRead = 0;
  mErrorState = AntFramerError::None;
  mErrorCode = 0;
  if (serial) mSerial = serial;
  return mSerial != nullptr;
}

uint8_t QRVFramerANT::CancelValue() const {
  std::atomic<uint8_t>* cancel = mCancel.load();
  return cancel ? cancel->load() : 0;
}

void QRVFramerANT::ProcessByte(uint8_t byte) {
  std::lock_guard lock(mQueueMutex);
  switch (mReceiver.Push(byte)) {
    case AntFrameReceiver::Result::Pending: return;
    case AntFrameReceiver::Result::BadChecksum:
      mErrorState = AntFramerError::Transport;
      mErrorCode = static_cast<uint8_t>(AntTransportError::BadChecksum);
      mQueueCond.notify_all();
      return;
    case AntFrameReceiver::Result::Frame: ProcessMessage(mReceiver.Id(), mReceiver.Data(), mReceiver.Size()); return;
  }
}

void QRVFramerANT::Error(uint8_t code) {
  std::lock_guard lock(mQueueMutex);
  mErrorState = AntFramerError::Transport;
  mErrorCode = code;
  mQueueCond.notify_all();
}

void QRVFramerANT::CheckResponseList(uint8_t id, const uint8_t* data, uint8_t size) {
  std::lock_guard lock(mResponseMutex);
  for (ANTMessageResponse* waiter : mWaiters) {
    if (waiter->ready || waiter->mId != id) continue;
    if (waiter->mMatchCount > size || std::memcmp(waiter->data, data, waiter->mMatchCount) != 0) continue;
    waiter->size = size;
    std::memcpy(waiter->data, data, size);
    waiter->ready = true;
    waiter->mCond->notify_all();
  }
}

void QRVFramerANT::Enqueue(uint8_t id, const uint8_t* data, uint8_t size) {
  if (static_cast<uint16_t>(mWrite - mRead) == 0xFFFF) {
    mErrorState = AntFramerError::QueueOverflow;
  } else {
    QueueEntry& entry = mQueue[mWrite];
    entry.size = size;
    entry.id = id;
    std::memcpy(entry.data, data, std::min<uint8_t>(size, kAntMaxDataSize));
    ++mWrite;
  }
  mQueueCond.notify_all();
}

void QRVFramerANT::ProcessMessage(uint8_t id, const uint8_t* data, uint8_t size) {
  CheckResponseList(id, data, size);
  uint8_t converted[kAntMaxDataSize];
  if ((id == kBurstData || id == kExtBurstData) && size > 0) {
    mBurstSequence = data[0] & kSequenceMask;
    if (mBurstSequence == kSequenceLast) {
      // A burst of one packet is an acknowledged message.
      std::memcpy(converted, data, size);
      converted[0] &= kChannelMask;
      id = kAcknowledgedData;
      data = converted;
      CheckResponseList(id, data, size);
    }
  } else if (id == kAdvancedBurstData && mSplitAdvancedBursts) {
    if (size <= 1) return;
    const uint8_t channel = data[0] & kChannelMask;
    const uint8_t payload = static_cast<uint8_t>(size - 1);
    for (uint8_t offset = 0; offset < payload; offset = static_cast<uint8_t>(offset + 8)) {
      uint8_t piece[9] = {};
      const uint8_t count = std::min<uint8_t>(8, static_cast<uint8_t>(payload - offset));
      std::memcpy(piece + 1, data + 1 + offset, count);
      if (mBurstSequence == 0x60) mBurstSequence = 0;
      mBurstSequence = static_cast<uint8_t>(mBurstSequence + 0x20);
      piece[0] = static_cast<uint8_t>(channel | mBurstSequence);
      if (offset + count == payload && (data[0] & kSequenceLast)) piece[0] |= kSequenceLast;
      Enqueue(kBurstData, piece, 9);
    }
    return;
  }
  Enqueue(id, data, size);
}

bool QRVFramerANT::WriteMessage(const ANT_MESSAGE& message, uint16_t size) {
  if (size > kAntMaxDataSize || !mSerial) return false;
  uint8_t frame[kAntMaxDataSize + kAntFrameOverhead];
  const uint16_t length = AntBuildFrame(message.ucMessageID, message.aucData, static_cast<uint8_t>(size), frame);
  return mSerial->WriteBytes(frame, length);
}

uint16_t QRVFramerANT::GetMessageSize() {
  std::lock_guard lock(mQueueMutex);
  return MessageSizeLocked();
}

uint16_t QRVFramerANT::MessageSizeLocked() const {
  if (mErrorState != AntFramerError::None) return kAntFramerErrorSize;
  if (mWrite == mRead) return kAntNoMessage;
  return mQueue[mRead].size;
}

void QRVFramerANT::InterruptWait() {
  std::lock_guard lock(mQueueMutex);
  ++mInterrupts;
  mQueueCond.notify_all();
}

uint16_t QRVFramerANT::WaitForMessage(uint32_t ms) {
  std::unique_lock lock(mQueueMutex);
  const uint64_t interrupts = mInterrupts;
  if (ms) {
    mClock.WaitFor(mQueueCond, lock, ms,
                   [&] { return mErrorState != AntFramerError::None || mWrite != mRead || mInterrupts != interrupts; });
  }
  return MessageSizeLocked();
}

uint16_t QRVFramerANT::GetMessage(ANT_MESSAGE& message, uint16_t maxSize) {
  std::lock_guard lock(mQueueMutex);
  if (mErrorState != AntFramerError::None) {
    message.ucMessageID = static_cast<uint8_t>(mErrorState);
    if (mErrorState == AntFramerError::Transport) message.aucData[0] = mErrorCode;
    mErrorState = AntFramerError::None;
    mErrorCode = 0;
    return kAntFramerErrorSize;
  }
  if (mWrite == mRead) return kAntNoMessage;
  const QueueEntry& entry = mQueue[mRead++];
  uint16_t copy = std::min<uint16_t>(entry.size, kAntMaxDataSize);
  if (maxSize) copy = std::min(copy, maxSize);
  message.ucMessageID = entry.id;
  std::memcpy(message.aucData, entry.data, copy);
  return entry.size;
}

uint8_t QRVFramerANT::GetChannelNumber(const ANT_MESSAGE& message) {
  switch (message.ucMessageID) {
    case kVersion:
    case kCapabilities:
    case kSerialNumber:
    case kStartup: return 0xFF;
    case kChannelResponse:
      if (message.aucData[1] == kNetworkKey || message.aucData[1] == kTransmitPower ||
          message.aucData[1] == kRxExtMesgsEnable)
        return 0xFF;
      break;
    default: break;
  }
  return message.aucData[0] & kChannelMask;
}

// ---- commands -----------------------------------------------------------------------------

bool QRVFramerANT::SendCommand(const ANT_MESSAGE& message, uint16_t size, uint32_t responseMs) {
  ANTMessageResponse response;
  if (responseMs) {
    uint8_t match[2] = {message.aucData[0], message.ucMessageID};
    uint8_t count = 2;
    if (message.ucMessageID == 0x56) match[0] &= kChannelMask;
    if (message.ucMessageID == 0x57 && message.aucData[1] == 1) {
      match[0] = 4;
      count = 1;
    }
    response.Attach(kChannelResponse, match, count, this);
  }
  if (!WriteMessage(message, size)) return false;
  if (!responseMs) return true;
  if (!response.WaitForResponse(responseMs)) return false;
  std::lock_guard lock(mResponseMutex);
  return response.data[2] == 0;
}

bool QRVFramerANT::SimpleCommand(uint8_t id, std::initializer_list<uint8_t> data, uint32_t responseMs) {
  ANT_MESSAGE message;
  message.ucMessageID = id;
  std::copy(data.begin(), data.end(), message.aucData);
  return SendCommand(message, static_cast<uint16_t>(data.size()), responseMs);
}

bool QRVFramerANT::DataCommand(uint8_t id, std::initializer_list<uint8_t> head, const uint8_t* tail, size_t size,
                               uint32_t responseMs) {
  if (head.size() + size > kAntMaxDataSize || (size && !tail)) return false;
  ANT_MESSAGE message;
  message.ucMessageID = id;
  std::copy(head.begin(), head.end(), message.aucData);
  if (size) std::memcpy(message.aucData + head.size(), tail, size);
  return SendCommand(message, static_cast<uint16_t>(head.size() + size), responseMs);
}

bool QRVFramerANT::SendRequest(uint8_t requestedId, uint8_t channel, ANT_MESSAGE_ITEM* item, uint32_t responseMs) {
  return Request({channel, requestedId}, item, responseMs);
}

bool QRVFramerANT::SendUserNvmRequest(uint8_t requestedId, uint8_t channel, ANT_MESSAGE_ITEM* item, uint16_t address,
                                      uint8_t size, uint32_t responseMs) {
  return Request({channel, requestedId, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), size}, item,
                 responseMs);
}

// `data` starts with the channel and the requested id.
bool QRVFramerANT::Request(std::initializer_list<uint8_t> data, ANT_MESSAGE_ITEM* item, uint32_t responseMs) {
  const uint8_t requestedId = data.begin()[1];
  ANTMessageResponse response;
  const bool wait = item && responseMs;
  if (wait) response.Attach(requestedId, nullptr, 0, this);
  ANT_MESSAGE message;
  message.ucMessageID = kRequest;
  std::copy(data.begin(), data.end(), message.aucData);
  if (!WriteMessage(message, static_cast<uint16_t>(data.size()))) return false;
  if (!wait) return true;
  if (!response.WaitForResponse(responseMs)) return false;
  std::lock_guard lock(mResponseMutex);
  item->ucSize = response.size;
  item->stANTMessage.ucMessageID = requestedId;
  std::memcpy(item->stANTMessage.aucData, response.data, response.size);
  return true;
}

bool QRVFramerANT::RequestMessage(uint8_t channel, uint8_t id) { return SendRequest(id, channel, nullptr, 0); }

bool QRVFramerANT::CloseChannel(uint8_t channel, uint32_t responseMs) {
  if (!responseMs) return SimpleCommand(kCloseChannel, {channel}, 0);
  ANTMessageResponse closed;
  const uint8_t match[3] = {channel, 0x01, kEventChannelClosed};
  closed.Attach(kChannelResponse, match, 3, this);
  if (!SimpleCommand(kCloseChannel, {channel}, responseMs)) return false;
  return closed.WaitForResponse(responseMs);
}

bool QRVFramerANT::ResetSystem(uint32_t responseMs) {
  ANTMessageResponse startup;
  if (responseMs) startup.Attach(kStartup, nullptr, 0, this);
  ANT_MESSAGE message;
  message.ucMessageID = kSystemReset;
  message.aucData[0] = 0;
  if (!WriteMessage(message, 1)) return false;
  return responseMs ? startup.WaitForResponse(responseMs) : true;
}

bool QRVFramerANT::GetCapabilities(uint8_t* capabilities, uint32_t responseMs) {
  ANT_MESSAGE_ITEM item;
  if (!SendRequest(kCapabilities, 0, &item, responseMs)) return false;
  if (capabilities && responseMs) std::memcpy(capabilities, item.stANTMessage.aucData, 4);
  return true;
}

bool QRVFramerANT::GetChannelID(uint8_t channel, uint16_t* deviceNumber, uint8_t* deviceType, uint8_t* transmissionType,
                                uint32_t responseMs) {
  ANT_MESSAGE_ITEM item;
  if (!SendRequest(kChannelId, channel, &item, responseMs)) return false;
  if (deviceNumber && deviceType && transmissionType && responseMs) {
    const uint8_t* d = item.stANTMessage.aucData;
    *deviceNumber = static_cast<uint16_t>(d[1] | (d[2] << 8));
    *deviceType = d[3];
    *transmissionType = d[4];
  }
  return true;
}

bool QRVFramerANT::GetChannelStatus(uint8_t channel, uint8_t* status, uint32_t responseMs) {
  ANT_MESSAGE_ITEM item;
  if (!SendRequest(kChannelStatus, channel, &item, responseMs)) return false;
  if (status && responseMs) *status = item.stANTMessage.aucData[1];
  return true;
}

bool QRVFramerANT::UnAssignChannel(uint8_t channel, uint32_t ms) {
  return SimpleCommand(kUnassignChannel, {channel}, ms);
}
bool QRVFramerANT::AssignChannel(uint8_t channel, uint8_t type, uint8_t network, uint32_t ms) {
  return SimpleCommand(kAssignChannel, {channel, type, network}, ms);
}
bool QRVFramerANT::SetChannelPeriod(uint8_t channel, uint16_t period, uint32_t ms) {
  return SimpleCommand(kChannelPeriod, {channel, static_cast<uint8_t>(period), static_cast<uint8_t>(period >> 8)}, ms);
}
bool QRVFramerANT::SetChannelSearchTimeout(uint8_t channel, uint8_t timeout, uint32_t ms) {
  return SimpleCommand(kSearchTimeout, {channel, timeout}, ms);
}
bool QRVFramerANT::SetChannelRFFrequency(uint8_t channel, uint8_t frequency, uint32_t ms) {
  return SimpleCommand(kRadioFrequency, {channel, frequency}, ms);
}
bool QRVFramerANT::SetNetworkKey(uint8_t network, const uint8_t* key, uint32_t ms) {
  ANT_MESSAGE message;
  message.ucMessageID = kNetworkKey;
  message.aucData[0] = network;
  std::memcpy(message.aucData + 1, key, 8);
  return SendCommand(message, 9, ms);
}
bool QRVFramerANT::SetAllChannelsTransmitPower(uint8_t power, uint32_t ms) {
  return SimpleCommand(kTransmitPower, {0, power}, ms);
}
bool QRVFramerANT::SetSearchWaveform(uint8_t channel, uint16_t waveform, uint32_t ms) {
  return SimpleCommand(kSearchWaveform, {channel, static_cast<uint8_t>(waveform), static_cast<uint8_t>(waveform >> 8)},
                       ms);
}
bool QRVFramerANT::OpenChannel(uint8_t channel, uint32_t ms) { return SimpleCommand(kOpenChannel, {channel}, ms); }
bool QRVFramerANT::SetChannelID(uint8_t channel, uint16_t deviceNumber, uint8_t deviceType, uint8_t transmissionType,
                                uint32_t ms) {
  return SimpleCommand(kChannelId,
                       {channel, static_cast<uint8_t>(deviceNumber), static_cast<uint8_t>(deviceNumber >> 8),
                        deviceType, transmissionType},
                       ms);
}
bool QRVFramerANT::SetChannelTransmitPower(uint8_t channel, uint8_t power, uint32_t ms) {
  return SimpleCommand(kChannelTransmitPower, {channel, power}, ms);
}
bool QRVFramerANT::SetLowPriorityChannelSearchTimeout(uint8_t channel, uint8_t timeout, uint32_t ms) {
  return SimpleCommand(kLowPrioritySearchTimeout, {channel, timeout}, ms);
}
bool QRVFramerANT::RxExtMesgsEnable(uint8_t enable, uint32_t ms) {
  return SimpleCommand(kRxExtMesgsEnable, {0, enable}, ms);
}
bool QRVFramerANT::SetLibConfig(uint8_t config, uint32_t ms) { return SimpleCommand(kLibConfig, {0, config}, ms); }
bool QRVFramerANT::SetProximitySearch(uint8_t channel, uint8_t threshold, uint32_t ms) {
  return SimpleCommand(kProximitySearch, {channel, threshold}, ms);
}

bool QRVFramerANT::SetCWTestMode(uint8_t power, uint8_t frequency, uint32_t ms) {
  return SimpleCommand(0x48, {0, power, frequency}, ms);
}
bool QRVFramerANT::InitCWTestMode(uint32_t ms) { return SimpleCommand(0x53, {0}, ms); }
bool QRVFramerANT::AddChannelID(uint8_t channel, uint16_t deviceNumber, uint8_t deviceType, uint8_t transmissionType,
                                uint8_t listIndex, uint32_t ms) {
  return SimpleCommand(0x59,
                       {channel, static_cast<uint8_t>(deviceNumber), static_cast<uint8_t>(deviceNumber >> 8),
                        deviceType, transmissionType, listIndex},
                       ms);
}
bool QRVFramerANT::ConfigList(uint8_t channel, uint8_t listSize, uint8_t exclude, uint32_t ms) {
  return SimpleCommand(0x5A, {channel, listSize, exclude}, ms);
}
bool QRVFramerANT::OpenRxScanMode(uint32_t ms) { return SimpleCommand(0x5B, {0}, ms); }
bool QRVFramerANT::SetSerialNumChannelId(uint8_t channel, uint8_t deviceType, uint8_t transmissionType, uint32_t ms) {
  return SimpleCommand(0x65, {channel, deviceType, transmissionType}, ms);
}
bool QRVFramerANT::EnableLED(uint8_t enable, uint32_t ms) { return SimpleCommand(0x68, {0, enable}, ms); }
bool QRVFramerANT::CrystalEnable(uint32_t ms) { return SimpleCommand(0x6D, {0}, ms); }
bool QRVFramerANT::ConfigFrequencyAgility(uint8_t channel, uint8_t first, uint8_t second, uint8_t third, uint32_t ms) {
  return SimpleCommand(0x70, {channel, first, second, third}, ms);
}
bool QRVFramerANT::SetChannelSearchPriority(uint8_t channel, uint8_t priority, uint32_t ms) {
  return SimpleCommand(0x75, {channel, priority}, ms);
}
bool QRVFramerANT::ConfigHighDutySearch(uint8_t enable, uint8_t suppressionCycles, uint32_t ms) {
  return SimpleCommand(0x77, {0, enable, suppressionCycles}, ms);
}
bool QRVFramerANT::ConfigAdvancedBurst(bool enable, uint8_t maxPacketLength, uint32_t requiredFeatures,
                                       uint32_t optionalFeatures, uint32_t ms) {
  return SimpleCommand(0x78,
                       {0, static_cast<uint8_t>(enable ? 1 : 0), maxPacketLength,
                        static_cast<uint8_t>(requiredFeatures), static_cast<uint8_t>(requiredFeatures >> 8),
                        static_cast<uint8_t>(requiredFeatures >> 16), static_cast<uint8_t>(optionalFeatures),
                        static_cast<uint8_t>(optionalFeatures >> 8), static_cast<uint8_t>(optionalFeatures >> 16)},
                       ms);
}
bool QRVFramerANT::ConfigEventFilter(uint16_t filter, uint32_t ms) {
  return SimpleCommand(0x79, {0, static_cast<uint8_t>(filter), static_cast<uint8_t>(filter >> 8)}, ms);
}
bool QRVFramerANT::ConfigUserNVM(uint16_t address, const uint8_t* data, uint8_t size, uint32_t ms) {
  return DataCommand(0x7C, {0, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)}, data, size, ms);
}
bool QRVFramerANT::SetRSSISearchThreshold(uint8_t channel, uint8_t threshold, uint32_t ms) {
  return SimpleCommand(0xC4, {channel, threshold}, ms);
}
bool QRVFramerANT::SleepMessage(uint32_t ms) { return SimpleCommand(0xC5, {0}, ms); }
bool QRVFramerANT::UnlockInterface(uint32_t ms) { return SimpleCommand(0xAD, {0}, ms); }

bool QRVFramerANT::AssignChannelExt(uint8_t channel, const uint8_t* types, uint8_t count, uint8_t network,
                                    uint32_t ms) {
  if (!types || !count) return false;
  return DataCommand(kAssignChannel, {channel, types[0], network}, types + 1, count - 1u, ms);
}
bool QRVFramerANT::AddCryptoID(uint8_t channel, const uint8_t* cryptoId4, uint8_t listIndex, uint32_t ms) {
  if (!cryptoId4) return false;
  return SimpleCommand(0x59, {channel, cryptoId4[0], cryptoId4[1], cryptoId4[2], cryptoId4[3], listIndex}, ms);
}
bool QRVFramerANT::SetAGCConfig(uint8_t first, uint8_t second, uint32_t ms) {
  return SimpleCommand(0x6A, {first, second}, ms);
}
bool QRVFramerANT::ConfigEventBuffer(uint8_t config, uint16_t size, uint16_t time, uint32_t ms) {
  return SimpleCommand(0x74,
                       {0, config, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                        static_cast<uint8_t>(time), static_cast<uint8_t>(time >> 8)},
                       ms);
}
bool QRVFramerANT::ConfigAdvancedBurst_ext(bool enable, uint8_t maxPacketLength, uint32_t requiredFeatures,
                                           uint32_t optionalFeatures, uint16_t stallCount, uint8_t retryCountExtension,
                                           uint32_t ms) {
  return SimpleCommand(0x78,
                       {0, static_cast<uint8_t>(enable ? 1 : 0), maxPacketLength,
                        static_cast<uint8_t>(requiredFeatures), static_cast<uint8_t>(requiredFeatures >> 8),
                        static_cast<uint8_t>(requiredFeatures >> 16), static_cast<uint8_t>(optionalFeatures),
                        static_cast<uint8_t>(optionalFeatures >> 8), static_cast<uint8_t>(optionalFeatures >> 16),
                        static_cast<uint8_t>(stallCount), static_cast<uint8_t>(stallCount >> 8), retryCountExtension},
                       ms);
}
bool QRVFramerANT::ConfigSelectiveDataUpdate(uint8_t channel, uint8_t selectedData, uint32_t ms) {
  return SimpleCommand(0x7A, {channel, selectedData}, ms);
}
bool QRVFramerANT::SetSelectiveDataUpdateMask(uint8_t maskNumber, const uint8_t* mask8, uint32_t ms) {
  return DataCommand(0x7B, {maskNumber}, mask8, 8, ms);
}
bool QRVFramerANT::FITAdjustPairingSettings(uint8_t searchLevel, uint8_t pairLevel, uint8_t trackLevel, uint32_t ms) {
  return SimpleCommand(0x8F, {0, searchLevel, pairLevel, trackLevel}, ms);
}
bool QRVFramerANT::FITSetFEState(uint8_t state, uint32_t ms) { return SimpleCommand(0x91, {0, state}, ms); }

// The string goes after its number, then its length. Strings other than the language id (0) end
// in a 0 byte: one is added when it fits the message, else the string's last byte becomes the 0.
// The length counts that terminator.
bool QRVFramerANT::SetUSBDescriptorString(uint8_t stringNumber, const uint8_t* string, uint8_t length, uint32_t ms) {
  if (!string || !length || 1u + length + 1u > kAntMaxDataSize) return false;
  ANT_MESSAGE message;
  message.ucMessageID = 0xC7;
  message.aucData[0] = stringNumber;
  std::memcpy(message.aucData + 1, string, length);
  uint8_t size = length;
  if (stringNumber != 0 && string[length - 1] != 0) {
    if (1u + length + 1u + 1u <= kAntMaxDataSize) message.aucData[1 + size++] = 0;
    else message.aucData[length] = 0;
  }
  message.aucData[1 + size] = size;
  return SendCommand(message, static_cast<uint16_t>(size + 2), ms);
}

bool QRVFramerANT::ScriptWrite(const uint8_t* script, uint8_t size, uint32_t ms) {
  if (!size) return false;
  return DataCommand(0x56, {}, script, size, ms);
}
bool QRVFramerANT::ScriptCommand(uint8_t subCommand, uint8_t sector, uint32_t ms) {
  return SimpleCommand(0x57, {0, subCommand, subCommand == 2 ? sector : uint8_t(0)}, ms);
}
bool QRVFramerANT::RunScript(uint8_t page, uint32_t ms) { return SimpleCommand(0x6C, {0, page}, ms); }

bool QRVFramerANT::EncryptedChannelEnable(uint8_t channel, uint8_t mode, uint8_t volatileKeyIndex,
                                          uint8_t decimationRate, uint32_t ms) {
  return SimpleCommand(0x7D, {channel, mode, volatileKeyIndex, decimationRate}, ms);
}
bool QRVFramerANT::SetCryptoKey(uint8_t volatileKeyIndex, const uint8_t* key16, uint32_t ms) {
  return DataCommand(0x7E, {volatileKeyIndex}, key16, 16, ms);
}
bool QRVFramerANT::SetCryptoInfo(uint8_t type, const uint8_t* data, uint32_t ms) {
  if (type != 1 && type != 2) type = 0;
  const size_t size = type == 1 ? 19 : type == 2 ? 16 : 4;
  return DataCommand(0x7F, {type}, data, size, ms);
}
bool QRVFramerANT::LoadCryptoKeyNVMOp(uint8_t nvmKeyIndex, uint8_t volatileKeyIndex, uint32_t ms) {
  return SimpleCommand(0x83, {0, nvmKeyIndex, volatileKeyIndex}, ms);
}
bool QRVFramerANT::StoreCryptoKeyNVMOp(uint8_t nvmKeyIndex, const uint8_t* key16, uint32_t ms) {
  return DataCommand(0x83, {1, nvmKeyIndex}, key16, 16, ms);
}
bool QRVFramerANT::CryptoKeyNVMOp(uint8_t operation, uint8_t nvmKeyIndex, const uint8_t* data, uint32_t ms) {
  if (!data) return false;
  return operation == 1 ? StoreCryptoKeyNVMOp(nvmKeyIndex, data, ms) : LoadCryptoKeyNVMOp(nvmKeyIndex, data[0], ms);
}

bool QRVFramerANT::WriteDataMessage(uint8_t id, uint8_t channel, const uint8_t* data, size_t size) {
  if (!data || 1 + size > kAntMaxDataSize) return false;
  ANT_MESSAGE message;
  message.ucMessageID = id;
  message.aucData[0] = channel;
  std::memcpy(message.aucData + 1, data, size);
  return WriteMessage(message, static_cast<uint16_t>(1 + size));
}

bool QRVFramerANT::SendBroadcastData(uint8_t channel, const uint8_t* data8) {
  return WriteDataMessage(kBroadcastData, channel, data8, 8);
}
bool QRVFramerANT::SendBurstDataPacket(uint8_t channel, const uint8_t* data8) {
  return WriteDataMessage(kBurstData, channel, data8, 8);
}
bool QRVFramerANT::SendExtBroadcastData(uint8_t channel, const uint8_t* data12) {
  return WriteDataMessage(0x5D, channel, data12, 12);
}
bool QRVFramerANT::SendExtBurstTransferPacket(uint8_t channel, const uint8_t* data12) {
  return WriteDataMessage(0x5F, channel, data12, 12);
}
bool QRVFramerANT::SendAdvancedBurstDataPacket(uint8_t channel, const uint8_t* data, uint8_t packets) {
  if (!packets || packets > 5) return false;
  return WriteDataMessage(kAdvancedBurstData, channel, data, 8u * packets);
}

// ---- transfers ----------------------------------------------------------------------------

namespace {

uint8_t nextSequence(uint8_t sequence) { return sequence == 0x60 ? 0x20 : static_cast<uint8_t>(sequence + 0x20); }

}  // namespace

AntTransferResult QRVFramerANT::WaitForTransferEnd(ANTMessageResponse& completed, ANTMessageResponse& failed,
                                                   ANTMessageResponse& response, uint64_t startMs, uint32_t responseMs,
                                                   std::condition_variable& cond, ANTMessageResponse* broadcast,
                                                   ANTMessageResponse* acknowledged) {
  std::unique_lock lock(mResponseMutex);
  unsigned deviceMessages = 0;
  for (;;) {
    if (completed.ready) return AntTransferResult::Passed;
    if (failed.ready || response.ready) return AntTransferResult::Failed;
    if (const uint8_t cancel = CancelValue())
      return cancel == 1 ? AntTransferResult::Cancelled : AntTransferResult::TimedOut;
    const uint64_t now = mClock.NowMs();
    if (now - startMs >= responseMs) return AntTransferResult::TimedOut;
    mClock.WaitUntil(cond, lock, std::min<uint64_t>(startMs + responseMs, now + 1000));
    if (broadcast && acknowledged && (broadcast->ready || acknowledged->ready)) {
      broadcast->ready = false;
      acknowledged->ready = false;
      // The device sending its beacons again means the burst never reached it.
      if (deviceMessages == 3) response.ready = true;
      else ++deviceMessages;
    }
  }
}

AntTransferResult QRVFramerANT::SendAcknowledgedData(uint8_t channel, const uint8_t* data8, uint32_t responseMs) {
  return SetupAckDataTransfer(kAcknowledgedData, channel, data8, 9, responseMs);
}

AntTransferResult QRVFramerANT::SetupAckDataTransfer(uint8_t id, uint8_t channel, const uint8_t* data,
                                                     uint8_t messageSize, uint32_t responseMs) {
  if (messageSize == 0 || messageSize > kAntMaxDataSize) return AntTransferResult::InvalidParameter;
  const uint64_t start = mClock.NowMs();
  ANTMessageResponse completed, failed, response;
  if (responseMs) {
    const uint8_t done[3] = {channel, 0x01, kEventTransferTxCompleted};
    const uint8_t fail[3] = {channel, 0x01, kEventTransferTxFailed};
    const uint8_t answer[2] = {channel, id};
    completed.Attach(kChannelResponse, done, 3, this);
    failed.Attach(kChannelResponse, fail, 3, this, &completed.mOwnCond);
    response.Attach(kChannelResponse, answer, 2, this, &completed.mOwnCond);
  }
  ANT_MESSAGE message;
  message.ucMessageID = id;
  message.aucData[0] = channel;
  std::memcpy(message.aucData + 1, data, messageSize - 1u);
  const bool written = WriteMessage(message, messageSize);
  if (!responseMs) return AntTransferResult::Passed;
  if (!written) return AntTransferResult::Failed;
  return WaitForTransferEnd(completed, failed, response, start, responseMs, completed.mOwnCond);
}

AntTransferResult QRVFramerANT::SendTransfer(uint8_t channel, const uint8_t* data, uint32_t size, uint32_t responseMs) {
  return SetupBurstDataTransfer(kBurstData, channel, data, size, 9, responseMs);
}

AntTransferResult QRVFramerANT::SendExtBurstTransfer(uint8_t channel, const uint8_t* data, uint32_t size,
                                                     uint32_t responseMs) {
  return SetupBurstDataTransfer(0x5F, channel, data, size, 13, responseMs);
}

AntTransferResult QRVFramerANT::SendExtAcknowledgedData(uint8_t channel, const uint8_t* data12, uint32_t responseMs) {
  return SetupAckDataTransfer(0x5E, channel, data12, 13, responseMs);
}

AntTransferResult QRVFramerANT::SendAdvancedTransfer(uint8_t channel, const uint8_t* data, uint32_t size,
                                                     uint8_t packetsPerMessage, uint32_t responseMs) {
  return SetupBurstDataTransfer(kAdvancedBurstData, channel, data, size,
                                static_cast<uint8_t>(8 * packetsPerMessage + 1), responseMs);
}

AntTransferResult QRVFramerANT::SetupBurstDataTransfer(uint8_t id, uint8_t channel, const uint8_t* data, uint32_t size,
                                                       uint8_t packetSize, uint32_t responseMs) {
  if (packetSize < 2 || packetSize > kAntMaxDataSize) return AntTransferResult::InvalidParameter;
  const uint64_t start = mClock.NowMs();
  ANTMessageResponse completed, failed, response;
  const uint8_t done[3] = {channel, 0x01, kEventTransferTxCompleted};
  const uint8_t fail[3] = {channel, 0x01, kEventTransferTxFailed};
  const uint8_t answer[2] = {channel, id};
  completed.Attach(kChannelResponse, done, 3, this);
  failed.Attach(kChannelResponse, fail, 3, this, &completed.mOwnCond);
  response.Attach(kChannelResponse, answer, 2, this, &completed.mOwnCond);

  const uint32_t perPacket = packetSize - 1u;
  AntTransferResult result = AntTransferResult::Passed;
  uint8_t sequence = 0;
  for (uint32_t offset = 0; offset < size;) {
    const uint32_t count = std::min(perPacket, size - offset);
    const bool last = offset + count >= size;
    uint8_t messageSize = packetSize;
    if (last && id == kAdvancedBurstData) messageSize = static_cast<uint8_t>(8 * ((count + 7) / 8) + 1);
    ANT_MESSAGE message;
    message.ucMessageID = id;
    message.aucData[0] = static_cast<uint8_t>(channel | sequence | (last ? kSequenceLast : 0));
    std::memcpy(message.aucData + 1, data + offset, count);
    const bool written = WriteMessage(message, messageSize);
    {
      std::lock_guard lock(mResponseMutex);
      if (failed.ready) result = AntTransferResult::Failed;
      else result = written ? AntTransferResult::Passed : AntTransferResult::Failed;
      if (CancelValue() == 1) result = AntTransferResult::Cancelled;
      if (response.ready) result = AntTransferResult::Failed;
      if (responseMs && mClock.NowMs() - start > responseMs) result = AntTransferResult::TimedOut;
    }
    if (result != AntTransferResult::Passed) break;
    sequence = nextSequence(sequence);
    offset += count;
  }
  if (!responseMs) return AntTransferResult::Passed;
  if (result != AntTransferResult::Passed) return result;
  return WaitForTransferEnd(completed, failed, response, start, responseMs, completed.mOwnCond);
}

AntTransferResult QRVFramerANT::SendANTFSTransfer(uint8_t channel, const uint8_t* header8, const uint8_t* footer8,
                                                  const uint8_t* data, uint32_t size, uint32_t responseMs,
                                                  std::atomic<uint32_t>* progress) {
  uint8_t status = 0;
  if (!GetChannelStatus(channel, &status, 2000) || (status & 0x03) != kStatusTracking) return AntTransferResult::Failed;
  std::atomic<uint32_t> localProgress{0};
  if (!progress) progress = &localProgress;

  const uint64_t start = mClock.NowMs();
  ANTMessageResponse completed, failed, response, broadcast, acknowledged;
  if (responseMs) {
    const uint8_t done[3] = {channel, 0x01, kEventTransferTxCompleted};
    const uint8_t fail[3] = {channel, 0x01, kEventTransferTxFailed};
    const uint8_t answer[2] = {channel, kBurstData};
    completed.Attach(kChannelResponse, done, 3, this);
    failed.Attach(kChannelResponse, fail, 3, this, &completed.mOwnCond);
    response.Attach(kChannelResponse, answer, 2, this, &completed.mOwnCond);
    broadcast.Attach(kBroadcastData, &channel, 1, this, &completed.mOwnCond);
    acknowledged.Attach(kAcknowledgedData, &channel, 1, this, &completed.mOwnCond);
  }
  auto anyReady = [&] {
    return completed.ready || failed.ready || response.ready || broadcast.ready || acknowledged.ready;
  };

  // The packets: header, data in 8-byte pieces, footer.
  const uint32_t dataPackets = (size + 7) / 8;
  const uint32_t total = (header8 ? 1 : 0) + dataPackets + (footer8 ? 1 : 0);
  AntTransferResult result = AntTransferResult::Passed;
  uint8_t sequence = 0;
  for (uint32_t index = 0; index < total; ++index) {
    ANT_MESSAGE message;
    message.ucMessageID = kBurstData;
    uint8_t* payload = message.aucData + 1;
    uint32_t advance = 8;
    if (header8 && index == 0) {
      std::memcpy(payload, header8, 8);
    } else if (footer8 && index == total - 1) {
      std::memcpy(payload, footer8, 8);
    } else {
      const uint32_t piece = index - (header8 ? 1 : 0);
      const uint32_t offset = piece * 8;
      advance = std::min<uint32_t>(8, size - offset);
      std::memcpy(payload, data + offset, advance);
      std::memset(payload + advance, 0, 8 - advance);
    }
    const bool last = index == total - 1;
    message.aucData[0] = static_cast<uint8_t>(channel | sequence | (last ? kSequenceLast : 0));
    const bool written = WriteMessage(message, 9);
    *progress += advance;
    {
      std::unique_lock lock(mResponseMutex);
      result = !written ? AntTransferResult::Failed
                        : (CancelValue() == 1 ? AntTransferResult::Cancelled : AntTransferResult::Passed);
      if (responseMs) {
        if (failed.ready || response.ready) result = AntTransferResult::Failed;
        else if (mClock.NowMs() - start > responseMs) result = AntTransferResult::TimedOut;
      }
      if (responseMs && index == 0 && result == AntTransferResult::Passed) {
        // The first packet goes out at the device's next message slot; wait for a sign of it.
        const uint64_t waitStart = mClock.NowMs();
        const uint64_t deadline = std::min<uint64_t>(waitStart + 3000, start + responseMs);
        while (!anyReady() && CancelValue() == 0 && mClock.NowMs() < deadline)
          mClock.WaitUntil(completed.mOwnCond, lock, deadline);
        if (!anyReady() && mClock.NowMs() - waitStart >= 3000) sequence = nextSequence(sequence);
        broadcast.ready = false;
        acknowledged.ready = false;
      }
    }
    if (result != AntTransferResult::Passed) break;
    sequence = nextSequence(sequence);
  }
  if (!responseMs || result != AntTransferResult::Passed) return result;
  return WaitForTransferEnd(completed, failed, response, start, responseMs, completed.mOwnCond, &broadcast,
                            &acknowledged);
}

AntTransferResult QRVFramerANT::SendANTFSClientTransfer(uint8_t channel, const ANTFS_DATA* header,
                                                        const ANTFS_DATA* footer, const ANTFS_DATA* data,
                                                        uint32_t responseMs, std::atomic<uint32_t>* progress) {
  // Each piece starts a new packet and is zero-padded to whole packets.
  std::vector<uint8_t> bytes;
  for (const ANTFS_DATA* piece : {header, data, footer}) {
    if (!piece || !piece->pucData) continue;
    bytes.insert(bytes.end(), piece->pucData, piece->pucData + piece->ulSize);
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
  }
  const AntTransferResult result =
      SetupBurstDataTransfer(kBurstData, channel, bytes.data(), static_cast<uint32_t>(bytes.size()), 9, responseMs);
  if (progress && result == AntTransferResult::Passed) *progress += static_cast<uint32_t>(bytes.size());
  return result;
}
