#include "platform/Dispatch.h"

#include "platform/HappensBefore.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>

namespace platform {

namespace {

// How long stopping waits for a queue's thread.
constexpr int kStopWaitMilliseconds = 5000;

std::atomic<bool> gStopping{false};  // stopDispatchQueues() has begun

// The queues alive, oldest first.
std::mutex& queuesMutex() {
  static std::mutex m;
  return m;
}
std::vector<DispatchQueue*>& liveQueues() {
  static std::vector<DispatchQueue*> queues;
  return queues;
}
// The queue stopDispatchQueues() is stopping (guarded by queuesMutex()), and the signal that it
// is done with it: a queue destroyed on another thread meanwhile waits for that, since the stop
// still uses the queue's thread and members.
DispatchQueue* gBeingStopped = nullptr;
std::condition_variable& stopDone() {
  static std::condition_variable done;
  return done;
}

// The queues deleted from their own thread, waiting to be deleted from another (guarded by
// queuesMutex()).
std::vector<DispatchQueue*>& orphanQueues() {
  static std::vector<DispatchQueue*> queues;
  return queues;
}

void deleteOrphans() {
  std::vector<DispatchQueue*> orphans;
  {
    std::lock_guard lock(queuesMutex());
    orphans.swap(orphanQueues());
  }
  for (DispatchQueue* queue : orphans) delete queue;
}

// The routines of the exit steps, in the order added (guarded by exitMutex()).
std::mutex& exitMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<ExitStep, Block>>& exitRoutines() {
  static std::vector<std::pair<ExitStep, Block>> routines;
  return routines;
}

// The exit steps run before the application's other shutdown routines: the newest routine runs
// first, so the one routine of the steps is made the newest again whenever a part adds to them.
void registerExitSteps() {
  if (!QCoreApplication::instance()) return;
  qRemovePostRoutine(runExitSteps);
  qAddPostRoutine(runExitSteps);
}

void runStep(ExitStep step) {
  for (;;) {
    Block routine;
    {
      std::lock_guard lock(exitMutex());
      auto& routines = exitRoutines();
      const auto last =
          std::find_if(routines.rbegin(), routines.rend(), [step](const auto& r) { return r.first == step; });
      if (last == routines.rend()) break;
      routine = std::move(last->second);
      routines.erase(std::next(last).base());
    }
    routine();
  }
}

}  // namespace

// Stops the live queues of `step`, or every live queue.
void stopQueuesOf(const ExitStep* step) {
  gStopping = true;
  for (;;) {
    DispatchQueue* youngest = nullptr;
    {
      std::lock_guard lock(queuesMutex());
      auto& queues = liveQueues();
      const auto found = std::find_if(queues.rbegin(), queues.rend(),
                                      [step](const DispatchQueue* q) { return !step || q->mStoppedAt == *step; });
      if (found == queues.rend()) break;
      youngest = *found;
      queues.erase(std::next(found).base());
      gBeingStopped = youngest;
    }
    youngest->stop();
    {
      std::lock_guard lock(queuesMutex());
      gBeingStopped = nullptr;
    }
    stopDone().notify_all();
  }
  deleteOrphans();
}

void stopDispatchQueues() { stopQueuesOf(nullptr); }

void atExit(ExitStep step, Block routine) {
  {
    std::lock_guard lock(exitMutex());
    exitRoutines().emplace_back(step, std::move(routine));
  }
  registerExitSteps();
}

void runExitSteps() {
  // The main thread serves nothing more: a thread that waits for it would wait for ever, so from
  // the first step on dispatchMainSync from another thread returns without running its block.
  gStopping = true;
  for (const ExitStep step :
       {ExitStep::DeviceThreads, ExitStep::DispatchQueues, ExitStep::WebRequests, ExitStep::Networking}) {
    runStep(step);
    // A step's queues that its routines left alive stop with it.
    stopQueuesOf(&step);
  }
  stopDispatchQueues();
}

void deleteQueue(std::unique_ptr<DispatchQueue> queue) {
  if (!queue) return;
  if (!queue->isCurrent()) return queue.reset();
  {
    std::lock_guard lock(queuesMutex());
    orphanQueues().push_back(queue.release());
  }
  dispatchMain(deleteOrphans);
}

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void dispatchMain(Block block) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    DLOG_WARN("dispatchMain without an application object; running the block in place");
    block();
    return;
  }
  hb::invokeQueued(app, std::move(block));
}

