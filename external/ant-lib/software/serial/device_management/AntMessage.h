#pragma once
// ANT serial messages: the frame layout, the message ids and events the library uses, and the
// receiver that turns a byte stream back into frames.

#include <cstdint>

inline constexpr uint8_t kAntSync = 0xA4;
inline constexpr uint8_t kAntMaxDataSize = 41;
// Sync, length, id, checksum, and the two zero bytes written after each frame.
inline constexpr uint8_t kAntFrameOverhead = 6;

struct ANT_MESSAGE {
  uint8_t ucMessageID = 0;
  uint8_t aucData[kAntMaxDataSize] = {};
};

struct ANT_MESSAGE_ITEM {
  uint8_t ucSize = 0;
  ANT_MESSAGE stANTMessage;
};

struct ANTFS_DATA {
  uint32_t ulSize = 0;
  const uint8_t* pucData = nullptr;
};

namespace antmsg {
inline constexpr uint8_t kVersion = 0x3E;
inline constexpr uint8_t kChannelResponse = 0x40;
inline constexpr uint8_t kUnassignChannel = 0x41;
inline constexpr uint8_t kAssignChannel = 0x42;
inline constexpr uint8_t kChannelPeriod = 0x43;
inline constexpr uint8_t kSearchTimeout = 0x44;
inline constexpr uint8_t kRadioFrequency = 0x45;
inline constexpr uint8_t kNetworkKey = 0x46;
inline constexpr uint8_t kTransmitPower = 0x47;
inline constexpr uint8_t kSearchWaveform = 0x49;
inline constexpr uint8_t kSystemReset = 0x4A;
inline constexpr uint8_t kOpenChannel = 0x4B;
inline constexpr uint8_t kCloseChannel = 0x4C;
inline constexpr uint8_t kRequest = 0x4D;
inline constexpr uint8_t kBroadcastData = 0x4E;
inline constexpr uint8_t kAcknowledgedData = 0x4F;
inline constexpr uint8_t kBurstData = 0x50;
inline constexpr uint8_t kChannelId = 0x51;
inline constexpr uint8_t kChannelStatus = 0x52;
inline constexpr uint8_t kCapabilities = 0x54;
inline constexpr uint8_t kExtBroadcastData = 0x5D;
inline constexpr uint8_t kExtAcknowledgedData = 0x5E;
inline constexpr uint8_t kExtBurstData = 0x5F;
inline constexpr uint8_t kChannelTransmitPower = 0x60;
inline constexpr uint8_t kSerialNumber = 0x61;
inline constexpr uint8_t kLowPrioritySearchTimeout = 0x63;
inline constexpr uint8_t kRxExtMesgsEnable = 0x66;
inline constexpr uint8_t kLibConfig = 0x6E;
inline constexpr uint8_t kStartup = 0x6F;
inline constexpr uint8_t kProximitySearch = 0x71;
inline constexpr uint8_t kAdvancedBurstData = 0x72;
inline constexpr uint8_t kSerialError = 0xAE;

// Event codes of a channel event (a channel response whose second byte is 1).
inline constexpr uint8_t kEventRxSearchTimeout = 0x01;
inline constexpr uint8_t kEventRxFail = 0x02;
inline constexpr uint8_t kEventTx = 0x03;
inline constexpr uint8_t kEventTransferRxFailed = 0x04;
inline constexpr uint8_t kEventTransferTxCompleted = 0x05;
inline constexpr uint8_t kEventTransferTxFailed = 0x06;
inline constexpr uint8_t kEventChannelClosed = 0x07;
inline constexpr uint8_t kEventRxFailGoToSearch = 0x08;

// Channel states in the low two bits of a channel status.
inline constexpr uint8_t kStatusUnassigned = 0;
inline constexpr uint8_t kStatusAssigned = 1;
inline constexpr uint8_t kStatusSearching = 2;
inline constexpr uint8_t kStatusTracking = 3;

// Burst sequence bits of the channel byte.
inline constexpr uint8_t kSequenceMask = 0xE0;
inline constexpr uint8_t kSequenceLast = 0x80;
inline constexpr uint8_t kChannelMask = 0x1F;
}  // namespace antmsg

// Turns received bytes into frames. A frame whose length byte exceeds 41 is dropped and the
// receiver looks for the next sync byte; so does a frame whose checksum is wrong.
class AntFrameReceiver {
 public:
  enum class Result { Pending, Frame, BadChecksum };
  Result Push(uint8_t byte);
  // The last complete frame.
  uint8_t Id() const { return mBuffer[2]; }
  uint8_t Size() const { return mBuffer[1]; }
  const uint8_t* Data() const { return mBuffer + 3; }
  void Reset() { mState = 0; }

 private:
  uint8_t mState = 0;  // 0 waiting for sync, 1 sync seen, 2 and up the index of the next byte
  uint8_t mExpected = 0;
  uint8_t mChecksum = 0;
  uint8_t mBuffer[kAntMaxDataSize + 4] = {};
};

// Writes one frame (sync, length, id, data, checksum, two zero bytes) into `out`, which must hold
// size + 6 bytes; returns the number of bytes, 0 when size exceeds 41.
uint16_t AntBuildFrame(uint8_t id, const uint8_t* data, uint8_t size, uint8_t* out);
