// The music page's apps tab over the fake service and the simulator's store, for the music watch
// "Rita's Forelan": which apps get a row and in which order, the empty state, the read's and
// the store's failures (the sign-in asked for again), reconnections and foreign progress, the
// row actions and what each asks the service, the configuration written (the device's whole
// list with only the music app changed), the fit check over every app, the store removal's
// statuses, the settings behind the connect window, and the tab inside the music page. Drawn for
// the reviewer.

#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "client/UI/MusicManagement/MusicManagementPages.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/ClientAppModel.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/StorageViewController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/WatchAppTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/MusicSamples.h"
#include "client/tests/support/OperationPageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = sample_device::kMusicUnitId;
constexpr quint64 kMB = 1024 * 1024;
const char kDownloads[] = "/ostrel/appstore/rest/apps/downloads";
const char kRemove[] = "/ostrel/appstore/rest/apps/removeInstalledApps";

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

using music_samples::appsRead;
using music_samples::appsStore;
using music_samples::storeApp;

QStringList described(const QVariantList& apps) {
  QStringList out;
  for (const QVariant& app : apps) {
    if (app.canConvert<StoreApp>()) {
      out << "store " + app.value<StoreApp>().appId();
    } else {
      const auto builtIn = app.value<ZantrioApp>();
      out << QStringLiteral("built-in %1%2").arg(builtIn.appId(), builtIn.isDisabled() ? " off" : "");
    }
  }
  return out;
}

class MusicAppsTest : public ostrel::uitest::OperationPageTest {
 protected:
  void SetUp() override {
    OperationPageTest::SetUp();
    signInDevice(kUnit);
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      return connected ? ConnectDeviceWindowController::kConnected : ConnectDeviceWindowController::kCancelled;
    });
    device = watch();
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride(nullptr);
    OperationPageTest::TearDown();
  }

  quint64 typeOf(const QByteArray& selector) const override { return ostrel::uitest::watchAppOperationType(selector); }

  // The music watch (room for apps in 20 MB) with `maxApps` apps at the most.
  static std::shared_ptr<const ClientDevice> watch(quint32 maxApps = 8) {
    ClientDevice::Fields f = ClientDevice::fieldsFrom(music_samples::device());
    f.maxInstallApps = maxApps;
    f.appsDiskSpace = 20 * kMB;
    const DataTypeContainer settings = watch_app_test::settingsLocation();
    f.nameToDataTypes.insert(settings.name(), settings);
    return std::make_shared<const ClientDevice>(f);
  }

  std::unique_ptr<MusicAppsViewController> tab() {
    auto made = std::make_unique<MusicAppsViewController>(device, fake, OAuthUtil::sharedInstance(), nullptr, nullptr);
    made->resize(760, 620);
    QObject::connect(made.get(), &MusicAppsViewController::leftPage, [this] { left = true; });
    QObject::connect(made.get(), &MusicAppsViewController::listShown, [this] { ++shown; });
    return made;
  }

  void complete(const OperationToken& token, qint32 phase = kPhaseSucceeded, const ProgressInfo& info = {},
                quint64 barriers = 0, quint32 unit = kUnit) {
    report(token, phase, info, barriers, unit);
  }

  void answerRead(const ReadAppSettingsResponse& read, int nth = 0) {
    ASSERT_TRUE(tokenOf("startReadAppSettings", nth));
    complete(*tokenOf("startReadAppSettings", nth), kPhaseSucceeded, ProgressInfo{.response = read});
  }

  // Shows the tab (its show starts the read) and answers the read and the store.
  void load(MusicAppsViewController& t, const ReadAppSettingsResponse& read, const QJsonArray& store) {
    script("GET", kDownloads, 200, json(store));
    const int before = shown;
    t.show();
    answerRead(read, readCount() - 1);
    ASSERT_TRUE(waitUntil([&] { return shown > before || left; }));
  }

  int readCount() const {
    int n = 0;
    for (const auto& entry : tokens) n += entry.first.startsWith("startReadAppSettings");
    return n;
  }

  int storeRequests(const char* path) const {
    int n = 0;
    for (const auto& request : received()) n += request.path.contains(QLatin1String(path));
    return n;
  }

  StoreItemViewController* row(MusicAppsViewController& t, const QString& appId) {
    for (StoreItemViewController* r : t.filteredRows()) {
      if (r->appItem() && r->appItem()->appId() == appId) return r;
    }
    return nullptr;
  }

  static QStringList table(const MusicAppsViewController& t) {
    QStringList out;
    for (int r = 0; r < t.numberOfRows(); ++r)
      out << static_cast<StoreItemViewController*>(t.viewForRow(r))->appItem()->appId();
    return out;
  }

  void clickAction(StoreItemViewController* r) {
    ASSERT_NE(r, nullptr);
    r->actionClicked();
    ASSERT_TRUE(waitUntil([&] { return !r->actionPending(); }));  // the row's half second
  }

  WriteAppSettingsRequest written(int nth) const {
    int seen = 0;
    for (const FakeIpcClient::Call& call : fake.calls()) {
      const bool write = call.selector == "startWriteAppSettings:";
      const bool deletion = call.selector == "startDeleteZantrioApp:writeSettingsRequest:" ||
                            call.selector == "startDeleteStoreApp:writeSettingsRequest:";
      if (!write && !deletion) continue;
      if (seen++ != nth) continue;
      Decoder decoder(call.arguments);
      if (deletion) decoder.decodeObject();
      return decoder.decodeObject().value<WriteAppSettingsRequest>();
    }
    ADD_FAILURE() << "no configuration written";
    return WriteAppSettingsRequest({}, 0);
  }

  int shown = 0;
  bool connected = true;
};

