#pragma once
// What the pages and pods of an updatable map SD card share: the size of a card map's files,
// the licence agreements of a map, the road from a map to the update intro page, the card's
// room for a map, and the alerts of the card's queries.
//
//   if (!sd_card_maps::fitsOnCard(map, card, client, this)) return;   // the message was shown
//   sd_card_maps::openIntroPage(map, nav, banners, client, [this](bool pushed) { ... });

#include "client/UI/Util/ListenerRegistration.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QLabel;
class QVBoxLayout;
class QWidget;
class ServiceClient;

namespace sd_card_maps {

// The sizes of every deliverable option of every file of the map, in bytes; 0 without a map.
quint64 contentSize(const std::optional<SdCardMap>& map);
// The install time of that size in seconds: the service's download rate, 2000 KB/s to the
// card and the map build (-1 when the service has no rate).
double installSeconds(quint64 size, ServiceClient& client);

// The licence addresses of a map: each text as it stands when it is a URL, otherwise with
// the characters a URL query cannot hold escaped; a text that still makes no URL is left out.
QVariantList licenceUrls(const QStringList& texts);

// Whether the map's files fit on the card (its whole capacity); when they do not, the
// not-enough-room message has been shown over `parent`.
bool fitsOnCard(const std::optional<SdCardMap>& map, const QString& uniqueCardId, ServiceClient& client,
                QWidget* parent);

// Makes the update intro page for the map, has the map's licence agreements accepted and then
// pushes the page; `done` hears whether it was pushed (not when the agreements were declined).
void openIntroPage(const SdCardMap& map, NavigationController& navController, BannerBar& notificationCenter,
                   ServiceClient& client, std::function<void(bool pushed)> done = {});

// A card pod listens on its client and, when that is another one, on the shared client too
// (the sign-in sheet's registration answers come there): started on show, stopped on hide, and
// ended with the pod.
class CardPodListening {
 public:
  CardPodListening(ServiceClient& client, std::shared_ptr<IPCClientListener> listener);
  void start();
  void stop();

 private:
  ServiceClient& mClient;
  ListenerRegistration mOwn;
  std::optional<ListenerRegistration> mShared;
};

// A card pod's "checking for updates" view, in `container`.
QWidget* checkingForUpdatesView(QWidget* container);
// A "Version" row added to `layout` of `view`, ending in `trailing` when given; the label that
// shows the version.
QLabel* addVersionRow(QVBoxLayout* layout, QWidget* view, QWidget* trailing = nullptr);

// The alert of a card query the service could not answer.
void showServerErrorAlert(QWidget* parent);
// The alert of a card the service could not register to the account.
void showRegistrationFailedAlert(QWidget* parent);

// The account a sign-in gave: its customer GUID and e-mail address.
struct SignedInAccount {
  QString customerGuid;
  QString email;
};
// Signs the user in with the store sign-in sheet over `parent`; once signed in, sets the card's
// account at the service and registers the card to it (the service answers with
// updatableSdCardRegistered). `done` hears the account, or nothing when the sheet ended without
// one; it is not called when `parent` went away meanwhile.
void signInAndRegister(QWidget* parent, ServiceClient& client, const QString& uniqueCardId,
                       std::function<void(std::optional<SignedInAccount>)> done);

// A card pod's road from its button to a card that belongs to the user's account: at once for
// a card that names an account (an empty one included), else through the sign-in and the
// registration the service confirms. `registered` runs once the card belongs to the account;
// a failed registration shows its alert and ends the road.
class CardRegistration {
 public:
  CardRegistration(QWidget* owner, ServiceClient& client, DodozeUpdatableSdCard& card, std::function<void()> registered)
      : mOwner(owner), mClient(client), mCard(card), mRegistered(std::move(registered)) {}

  // The pod's button.
  void start();
  // The service's updatableSdCardRegistered callback.
  void registrationAnswered(bool success);
  // An install or see-details press of this pod is under way.
  bool registeredFromThisView() const { return mRegisteredFromThisView; }
  void clear() { mRegisteredFromThisView = false; }

 private:
  QWidget* mOwner;
  ServiceClient& mClient;
  DodozeUpdatableSdCard& mCard;
  std::function<void()> mRegistered;
  bool mRegisteredFromThisView = false;
};

}  // namespace sd_card_maps
