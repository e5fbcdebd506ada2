#pragma once
// One piece of work run after a delay on the current thread's event loop; cancellable before it
// runs, remembering whether it was started and whether it ran. The delay goes through the
// user interface's time scale.

#include <QObject>
#include <QTimer>
#include <functional>

class DelayedDispatch : public QObject {
  Q_OBJECT

 public:
  explicit DelayedDispatch(QObject* parent = nullptr);

  // Keeps the work (replacing earlier work), cancels a pending run and schedules a new one;
  // with a delay of zero or less the work runs before this returns.
  void startWithDelay(double seconds, std::function<void()> work);
  // Runs the work now.
  void dispatch();
  // Cancels a pending run and clears both flags; work that ran is not undone.
  void cancel();

  bool started() const { return mStarted; }
  bool dispatched() const { return mDispatched; }
  // Waiting for its delay to run out.
  bool pending() const { return mTimer.isActive(); }
  const std::function<void()>& dispatchBlock() const { return mWork; }

 private:
  QTimer mTimer;
  bool mStarted = false;
  bool mDispatched = false;
  std::function<void()> mWork;
};
