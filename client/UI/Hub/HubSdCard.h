#pragma once
// An updatable map SD card as the hub and the dashboard see it: its unique id, the name it shows
// and the service's record as it crossed the connection. The service sends cards as untyped
// values; a map of named fields ("uniqueCardId", "displayName") is read here, and the typed card
// record registers its own reader when it is built in.

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

struct HubSdCard {
  QString uniqueCardId;
  QString displayName;
  QVariant record;

  using Reader = std::function<std::optional<HubSdCard>(const QVariant&)>;
  // The card in a value of the service; none without a card id.
  static std::optional<HubSdCard> fromVariant(const QVariant& value);
  static QList<HubSdCard> fromVariantList(const QVariantList& values);
  // Replaces the reader of service values (null: the map reader).
  static void setReader(Reader reader);
};
