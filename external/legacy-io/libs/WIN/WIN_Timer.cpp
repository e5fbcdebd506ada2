#include "WIN/WIN_Timer.h"

#include <chrono>
#include <cmath>

namespace win {

AbsoluteTime_t AbsoluteTimeNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() - gcAbsoluteTimeEpochOffset;
}

Timer_t::Timer_t() : mStart(AbsoluteTimeNow()), mStop(mStart) { Start(); }

void Timer_t::Start() {
  mStart = AbsoluteTimeNow();
  mRunning = true;
}

void Timer_t::Stop() {
  mRunning = false;
  mStop = AbsoluteTimeNow();
}

void Timer_t::Continue() {
  if (mRunning) return;
  // The elapsed time goes on from its exact value (whole milliseconds would lose up to one).
  const double elapsed = mStop - mStart;
  mStart = AbsoluteTimeNow() - elapsed;
  mRunning = true;
}

uint64_t Timer_t::ElapsedTime() const {
  // A microsecond's grace absorbs the rounding of the absolute times.
  const double span = ((mRunning ? AbsoluteTimeNow() : mStop) - mStart) * 1000.0 + 1e-3;
  return span <= 0 ? 0 : uint64_t(span);
}

AbsoluteTime_t TmToSystemTime(const struct tm& fields) {
  struct tm t {};
  t.tm_year = fields.tm_year;
  t.tm_mon = fields.tm_mon;
  t.tm_mday = fields.tm_mday;
  t.tm_hour = fields.tm_hour;
  t.tm_min = fields.tm_min;
  t.tm_sec = fields.tm_sec;
  t.tm_isdst = -1;
  tzset();
  return double(mktime(&t)) - gcAbsoluteTimeEpochOffset;
}

struct tm SystemTimeToTm(AbsoluteTime_t time, const struct tm& base) {
  tzset();
  const time_t seconds = time_t(std::floor(time + gcAbsoluteTimeEpochOffset));
  struct tm local {};
  localtime_r(&seconds, &local);
  struct tm out = base;
  out.tm_year = local.tm_year;
  out.tm_mon = local.tm_mon;
  out.tm_mday = local.tm_mday;
  out.tm_hour = local.tm_hour;
  out.tm_min = local.tm_min;
  out.tm_sec = local.tm_sec;
  out.tm_wday = 0;
  return out;
}

uint16_t YearFromSystemTime(AbsoluteTime_t time) { return uint16_t(SystemTimeToTm(time).tm_year + 1900); }
uint16_t MonthFromSystemTime(AbsoluteTime_t time) { return uint16_t(SystemTimeToTm(time).tm_mon + 1); }
uint16_t DayFromSystemTime(AbsoluteTime_t time) { return uint16_t(SystemTimeToTm(time).tm_mday); }

}  // namespace win

// ---- Callback timers.

#include "WIN/WIN_Misc.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace win {

namespace {

// One thread for all callback timers: it sleeps until the earliest deadline, then hands the
// fire to the main thread's poster (or runs it itself when the program installed none).
class TimerThread_t {
 public:
  using Clock = std::chrono::steady_clock;

  static TimerThread_t& Instance() {
    static TimerThread_t* instance = new TimerThread_t;  // lives until the program ends
    return *instance;
  }

  void Schedule(Clock::time_point when, std::function<void()> fire) {
    {
      std::lock_guard<std::mutex> guard(mMutex);
      mQueue.emplace(when, std::move(fire));
    }
    mChanged.notify_all();
  }

 private:
  TimerThread_t() : mThread([this] { Run(); }) { mThread.detach(); }

  void Run() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
      if (mQueue.empty()) {
        mChanged.wait(lock);
        continue;
      }
      const auto first = mQueue.begin();
      if (Clock::now() < first->first) {
        mChanged.wait_until(lock, first->first);
        continue;
      }
      std::function<void()> fire = std::move(first->second);
      mQueue.erase(first);
      lock.unlock();
      if (HasMainThreadPoster()) PerformBlockOnMainThread(std::move(fire), false);
      else fire();
      lock.lock();
    }
  }

  std::mutex mMutex;
  std::condition_variable mChanged;
  std::multimap<Clock::time_point, std::function<void()>> mQueue;
  std::thread mThread;
};

}  // namespace

