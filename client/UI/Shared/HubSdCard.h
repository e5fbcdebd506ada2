#pragma once
// An updatable map SD card as the hub and the dashboard see it: its unique id, the name it shows
// and the service's card record as it crossed the connection.

#include "core/updates/sdcards/SdCardRecords.h"

#include <QList>
#include <QString>
#include <optional>

struct HubSdCard {
  QString uniqueCardId;
  QString displayName;
  DodozeUpdatableSdCard record;

  // The card of a service record; none without a card id.
  static std::optional<HubSdCard> fromRecord(const DodozeUpdatableSdCard& record);
  static std::optional<HubSdCard> fromRecord(const std::optional<DodozeUpdatableSdCard>& record);
  static QList<HubSdCard> fromRecords(const QList<DodozeUpdatableSdCard>& records);
};
