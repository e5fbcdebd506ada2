#pragma once
// Sticks reached over USB: directly (the ANT stream on bulk endpoints 0x01 and 0x81 of interface 0)
// or through the stick's CP210x USB-to-UART bridge, which is set up with vendor requests first.

#include "software/USB/device_handles/TSQueue.h"
#include "software/USB/device_handles/USBDeviceHandle.h"
#include "software/system/QRVSystem.h"

#include <atomic>
#include <memory>

class USBDeviceHandleLibusb : public USBDeviceHandle {
 public:
  // Opens the stick; `Opened()` tells whether it worked.
  USBDeviceHandleLibusb(UsbBackend& backend, const USBDeviceLibusb& device);
  ~USBDeviceHandleLibusb() override;

  bool Opened() const { return mOpened; }
  UsbHandleResult Write(const uint8_t* buffer, uint32_t length, uint32_t& written) override;
  UsbHandleResult Read(uint8_t* buffer, uint32_t length, uint32_t& read, uint32_t timeoutMs) override;
  const USBDevice& GetDevice() const override { return mDevice; }
  void Close(bool reset) override;

  // Whether the stick can be opened and closed again at once.
  static bool TryOpen(UsbBackend& backend, const USBDeviceLibusb& device);

 protected:
  // Runs after the device is open and before the stream starts; false fails the opening.
  virtual bool PrepareStream() { return true; }
  virtual void EndStream() {}
  bool Open();
  void ReceiveLoop();

  UsbBackend& mBackend;
  USBDeviceLibusb mDevice;
  std::unique_ptr<UsbDeviceIo> mIo;
  TSQueue mQueue;
  QRVWorker mReceiver;
  std::atomic<bool> mClosed{true};
  bool mOpened = false;
  bool mInterfaceClaimed = false;
};

class USBDeviceHandleSILibusb : public USBDeviceHandleLibusb {
 public:
  USBDeviceHandleSILibusb(UsbBackend& backend, const USBDeviceLibusb& device, uint32_t baudRate);
  ~USBDeviceHandleSILibusb() override;

 protected:
  bool PrepareStream() override;
  void EndStream() override;

 private:
  UsbHandleResult Request(uint8_t request, uint16_t value, uint8_t* data, uint16_t length);
  uint32_t mBaudRate;
};
