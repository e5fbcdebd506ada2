#pragma once
// The byte stream to the ANT stick as the framer sees it: a serial port that writes byte blocks and
// reports every received byte and every transport failure to its callback.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Transport failures a serial port reports to its callback.
enum class AntTransportError : uint8_t {
  DeviceGone = 1,   // the USB device is gone
  WriteFailed = 2,  // writing to the device failed
  ReadFailed = 3,   // reading from the device failed
  BadChecksum = 4,  // a received frame had a wrong checksum (the framer's own)
};

class QRVSerialCallback {
 public:
  virtual ~QRVSerialCallback() = default;
  virtual void ProcessByte(uint8_t byte) = 0;
  virtual void Error(uint8_t code) = 0;
};

class QRVSerial {
 public:
  virtual ~QRVSerial() = default;
  virtual bool AutoInit() = 0;
  virtual bool Init(uint32_t baudRate, uint8_t deviceNumber) = 0;
  virtual uint32_t GetDeviceSerialNumber() = 0;
  virtual bool GetDeviceUSBInfo(uint8_t /*deviceNumber*/, uint8_t* /*product*/, uint8_t* /*serial*/, size_t /*size*/) {
    return false;
  }
  virtual bool GetDevicePID(uint16_t& /*pid*/) { return false; }
  virtual bool GetDeviceVID(uint16_t& /*vid*/) { return false; }
  virtual void SetCallback(QRVSerialCallback* callback) { mCallback.store(callback); }
  virtual bool Open() = 0;
  virtual void Close(bool reset = false) = 0;
  virtual bool WriteBytes(const void* bytes, uint16_t count) = 0;
  virtual uint8_t GetDeviceNumber() = 0;

 protected:
  std::atomic<QRVSerialCallback*> mCallback{nullptr};
};
