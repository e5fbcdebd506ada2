// The watch-app page over the fake service and the simulator's store: loading the four kinds of
// app from the device's configuration and the store's answer, the store's failures, categories,
// sorting and the favourites block, the rearrange links, the row actions and what each asks the
// service, the configuration written, the fit check, completions and the device going away; the
// storage view's totals and circles; the rearrange window's drops and save; the permissions
// alert. Drawn for the reviewer with a named watch.

#include "DeviceLib/DeviceErrors.h"
#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/ClientAppModel.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/StorageViewController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Store/Zantrio/ManageAppsViewController.h"
#include "client/UI/Store/Zantrio/RearrangeAppsWindowController.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/tests/WatchAppTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/OperationPageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/StoreAppSamples.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3000000001u;  // the simulator knows this device's token
constexpr quint64 kMB = 1024 * 1024;
const QString kPart = QStringLiteral("006-B3113-00");
const char kDownloads[] = "/ostrel/appstore/rest/apps/downloads";

using store_samples::storeApp;

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// A store icon of the test's own drawing, as PNG bytes.
QByteArray iconPng(const QColor& colour, int glyph) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  store_samples::storeAppIcon(colour, glyph).save(&buffer, "PNG");
  return bytes;
}

// The first string argument of a call of that selector.
QString firstString(const FakeIpcClient& fake, const QByteArray& selector) {
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != selector) continue;
    Decoder decoder(call.arguments);
    return decoder.decodeString();
  }
  return {};
}

// The last configuration the page or window asked the service to write.
WriteAppSettingsRequest writtenRequest(const FakeIpcClient& fake) {
  WriteAppSettingsRequest request({}, 0);
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "startWriteAppSettings:") continue;
    Decoder decoder(call.arguments);
    request = decoder.decodeObject().value<WriteAppSettingsRequest>();
  }
  return request;
}

ReadAppSettingsResponse sampleRead();
QJsonArray sampleStore();

class ManageAppsTest : public ostrel::uitest::OperationPageTest {
 protected:
  void SetUp() override {
    OperationPageTest::SetUp();
    signInDevice(kUnit);
    device = watch();
    fake.replyOptional("getFullDevice:", std::optional(*device));
  }

  quint64 typeOf(const QByteArray& selector) const override { return ostrel::uitest::watchAppOperationType(selector); }

  static std::shared_ptr<const ClientDevice> watch(bool glances = false, bool appTypes = true, quint32 maxApps = 16) {
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.model = QStringLiteral("Forelan 955");
    f.name = QStringLiteral("Forelan 955");
    f.softwarePartNumber = kPart;
    f.connected = true;
    f.maxInstallApps = maxApps;
    f.appsDiskSpace = 100 * kMB;
    f.capabilities = Capabilities();
    f.zantrioVersion = glances ? QStringLiteral("4.1") : QStringLiteral("3.0");
    const DataTypeContainer settings = watch_app_test::settingsLocation();
    f.nameToDataTypes = {{settings.name(), settings}};
    if (appTypes) {
      for (const char* name : {"ZantrioWatchFaces", "ZantrioWatchApps", "ZantrioWidgets", "ZantrioDataFields"})
        f.nameToDataTypes.insert(QLatin1String(name), DataTypeContainer{QLatin1String(name)});
    }
    return std::make_shared<const ClientDevice>(f);
  }

  std::unique_ptr<ManageAppsViewController> page() {
    auto made = std::make_unique<ManageAppsViewController>(fake, nullptr, nullptr, device);
    made->resize(820, 640);
    made->show();
    QObject::connect(made.get(), &ManageAppsViewController::leftPage, [this] { left = true; });
    return made;
  }

  void complete(const OperationToken& token, qint32 phase = kPhaseSucceeded, const ProgressInfo& info = {},
                quint64 barriers = 0) {
    report(token, phase, info, barriers, kUnit);
  }

  // Shows the page and answers the configuration read and the store.
  void load(ManageAppsViewController& p, const ReadAppSettingsResponse& read, const QJsonArray& store) {
    script("GET", kDownloads, 200, json(store));
    p.viewWillAppear(false);
    ASSERT_TRUE(tokenOf("startReadAppSettings"));
    complete(*tokenOf("startReadAppSettings"), kPhaseSucceeded, ProgressInfo{.response = read});
    ASSERT_TRUE(waitUntil([&] { return !p.isLoading() || left; }));
  }

  void selectCategory(ManageAppsViewController& p, const QString& identifier) {
    p.combo()->setCurrentIndex(int(p.categories().indexOf(identifier)));
    p.categoryChanged();
  }

  StoreItemViewController* row(ManageAppsViewController& p, const QString& appId, qint32 type = 0) {
    for (const ClientAppModelPtr& model : p.models()) {
      const auto item = model->appItem();
      if (model->appId() == appId && (type == 0 || (item && item->appType() == type))) return model->viewController();
    }
    return nullptr;
  }

  // The rows' names in table order (favourites header "[F]", separator "[-]").
  static QStringList table(const ManageAppsViewController& p) {
    QStringList out;
    for (int r = 0; r < p.numberOfRows(); ++r) {
      switch (p.rowKind(r)) {
        case ManageAppsViewController::RowKind::FavoritesHeader: out << "[F]"; break;
        case ManageAppsViewController::RowKind::FavoritesSeparator: out << "[-]"; break;
        default: out << static_cast<StoreItemViewController*>(p.viewForRow(r))->displayName();
      }
    }
    return out;
  }

  // The page listing the sample watch's apps and the store's, all shown, with the store's Ridge
  // Finder on its way to the watch (its download started).
  void installRidge(ManageAppsViewController& p) {
    ASSERT_NO_FATAL_FAILURE(load(p, sampleRead(), sampleStore()));
    selectCategory(p, "All");
    ASSERT_NO_FATAL_FAILURE(clickAction(row(p, "N1")));
    ASSERT_TRUE(waitUntil([&] { return tokenOf("startSyncDownloadForAppID").has_value(); }));
  }

  void clickAction(StoreItemViewController* r) {
    ASSERT_NE(r, nullptr);
    const int before = int(fake.calls().size());
    r->actionClicked();
    ASSERT_TRUE(waitUntil([&] { return int(fake.calls().size()) > before + 0 || !r->actionButton()->isEnabled(); }));
    ASSERT_TRUE(waitUntil([&] { return !r->actionPending(); }));  // the row's half second
  }
};

// The configuration of the sample watch: two built-in apps (a disabled one without a file, a
// disabled one with a file), two store apps of 3 MB, a sideloaded app, an app the store lists as
// another type, and the same app twice.
ReadAppSettingsResponse sampleRead() {
  return ReadAppSettingsResponse(
      {StoreApp("A1", "Trail Timer", kZantrioAppTypeApplication, "TRAIL.PRG", 7, 3 * kMB, true),
       StoreApp("A2", "Tide Clock", kZantrioAppTypeWatchFace, "TIDE.PRG", 3, 3 * kMB, false),
       StoreApp("S1", "My Prototype", kZantrioAppTypeDataField, "PROTO.PRG", 1, 0, false),
       StoreApp("X1", "Split Widget", kZantrioAppTypeWidget, "SPLIT.PRG", 2, 0, false),
       StoreApp("A2", "Tide Clock", kZantrioAppTypeWatchFace, "TIDE.PRG", 3, 0, false)},
      {ZantrioApp("B1", "Compass", "", kZantrioAppTypeWidget, false, 11, false),
       ZantrioApp("B2", "Weather", "", kZantrioAppTypeWidget, true, 12, false),
       ZantrioApp("B3", "Music Controls", "CTRL.PRG", kZantrioAppTypeAudioContentProvider, true, 13, false)},
      {"B1", "A1", "B2", "A2", "B3", "S1", "X1"}, 100 * kMB, true);
}

