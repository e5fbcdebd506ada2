#include "software/serial/device_management/QRVANTDevice.h"

#include <stdexcept>

namespace {
constexpr uint32_t kResetWaitMs = 200;
constexpr uint32_t kCapabilitiesWaitMs = 200;
constexpr uint32_t kReceiveSliceMs = 1'000;
constexpr uint32_t kReceiveStopBoundMs = 2'000;
constexpr uint32_t kRequestStopBoundMs = 9'000;
constexpr uint32_t kRetryIntervalMs = 1'000;
}  // namespace

QRVANTDevice::QRVANTDevice(std::shared_ptr<UsbBackend> backend)
    : mClock(backend ? backend->Clock() : QRVClock::Monotonic()), mSerial(backend) {
  if (!backend) throw std::runtime_error("AntDevice constructor: init failed");
  mFramer = std::make_unique<QRVFramerANT>(&mSerial, mClock);
  if (!mFramer->Init(&mSerial)) throw std::runtime_error("AntDevice constructor: init failed");
  mFramer->SetCancelParameter(&mCancel);
  mSerial.SetCallback(mFramer.get());
}

QRVANTDevice::~QRVANTDevice() {
  DisconnectFromDevice();
  ClearManagedChannelList();
}

bool QRVANTDevice::Open() {
  DisconnectFromDevice();
  if (!mSerial.AutoInit()) return false;
  return ConnectToDevice();
}

bool QRVANTDevice::Open(uint8_t deviceNumber, uint32_t baudRate) {
  DisconnectFromDevice();
  if (!mSerial.Init(baudRate, deviceNumber)) return false;
  return ConnectToDevice();
}

void QRVANTDevice::Close() { DisconnectFromDevice(); }

bool QRVANTDevice::ConnectToDevice() {
  std::lock_guard lock(mMainMutex);
  mReceiver.ClearStop();
  if (!mFramer->Init(&mSerial) || !mSerial.Open()) {
    DisconnectFromDevice();
    return false;
  }
  mOpened = true;
  mSerialNumber = mSerial.GetDeviceSerialNumber();
  mFramer->ResetSystem(kResetWaitMs);
  uint8_t capabilities[4];
  if (!mFramer->GetCapabilities(capabilities, kCapabilitiesWaitMs)) {
    DisconnectFromDevice();
    return false;
  }
  ANT_MESSAGE message;
  while (mFramer->GetMessageSize() != kAntNoMessage) mFramer->GetMessage(message);
  if (!mReceiver.Running() && !mReceiver.Start([this] { ReceiveLoop(); })) {
    DisconnectFromDevice();
    return false;
  }
  return true;
}

void QRVANTDevice::DisconnectFromDevice() {
  std::lock_guard lock(mMainMutex);
  // Ends every framer wait in progress; a user's cancel is 1, this is not one.
  uint8_t idle = 0;
  mCancel.compare_exchange_strong(idle, kAntCancelDisconnecting);
  mReceiver.Stop([this] { mFramer->InterruptWait(); }, kReceiveStopBoundMs);
  if (mOpened) {
    mFramer->ResetSystem(kResetWaitMs);
    mSerial.Close(true);
    mOpened = false;
  }
  // A user's cancel set meanwhile stays for its owner to see.
  uint8_t disconnecting = kAntCancelDisconnecting;
  mCancel.compare_exchange_strong(disconnecting, 0);
}

void QRVANTDevice::ReceiveLoop() {
  ANT_MESSAGE message;
  while (!mReceiver.StopRequested()) {
    const uint16_t pending = mFramer->WaitForMessage(kReceiveSliceMs);
    if (pending == kAntNoMessage) continue;
    if (pending == kAntFramerErrorSize) {
      mFramer->GetMessage(message);
      HandleSerialError();
      continue;
    }
    const uint16_t size = mFramer->GetMessage(message, kAntMaxDataSize);
    if (size == kAntNoMessage) continue;
    if (message.ucMessageID == antmsg::kSerialError) {
      HandleSerialError();
      continue;
    }
    const uint8_t channel = QRVFramerANT::GetChannelNumber(message);
    if (channel >= kAntMaxChannels) continue;
    std::lock_guard lock(mProcessorMutex);
    QRVANTMessageProcessor* processor = mProcessors[channel];
    if (processor && processor->GetEnabled()) processor->ProcessMessage(message, size);
  }
}

