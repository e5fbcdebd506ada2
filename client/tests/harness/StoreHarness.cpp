#include "client/tests/harness/StoreHarness.h"

#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Shared/ZantrioAppActions.h"
#include "client/UI/Store/Zantrio/ManageAppsViewController.h"
#include "client/UI/Store/Zantrio/RearrangeAppsWindowController.h"
#include "client/UI/Store/Zantrio/Settings/StoreItemSettingsWindowController.h"
#include "client/tests/support/PageWaits.h"
#include "client/tests/support/StoreAppSamples.h"
#include "core/IPC/SharedRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#ifdef OSTREL_HAS_WEB
#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"
#endif

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace store_harness {

namespace {

const QStringList kScenes{QStringLiteral("ManageAppsViewController"), QStringLiteral("RearrangeAppsWindowController"),
                          QStringLiteral("AppPermissionsWindowController"),
                          QStringLiteral("StoreItemSettingsWindowController"),
                          QStringLiteral("AppSettingsWindowController")};
const OperationToken kRead(QStringLiteral("harness-apps-read"), kOperationTypeReadAppSettings);
const OperationToken kSettingsRead(QStringLiteral("harness-settings-read"), kOperationTypeFileRead);
constexpr quint64 kMB = 1024 * 1024;

// The watch's apps: three built in (the weather widget switched off), four from the store, one
// put on from a file by its developer.
ReadAppSettingsResponse configuration() {
  return ReadAppSettingsResponse(
      {StoreApp(QStringLiteral("A1"), QStringLiteral("Trail Timer"), kZantrioAppTypeApplication,
                QStringLiteral("TRAIL.PRG"), 7, 3 * kMB, true),
       StoreApp(QStringLiteral("A2"), QStringLiteral("Tide Clock"), kZantrioAppTypeWatchFace,
                QStringLiteral("TIDE.PRG"), 3, 5 * kMB / 2, false),
       StoreApp(QStringLiteral("A3"), QStringLiteral("Ridge Pace"), kZantrioAppTypeDataField,
                QStringLiteral("RIDGE.PRG"), 4, kMB / 2, false),
       StoreApp(QStringLiteral("A4"), QStringLiteral("Summit Splits"), kZantrioAppTypeApplication,
                QStringLiteral("SPLITS.PRG"), 2, 2 * kMB, true),
       StoreApp(QStringLiteral("S1"), QStringLiteral("Cadence Lab"), kZantrioAppTypeDataField,
                QStringLiteral("CADLAB.PRG"), 1, kMB / 4, false)},
      {ZantrioApp(QStringLiteral("B1"), QStringLiteral("Compass"), QString(), kZantrioAppTypeWidget, false, 11, false),
       ZantrioApp(QStringLiteral("B2"), QStringLiteral("Weather"), QString(), kZantrioAppTypeWidget, true, 12, false),
       ZantrioApp(QStringLiteral("B3"), QStringLiteral("Music Controls"), QStringLiteral("CTRL.PRG"),
                  kZantrioAppTypeAudioContentProvider, false, 13, false)},
      {QStringLiteral("B1"), QStringLiteral("A1"), QStringLiteral("A4"), QStringLiteral("B2"), QStringLiteral("A2"),
       QStringLiteral("B3"), QStringLiteral("A3"), QStringLiteral("S1")},
      60 * kMB, true);
}

using store_samples::storeApp;

// What the store lists for the watch: its four store apps and two more the user chose.
QByteArray storeList() {
  const QJsonArray apps{storeApp("A1", "Trail Timer", "application", 3 * kMB, "Northwind Labs", true),
                        storeApp("A2", "Tide Clock", "watchface", 5 * kMB / 2, "Harbour Apps", false),
                        storeApp("A3", "Ridge Pace", "datafield", kMB / 2, "Fellside Apps", true),
                        storeApp("A4", "Summit Splits", "application", 2 * kMB, "Fellside Apps", false),
                        storeApp("N1", "Fell Runner", "application", 4 * kMB, "Fellside Apps", false),
                        storeApp("N2", "Harbour Lights", "watchface", 3 * kMB / 2, "Harbour Apps", false)};
  return QJsonDocument(apps).toJson(QJsonDocument::Compact);
}

// The app whose settings the two settings windows edit: the store's Trail Timer (the store the
// caller started holds its settings definition and form), installed on the watch.
const QString kTrailTimerId = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
StoreApp trailTimer() {
  return StoreApp(kTrailTimerId, QStringLiteral("Trail Timer"), kZantrioAppTypeApplication, false,
                  QStringLiteral("TRAILTMR.PRG"), 12, 3 * kMB, false);
}

// Its settings file on the watch: miles, the runner's name and a lap of 400 metres.
QByteArray trailTimerSettings() {
  return store_samples::settingsFile(
      {{"units", zts::Number::int64(1)}, {"runnerName", "Rita"}, {"lapMetres", zts::Number::int64(400)}});
}

bool isSettingsScene(const QString& pageClass) {
  return pageClass == QLatin1String("StoreItemSettingsWindowController") ||
         pageClass == QLatin1String("AppSettingsWindowController");
}

QPixmap iconFor(const QString& appId) {
  static const QHash<QString, QPair<QColor, int>> kIcons{
      {QStringLiteral("A1"), {QColor(0x1f, 0x8a, 0x70), 0}}, {QStringLiteral("A2"), {QColor(0x33, 0x96, 0xcf), 3}},
      {QStringLiteral("A3"), {QColor(0xe0, 0x7a, 0x5f), 1}}, {QStringLiteral("A4"), {QColor(0x81, 0x5a, 0xb2), 0}},
      {QStringLiteral("N1"), {QColor(0xd9, 0x8e, 0x04), 1}}, {QStringLiteral("N2"), {QColor(0x2a, 0x6f, 0x97), 3}},
      {QStringLiteral("B1"), {QColor(0x4a, 0x4e, 0x69), 2}}, {QStringLiteral("B2"), {QColor(0x6c, 0x9a, 0x8b), 3}},
      {QStringLiteral("B3"), {QColor(0xb5, 0x3c, 0x5a), 0}}};
  const auto found = kIcons.constFind(appId);
  return found == kIcons.cend() ? QPixmap() : store_samples::storeAppIcon(found->first, found->second);
}

// The store's replies to the page's queries, read by the query objects themselves.
void answer(std::shared_ptr<ServerRequestDelegate> query, ServerRequestBlock done,
            std::shared_ptr<const ServicesOAuthInfo>) {
  QByteArray reply = QByteArrayLiteral("[]");
  if (dynamic_cast<GetAppItemsDelegate*>(query.get())) reply = storeList();
  // After the call has returned, as a reply would come.
  QTimer::singleShot(0, [query, done, reply] {
    Error error;
    // The reply is read before the block learns whether reading it failed.
    const auto deliver = [&](const auto& result) {
      done(result, error.domain().isEmpty() ? std::nullopt : std::optional<Error>(error));
    };
    deliver(query->translate(reply, &error));
  });
}

const QHash<QString, QString> kCategories{{QStringLiteral("all"), QStringLiteral("All")},
                                          {QStringLiteral("on-device"), QStringLiteral("OnDevice")},
                                          {QStringLiteral("watch-apps"), QStringLiteral("ZantrioWatchApps")},
                                          {QStringLiteral("watch-faces"), QStringLiteral("ZantrioWatchFaces")},
                                          {QStringLiteral("widgets"), QStringLiteral("ZantrioWidgets")},
                                          {QStringLiteral("data-fields"), QStringLiteral("ZantrioDataFields")}};

// Ends the configuration read and waits (a few seconds at most) for the list, then draws the
// icons on the rows.
void load(ManageAppsViewController& page, const ClientDevice& device, FakeIpcClient& fake) {
  bool shown = false;
  QObject::connect(&page, &ManageAppsViewController::listShown, &page, [&shown] { shown = true; });
  MutableDeviceOpProgress read(kRead);
  read.setPhase(kPhaseSucceeded);
  read.setPercentComplete(1.0);
  read.setInfo(ProgressInfo{.response = configuration()});
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(DeviceOpProgress(read), device.unitID()); });
  ostrel::test::waitUntil([&] { return !page.isLoading() || shown; }, std::chrono::seconds(20));
  for (const ClientAppModelPtr& model : page.models()) {
    StoreItemViewController* row = model->viewController();
    const QPixmap drawn = iconFor(model->appId());
    if (row && !drawn.isNull()) row->setImage(drawn);
  }
}

}  // namespace

