#pragma once
// The queue maker of the language-pack family's operation (LanguagePacks.operations).

#include "service/pellamService/operations/QueueContext.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

class InstallLanguagePackRequest;

namespace languagepack_queues {

// The install of the pack as the update check found it (the request only names it); refused
// (kOperationNothingToQueueError) when the update scheduler holds no such pack for the device.
QueueContext::TokenResult queueLanguagePack(QueueContext& context, const FirmwareServices& services,
                                            const InstallLanguagePackRequest& request,
                                            const QueueContext::DevicePtr& device);

}  // namespace languagepack_queues
