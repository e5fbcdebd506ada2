#pragma once
// A stick reached as the serial port (/dev/ttyUSB*) that the kernel's cp210x driver makes of it,
// set to the asked rate through termios2; its removal comes from the backend's udev watch.

#include "software/USB/device_handles/TSQueue.h"
#include "software/USB/device_handles/USBDeviceHandle.h"
#include "software/USB/usb_driver/Termios2.h"
#include "software/system/QRVSystem.h"

#include <atomic>
#include <memory>

class USBDeviceHandleSI : public USBDeviceHandle {
 public:
  USBDeviceHandleSI(UsbBackend& backend, const USBDeviceSI& device, uint32_t baudRate);
  ~USBDeviceHandleSI() override;

  bool Opened() const { return mOpened; }
  UsbHandleResult Write(const uint8_t* buffer, uint32_t length, uint32_t& written) override;
  UsbHandleResult Read(uint8_t* buffer, uint32_t length, uint32_t& read, uint32_t timeoutMs) override;
  const USBDevice& GetDevice() const override { return mDevice; }
  void Close(bool reset) override;

  // Opens the port exclusively and closes it again.
  static bool TryOpen(const USBDeviceSI& device);

 private:
  bool Open();
  void ReceiveLoop();

  UsbBackend& mBackend;
  USBDeviceSI mDevice;
  uint32_t mBaudRate;
  int mFd = -1;
  SavedTermios mSaved;
  bool mSavedValid = false;
  TSQueue mQueue;
  QRVWorker mReceiver;
  std::unique_ptr<UsbRemovalWatch> mRemovalWatch;
  std::atomic<bool> mClosed{true};
  bool mOpened = false;
};
