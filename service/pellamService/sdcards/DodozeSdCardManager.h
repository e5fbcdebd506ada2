#pragma once
// The one object that knows which updatable map SD cards are connected. It learns of cards from
// device detection (a card volume mounted or unmounted) and from the device manager (the card
// volume of a mass-storage device, the card in an MTP device), asks the map web service for each
// card's display information (DodozeSdCardHelper) and records the card once it has its unique id
// and name; until then the card is unknown and every question about it answers nothing, 0 or NO.
// Its delegates (the client proxy, the card operations) are told on the main thread when a
// recorded card comes or goes. It answers the storage questions about a recorded card through the
// device I/O facade: at storage location 2 of the MTP device that holds it, else at location 1,
// the root of the card's own volume. Nothing is stored on disk.
//
// Delegates are not owned; once removeDeviceManagerDelegate has returned the delegate is not
// called again (a call under way on the main thread is waited for). Safe to use from any thread.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "service/pellamService/devices/DeviceManagerNeighbours.h"
#include "service/pellamService/devices/OperationNeighbours.h"
#include "service/pellamService/sdcards/SdCardStore.h"

#include <functional>
#include <memory>
#include <mutex>

class DodozeSdCardManager : public SdCardManagerHooks,
                            public SdCardManagerInterface,
                            public std::enable_shared_from_this<DodozeSdCardManager> {
 public:
  struct Options {
    DeviceAgentSource agents;  // null: the device I/O facade
  };
  static std::shared_ptr<DodozeSdCardManager> create(Options options = {});
  // The service's manager, made on the first call.
  static std::shared_ptr<DodozeSdCardManager> sharedManager();
  // Makes it the service's manager, the device manager's and the card operations'.
  static void install(const std::shared_ptr<DodozeSdCardManager>& manager);

  // ---- Delegates.
  void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) override;
  void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) override;
  QList<DeviceManagerDelegate*> delegates() const;

  // ---- Arrivals and departures (SdCardManagerHooks): the card work runs on the main thread.
  void sdCardConnected(const DodozeMountedSdCard& sdCard) override;
  void sdCardDisconnected(const DodozeMountedSdCard& sdCard) override;
  void setSdCardParent(quint32 unitId, const QString& volumePath) override;
  void handleUpdatableSdCard(const std::shared_ptr<MtpMountPoint>& mtpMountPoint, quint32 unitId) override;
  void handleMtpDisconnect(quint32 unitId) override;

  // Asks for the card's display information and records it when it comes.
  void onDodozeSdCardConnected(const DodozeMountedSdCard& sdCard);
  // Removes the card's record and tells the delegates (null when none was recorded).
  void onDodozeSdCardDisconnected(const DodozeMountedSdCard& sdCard);
  // The cards mounted before the manager was made, each as if it had just arrived.
  void loadConnectedSdCards(const QList<DodozeMountedSdCard>& sdCards);

  // ---- Lookups.
  QList<UpdatableSdCardPtr> getAllConnectedUpdatableSdCards() const { return mStore.cards(); }
  UpdatableSdCardPtr getUpdatableCardById(const QString& uniqueCardId) const {
    return mStore.cardWithUniqueCardId(uniqueCardId);
  }
  UpdatableSdCardPtr getUpdatableSdCardWithParentId(quint32 unitId) const { return mStore.cardWithParentId(unitId); }
  bool setCustomer(const QString& uniqueCardId, const QString& guid, const QString& email) {
    return mStore.setCustomer(uniqueCardId, guid, email);
  }

  // ---- The storage of a recorded card (0 or NO for an unknown card or a storage error).
  // The size of the card's file system: of the card volume, or of the MTP device's SD storage.
  quint64 getSdCardCapacity(const QString& uniqueCardId);
  quint64 getSdCardFreeSpace(const QString& uniqueCardId);
  bool getFileExists(const QString& fileName, const QString& uniqueCardId);
  quint64 getFileSize(const QString& fileName, const QString& uniqueCardId);

  // Replaces the card's record (by key and id); nobody is told.
  void refreshSdCard(const UpdatableSdCardPtr& card);

  // The tables (cards by key and id, card keys by device).
  SdCardStore& store() { return mStore; }

  // The agent of the card's mount point.
  DeviceAgentPtr agentFor(const UpdatableSdCardRecord& card) const;

 private:
  explicit DodozeSdCardManager(Options options) : mOptions(std::move(options)) {}
  void record(const std::shared_ptr<UpdatableSdCardRecord>& card);
  // Calls `call` with each delegate, on the main thread.
  void notifyDelegates(std::function<void(DeviceManagerDelegate&)> call);

  const Options mOptions;
  SdCardStore mStore;
  mutable std::mutex mDelegateMutex;
  QList<DeviceManagerDelegate*> mDelegates;
  std::recursive_mutex mCallMutex;  // held while delegates are called
};
