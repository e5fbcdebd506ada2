#include "service/pellamService/operations/sync/QueuedMessageDeliveries.h"

#include "platform/PoolWait.h"

std::optional<QString> QueuedMessageDelivery::claim(const std::function<bool(const QString&)>& onDevice) {
  std::unique_lock lock(mMutex);
  if (mWriting) {
    // Another download writes the same message; its write ends on its own.
    const platform::PoolWait poolWait;
    mChanged.wait(lock, [this] { return !mWriting; });
  }
  if (mFileName && (!onDevice || onDevice(*mFileName))) return mFileName;
  mFileName.reset();
  mWriting = true;
  return std::nullopt;
}

void QueuedMessageDelivery::delivered(const QString& fileName) {
  {
    std::lock_guard lock(mMutex);
    mWriting = false;
    mFileName = fileName;
  }
  mChanged.notify_all();
}

void QueuedMessageDelivery::released() {
  {
    std::lock_guard lock(mMutex);
    mWriting = false;
  }
  mChanged.notify_all();
}

QueuedMessageDeliveries& QueuedMessageDeliveries::shared() {
  // Never destroyed: a download still ending on a pool thread at exit may use it.
  static auto* const deliveries = new QueuedMessageDeliveries;
  return *deliveries;
}

void QueuedMessageDeliveries::Reading::end() {
  std::vector<std::shared_ptr<QueuedMessageDelivery>> dropped;
  {
    std::lock_guard lock(mTable.mMutex);
    mEnded = true;
    dropped.swap(mKept);
  }
}

std::vector<std::shared_ptr<QueuedMessageDeliveries::Reading>> QueuedMessageDeliveries::readingsLocked() {
  std::vector<std::shared_ptr<Reading>> held;
  for (auto it = mReadings.begin(); it != mReadings.end();) {
    auto reading = it->lock();
    if (reading && !reading->mEnded) {
      held.push_back(std::move(reading));
      ++it;
    } else {
      it = mReadings.erase(it);
    }
  }
  return held;
}

std::shared_ptr<QueuedMessageDeliveries::Reading> QueuedMessageDeliveries::reading(quint32 unitID) {
  auto reading = std::make_shared<Reading>(*this, unitID);
  std::lock_guard lock(mMutex);
  readingsLocked();
  for (const auto& [key, record] : mRecords) {
    if (key.first != unitID) continue;
    if (auto held = record.lock()) reading->mKept.push_back(std::move(held));
  }
  mReadings.push_back(reading);
  return reading;
}

std::shared_ptr<QueuedMessageDelivery> QueuedMessageDeliveries::join(quint32 unitID, quint64 messageID) {
  std::lock_guard lock(mMutex);
  // Records nobody holds any more are dropped on the way.
  for (auto it = mRecords.begin(); it != mRecords.end();) it = it->second.expired() ? mRecords.erase(it) : ++it;
  std::weak_ptr<QueuedMessageDelivery>& slot = mRecords[{unitID, messageID}];
  std::shared_ptr<QueuedMessageDelivery> record = slot.lock();
  if (!record) {
    record = std::make_shared<QueuedMessageDelivery>();
    slot = record;
  }
  for (const auto& reading : readingsLocked()) {
    if (reading->mUnitID == unitID) reading->mKept.push_back(record);
  }
  return record;
}
