#pragma once
// Running work on the main thread, on serial queues and on the shared thread pool.

#include <QString>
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

// A serial queue: blocks run one after another, in order, on the queue's own thread, which
// runs an event loop, so timers and Qt objects made on it work there. The destructor runs
// every block already queued, then ends the thread.
class DispatchQueue {
 public:
  explicit DispatchQueue(const QString& label);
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
  QString mLabel;
  std::unique_ptr<QThread> mThread;
  QObject* mContext = nullptr;
};

// Names the calling thread (Linux keeps the first 15 characters).
void setCurrentThreadName(const QString& name);

}  // namespace platform