QJsonArray sampleStore() {
  return {storeApp("A1", "Trail Timer", "application", 3 * kMB, "Northwind Labs", true),
          storeApp("A2", "Tide Clock", "watchface", 3 * kMB, "Harbour Apps"),
          storeApp("X1", "Split", "application", 2 * kMB, "Fellside Apps"),
          storeApp("N1", "Ridge Finder", "application", 5 * kMB, "Fellside Apps")};
}

// ---- Loading

TEST_F(ManageAppsTest, LoadingGivesTheFourKindsOfApp) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  ASSERT_FALSE(p->isLoading());
  EXPECT_EQ(p->deviceFreeSpace(), 106 * kMB);  // free space and the two store apps of 3 MB
  EXPECT_TRUE(p->supportsFavorites());
  EXPECT_EQ(p->orderedAppIds(), (QStringList{"B1", "A1", "B2", "A2", "B3", "S1", "X1"}));

  StoreItemViewController* compass = row(*p, "B1");
  ASSERT_NE(compass, nullptr);
  EXPECT_TRUE(compass->isInstalled());
  EXPECT_EQ(compass->builtInField()->text(), "BuiltInFormat");
  EXPECT_FALSE(compass->sizeField()->isVisible());
  EXPECT_FALSE(row(*p, "B2")->isInstalled()) << "disabled without a file";
  EXPECT_TRUE(row(*p, "B3")->isInstalled()) << "disabled with a file";

  StoreItemViewController* trail = row(*p, "A1");
  EXPECT_EQ(trail->subtitleField()->text(), "ByFormat");
  EXPECT_TRUE(trail->sizeField()->isVisible());
  EXPECT_TRUE(trail->isInstalled());
  EXPECT_TRUE(trail->isFavorite());

  StoreItemViewController* proto = row(*p, "S1");
  EXPECT_EQ(proto->subtitleField()->text(), "DevelopmentFormat");
  const ClientAppModelPtr sideloaded = p->modelForRow(proto);
  EXPECT_TRUE(sideloaded->isSideloaded());
  EXPECT_FALSE(proto->image().isNull()) << "the triangle";

  // The store lists X1 as an app; the device has it as a widget: both rows, the device's type kept.
  StoreItemViewController* asWidget = row(*p, "X1", kZantrioAppTypeWidget);
  StoreItemViewController* asApp = row(*p, "X1", kZantrioAppTypeApplication);
  ASSERT_NE(asWidget, nullptr);
  ASSERT_NE(asApp, nullptr);
  EXPECT_TRUE(asWidget->isInstalled());
  EXPECT_FALSE(asApp->isInstalled());
  EXPECT_EQ(asWidget->appItem()->developerName(), "Fellside Apps");
  EXPECT_EQ(asWidget->appItem()->appSizeInBytes(), 2 * kMB);
  EXPECT_FALSE(p->modelForRow(asWidget)->isSideloaded());

  StoreItemViewController* ridge = row(*p, "N1");
  EXPECT_FALSE(ridge->isInstalled());
  int tides = 0;
  for (const ClientAppModelPtr& model : p->models()) tides += model->appId() == "A2";
  EXPECT_EQ(tides, 1) << "the same app of the same type twice gives one row";
  EXPECT_EQ(p->models().size(), 9);
}

// Opened by keys, the page is still loading: the focus the opening brings (from the dashboard's
// pod, which goes) waits on the loading view, named for what loads, not on the bar's Home before
// the page, and goes on to the list's first control when the list comes.
TEST_F(ManageAppsTest, TheFocusTheOpeningBringsWaitsOnTheLoadingViewThenGoesToTheList) {
  QWidget window;
  window.resize(820, 700);
  auto* home = new QPushButton(QStringLiteral("Home"), &window);  // the bar, first in the window
  auto* pod = new QPushButton(QStringLiteral("Apps"), &window);   // the dashboard's pod
  pod->move(0, 40);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  pod->setFocus(Qt::TabFocusReason);
  auto p = std::make_unique<ManageAppsViewController>(fake, nullptr, nullptr, device, &window);
  p->setGeometry(0, 80, 820, 600);
  script("GET", kDownloads, 200, json(sampleStore()));
  p->viewWillAppear(false);
  p->show();
  pod->hide();
  ASSERT_TRUE(p->isLoading());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus && p->loadingView()->isAncestorOf(focus)) << (focus == home ? "on Home"
                                                                  : focus       ? focus->metaObject()->className()
                                                                                : "nothing");
  EXPECT_EQ(focus->accessibleName(), QStringLiteral("LoadingTitle"));

  ASSERT_TRUE(tokenOf("startReadAppSettings"));
  complete(*tokenOf("startReadAppSettings"), kPhaseSucceeded, ProgressInfo{.response = sampleRead()});
  ASSERT_TRUE(waitUntil([&] { return !p->isLoading(); }));
  focus = QApplication::focusWidget();
  ASSERT_TRUE(focus && p->listView()->isAncestorOf(focus) && focus->isVisible())
      << (focus == home ? "on Home"
          : focus       ? focus->metaObject()->className()
                        : "nothing");
  EXPECT_EQ(focus, p->combo()) << "the list's first control";
}

// An installed app's row shows what it takes on the device, one not on it the store's size.
TEST_F(ManageAppsTest, ARowShowsTheSizeTheAppTakesOnTheDevice) {
  auto p = page();
  load(*p,
       ReadAppSettingsResponse({StoreApp("A1", "Trail Timer", kZantrioAppTypeApplication, "TRAIL.PRG", 7, 18, true)},
                               {}, {"A1"}, 100 * kMB, true),
       sampleStore());
  EXPECT_EQ(row(*p, "A1")->sizeField()->text(), UpdateUtilities::getFriendlyUpdateSize(18)) << "not the store's 3 MB";
  EXPECT_EQ(row(*p, "N1")->sizeField()->text(), UpdateUtilities::getFriendlyUpdateSize(5 * kMB));
}

// The service may report a fast operation's end while the call that starts it still waits for
// its token: the read still loads the list and the row's write still ends.
TEST_F(ManageAppsTest, OperationsThatEndBeforeTheirStartCallReturnsAreNotLost) {
  endEachStartBeforeItsToken(
      [](const QByteArray& selector) {
        return selector.startsWith("startReadAppSettings") ? ProgressInfo{.response = sampleRead()} : ProgressInfo{};
      },
      kUnit);

  script("GET", kDownloads, 200, json(sampleStore()));
  auto p = page();
  p->viewWillAppear(false);
  ASSERT_TRUE(waitUntil([&] { return !p->isLoading() || left; }));
  EXPECT_FALSE(left);
  StoreItemViewController* weather = row(*p, "B2");
  ASSERT_NE(weather, nullptr);
  ASSERT_FALSE(weather->isInstalled());
  weather->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return !weather->actionPending(); }));
  EXPECT_TRUE(waitUntil([&] { return weather->isInstalled() && p->operationRows().isEmpty(); }));
}

