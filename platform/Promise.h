#pragma once
// Promises: a value that arrives later, or the error that prevented it.
//
// A promise is settled once, from any thread: the first fulfil or reject wins and later ones
// change nothing. Steps are chained on a serial queue or, with no queue, on the shared thread
// pool: `then` (runs on the value and gives a value, nothing or a further promise; a step that
// can fail gives a promise, rejected when it failed), `catchError` (runs on the error), `always` (runs in every case).
// A step whose promise failed does not run; the failure passes down the chain to the next `catchError` or `always`.
// `wait` blocks the calling thread until the promise is settled (never call it on the queue that must settle it).
//
// Copies of a promise share one state; a promise without a value is `Promise<void>`.

#include "platform/Dispatch.h"
#include "platform/Error.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

template <class T>
class Promise;

namespace promise_detail {

template <class T>
struct Stored {
  using type = T;
};
template <>
struct Stored<void> {
  using type = std::monostate;
};

// What a step's result makes of the next promise's value.
template <class R>
struct Unwrap {
  using type = R;
};
template <class U>
struct Unwrap<Promise<U>> {
  using type = U;
};

template <class R>
inline constexpr bool kIsPromise = false;
template <class U>
inline constexpr bool kIsPromise<Promise<U>> = true;

inline void runOn(DispatchQueue* queue, Block block) {
  if (queue) {
    queue->async(std::move(block));
  } else {
    dispatchGlobal(std::move(block));
  }
}

}  // namespace promise_detail

template <class T>
class Promise {
 public:
  using Value = typename promise_detail::Stored<T>::type;
  // Index 0 the value, index 1 the error.
  using Result = std::variant<Value, Error>;

  // A pending promise.
  Promise() : mState(std::make_shared<State>()) {}

  static Promise resolved(Value value = {}) {
    Promise p;
    p.fulfill(std::move(value));
    return p;
  }
  static Promise rejected(Error error) {
    Promise p;
    p.reject(std::move(error));
    return p;
  }

  // True when this call settled the promise.
  bool fulfill(Value value = {}) const { return settle(Result(std::in_place_index<0>, std::move(value))); }
  bool reject(Error error) const { return settle(Result(std::in_place_index<1>, std::move(error))); }

  bool isSettled() const {
    std::lock_guard lock(mState->mutex);
    return mState->result.has_value();
  }

  // Blocks until the promise is settled: its value, or nothing with the error.
  std::optional<Value> wait(Error* error = nullptr) const {
    std::unique_lock lock(mState->mutex);
    mState->settledCondition.wait(lock, [this] { return mState->result.has_value(); });
    const Result& result = *mState->result;
    if (result.index() == 0) return std::get<0>(result);
    if (error) *error = std::get<1>(result);
    return std::nullopt;
  }

  // Runs `step` on the value, on `queue` (the shared pool when null). The step takes the value
  // (nothing for a promise without one) and gives a value, nothing or a further promise (the
  // next promise takes its outcome).
  template <class F>
  auto then(DispatchQueue* queue, F step) const {
    using R = decltype(invokeStep(step, std::declval<Value&>()));
    using U = typename promise_detail::Unwrap<R>::type;
    Promise<U> next;
    onSettled([queue, step = std::move(step), next](const Result& result) mutable {
      if (result.index() == 1) {
        next.reject(std::get<1>(result));
        return;
      }
      promise_detail::runOn(queue, [step = std::move(step), next, value = std::get<0>(result)]() mutable {
        if constexpr (promise_detail::kIsPromise<R>) {
          invokeStep(step, value).forwardTo(next);
        } else if constexpr (std::is_void_v<R>) {
          invokeStep(step, value);
          next.fulfill();
        } else {
          next.fulfill(invokeStep(step, value));
        }
      });
    });
    return next;
  }

  // Runs `step` with the error when the promise fails; the result has the same outcome.
  Promise catchError(DispatchQueue* queue, std::function<void(const Error&)> step) const {
    Promise next;
    onSettled([queue, step = std::move(step), next](const Result& result) {
      promise_detail::runOn(queue, [step, next, result] {
        if (result.index() == 1) step(std::get<1>(result));
        next.settle(result);
      });
    });
    return next;
  }

  // Runs `step` once the promise is settled, whichever way; the result has the same outcome.
  Promise always(DispatchQueue* queue, std::function<void()> step) const {
    Promise next;
    onSettled([queue, step = std::move(step), next](const Result& result) {
      promise_detail::runOn(queue, [step, next, result] {
        step();
        next.settle(result);
      });
    });
    return next;
  }

  // Settles `other` with this promise's outcome once there is one.
  void forwardTo(const Promise& other) const {
    onSettled([other](const Result& result) { other.settle(result); });
  }

 private:
  template <class U>
  friend class Promise;

  struct State {
    std::mutex mutex;
    std::condition_variable settledCondition;
    std::optional<Result> result;
    std::vector<std::function<void(const Result&)>> callbacks;
  };

  template <class F>
  static decltype(auto) invokeStep(F& step, Value& value) {
    if constexpr (std::is_void_v<T>) {
      (void)value;
      return step();
    } else {
      return step(value);
    }
  }

  bool settle(const Result& result) const {
    std::vector<std::function<void(const Result&)>> callbacks;
    {
      std::lock_guard lock(mState->mutex);
      if (mState->result) return false;
      mState->result = result;
      callbacks.swap(mState->callbacks);
    }
    mState->settledCondition.notify_all();
    for (auto& callback : callbacks) callback(result);
    return true;
  }

  // Runs `callback` on the settling thread, or at once when the promise is settled already.
  void onSettled(std::function<void(const Result&)> callback) const {
    std::unique_lock lock(mState->mutex);
    if (!mState->result) {
      mState->callbacks.push_back(std::move(callback));
      return;
    }
    const Result result = *mState->result;
    lock.unlock();
    callback(result);
  }

  std::shared_ptr<State> mState;
};

// A promise of what `work` gives, run on `queue` (the shared pool when null).
template <class F>
auto async(DispatchQueue* queue, F work) {
  return Promise<void>::resolved().then(queue, std::move(work));
}

}  // namespace platform
