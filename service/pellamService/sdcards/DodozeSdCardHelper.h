#pragma once
// Sends the map web service's requests about updatable SD cards and passes their answers on:
// the registration of a card to an account, its map updates and reinstalls (answered to the
// user-interface program through the client proxy, which drops them when no program is
// connected), and its display information, which becomes a card record. Every answer arrives on
// the main thread. A failed request reaches the program as NO or as an empty answer, never as an
// error; a card without bytes sends nothing. Keeps no state.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

#include <functional>
#include <memory>
#include <optional>

class ClientProxy;

class DodozeSdCardHelper {
 public:
  static DodozeSdCardHelper& sharedInstance();

  // updatableSdCardRegistered: YES when the service took the registration (200 or 204).
  void requestRegisterUpdatableSdCard(const QString& sdCardId, const QString& customerGuid,
                                      const std::weak_ptr<ClientProxy>& clientProxy);
  // dodozeSdCardUpdatesAvailable: the answer, or the empty answer on a failure.
  void requestUpdatesWithUpdatableSdCard(const DodozeUpdatableSdCard& card, const std::optional<QString>& customerGuid,
                                         const std::weak_ptr<ClientProxy>& clientProxy);
  void requestUpdatesWithUpdatableSdCard(const DodozeUpdatableSdCard& card,
                                         const std::weak_ptr<ClientProxy>& clientProxy) {
    requestUpdatesWithUpdatableSdCard(card, std::nullopt, clientProxy);
  }
  // dodozeSdCardReinstallAvailable: the answer, or the empty answer on a failure.
  void requestReinstallWithUpdatableSdCard(const DodozeUpdatableSdCard& card,
                                           const std::weak_ptr<ClientProxy>& clientProxy);

  // The card's record made from the web service's display information (its id and name) and
  // the card itself (key, bytes read when the answer came, mount point). `completion` runs only
  // when the information arrived; `failed`, when given, runs instead when it did not (the card
  // file unreadable, the request failed or gave no display information).
  using DisplayInfoCompletion = std::function<void(const std::shared_ptr<UpdatableSdCardRecord>& card)>;
  void requestUpdatableSdCardDisplayInfo(const DodozeMountedSdCard& sdCard, DisplayInfoCompletion completion,
                                         std::function<void()> failed = {});

 private:
  DodozeSdCardHelper() = default;
};
