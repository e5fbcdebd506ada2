#pragma once
// A value that arrives later, or the error that prevented it.
//
// A promise is settled once: the first fulfil() or reject() wins and later ones do nothing,
// from any thread. Handlers attached with then() / catchError() run on the thread of the
// context object the caller names (through its event loop; the application's main thread
// when none is named), always after the call that attached them has returned, and also when
// the promise was settled before they were attached. A handler whose context object is gone
// by then does not run. Copies share one state.

#include "platform/Error.h"
#include "platform/HappensBefore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace dodozenetworking {

template <typename T>
class Promise {
 public:
  using OnFulfilled = std::function<void(const T&)>;
  using OnRejected = std::function<void(const Error&)>;
  // The outcome as it stands: pending, a value, or an error.
  using Result = std::variant<std::monostate, T, Error>;

  // A pending promise.
  Promise() : d(std::make_shared<State>()) {}
  static Promise fulfilled(T value) {
    Promise p;
    p.fulfill(std::move(value));
    return p;
  }
  static Promise rejected(Error error) {
    Promise p;
    p.reject(std::move(error));
    return p;
  }

  // Each returns true when this call settled the promise.
  bool fulfill(T value) const { return settle(Result(std::in_place_index<1>, std::move(value))); }
  bool reject(Error error) const { return settle(Result(std::in_place_index<2>, std::move(error))); }

  bool isPending() const { return result().index() == 0; }
  bool isFulfilled() const { return result().index() == 1; }
  bool isRejected() const { return result().index() == 2; }
  std::optional<T> value() const {
    const Result r = result();
    if (r.index() != 1) return std::nullopt;
    return std::get<1>(r);
  }
  std::optional<Error> error() const {
    const Result r = result();
    if (r.index() != 2) return std::nullopt;
    return std::get<2>(r);
  }

  const Promise& then(QObject* context, OnFulfilled onFulfilled) const {
    attach(context, [f = std::move(onFulfilled)](const Result& r) {
      if (r.index() == 1) f(std::get<1>(r));
    });
    return *this;
  }
  const Promise& then(OnFulfilled onFulfilled) const { return then(nullptr, std::move(onFulfilled)); }
  const Promise& catchError(QObject* context, OnRejected onRejected) const {
    attach(context, [f = std::move(onRejected)](const Result& r) {
      if (r.index() == 2) f(std::get<2>(r));
    });
    return *this;
  }
  const Promise& catchError(OnRejected onRejected) const { return catchError(nullptr, std::move(onRejected)); }
  // Either outcome.
  const Promise& finally(QObject* context, std::function<void(const Result&)> onSettled) const {
    attach(context, std::move(onSettled));
    return *this;
  }

  // Runs on the thread that settles the promise (at once when it is settled already). For
  // plumbing between promises; the handler must be quick and must not block.
  void whenSettledDirect(std::function<void(const Result&)> handler) const {
    std::unique_lock lock(d->mutex);
    if (d->result.index() == 0) {
      d->direct.push_back(std::move(handler));
      return;
    }
    const Result r = d->result;
    lock.unlock();
    handler(r);
  }

 private:
  struct Handler {
    QPointer<QObject> context;
    std::function<void(const Result&)> run;
  };
  struct State {
    std::mutex mutex;
    Result result;
    std::vector<Handler> handlers;
    std::vector<std::function<void(const Result&)>> direct;
  };

  Result result() const {
    std::lock_guard lock(d->mutex);
    return d->result;
  }

  bool settle(Result r) const {
    std::vector<Handler> handlers;
    std::vector<std::function<void(const Result&)>> direct;
    {
      std::lock_guard lock(d->mutex);
      if (d->result.index() != 0) return false;
      d->result = std::move(r);
      handlers.swap(d->handlers);
      direct.swap(d->direct);
    }
    for (auto& h : direct) h(d->result);
    for (auto& h : handlers) post(std::move(h));
    return true;
  }

  void attach(QObject* context, std::function<void(const Result&)> run) const {
    Handler h{QPointer<QObject>(context ? context : QCoreApplication::instance()), std::move(run)};
    {
      std::lock_guard lock(d->mutex);
      if (d->result.index() == 0) {
        d->handlers.push_back(std::move(h));
        return;
      }
    }
    post(std::move(h));
  }

  // The result is final once settled, so handlers read it without the lock.
  void post(Handler h) const {
    QObject* context = h.context.data();
    if (!context) return;
    platform::hb::invokeQueued(context, [state = d, run = std::move(h.run)] { run(state->result); });
  }

  std::shared_ptr<State> d;
};

}  // namespace dodozenetworking
