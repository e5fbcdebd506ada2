#pragma once
// In-process notifications: string names, an optional object and a dictionary of user info.
// Observers are called synchronously on the posting thread, in the order they were added.
// An observer handle removes its observer when it is destroyed; once removal has returned,
// the observer is not called again (a call that is under way on another thread is waited for).

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
  bool isActive() const { return mEntry != nullptr; }

 private:
  friend class NotificationCenter;
  struct Entry;
  NotificationObserver(NotificationCenter* center, std::shared_ptr<Entry> entry) : mCenter(center), mEntry(std::move(entry)) {}
  NotificationCenter* mCenter = nullptr;
  std::shared_ptr<Entry> mEntry;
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
  void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {}, const void* sender = nullptr);

  size_t observerCount() const;

 private:
  friend class NotificationObserver;
  void removeEntry(const std::shared_ptr<NotificationObserver::Entry>& entry);

  mutable std::mutex mMutex;
  std::vector<std::shared_ptr<NotificationObserver::Entry>> mEntries;
};

}  // namespace platform
