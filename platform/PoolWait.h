#pragma once
// Blocks of the shared thread pool (dispatchGlobal) that wait for other work: an operation
// waiting for its download, its device or the user's answer. The pool has as many threads as
// the computer has cores for the process (one on a one-core computer or under a one-core
// affinity), so blocks that wait there could take every thread while the work they wait for
// (the download's checksum, say) sits in the pool's queue behind them, and nothing would ever
// go on. While a PoolWait lives, a block of the pool gives its place to the pool's next block;
// on any other thread it does nothing.

namespace platform {

class PoolWait {
 public:
  PoolWait();
  ~PoolWait();
  PoolWait(const PoolWait&) = delete;
  PoolWait& operator=(const PoolWait&) = delete;

 private:
  bool mReleased = false;
};

}  // namespace platform