TEST_F(ManageAppsTest, AFailedReadOrStoreLeavesThePage) {
  struct Case {
    const char* what;
    int status;  // of the store; 0: the read fails
    const char* alert;
  };
  for (const Case& c : {Case{"the read", 0, "GenericErrorTitle"}, Case{"the clock", 215, "IncorrectTimeTitle"},
                        Case{"the store", 500, "ServerError"}}) {
    SCOPED_TRACE(c.what);
    left = false;
    tokens.clear();
    const qsizetype alerts = dialogs.alerts().size();
    auto p = page();
    if (c.status == 0) {
      p->viewWillAppear(false);
      complete(*tokenOf("startReadAppSettings"), kPhaseFailed);
      complete(*tokenOf("startReadAppSettings"), kPhaseSucceeded);  // ignored once failed
    } else {
      script("GET", kDownloads, c.status, c.status == 215 ? QByteArray() : QByteArray("{}"));
      p->viewWillAppear(false);
      complete(*tokenOf("startReadAppSettings"), kPhaseSucceeded, ProgressInfo{.response = sampleRead()});
    }
    ASSERT_TRUE(waitUntil([&] { return left; }));
    ASSERT_EQ(dialogs.alerts().size(), alerts + 1);
    EXPECT_EQ(dialogs.alerts().last().messageKey, c.alert);
    EXPECT_TRUE(p->isLoading());
  }
}

TEST_F(ManageAppsTest, AReadWaitingForAnUnmountedDeviceIsCancelled) {
  auto p = page();
  p->viewWillAppear(false);
  complete(*tokenOf("startReadAppSettings"), kPhasePreparing, {}, kBarrierDeviceNotMounted);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  EXPECT_FALSE(left);
}

// ---- Categories, sorting, favourites, links

TEST_F(ManageAppsTest, CategoriesFollowTheDevicesDataTypesAndGlances) {
  device = watch(false, false);
  EXPECT_EQ(page()->categories(), (QStringList{"All", "OnDevice"}));
  device = watch(true, true);
  auto p = page();
  EXPECT_EQ(p->categories(), (QStringList{"All", "OnDevice", "ZantrioWatchFaces", "ZantrioWatchApps", "ZantrioWidgets",
                                          "ZantrioDataFields"}));
  EXPECT_EQ(p->combo()->itemText(4), "Glances");
  EXPECT_EQ(p->rearrangeWidgetsButton()->text(), "RearrangeGlances");
  EXPECT_EQ(p->selectedCategoryString(), "OnDevice");
  load(*p, ReadAppSettingsResponse({}, {}, {}, 10 * kMB, false), {});
  selectCategory(*p, "ZantrioWidgets");
  EXPECT_TRUE(p->noItemsField()->isVisible());
  EXPECT_FALSE(p->tableViewContainer()->isVisible());
  EXPECT_EQ(p->noItemsField()->text(), "ZantrioEmptyBody");
}

TEST_F(ManageAppsTest, SortingAndTheFavouritesBlock) {
  QList<StoreApp> apps;
  QStringList order;
  QJsonArray store;
  for (int i = 1; i <= 8; ++i) {
    const QString id = QStringLiteral("W%1").arg(i);
    apps << StoreApp(id, QStringLiteral("App %1").arg(i), kZantrioAppTypeApplication, id + ".PRG", 1, quint64(i) * kMB,
                     i <= 3);
    store.append(storeApp(id, QStringLiteral("App %1").arg(i), "application", quint64(i) * kMB));
    order << id;
  }
  auto p = page();
  load(*p,
       ReadAppSettingsResponse(apps,
                               {ZantrioApp("F1", "Face One", "", kZantrioAppTypeWatchFace, false, 1, false),
                                ZantrioApp("F2", "Face Two", "", kZantrioAppTypeWatchFace, false, 2, false)},
                               QStringList{"F2", "F1"} + order, 500 * kMB, true),
       store);
  // Built-in first in the device's order, then the larger store app first.
  EXPECT_EQ(table(*p), (QStringList{"Face Two", "Face One", "App 8", "App 7", "App 6", "App 5", "App 4", "App 3",
                                    "App 2", "App 1"}));
  selectCategory(*p, "ZantrioWatchApps");
  EXPECT_EQ(p->numberOfFavoriteApps(), 3);
  EXPECT_EQ(p->numberOfRows(), 10);
  EXPECT_EQ(table(*p),
            (QStringList{"[F]", "App 3", "App 2", "App 1", "[-]", "App 8", "App 7", "App 6", "App 5", "App 4"}));
  EXPECT_EQ(p->heightOfRow(0), 20.0);
  EXPECT_EQ(p->heightOfRow(4), 20.0);
  EXPECT_EQ(p->heightOfRow(99), 1.0);
  EXPECT_EQ(p->viewForRow(99), nullptr);
  for (const ClientAppModelPtr& model : p->models()) {
    auto app = model->zantrioApp();
    if (!app || ClientAppModel::isPreloaded(*app)) continue;
    ClientAppModel::setFavorite(*app, true);
    model->setZantrioApp(app);
  }
  p->categoryChanged();
  EXPECT_EQ(p->numberOfRows(), 9) << "all favourite: no separator";
  EXPECT_EQ(p->rowKind(8), ManageAppsViewController::RowKind::App);
  EXPECT_TRUE(p->rearrangeAppsButton()->isVisibleTo(p.get()));
  EXPECT_FALSE(p->rearrangeWidgetsButton()->isVisibleTo(p.get()));
  EXPECT_FALSE(p->buttonSeparator()->isVisibleTo(p.get()));
}

TEST_F(ManageAppsTest, TheStoreLinkAndTheStorageToggle) {
  env.useStrings({{"CapacityUsedOf", "Capacity: %@ of %@ used"}});
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  // The closed bar carries the figures.
  EXPECT_EQ(p->storageButton()->text(),
            "Capacity: " + StorageViewController::getSizeString(p->storageViewController()->usedSize()) + " of " +
                StorageViewController::getSizeString(p->storageViewController()->totalSize()) + " used");
  EXPECT_TRUE(p->storeURL().toString().endsWith("ostrel?sku=006-B3113-00&unitId=3000000001"))
      << p->storeURL().toString().toStdString();
  EXPECT_FALSE(p->storageExpanded());
  p->toggleStorageView();
  EXPECT_TRUE(p->storageExpanded());
  EXPECT_FALSE(p->storageViewController()->parentWidget()->isHidden());
  p->toggleStorageView();
  EXPECT_TRUE(p->storageViewController()->parentWidget()->isHidden());
}

// The store link asks the sign-in service for the signed-in address with the device's fitness
// token and the store account's customer id; it opens the plain address when that fails.
TEST_F(ManageAppsTest, TheStoreLinkOpensTheSignedInStore) {
  QList<QUrl> opened;
  const web_links::Opener previous = web_links::setOpener([&opened](const QUrl& url) {
    opened << url;
    return true;
  });
  auto p = page();
  ASSERT_TRUE(waitUntil([&] { return p->ITOAuth().has_value(); }));
  p->launchStore();
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  const QUrl signedIn = opened.takeFirst();
  EXPECT_EQ(signedIn.host(), p->storeURL().host());
  EXPECT_EQ(signedIn.path(), "/sso/login");
  const QUrlQuery query(signedIn);
  EXPECT_TRUE(query.queryItemValue("logintoken").startsWith("LT-"));
  EXPECT_EQ(query.queryItemValue("service", QUrl::FullyDecoded), p->storeURL().toString());
  QList<webtest::ReceivedRequest> asked;
  for (const auto& request : received())
    if (request.path == "/sso/requestToken") asked << request;
  ASSERT_EQ(asked.size(), 1);
  const QUrlQuery form(QString::fromUtf8(asked.first().body));
  EXPECT_EQ(form.queryItemValue("kinexaAccessToken"), "device-token-3000000001");
  EXPECT_EQ(form.queryItemValue("customerGUID"), "C0FFEE00-1234-4321-8888-000000000001");

  script("POST", "/sso/requestToken", 500);
  p->launchStore();
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened.takeFirst(), p->storeURL());
  web_links::setOpener(previous);
}

