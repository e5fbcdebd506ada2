#include "service/pellamService/updates/check/DLCUpdateQuerySource.h"

#include "core/DLC/Query/DLCQueries.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"

void DLCUpdateQuerySource::checkContentUpdates(const std::shared_ptr<const XMLDevice>& device,
                                               const std::optional<QUrl>& url, const QString& locale, Block block) {
  if (!device) {
    // Both forms describe the device; without one there is nothing to ask about.
    block(std::nullopt, vastelError(kVastelNothingToDeserializeError, QString()));
    return;
  }
  const DLCDeviceDescription description = DLCDeviceDescription::fromDevice(*device);
  auto query = url ? std::make_shared<DLCUpdateDelegate>(*url, description)
                   : std::make_shared<DLCUpdateDelegate>(description, locale);
  performTypedRequest(std::move(query), [block = std::move(block)](const std::optional<MutableUpdateGroup>& group,
                                                                   const std::optional<Error>& error) {
    if (!group) {
      block(std::nullopt, error.value_or(vastelError(kVastelNothingToDeserializeError, QString())));
      return;
    }
    block(Answer{group->safetyCameraUpdates(), group->dlcUpdates()}, std::nullopt);
  });
}
