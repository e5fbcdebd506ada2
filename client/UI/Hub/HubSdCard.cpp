#include "client/UI/Hub/HubSdCard.h"

#include <QVariantMap>

namespace {
HubSdCard::Reader& reader() {
  static HubSdCard::Reader r;
  return r;
}

std::optional<HubSdCard> readMap(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value.toMap();
  HubSdCard card{map.value(QStringLiteral("uniqueCardId")).toString(), map.value(QStringLiteral("displayName")).toString(),
                 value};
  if (card.uniqueCardId.isEmpty()) return std::nullopt;
  return card;
}
}  // namespace

std::optional<HubSdCard> HubSdCard::fromVariant(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  if (reader()) return reader()(value);
  return readMap(value);
}

QList<HubSdCard> HubSdCard::fromVariantList(const QVariantList& values) {
  QList<HubSdCard> cards;
  for (const QVariant& value : values)
    if (auto card = fromVariant(value)) cards << *card;
  return cards;
}

void HubSdCard::setReader(Reader r) { reader() = std::move(r); }