bool isStoreScene(const QString& pageClass) { return kScenes.contains(pageClass); }

ClientDevice device(quint32 unitID) {
  ClientDevice::Fields f;
  f.unitID = unitID;
  f.model = QStringLiteral("Forelan 955");
  f.name = QStringLiteral("Rita's Forelan 955");
  f.serialNumber = QStringLiteral("5QA009552");
  f.softwarePartNumber = QStringLiteral("006-B3113-00");
  f.connected = true;
  f.maxInstallApps = 16;
  f.appsDiskSpace = 100 * kMB;
  f.capabilities = Capabilities();
  f.zantrioVersion = QStringLiteral("3.0");
  for (const char* name : {"ZantrioWatchFaces", "ZantrioWatchApps", "ZantrioWidgets", "ZantrioDataFields"})
    f.nameToDataTypes.insert(QLatin1String(name), DataTypeContainer{QLatin1String(name)});
  // The apps' settings files go to "Dodoze/Apps/Settings" as ".SET".
  const DataTypeContainer settings = store_samples::settingsLocation();
  f.nameToDataTypes.insert(settings.name(), settings);
  return ClientDevice(f);
}

void answerFor(FakeIpcClient& fake) {
  registerSharedRecordClasses();
  // The built-in apps' pictures would come from the maker's content server: the harness reads
  // nothing from the network and draws its own.
  platform::UserDefaults::standard().registerDefaults(
      {{CoveragePreviewLoader::kAllowedHostsKey, QVariantList{QStringLiteral("pictures.harness.invalid")}}});
  zantrio_actions::setQuerySender(answer);
  fake.replyOptional("startReadAppSettings:", std::optional<OperationToken>(kRead));
  fake.replyOptional("startReadFile:forDevice:", std::optional<OperationToken>(kSettingsRead));
}

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize* windowSize) {
  const auto shared = std::make_shared<const ClientDevice>(device);
  if (pageClass == QLatin1String("ManageAppsViewController")) {
    *windowSize = QSize(860, 720);
    navigation.setViewControllers({new ManageAppsViewController(fake, &navigation, banners, shared)}, false);
    return nullptr;
  }
  if (isSettingsScene(pageClass)) {
    // The store's definition and form are the simulator's: it knows the watch's sign-in.
    OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("device-token-3000000001"),
                                                    QStringLiteral("device-secret-3000000001"), QStringLiteral("rita")),
                                          device.unitID(), nullptr);
    const QPixmap icon = iconFor(QStringLiteral("A1"));
    if (pageClass == QLatin1String("StoreItemSettingsWindowController"))
      return std::make_unique<StoreItemSettingsWindowController>(fake, *banners, trailTimer(), 12,
                                                                 QStringLiteral("Trail Timer"), icon, shared, nullptr,
                                                                 QStringLiteral("en_GB"));
