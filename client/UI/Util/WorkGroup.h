#pragma once
// Tasks started together that end with one completion: each task enters the group before it
// starts and leaves it once it has ended; the completion runs once, when the last one leaves
// after `notify`. Tasks that end at once (answers already known) count the same as late ones.
// Shared by the tasks' handlers, so it lives as long as the last of them.

#include <functional>
#include <memory>

class WorkGroup : public std::enable_shared_from_this<WorkGroup> {
 public:
  static std::shared_ptr<WorkGroup> create() { return std::shared_ptr<WorkGroup>(new WorkGroup); }

  void enter() { ++mEntered; }
  void leave() {
    if (mEntered > 0) --mEntered;
    finishIfDone();
  }
  // The completion for the tasks entered so far and those they enter before they leave.
  void notify(std::function<void()> completion) {
    mCompletion = std::move(completion);
    finishIfDone();
  }
  int entered() const { return mEntered; }

 private:
  WorkGroup() = default;
  void finishIfDone() {
    if (mEntered != 0 || !mCompletion) return;
    auto completion = std::move(mCompletion);
    mCompletion = nullptr;
    completion();
  }

  int mEntered = 0;
  std::function<void()> mCompletion;
};
