#pragma once
// A failure of one step of the whole-file writer (platform/WholeFile.h), as a full disk makes
// it: while the object lives, the `nth` call (from 1) of `step` fails with `err`, for every file
// or only the one at `path`. The writer may run on any thread.
//
//   ostrel::test::WholeFileFault fault(platform::WholeFile::Step::Sync, ENOSPC, settingsPath);
//   EXPECT_FALSE(save());
//   EXPECT_TRUE(fault.happened());

#include "platform/WholeFile.h"

#include <QString>
#include <atomic>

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

// Every step, in the order a write takes them.
inline constexpr platform::WholeFile::Step kWholeFileSteps[] = {
    platform::WholeFile::Step::Create, platform::WholeFile::Step::Write, platform::WholeFile::Step::Flush,
    platform::WholeFile::Step::Sync,   platform::WholeFile::Step::Close, platform::WholeFile::Step::Rename};

}  // namespace ostrel::test
