#include "service/pellamService/sdcards/SdCardStore.h"

bool SdCardStore::insert(const UpdatableSdCardPtr& card) {
  if (!card || card->card().sdCardDictKey().isEmpty() || card->uniqueCardId().isEmpty()) return false;
  std::lock_guard lock(mCardMutex);
  // A card that comes back under another key or id leaves no stale entry behind.
  if (const auto old = mByKey.value(card->card().sdCardDictKey())) mByUniqueId.remove(old->uniqueCardId());
  if (const auto old = mByUniqueId.value(card->uniqueCardId())) mByKey.remove(old->card().sdCardDictKey());
  mByKey.insert(card->card().sdCardDictKey(), card);
  mByUniqueId.insert(card->uniqueCardId(), card);
  return true;
}

UpdatableSdCardPtr SdCardStore::removeWithKey(const QString& sdCardDictKey) {
  std::lock_guard lock(mCardMutex);
  const UpdatableSdCardPtr card = mByKey.take(sdCardDictKey);
  if (card) mByUniqueId.remove(card->uniqueCardId());
  return card;
}

QList<UpdatableSdCardPtr> SdCardStore::cards() const {
  std::lock_guard lock(mCardMutex);
  return mByKey.values();
}

UpdatableSdCardPtr SdCardStore::cardWithKey(const QString& sdCardDictKey) const {
  std::lock_guard lock(mCardMutex);
  return mByKey.value(sdCardDictKey);
}

UpdatableSdCardPtr SdCardStore::cardWithUniqueCardId(const QString& uniqueCardId) const {
  std::lock_guard lock(mCardMutex);
  return mByUniqueId.value(uniqueCardId);
}

void SdCardStore::setParent(quint32 unitId, const QString& sdCardDictKey) {
  std::lock_guard lock(mParentMutex);
  if (sdCardDictKey.isEmpty()) {
    mKeyByParent.remove(unitId);
  } else {
    mKeyByParent.insert(unitId, sdCardDictKey);
  }
}

UpdatableSdCardPtr SdCardStore::cardWithParentId(quint32 unitId) const {
  QString key;
  {
    std::lock_guard lock(mParentMutex);
    key = mKeyByParent.value(unitId);
  }
  if (key.isEmpty()) return nullptr;
  return cardWithKey(key);
}

bool SdCardStore::setCustomer(const QString& uniqueCardId, const QString& guid, const QString& email) {
  std::lock_guard lock(mCardMutex);
  const UpdatableSdCardPtr old = mByUniqueId.value(uniqueCardId);
  if (!old) return false;
  DodozeUpdatableSdCard card = old->card();
  card.setCustomerGuid(guid);
  card.setCustomerEmail(email);
  const UpdatableSdCardPtr updated = old->withCard(std::move(card));
  mByKey.insert(updated->card().sdCardDictKey(), updated);
  mByUniqueId.insert(uniqueCardId, updated);
  return true;
}
