#pragma once
// The service's SD-card area until the SD-card manager lands: the connected cards come from the
// card store (copies; the two account fields are set on the store's card), and a registration
// runs RegisterSdCardDelegate and answers the client with updatableSdCardRegistered:.

#include "core/IPC/IPCProtocols.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/services/sdcard/SdCardStore.h"

#include <memory>

class SdCardCallsAdapter : public ipc::SdCardCalls {
 public:
  SdCardCallsAdapter(std::shared_ptr<SdCardStore> store, std::weak_ptr<ClientProxy> proxy)
      : mStore(std::move(store)), mProxy(std::move(proxy)) {}

  QList<DodozeUpdatableSdCard> getUpdatableSdCards() override;
  std::optional<DodozeUpdatableSdCard> getUpdatableSdCardWithParentId(quint32 parentUnitID) override;
  std::optional<DodozeUpdatableSdCard> getUpdatableSdCardWithUniqueCardId(const QString& uniqueCardId) override;
  bool setUpdatableSdCardCustomer(const QString& uniqueCardId, const QString& guid, const QString& email) override;
  // Starts the registration (true); the outcome goes to the client: a reply without error is a success.
  bool registerUpdatableSdCard(const QString& uniqueCardId, const QString& customerGuid) override;

  const std::shared_ptr<SdCardStore>& store() const { return mStore; }

 private:
  std::shared_ptr<SdCardStore> mStore;
  std::weak_ptr<ClientProxy> mProxy;
};
