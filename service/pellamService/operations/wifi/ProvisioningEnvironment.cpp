#include "service/pellamService/operations/wifi/ProvisioningEnvironment.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"

qint32 provisioningServerLocation(const QString& countryCode, const QString& environment) {
  if (countryCode == QLatin1String("CN")) return kProvisioningLocationChina;
  if (environment == QLatin1String("Stage")) return kProvisioningLocationStage;
  if (environment == QLatin1String("Test")) return kProvisioningLocationTest;
  return kProvisioningLocationProduction;
}

qint32 provisioningServerLocation() {
  const QString country = ServerUtil::storedCountryCode();
  if (country == QLatin1String("CN")) return kProvisioningLocationChina;
  // Read at this moment: the overrides may have changed since the program started.
  const QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  return provisioningServerLocation(country, overrides.value(QStringLiteral("Environment")).toString());
}
