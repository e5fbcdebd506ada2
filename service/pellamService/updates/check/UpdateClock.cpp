#include "service/pellamService/updates/check/UpdateClock.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

class QtUpdateTimer : public UpdateTimer {
 public:
  QtUpdateTimer(qint64 firstMs, qint64 intervalSeconds, std::function<void()> fire)
      : mIntervalMs(intervalSeconds * 1000), mFire(std::move(fire)) {
    mTimer.setSingleShot(true);
    mTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&mTimer, &QTimer::timeout, [this] { fired(); });
    mTimer.start(int(std::clamp<qint64>(firstMs, 0, std::numeric_limits<int>::max())));
  }

 private:
  void fired() {
    if (mIntervalMs > 0 && mTimer.isSingleShot()) {
      mTimer.setSingleShot(false);
      mTimer.start(int(std::min<qint64>(mIntervalMs, std::numeric_limits<int>::max())));
    }
    // A copy: the call may destroy this timer.
    auto fire = mFire;
    fire();
  }

  QTimer mTimer;
  qint64 mIntervalMs;
  std::function<void()> mFire;
};

}  // namespace

std::shared_ptr<UpdateClock> UpdateClock::system() {
  static const std::shared_ptr<UpdateClock> clock = std::make_shared<SystemUpdateClock>();
  return clock;
}

SystemUpdateClock::SystemUpdateClock(std::optional<quint32> seed)
    : mRandom(seed ? QRandomGenerator(*seed) : QRandomGenerator::securelySeeded()) {}

quint32 SystemUpdateClock::random(quint32 bound) { return bound == 0 ? 0 : mRandom.bounded(bound); }

std::unique_ptr<UpdateTimer> SystemUpdateClock::schedule(const QDateTime& first, qint64 intervalSeconds,
                                                         std::function<void()> fire) {
  return std::make_unique<QtUpdateTimer>(now().msecsTo(first), intervalSeconds, std::move(fire));
}

// ---- The manual clock

class ManualUpdateClock::Timer : public UpdateTimer {
 public:
  Timer(ManualUpdateClock* clock, std::weak_ptr<bool> alive, quint64 id)
      : mClock(clock), mAlive(std::move(alive)), mId(id) {}
  ~Timer() override {
    if (!mAlive.expired()) mClock->remove(mId);
  }

 private:
  ManualUpdateClock* mClock;
  std::weak_ptr<bool> mAlive;
  quint64 mId;
};

ManualUpdateClock::ManualUpdateClock(QDateTime start, quint32 seed) : mNow(std::move(start)), mRandom(seed) {}

quint32 ManualUpdateClock::random(quint32 bound) { return bound == 0 ? 0 : mRandom.bounded(bound); }

std::unique_ptr<UpdateTimer> ManualUpdateClock::schedule(const QDateTime& first, qint64 intervalSeconds,
                                                         std::function<void()> fire) {
  const quint64 id = mNextId++;
  mEntries.append({id, std::max(first, mNow), intervalSeconds, std::move(fire)});
  return std::make_unique<Timer>(this, mAlive, id);
}

void ManualUpdateClock::remove(quint64 id) {
  mEntries.removeIf([id](const Entry& entry) { return entry.id == id; });
}

void ManualUpdateClock::advance(qint64 seconds) { advanceTo(mNow.addSecs(seconds)); }

void ManualUpdateClock::advanceTo(const QDateTime& when) {
  for (;;) {
    auto due = std::min_element(mEntries.begin(), mEntries.end(),
                                [](const Entry& a, const Entry& b) { return a.next < b.next; });
    if (due == mEntries.end() || due->next > when) break;
    mNow = due->next;
    const quint64 id = due->id;
    auto fire = due->fire;
    if (due->interval > 0) due->next = due->next.addSecs(due->interval);
    else remove(id);
    fire();
  }
  mNow = when;
}

QList<QDateTime> ManualUpdateClock::pendingFireTimes() const {
  QList<QDateTime> times;
  for (const Entry& entry : mEntries) times.append(entry.next);
  std::sort(times.begin(), times.end());
  return times;
}