void dispatchMainSync(const Block& block) {
  auto* app = QCoreApplication::instance();
  if (!app || isMainThread()) {
    block();
    return;
  }
  if (gStopping) {
    // The main thread is ending the program and waits for this thread: it would never run it.
    DLOG_DEBUG("dispatchMainSync while the queues stop: the block does not run");
    return;
  }
  hb::invokeBlocking(app, block);
}

void dispatchMainAfter(int milliseconds, Block block) {
  dispatchMain([milliseconds, block = std::move(block)]() mutable {
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(block));
  });
}

namespace {
// Whether this thread runs a block of dispatchGlobal now (PoolWait gives its place back).
thread_local bool tRunsGlobalBlock = false;

// The pool's rest (setPoolRest): the blocks of dispatchGlobal queued or running, the most that
// were at once since the last rest, and whether a look at the end of a rest is pending.
std::atomic<int> gPoolBlocks{0};
std::atomic<int> gPoolPeak{0};
std::atomic<bool> gRestLookPending{false};
std::atomic<int> gRestMilliseconds{0};
std::mutex gRestMutex;
Block gWhenRested;
Scheduler gRestScheduler;

void lookAtTheRest() {
  if (gRestMilliseconds.load() <= 0 || gRestLookPending.exchange(true)) return;
  Scheduler after;
  {
    std::lock_guard lock(gRestMutex);
    after = gRestScheduler;
  }
  after(gRestMilliseconds.load(), [] {
    gRestLookPending = false;
    // A block that is queued or runs looks again when it ends; single blocks now and then (a
    // timer's) are no burst.
    if (gPoolBlocks.load() != 0 || gPoolPeak.load() < 2) return;
    gPoolPeak = 0;
    Block whenRested;
    {
      std::lock_guard lock(gRestMutex);
      whenRested = gWhenRested;
    }
    if (whenRested) whenRested();
  });
}

void afterOnTheMainThread(int milliseconds, Block block) {
  // Without the application object (the program ends) there is no main thread to look from.
  if (QCoreApplication::instance()) dispatchMainAfter(milliseconds, std::move(block));
}
}  // namespace

void dispatchGlobal(Block block) {
  const bool rests = gRestMilliseconds.load() > 0;
  if (rests) {
    const int blocks = ++gPoolBlocks;
    for (int peak = gPoolPeak.load(); blocks > peak && !gPoolPeak.compare_exchange_weak(peak, blocks);) {}
  }
  hb::start(*QThreadPool::globalInstance(), [block = std::move(block), rests] {
    {
      struct Mark {
        Mark() { tRunsGlobalBlock = true; }
        ~Mark() { tRunsGlobalBlock = false; }
      } mark;
      block();
    }
    if (rests && --gPoolBlocks == 0 && gPoolPeak.load() >= 2) lookAtTheRest();
  });
}

void setPoolRest(int milliseconds, Block whenRested, Scheduler after) {
  {
    std::lock_guard lock(gRestMutex);
    gWhenRested = whenRested ? std::move(whenRested) : Block(releaseFreeMemory);
    gRestScheduler = after ? std::move(after) : Scheduler(afterOnTheMainThread);
  }
  gRestLookPending = false;
  gPoolPeak = 0;
  if (milliseconds > 0) QThreadPool::globalInstance()->setExpiryTimeout(milliseconds);
  gRestMilliseconds = std::max(milliseconds, 0);
}

void releaseFreeMemory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

