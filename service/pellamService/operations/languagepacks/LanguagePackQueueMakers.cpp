#include "service/pellamService/operations/languagepacks/LanguagePackQueueMakers.h"

#include "core/updates/SoftwareRequests.h"
#include "service/pellamService/operations/languagepacks/LanguagePackOperation.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"

namespace languagepack_queues {

QueueContext::TokenResult queueLanguagePack(QueueContext& context, const FirmwareServices& services,
                                            const InstallLanguagePackRequest& request,
                                            const QueueContext::DevicePtr& device) {
  const auto record = std::dynamic_pointer_cast<XMLDevice>(device);
  if (!record) return notManagedError();
  CheckUpdatesScheduler* const updates = context.updateRepo();
  const std::optional<LanguagePackUpdate> found =
      updates ? updates->languagePack(request.update().updateKey(), record->unitID()) : std::nullopt;
  if (!found) {
    return operationServiceError(
        kOperationNothingToQueueError,
        QStringLiteral("No language pack %1 for the device").arg(request.update().updateKey().identifier()));
  }
  MutableLanguagePackUpdate pack(found->localeCode());
  pack.setDisplayName(found->displayName());
  for (const FirmwareUpdate& part : found->firmwareUpdates()) pack.addFirmwareUpdate(part);
  return context.enqueueOperation(std::make_shared<LanguagePackOperation>(pack, record, services), record->unitID());
}

}  // namespace languagepack_queues