// ---- Loading

TEST_F(MusicAppsTest, OnlyMusicAppsGetRowsInTheTabsOrder) {
  auto t = tab();
  load(*t, appsRead(), appsStore());
  ASSERT_EQ(t->state(), MusicAppsViewController::State::Populated);
  EXPECT_EQ(t->containerView()->currentWidget(), t->populatedStateView());
  // Installed first: the built-in ones in the device's order, then by size; then the others.
  // The disabled built-in app counts as not installed here although its row (it has a file)
  // shows it installed.
  EXPECT_EQ(table(*t), (QStringList{"B1", "M2", "M1", "S1", "B2", "N1"}));
  EXPECT_EQ(t->deviceFreeSpace(), 61 * kMB) << "free space and every store app on the device";
  EXPECT_EQ(t->orderedAppIds(), (QStringList{"W1", "B2", "M1", "B3", "B1", "M2", "S1"}));
  // Every app of the device keeps a model (the configuration needs them), the store's other apps none.
  QStringList ids;
  for (const ClientAppModelPtr& model : t->models()) ids << model->appId();
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"B1", "B2", "B3", "M1", "M2", "N1", "S1", "W1"}));

  StoreItemViewController* builtIn = row(*t, "B1");
  EXPECT_EQ(builtIn->subtitleField()->text(), "ByFormat");
  EXPECT_EQ(builtIn->builtInField()->text(), "BuiltInFormat");
  EXPECT_TRUE(builtIn->isInstalled());
  EXPECT_FALSE(builtIn->sizeField()->isVisible());
  EXPECT_TRUE(row(*t, "B2")->isInstalled()) << "disabled, but with a file";
  StoreItemViewController* radio = row(*t, "M1");
  EXPECT_EQ(radio->appItem()->developerName(), "Harbour Audio");
  EXPECT_TRUE(radio->sizeField()->isVisible());
  StoreItemViewController* mixes = row(*t, "S1");
  EXPECT_EQ(mixes->subtitleField()->text(), "DevelopmentFormat");
  EXPECT_TRUE(t->modelForRow(mixes)->isSideloaded());
  EXPECT_FALSE(mixes->image().isNull()) << "the triangle";
  EXPECT_FALSE(row(*t, "N1")->isInstalled());
  for (int r = 0; r < t->numberOfRows(); ++r) EXPECT_GT(t->heightOfRow(r), 1.0);
  EXPECT_EQ(t->heightOfRow(t->numberOfRows()), 1.0);
  EXPECT_EQ(t->viewForRow(-1), nullptr);
  // The meter counts every app that did not come with the device.
  EXPECT_EQ(t->storageViewController()->installedCount(), 4);
  EXPECT_EQ(t->storageViewController()->deviceFreeSpace(), 61 * kMB);
}

