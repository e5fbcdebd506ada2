#include "software/USB/device_handles/USBDeviceHandleSI.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kWriteGiveUpMs = 15'000;
constexpr uint32_t kStopBoundMs = 3'000;
constexpr int kPollSliceMs = 50;

int openExclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

USBDeviceHandleSI::USBDeviceHandleSI(UsbBackend& backend, const USBDeviceSI& device, uint32_t baudRate)
    : mBackend(backend), mDevice(device), mBaudRate(baudRate), mQueue(backend.Clock()) {
  mOpened = Open();
}

USBDeviceHandleSI::~USBDeviceHandleSI() { Close(false); }

bool USBDeviceHandleSI::TryOpen(const USBDeviceSI& device) {
  const int fd = openExclusive(device.Record().devnode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool USBDeviceHandleSI::Open() {
  mFd = openExclusive(mDevice.Record().devnode);
  if (mFd < 0) return false;
  mClosed = false;
  mRemovalWatch = mBackend.WatchRemoval(mDevice.Record(), [this] {
    mClosed = true;
    mQueue.Wake();
  });
  // The stick's rate is the one its firmware runs at (50,000 or 57,600), set exactly.
  mSavedValid = Termios2Save(mFd, mSaved);
  if (!mSavedValid || !Termios2SetRaw(mFd, mBaudRate, true)) {
    Close(false);
    return false;
  }
  if (!mReceiver.Start([this] { ReceiveLoop(); })) {
    Close(false);
    return false;
  }
  return true;
}

void USBDeviceHandleSI::ReceiveLoop() {
  uint8_t buffer[255];
  while (!mReceiver.StopRequested() && !mClosed) {
    pollfd pfd{mFd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, kPollSliceMs);
    if (ready <= 0) continue;
    const ssize_t count = ::read(mFd, buffer, sizeof buffer);
    if (count > 0) {
      mQueue.PushArray(buffer, static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // End of file, EIO or ENXIO: the port's device is gone.
    break;
  }
  mClosed = true;
  mQueue.Wake();
}

UsbHandleResult USBDeviceHandleSI::Write(const uint8_t* buffer, uint32_t length, uint32_t& written) {
  written = 0;
  if (mClosed) return UsbHandleResult::Closed;
  if (!buffer) return UsbHandleResult::NoBuffer;
  QRVClock& clock = mBackend.Clock();
  const uint64_t start = clock.NowMs();
  while (written < length) {
    const ssize_t count = ::write(mFd, buffer + written, length - written);
    if (count > 0) {
      written += static_cast<uint32_t>(count);
      continue;
    }
    if (count < 0 && (errno == ENXIO || errno == EIO)) return UsbHandleResult::Failed;
    if (mClosed) return UsbHandleResult::Closed;
    if (clock.NowMs() - start >= kWriteGiveUpMs) return UsbHandleResult::Failed;
    pollfd pfd{mFd, POLLOUT, 0};
    ::poll(&pfd, 1, 10);
  }
  return UsbHandleResult::Done;
}

UsbHandleResult USBDeviceHandleSI::Read(uint8_t* buffer, uint32_t length, uint32_t& read, uint32_t timeoutMs) {
  read = 0;
  if (mClosed) return UsbHandleResult::Closed;
  if (!buffer) return UsbHandleResult::NoBuffer;
  read = static_cast<uint32_t>(mQueue.PopArray(buffer, length, timeoutMs, [this] { return mClosed.load(); }));
  if (read) return UsbHandleResult::Done;
  return mClosed ? UsbHandleResult::Closed : UsbHandleResult::NothingReceived;
}

void USBDeviceHandleSI::Close(bool /*reset*/) {
  const bool wasGone = mClosed;
  mClosed = true;
  mReceiver.Stop({}, kStopBoundMs);
  mRemovalWatch.reset();
  if (mFd >= 0) {
    if (!wasGone) Termios2Drain(mFd);
    if (mSavedValid) Termios2Restore(mFd, mSaved);
    mSavedValid = false;
    ::close(mFd);
    mFd = -1;
  }
  mQueue.Wake();
}
