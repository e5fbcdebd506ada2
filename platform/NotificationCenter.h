#pragma once
// In-process notifications: string names, an optional object and a dictionary of user info.
// Observers are called synchronously on the posting thread, in the order they were added.
// An observer handle removes its observer when it is destroyed; once removal has returned,
// the observer is not called again (a call that is under way on another thread is waited for).

#include "platform/ObserverSet.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>

namespace platform {

struct Notification {
  QString name;
  QVariant object;
  QVariantMap userInfo;
  const void* sender = nullptr;
};

class NotificationCenter;

class NotificationObserver {
 public:
  NotificationObserver() = default;
  ~NotificationObserver() { remove(); }
  NotificationObserver(NotificationObserver&& other) noexcept;
  NotificationObserver& operator=(NotificationObserver&& other) noexcept;
  NotificationObserver(const NotificationObserver&) = delete;
  NotificationObserver& operator=(const NotificationObserver&) = delete;

  void remove();
  bool isActive() const { return mId != 0; }

 private:
  friend class NotificationCenter;
  NotificationObserver(NotificationCenter* center, std::uint64_t id) : mCenter(center), mId(id) {}
  NotificationCenter* mCenter = nullptr;
  std::uint64_t mId = 0;
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // An empty name observes every notification; a sender limits it to posts from that sender.
  [[nodiscard]] NotificationObserver addObserver(const QString& name, Callback callback, const void* sender = nullptr);

  void post(const Notification& notification);
  void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {},
            const void* sender = nullptr);

  size_t observerCount() const;

 private:
  friend class NotificationObserver;
  struct Entry {
    QString name;
    const void* sender = nullptr;
    Callback callback;
  };

  ObserverSet<Entry> mEntries;
};

}  // namespace platform
