#pragma once
// What the parts of the ANT manager share (AntManager.cpp: life cycle and background search;
// AntSearch.cpp: search and pairing; AntFileTransfers.cpp: the directory and file operations;
// AntCommandPipe.cpp: the command pipe): constants, byte helpers and the operation lock.

#include "DeviceLib/DeviceIO/AntErrors.h"
#include "DeviceLib/DeviceIO/AntManager.h"

#include <QByteArray>

namespace ant_manager_detail {

inline constexpr uint16_t kPipeIndex = 0xFFFE;
inline constexpr uint32_t kPollMs = 100;
inline constexpr int kAttempts = 3;
inline constexpr qint64 kDodozeEpochUnix = 631065600;  // 1989-12-31 00:00:00 UTC

inline void putLe32(QByteArray& bytes, int at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
inline quint8 byteAt(const QByteArray& bytes, int at) { return at < bytes.size() ? quint8(bytes[at]) : 0; }

}  // namespace ant_manager_detail

// The lock guard of every device operation.
class AntManager::Lock {
 public:
  Lock(AntManager& manager, bool wait) : mManager(manager) {
    manager.cancelBackgroundSearch();
    mHeld = manager.acquire(wait);
    if (mHeld) manager.setState(kBusy);
  }
  ~Lock() {
    if (!mHeld) return;
    mManager.release();
    mManager.setState(kIdle);
  }
  bool held() const { return mHeld; }

 private:
  AntManager& mManager;
  bool mHeld = false;
};
