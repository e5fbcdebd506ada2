#pragma once
// Tells ThreadSanitizer about the hand-overs between threads that go through the system's Qt.
//
// Qt orders a queued call, a thread-pool task or the end of a thread with its own futex-based
// locks, which ThreadSanitizer cannot see unless Qt itself is built with it. The hand-over points
// here mark the same order explicitly: the posting side "releases" a token after it has written
// everything the receiver will read, and the receiving side "acquires" the token before it reads.
// The token is the address of the queue the work goes through (its context object, the pool, the
// thread), so the order marked is no stronger than the one the queue's lock really gives.
// Without ThreadSanitizer every call here compiles to nothing.

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define OSTREL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_TSAN 1
#endif
#endif

#ifdef OSTREL_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace platform::hb {

#ifdef OSTREL_TSAN
inline void release(const void* token) { __tsan_release(const_cast<void*>(token)); }
inline void acquire(const void* token) { __tsan_acquire(const_cast<void*>(token)); }
// Reads a value that says what to acquire: it is read before the acquire that orders it.
template <typename T>
T readBeforeAcquire(const T& value) {
  AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
  const T copy = value;
  AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
  return copy;
}
#else
inline void release(const void*) {}
inline void acquire(const void*) {}
template <typename T>
T readBeforeAcquire(const T& value) {
  return value;
}
#endif

// A callable handed to another thread through `token`. Every copy or move releases the token as
// its last write (the copy that Qt keeps is the one the receiver runs); running it acquires the
// token first and releases it again at the end, so whoever waits for the run to finish (a
// blocking call, a pool's waitForDone) can acquire the token to see what it did.
template <typename F>
class HandedOver {
 public:
  HandedOver(const void* token, F f) : mToken(token), mF(std::move(f)) { release(mToken); }
  HandedOver(const HandedOver& other) : mToken(other.mToken), mF(other.mF) { release(mToken); }
  HandedOver(HandedOver&& other) noexcept : mToken(other.mToken), mF(std::move(other.mF)) {
    other.mLive = false;
    release(mToken);
  }
  HandedOver& operator=(const HandedOver&) = delete;
  HandedOver& operator=(HandedOver&&) = delete;
  // The callable may be destroyed without running (its receiver went first): it was still
  // handed over.
  ~HandedOver() {
    if (readBeforeAcquire(mLive)) acquire(readBeforeAcquire(mToken));
  }

  void operator()() {
    acquire(readBeforeAcquire(mToken));
    mF();
    release(mToken);
  }

 private:
  const void* mToken;
  F mF;
  bool mLive = true;
};

// QMetaObject::invokeMethod(context, f, Qt::QueuedConnection) with the hand-over marked.
template <typename F>
bool invokeQueued(QObject* context, F f) {
  return QMetaObject::invokeMethod(context, HandedOver<F>(context, std::move(f)), Qt::QueuedConnection);
}

// QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection) with both hand-overs marked:
// to the context's thread, and back once the call has run.
template <typename F>
bool invokeBlocking(QObject* context, F f) {
  const bool ok =
      QMetaObject::invokeMethod(context, HandedOver<F>(context, std::move(f)), Qt::BlockingQueuedConnection);
  acquire(context);
  return ok;
}

// pool.start(f) with the hand-over to the pool's thread marked.
template <typename F>
void start(QThreadPool& pool, F f) {
  std::function<void()> handedOver = HandedOver<F>(&pool, std::move(f));
  release(&pool);
  pool.start(std::move(handedOver));
}

// pool.waitForDone(ms), after which the work the pool ran is seen as done before the return.
inline bool waitForDone(QThreadPool& pool, int milliseconds) {
  const bool done = pool.waitForDone(milliseconds);
  acquire(&pool);
  return done;
}

}  // namespace platform::hb
