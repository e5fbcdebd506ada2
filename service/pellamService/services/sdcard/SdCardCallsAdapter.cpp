#include "service/pellamService/services/sdcard/SdCardCallsAdapter.h"

#include "core/Shared/Query/SdCard/RegisterSdCardDelegate.h"
#include "platform/Log.h"

QList<DodozeUpdatableSdCard> SdCardCallsAdapter::getUpdatableSdCards() { return mStore->cards(); }

std::optional<DodozeUpdatableSdCard> SdCardCallsAdapter::getUpdatableSdCardWithParentId(quint32 parentUnitID) {
  return mStore->cardWithParentId(parentUnitID);
}

std::optional<DodozeUpdatableSdCard> SdCardCallsAdapter::getUpdatableSdCardWithUniqueCardId(
    const QString& uniqueCardId) {
  return mStore->cardWithUniqueCardId(uniqueCardId);
}

bool SdCardCallsAdapter::setUpdatableSdCardCustomer(const QString& uniqueCardId, const QString& guid,
                                                    const QString& email) {
  return mStore->setCustomer(uniqueCardId, guid, email);
}

bool SdCardCallsAdapter::registerUpdatableSdCard(const QString& uniqueCardId, const QString& customerGuid) {
  std::weak_ptr<ClientProxy> proxy = mProxy;
  auto request = ServerRequest::create(std::make_shared<RegisterSdCardDelegate>(uniqueCardId, customerGuid));
  request->performAsyncRequestWithBlock([proxy](const std::any&, const std::optional<Error>& error) {
    if (error) DLOG_ERROR("DodozeSdCardHelper: the card was not registered: {}", error->localizedDescription());
    if (auto client = proxy.lock()) client->updatableSdCardRegistered(!error);
  });
  return true;
}
