#pragma once
// A set of observers told of events one after the other, in the order they were added.
//
// Delivery goes to a snapshot taken under the set's lock; no lock is held while an observer
// runs, so an observer may add or remove observers (itself included) from within its call, and
// observers running on different threads cannot lock each other out. Once remove() has returned,
// the removed observer is not called again: a call to it under way on another thread is waited
// for, a call under way on the removing thread itself (removal from within the call) is not.

#include <algorithm>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

template <typename Observer>
class ObserverSet {
 public:
  using Id = std::uint64_t;  // 0 is never handed out

  ObserverSet() = default;
  ObserverSet(const ObserverSet&) = delete;
  ObserverSet& operator=(const ObserverSet&) = delete;

  // Adds the observer and returns the id that removes it.
  Id insert(Observer observer) {
    auto slot = std::make_shared<Slot>(std::move(observer));
    std::lock_guard lock(mMutex);
    slot->id = ++mLastId;
    mSlots.push_back(slot);
    return slot->id;
  }

  // Adds the observer unless an equal one is in the set already; true when it was added.
  bool add(const Observer& observer) requires std::equality_comparable<Observer> {
    std::lock_guard lock(mMutex);
    for (const auto& slot : mSlots) {
      if (slot->observer == observer) return false;
    }
    auto slot = std::make_shared<Slot>(observer);
    slot->id = ++mLastId;
    mSlots.push_back(std::move(slot));
    return true;
  }

  // Removes the observer with the id; false when there is none.
  bool remove(Id id) {
    return retire(take([id](const Slot& slot) { return slot.id == id; }));
  }

  // Removes the observer equal to the given one; false when there is none.
  bool remove(const Observer& observer) requires std::equality_comparable<Observer> {
    return retire(take([&observer](const Slot& slot) { return slot.observer == observer; }));
  }

  bool contains(const Observer& observer) const requires std::equality_comparable<Observer> {
    std::lock_guard lock(mMutex);
    return std::any_of(mSlots.begin(), mSlots.end(), [&](const auto& slot) { return slot->observer == observer; });
  }

  size_t size() const {
    std::lock_guard lock(mMutex);
    return mSlots.size();
  }

  // Calls `call(observer)` for every observer in the set when the call began and still in it
  // when its turn comes.
  template <typename Call>
  void forEach(Call&& call) const {
    std::vector<std::shared_ptr<Slot>> snapshot;
    {
      std::lock_guard lock(mMutex);
      snapshot = mSlots;
    }
    for (const auto& slot : snapshot) {
      if (!slot->enter()) continue;
      const CallGuard guard(*slot);
      call(slot->observer);
    }
  }

 private:
  struct Slot {
    explicit Slot(Observer o) : observer(std::move(o)) {}
    Observer observer;
    Id id = 0;
    std::mutex mutex;
    std::condition_variable idle;
    bool alive = true;                     // guarded by mutex
    std::vector<std::thread::id> callers;  // threads inside a call to the observer, guarded by mutex

    bool enter() {
      std::lock_guard lock(mutex);
      if (!alive) return false;
      callers.push_back(std::this_thread::get_id());
      return true;
    }
    void leave() {
      {
        std::lock_guard lock(mutex);
        callers.erase(std::find(callers.begin(), callers.end(), std::this_thread::get_id()));
      }
      idle.notify_all();
    }
    // Marks the slot removed and waits until no other thread is inside a call to it.
    void retire() {
      std::unique_lock lock(mutex);
      alive = false;
      const auto self = std::this_thread::get_id();
      idle.wait(lock, [&] { return std::all_of(callers.begin(), callers.end(), [&](auto t) { return t == self; }); });
    }
  };

  struct CallGuard {
    explicit CallGuard(Slot& s) : slot(s) {}
    ~CallGuard() { slot.leave(); }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    Slot& slot;
  };

  template <typename Match>
  std::shared_ptr<Slot> take(Match&& match) {
    std::lock_guard lock(mMutex);
    const auto it = std::find_if(mSlots.begin(), mSlots.end(), [&](const auto& slot) { return match(*slot); });
    if (it == mSlots.end()) return nullptr;
    std::shared_ptr<Slot> slot = std::move(*it);
    mSlots.erase(it);
    return slot;
  }

  static bool retire(const std::shared_ptr<Slot>& slot) {
    if (!slot) return false;
    slot->retire();
    return true;
  }

  mutable std::mutex mMutex;
  std::vector<std::shared_ptr<Slot>> mSlots;  // guarded by mMutex
  Id mLastId = 0;                             // guarded by mMutex
};

}  // namespace platform
