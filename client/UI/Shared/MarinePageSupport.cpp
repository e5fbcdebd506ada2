#include "client/UI/Shared/MarinePageSupport.h"

#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/NonVol.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <sys/statvfs.h>

namespace marine_pages {

namespace {

class StatvfsVolumeSpace final : public VolumeSpace {
 public:
  std::optional<Figures> figures(const QString& path) const override {
    struct statvfs info {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    const quint64 unit = info.f_frsize ? quint64(info.f_frsize) : quint64(info.f_bsize);
    return Figures{quint64(info.f_blocks) * unit, quint64(info.f_bavail) * unit};
  }
};

}  // namespace

void returnToChartsOrDashboard(NavigationController& navigation) {
  navigation.priorityPopToKindsNamed({kChartsPageKind, kDashboardPageKind}, true);
}

void startAddingMarineDevice(NavigationController& navigation) {
  navigation.popToHome(true);
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNavigateToAttachDeviceNotification));
}

PageNotificationPtr noRegisteredDevicesBanner(QWidget* page, NavigationController& navigation) {
  return PageNotification::notificationWithDisplayText(
      localizedString(QStringLiteral("MarineNoDevicesRegisteredInAccount")), kMarineBannerType,
      kBannerDisplayInformation, localizedString(QStringLiteral("MarineRegisterADevice")),
      [page = QPointer<QWidget>(page), &navigation] {
        if (page) startAddingMarineDevice(navigation);
      },
      false);
}

QUrl supportPage() { return web_links::urlFromSetting(client_settings::kProductSupportPageURLKey); }

QUrl supportSite() { return web_links::urlFromSetting(client_settings::kGeneralSupportURLKey); }

QLabel* pageTitle(const QString& text, QWidget* parent, double level) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("titleField"));
  label->setWordWrap(true);
  setBoldFont(label, level);
  return label;
}

PageNotificationPtr postBanner(BannerBar* bar, const QString& key, int displayType) {
  auto banner = PageNotification::notificationWithDisplayText(localizedString(key), kMarineBannerType, displayType);
  if (bar) bar->postNotification(banner);
  return banner;
}

void postCardJobBanner(BannerBar* bar, const QString& text, int displayType) {
  if (bar)
    bar->postNotification(
        PageNotification::notificationWithDisplayText(text, kMarineBannerType, displayType, kCardJobBannerPriority));
}

std::shared_ptr<VolumeSpace> VolumeSpace::system() {
  static const auto space = std::make_shared<StatvfsVolumeSpace>();
  return space;
}

QString chartDownloadFolder() {
  QString folder = QDir(NonVol::appSupportPath()).filePath(QStringLiteral("charts"));
  while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const QString up = QFileInfo(folder).path();
    if (up == folder) break;
    folder = up;
  }
  return folder;
}

QString subscriptionDownloadCachePath() {
  return NonVol::appSupportPath() + QStringLiteral("/ChartSubscriptionsCache/chartSubscriptions.plist");
}

std::optional<QDateTime> subscriptionLastDownloaded(const QString& customerGuid, const QString& scrId) {
  if (customerGuid.isEmpty()) return std::nullopt;
  const QVariant value = platform::PropertyList::readDictionaryOrEmpty(subscriptionDownloadCachePath())
                             .value(customerGuid + QLatin1Char('-') + scrId);
  if (!value.canConvert<QDateTime>() || !value.toDateTime().isValid()) return std::nullopt;
  return value.toDateTime();
}

}  // namespace marine_pages
