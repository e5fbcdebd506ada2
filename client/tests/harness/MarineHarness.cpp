#include "client/tests/harness/MarineHarness.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"
#include "client/UI/Manage/Marine/ManageMarineViewController.h"
#include "client/UI/Manage/Marine/MarineAccountPods.h"
#include "client/UI/Manage/Marine/MarineDevicesViewController.h"
#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Marine/MarinePages.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Update/Marine/MarineBulkSoftwareUpdateInstructionsViewController.h"
#include "client/UI/Update/Marine/MarineDownloadViewController.h"
#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"
#include "client/UI/Update/Marine/MarineUpdateSDSelectionViewController.h"
#include "client/UI/Update/Marine/MarineUpdateWizardViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "core/operation/OperationTypes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace marine_harness {

namespace {

const QString kGuid = QStringLiteral("8a2f0c6e-0b1d-4e57-9d51-5b2d0c7a1f33");
const QStringList kScenes = {QStringLiteral("ChartsViewController"),
                             QStringLiteral("MarineUpdateIntroViewController"),
                             QStringLiteral("MarineUpdateWizardViewController"),
                             QStringLiteral("MarineUpdateSDSelectionViewController"),
                             QStringLiteral("MarineDownloadViewController"),
                             QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController"),
                             QStringLiteral("ManageMarineViewController"),
                             QStringLiteral("EditVesselNameWindowController")};

// A chartplotter of our own drawing, in the model's colour.
QImage plotter(const QColor& colour) {
  QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(45, 45, 48));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(8, 16, 80, 64), 8, 8);
  p.setBrush(colour);
  p.drawRect(QRectF(16, 24, 52, 46));
  p.setBrush(QColor(220, 220, 220));
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(78, 32 + i * 16), 4, 4);
  return image;
}

Chart chart(const char* name, const char* part, const char* region, quint64 major, quint64 minor) {
  return Chart(QString::fromLatin1(part), QString::fromLatin1(region), major, minor, std::nullopt,
               QString::fromLatin1(name), QString(), std::nullopt, std::nullopt, 0, QString());
}

QJsonObject subscriptionJson(const char* name, qint64 endsInDays) {
  return QJsonObject{{"name", QString::fromLatin1(name)},
                     {"scrId", QStringLiteral("scr-") + QString::fromLatin1(name)},
                     {"subscriptionExpirationDate",
                      QJsonObject{{"seconds", double(QDateTime::currentSecsSinceEpoch() + endsInDays * 86400)}}}};
}

ChartImage image(quint64 size, bool supportsNMaps) {
  return ChartImage(QStringLiteral("010-C1234-00"), std::nullopt,
                    ContentDeliverable::fromStrings(QString(), QStringLiteral("https://cdn.dodoze.com/c.img"),
                                                    QStringLiteral("0123456789abcdef0123456789abcdef"), size),
                    {}, {}, supportsNMaps, nullptr);
}

// Two folder cards in a mount table of the harness's own.
QTemporaryDir& cards() {
  static QTemporaryDir dir;
  static bool made = [] {
    QFile table(dir.filePath(QStringLiteral("mountinfo")));
    if (!table.open(QIODevice::WriteOnly)) return false;
    for (const char* name : {"SEA_BREEZE", "CHARTS_2027"}) {
      QDir(dir.path()).mkpath(QString::fromLatin1(name));
      table.write(mountTableLine(dir.filePath(QString::fromLatin1(name))) + '\n');
    }
    QDir(dir.path()).mkpath(QStringLiteral("CHARTS_2027/Dodoze/Charts"));
    QFile db(dir.filePath(QStringLiteral("CHARTS_2027/Dodoze/Charts/manifest.db")));
    return db.open(QIODevice::WriteOnly);
  }();
  Q_UNUSED(made);
  return dir;
}

std::shared_ptr<Workspace> workspace() {
  return std::make_shared<Workspace>(Workspace::Options{cards().filePath(QStringLiteral("mountinfo")), nullptr});
}

RegisteredMarineDevices registeredDevices() {
  RegisteredMarineDevices devices;
  devices[QStringLiteral("Chartplotters")][QStringLiteral("Echomap 94sv")] = {
      MarineDeviceAccessoryItem(QStringLiteral("Echomap 94sv"), 3890211007u, plotter(QColor(40, 120, 200))),
      MarineDeviceAccessoryItem(QStringLiteral("Echomap 94sv"), 3890211342u, plotter(QColor(40, 120, 200)))};
  devices[QStringLiteral("Chartplotters")][QStringLiteral("Helmsview 12xsv")] = {
      MarineDeviceAccessoryItem(QStringLiteral("Helmsview 12xsv"), 3901457730u, plotter(QColor(30, 160, 120)))};
  devices[QStringLiteral("Sonar")][QStringLiteral("Deepeye Panoptix")] = {
      MarineDeviceAccessoryItem(QStringLiteral("Deepeye Panoptix"), 3912004581u, plotter(QColor(200, 120, 40)))};
  return devices;
}

}  // namespace

bool isMarineScene(const QString& pageClass) { return kScenes.contains(pageClass); }

