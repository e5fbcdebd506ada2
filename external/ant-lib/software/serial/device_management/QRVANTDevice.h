#pragma once
// The library's handle on one ANT stick: owns its serial port and framer, opens the stick and
// checks that it answers, and runs the receive loop that hands each message to the processor of
// its ANT channel. The polling form opens the stick on its own thread, retries every second, and
// reopens it after every serial failure, announcing each opening as response 1.

#include "software/serial/QRVSerialGeneric.h"
#include "software/serial/device_management/QRVANTMessageProcessor.h"
#include "software/serial/device_management/QRVFramerANT.h"
#include "software/system/QRVSystem.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

inline constexpr uint8_t kAntMaxChannels = 8;
// The cancel byte while the device disconnects (a user's cancel is 1).
inline constexpr uint8_t kAntCancelDisconnecting = 2;

class QRVANTDevice {
 public:
  explicit QRVANTDevice(std::shared_ptr<UsbBackend> backend);
  virtual ~QRVANTDevice();
  QRVANTDevice(const QRVANTDevice&) = delete;
  QRVANTDevice& operator=(const QRVANTDevice&) = delete;

  virtual void HandleSerialError();
  virtual bool Open();
  virtual bool Open(uint8_t deviceNumber, uint32_t baudRate);
  virtual void Close();

  bool AddMessageProcessor(uint8_t channel, QRVANTMessageProcessor* processor);
  bool RemoveMessageProcessor(QRVANTMessageProcessor* processor);
  void ClearManagedChannelList();
  uint32_t GetSerialNumber() const { return mSerialNumber.load(); }
  bool GetDeviceSerialString(uint8_t* buffer, size_t size) { return mSerial.GetDeviceSerialString(buffer, size); }

  QRVFramerANT& Framer() { return *mFramer; }
  QRVSerialGeneric& Serial() { return mSerial; }
  QRVClock& Clock() { return mClock; }

 protected:
  bool ConnectToDevice();
  void DisconnectFromDevice();
  void ReceiveLoop();
  void NotifyProcessors(AntDeviceNotification notification);

  QRVClock& mClock;
  QRVSerialGeneric mSerial;
  std::unique_ptr<QRVFramerANT> mFramer;  // large: its receive queue lives on the heap
  std::atomic<uint8_t> mCancel{0};
  std::atomic<uint32_t> mSerialNumber{0};
  std::atomic<bool> mOpened{false};
  QRVWorker mReceiver;
  std::recursive_mutex mMainMutex;  // connecting and disconnecting
  std::mutex mProcessorMutex;       // held while a processor handles a message
  std::array<QRVANTMessageProcessor*, kAntMaxChannels> mProcessors{};
};

// Status of the polling device.
enum class AntDeviceStatus : uint32_t { Closed = 0, Retrying = 2, Open = 3 };
// Responses of the polling device.
inline constexpr uint32_t kAntDeviceResponseOpened = 1;

class QRVANTDevicePolling : public QRVANTDevice {
 public:
  explicit QRVANTDevicePolling(std::shared_ptr<UsbBackend> backend);
  ~QRVANTDevicePolling() override;

  void HandleSerialError() override;
  bool Open() override;
  bool Open(uint8_t deviceNumber, uint32_t baudRate) override;
  void Close() override;
  AntDeviceStatus GetStatus() const { return mStatus.load(); }
  uint32_t WaitForResponse(uint32_t ms) { return mResponses.Wait(ms); }

 private:
  enum class Request : uint32_t { None = 0, Open = 1, SerialFailure = 2 };
  bool ReInitDevice();
  void RequestLoop();
  void ClosePolling();

  QRVResponseQueue mResponses;
  QRVWorker mRequestThread;
  std::mutex mPollMutex;
  std::condition_variable mRequestCond;
  std::atomic<AntDeviceStatus> mStatus{AntDeviceStatus::Closed};
  Request mPending = Request::None;
  bool mAutomatic = true;
  uint8_t mDeviceNumber = 0;
  uint32_t mBaudRate = 0;
};
