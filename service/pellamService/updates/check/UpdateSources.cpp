#include "service/pellamService/updates/check/UpdateSources.h"

#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/sync/DeviceMessages.h"

void ContentUpdateSource::checkContentUpdates(const std::shared_ptr<const XMLDevice>&, const std::optional<QUrl>&,
                                              const QString&, Block block) {
  block(Answer{}, std::nullopt);
}

void UniversalMapSource::checkUniversalMaps(const std::shared_ptr<const XMLDevice>&, const QString&, Block block) {
  block(Answer{});
}

void KinexaQueueSource::checkQueue(const std::shared_ptr<const XMLDevice>& device, Block block) {
  Error readError;
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), &readError);
  if (!oauth) {
    // A device nobody signed in to the fitness service has no queue to list; failing here would
    // fail the whole check and hide the device's software and map updates with it.
    DLOG_ERROR("Failed to get OAuth for device {}: {}", device->unitID(), readError.localizedDescription());
    block({}, std::nullopt);
    return;
  }
  sendQuery<DeviceFileMessages>(
      std::make_shared<GetDeviceMessagesDelegate>(*device, *oauth),
      [block](const std::optional<DeviceFileMessages>& messages, const std::optional<Error>& error) {
        if (error || !messages) {
          block({}, error.value_or(vastelError(kVastelNothingToDeserializeError, QString())));
          return;
        }
        // True-up data is the sync's own business, never an item to offer.
        UpdateGroup::SyncUpdatesByKey queue;
        for (const DeviceFileMessage& message : *messages) {
          if (message.deviceXmlDataType() != kTrueUpFitType) queue.insert(message.updateKey(), message.syncUpdate());
        }
        block(queue, std::nullopt);
      });
}

void ZantrioAppSource::checkAppUpdates(const std::shared_ptr<const XMLDevice>&, Block block) {
  block(UpdateGroup::ObjectsByKey{}, std::nullopt);
}
