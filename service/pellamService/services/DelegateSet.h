#pragma once
// The registered delegates of a service: not owned (a delegate removes itself before it goes
// away), and told of an outcome one after the other while the set's lock is held, so a removed
// delegate is not called afterwards. A delegate may add or remove delegates from within its
// callback.

#include <mutex>
#include <set>

template <typename Delegate>
class DelegateSet {
 public:
  void add(Delegate* delegate) {
    if (!delegate) return;
    std::lock_guard lock(mLock);
    mDelegates.insert(delegate);
  }
  void remove(Delegate* delegate) {
    std::lock_guard lock(mLock);
    mDelegates.erase(delegate);
  }
  template <typename Call>
  void forEach(Call&& call) {
    std::lock_guard lock(mLock);
    const std::set<Delegate*> snapshot = mDelegates;
    for (Delegate* delegate : snapshot) {
      if (mDelegates.count(delegate)) call(*delegate);
    }
  }

 private:
  std::recursive_mutex mLock;
  std::set<Delegate*> mDelegates;
};
