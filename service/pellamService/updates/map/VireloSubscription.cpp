#include "service/pellamService/updates/map/VireloSubscription.h"

#include "UtilLib/DateAdditions.h"
#include "core/Shared/Query/SafeJSON.h"

VireloSubscription VireloSubscription::fromJson(const QJsonObject& json) {
  VireloSubscription subscription;
  subscription.mPartNumber = SafeJSON::safeStringForKey(json, QStringLiteral("PartNumber")).value_or(QString());
  if (const auto expires = SafeJSON::safeStringForKey(json, QStringLiteral("ExpiresOn")))
    subscription.mExpirationDate = dateFromISO8601String(*expires);
  return subscription;
}