TEST_F(ManageAppsTest, WithoutTheDevicesSignInTheStoreLinkIsThePlainAddress) {
  QList<QUrl> opened;
  const web_links::Opener previous = web_links::setOpener([&opened](const QUrl& url) {
    opened << url;
    return true;
  });
  ASSERT_TRUE(OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr));
  auto p = page();
  EXPECT_FALSE(p->ITOAuth().has_value());
  p->launchStore();
  EXPECT_EQ(opened, (QList<QUrl>{p->storeURL()})) << "at once";
  for (const auto& request : received()) EXPECT_NE(request.path, "/sso/requestToken");
  web_links::setOpener(previous);
}

// A store that answers 401 asks the user to sign in; signed in, the page asks the store again and
// lists the apps; declined, the page leaves.
TEST_F(ManageAppsTest, AStoreAskingForSignInLoadsAgainOnceSignedIn) {
  int sheets = 0;
  int code = 1;
  ostrel::uitest::standInWindow(QString::fromLatin1(kKinexaSignInWindow),
                                [](QWidget* parent, const QVariantMap&) { return new QDialog(parent); });
  dialogs.setOnSheet([&](QDialog* sheet) {
    ++sheets;
    sheet->done(code);
  });
  const auto downloads = [this] {
    int n = 0;
    for (const auto& request : received()) n += request.path == QLatin1String(kDownloads);
    return n;
  };
  script("GET", kDownloads, 401, "{}");
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  EXPECT_FALSE(left);
  EXPECT_FALSE(p->isLoading());
  EXPECT_EQ(sheets, 1);
  ASSERT_FALSE(dialogs.alerts().isEmpty());
  EXPECT_EQ(dialogs.alerts().last().messageKey, "UnauthorizedTitle");
  EXPECT_EQ(downloads(), 2);
  EXPECT_EQ(p->models().size(), 9);

  code = 0;
  tokens.clear();
  script("GET", kDownloads, 401, "{}");
  auto declined = page();
  load(*declined, sampleRead(), sampleStore());
  EXPECT_TRUE(left);
  EXPECT_EQ(sheets, 2);
  EXPECT_TRUE(declined->isLoading());
  EXPECT_EQ(downloads(), 3);
  PageFactory::registerWindow(QString::fromLatin1(kKinexaSignInWindow), {});
}

// The rearrange links share a line with the store link while the table is wide enough for the
// three of them and 25 points more; otherwise the widgets link takes a second line.
TEST_F(ManageAppsTest, TheRearrangeLinksTakeASecondLineWhenTheyDoNotFit) {
  auto p = page();
  load(*p,
       ReadAppSettingsResponse({StoreApp("W1", "Trail Timer", kZantrioAppTypeApplication, "W1.PRG", 1, kMB, false),
                                StoreApp("W2", "Ridge Finder", kZantrioAppTypeApplication, "W2.PRG", 1, kMB, false)},
                               {ZantrioApp("G1", "Compass", "", kZantrioAppTypeWidget, false, 1, false),
                                ZantrioApp("G2", "Weather", "", kZantrioAppTypeWidget, false, 2, false)},
                               {"W1", "W2", "G1", "G2"}, 100 * kMB, true),
       {});
  const int needed = p->rearrangeAppsButton()->sizeHint().width() + p->rearrangeWidgetsButton()->sizeHint().width() +
                     p->getMoreButton()->sizeHint().width() + 25;
  p->listView()->layout()->activate();  // its geometry, which a loaded computer may not have set yet
  const int margins = p->width() - p->listView()->layout()->contentsRect().width();
  const int line = p->rearrangeWidgetsButton()->sizeHint().height();
  struct Case {
    int width;
    bool appsShown;
    int lines;
  };
  for (const Case& c : {Case{needed + margins, true, 1}, Case{needed + margins - 1, true, 2},
                        Case{needed + margins + 200, true, 1}, Case{needed + margins - 1, false, 1}}) {
    SCOPED_TRACE(c.width);
    p->rearrangeAppsButton()->setVisible(c.appsShown);
    p->resize(c.width, 640);
    QApplication::processEvents();
    p->fitRearrangeLinks();
    EXPECT_EQ(p->linksFitOnOneLine(), c.width >= needed + margins);
    EXPECT_EQ(p->rearrangeLinkLines(), c.lines);
    EXPECT_EQ(p->rearrangeLinksView()->height(), c.lines * line);
    EXPECT_EQ(p->buttonSeparator()->isVisibleTo(p.get()), c.appsShown && c.lines == 1);
    QApplication::processEvents();
    const QRect apps = p->rearrangeAppsButton()->geometry();
    const QRect widgets = p->rearrangeWidgetsButton()->geometry();
    if (!c.appsShown) EXPECT_EQ(widgets.left(), 0) << "in the apps link's place";
    else if (c.lines == 2) EXPECT_GE(widgets.top(), apps.bottom()) << "under the apps link";
    else EXPECT_GT(widgets.left(), apps.right()) << "beside the apps link";
  }
}

// ---- Actions

TEST_F(ManageAppsTest, EachActionAsksTheServiceForItsOperations) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  selectCategory(*p, "All");

  // A favourite in the watch-app category: only the favourite goes, in one configuration write.
  selectCategory(*p, "ZantrioWatchApps");
  tokens.clear();
  clickAction(row(*p, "A1"));
  ASSERT_EQ(tokens.size(), 1);
  EXPECT_EQ(tokens.at(0).first, "startWriteAppSettings:");
  EXPECT_TRUE(p->modelForRow(row(*p, "A1"))->isInstalled());
  EXPECT_FALSE(p->rearrangeAppsButton()->isEnabled());
  complete(tokens.at(0).second);
  EXPECT_TRUE(row(*p, "A1")->isInstalled());
  EXPECT_FALSE(row(*p, "A1")->isFavorite());
  EXPECT_TRUE(p->operationRows().isEmpty());
  EXPECT_TRUE(p->rearrangeAppsButton()->isEnabled());

  // Elsewhere the same row removes the app: the deletion with the configuration, and its
  // settings file.
  selectCategory(*p, "All");
  tokens.clear();
  clickAction(row(*p, "A1"));
  ASSERT_EQ(tokens.size(), 2);
  EXPECT_EQ(tokens.at(0).first, "startDeleteStoreApp:writeSettingsRequest:");
  EXPECT_EQ(tokens.at(1).first, "startDeleteFile:forDevice:");
  EXPECT_EQ(p->operationRows().size(), 2);
  EXPECT_FALSE(p->orderedAppIds().contains("A1"));
  EXPECT_EQ(firstString(fake, "startDeleteFile:forDevice:"), "Dodoze/Apps/Settings/TRAIL.SET");

  // A built-in app without a file is written disabled, and enabled again with one write.
  tokens.clear();
  clickAction(row(*p, "B1"));
  ASSERT_EQ(tokens.size(), 1);
  EXPECT_EQ(tokens.at(0).first, "startWriteAppSettings:");
  complete(tokens.at(0).second);
  EXPECT_FALSE(row(*p, "B1")->isInstalled());
  ASSERT_TRUE(waitUntil([&] { return row(*p, "B1")->actionButton()->isEnabled(); }));
  tokens.clear();
  clickAction(row(*p, "B1"));
  ASSERT_EQ(tokens.size(), 1);
  EXPECT_EQ(tokens.at(0).first, "startWriteAppSettings:");

  // No token: the row fails at once.
  noTokens = true;
  clickAction(row(*p, "A2"));
  EXPECT_EQ(row(*p, "A2")->statusField()->text(), "Failed");
  EXPECT_TRUE(row(*p, "A2")->isInstalled());
}

