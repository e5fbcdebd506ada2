#pragma once
// The progress of a long operation: completed and total counts under the object's own lock.

#include <cstdint>
#include <mutex>

namespace thr {

class Progress_t {
 public:
  explicit Progress_t(uint64_t total = 0) : mTotal(total) {}
  virtual ~Progress_t() = default;
  virtual uint64_t Completed() const {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mCompleted;
  }
  virtual uint64_t Total() const {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mTotal;
  }
  // Adds the amount, never beyond the total, then calls Update.
  virtual void Increment(uint32_t amount) {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mCompleted = mCompleted + amount > mTotal ? mTotal : mCompleted + amount;
    Update();
  }
  virtual void Update() {}

 private:
  mutable std::recursive_mutex mLock;
  uint64_t mCompleted = 0;
  uint64_t mTotal;
};

}  // namespace thr
