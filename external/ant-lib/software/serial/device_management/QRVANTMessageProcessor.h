#pragma once
// What the ANT device's receive loop calls for every message of one ANT channel.

#include "software/serial/device_management/AntMessage.h"

#include <cstdint>

class QRVFramerANT;

// Notifications the ANT device gives its processors.
enum class AntDeviceNotification : uint8_t { Reset = 1, SerialFailure = 2 };

class QRVANTMessageProcessor {
 public:
  virtual ~QRVANTMessageProcessor() = default;
  virtual bool Init(QRVFramerANT* framer, uint8_t channel) = 0;
  virtual void Close() = 0;
  virtual void ProcessMessage(const ANT_MESSAGE& message, uint16_t size) = 0;
  virtual void ProcessDeviceNotification(AntDeviceNotification notification) = 0;
  uint8_t GetChannelNumber() const { return mChannel; }
  virtual bool GetEnabled() = 0;

 protected:
  uint8_t mChannel = 0;
};
