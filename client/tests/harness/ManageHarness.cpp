#include "client/tests/harness/ManageHarness.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/WifiViewController.h"
#include "client/UI/Manage/EditNicknameWindowController.h"
#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Maps/ManageMapsViewController.h"
#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/CellularDataViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Manage/WifiSetupWindowController.h"
#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/tests/UpdateFixtures.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/DeviceStatus.h"
#include "core/util/NonVol.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QVBoxLayout>

namespace manage_harness {

namespace {

const QStringList kScenes = {QStringLiteral("ManageDeviceViewController"),
                             QStringLiteral("GeneralInfoViewController"),
                             QStringLiteral("UtilitiesViewController"),
                             QStringLiteral("EditNicknameWindowController"),
                             QStringLiteral("RestoreBackupWindowController"),
                             QStringLiteral("CellularDeviceIdWindowController"),
                             QStringLiteral("DeleteDeviceWarningWindowController"),
                             QStringLiteral("ManageMapsViewController"),
                             QStringLiteral("WiFiPodViewController"),
                             QStringLiteral("WifiSetupWindowController"),
                             QStringLiteral("WifiViewController"),
                             QStringLiteral("ConfigureSettingsPodViewController")};

const OperationToken kSettingsRead(QStringLiteral("harness-settings-read"), kOperationTypeReadFitSettings);

FitSetting lightSetting(qint32 type, bool on) {
  FitSetting setting;
  setting.type = type;
  setting.value = on;
  setting.valueType = FitSetting::kValueTypeBoolean;
  return setting;
}

QList<FitMenuField> lightFields(std::initializer_list<qint32> types) {
  QList<FitMenuField> out;
  for (qint32 type : types) out << FitMenuField(type, 4);
  return out;
}

const OperationToken kWifiRead(QStringLiteral("harness-wifi-read"), kOperationTypeWifiRead);

AccessPoint network(const char* ssid, qint32 security, const char* password = "") {
  AccessPoint p;
  p.setSsid(QString::fromUtf8(ssid));
  p.setSecurityType(security);
  p.setPassword(QString::fromUtf8(password));
  return p;
}

// What the device stores and sees: two stored networks, one more in range.
ReadWifiSettingsResponse wifiSettings() {
  return ReadWifiSettingsResponse(
      {network("Rita's Home", kWifiSecurityWPA2, "correct horse battery"), network("Cabin <Lake>", kWifiSecurityOpen)},
      {network("Caf\u00e9 Lumen", kWifiSecurityWPA2), network("Rita's Home", kWifiSecurityWPA2)}, false, 7, 3,
      std::nullopt);
}

ImmutableBackup backup(const char* isoDate, QStringList files) {
  const QDateTime date = QDateTime::fromString(QString::fromLatin1(isoDate), Qt::ISODate);
  return ImmutableBackup(date, QStringLiteral("/backups/") + QString::fromLatin1(isoDate), std::move(files));
}

LanguagePackUpdate languagePack(const char* locale, quint64 megabytes) {
  LanguagePackUpdate pack;
  pack.setLocaleCode(QString::fromLatin1(locale));
  pack.setUpdateKey(LanguagePackUpdateKey(QString::fromLatin1(locale)));
  pack.setLanguagePackSize(megabytes * 1024 * 1024);
  return pack;
}

}  // namespace

bool isManageScene(const QString& pageClass) { return kScenes.contains(pageClass); }

ClientDevice device(const QString& kind, quint32 unitID) {
  ClientDevice::Fields f;
  f.unitID = unitID;
  f.connected = true;
  f.serialNumber = QStringLiteral("3K7004211");
  f.softwareVersion = QStringLiteral("290");
  f.softwarePartNumber = QStringLiteral("006-B1245-00");
  f.faqUrl = QStringLiteral("https://support.dodoze.com/en-US/?productId=forelan245");
  f.manuals = {
      Hyperlink(QStringLiteral("Owner's Manual"), QStringLiteral("https://static.dodoze.com/manuals/f245.pdf")),
      Hyperlink(QStringLiteral("Quick Start Manual"), QStringLiteral("https://static.dodoze.com/manuals/qs.pdf"))};
  if (kind == QLatin1String("light")) {
    // A bike light with its light modes and automatic settings.
    f.name = QStringLiteral("Rita's Lumen");
    f.model = QStringLiteral("Lumen 800");
    f.settingsMenu =
        FitMenuGroup({FitMenuGroup({}, lightFields({4, 5, 6, 7}), 1), FitMenuGroup({}, lightFields({1, 2, 8, 9}), 0)},
                     {}, FitMenuGroup::kRootIndex);
    f.capabilities = Capabilities(kMarketSegmentFitness, false, 0);
  } else if (kind == QLatin1String("full")) {
    // A navigator of ours with every utility: cellular data, settings, Wi-Fi, watch apps, the
    // fitness service, optional updates, backups, an upload cache and a memory card slot.
    f.name = QStringLiteral("Rita's Wayfarer");
    f.model = QStringLiteral("Wayfarer 860 LTE");
    f.externalMediaType = 3;
    f.supportsCellularData = true;
    f.IMEI = QStringLiteral("356938035643809");
    f.isSupportedByKinexa = true;
    f.autoBackupEnabled = true;
    f.registrationEmail = QStringLiteral("rita.rider@example.com");
    for (const char* type : {"WiFiConfiguration", "ZantrioWatchApps"})
      f.nameToDataTypes.insert(QString::fromLatin1(type), DataTypeContainer(QString::fromLatin1(type)));
    f.settingsMenu = FitMenuGroup({}, {FitMenuField(1, 4)}, FitMenuGroup::kRootIndex);
    f.capabilities = Capabilities(kMarketSegmentAutomotive, false, 0);
  } else {
    f.name = QStringLiteral("Forelan 245");
    f.model = QStringLiteral("Forelan 245");
    f.capabilities = Capabilities(kMarketSegmentFitness, false, 0);
  }
  return ClientDevice(f);
}

void answerFor(FakeIpcClient& fake, const ClientDevice& device) {
  client_settings::registerDefaultSettings();
  registerManageImages();
  registerManagePages();
  ServiceClient::setShared(&fake);
  // The device is the page's, and its fitness-service sign-in is in the keychain.
  ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device));
  OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("harness-token"), QStringLiteral("harness-secret"), QStringLiteral("rita")),
      device.unitID(), nullptr);
  fake.replyOptional("startReadWifiSettings:", std::optional<OperationToken>(kWifiRead));
  fake.replyOptional("startReadFitSettings:", std::optional<OperationToken>(kSettingsRead));
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(device));
  fake.replyList("backupsForDevice:",
                 QList<ImmutableBackup>{backup("2026-12-18T09:30:00", {QStringLiteral("GPX/Current.gpx")}),
                                        backup("2026-11-02T17:05:00", {QStringLiteral("GPX/Current.gpx")})});
  ClientDevice::Fields other = device.fields();
  other.unitID = device.unitID() + 1;
  other.name = QStringLiteral("Old Wayfarer");
  fake.replyList("getDevices", QList<ClientDevice>{device, ClientDevice(other)});
  MutableUpdateGroup group;
  group.setDeviceId(device.unitID());
  UpdateGroup::LanguagePacksByKey packs;
  for (const auto& pack : {languagePack("de_DE", 12), languagePack("fr_FR", 9)}) packs.insert(pack.updateKey(), pack);
  group.setLanguagePacks(packs);
  // Maps for the maps tab: two updates, the map on the device and one for sale.
  UpdateGroup::ObjectsByKey updates, reinstalls;
  for (const char* name : {"Europe 2027.10", "North Africa 2027.10"}) {
    const QVariant map = update_fixtures::mapUpdate(QString::fromLatin1(name));
    updates.insert(map.value<MapUpdate>().updateKey(), map);
  }
  const QVariant current = update_fixtures::mapUpdate(QStringLiteral("Europe 2026.40"));
  reinstalls.insert(current.value<MapUpdate>().updateKey(), current);
  group.setMapUpdates(updates);
  group.setMapReinstalls(reinstalls);
  group.setMapsForSale({PurchasableMap::withPartNumber(QStringLiteral("010-ROAD-2027"), {})});
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  // The update check is done: the software version comes from the device.
  DeviceStatus status;
  status.setState(2);
  fake.reply("statusOfDevice:", status);
  if (device.supportsCellularData()) {
    // An upload cache for the pod that clears it.
    QDir().mkpath(QDir(NonVol::deviceCachePath(device.unitID())).filePath(QStringLiteral("PendingSyncUploads")));
  }
}

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, const ClientDevice& device,
                                   FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners,
                                   QSize* windowSize) {
  const auto devicePtr = std::make_shared<const ClientDevice>(device);
  const DeviceTabParts parts{devicePtr, fake, OAuthUtil::sharedInstance(), &navigation, banners};
  if (pageClass == QLatin1String("EditNicknameWindowController"))
    return std::make_unique<EditNicknameWindowController>(devicePtr, fake);
  if (pageClass == QLatin1String("RestoreBackupWindowController")) {
    QList<BackupModel> rows;
    for (const ImmutableBackup& b : fake.service()->backupsForDevice(device.unitID())) rows << BackupModel(b);
    return std::make_unique<RestoreBackupWindowController>(devicePtr, fake, banners, rows);
  }
  if (pageClass == QLatin1String("CellularDeviceIdWindowController"))
    return std::make_unique<CellularDeviceIdWindowController>(devicePtr);
  if (pageClass == QLatin1String("DeleteDeviceWarningWindowController"))
    return std::make_unique<DeleteDeviceWarningWindowController>(true, device.isSupportedByKinexa());
  if (pageClass == QLatin1String("WifiSetupWindowController")) {
    auto sheet = std::make_unique<WifiSetupWindowController>(
        fake, wifiSettings(), std::nullopt, ActiveItem::sharedInstance(), PendingItem::sharedInstance());
    if (tab == QLatin1String("edit")) {
      sheet->beginEditSheetForWindow(nullptr, wifiSettings().storedAccessPoints().first(), {});
    } else {
      sheet->beginSheetForWindow(nullptr, {});
    }
    sheet->resize(520, 420);
    return sheet;
  }
  QWidget* page = nullptr;
  if (pageClass == QLatin1String("ConfigureSettingsPodViewController")) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("ConfigureSettingsPodViewController"));
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(new ConfigureSettingsPodViewController(nullptr, fake, banners, ActiveItem::sharedInstance()));
    layout->addStretch();
    page = holder;
  } else if (pageClass == QLatin1String("WiFiPodViewController")) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("WiFiPodViewController"));
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(new WiFiPodViewController(nullptr, fake, OAuthUtil::sharedInstance(), banners, std::nullopt,
                                                std::nullopt, false, ActiveItem::sharedInstance(),
                                                PendingItem::sharedInstance()));
    layout->addStretch();
    page = holder;
  } else if (pageClass == QLatin1String("WifiViewController")) {
    static AddDeviceData data;
    data.setWifiResponse(wifiSettings());
    PendingItem::sharedInstance().setDevice(devicePtr);
    auto* step = new WifiViewController(&data, fake, banners, PendingItem::sharedInstance());
    navigation.setViewControllers({step}, false);
    step->viewDidAppear(false);
    return nullptr;
  } else if (pageClass == QLatin1String("ManageMapsViewController")) {
    page = new ManageMapsViewController(parts);
  } else if (pageClass == QLatin1String("GeneralInfoViewController")) {
    auto* info = new GeneralInfoViewController(parts);
    info->viewWillAppear();
    page = info;
  } else if (pageClass == QLatin1String("UtilitiesViewController")) {
    page = new UtilitiesViewController(parts);
    // Tall enough for every pod.
    *windowSize = QSize(800, device.supportsCellularData() ? 2100 : 1000);
  } else {
    auto* manage = new ManageDeviceViewController(parts);
    manage->viewWillAppear(false);
    if (!tab.isEmpty()) manage->setSelectedTab(tab);
    page = manage;
  }
  navigation.setViewControllers({page}, false);
  return nullptr;
}

