#pragma once
// The connected updatable SD cards as the service knows them: the one authoritative copy of
// each card, keyed by its unique card id, with the device a card sits in (0 for the computer's
// card reader). Everyone else gets copies; the account fields are changed here only. Safe to
// use from any thread.

#include "core/updates/sdcards/SdCardRecords.h"

#include <QList>
#include <QMap>
#include <mutex>
#include <optional>

class DodozeMountedSdCard;

class SdCardStore {
 public:
  // The card record of a detected card (key, description bytes, mount point) and its
  // display-info answer (id and name); nothing when the description cannot be read.
  static std::optional<DodozeUpdatableSdCard> cardFrom(const DodozeMountedSdCard& mounted,
                                                       const SdCardUpdateDisplayInfoResponse& info);

  // Adds or replaces the card with its id.
  void insert(const DodozeUpdatableSdCard& card, quint32 parentUnitId = 0);
  // Removes the card; the removed card, or nothing when it was not there.
  std::optional<DodozeUpdatableSdCard> remove(const QString& uniqueCardId);

  QList<DodozeUpdatableSdCard> cards() const;
  std::optional<DodozeUpdatableSdCard> cardWithUniqueCardId(const QString& uniqueCardId) const;
  std::optional<DodozeUpdatableSdCard> cardWithParentId(quint32 parentUnitId) const;
  // Sets the account fields of the stored card; false for an unknown id.
  bool setCustomer(const QString& uniqueCardId, const QString& guid, const QString& email);

 private:
  struct Entry {
    DodozeUpdatableSdCard card;
    quint32 parentUnitId = 0;
  };
  mutable std::mutex mMutex;
  QMap<QString, Entry> mCards;
};