#ifdef OSTREL_HAS_WEB
    return std::make_unique<AppSettingsWindowController>(fake, banners, trailTimer(), QStringLiteral("Trail Timer"),
                                                         icon, shared, nullptr, QStringLiteral("en_GB"));
#else
    return nullptr;
#endif
  }
  if (pageClass == QLatin1String("AppPermissionsWindowController"))
    return std::make_unique<AppPermissionsWindowController>(
        QStringLiteral("Trail Timer"), QStringList{QStringLiteral("Positioning"), QStringLiteral("Sensor"),
                                                   QStringLiteral("Fit"), QStringLiteral("Communications")});
  // The rearrange window over the page's watch apps, as the page opens it.
  // The page: loaded, never shown; it goes with the window (before the fake service it listens to).
  auto page = std::make_unique<ManageAppsViewController>(fake, nullptr, banners, shared);
  page->viewWillAppear(false);
  load(*page, device, fake);
  QHash<QString, ClientAppModelPtr> apps;
  for (const ClientAppModelPtr& model : page->models()) {
    const auto item = model->appItem();
    if (item && item->appType() == kZantrioAppTypeApplication) apps.insert(model->appId(), model);
  }
  auto window = std::make_unique<RearrangeAppsWindowController>(
      apps, fake, kZantrioAppTypeApplication, page->orderedAppIds(), shared, page->supportsFavorites());
  page->setParent(window.get());
  page.release()->hide();
  return window;
}

void afterShown(const QString& pageClass, const QString& tab, const ClientDevice& device, FakeIpcClient& fake,
                NavigationController& navigation, QDialog* dialog) {
  if (isSettingsScene(pageClass)) {
    // The window reads the app's settings file once it has what it needs from the store.
    const auto settle = [](const std::function<bool()>& done) {
      ostrel::test::waitUntil(done, std::chrono::seconds(20));
    };
    settle([&fake] { return fake.count("startReadFile:forDevice:") > 0; });
    MutableDeviceOpProgress read(kSettingsRead);
    read.setPhase(kPhaseSucceeded);
    read.setPercentComplete(1.0);
    read.setInfo(ProgressInfo{.response = trailTimerSettings()});
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(DeviceOpProgress(read), device.unitID()); });
    const auto loading = [dialog] {
      if (auto* native = qobject_cast<StoreItemSettingsWindowController*>(dialog)) return native->isLoading();
#ifdef OSTREL_HAS_WEB
      if (auto* web = qobject_cast<AppSettingsWindowController*>(dialog)) return web->isLoading();
#endif
      return false;
    };
    settle([&loading] { return !loading(); });
    // The web form paints a moment after its load.
    ostrel::uitest::webPagesDrawn(dialog);
    return;
  }
  if (pageClass != QLatin1String("ManageAppsViewController")) return;
  auto* page = qobject_cast<ManageAppsViewController*>(navigation.visibleViewController());
  if (!page) return;
  load(*page, device, fake);
  const qsizetype category = page->categories().indexOf(kCategories.value(tab.isEmpty() ? QStringLiteral("all") : tab));
  if (category >= 0) {
    page->combo()->setCurrentIndex(int(category));
    page->categoryChanged();
  }
  page->toggleStorageView();
}

}  // namespace store_harness
