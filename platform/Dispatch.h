#pragma once
// Running work on the main thread, on serial queues and on the shared thread pool.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace platform {

using Block = std::function<void()>;

// True on the thread that runs the application's event loop.
bool isMainThread();

// Posts the block to the main thread's event loop; returns at once.
void dispatchMain(Block block);
// Runs the block on the main thread and waits for it (runs it directly when already there).
void dispatchMainSync(const Block& block);
// Runs the block on the main thread after the delay.
void dispatchMainAfter(int milliseconds, Block block);
// Runs the block on the shared thread pool (concurrent background work).
void dispatchGlobal(Block block);

// For a program that works in bursts and waits in between: from now on a thread of the shared
// pool ends after `milliseconds` without work (Qt keeps one 30 s), and `milliseconds` after a
// burst (more than one block of dispatchGlobal at once) has ended, with no block queued or
// running then, `whenRested` runs (by default releaseFreeMemory): once per burst, never while a
// block is queued or runs; single blocks now and then (a timer's) start no rest of their own.
// `after` schedules the look at the end of a rest (by default dispatchMainAfter, so it runs on
// the main thread). 0 turns the rest off again (the pool's threads keep the time they have);
// until this is called the pool keeps Qt's settings and nothing runs.
using Scheduler = std::function<void(int milliseconds, Block block)>;
void setPoolRest(int milliseconds, Block whenRested = {}, Scheduler after = {});
// Gives the pages of freed heap memory, of every thread's arena, back to the system.
void releaseFreeMemory();

// The end of a program, in steps that run in this order as the application object goes (before
// the application's other shutdown routines), whatever order their routines were added in:
//   DeviceThreads   the threads of the device stacks (the ANT receive and request loops), which
//                   use process-wide objects that go after main (the ANT clock)
//   DispatchQueues  every dispatch queue still alive but those a later step stops (below)
//   WebRequests     the request layer's thread, with what lives on it (its access manager)
//   Networking      the downloads' networking threads, which blocks of the queues may wait for
// Within a step the routine added last runs first. A program that ends its threads itself calls
// its own shutdown before that; the steps then find little left to do.
enum class ExitStep { DeviceThreads, DispatchQueues, WebRequests, Networking };
void atExit(ExitStep step, Block routine);
// Runs the steps now, once (the application object's end does; tests call it themselves).
void runExitSteps();

// Stops every dispatch queue still alive, the youngest first: each runs the blocks already
// queued and ends its thread. The exit step DispatchQueues stops those of that step so. A queue
// whose thread does not end within a few seconds (a block that waits for what never comes) is
// logged and left running: nothing waits for a thread forever. From here on dispatchMainSync
// from another thread returns without running its block, and blocks handed to a stopped queue do
// not run.
void stopDispatchQueues();

// A serial queue: blocks run one after another, in order, on the queue's own thread, which
// runs an event loop, so timers and Qt objects made on it work there. The destructor runs
// every block already queued, then ends the thread, waiting for it a few seconds at most (a
// thread that does not end is logged and left running).
class DispatchQueue {
 public:
  // `stoppedAt`: the exit step that stops the queue when it is still alive then; a layer whose
  // queue holds objects it must delete on it first (the request layer's) stops it in its own
  // step.
  explicit DispatchQueue(const QString& label, ExitStep stoppedAt = ExitStep::DispatchQueues);
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const QString& label() const { return mLabel; }
  void async(Block block);
  void sync(const Block& block);
  void after(int milliseconds, Block block);
  bool isCurrent() const;
  // An object living on the queue's thread, a context for connections and timers.
  QObject* context() const;
  QThread* thread() const;

 private:
  friend void stopQueuesOf(const ExitStep* step);
  // Runs what is queued and ends the thread; false when it did not end in time.
  bool stop();

  QString mLabel;
  ExitStep mStoppedAt;
  std::unique_ptr<QThread> mThread;
  QObject* mContext = nullptr;
  std::atomic<bool> mStopped{false};  // the thread has ended, or was left running
};

// Deletes a queue that may be the caller's own (the last owner of the queue's owner went in one
// of its blocks): at once from another thread; from its own, on the main thread later, and at the
// latest when the queues stop at exit.
void deleteQueue(std::unique_ptr<DispatchQueue> queue);

// Names the calling thread (Linux keeps the first 15 characters).
void setCurrentThreadName(const QString& name);

}  // namespace platform
