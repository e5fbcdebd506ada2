#include "platform/NotificationCenter.h"

namespace platform {

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : mCenter(std::exchange(other.mCenter, nullptr)), mId(std::exchange(other.mId, 0)) {}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
  if (this != &other) {
    remove();
    mCenter = std::exchange(other.mCenter, nullptr);
    mId = std::exchange(other.mId, 0);
  }
  return *this;
}

void NotificationObserver::remove() {
  if (mCenter && mId) mCenter->mEntries.remove(mId);
  mCenter = nullptr;
  mId = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationObserver NotificationCenter::addObserver(const QString& name, Callback callback, const void* sender) {
  return NotificationObserver(this, mEntries.insert(Entry{name, sender, std::move(callback)}));
}

void NotificationCenter::post(const Notification& notification) {
  mEntries.forEach([&](const Entry& e) {
    if ((e.name.isEmpty() || e.name == notification.name) && (!e.sender || e.sender == notification.sender)) {
      e.callback(notification);
    }
  });
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo,
                              const void* sender) {
  post(Notification{name, object, userInfo, sender});
}

size_t NotificationCenter::observerCount() const { return mEntries.size(); }

}  // namespace platform
