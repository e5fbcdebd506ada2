#pragma once
// Shared pieces of the service tests: collecting callbacks that arrive on other threads, and
// counting what the simulator received on a path.

#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QList>
#include <functional>
#include <mutex>

namespace servicetest {

// Callbacks of any kind, recorded in arrival order from any thread.
template <typename T>
class Recorder {
 public:
  void add(T value) {
    std::lock_guard lock(mMutex);
    mValues.append(std::move(value));
  }
  QList<T> values() const {
    std::lock_guard lock(mMutex);
    return mValues;
  }
  qsizetype size() const { return values().size(); }
  // Runs the event loop until `count` values arrived.
  bool waitFor(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return ostrel::test::waitUntil([&] { return size() >= count; }, timeout);
  }

 private:
  mutable std::mutex mMutex;
  QList<T> mValues;
};

inline int countRequests(const QList<webtest::ReceivedRequest>& requests, const QString& path) {
  int n = 0;
  for (const auto& r : requests) n += r.path == path ? 1 : 0;
  return n;
}

// Gives late outcomes a moment to show before a test checks that none came.
inline void settle() {
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
}

}  // namespace servicetest
