#include "service/pellamService/services/sdcard/SdCardStore.h"

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"

std::optional<DodozeUpdatableSdCard> SdCardStore::cardFrom(const DodozeMountedSdCard& mounted,
                                                           const SdCardUpdateDisplayInfoResponse& info) {
  const auto bytes = mounted.getUpdatableSdCardBytes();
  if (!bytes || !mounted.mountPoint()) return std::nullopt;
  return DodozeUpdatableSdCard(info.uniqueCardId(), info.displayName(), mounted.sdCardDictKey(), *bytes,
                               mounted.mountPoint()->volumePath(), mounted.mountPoint()->mountType());
}

void SdCardStore::insert(const DodozeUpdatableSdCard& card, quint32 parentUnitId) {
  std::lock_guard lock(mMutex);
  mCards.insert(card.uniqueCardId(), Entry{card, parentUnitId});
}

std::optional<DodozeUpdatableSdCard> SdCardStore::remove(const QString& uniqueCardId) {
  std::lock_guard lock(mMutex);
  const auto it = mCards.find(uniqueCardId);
  if (it == mCards.end()) return std::nullopt;
  DodozeUpdatableSdCard card = it->card;
  mCards.erase(it);
  return card;
}

QList<DodozeUpdatableSdCard> SdCardStore::cards() const {
  std::lock_guard lock(mMutex);
  QList<DodozeUpdatableSdCard> out;
  for (const Entry& entry : mCards) out.append(entry.card);
  return out;
}

std::optional<DodozeUpdatableSdCard> SdCardStore::cardWithUniqueCardId(const QString& uniqueCardId) const {
  std::lock_guard lock(mMutex);
  const auto it = mCards.constFind(uniqueCardId);
  if (it == mCards.constEnd()) return std::nullopt;
  return it->card;
}

std::optional<DodozeUpdatableSdCard> SdCardStore::cardWithParentId(quint32 parentUnitId) const {
  std::lock_guard lock(mMutex);
  for (const Entry& entry : mCards) {
    if (entry.parentUnitId == parentUnitId) return entry.card;
  }
  return std::nullopt;
}

bool SdCardStore::setCustomer(const QString& uniqueCardId, const QString& guid, const QString& email) {
  std::lock_guard lock(mMutex);
  const auto it = mCards.find(uniqueCardId);
  if (it == mCards.end()) return false;
  it->card.setCustomerGuid(guid);
  it->card.setCustomerEmail(email);
  return true;
}
