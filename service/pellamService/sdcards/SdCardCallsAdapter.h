#pragma once
// The IPC calls about updatable SD cards, answered from the SD-card manager: copies of its
// records, the storage of a recorded card, the account fields (set on the manager's record),
// and the registration, update and reinstall requests, whose answers reach the user-interface
// program through the client proxy. Calls about a card the manager does not know answer
// nothing, 0 or NO and send nothing.

#include "core/IPC/IPCSdCardCalls.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/sdcards/DodozeSdCardManager.h"

#include <memory>

class SdCardCallsAdapter : public ipc::SdCardCalls {
 public:
  SdCardCallsAdapter(std::shared_ptr<DodozeSdCardManager> manager, std::weak_ptr<ClientProxy> proxy)
      : mManager(std::move(manager)), mProxy(std::move(proxy)) {}

  QList<DodozeUpdatableSdCard> getUpdatableSdCards() override;
  std::optional<DodozeUpdatableSdCard> getUpdatableSdCardWithParentId(quint32 parentUnitID) override;
  std::optional<DodozeUpdatableSdCard> getUpdatableSdCardWithUniqueCardId(const QString& uniqueCardId) override;
  bool setUpdatableSdCardCustomer(const QString& uniqueCardId, const QString& guid, const QString& email) override;
  // Starts the registration (YES); the outcome goes to the client.
  bool registerUpdatableSdCard(const QString& uniqueCardId, const QString& customerGuid) override;
  // YES once the request is sent; an empty customer GUID asks without an account.
  bool checkUpdatesForDodozeSdCard(const QString& uniqueCardId, const QString& customerGuid) override;
  bool checkReinstallForDodozeSdCard(const QString& uniqueCardId) override;
  quint64 getUpdatableSdCardCapacity(const QString& uniqueCardId) override;
  quint64 getUpdatableSdCardFreeSpace(const QString& uniqueCardId) override;
  bool fileExists(const QString& fileName, const QString& onUpdatableSdCard) override;
  qint64 fileSizeOfFile(const QString& fileName, const QString& onUpdatableSdCard) override;

  const std::shared_ptr<DodozeSdCardManager>& manager() const { return mManager; }

 private:
  std::shared_ptr<DodozeSdCardManager> mManager;
  std::weak_ptr<ClientProxy> mProxy;
};