TEST_F(ManageAppsTest, TheConfigurationWrittenIsTheWholeListInTheDevicesOrder) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  ClientAppModelPtr tide = p->modelForRow(row(*p, "A2"));
  tide->setIsInstalled(false);  // removed by the user
  p->modelForRow(row(*p, "B1"))->setIsInstalled(false);
  const WriteAppSettingsRequest request = p->buildWriteSettingsRequest();
  EXPECT_EQ(request.unitId(), kUnit);
  QStringList written;
  for (const QVariant& app : OrderedApp::toVariants(request.orderedApps())) {
    if (app.canConvert<StoreApp>()) written << "store " + app.value<StoreApp>().appId();
    else {
      const auto builtIn = app.value<ZantrioApp>();
      written << QStringLiteral("built-in %1%2 #%3")
                     .arg(builtIn.appId(), builtIn.isDisabled() ? " off" : "")
                     .arg(builtIn.nativeAppId());
    }
  }
  // X1 is on the device as a widget only (the store lists it as an app): the widget stays.
  EXPECT_EQ(written, (QStringList{"built-in B1 off #11", "store A1", "built-in B2 off #12", "built-in B3 off #13",
                                  "store S1", "store X1"}));
}

TEST_F(ManageAppsTest, TheFitCheck) {
  struct Case {
    const char* what;
    quint32 maxApps;
    quint64 size;
    const char* alert;  // none: it fits
  };
  // 100 MB for apps (106 MB free with the two store apps counted free); in use: the two store
  // apps of 3 MB and the widget the store gives 2 MB.
  const quint64 free = 100 * kMB - 8 * kMB;
  for (const Case& c :
       {Case{"the limit reached", 5, 1, "AppLimitReached"}, Case{"exactly the free space", 16, free, nullptr},
        Case{"one byte more", 16, free + 1, "StorageLimitReached"}}) {
    SCOPED_TRACE(c.what);
    device = watch(false, true, c.maxApps);
    tokens.clear();
    auto p = page();
    load(*p, sampleRead(), sampleStore());
    const qsizetype before = dialogs.alerts().size();
    // Four store apps installed (A1, A2, S1, X1); one installing makes five.
    p->modelForRow(row(*p, "N1"))->setIsInstalling(c.maxApps == 5);
    const AppItem app = AppItem::initWithAppId("Z9", "Big", kZantrioAppTypeApplication, c.size);
    EXPECT_EQ(p->checkIfAppFits(app), c.alert == nullptr);
    if (c.alert) {
      ASSERT_EQ(dialogs.alerts().size(), before + 1);
      EXPECT_EQ(dialogs.alerts().last().messageKey, c.alert);
    } else {
      EXPECT_EQ(dialogs.alerts().size(), before);
    }
  }
}

TEST_F(ManageAppsTest, AnInstallPostsToTheStoreThenDownloads) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  selectCategory(*p, "All");
  StoreItemViewController* ridge = row(*p, "N1");
  clickAction(ridge);
  ASSERT_TRUE(waitUntil([&] { return tokenOf("startSyncDownloadForAppID").has_value(); }));
  bool posted = false;
  for (const auto& request : received()) posted |= request.path.contains("installApps");
  EXPECT_TRUE(posted);
  EXPECT_TRUE(p->modelForRow(ridge)->isInstalling());
  complete(*tokenOf("startSyncDownloadForAppID"), kPhaseSucceeded,
           ProgressInfo{.response = QStringLiteral("RIDGE.PRG")});
  EXPECT_TRUE(ridge->isInstalled());
  const ClientAppModelPtr model = p->modelForRow(ridge);
  EXPECT_FALSE(model->isInstalling());
  ASSERT_TRUE(model->zantrioApp());
  EXPECT_EQ(ClientAppModel::common(*model->zantrioApp()).fileName(), "RIDGE.PRG");
  EXPECT_EQ(p->orderedAppIds().last(), "N1");
}

// An install cut by the device that left is told, never dropped without a word: the page cancels
// the download waiting for the device, and its end says the app was not sent; so does an install
// that ends failed after the device came back and the list was read again (its row gone with it).
TEST_F(ManageAppsTest, AnInstallCutByTheDeviceThatLeftIsTold) {
  for (const bool listReadAgain : {false, true}) {
    SCOPED_TRACE(listReadAgain ? "the device came back first" : "the device still away");
    tokens.clear();
    auto p = page();
    ASSERT_NO_FATAL_FAILURE(installRidge(*p));
    StoreItemViewController* ridge = row(*p, "N1");
    const QString name = ridge->displayName();
    const OperationToken install = *tokenOf("startSyncDownloadForAppID");
    const qsizetype alerts = dialogs.alerts().size();
    if (!listReadAgain) {
      // Waiting for the device that left: cancelled by the page, and told.
      complete(install, kPhaseCopying, {}, kBarrierDeviceNotMounted);
      EXPECT_GE(fake.count("cancelOperation:forDevice:"), 1);
      complete(install, kPhaseCanceled);
    } else {
      script("GET", kDownloads, 200, json(sampleStore()));
      fake.fire([](IPCClientListener& l) { l.deviceConnected(*ManageAppsTest::watch()); });
      complete(*lastTokenOf("startReadAppSettings"), kPhaseSucceeded, ProgressInfo{.response = sampleRead()});
      ASSERT_TRUE(waitUntil([&] { return !p->isLoading(); }));
      complete(install, kPhaseFailed,
               ProgressInfo{.error = Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                                            QStringLiteral("The device was disconnected."))});
    }
    ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() > alerts; }));
    EXPECT_EQ(dialogs.alerts().last().messageKey, "AppInstallFailedTitle");
    // Named with the watch, with the reason: the device left.
    EXPECT_EQ(dialogs.alerts().last().informativeText,
              fillPlaceholders(text("AppInstallDeviceLeftBody"), {name, ManageAppsTest::watch()->model()}));
  }
}

// An install that went with the service ends on its row, failed, with the page's actions offered
// again; what came of it is told from the new service's read of the watch: an app the watch does
// not have is told with the service's words, one it has (its sync brought it) is shown on it.
TEST_F(ManageAppsTest, AnInstallThatWentWithTheServiceIsToldFromTheNewServicesRead) {
  for (const bool onTheWatch : {false, true}) {
    SCOPED_TRACE(onTheWatch ? "the new service's read has the app" : "the app is not on the watch");
    tokens.clear();
    auto p = page();
    ASSERT_NO_FATAL_FAILURE(installRidge(*p));
    StoreItemViewController* ridge = row(*p, "N1");
    const QString name = ridge->displayName();
    const qsizetype alerts = dialogs.alerts().size();

    fake.fire([](IPCClientListener& l) { l.serviceConnectionLost(); });
    EXPECT_TRUE(p->operationRows().isEmpty());
    EXPECT_TRUE(ridge->actionButton()->isEnabled()) << "the row waits for what the new service does not know";
    EXPECT_FALSE(ridge->isInstalled());
    EXPECT_EQ(ridge->statusField()->text(), "Failed");
    EXPECT_TRUE(p->rearrangeAppsButton()->isEnabled()) << "the page's actions wait for the lost install";
    ostrel::test::runQueuedWork();
    EXPECT_EQ(dialogs.alerts().size(), alerts) << "told before the new service read the watch";

    ReadAppSettingsResponse read = sampleRead();
    if (onTheWatch) {
      QList<StoreApp> apps = read.storeApps();
      apps << StoreApp("N1", "Ridge Finder", kZantrioAppTypeApplication, "RIDGE.PRG", 1, 5 * kMB, false);
      QStringList order = read.orderedAppIds();
      order << "N1";
      read =
          ReadAppSettingsResponse(apps, read.preloadedApps(), order, read.deviceFreeSpace(), read.supportsFavorites());
    }
    script("GET", kDownloads, 200, json(sampleStore()));
    fake.fire([](IPCClientListener& l) { l.deviceConnected(*ManageAppsTest::watch()); });
    complete(*lastTokenOf("startReadAppSettings"), kPhaseSucceeded, ProgressInfo{.response = read});
    fake.fire([](IPCClientListener& l) { l.serviceConnectionRestored(); });
    ASSERT_TRUE(waitUntil([&] { return !p->isLoading(); }));
    ostrel::test::runQueuedWork();
    ASSERT_NE(row(*p, "N1"), nullptr);
    EXPECT_EQ(row(*p, "N1")->isInstalled(), onTheWatch);
    if (onTheWatch) {
      EXPECT_EQ(dialogs.alerts().size(), alerts) << "an app on the watch is told as not sent";
      continue;
    }
    ASSERT_EQ(dialogs.alerts().size(), alerts + 1);
    EXPECT_EQ(dialogs.alerts().last().messageKey, "AppInstallFailedTitle");
    EXPECT_EQ(dialogs.alerts().last().informativeText,
              fillPlaceholders(text("AppInstallEndedWithServiceBody"), {name, ManageAppsTest::watch()->model()}));
  }
}

