#include "software/system/QRVSystem.h"

#include <cstring>
#include <iostream>

namespace {
std::atomic<int> gRunningWorkers{0};
}  // namespace

int QRVWorker::RunningCount() { return gRunningWorkers.load(); }

bool QRVWorker::Start(std::function<void()> body) {
  std::lock_guard lock(mMutex);
  if (mRunning) return false;
  if (mThread.joinable()) mThread.join();
  mStop.store(false);
  mRunning = true;
  ++gRunningWorkers;
  try {
    mThread = std::thread([this, body = std::move(body)] {
      body();
      std::lock_guard ended(mMutex);
      mRunning = false;
      --gRunningWorkers;
      mEnded.notify_all();
    });
  } catch (const std::system_error&) {
    mRunning = false;
    --gRunningWorkers;
    return false;
  }
  return true;
}

void QRVWorker::Stop(const std::function<void()>& wake, uint32_t boundMs) {
  mStop.store(true);
  if (wake) wake();
  if (IsCurrentThread()) return;  // a thread that stops itself ends on its own
  {
    std::unique_lock lock(mMutex);
    if (mRunning && boundMs > 0) {
      // Real time on purpose: this bounds a shutdown, whatever clock the library runs on.
      if (!mEnded.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return !mRunning; })) {
        std::cerr << "ant-lib: a worker thread did not end within " << boundMs << " ms; still waiting\n";
      }
    }
  }
  if (mThread.joinable()) mThread.join();
}

bool QRVWorker::Running() const {
  std::lock_guard lock(mMutex);
  return mRunning;
}

void QRVResponseQueue::Post(uint32_t response) {
  std::lock_guard lock(mMutex);
  mQueue.push_back(response);
  mCond.notify_all();
}

uint32_t QRVResponseQueue::Wait(uint32_t ms) {
  std::unique_lock lock(mMutex);
  mClock.WaitFor(mCond, lock, ms, [this] { return mStopped || !mQueue.empty(); });
  if (mStopped || mQueue.empty()) return 0;
  const uint32_t response = mQueue.front();
  mQueue.pop_front();
  return response;
}

void QRVResponseQueue::Clear(bool stopped) {
  std::lock_guard lock(mMutex);
  mQueue.clear();
  mStopped = stopped;
  mCond.notify_all();
}

void QRVResponseQueue::SetStopped(bool stopped) {
  std::lock_guard lock(mMutex);
  mStopped = stopped;
  mCond.notify_all();
}

QRVTimer::QRVTimer(std::function<void()> callback, uint32_t intervalMs, bool recurring, QRVClock& clock)
    : mCallback(std::move(callback)), mInterval(intervalMs), mRecurring(recurring), mClock(clock) {
  try {
    const uint64_t start = mClock.NowMs();
    mThread = std::thread([this, start] { Run(start); });
  } catch (const std::system_error&) {
    mCallback = nullptr;
    mEnded = true;
  }
}

QRVTimer::~QRVTimer() {
  {
    std::lock_guard lock(mMutex);
    mStop = true;
    mStopCond.notify_all();
  }
  if (mThread.joinable()) mThread.join();
}

bool QRVTimer::NoError() const { return mCallback != nullptr && !mEnded; }

void QRVTimer::Run(uint64_t deadline) {
  std::unique_lock lock(mMutex);
  while (!mStop) {
    deadline += mInterval;
    while (!mStop && mClock.NowMs() < deadline) mClock.WaitUntil(mStopCond, lock, deadline);
    if (mStop) break;
    lock.unlock();
    mCallback();
    lock.lock();
    if (!mRecurring) break;
  }
  mEnded = true;
}

uint16_t Convert_Bytes_To_USHORT(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high << 8) | low); }

uint32_t Convert_Bytes_To_ULONG(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0) {
  return (uint32_t{b3} << 24) | (uint32_t{b2} << 16) | (uint32_t{b1} << 8) | b0;
}

void Convert_USHORT_To_Bytes(uint16_t value, uint8_t* high, uint8_t* low) {
  if (high) *high = static_cast<uint8_t>(value >> 8);
  if (low) *low = static_cast<uint8_t>(value);
}

void Convert_ULONG_To_Bytes(uint32_t value, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
  if (b3) *b3 = static_cast<uint8_t>(value >> 24);
  if (b2) *b2 = static_cast<uint8_t>(value >> 16);
  if (b1) *b1 = static_cast<uint8_t>(value >> 8);
  if (b0) *b0 = static_cast<uint8_t>(value);
}

int VSNPRINTF(char* buffer, size_t size, const char* format, va_list args) {
  if (size == 0 || !buffer) return -1;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  const int written = std::vsnprintf(buffer, size, format, args);
  if (written < 0) return written;
  buffer[size - 1] = '\0';
  return written > static_cast<int>(size - 1) ? static_cast<int>(size - 1) : written;
}

int SNPRINTF(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VSNPRINTF(buffer, size, format, args);
  va_end(args);
  return result;
}

bool STRNCPY(char* destination, const char* source, size_t size) {
  if (!destination || !source) return false;
  const size_t length = std::strlen(source);
  if (length + 1 > size) return false;
  std::memcpy(destination, source, length + 1);
  return true;
}

bool STRNCAT(char* destination, const char* source, size_t size) {
  if (!destination || !source) return false;
  const size_t have = strnlen(destination, size);
  const size_t add = std::strlen(source);
  if (have == size || have + add + 1 > size) return false;
  std::memcpy(destination + have, source, add + 1);
  return true;
}