// A row shows what the app takes on the device where the device gives a size, the store's size for
// an app not on the device (or one whose size the device does not give); the meter counts the same.
TEST_F(MusicAppsTest, ARowShowsTheSizeTheAppTakesOnTheDevice) {
  const ReadAppSettingsResponse read(
      {StoreApp("M1", "Riverside Radio", kZantrioAppTypeAudioContentProvider, "RADIO.PRG", 4, 27, false),
       StoreApp("M2", "Pocket Playlists", kZantrioAppTypeAudioContentProvider, "POCKET.PRG", 4, 0, false),
       StoreApp("S1", "Home Mixes", kZantrioAppTypeAudioContentProvider, "MIXES.PRG", 1, 9, false)},
      {}, {"M1", "M2", "S1"}, 50 * kMB, false);
  auto t = tab();
  load(*t, read, appsStore());
  const struct {
    const char* appId;
    quint64 bytes;
  } cases[] = {{"M1", 27}, {"M2", 5 * kMB}, {"S1", 9}, {"N1", kMB}};
  for (const auto& c : cases) {
    StoreItemViewController* r = row(*t, QLatin1String(c.appId));
    ASSERT_NE(r, nullptr) << c.appId;
    EXPECT_EQ(r->sizeField()->text(), UpdateUtilities::getFriendlyUpdateSize(c.bytes)) << c.appId;
  }
  EXPECT_EQ(t->storageViewController()->usedSize(), 5 * kMB + 36);
}

// The list and the store link keep the side margins of the storage figures above them, not the
// window's edges.
TEST_F(MusicAppsTest, TheListKeepsTheMarginsOfTheFiguresAboveIt) {
  auto t = tab();
  load(*t, appsRead(), appsStore());
  t->show();
  ASSERT_TRUE(waitUntil([&] { return t->tableView()->isVisible(); }));
  QApplication::processEvents();
  const auto left = [&](const QWidget* w) { return w->mapTo(t.get(), QPoint(0, 0)).x(); };
  const auto right = [&](const QWidget* w) { return t->width() - (left(w) + w->width()); };
  const int margin = t->storageViewController()->layout()->contentsMargins().left();
  ASSERT_GT(margin, 0);
  EXPECT_EQ(left(t->tableView()), margin);
  EXPECT_EQ(right(t->tableView()), margin);
  EXPECT_EQ(right(t->populatedStateLinkButton()), margin);
}

// The client serves callbacks while a call waits for its reply: a read that ends before its
// token is back still loads the tab.
TEST_F(MusicAppsTest, AReadThatEndsBeforeItsTokenIsBackStillLoads) {
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    if (!call.selector.startsWith("start")) return;
    const OperationToken token(QStringLiteral("op%1").arg(++issued), typeOf(call.selector));
    tokens.append({call.selector, token});
    if (call.selector.startsWith("startReadAppSettings"))
      complete(token, kPhaseSucceeded, ProgressInfo{.response = appsRead()});
    fake.replyOptional(call.selector, std::optional(token));
  });
  script("GET", kDownloads, 200, json(appsStore()));
  auto t = tab();
  t->show();
  ASSERT_TRUE(waitUntil([&] { return shown > 0 || left; }));
  EXPECT_FALSE(left);
  EXPECT_EQ(t->state(), MusicAppsViewController::State::Populated);
  EXPECT_EQ(table(*t), (QStringList{"B1", "M2", "M1", "S1", "B2", "N1"}));
}