PoolWait::PoolWait() : mReleased(tRunsGlobalBlock) {
  // The pool may start one block more than its limit until this wait is over.
  if (mReleased) QThreadPool::globalInstance()->releaseThread();
}

PoolWait::~PoolWait() {
  if (mReleased) QThreadPool::globalInstance()->reserveThread();
}

void setCurrentThreadName(const QString& name) {
  const QByteArray n = name.toUtf8().left(15);
  pthread_setname_np(pthread_self(), n.constData());
}

DispatchQueue::DispatchQueue(const QString& label, ExitStep stoppedAt)
    : mLabel(label), mStoppedAt(stoppedAt), mThread(std::make_unique<QThread>()) {
  mThread->setObjectName(label);
  mContext = new QObject;
  mContext->moveToThread(mThread.get());
  // The thread's last act marks its end for the wait in the destructor.
  QThread* thread = mThread.get();
  QObject::connect(
      thread, &QThread::finished, thread, [thread] { hb::release(thread); }, Qt::DirectConnection);
  mThread->start();
  const QString name = label;
  hb::invokeQueued(mContext, [name] { setCurrentThreadName(name); });
  {
    std::lock_guard lock(queuesMutex());
    liveQueues().push_back(this);
  }
  registerExitSteps();
}

bool DispatchQueue::stop() {
  if (mStopped) return mThread != nullptr;
  mStopped = true;
  QThread* thread = mThread.get();
  hb::invokeQueued(mContext, [thread] { thread->quit(); });
  // Once the application object's shutdown routines have run, the events posted to other threads
  // are no longer delivered (a queue may go then with the last event still posted to the main
  // thread that owned it): the thread's loop is told to end directly.
  if (QCoreApplication::closingDown()) mThread->quit();
  if (!mThread->wait(QDeadlineTimer(kStopWaitMilliseconds))) {
    DLOG_ERROR("DispatchQueue {}: its thread did not end within {} ms; it is left running", mLabel,
               kStopWaitMilliseconds);
    // A running thread's object must not go: it stays, with its context, until the process ends.
    mThread.release();
    mContext = nullptr;
    return false;
  }
  hb::acquire(thread);
  return true;
}

DispatchQueue::~DispatchQueue() {
  const bool onItsOwnThread = isCurrent();
  {
    std::unique_lock lock(queuesMutex());
    auto& queues = liveQueues();
    queues.erase(std::remove(queues.begin(), queues.end(), this), queues.end());
    // The shutdown routine stopping this queue right now, on another thread, finishes first.
    if (!onItsOwnThread) stopDone().wait(lock, [this] { return gBeingStopped != this; });
  }
  if (onItsOwnThread) {
    // Destroyed from one of its own blocks: the thread cannot wait for itself.
    DLOG_ERROR("DispatchQueue {} destroyed on its own thread", mLabel);
    if (mThread) {
      mThread->quit();
      mThread.release()->setParent(nullptr);
    }
    return;
  }
  // Once the thread has ended its context object can go from here.
  if (stop()) delete mContext;
}

void DispatchQueue::async(Block block) {
  if (mStopped) return;
  hb::invokeQueued(mContext, std::move(block));
}

void DispatchQueue::sync(const Block& block) {
  if (isCurrent()) {
    block();
    return;
  }
  if (mStopped) {
    DLOG_DEBUG("DispatchQueue {}: sync on a stopped queue; the block does not run", mLabel);
    return;
  }
  hb::invokeBlocking(mContext, block);
}

void DispatchQueue::after(int milliseconds, Block block) {
  async([this, milliseconds, block = std::move(block)]() mutable {
    QTimer::singleShot(milliseconds, mContext, std::move(block));
  });
}

bool DispatchQueue::isCurrent() const { return QThread::currentThread() == mThread.get(); }
QObject* DispatchQueue::context() const { return mContext; }
QThread* DispatchQueue::thread() const { return mThread.get(); }

}  // namespace platform
