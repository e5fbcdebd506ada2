#pragma once
// The one time source of the update checks and the background downloads: the current time,
// timers that fire on the main thread, and a seedable random source. The service runs on the
// system clock (Qt timers); tests use the manual clock, which only moves when told to and
// fires every timer that falls due on the way, in time order.

#include <QDateTime>
#include <QRandomGenerator>
#include <functional>
#include <memory>
#include <optional>

// A scheduled timer; destroying it stops it.
class UpdateTimer {
 public:
  virtual ~UpdateTimer() = default;
};

class UpdateClock {
 public:
  virtual ~UpdateClock() = default;
  virtual QDateTime now() const = 0;
  // A whole number drawn uniformly from 0 to bound - 1 (0 for a bound of 0).
  virtual quint32 random(quint32 bound) = 0;
  // Calls `fire` on the main thread at `first` (at once when it has passed), then every
  // `intervalSeconds` after it when that is above 0.
  virtual std::unique_ptr<UpdateTimer> schedule(const QDateTime& first, qint64 intervalSeconds,
                                                std::function<void()> fire) = 0;

  // The process's system clock, shared.
  static std::shared_ptr<UpdateClock> system();
};

class SystemUpdateClock : public UpdateClock {
 public:
  // Without a seed the random source is seeded from the system's entropy.
  explicit SystemUpdateClock(std::optional<quint32> seed = std::nullopt);
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  quint32 random(quint32 bound) override;
  std::unique_ptr<UpdateTimer> schedule(const QDateTime& first, qint64 intervalSeconds,
                                        std::function<void()> fire) override;

 private:
  QRandomGenerator mRandom;
};

class ManualUpdateClock : public UpdateClock {
 public:
  explicit ManualUpdateClock(QDateTime start, quint32 seed = 1);
  QDateTime now() const override { return mNow; }
  quint32 random(quint32 bound) override;
  std::unique_ptr<UpdateTimer> schedule(const QDateTime& first, qint64 intervalSeconds,
                                        std::function<void()> fire) override;

  // Moves the time forward, firing due timers one by one at their own times.
  void advance(qint64 seconds);
  void advanceTo(const QDateTime& when);
  // The fire times of the live timers, earliest first.
  QList<QDateTime> pendingFireTimes() const;

 private:
  struct Entry {
    quint64 id = 0;
    QDateTime next;
    qint64 interval = 0;
    std::function<void()> fire;
  };
  class Timer;
  void remove(quint64 id);

  QDateTime mNow;
  QRandomGenerator mRandom;
  quint64 mNextId = 1;
  QList<Entry> mEntries;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
