#include "client/UI/Dashboard/Updates/BrindleAnswer.h"

#include <QVariantMap>

namespace {

BrindleUpdatesAnswer::Reader& reader() {
  static BrindleUpdatesAnswer::Reader r;
  return r;
}

QList<BrindleMapOffer> offers(const QVariant& list) {
  QList<BrindleMapOffer> result;
  for (const QVariant& entry : list.toList()) {
    const QVariantMap m = entry.toMap();
    BrindleMapOffer offer;
    offer.identifier = m.value(QStringLiteral("updateKey")).toString();
    offer.displayName = m.value(QStringLiteral("displayName")).toString();
    offer.releaseVersion = m.value(QStringLiteral("releaseVersion")).toString();
    offer.mapRelease = m.value(QStringLiteral("mapRelease")).toString();
    offer.partNumber = m.value(QStringLiteral("partNumber")).toString();
    offer.totalSizeOfContent = m.value(QStringLiteral("totalSizeOfContent")).toULongLong();
    offer.record = entry;
    result << offer;
  }
  return result;
}

}  // namespace

std::optional<BrindleUpdatesAnswer> BrindleUpdatesAnswer::fromVariant(const QVariant& value) {
  if (!value.isValid()) return std::nullopt;
  if (reader()) return reader()(value);
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value.toMap();
  BrindleUpdatesAnswer answer;
  answer.mapUpdates = offers(map.value(QStringLiteral("mapUpdates")));
  answer.reinstalls = offers(map.value(QStringLiteral("reinstalls")));
  answer.expirationDate = map.value(QStringLiteral("expirationDate")).toDateTime();
  return answer;
}

void BrindleUpdatesAnswer::setReader(Reader r) { reader() = std::move(r); }

UpdateGroup BrindleUpdatesAnswer::updateGroup(const std::optional<BrindleUpdatesAnswer>& answer, quint32 unitId) {
  MutableUpdateGroup group;
  group.setDeviceId(unitId);
  if (answer) {
    UpdateGroup::ObjectsByKey maps;
    for (const BrindleMapOffer& offer : answer->mapUpdates) maps.insert(offer.updateKey(), offer.record);
    for (const BrindleMapOffer& offer : answer->reinstalls) maps.insert(offer.updateKey(), offer.record);
    group.setMapUpdates(maps);
    group.setMapExpirationDate(answer->expirationDate);
    QVariantList forSale;
    for (const BrindleMapOffer& offer : answer->mapUpdates)
      if (offer.isPurchasable())
        forSale << QVariantMap{{QStringLiteral("partNumber"), offer.partNumber},
                               {QStringLiteral("brindleRelease"), offer.mapRelease}};
    group.setMapsForSale(forSale);
  }
  return group.copy();
}
