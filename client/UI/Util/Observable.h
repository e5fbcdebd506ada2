#pragma once
// A value with an ordered list of listeners, through which view models publish their state.
// Every write and every bind calls each listener bound so far, synchronously and in binding
// order, with (old value, value at the moment of the call); writing an equal value notifies too.
// A listener may write or bind: a nested write runs its own complete pass at once, and a
// listener bound during a pass is first called by the next pass. Listeners are never removed.
//
// Pages follow one convention (bindOnMain): the listener ignores both values and posts the
// page's handler to the main queue, where the handler reads the current state.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class Observable {
 public:
  using Listener = std::function<void(const T& oldValue, const T& newValue)>;

  explicit Observable(T initial) : mValue(std::move(initial)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& value() const { return mValue; }

  void setValue(T newValue) {
    T old = std::exchange(mValue, std::move(newValue));
    notify(old);
  }

  // An in-place change (appending to a list, say) as one write.
  template <class Change>
  void modify(Change&& change) {
    T old = mValue;
    std::forward<Change>(change)(mValue);
    notify(old);
  }

  // An empty listener keeps its place and is never called.
  void bind(Listener listener) {
    mListeners.push_back(std::move(listener));
    const T old = mValue;
    notify(old);
  }

 private:
  void notify(const T& old) {
    const std::size_t count = mListeners.size();
    for (std::size_t i = 0; i < count; ++i) {
      // Copies: a nested bind may grow the list, and a nested write may replace the value.
      const Listener listener = mListeners[i];
      if (!listener) continue;
      const T current = mValue;
      listener(old, current);
    }
  }

  std::vector<Listener> mListeners;
  T mValue;
};

// Binds `handler` by the pages' convention: each notification posts one run of the handler to
// the main queue; runs posted for a context that is gone are dropped.
template <class T>
void bindOnMain(Observable<T>& observable, QObject* context, std::function<void()> handler) {
  QPointer<QObject> guard(context);
  observable.bind([guard, handler = std::move(handler)](const T&, const T&) {
    if (!guard) return;
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, handler] {
          if (guard) handler();
        },
        Qt::QueuedConnection);
  });
}
