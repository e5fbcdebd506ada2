#include "service/pellamService/updates/check/UpdateSources.h"

void ContentUpdateSource::checkContentUpdates(const std::shared_ptr<const XMLDevice>&, const std::optional<QUrl>&,
                                              const QString&, Block block) {
  block(Answer{}, std::nullopt);
}

void UniversalMapSource::checkUniversalMaps(const std::shared_ptr<const XMLDevice>&, const QString&, Block block) {
  block(Answer{});
}

void KinexaQueueSource::checkQueue(const std::shared_ptr<const XMLDevice>&, Block block) { block({}, std::nullopt); }

void ZantrioAppSource::checkAppUpdates(const std::shared_ptr<const XMLDevice>&, Block block) {
  block(UpdateGroup::ObjectsByKey{}, std::nullopt);
}