void prepare(FakeIpcClient&) {
  client_settings::registerDefaultSettings();
  registerHubImages();
  registerManageImages();
  registerMarinePages();
  registerManagePages();
  ActiveItem::sharedInstance().setAccount(
      std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com"), QStringLiteral("Sea Breeze"),
                                      WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")}));
  Workspace::setShared(workspace());
}

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize*) {
  ActiveItem& active = ActiveItem::sharedInstance();
  static FakeWizardDelegate wizard;
  wizard.step = pageClass == QLatin1String("MarineDownloadViewController") ? 1 : 0;
  if (pageClass == QLatin1String("EditVesselNameWindowController"))
    return std::make_unique<EditVesselNameWindowController>(active.account(), fake);
  QWidget* page = nullptr;
  if (pageClass == QLatin1String("ChartsViewController")) {
    auto* charts = new ChartsViewController(navigation, banners, fake, active,
                                            {{QStringLiteral("010-D2027-00")}, std::nullopt, QString()});
    page = charts;
  } else if (pageClass == QLatin1String("MarineUpdateIntroViewController")) {
    MarineUpdateIntroViewController::Inputs inputs;
    inputs.chartToInstall = chart("Baltic Sea & Danish Straits", "010-D2027-00", "REGION-BALTIC", 2027, 1);
    auto* intro = new MarineUpdateIntroViewController(navigation, banners, inputs, fake, active);
    page = intro;
  } else if (pageClass == QLatin1String("MarineUpdateWizardViewController")) {
    page = new MarineUpdateWizardViewController(ChartSubscription::fromJson(subscriptionJson("Nordic Coast", 200)),
                                                3.2e9, 3'400'000'000ull, navigation, banners, fake, active);
  } else if (pageClass == QLatin1String("MarineUpdateSDSelectionViewController")) {
    auto* card = new MarineUpdateSDSelectionViewController(
        chart("Baltic Sea & Danish Straits", "010-D2027-00", "REGION-BALTIC", 2027, 1),
        {image(2'800'000'000ull, true), image(900'000'000ull, false)}, &wizard, navigation, banners, fake, active,
        workspace());
    card->driveSelected(1);
    page = card;
  } else if (pageClass == QLatin1String("MarineDownloadViewController")) {
    auto* download = new MarineDownloadViewController(
        &wizard,
        DeviceOpProgress(OperationToken(QStringLiteral("ChartSubscriptionUpdateOperation-1"),
                                        kOperationTypeChartSubscriptionUpdate)),
        banners, fake, active);
    page = download;
  } else if (pageClass == QLatin1String("MarineBulkSoftwareUpdateInstructionsViewController")) {
    page = new MarineBulkSoftwareUpdateInstructionsViewController(navigation, banners);
  } else {
    auto* manage = new ManageMarineViewController(banners, navigation, fake, active);
    manage->devicesTab()->setDevicesQuery(
        [](const QString&, const std::optional<QString>&, auto done) { done(registeredDevices()); });
    manage->utilitiesTab()->settingsPod()->setCountriesQuery([](auto done) {
      done(QList<WlcCountry>{{QStringLiteral("Denmark"), QStringLiteral("da-DK")},
                             {QStringLiteral("Germany"), QStringLiteral("de-DE")},
                             {QStringLiteral("Sweden"), QStringLiteral("sv-SE")}},
           std::nullopt);
    });
    if (tab == QLatin1String("MarineUtilitiesViewController")) manage->tabControlPressed(1);
    else if (tab == QLatin1String("MarineHelpViewController")) manage->tabControlPressed(2);
    page = manage;
  }
  navigation.setViewControllers({page}, false);
  return nullptr;
}

void afterShown(const QString& pageClass, FakeIpcClient& fake) {
  if (pageClass == QLatin1String("ChartsViewController")) {
    const QList<Chart> charts{chart("Baltic Sea & Danish Straits", "010-D2027-00", "REGION-BALTIC", 2027, 1),
                              chart("North Sea Coast", "010-N2026-00", "REGION-NORTH", 2026, 4),
                              chart("Lake Constance Inland", "010-L2025-00", "REGION-LAKE", 2025, 2)};
    const ChartsForCustomerResponse response(charts, CustomerAccountStatus(true, std::nullopt), kGuid, QString(),
                                             QDateTime::currentDateTimeUtc().addSecs(-3 * 3600));
    QJsonArray list;
    for (const auto& s : {subscriptionJson("Nordic Coast", 200), subscriptionJson("Skagerrak Premium", 6),
                          subscriptionJson("Baltic Fishing", -20)})
      list.append(s);
    const auto subscriptions = GetChartSubscriptionsResponse::fromJson(QJsonObject{{"charts", list}});
    fake.fire([&](IPCClientListener& l) {
      l.getChartsComplete(response, kGuid, std::nullopt);
      l.getChartSubscriptionsComplete(subscriptions, kGuid, std::nullopt);
    });
  } else if (pageClass == QLatin1String("MarineUpdateIntroViewController")) {
    const ChartManifestResponse manifest({image(2'800'000'000ull, true), image(900'000'000ull, false)}, kGuid,
                                         QStringLiteral("REGION-BALTIC"));
    fake.fire([&](IPCClientListener& l) { l.getChartManifestComplete(manifest, kGuid, std::nullopt); });
  } else if (pageClass == QLatin1String("MarineDownloadViewController")) {
    MutableDeviceOpProgress progress{DeviceOpProgress(
        OperationToken(QStringLiteral("ChartSubscriptionUpdateOperation-1"), kOperationTypeChartSubscriptionUpdate))};
    progress.setPhase(kPhaseDownloading);
    progress.setPercentComplete(0.425);
    progress.setTimeRemaining(1260);
    progress.setCurrentTransferRate(8650);
    fake.fire([&](IPCClientListener& l) { l.installChartProgress(progress, kGuid); });
  }
}

}  // namespace marine_harness