TEST_F(MusicAppsTest, AWatchWithoutMusicAppsShowsTheEmptyState) {
  env.useShippedStrings();
  auto t = tab();
  load(*t,
       ReadAppSettingsResponse({StoreApp("W1", "Trail Timer", kZantrioAppTypeApplication, "TRAIL.PRG", 7, kMB, false)},
                               {ZantrioApp("B3", "Compass", "", kZantrioAppTypeWidget, false, 11, false)}, {"W1", "B3"},
                               50 * kMB, false),
       {storeApp("W1", "Trail Timer", "watch-app", kMB, "Northwind Labs")});
  ASSERT_EQ(t->state(), MusicAppsViewController::State::Empty);
  EXPECT_EQ(t->containerView()->currentWidget(), t->emptyStateView());
  EXPECT_TRUE(t->emptyStateMessageTop()->text().contains(sample_device::kMusicModel));
  EXPECT_FALSE(t->emptyStateMessageBottom()->text().isEmpty());
  EXPECT_EQ(t->numberOfRows(), 0);
  EXPECT_EQ(t->emptyStateLinkButton()->text(), localizedString(QStringLiteral("GetMusicApps")));
  EXPECT_EQ(t->populatedStateLinkButton()->text(), localizedString(QStringLiteral("ZantrioStore")));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(t.get(), "music-apps-empty-RitasForelan").isEmpty());
  EXPECT_EQ(t->storeURL().query(), QStringLiteral("sku=%1&unitId=%2").arg(sample_device::kMusicPartNumber).arg(kUnit));
}

TEST_F(MusicAppsTest, APartNumberCannotAddKeysToTheStoreLink) {
  ClientDevice::Fields f = ClientDevice::fieldsFrom(*device);
  f.softwarePartNumber = QStringLiteral("006-B2698-00&unitId=1#top");
  device = std::make_shared<const ClientDevice>(f);
  auto t = tab();
  const QUrlQuery query(t->storeURL());
  EXPECT_EQ(query.queryItems().size(), 2) << t->storeURL().toString().toStdString();
  EXPECT_EQ(query.queryItemValue(QStringLiteral("sku"), QUrl::FullyDecoded), f.softwarePartNumber);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("unitId")), QString::number(kUnit));
  EXPECT_TRUE(t->storeURL().fragment().isEmpty());
}

TEST_F(MusicAppsTest, AFailedReadStopsTheLoadAndLaterReadsAreIgnored) {
  auto t = tab();
  t->show();
  complete(*tokenOf("startReadAppSettings"), kPhaseFailed);
  EXPECT_TRUE(left);
  EXPECT_TRUE(t->loadingCanceled());
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"GenericErrorTitle"});
  // The device comes back: its read is answered but the tab stays as it is.
  fake.fire([this](IPCClientListener& l) { l.deviceConnected(*device); });
  answerRead(appsRead(), 1);
  ostrel::test::runQueuedWork();
  EXPECT_EQ(storeRequests(kDownloads), 0) << "no store query after a failed read";
  EXPECT_EQ(t->state(), MusicAppsViewController::State::Loading);
}

TEST_F(MusicAppsTest, StoreFailuresLeaveThePageAfterTheirAlert) {
  struct Case {
    const char* what;
    int status;
    const char* alert;
  };
  for (const Case& c : {Case{"the clock", 215, "IncorrectTimeTitle"}, Case{"the store", 500, "ServerError"}}) {
    SCOPED_TRACE(c.what);
    left = false;
    tokens.clear();
    const qsizetype alerts = dialogs.alerts().size();
    auto t = tab();
    script("GET", kDownloads, c.status, c.status == 215 ? QByteArray() : QByteArray("{}"));
    t->show();
    answerRead(appsRead());
    ASSERT_TRUE(waitUntil([&] { return left; }));
    ASSERT_EQ(dialogs.alerts().size(), alerts + 1);
    EXPECT_EQ(dialogs.alerts().last().messageKey, c.alert);
  }
}

TEST_F(MusicAppsTest, WithoutASignInTheStoreListIsAskedForAgainOnceSignedIn) {
  int sheets = 0;
  ostrel::uitest::standInWindow(QString::fromLatin1(kKinexaSignInWindow),
                                [](QWidget* parent, const QVariantMap&) { return new QDialog(parent); });
  dialogs.setOnSheet([&sheets](QDialog* sheet) {
    ++sheets;
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(1); });
  });
  auto t = tab();
  script("GET", kDownloads, 401, QByteArray("{}"));
  script("GET", kDownloads, 200, json(appsStore()));
  t->show();
  answerRead(appsRead());
  ASSERT_TRUE(waitUntil([&] { return t->state() == MusicAppsViewController::State::Populated; }));
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"UnauthorizedTitle"});
  EXPECT_EQ(storeRequests(kDownloads), 2);
  EXPECT_FALSE(left);
}

