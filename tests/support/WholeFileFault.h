#pragma once
// A failure of one step of the whole-file writer (platform/WholeFile.h), as a full disk makes
// it: while the object lives, the `nth` call (from 1) of `step` fails with `err`, for every file
// or only the one at `path`. The writer may run on any thread.
//
//   ostrel::test::WholeFileFault fault(platform::WholeFile::Step::Sync, ENOSPC, settingsPath);
//   EXPECT_FALSE(save());
//   EXPECT_TRUE(fault.happened());
//
// WholeFileSyncs records which threads sync one file, and may hold the first sync.

#include "platform/WholeFile.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel::test {

class WholeFileFault {
 public:
  WholeFileFault(platform::WholeFile::Step step, int err, const QString& path = {}, int nth = 1) {
    platform::WholeFile::setFaultHookForTesting(
        [this, step, err, path, nth](platform::WholeFile::Step at, const QString& target, const QString&) {
          if (at != step || (!path.isEmpty() && target != path)) return 0;
          return ++mCalls == nth ? err : 0;
        });
  }
  ~WholeFileFault() { platform::WholeFile::setFaultHookForTesting({}); }
  WholeFileFault(const WholeFileFault&) = delete;
  WholeFileFault& operator=(const WholeFileFault&) = delete;

  // How often the step was asked for so far; the fault came when it reached `nth`.
  int calls() const { return mCalls; }
  bool happened(int nth = 1) const { return mCalls >= nth; }

 private:
  std::atomic<int> mCalls{0};
};

// The syncs to the disk of one file's writes as the whole-file writer makes them: the thread of
// each, and, when asked, the first one made off the test's thread held at its sync until the
// test lets it go on (goOn() before the object goes).
class WholeFileSyncs {
 public:
  explicit WholeFileSyncs(const QString& path, bool holdTheFirst = false) : mPath(path), mHoldTheFirst(holdTheFirst) {
    platform::WholeFile::setFaultHookForTesting(
        [this](platform::WholeFile::Step step, const QString& target, const QString&) {
          if (step != platform::WholeFile::Step::Sync || target != mPath) return 0;
          std::unique_lock lock(mMutex);
          mThreads.push_back(std::this_thread::get_id());
          // Held only off the test's thread: a write made by the caller would wait for itself.
          if (mHoldTheFirst && mThreads.size() == 1 && std::this_thread::get_id() != mTestThread) {
            mHeld = true;
            mChanged.notify_all();
            mChanged.wait(lock, [this] { return mGoOn; });
          }
          return 0;
        });
  }
  ~WholeFileSyncs() { platform::WholeFile::setFaultHookForTesting({}); }
  WholeFileSyncs(const WholeFileSyncs&) = delete;
  WholeFileSyncs& operator=(const WholeFileSyncs&) = delete;
  // Waits until the first write is held at its sync.
  bool waitUntilHeld() {
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return mHeld || !mThreads.empty(); });
    return mHeld;
  }
  void goOn() {
    std::lock_guard lock(mMutex);
    mGoOn = true;
    mChanged.notify_all();
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mMutex);
    return mThreads;
  }

 private:
  const QString mPath;
  const bool mHoldTheFirst;
  const std::thread::id mTestThread = std::this_thread::get_id();
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<std::thread::id> mThreads;
  bool mHeld = false;
  bool mGoOn = false;
};

// Every step, in the order a write takes them.
inline constexpr platform::WholeFile::Step kWholeFileSteps[] = {
    platform::WholeFile::Step::Create, platform::WholeFile::Step::Write, platform::WholeFile::Step::Flush,
    platform::WholeFile::Step::Sync,   platform::WholeFile::Step::Close, platform::WholeFile::Step::Rename};

}  // namespace ostrel::test
