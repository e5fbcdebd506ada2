#pragma once
// What the pages and pods of an updatable map SD card share: the size of a card map's files,
// the licence agreements of a map, the road from a map to the update intro page, the card's
// room for a map, and the alerts of the card's queries.
//
//   if (!sd_card_maps::fitsOnCard(map, card, client, this)) return;   // the message was shown
//   sd_card_maps::openIntroPage(map, nav, banners, client, [this](bool pushed) { ... });

#include "core/updates/sdcards/SdCardRecords.h"

#include <QList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

class BannerBar;
class NavigationController;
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

// The alert of a card query the service could not answer.
void showServerErrorAlert(QWidget* parent);

}  // namespace sd_card_maps
