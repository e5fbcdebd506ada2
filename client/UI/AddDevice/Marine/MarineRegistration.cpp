#include "client/UI/AddDevice/Marine/MarineRegistration.h"

#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace marine_registration {

namespace {

// What one registration answer means for its product.
enum class Outcome { ContentAdded, Registered, Failed, FailedUnexplained };

Outcome deviceOutcome(quint64 status) {
  switch (status) {
    case DeviceRegistrationStatusSuccess: return Outcome::ContentAdded;
    case DeviceRegistrationStatusSuccessNoContentAdded: return Outcome::Registered;
    case DeviceRegistrationStatusAlreadyRegistered: return Outcome::Failed;
    default: return Outcome::FailedUnexplained;
  }
}

Outcome chartOutcome(quint64 status) {
  switch (status) {
    case CardRegistrationStatusSuccess: return Outcome::ContentAdded;
    case CardRegistrationStatusSuccessNoContentAdded: return Outcome::Registered;
    case CardRegistrationStatusAlreadyRegistered:
    case CardRegistrationStatusFailed: return Outcome::Failed;
    default: return Outcome::FailedUnexplained;
  }
}

// Files the answer's product (nothing: no product of the vessel) under its outcome.
template <typename Product>
void sortAnswer(const std::optional<Product>& product, Outcome outcome, QList<Product>& registered,
                QList<Product>& failed, VesselRegistrationTally& tally) {
  if (!product) {
    ++tally.unmatched;
    return;
  }
  switch (outcome) {
    case Outcome::ContentAdded:
      tally.contentAdded = true;
      registered << *product;
      break;
    case Outcome::Registered: registered << *product; break;
    case Outcome::Failed: failed << *product; break;
    case Outcome::FailedUnexplained:
      failed << *product;
      ++tally.unmatched;
      break;
  }
}

}  // namespace

bool signInIsFresh(OAuthUtil& oAuthUtil, const QString& customerGuid, std::optional<double> now) {
  const std::optional<ServicesOAuthInfo> stored = oAuthUtil.retrieveServicesInfoForKey(customerGuid, nullptr);
  if (!stored) return false;
  return now ? !stored->accountIdleTimeExpired(*now) : !stored->accountIdleTimeExpired();
}

void withFreshSignIn(OAuthUtil& oAuthUtil, const Account& account, QWidget* parent, std::function<void()> proceed,
                     std::function<void()> abandoned) {
  if (signInIsFresh(oAuthUtil, account.customerGuid())) return proceed();
  QDialog* sheet =
      doors::open<doors::StoreSignInWindow>(parent ? parent->window() : nullptr, {.lockedEmail = account.email()});
  if (!sheet) return abandoned();
  QPointer<QWidget> alive(parent);
  safeBeginSheet(sheet, parent, [alive, proceed, abandoned](QDialog* ended, int code) {
    const bool signedIn = code == 1 && storeSignInOf(ended);
    ended->deleteLater();
    if (!alive) return;
    if (signedIn) proceed();
    else abandoned();
  });
}

void postSuccessBanner(BannerBar* banners, const QString& text) {
  if (banners)
    banners->postNotification(PageNotification::notificationWithDisplayText(text, kBannerType, kBannerDisplaySuccess));
}

void postErrorBanner(BannerBar* banners, const QString& text) {
  if (banners)
    banners->postNotification(PageNotification::notificationWithDisplayText(text, kBannerType, kBannerDisplayError));
}

void postProductsRegisteredBanner(BannerBar* banners, QWidget* parent, const QString& text,
                                  const QList<NetworkDeviceInfo>& devices, const QList<NetworkChartInfo>& charts) {
  if (!banners) return;
  QPointer<QWidget> window(parent ? parent->window() : nullptr);
  banners->postNotification(PageNotification::notificationWithDisplayText(
      text, kBannerType, kBannerDisplaySuccess, localizedString(QStringLiteral("ProductsRegistered")),
      [window, devices, charts] {
        MarineDeviceListWindowController::run(window, localizedString(QStringLiteral("ProductsRegistered")), QString(),
                                              devices, charts, false);
      }));
}

quint64 cardRegistrationStatus(const QList<CardRegistration>& registrations, const QString& qmvCode) {
  for (const CardRegistration& registration : registrations)
    if (registration.qmvCode() == qmvCode) return registration.statusCode();
  return CardRegistrationStatusUnknown;
}

void navigateToAccount(const QString& customerGuid, std::optional<int> registrationStatus) {
  QVariantMap info{{QString::fromLatin1(kNavigateToAccountNotificationAccountKey), customerGuid}};
  if (registrationStatus) info.insert(QString::fromLatin1(kMarineDeviceRegistrationStatusKey), *registrationStatus);
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNavigateToAccountNotification), info);
}

ImageFetcher webImageFetcher() {
  return [](const QUrl& url, std::function<void(const QImage&)> done) {
    auto* loader = new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings());
    auto image = std::make_shared<QImage>();
    QObject::connect(loader, &CoveragePreviewLoader::previewLoaded, loader,
                     [image](int, const QImage& loaded) { *image = loaded; });
    QObject::connect(loader, &CoveragePreviewLoader::idle, loader, [loader, image, done] {
      loader->deleteLater();
      done(*image);
    });
    loader->load(0, url);
    // A refused address is dropped at once, without a word from the loader.
    if (loader->pending() == 0) {
      loader->deleteLater();
      done(QImage());
    }
  };
}

VesselRegistrationTally tallyVesselRegistration(
    const RegisterVesselResponse& response,
    const std::function<std::optional<NetworkDeviceInfo>(quint32 unitId)>& deviceOf,
    const std::function<std::optional<NetworkChartInfo>(const QString& qmvCode)>& chartOf) {
  VesselRegistrationTally tally;
  for (const MarineDevice& registration : response.deviceRegistrations())
    sortAnswer(deviceOf(registration.unitId()), deviceOutcome(registration.registrationStatus()),
               tally.registeredDevices, tally.failedDevices, tally);
  for (const CardRegistration& registration : response.cardRegistrations())
    sortAnswer(chartOf(registration.qmvCode()), chartOutcome(registration.statusCode()), tally.registeredCharts,
               tally.failedCharts, tally);
  return tally;
}

ImageFetcher& imageFetcher() {
  static ImageFetcher fetcher = webImageFetcher();
  return fetcher;
}

}  // namespace marine_registration