// A sync of the watch that copied files to it may have brought the apps the store queued for it:
// the page reads the watch again once it has ended; a sync that copied nothing changes nothing.
TEST_F(ManageAppsTest, ASyncThatCopiedToTheWatchHasItsAppsReadAgain) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  const auto reads = [&] { return fake.count("startReadAppSettings:"); };
  const int before = reads();
  const OperationToken quiet(QStringLiteral("SyncDownload-quiet"), kOperationTypeSyncDownload);
  complete(quiet, kPhasePreparing);
  complete(quiet, kPhaseSucceeded);
  EXPECT_EQ(reads(), before);
  const OperationToken copying(QStringLiteral("SyncDownload-copying"), kOperationTypeSyncDownload);
  complete(copying, kPhaseDownloading);
  complete(copying, kPhaseCopying);
  EXPECT_EQ(reads(), before);
  complete(copying, kPhaseSucceeded);
  EXPECT_EQ(reads(), before + 1);
  EXPECT_TRUE(p->isLoading());
}

TEST_F(ManageAppsTest, RefusedPermissionsPostNothing) {
  auto p = page();
  QJsonObject pace = storeApp("P1", "Pace Coach", "application", kMB);
  pace.insert("permissions", QJsonArray{"Positioning", "Sensor"});
  pace.insert("permissionsChanged", true);
  load(*p, ReadAppSettingsResponse({}, {}, {}, 50 * kMB, false), {pace});
  selectCategory(*p, "All");
  dialogs.answerModals({0});
  StoreItemViewController* coach = row(*p, "P1");
  clickAction(coach);
  ASSERT_EQ(dialogs.modalNames().size(), 1);
  EXPECT_TRUE(coach->actionButton()->isEnabled());
  EXPECT_TRUE(p->rearrangeAppsButton()->isEnabled()) << "the refused install still holds the page's actions";
  EXPECT_FALSE(p->modelForRow(coach)->isInstalling());
  ostrel::test::runQueuedWork();
  for (const auto& request : received()) EXPECT_FALSE(request.path.contains("installApps"));
  EXPECT_FALSE(tokenOf("startSyncDownloadForAppID").has_value());
}

TEST_F(ManageAppsTest, DeletingFromTheStoreListNeedsAStatus200) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  selectCategory(*p, "All");
  script("POST", "/ostrel/appstore/rest/apps/removeInstalledApps", 200,
         json({QJsonObject{{"status", 404}, {"appId", "N1"}}}));
  StoreItemViewController* ridge = row(*p, "N1");
  ridge->deleteFromListClicked();
  ASSERT_TRUE(waitUntil([&] { return ridge->statusField()->text() == "Failed"; }));
  script("POST", "/ostrel/appstore/rest/apps/removeInstalledApps", 200,
         json({QJsonObject{{"status", 404}, {"appId", "N1"}}, QJsonObject{{"status", 200}, {"appId", "N1"}}}));
  ridge->deleteFromListClicked();
  ASSERT_TRUE(waitUntil([&] { return row(*p, "N1") == nullptr; }));
  EXPECT_FALSE(table(*p).contains("Ridge Finder"));
}

TEST_F(ManageAppsTest, ASideloadedAppsRowGoesWhenItsDeletionSucceeds) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  selectCategory(*p, "All");
  tokens.clear();
  clickAction(row(*p, "S1"));
  ASSERT_TRUE(tokenOf("startDeleteStoreApp"));
  complete(*tokenOf("startDeleteStoreApp"), kPhasePreparing, {}, kBarrierDeviceNotMounted);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  complete(*tokenOf("startDeleteStoreApp"));
  EXPECT_EQ(row(*p, "S1"), nullptr);
}

TEST_F(ManageAppsTest, ADeviceThatDoesNotComeBackLeavesThePage) {
  auto p = page();
  load(*p, sampleRead(), sampleStore());
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  fake.fire([](IPCClientListener& l) { l.deviceDisconnected(*ManageAppsTest::watch()); });
  EXPECT_FALSE(left);
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  fake.fire([](IPCClientListener& l) { l.deviceDisconnected(*ManageAppsTest::watch()); });
  ConnectDeviceWindowController::setModalOverride(nullptr);
  EXPECT_TRUE(left);
}

// ---- The storage view

TEST_F(ManageAppsTest, StorageTotalsCountsAndCircles) {
  StorageViewController view(device);
  view.resize(600, 160);
  view.show();
  const auto model = [](const QString& id, qint32 type, quint64 size, bool installed, bool builtIn = false) {
    auto m =
        builtIn
            ? std::make_shared<ClientAppModel>(ClientAppModel::DeviceApp(ZantrioApp(id, id, "", type, false, 1, false)))
            : std::make_shared<ClientAppModel>(AppItem::initWithAppId(id, id, type, size));
    if (builtIn) m->setAppItem(AppItem::initWithAppId(id, id, type, size));
    m->setIsInstalled(installed);
    return m;
  };
  view.updateItems(
      {model("F", kZantrioAppTypeWatchFace, 2 * kMB, true), model("A", kZantrioAppTypeApplication, kMB, true),
       model("U", kZantrioAppTypeUnknown, kMB, true), model("B", kZantrioAppTypeWidget, 9 * kMB, true, true),
       model("N", kZantrioAppTypeDataField, 4 * kMB, false)},
      500 * kMB);
  EXPECT_EQ(view.totalSize(), 100 * kMB) << "the apps space when less than the free space";
  EXPECT_EQ(view.installedCount(), 3) << "the type-0 app counts, the built-in one does not";
  EXPECT_EQ(view.usedSize(), 4 * kMB);
  EXPECT_EQ(view.dataFieldSpaceField()->text(), "0.00 Kilobyte");
  EXPECT_EQ(view.appIndicator()->totalItems(), 16);
  EXPECT_EQ(view.appIndicator()->numWatches(), 1);
  EXPECT_EQ(view.appIndicator()->numApps(), 1);
  EXPECT_EQ(view.appIndicator()->numWidgets(), 0);
  const QRectF firstWatch = view.appIndicator()->watchesPath().boundingRect();
  EXPECT_LT(firstWatch.center().x(), view.appIndicator()->width() / 2.0);
  EXPECT_EQ(view.appSpaceMeter()->widths().size(), 5);

  view.appIndicator()->setLayoutDirection(Qt::RightToLeft);
  view.appIndicator()->updateValues();
  EXPECT_GT(view.appIndicator()->watchesPath().boundingRect().center().x(), view.appIndicator()->width() / 2.0);

  // Less free than the apps space, more in use than free: nothing free, no wrap-around.
  view.updateItems({model("A", kZantrioAppTypeApplication, 30 * kMB, true)}, 10 * kMB);
  EXPECT_EQ(view.totalSize(), 10 * kMB);
  EXPECT_EQ(view.freeSpaceField()->text(), "0.00 Kilobyte");

  // A device that takes no apps draws no circles.
  ClientDevice::Fields none;
  none.unitID = kUnit;
  StorageViewController empty(std::make_shared<const ClientDevice>(none));
  empty.resize(400, 120);
  empty.updateItems({model("A", kZantrioAppTypeApplication, kMB, true)}, kMB);
  EXPECT_TRUE(empty.appIndicator()->emptyCirclesPath().isEmpty());
  EXPECT_TRUE(empty.appIndicator()->appsPath().isEmpty());
}

