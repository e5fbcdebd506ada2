#pragma once
// The SD-card manager's tables: the recorded cards by card key and by unique card id (the two
// change together: a card is recorded under both or neither), and the card key of the card each
// device holds, by the device's unit id (an entry may outlive its card). Records are immutable and
// shared; the account fields are changed by replacing the record. Safe to use from any thread:
// one lock for the cards, one for the devices, never both at once.

#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

#include <QHash>
#include <QList>
#include <mutex>

class SdCardStore {
 public:
  // Records the card under its key and its id, replacing what was there; false (nothing stored)
  // when either is empty.
  bool insert(const UpdatableSdCardPtr& card);
  // Removes the card recorded under the key; the removed card, or null.
  UpdatableSdCardPtr removeWithKey(const QString& sdCardDictKey);

  QList<UpdatableSdCardPtr> cards() const;
  UpdatableSdCardPtr cardWithKey(const QString& sdCardDictKey) const;
  UpdatableSdCardPtr cardWithUniqueCardId(const QString& uniqueCardId) const;

  // The device holds the card of that key (an empty key removes the entry).
  void setParent(quint32 unitId, const QString& sdCardDictKey);
  // The recorded card the device holds, or null.
  UpdatableSdCardPtr cardWithParentId(quint32 unitId) const;

  // Sets the account fields of the recorded card; false for an unknown id.
  bool setCustomer(const QString& uniqueCardId, const QString& guid, const QString& email);

 private:
  mutable std::mutex mCardMutex;
  QHash<QString, UpdatableSdCardPtr> mByKey;
  QHash<QString, UpdatableSdCardPtr> mByUniqueId;
  mutable std::mutex mParentMutex;
  QHash<quint32, QString> mKeyByParent;
};