TEST_F(MusicAppsTest, ForeignProgressAndUnmountedReadsAndReconnections) {
  auto t = tab();
  load(*t, appsRead(), appsStore());
  const QStringList before = table(*t);
  // Another device's progress, and a token no row started, change nothing.
  clickAction(row(*t, "B1"));
  const OperationToken write = *tokenOf("startWriteAppSettings");
  complete(write, kPhaseFailed, {}, 0, kUnit + 1);
  EXPECT_EQ(t->operationRows().size(), 1);
  complete(OperationToken(QStringLiteral("stranger"), kOperationTypeWriteAppSettings));
  EXPECT_EQ(t->operationRows().size(), 1);
  EXPECT_EQ(table(*t), before);

  // The device comes back: the loading view without its spinner, a new read, a new list.
  fake.fire([this](IPCClientListener& l) { l.deviceConnected(*device); });
  EXPECT_EQ(t->state(), MusicAppsViewController::State::Loading);
  EXPECT_FALSE(t->loadingProgress()->isVisible());
  // A read that waits for the device to be mounted is cancelled.
  complete(*tokenOf("startReadAppSettings", 1), kPhasePreparing, {}, kBarrierDeviceNotMounted);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  script("GET", kDownloads, 200, json(appsStore()));
  answerRead(appsRead(), 1);
  ASSERT_TRUE(waitUntil([&] { return t->state() == MusicAppsViewController::State::Populated; }));
  EXPECT_EQ(table(*t), before);

  // Hidden, the tab hears nothing more.
  t->hide();
  fake.fire([this](IPCClientListener& l) { l.deviceConnected(*device); });
  EXPECT_EQ(readCount(), 2);
}

// ---- Row actions

TEST_F(MusicAppsTest, BuiltInAppsOnlyRewriteTheWholeConfiguration) {
  auto t = tab();
  load(*t, appsRead(), appsStore());
  // Off: the built-in music app without a file is written disabled, every other app as it is.
  clickAction(row(*t, "B1"));
  ASSERT_EQ(tokens.size(), 2);
  EXPECT_EQ(tokens.at(1).first, "startWriteAppSettings:");
  EXPECT_EQ(described(OrderedApp::toVariants(written(0).orderedApps())),
            (QStringList{"store W1", "built-in B2 off", "store M1", "built-in B3", "built-in B1 off", "store M2",
                         "store S1"}));
  EXPECT_EQ(written(0).unitId(), kUnit);
  complete(tokens.at(1).second);
  EXPECT_FALSE(row(*t, "B1")->isInstalled());
  EXPECT_TRUE(t->operationRows().isEmpty());
  // The favourite compass stays a favourite.
  const QVariantList apps = OrderedApp::toVariants(written(0).orderedApps());
  EXPECT_TRUE(apps.at(3).value<ZantrioApp>().isFavorite());

  // On: the disabled built-in app comes back with one write, and no store request.
  ASSERT_TRUE(waitUntil([&] { return row(*t, "B1")->actionButton()->isEnabled(); }));
  clickAction(row(*t, "B1"));
  ASSERT_EQ(tokens.size(), 3);
  EXPECT_EQ(tokens.at(2).first, "startWriteAppSettings:");
  EXPECT_EQ(described(OrderedApp::toVariants(written(1).orderedApps())).at(4), "built-in B1");
  EXPECT_EQ(storeRequests("installApps"), 0);
}