// ---- The rearrange window

class RearrangeTest : public ManageAppsTest {
 protected:
  std::unique_ptr<RearrangeAppsWindowController> window(qint32 type, bool favourites) {
    items.clear();
    const struct {
      const char* id;
      qint32 type;
      bool installed;
      bool favourite;
    } apps[] = {{"A1", 2, true, true},   {"A2", 2, true, false}, {"A3", 2, true, false},
                {"A4", 2, false, false}, {"W1", 3, true, false}, {"W2", 3, true, false}};
    for (const auto& a : apps) {
      if (a.type != type) continue;
      auto model = std::make_shared<ClientAppModel>(
          ClientAppModel::DeviceApp(StoreApp(a.id, a.id, a.type, QString(a.id) + ".PRG", 1, kMB, a.favourite)));
      model->setAppItem(AppItem::initWithAppId(a.id, QStringLiteral("App ") + a.id, a.type, kMB));
      model->setIsInstalled(a.installed);
      items.insert(a.id, model);
    }
    return std::make_unique<RearrangeAppsWindowController>(
        items, fake, type, QStringList{"B1", "A1", "W1", "A2", "A3", "A4", "W2"}, device, favourites);
  }
  static QStringList ids(const QList<RearrangeAppsItemViewController*>& rows) {
    QStringList out;
    for (const auto* r : rows) out << r->appId();
    return out;
  }
  QHash<QString, ClientAppModelPtr> items;
};

TEST_F(RearrangeTest, DropsLandBetweenRowsOnly) {
  auto w = window(kZantrioAppTypeApplication, true);
  EXPECT_EQ(ids(w->favorites()), QStringList{"A1"});
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A2", "A3"})) << "A4 is not installed";
  EXPECT_EQ(RearrangeAppsWindowController::validateDrop(RearrangeAppsTable::kDropAbove), 16);
  EXPECT_EQ(RearrangeAppsWindowController::validateDrop(RearrangeAppsTable::kDropOn), 0);
  RearrangeAppsTable* others = w->installedTable();
  RearrangeAppsTable* favourites = w->favoritesTable();

  std::unique_ptr<QMimeData> data(w->beginDrag(others, 0));
  EXPECT_EQ(data->text(), "A2");
  EXPECT_TRUE(data->hasFormat(kAppItemMimeType));
  EXPECT_FALSE(w->acceptDrop(others, 0)) << "its own place";
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A2", "A3"}));
  delete w->beginDrag(others, 0);
  EXPECT_TRUE(w->acceptDrop(others, 2));  // between the next two rows: one place lower
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A3", "A2"}));
  delete w->beginDrag(others, 0);
  EXPECT_TRUE(w->acceptDrop(favourites, 9));  // beyond the last row: appended
  EXPECT_EQ(ids(w->favorites()), (QStringList{"A1", "A3"}));
  delete w->beginDrag(favourites, 0);
  EXPECT_TRUE(w->acceptDrop(others, 0));
  EXPECT_EQ(ids(w->favorites()), QStringList{"A3"});
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A1", "A2"}));
  EXPECT_FALSE(w->emptyInstalledLabel()->isVisibleTo(w.get()));
}

TEST_F(RearrangeTest, SavingWritesAppsFirstWidgetsLastAfterHalfASecond) {
  auto w = window(kZantrioAppTypeApplication, true);
  delete w->beginDrag(w->installedTable(), 1);
  w->acceptDrop(w->favoritesTable(), 0);  // A3 becomes the first favourite
  w->save();
  EXPECT_TRUE(w->savingView()->isVisibleTo(w.get()));
  EXPECT_EQ(fake.count("startWriteAppSettings:"), 0) << "not at once";
  ASSERT_TRUE(waitUntil([&] { return w->token().has_value(); }));
  EXPECT_EQ(w->orderedAppIds(), (QStringList{"A3", "A1", "A2", "B1", "W1", "A4", "W2"}));
  const auto request = writtenRequest(fake);
  QStringList written;
  for (const QVariant& app : OrderedApp::toVariants(request.orderedApps())) {
    const auto s = app.value<StoreApp>();
    written << s.appId() + (s.isFavorite() ? "*" : "");
  }
  EXPECT_EQ(written, (QStringList{"A3*", "A1*", "A2", "A4"}));
  EXPECT_FALSE(ClientAppModel::common(*items.value("A3")->zantrioApp()).isFavorite()) << "not before the write";
  int code = -1;
  QObject::connect(w.get(), &RearrangeAppsWindowController::closedWithCode, [&](int c) { code = c; });
  complete(*w->token(), kPhasePreparing, {}, kBarrierDeviceNotMounted);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  complete(*w->token(), kPhaseSucceeded);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(ClientAppModel::common(*items.value("A3")->zantrioApp()).isFavorite());
  EXPECT_FALSE(ClientAppModel::common(*items.value("A2")->zantrioApp()).isFavorite());

  // A failed write leaves the favourites as they were.
  auto failing = window(kZantrioAppTypeApplication, true);
  delete failing->beginDrag(failing->installedTable(), 0);
  failing->acceptDrop(failing->favoritesTable(), 0);
  failing->save();
  ASSERT_TRUE(waitUntil([&] { return failing->token().has_value(); }));
  complete(*failing->token(), kPhaseFailed);
  EXPECT_FALSE(ClientAppModel::common(*items.value("A2")->zantrioApp()).isFavorite());

  auto widgets = window(kZantrioAppTypeWidget, false);
  EXPECT_FALSE(widgets->favoritesView()->isVisibleTo(widgets.get()));
  delete widgets->beginDrag(widgets->installedTable(), 1);
  widgets->acceptDrop(widgets->installedTable(), 0);
  widgets->save();
  ASSERT_TRUE(waitUntil([&] { return widgets->token().has_value(); }));
  EXPECT_EQ(widgets->orderedAppIds(), (QStringList{"B1", "A1", "A2", "A3", "A4", "W2", "W1"}));
  QObject::connect(widgets.get(), &RearrangeAppsWindowController::closedWithCode, [&](int c) { code = c; });
  complete(*widgets->token(), kPhaseFailed);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dialogs.alerts().last().messageKey, "GenericErrorTitle");
}

TEST_F(RearrangeTest, CancelAndADisconnectCloseWithZero) {
  auto w = window(kZantrioAppTypeApplication, true);
  int code = -1;
  QObject::connect(w.get(), &RearrangeAppsWindowController::closedWithCode, [&](int c) { code = c; });
  fake.fire([](IPCClientListener& l) { l.deviceDisconnected(*ManageAppsTest::watch()); });
  EXPECT_EQ(code, 0);
}

