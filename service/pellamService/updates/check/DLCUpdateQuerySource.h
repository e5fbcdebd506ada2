#pragma once
// The update check's source of downloadable content and safety-camera updates: the content
// query of the map-update and device web service (DLCUpdateDelegate) for the checked device with
// the check's locale, or, for a web-install manifest of another provider, the POST to the
// content endpoint it names. A failed query answers its error and no updates.

#include "service/pellamService/updates/check/UpdateSources.h"

class DLCUpdateQuerySource : public ContentUpdateSource {
 public:
  void checkContentUpdates(const std::shared_ptr<const XMLDevice>& device, const std::optional<QUrl>& url,
                           const QString& locale, Block block) override;
};
