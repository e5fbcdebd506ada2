#include "client/UI/Dashboard/Updates/BrindleAnswer.h"

#include <QVariantMap>

BrindleMapOffer BrindleMapOffer::fromUpdate(const BrindleMapUpdate& update) {
  BrindleMapOffer offer;
  offer.identifier = update.updateKey().identifier();
  offer.displayName = update.displayName();
  offer.releaseVersion = update.releaseVersion();
  offer.mapRelease = update.mapRelease().productGroupName();
  offer.totalSizeOfContent = update.totalSizeOfContent();
  offer.record = update;
  return offer;
}

std::optional<BrindleUpdatesAnswer> BrindleUpdatesAnswer::fromResponse(
    const std::optional<BrindleUpdatesResponse>& response) {
  if (!response) return std::nullopt;
  BrindleUpdatesAnswer answer;
  for (const BrindleMapUpdate& update : response->mapUpdates())
    answer.mapUpdates << BrindleMapOffer::fromUpdate(update);
  for (const BrindleMapUpdate& update : response->reinstalls())
    answer.reinstalls << BrindleMapOffer::fromUpdate(update);
  answer.expirationDate = response->expirationDate().value_or(QDateTime());
  answer.purchasableUpdates = response->purchasableUpdates();
  return answer;
}

UpdateGroup BrindleUpdatesAnswer::updateGroup(const std::optional<BrindleUpdatesAnswer>& answer, quint32 unitId) {
  MutableUpdateGroup group;
  group.setDeviceId(unitId);
  if (answer) {
    UpdateGroup::ObjectsByKey maps;
    for (const BrindleMapOffer& offer : answer->mapUpdates)
      maps.insert(offer.updateKey(), QVariant::fromValue(offer.record));
    for (const BrindleMapOffer& offer : answer->reinstalls)
      maps.insert(offer.updateKey(), QVariant::fromValue(offer.record));
    group.setMapUpdates(maps);
    group.setMapExpirationDate(answer->expirationDate);
    QList<PurchasableMap> forSale;
    for (const BrindlePurchasableUpdate& update : answer->purchasableUpdates)
      if (!update.partNumber().isEmpty())
        forSale << PurchasableMap::withPartNumber(
            update.partNumber(), update.mapRelease() ? update.mapRelease()->productGroupCode() : QString());
    group.setMapsForSale(forSale);
  }
  return group.copy();
}
