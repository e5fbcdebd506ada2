#pragma once
// What the marine rows of the device search and the add-vessel wizard share when they register
// products to a marine account: the sign-in freshness rule, the banners, the move to the
// account's page and the pictures of products read from the web.
//
// Freshness: a registration goes out only with a store sign-in of the account at most 3,600
// seconds old. Without any stored sign-in record for the account the sign-in counts as stale
// too, so the user signs in again (the sheet locked to the account's e-mail) before anything is
// sent.

#include "client/UI/AddDevice/Marine/AddAccountData.h"
#include "core/account/Account.h"
#include "core/device/DeviceRecords.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class BannerBar;
class OAuthUtil;
class QWidget;

namespace marine_registration {

inline constexpr int kBannerType = 3;

// True when the account's stored store sign-in is at most an hour old at `now` (seconds since
// the reference date; the current time when absent); false without a stored record.
bool signInIsFresh(OAuthUtil& oAuthUtil, const QString& customerGuid, std::optional<double> now = std::nullopt);

// Runs `proceed` at once when the sign-in is fresh; otherwise shows the store sign-in sheet
// locked to the account's e-mail over `parent` and runs `proceed` after a successful sign-in,
// `abandoned` after any other end. Nothing runs when `parent` goes first.
void withFreshSignIn(OAuthUtil& oAuthUtil, const Account& account, QWidget* parent, std::function<void()> proceed,
                     std::function<void()> abandoned);

// A success (green) or error (red) banner of the flow, on the banner bar.
void postSuccessBanner(BannerBar* banners, const QString& text);
void postErrorBanner(BannerBar* banners, const QString& text);

// The success banner of registered products, with an action that lists them
// (MarineDeviceListWindowController over `parent`'s window).
void postProductsRegisteredBanner(BannerBar* banners, QWidget* parent, const QString& text,
                                  const QList<NetworkDeviceInfo>& devices, const QList<NetworkChartInfo>& charts);

// A vessel registration's answers sorted by product: the devices and charts registered and those
// that failed, how many answers are about no product of the vessel or failed for no reason the
// service names, and whether any registration added content to the account.
struct VesselRegistrationTally {
  QList<NetworkDeviceInfo> registeredDevices, failedDevices;
  QList<NetworkChartInfo> registeredCharts, failedCharts;
  qsizetype unmatched = 0;
  bool contentAdded = false;
};
// `deviceOf` and `chartOf` find the product an answer is about (nothing: the answer is unmatched).
VesselRegistrationTally tallyVesselRegistration(
    const RegisterVesselResponse& response,
    const std::function<std::optional<NetworkDeviceInfo>(quint32 unitId)>& deviceOf,
    const std::function<std::optional<NetworkChartInfo>(const QString& qmvCode)>& chartOf);

// The status of the first registration of the card with that code; 0 (unknown) without one.
quint64 cardRegistrationStatus(const QList<CardRegistration>& registrations, const QString& qmvCode);

// Posts NavigateToAccountNotification for the customer, with the registration status when given.
void navigateToAccount(const QString& customerGuid, std::optional<int> registrationStatus = std::nullopt);

// Reads a product picture from the web (only over https from the allowed hosts, timed out and
// size-capped); `done` gets it on the main thread, a null image when it cannot be had.
using ImageFetcher = std::function<void(const QUrl& url, std::function<void(const QImage&)> done)>;
ImageFetcher webImageFetcher();
// What the marine rows use (the web's by default); tests put their own.
ImageFetcher& imageFetcher();

}  // namespace marine_registration