TEST_F(MusicAppsTest, RemovingAStoreAppDeletesItAndItsSettingsFile) {
  auto t = tab();
  load(*t, appsRead(), appsStore());
  clickAction(row(*t, "M1"));
  ASSERT_EQ(tokens.size(), 3);
  EXPECT_EQ(tokens.at(1).first, "startDeleteStoreApp:writeSettingsRequest:");
  EXPECT_EQ(tokens.at(2).first, "startDeleteFile:forDevice:");
  EXPECT_EQ(t->operationRows().size(), 2);
  EXPECT_FALSE(t->orderedAppIds().contains("M1"));
  EXPECT_EQ(described(OrderedApp::toVariants(written(0).orderedApps())),
            (QStringList{"store W1", "built-in B2 off", "built-in B3", "built-in B1", "store M2", "store S1"}));
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "startDeleteFile:forDevice:") continue;
    Decoder decoder(call.arguments);
    EXPECT_EQ(decoder.decodeString(), "Dodoze/Apps/Settings/RADIO.SET");
  }
  complete(tokens.at(1).second);
  complete(tokens.at(2).second);
  EXPECT_FALSE(row(*t, "M1")->isInstalled());
  EXPECT_FALSE(t->modelForRow(row(*t, "M1"))->isInstalled());

  // An app put on from a file goes with its row once its deletion succeeded.
  clickAction(row(*t, "S1"));
  const OperationToken deletion = *tokenOf("startDeleteStoreApp", 1);
  complete(deletion);
  EXPECT_EQ(row(*t, "S1"), nullptr);
  EXPECT_FALSE(table(*t).contains("S1"));

  // No token: the row fails at once and stays installed.
  noTokens = true;
  clickAction(row(*t, "M2"));
  EXPECT_EQ(row(*t, "M2")->statusField()->text(), "Failed");
  EXPECT_TRUE(row(*t, "M2")->isInstalled());
  EXPECT_TRUE(t->modelForRow(row(*t, "M2"))->isInstalled());
}

TEST_F(MusicAppsTest, AnInstallPostsToTheStoreThenDownloadsToTheEndOfTheOrder) {
  auto t = tab();
  load(*t, appsRead(), appsStore());
  StoreItemViewController* moorland = row(*t, "N1");
  clickAction(moorland);
  ASSERT_TRUE(waitUntil([&] { return tokenOf("startSyncDownloadForAppID").has_value(); }));
  EXPECT_EQ(storeRequests("installApps"), 1);
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (!call.selector.startsWith("startSyncDownloadForAppID")) continue;
    Decoder decoder(call.arguments);
    EXPECT_EQ(decoder.decodeString(), "N1");
    EXPECT_EQ(decoder.decodeUInt32(), kUnit);
    EXPECT_FALSE(decoder.decodeObject().isValid()) << "the sign-in stays out of the call";
  }
  EXPECT_TRUE(t->modelForRow(moorland)->isInstalling());
  complete(*tokenOf("startSyncDownloadForAppID"), kPhaseSucceeded,
           ProgressInfo{.response = QStringLiteral("MOOR.PRG")});
  EXPECT_TRUE(moorland->isInstalled());
  const ClientAppModelPtr model = t->modelForRow(moorland);
  EXPECT_FALSE(model->isInstalling());
  ASSERT_TRUE(model->zantrioApp());
  EXPECT_EQ(ClientAppModel::common(*model->zantrioApp()).fileName(), "MOOR.PRG");
  EXPECT_EQ(t->orderedAppIds().last(), "N1");
}

TEST_F(MusicAppsTest, TheFitCheckCountsEveryAppNotBuiltIn) {
  struct Case {
    const char* what;
    quint32 maxApps;
    quint64 size;
    const char* alert;  // none: it fits
  };
  // 20 MB for apps (less than the 61 MB free); in use: M1 3, M2 5, S1 1 and the watch app's 2 MB.
  const quint64 left = 20 * kMB - 11 * kMB;
  for (const Case& c :
       {Case{"four apps of four (one not music)", 4, 1, "AppLimitReached"},
        Case{"exactly the space left", 5, left, nullptr}, Case{"one byte more", 5, left + 1, "StorageLimitReached"}}) {
    SCOPED_TRACE(c.what);
    device = watch(c.maxApps);
    tokens.clear();
    auto t = tab();
    load(*t, appsRead(), appsStore());
    const qsizetype before = dialogs.alerts().size();
    EXPECT_EQ(t->checkIfAppFits(AppItem::initWithAppId("Z9", "Big", kZantrioAppTypeAudioContentProvider, c.size)),
              c.alert == nullptr);
    if (c.alert) {
      ASSERT_EQ(dialogs.alerts().size(), before + 1);
      EXPECT_EQ(dialogs.alerts().last().messageKey, c.alert);
    } else {
      EXPECT_EQ(dialogs.alerts().size(), before);
    }
  }
}

