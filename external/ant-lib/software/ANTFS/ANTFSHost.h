#pragma once
// The one object through which the system uses the ANT host library: owns the polling ANT device
// and the ANT-FS host channel on ANT channel 0, and merges their responses into one queue.

#include "software/ANTFS/ANTFSHostChannel.h"
#include "software/serial/device_management/QRVANTDevice.h"

#include <memory>
#include <mutex>
#include <optional>

// Facade status values (GetStatus).
enum class AntfsHostStatus : uint32_t {
  Closed = 0,
  Opening = 1,
  Open = 2,
  Disconnecting = 3,
  Searching = 4,
  Connected = 5,
  Authenticating = 6,
  Transport = 7,
  Downloading = 8,
  Uploading = 9,
  Erasing = 10,
  SendingPipe = 11,
  ReceivingPipe = 12,
};

// One entry of the factory pairing table that the stick carries in its USB serial-number string.
struct AntFactoryPairing {
  uint16_t value = 0;
  uint32_t deviceId = 0;
};

// Reads entry `entry` of the factory pairing table from the serial-number string `serial` (its
// `length` bytes as read from the stick); every offset is checked against those bytes.
std::optional<AntFactoryPairing> ParseFactoryPairingTable(const uint8_t* serial, size_t length, uint8_t entry);

class ANTFSHost {
 public:
  explicit ANTFSHost(std::shared_ptr<UsbBackend> backend = MakeDefaultUsbBackend());
  ~ANTFSHost();

  bool Init();
  bool Init(uint8_t deviceNumber, uint32_t baudRate);
  void Close();
  uint32_t WaitForResponse(uint32_t ms) { return mResponses.Wait(ms); }
  AntfsHostStatus GetStatus();

  ANTFSHostChannel& Channel() { return *mChannel; }
  QRVANTDevicePolling& Device() { return *mDevice; }

  uint8_t SearchForDevice(uint8_t searchFrequency, uint8_t transportFrequency, uint16_t deviceNumber,
                          bool useRequestPage);
  bool getFactorySavedPairingInfo(uint8_t entry, uint16_t* value, uint32_t* deviceId);
  uint32_t StickSerialNumber() const { return mStickSerial.load(); }

  // Pass-throughs to the host channel.
  uint8_t Authenticate(uint8_t type, const uint8_t* string, uint8_t length, uint8_t* response, uint8_t* responseSize,
                       uint32_t timeoutMs) {
    return mChannel->Authenticate(type, string, length, response, responseSize, timeoutMs);
  }
  uint8_t Disconnect(uint16_t blackoutSeconds, uint8_t type = 0, uint8_t time = 0, uint8_t appTime = 0) {
    return mChannel->Disconnect(blackoutSeconds, type, time, appTime);
  }
  uint8_t Download(uint16_t index, uint32_t offset, uint32_t maxSize, uint32_t maxBlock) {
    return mChannel->Download(index, offset, maxSize, maxBlock);
  }
  uint8_t Upload(uint16_t index, uint32_t offset, uint32_t size, const uint8_t* data, bool force, uint32_t maxBlock) {
    return mChannel->Upload(index, offset, size, data, force, maxBlock);
  }
  uint8_t ManualTransfer(uint16_t index, uint32_t offset, uint32_t size, const uint8_t* data) {
    return mChannel->ManualTransfer(index, offset, size, data);
  }
  uint8_t EraseData(uint16_t index) { return mChannel->EraseData(index); }
  bool GetTransferData(uint32_t* size, uint8_t* buffer) { return mChannel->GetTransferData(size, buffer); }
  bool RecoverTransferData(uint32_t* size, uint8_t* buffer) { return mChannel->RecoverTransferData(size, buffer); }
  bool GetDownloadStatus(uint32_t* done, uint32_t* total) { return mChannel->GetDownloadStatus(done, total); }
  bool GetUploadStatus(uint32_t* done, uint32_t* total) { return mChannel->GetUploadStatus(done, total); }
  void Cancel() { mChannel->Cancel(); }

 private:
  bool InitHost(uint8_t deviceNumber, uint32_t baudRate, bool automatic);
  void ThreadLoop();

  std::shared_ptr<UsbBackend> mBackend;
  std::unique_ptr<QRVANTDevicePolling> mDevice;
  std::unique_ptr<ANTFSHostChannel> mChannel;
  QRVResponseQueue mResponses;
  QRVWorker mThread;
  std::mutex mMain;
  bool mOpened = false;
  AntfsHostStatus mLastStatus = AntfsHostStatus::Closed;
  std::atomic<uint32_t> mStickSerial{0};
};
