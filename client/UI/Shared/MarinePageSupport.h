#pragma once
// What the marine pages share: where a finished or failed marine step returns to, the maker's
// support pages, the global banners of the marine pages (banner type 3), the sizes of the
// computer's volumes (each feature registers its marine pages in its own <Feature>Pages.h).

#include "client/UI/Shared/PageNotification.h"
#include "client/Util/UIConstants.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QWidget;

namespace marine_pages {

// The write rate assumed for SD cards in the marine time estimates (kilobytes per second).
inline constexpr double kAverageSdTransferRateKB = 10000.0;
inline constexpr int kMarineBannerType = 3;
// The card job's own banners (its "do not remove the card" and its failure) stand above the
// account banners that the charts page posts again whenever it comes back into view.
inline constexpr quint32 kCardJobBannerPriority = 1;

// What a marine SD-card job puts on the card: a chart with its images, the bulk marine software,
// or a chart-subscription update (with what it needs, as the intro page worked it out).
struct MarineJob {
  enum class Kind { Chart, Subscription, Software };
  std::optional<Chart> chart;
  QList<ChartImage> chartImages;
  std::optional<DeviceSoftwareUpdateResponse> updateResponse;
  std::optional<ChartSubscription> subscription;
  double subscriptionDownloadSize = 0;
  quint64 hdSpaceNeeded = 0;

  static MarineJob forChart(Chart chart, QList<ChartImage> images) {
    MarineJob job;
    job.chart = std::move(chart);
    job.chartImages = std::move(images);
    return job;
  }
  static MarineJob forSoftware(DeviceSoftwareUpdateResponse response) {
    MarineJob job;
    job.updateResponse = std::move(response);
    return job;
  }
  static MarineJob forSubscription(ChartSubscription subscription, double downloadSize, quint64 hdSpaceNeeded) {
    MarineJob job;
    job.subscription = std::move(subscription);
    job.subscriptionDownloadSize = downloadSize;
    job.hdSpaceNeeded = hdSpaceNeeded;
    return job;
  }

  // Software when there is a software answer, else subscription when there is one, else chart.
  Kind kind() const {
    if (updateResponse) return Kind::Software;
    if (subscription) return Kind::Subscription;
    return Kind::Chart;
  }
};

// The bold heading of a marine page at its title level.
QLabel* pageTitle(const QString& text, QWidget* parent, double level = title_level::kPage);

// To the first charts page on the stack, else to the first dashboard.
void returnToChartsOrDashboard(NavigationController& navigation);
// Back to the dashboard, which then starts adding a marine device.
void startAddingMarineDevice(NavigationController& navigation);

// The maker's support page (contact us) and the start page of its support site.
QUrl supportPage();
QUrl supportSite();

// A global marine banner with the text of `key`, posted; the banner is returned.
PageNotificationPtr postBanner(BannerBar* bar, const QString& key, int displayType);
// A banner of a card job's end (its words as they stand), above the account banners.
void postCardJobBanner(BannerBar* bar, const QString& text, int displayType);
// The banner of an account without registered devices (not posted); its action starts adding a
// marine device on `navigation`, the stack of `page`, while the page is there.
PageNotificationPtr noRegisteredDevicesBanner(QWidget* page, NavigationController& navigation);

// Free and total bytes of the volume holding a path, 64-bit throughout. The program reads them
// with statvfs; tests give folders fixed sizes.
class VolumeSpace {
 public:
  struct Figures {
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;
  };
  virtual ~VolumeSpace() = default;
  // Nothing when the file system cannot be asked (the path is gone, for one).
  virtual std::optional<Figures> figures(const QString& path) const = 0;

  static std::shared_ptr<VolumeSpace> system();
};

// The folder the service downloads chart subscriptions to, or the nearest folder above it that
// exists (its volume is the one that must hold the download).
QString chartDownloadFolder();

// The service's record of the subscription updates that ended well: for each customer and
// subscription ("<customer GUID>-<scrId>") when its charts last came onto a card.
QString subscriptionDownloadCachePath();
// When the customer's subscription last came onto a card, or none.
std::optional<QDateTime> subscriptionLastDownloaded(const QString& customerGuid, const QString& scrId);

}  // namespace marine_pages