// The whole rearranging by keys, as a user without a mouse does it: the window opens on the first
// row, Down goes to the next, Alt+Up and Alt+Down move the focused row (over the edge of its list
// into the other one), Tab reaches the buttons, Return saves and Escape cancels.
TEST_F(RearrangeTest, EverythingIsReachableByKeys) {
  auto w = window(kZantrioAppTypeApplication, true);
  EXPECT_EQ(w->windowTitle(), "RearrangeApplications");
  w->show();
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
  const auto focused = [] { return qobject_cast<RearrangeAppsItemViewController*>(QApplication::focusWidget()); };
  ASSERT_NE(focused(), nullptr);
  EXPECT_EQ(focused()->appId(), "A1");
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, modifiers);
  };

  key(Qt::Key_Down, Qt::AltModifier);  // A1 leaves the favourites, at the top of the others
  EXPECT_EQ(ids(w->favorites()), QStringList());
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A1", "A2", "A3"}));
  EXPECT_EQ(focused()->appId(), "A1");
  EXPECT_EQ(focused()->orderField()->text(), "1");
  key(Qt::Key_Down);
  EXPECT_EQ(focused()->appId(), "A2");
  key(Qt::Key_Down, Qt::ControlModifier);  // one place lower
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A1", "A3", "A2"}));
  key(Qt::Key_Down, Qt::AltModifier);  // the last place: it stays
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A1", "A3", "A2"}));
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  key(Qt::Key_Up, Qt::AltModifier);  // from the top of the others into the favourites
  EXPECT_EQ(ids(w->favorites()), QStringList{"A1"});
  EXPECT_EQ(ids(w->otherInstalled()), (QStringList{"A3", "A2"}));
  key(Qt::Key_Up, Qt::AltModifier);  // the top of the favourites: it stays
  EXPECT_EQ(ids(w->favorites()), QStringList{"A1"});

  // Tab goes down the rows, then to Cancel and Save.
  key(Qt::Key_Tab);
  EXPECT_EQ(focused()->appId(), "A3");
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->cancelButton());
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w->saveButton());
  EXPECT_TRUE(w->saveButton()->isDefault());

  // Return (from a row) saves; Escape cancels.
  w->favorites().first()->setFocus();
  key(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return w->token().has_value(); }));
  EXPECT_EQ(w->orderedAppIds().mid(0, 3), (QStringList{"A1", "A3", "A2"}));
  auto other = window(kZantrioAppTypeApplication, true);
  int code = -1;
  QObject::connect(other.get(), &RearrangeAppsWindowController::closedWithCode, [&](int c) { code = c; });
  other->show();
  QApplication::setActiveWindow(other.get());
  QTest::keyClick(other.get(), Qt::Key_Escape);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fake.count("startWriteAppSettings:"), 1);
}

// ---- The permissions alert

TEST_F(ManageAppsTest, ThePermissionsAlert) {
  EXPECT_EQ(AppPermissionsWindowController::permissionsBody("Trail Timer", {"sensor", "POSITIONING"}),
            "ZantrioPermissionBody\n\nZantrioPermissionSensor\nZantrioPermissionGPS\n");
  EXPECT_EQ(AppPermissionsWindowController::permissionsBody("Trail Timer", {"Telepathy"}), "ZantrioPermissionBody\n\n");
  EXPECT_EQ(AppPermissionsWindowController::permissionsBody("Trail Timer", {}), "ZantrioPermissionBody\n\n");
  const AppItem app = AppItem::initWithDictionary(
      QJsonObject{{"appId", "A1"}, {"name", "Trail Timer"}, {"permissions", QJsonArray{"Fit"}}});
  dialogs.answerModals({1, 0});
  QList<bool> allowed;
  QWidget asker;
  askPermissions(app, &asker, [&](bool yes) { allowed << yes; });
  askPermissions(app, &asker, [&](bool yes) { allowed << yes; });
  EXPECT_EQ(allowed, (QList<bool>{true, false}));
  AppPermissionsWindowController window("Trail Timer", {"Fit"});
  int code = -1;
  QObject::connect(&window, &QDialog::finished, [&](int c) { code = c; });
  window.dontAllowButton()->click();
  EXPECT_EQ(code, 0);
  // The rights are given by Allow alone: Return and Escape decline.
  EXPECT_TRUE(window.dontAllowButton()->isDefault());
  EXPECT_FALSE(window.allowButton()->isDefault());
  for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
    AppPermissionsWindowController asked("Trail Timer", {"Fit"});
    asked.show();
    int answer = -1;
    QObject::connect(&asked, &QDialog::finished, [&](int c) { answer = c; });
    QTest::keyClick(&asked, key);
    EXPECT_EQ(answer, 0) << (key == Qt::Key_Return ? "Return" : "Escape");
  }
}

// ---- For the reviewer

TEST_F(ManageAppsTest, Snapshots) {
  env.useShippedStrings();
  const QJsonArray store = sampleStore();
  const QColor colours[] = {QColor(0x1f, 0x8a, 0x70), QColor(0x33, 0x96, 0xcf), QColor(0xe0, 0x7a, 0x5f),
                            QColor(0x81, 0xb2, 0x9a)};
  int i = 0;
  for (const QJsonValue& app : store) {
    const QString id = app.toObject().value("appId").toString();
    script("GET", "/files/web/zantrio/icons/" + id + ".png", 200, iconPng(colours[i % 4], i % 3));
    ++i;
  }
  auto p = page();
  load(*p, sampleRead(), store);
  selectCategory(*p, "All");
  EXPECT_TRUE(ostrel::uitest::picturesLoaded(p.get()));
  p->toggleStorageView();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p.get(), "watch-apps-Forelan955").isEmpty());

  QHash<QString, ClientAppModelPtr> apps;
  for (const ClientAppModelPtr& model : p->models()) {
    const auto item = model->appItem();
    if (item && item->appType() == kZantrioAppTypeApplication) apps.insert(model->appId(), model);
  }
  RearrangeAppsWindowController rearrange(apps, fake, kZantrioAppTypeApplication,
                                          p->orderedAppIds() + QStringList{"X1"}, device, true);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&rearrange, "watch-apps-rearrange-Forelan955").isEmpty());
  AppPermissionsWindowController permissions("Trail Timer", {"Positioning", "Sensor", "Fit"});
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&permissions, "watch-apps-permissions-Forelan955").isEmpty());
}

}  // namespace

// Once installed, an app takes the room of the file the device got: its row and the storage
// figures say the same size, the store's listed size only where the install told none.
TEST_F(ManageAppsTest, AnInstalledAppsRowAndTheGaugeCountTheFileOnTheDevice) {
  env.useStrings({{"CapacityUsedOf", "Capacity: %@ of %@ used"}});
  struct Case {
    const char* what;
    std::optional<quint64> reported;
    quint64 shown;
  };
  for (const Case& c : {Case{"the size of the file the device got", 25, 25},
                        Case{"no size told: the store's", std::nullopt, 5 * kMB}}) {
    SCOPED_TRACE(c.what);
    tokens.clear();
    auto p = page();
    load(*p,
         ReadAppSettingsResponse({StoreApp("A1", "Trail Timer", kZantrioAppTypeApplication, "TRAIL.PRG", 7, 18, true)},
                                 {}, {"A1"}, 100 * kMB, true),
         sampleStore());
    selectCategory(*p, "All");
    StoreItemViewController* ridge = row(*p, "N1");
    clickAction(ridge);
    ASSERT_TRUE(waitUntil([&] { return tokenOf("startSyncDownloadForAppID").has_value(); }));
    ProgressInfo info{.response = QStringLiteral("RIDGE.PRG")};
    info.appFileSize = c.reported;
    complete(*tokenOf("startSyncDownloadForAppID"), kPhaseSucceeded, info);
    ASSERT_TRUE(ridge->isInstalled());
    EXPECT_EQ(ridge->sizeField()->text(), UpdateUtilities::getFriendlyUpdateSize(c.shown));
    EXPECT_EQ(p->storageViewController()->usedSize(), 18 + c.shown);
    EXPECT_EQ(p->storageButton()->text(),
              "Capacity: " + StorageViewController::getSizeString(18 + c.shown) + " of " +
                  StorageViewController::getSizeString(p->storageViewController()->totalSize()) + " used");
  }
}