bool QRVANTDevice::AddMessageProcessor(uint8_t channel, QRVANTMessageProcessor* processor) {
  std::lock_guard lock(mProcessorMutex);
  if (channel >= kAntMaxChannels || !processor || mProcessors[channel]) return false;
  mProcessors[channel] = processor;
  processor->Init(mFramer.get(), channel);
  return true;
}

bool QRVANTDevice::RemoveMessageProcessor(QRVANTMessageProcessor* processor) {
  std::lock_guard lock(mProcessorMutex);
  if (!processor) return false;
  const uint8_t channel = processor->GetChannelNumber();
  if (channel >= kAntMaxChannels || mProcessors[channel] != processor) return false;
  processor->Close();
  mProcessors[channel] = nullptr;
  return true;
}

void QRVANTDevice::ClearManagedChannelList() {
  std::lock_guard lock(mProcessorMutex);
  mProcessors.fill(nullptr);
}

void QRVANTDevice::NotifyProcessors(AntDeviceNotification notification) {
  std::lock_guard lock(mProcessorMutex);
  for (QRVANTMessageProcessor* processor : mProcessors)
    if (processor) processor->ProcessDeviceNotification(notification);
}

void QRVANTDevice::HandleSerialError() {
  NotifyProcessors(AntDeviceNotification::SerialFailure);
  DisconnectFromDevice();
}

// ---- polling ------------------------------------------------------------------------------

QRVANTDevicePolling::QRVANTDevicePolling(std::shared_ptr<UsbBackend> backend)
    : QRVANTDevice(std::move(backend)), mResponses(mClock) {}

QRVANTDevicePolling::~QRVANTDevicePolling() { ClosePolling(); }

bool QRVANTDevicePolling::Open() {
  {
    std::lock_guard lock(mPollMutex);
    mAutomatic = true;
  }
  return ReInitDevice();
}

bool QRVANTDevicePolling::Open(uint8_t deviceNumber, uint32_t baudRate) {
  {
    std::lock_guard lock(mPollMutex);
    mAutomatic = false;
    mDeviceNumber = deviceNumber;
    mBaudRate = baudRate;
  }
  return ReInitDevice();
}

void QRVANTDevicePolling::Close() {
  ClosePolling();
  QRVANTDevice::Close();
}

bool QRVANTDevicePolling::ReInitDevice() {
  Close();
  mResponses.Clear(false);
  if (!mRequestThread.Start([this] { RequestLoop(); })) return false;
  std::lock_guard lock(mPollMutex);
  mPending = Request::Open;
  mRequestCond.notify_all();
  return true;
}

void QRVANTDevicePolling::HandleSerialError() {
  std::lock_guard lock(mPollMutex);
  mPending = Request::SerialFailure;
  mRequestCond.notify_all();
}

void QRVANTDevicePolling::RequestLoop() {
  std::unique_lock lock(mPollMutex);
  while (!mRequestThread.StopRequested()) {
    if (mPending == Request::None) {
      mClock.WaitFor(mRequestCond, lock, kRetryIntervalMs,
                     [this] { return mPending != Request::None || mRequestThread.StopRequested(); });
      if (mPending == Request::None && mStatus == AntDeviceStatus::Retrying) mPending = Request::Open;
    }
    if (mRequestThread.StopRequested()) break;
    if (mPending == Request::Open) {
      const bool automatic = mAutomatic;
      const uint8_t deviceNumber = mDeviceNumber;
      const uint32_t baudRate = mBaudRate;
      lock.unlock();
      const bool opened = automatic ? QRVANTDevice::Open() : QRVANTDevice::Open(deviceNumber, baudRate);
      lock.lock();
      mStatus = opened ? AntDeviceStatus::Open : AntDeviceStatus::Retrying;
      if (opened) mResponses.Post(kAntDeviceResponseOpened);
    }
    if (mPending == Request::SerialFailure) {
      lock.unlock();
      QRVANTDevice::HandleSerialError();
      lock.lock();
      mStatus = AntDeviceStatus::Retrying;
      mPending = Request::Open;
    } else {
      mPending = Request::None;
    }
  }
  mPending = Request::None;
  lock.unlock();
  QRVANTDevice::Close();
}

void QRVANTDevicePolling::ClosePolling() {
  mResponses.Clear(true);
  mRequestThread.Stop(
      [this] {
        std::lock_guard lock(mPollMutex);
        mRequestCond.notify_all();
      },
      kRequestStopBoundMs);
  mStatus = AntDeviceStatus::Closed;
}