TEST_F(MusicAppsTest, TheStoreListsRemovalNeedsAStatus200) {
  struct Case {
    QList<int> statuses;
    bool removed;
  };
  auto t = tab();
  load(*t, appsRead(), appsStore());
  for (const Case& c :
       {Case{{400}, false}, Case{{404}, false}, Case{{500}, false}, Case{{302}, false}, Case{{404, 200}, true}}) {
    SCOPED_TRACE(c.statuses.size() == 1 ? c.statuses.first() : 200);
    StoreItemViewController* moorland = row(*t, "N1");
    ASSERT_NE(moorland, nullptr);
    QJsonArray answer;
    for (int status : c.statuses) answer.append(QJsonObject{{"status", status}, {"appId", "N1"}});
    script("POST", kRemove, 200, json(answer));
    moorland->deleteFromListClicked();
    if (c.removed) {
      ASSERT_TRUE(waitUntil([&] { return row(*t, "N1") == nullptr; }));
      EXPECT_EQ(table(*t), (QStringList{"B1", "M2", "M1", "S1", "B2"}));
    } else {
      ASSERT_TRUE(waitUntil([&] { return moorland->statusField()->text() == "Failed"; }));
      ASSERT_TRUE(waitUntil([&] { return moorland->actionButton()->isEnabled(); }));
    }
  }
}

TEST_F(MusicAppsTest, SettingsOpenOnlyWhenTheDeviceIsReady) {
  int windows = 0;
  ostrel::uitest::standInWindow(QStringLiteral("AppSettingsWindowController"),
                                [&windows](QWidget* parent, const QVariantMap& arguments) {
                                  ++windows;
                                  EXPECT_EQ(arguments.value("app").value<StoreApp>().appId(), "M1");
                                  return new QDialog(parent);
                                });
  auto t = tab();
  load(*t, appsRead(), appsStore());
  StoreItemViewController* radio = row(*t, "M1");
  ASSERT_TRUE(radio->hasSettings());
  connected = false;
  t->settingsClicked(radio);
  EXPECT_EQ(windows, 0);
  connected = true;
  t->settingsClicked(radio);
  EXPECT_EQ(windows, 1);
  ASSERT_NE(dialogs.openSheet(), nullptr);
  dialogs.openSheet()->done(0);
  PageFactory::registerWindow(QStringLiteral("AppSettingsWindowController"), nullptr);
}

// ---- On the music page

TEST_F(MusicAppsTest, TheMusicPageShowsTheTabOnceRegistered) {
  ServiceClient::setShared(&fake);
  registerMusicManagementPages();
  registerHubImages();
  registerFloorPages();
  fake.replyOptional("getManagedDeviceWithID:", std::optional(*device));
  script("GET", kDownloads, 200, json(appsStore()));
  QWidget window;
  window.resize(980, 640);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new MusicManagementViewController(device, fake, OAuthUtil::sharedInstance(), nullptr, nullptr,
                                                 std::make_shared<FolderMusicLibrarySource>(QStringList{}));
  layout->addWidget(page);
  page->viewWillAppear(false);
  window.show();
  auto* apps = qobject_cast<MusicAppsViewController*>(page->musicAppsViewController());
  ASSERT_NE(apps, nullptr);
  QTabBar* tabs = page->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(readCount(), 0) << "the tab reads when it is shown";
  page->tabControlClicked(1);
  ASSERT_EQ(readCount(), 1);
  answerRead(appsRead());
  ASSERT_TRUE(waitUntil([&] { return apps->state() == MusicAppsViewController::State::Populated; }));
  EXPECT_EQ(table(*apps).size(), 6);
  page->tabControlClicked(0);
  page->viewWillDisappear(false);
  ServiceClient::setShared(nullptr);
}

TEST_F(MusicAppsTest, Snapshots) {
  env.useShippedStrings();
  for (const auto& [id, colour] : music_samples::appIconColours())
    script("GET", "/files/web/zantrio/icons/" + id + ".png", 200, music_samples::appIconPng(colour));
  auto t = tab();
  load(*t, appsRead(), appsStore());
  EXPECT_TRUE(ostrel::uitest::picturesLoaded(t.get()));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(t.get(), "music-apps-RitasForelan").isEmpty());
}

}  // namespace