void afterShown(FakeIpcClient& fake, const ClientDevice& device, const QString& pageClass) {
  // The Wi-Fi pod's read ends with the device's networks.
  DeviceOpProgress read = [] {
    MutableDeviceOpProgress progress(kWifiRead);
    progress.setPhase(kPhaseSucceeded);
    progress.setInfo(ProgressInfo{.response = wifiSettings()});
    return DeviceOpProgress(progress);
  }();
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(read, device.unitID()); });
  // The settings pod's read ends with the light's settings.
  QList<FitSetting> settings;
  for (const auto& [type, on] :
       {std::pair{1, true}, {2, false}, {4, true}, {5, false}, {6, false}, {7, true}, {8, true}, {9, false}})
    settings << lightSetting(type, on);
  MutableDeviceOpProgress settingsRead(kSettingsRead);
  settingsRead.setPhase(kPhaseSucceeded);
  settingsRead.setInfo(ProgressInfo{.response = settings});
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(settingsRead, device.unitID()); });
  // The pod shows its spinner for half a second at least: the picture waits for the list.
  if (pageClass == QLatin1String("WiFiPodViewController") || pageClass == QLatin1String("UtilitiesViewController")) {
    const auto loading = [] {
      for (QWidget* window : QApplication::topLevelWidgets())
        for (QWidget* view : window->findChildren<QWidget*>(QStringLiteral("loadingView")))
          if (view->isVisible()) return true;
      return false;
    };
    ostrel::test::waitUntil([&] { return !loading(); }, std::chrono::seconds(20));
  }
  const quint64 gib = 1024ull * 1024 * 1024;
  const DeviceStorageInfo storage(device.supportsCellularData() ? gib * 3 / 2 : gib * 2, gib * 16,
                                  device.supportsCellularData() ? gib * 20 : 0,
                                  device.supportsCellularData() ? gib * 32 : 0, true, 0, 0, 0);
  fake.fire([&](IPCClientListener& l) { l.getDeviceStorageInfoForDeviceComplete(device.unitID(), storage); });
}

}  // namespace manage_harness
