#include "service/pellamService/sdcards/DodozeSdCardHelper.h"

#include "core/Shared/Query/SdCard/RegisterSdCardDelegate.h"
#include "platform/Log.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/sdcards/GetSdCardDisplayInfoDelegate.h"

DodozeSdCardHelper& DodozeSdCardHelper::sharedInstance() {
  static DodozeSdCardHelper helper;
  return helper;
}

void DodozeSdCardHelper::requestRegisterUpdatableSdCard(const QString& sdCardId, const QString& customerGuid,
                                                        const std::weak_ptr<ClientProxy>& clientProxy) {
  performTypedRequest(std::make_shared<RegisterSdCardDelegate>(sdCardId, customerGuid),
                      [clientProxy](const std::optional<int>&, const std::optional<Error>& error) {
                        if (error)
                          DLOG_ERROR("DodozeSdCardHelper: the card was not registered: {}",
                                     error->localizedDescription());
                        if (auto client = clientProxy.lock()) client->updatableSdCardRegistered(!error);
                      });
}

void DodozeSdCardHelper::requestUpdatesWithUpdatableSdCard(const DodozeUpdatableSdCard& card,
                                                           const std::optional<QString>& customerGuid,
                                                           const std::weak_ptr<ClientProxy>& clientProxy) {
  if (card.sdCardBytes().isNull()) return;
  performTypedRequest<SdCardUpdateResponse>(
      std::make_shared<GetSdCardUpdateDelegate>(card.sdCardBytes(), customerGuid),
      [clientProxy](const std::optional<SdCardUpdateResponse>& response, const std::optional<Error>&) {
        if (auto client = clientProxy.lock())
          client->dodozeSdCardUpdatesAvailable(response.value_or(SdCardUpdateResponse()));
      });
}

void DodozeSdCardHelper::requestReinstallWithUpdatableSdCard(const DodozeUpdatableSdCard& card,
                                                             const std::weak_ptr<ClientProxy>& clientProxy) {
  if (card.sdCardBytes().isNull()) return;
  performTypedRequest<SdCardUpdateResponse>(
      std::make_shared<GetSdCardReinstallsDelegate>(card.sdCardBytes()),
      [clientProxy](const std::optional<SdCardUpdateResponse>& response, const std::optional<Error>&) {
        if (auto client = clientProxy.lock()) {
          client->dodozeSdCardReinstallAvailable(response.value_or(SdCardUpdateResponse()));
        }
      });
}

void DodozeSdCardHelper::requestUpdatableSdCardDisplayInfo(const DodozeMountedSdCard& sdCard,
                                                           DisplayInfoCompletion completion,
                                                           std::function<void()> failed) {
  const auto fail = [failed] {
    if (failed) failed();
  };
  const std::optional<QByteArray> bytes = sdCard.getUpdatableSdCardBytes();
  if (!bytes) {
    DLOG_WARN("DodozeSdCardHelper: the card file cannot be read; the card's display information is not asked for");
    fail();
    return;
  }
  performTypedRequest<SdCardUpdateDisplayInfoResponse>(
      std::make_shared<GetSdCardDisplayInfoDelegate>(*bytes),
      [sdCard, completion = std::move(completion), fail](const std::optional<SdCardUpdateDisplayInfoResponse>& info,
                                                         const std::optional<Error>& error) {
        if (error || !info) {
          DLOG_WARN("DodozeSdCardHelper: no display information for the card: {}",
                    error ? error->localizedDescription() : QStringLiteral("no answer"));
          fail();
          return;
        }
        // The bytes as the card holds them now.
        const std::optional<QByteArray> current = sdCard.getUpdatableSdCardBytes();
        const MountPointPtr& mountPoint = sdCard.mountPoint();
        if (!current || !mountPoint) {
          DLOG_WARN("DodozeSdCardHelper: the card file went before its display information arrived");
          fail();
          return;
        }
        completion(std::make_shared<UpdatableSdCardRecord>(
            DodozeUpdatableSdCard(info->uniqueCardId(), info->displayName(), sdCard.sdCardDictKey(), *current,
                                  mountPoint->volumePath(), mountPoint->mountType()),
            mountPoint));
      });
}
