#pragma once
// Tells ThreadSanitizer about the hand-overs between threads that go through the system's Qt.
//
// Qt orders a queued call, a thread-pool task or the end of a thread with its own futex-based
// locks, which ThreadSanitizer cannot see unless Qt itself is built with it. The hand-over points
// here mark the same order explicitly: the posting side "releases" the handed-over callable after
// it has written everything the receiver will read, and the receiving side "acquires" it before it
// reads; the end of a run, a thread or a pool's work is marked on the queue it went through (its
// context object, the pool, the thread). The order marked is no stronger than the one the queue's
// lock really gives. scripts/sanitize.sh thread runs against a Qt built with ThreadSanitizer,
// which orders these hand-overs itself; the marks keep a run against the installed Qt
// (OSTREL_TSAN_QT=system) free of reports about them.
// Without ThreadSanitizer every call here compiles to nothing.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>
#include <cstdint>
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
#endif

namespace platform::hb {

#ifdef OSTREL_TSAN
// The sanitizer keeps the marks in the metadata of the address given. A token is an object that
// can be freed while a mark on it is still to come (a context deleted by the call it received),
// and its memory then reused by an object holding a mutex, whose lock history the stale mark
// spoils. So the marks go to a fixed table that is never freed, one slot per token address; two
// tokens sharing a slot only order a little more than needed.
inline void* slotOf(const void* token) {
  constexpr std::uintptr_t kSlots = 1u << 12;
  alignas(64) static std::uint64_t marks[kSlots];
  const auto bits = reinterpret_cast<std::uintptr_t>(token);
  return &marks[((bits >> 3) ^ (bits >> 15)) & (kSlots - 1)];
}
inline void release(const void* token) { __tsan_release(slotOf(token)); }
inline void acquire(const void* token) { __tsan_acquire(slotOf(token)); }
#else
inline void release(const void*) {}
inline void acquire(const void*) {}
#endif

// A callable handed to another thread. Every copy or move releases its own address as its last
// write (the copy that Qt keeps is the one the receiver runs), and the receiver acquires that
// address before it reads anything of the callable, so nothing has to be read to know what to
// acquire. After the run it releases `token` (and itself again), so whoever waits for the run to
// finish (a blocking call, a pool's waitForDone) can acquire the token to see what it did.
template <typename F>
class HandedOver {
 public:
  HandedOver(const void* token, F f) : mToken(token), mF(std::move(f)) { release(this); }
  HandedOver(const HandedOver& other) : mToken(other.mToken), mF(other.mF) { release(this); }
  HandedOver(HandedOver&& other) noexcept : mToken(other.mToken), mF(std::move(other.mF)) { release(this); }
  HandedOver& operator=(const HandedOver&) = delete;
  HandedOver& operator=(HandedOver&&) = delete;
  // The callable may be destroyed without running (its receiver went first): it was still
  // handed over.
  ~HandedOver() { acquire(this); }

  void operator()() {
    acquire(this);
    mF();
    release(mToken);
    release(this);  // a blocking call's poster destroys the callable after the run
  }

 private:
  const void* mToken;
  F mF;
};

// QMetaObject::invokeMethod(context, f, Qt::QueuedConnection) with the hand-over marked.
template <typename F>
bool invokeQueued(QObject* context, F f) {
  return QMetaObject::invokeMethod(context, HandedOver<F>(context, std::move(f)), Qt::QueuedConnection);
}

// A call posted ahead of the events of normal priority waiting in its receiver's thread (which
// Qt's queued calls cannot be), with the hand-over marked. The receiver runs it from its
// customEvent through runUrgent.
class UrgentCall final : public QEvent {
 public:
  template <typename F>
  UrgentCall(const void* token, F f) : QEvent(type()), mCall(HandedOver<F>(token, std::move(f))) {}
  static QEvent::Type type() {
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }
  void run() { mCall(); }

 private:
  std::function<void()> mCall;
};

template <typename F>
void invokeUrgent(QObject* context, F f) {
  QCoreApplication::postEvent(context, new UrgentCall(context, std::move(f)), Qt::HighEventPriority);
}

// Runs `event` when it is an urgent call; whether it was one.
inline bool runUrgent(QEvent* event) {
  if (event->type() != UrgentCall::type()) return false;
  static_cast<UrgentCall*>(event)->run();
  return true;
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

// A runnable handed to a pool's thread through `token`: made whole before the release, and every
// read of it on the worker (the run, and the delete after it) comes after the acquire.
template <typename F>
class HandedOverRunnable final : public QRunnable {
 public:
  HandedOverRunnable(const void* token, F f) : mToken(token), mF(std::move(f)) {}
  ~HandedOverRunnable() override { acquire(this); }
  void run() override {
    acquire(this);
    mF();
    release(mToken);
  }

 private:
  const void* mToken;
  F mF;
};

// pool.start(f) with the hand-over to the pool's thread marked.
template <typename F>
void start(QThreadPool& pool, F f) {
  auto* runnable = new HandedOverRunnable<F>(&pool, std::move(f));
  release(runnable);
  pool.start(runnable);
}

// pool.waitForDone(ms), after which the work the pool ran is seen as done before the return.
inline bool waitForDone(QThreadPool& pool, int milliseconds) {
  const bool done = pool.waitForDone(milliseconds);
  acquire(&pool);
  return done;
}

}  // namespace platform::hb
