#include "client/UI/Update/Marine/MarinePageSupport.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"
#include "client/UI/Manage/Marine/ManageMarineViewController.h"
#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/NonVol.h"
#include "platform/NotificationCenter.h"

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
  navigation.priorityPopToKindOfViewController(
      {&ChartsViewController::staticMetaObject, NavigationController::homeKind()}, true);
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

void registerMarinePages() {
  // The devices tab's icon: a chart plotter, wide, its screen beside its keys (the marine
  // device pictures are drawn alike; an upright body read as a phone).
  ostrel_images::registerImage(
      QStringLiteral("Ostrel_Tab_Icon_Device_Black"), QSize(16, 16), [](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(40, 40, 40);
        p.setPen(QPen(ink, r.width() * 0.08));
        p.setBrush(Qt::NoBrush);
        const QRectF body(r.left() + r.width() * 0.06, r.top() + r.height() * 0.22, r.width() * 0.88,
                          r.height() * 0.56);
        p.drawRoundedRect(body, r.width() * 0.08, r.width() * 0.08);
        p.drawRect(QRectF(body.left() + body.width() * 0.12, body.top() + body.height() * 0.2, body.width() * 0.56,
                          body.height() * 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int key = 0; key < 2; ++key)
          p.drawEllipse(QPointF(body.right() - body.width() * 0.14, body.top() + body.height() * (0.33 + 0.34 * key)),
                        r.width() * 0.055, r.width() * 0.055);
      });
  ChartsViewController::registerPage();
  MarineUpdateIntroViewController::registerPage();
  ManageMarineViewController::registerPage();
  EditVesselNameWindowController::registerWindow();
}

}  // namespace marine_pages
