#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

struct NotificationObserver::Entry {
  QString name;
  const void* sender = nullptr;
  NotificationCenter::Callback callback;
  std::recursive_mutex callMutex;  // held while the callback runs
  bool alive = true;
};

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : mCenter(other.mCenter), mEntry(std::move(other.mEntry)) {
  other.mCenter = nullptr;
}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
  if (this != &other) {
    remove();
    mCenter = other.mCenter;
    mEntry = std::move(other.mEntry);
    other.mCenter = nullptr;
  }
  return *this;
}

void NotificationObserver::remove() {
  if (!mEntry) return;
  {
    std::lock_guard lock(mEntry->callMutex);
    mEntry->alive = false;
  }
  if (mCenter) mCenter->removeEntry(mEntry);
  mEntry.reset();
  mCenter = nullptr;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationObserver NotificationCenter::addObserver(const QString& name, Callback callback, const void* sender) {
  auto entry = std::make_shared<NotificationObserver::Entry>();
  entry->name = name;
  entry->sender = sender;
  entry->callback = std::move(callback);
  std::lock_guard lock(mMutex);
  mEntries.push_back(entry);
  return NotificationObserver(this, entry);
}

void NotificationCenter::removeEntry(const std::shared_ptr<NotificationObserver::Entry>& entry) {
  std::lock_guard lock(mMutex);
  mEntries.erase(std::remove(mEntries.begin(), mEntries.end(), entry), mEntries.end());
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<NotificationObserver::Entry>> snapshot;
  {
    std::lock_guard lock(mMutex);
    snapshot.reserve(mEntries.size());
    for (const auto& e : mEntries) {
      if ((e->name.isEmpty() || e->name == notification.name) && (!e->sender || e->sender == notification.sender)) {
        snapshot.push_back(e);
      }
    }
  }
  for (const auto& e : snapshot) {
    std::lock_guard lock(e->callMutex);
    if (e->alive) e->callback(notification);
  }
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo, const void* sender) {
  post(Notification{name, object, userInfo, sender});
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mMutex);
  return mEntries.size();
}

}  // namespace platform