struct CallbackTimer_t::State_t {
  std::recursive_mutex mutex;      // the fields below
  std::recursive_mutex callMutex;  // held while the handler runs
  CallbackTimer_t* owner = nullptr;
  TimerEventIntf_t* handler = nullptr;
  Duration_t interval = 100;
  bool running = false;
  bool repeating = false;
  Duration_t runningInterval = 0;
  uint64_t generation = 0;  // a fire of an older generation is stale
};

namespace {

void scheduleFire(const std::shared_ptr<CallbackTimer_t::State_t>& state, uint64_t generation, Duration_t delay);

void fire(const std::weak_ptr<CallbackTimer_t::State_t>& weak, uint64_t generation) {
  const auto state = weak.lock();
  if (!state) return;
  std::lock_guard<std::recursive_mutex> call(state->callMutex);
  CallbackTimer_t* owner = nullptr;
  bool repeating = false;
  {
    std::lock_guard<std::recursive_mutex> guard(state->mutex);
    if (!state->owner || !state->running || state->generation != generation) return;
    owner = state->owner;
    repeating = state->repeating;
    if (repeating) scheduleFire(state, generation, state->runningInterval);
  }
  owner->TimerElapsed();
  if (repeating) return;
  // A one-shot timer stops by itself once it has fired (unless the handler restarted it).
  std::lock_guard<std::recursive_mutex> guard(state->mutex);
  if (state->generation == generation) state->running = false;
}

void scheduleFire(const std::shared_ptr<CallbackTimer_t::State_t>& state, uint64_t generation, Duration_t delay) {
  std::weak_ptr<CallbackTimer_t::State_t> weak = state;
  TimerThread_t::Instance().Schedule(TimerThread_t::Clock::now() + std::chrono::milliseconds(delay),
                                     [weak, generation] { fire(weak, generation); });
}

}  // namespace

CallbackTimer_t::CallbackTimer_t() : mState(std::make_shared<State_t>()) { mState->owner = this; }

CallbackTimer_t::~CallbackTimer_t() {
  std::lock_guard<std::recursive_mutex> call(mState->callMutex);
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  mState->owner = nullptr;
  mState->running = false;
  ++mState->generation;
}

void CallbackTimer_t::SetHandler(TimerEventIntf_t* handler) {
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  mState->handler = handler;
}

void CallbackTimer_t::OneShot(Duration_t milliseconds) {
  if (IsRunning()) Stop();
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  mState->running = true;
  mState->repeating = false;
  mState->runningInterval = milliseconds;
  scheduleFire(mState, ++mState->generation, milliseconds);
}

void CallbackTimer_t::Start(Duration_t milliseconds) {
  if (IsRunning()) Stop();
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  if (mState->running) return;
  mState->interval = milliseconds;
  mState->running = true;
  mState->repeating = true;
  mState->runningInterval = milliseconds;
  scheduleFire(mState, ++mState->generation, milliseconds);
}

void CallbackTimer_t::Stop() {
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  mState->running = false;
  ++mState->generation;
}

void CallbackTimer_t::Duration(Duration_t milliseconds) {
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  if (!mState->running || !mState->repeating || mState->runningInterval == milliseconds) return;
  Stop();
  Start(milliseconds);
}

bool CallbackTimer_t::IsRunning() const {
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  return mState->running;
}

Duration_t CallbackTimer_t::Interval() const {
  std::lock_guard<std::recursive_mutex> guard(mState->mutex);
  return mState->interval;
}

void CallbackTimer_t::TimerElapsed() {
  TimerEventIntf_t* handler = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(mState->mutex);
    if (!mState->running) return;
    handler = mState->handler;
  }
  if (handler) handler->HandleTimeout();
}

}  // namespace win
