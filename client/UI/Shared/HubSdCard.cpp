#include "client/UI/Shared/HubSdCard.h"

std::optional<HubSdCard> HubSdCard::fromRecord(const DodozeUpdatableSdCard& record) {
  if (record.uniqueCardId().isEmpty()) return std::nullopt;
  return HubSdCard{record.uniqueCardId(), record.displayName(), record};
}

std::optional<HubSdCard> HubSdCard::fromRecord(const std::optional<DodozeUpdatableSdCard>& record) {
  if (!record) return std::nullopt;
  return fromRecord(*record);
}

QList<HubSdCard> HubSdCard::fromRecords(const QList<DodozeUpdatableSdCard>& records) {
  QList<HubSdCard> cards;
  for (const DodozeUpdatableSdCard& record : records)
    if (auto card = fromRecord(record)) cards << *card;
  return cards;
}
