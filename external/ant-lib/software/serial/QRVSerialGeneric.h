#pragma once
// The serial port of the ANT host library: finds the stick among the USB devices, opens it through
// the stick handles, writes byte blocks and hands every received byte to the framer.

#include "software/USB/device_handles/USBDeviceHandle.h"
#include "software/serial/QRVSerial.h"
#include "software/system/QRVSystem.h"

#include <memory>
#include <mutex>

class QRVSerialGeneric : public QRVSerial {
 public:
  explicit QRVSerialGeneric(std::shared_ptr<UsbBackend> backend);
  ~QRVSerialGeneric() override;

  bool AutoInit() override;
  bool Init(uint32_t baudRate, uint8_t deviceNumber) override;
  bool Init(uint32_t baudRate, uint8_t deviceNumber, const USBDevice& device);
  uint32_t GetDeviceSerialNumber() override;
  bool GetDeviceUSBInfo(uint8_t deviceNumber, uint8_t* product, uint8_t* serial, size_t size) override;
  bool GetDevicePID(uint16_t& pid) override;
  bool GetDeviceVID(uint16_t& vid) override;
  bool GetDeviceSerialString(uint8_t* buffer, size_t size);
  bool Open() override;
  void Close(bool reset = false) override;
  bool WriteBytes(const void* bytes, uint16_t count) override;
  uint8_t GetDeviceNumber() override { return mDeviceNumber; }
  uint32_t GetBaudRate() const { return mBaudRate; }
  void USBReset();

  UsbBackend& Backend() { return *mBackend; }

  static constexpr uint32_t kResetIntervalMs = 31'000;

 private:
  void ReceiveLoop();

  std::shared_ptr<UsbBackend> mBackend;
  std::mutex mHandleMutex;  // guards mHandle against a close while writing
  std::unique_ptr<USBDeviceHandle> mHandle;
  std::unique_ptr<USBDevice> mChosen;
  QRVWorker mReceiver;
  uint8_t mDeviceNumber = 255;
  uint32_t mBaudRate = 0;
};
