// The row of an installable item: its controls in each installed state, the busy state, the
// progress of its operations and the 2-second result, the failed and declined requests, the
// context menu of watch apps only, the store page and the sound preview (downloaded from the
// simulator into a private folder and played by a fake player). Drawn for the reviewer.

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeSoundPlayer.h"
#include "client/tests/support/StoreAppSamples.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3000000001u;
const QString kUnremovable = QStringLiteral("3F2A9C4E-7B1D-4E8A-9C05-6D2B8E1F4A73");

// A tile with a glyph: the icons the tests give their apps.
QPixmap badge(const QColor& colour, int kind) { return store_samples::storeAppIcon(colour, kind); }

AppItem app(const QString& id, const QString& name, bool hasSettings = false) {
  return AppItem::initWithDictionary(QJsonObject{{"appId", id},
                                                 {"name", name},
                                                 {"developerName", "Northwind Labs"},
                                                 {"type", "watchApp"},
                                                 {"size", 245760},
                                                 {"hasSettings", hasSettings}});
}

class StoreItemRowTest : public webtest::SimulatorTest, public StoreItemDelegate {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useStrings({});  // texts are their keys
    registerSharedRecordClasses();
    fake.setListening(true);
    fake.setupConnection();
    connected(true);
    web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
  }
  void TearDown() override {
    web_links::setOpener(nullptr);
    webtest::SimulatorTest::TearDown();
  }

  void connected(bool yes) {
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.model = QStringLiteral("Forelan 955");
    f.connected = yes;
    DataTypeContainer settings{QString::fromLatin1(kZantrioAppsSettingsFileDataType)};
    f.nameToDataTypes = {{settings.name(), settings}};
    device = std::make_shared<const ClientDevice>(f);
    fake.replyOptional("getFullDevice:", std::optional(ClientDevice(f)));
  }

  std::unique_ptr<StoreItemViewController> row(StoreItemViewController::Content content) {
    auto made = std::make_unique<StoreItemViewController>(std::move(content), this, fake, device);
    made->resize(640, 72);
    made->show();
    return made;
  }
  std::unique_ptr<StoreItemViewController> appRow(const AppItem& item, bool installed, bool favorite = false,
                                                  std::optional<QString> builtIn = std::nullopt) {
    StoreItemViewController::Content content;
    content.update = item;
    content.subtitle = QStringLiteral("By Northwind Labs");
    content.size = QStringLiteral("240 KB");
    content.image = badge(QColor(0x1f, 0x8a, 0x70), 0);
    content.isInstalled = installed;
    content.isFavorite = favorite;
    content.builtInString = std::move(builtIn);
    content.hasSettings = item.hasSettings();
    return row(std::move(content));
  }

  void actionClicked(StoreItemViewController* r) override { actions << r; }
  void settingsClicked(StoreItemViewController* r) override { settings << r; }
  void removeClicked(StoreItemViewController* r) override { removals << r; }

  static DeviceOpProgress progress(const OperationToken& token, qint32 phase, double percent = 0) {
    return ostrel::uitest::operationProgress(token, phase, percent);
  }

  ostrel::uitest::UiTestEnvironment env{0.01};
  FakeIpcClient fake;
  std::shared_ptr<const ClientDevice> device;
  QList<StoreItemViewController*> actions, settings, removals;
  QList<QUrl> opened;
};

// ---- Control states

TEST_F(StoreItemRowTest, ControlsFollowTheInstalledState) {
  struct Case {
    const char* what;
    AppItem item;
    bool installed;
    bool actionEnabled;
    const char* image;
    const char* tooltip;
    bool sendVisible;
    bool settingsItemEnabled;
    bool deleteEnabled;
    bool settingsButton;
  };
  const QList<Case> cases{
      {"installed, cannot be removed", app(kUnremovable, "Clock", true), true, false, "Ostrel_Icon_Remove_Disabled",
       "CannotBeRemoved", false, true, false, true},
      {"installed with settings", app("A1", "Trail Timer", true), true, true, "Ostrel_Icon_Remove_Normal",
       "RemoveFromDevice", true, true, false, true},
      {"installed without settings", app("A2", "Tide Clock"), true, true, "Ostrel_Icon_Remove_Normal",
       "RemoveFromDevice", true, false, false, false},
      {"not installed", app("A3", "Ridge Finder", true), false, true, "Ostrel_Icon_Download_Normal", "SendToDevice",
       true, false, true, false},
  };
  for (const Case& c : cases) {
    auto r = appRow(c.item, c.installed);
    for (int pass = 0; pass < 2; ++pass) {  // and again after setInstalled with the same state
      SCOPED_TRACE(std::string(c.what) + (pass ? " (again)" : ""));
      EXPECT_EQ(r->actionButton()->isEnabled(), c.actionEnabled);
      EXPECT_EQ(r->actionImageName(), c.image);
      EXPECT_EQ(r->actionButton()->toolTip(), c.tooltip);
      EXPECT_EQ(r->sendMenuItem()->isVisible(), c.sendVisible);
      if (c.sendVisible) {
        EXPECT_EQ(r->sendMenuItem()->text(), c.tooltip);
      }
      EXPECT_EQ(r->settingsMenuItem()->isEnabled(), c.settingsItemEnabled);
      EXPECT_EQ(r->deleteMenuItem()->isEnabled(), c.deleteEnabled);
      EXPECT_EQ(r->settingsButton()->isVisible(), c.settingsButton);
      EXPECT_EQ(r->settingsButton()->toolTip(), "Settings");
      EXPECT_NE(r->contextMenu(), nullptr);
      EXPECT_EQ(r->viewMenuItem()->text(), "ViewInAppStore");
      r->setInstalled(c.installed);
    }
  }
}

TEST_F(StoreItemRowTest, CreationRulesOfFavouritesBuiltInAndOptionalControls) {
  auto notInstalled = appRow(app("A1", "Trail Timer"), false, true);
  EXPECT_FALSE(notInstalled->isFavorite());
  auto favourite = appRow(app("A1", "Trail Timer"), true, true);
  EXPECT_TRUE(favourite->isFavorite());
  EXPECT_FALSE(favourite->infoButton()->isVisible());
  EXPECT_FALSE(favourite->previewButton()->isVisible());
  EXPECT_FALSE(favourite->builtInField()->isVisible());
  EXPECT_FALSE(favourite->isPreloadedApp());

  auto builtIn = appRow(app("B1", "Compass"), false, false, QStringLiteral("Built-in Widget"));
  EXPECT_TRUE(builtIn->isPreloadedApp());
  EXPECT_FALSE(builtIn->viewMenuItem()->isEnabled());
  EXPECT_FALSE(builtIn->deleteMenuItem()->isEnabled());
  EXPECT_TRUE(builtIn->builtInField()->isVisible());
  EXPECT_EQ(builtIn->builtInField()->text(), "Built-in Widget");

  StoreItemViewController::Content content;
  content.update = app("A4", "Peak Weather");
  content.description = QStringLiteral("Forecasts for the summit you are heading to.");
  content.previewUrl = QStringLiteral("https://example.invalid/a.mp3");
  auto described = row(content);
  EXPECT_TRUE(described->infoButton()->isVisible());
  EXPECT_TRUE(described->previewButton()->isVisible());
  EXPECT_FALSE(described->sizeField()->isVisible());
  described->infoClicked();
  EXPECT_TRUE(described->popover()->isVisible());
  EXPECT_EQ(described->popoverField()->text(), *content.description);
}

// ---- The action, progress and results

TEST_F(StoreItemRowTest, ActionGoesBusyAndAsksTheOwnerHalfASecondLater) {
  auto r = appRow(app("A1", "Trail Timer"), false);
  connected(false);
  ConnectDeviceWindowController::setModalOverride(
      [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kCancelled; });
  r->actionClicked();
  ConnectDeviceWindowController::setModalOverride(nullptr);
  EXPECT_TRUE(r->actionButton()->isEnabled());
  EXPECT_FALSE(r->progressIndicator()->isVisible());
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(actions.isEmpty());

  connected(true);
  r->actionClicked();
  EXPECT_FALSE(r->actionButton()->isEnabled());
  EXPECT_TRUE(r->progressIndicator()->isVisible());
  EXPECT_EQ(r->progressIndicator()->maximum(), 100);  // an install is measured
  EXPECT_EQ(r->actionImageName(), "Ostrel_Icon_Download_Disabled");
  EXPECT_EQ(r->contextMenu(), nullptr);
  EXPECT_TRUE(actions.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return actions.size() == 1; }));
  EXPECT_EQ(actions.at(0), r.get());

  auto installed = appRow(app("A2", "Tide Clock"), true);
  installed->actionClicked();
  EXPECT_EQ(installed->progressIndicator()->maximum(), 0);  // a removal is not
  EXPECT_EQ(installed->actionImageName(), "Ostrel_Icon_Remove_Disabled");
}

TEST_F(StoreItemRowTest, ProgressThenTheResultForTwoSeconds) {
  auto r = appRow(app("A1", "Trail Timer"), false);
  const OperationToken install(QStringLiteral("op1"), kOperationTypeSyncDownloadApp);
  r->updateProgress(progress(install, kPhaseDownloading, 0.5), false);  // before any token
  EXPECT_EQ(r->progressIndicator()->value(), 0);
  EXPECT_FALSE(r->statusField()->isVisible());

  r->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return !actions.isEmpty(); }));
  r->setTokens({install});
  r->updateProgress(progress(install, kPhaseDownloading, 0.4), false);
  EXPECT_EQ(r->progressIndicator()->value(), 40);
  EXPECT_FALSE(r->actionButton()->isEnabled());
  r->updateProgress(progress(install, kPhaseSucceeded, 1.0), false);
  EXPECT_TRUE(r->actionButton()->isEnabled());
  EXPECT_FALSE(r->progressIndicator()->isVisible());
  EXPECT_TRUE(r->isInstalled());
  EXPECT_EQ(r->statusField()->text(), "Installed");
  EXPECT_EQ(r->statusField()->palette().color(QPalette::WindowText), QColor(32, 200, 43));
  EXPECT_TRUE(r->statusField()->isVisible());
  EXPECT_EQ(r->actionImageName(), "Ostrel_Icon_Remove_Normal");
  EXPECT_NE(r->contextMenu(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !r->statusField()->isVisible(); }));  // 2 s at the test's scale
  EXPECT_FALSE(r->statusImage()->isVisible());
}

TEST_F(StoreItemRowTest, OneFailedTokenOfTwoShowsFailedOnceBothEnd) {
  auto r = appRow(app("A1", "Trail Timer", true), true);
  r->actionClicked();
  const OperationToken remove(QStringLiteral("op1"), kOperationTypeDeleteZantrioApp);
  const OperationToken settingsFile(QStringLiteral("op2"), kOperationTypeFileDelete);
  r->setTokens({remove, settingsFile});
  r->updateProgress(progress(remove, kPhaseSucceeded, 1.0), false);
  EXPECT_FALSE(r->statusField()->isVisible());
  EXPECT_FALSE(r->actionButton()->isEnabled());
  r->updateProgress(progress(settingsFile, kPhaseFailed), false);
  EXPECT_EQ(r->statusField()->text(), "Failed");
  EXPECT_EQ(r->statusField()->palette().color(QPalette::WindowText), QColor(248, 21, 27));
  EXPECT_TRUE(r->isInstalled());                                 // unchanged
  EXPECT_EQ(r->actionImageName(), "Ostrel_Icon_Remove_Normal");  // offered again, not left looking busy
  EXPECT_TRUE(r->actionButton()->isEnabled());
}

TEST_F(StoreItemRowTest, ARemovalFromTheFavouritesKeepsTheAppInstalled) {
  auto r = appRow(app("A1", "Trail Timer"), true, true);
  r->actionClicked();
  const OperationToken write(QStringLiteral("op1"), kOperationTypeWriteAppSettings);
  r->setTokens({write});
  r->updateProgress(progress(write, kPhaseSucceeded, 1.0), true);
  EXPECT_TRUE(r->isInstalled());
  EXPECT_FALSE(r->isFavorite());
  EXPECT_EQ(r->statusField()->text(), "Removed");
  EXPECT_EQ(r->actionImageName(), "Ostrel_Icon_Remove_Normal");
}

TEST_F(StoreItemRowTest, FailedAndDeclinedRequests) {
  auto r = appRow(app("A1", "Trail Timer"), false);
  r->actionClicked();
  r->installFailed();
  EXPECT_TRUE(r->actionButton()->isEnabled());
  EXPECT_FALSE(r->progressIndicator()->isVisible());
  EXPECT_EQ(r->actionImageName(), "Ostrel_Icon_Download_Normal");
  EXPECT_EQ(r->statusField()->text(), "Failed");
  EXPECT_TRUE(r->statusField()->isVisible());
  EXPECT_NE(r->contextMenu(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !r->statusField()->isVisible(); }));

  r->actionClicked();
  r->installDeclined();
  EXPECT_TRUE(r->actionButton()->isEnabled());
  EXPECT_FALSE(r->statusField()->isVisible());
  EXPECT_EQ(r->actionImageName(), "Ostrel_Icon_Download_Normal");
}

TEST_F(StoreItemRowTest, AGarageRowNeverHasAContextMenu) {
  StoreItemViewController::Content content;
  content.update = GarageItem();
  content.subtitle = QStringLiteral("Vehicle");
  auto r = row(content);
  EXPECT_EQ(r->updateType(), kUpdateTypeGarage);
  EXPECT_EQ(r->contextMenu(), nullptr);
  r->actionClicked();
  const OperationToken garage(QStringLiteral("op1"), kOperationTypeGarageUpdate);
  r->setTokens({garage});
  r->updateProgress(progress(garage, kPhaseSucceeded, 1.0), false);
  EXPECT_EQ(r->contextMenu(), nullptr);
  r->installFailed();
  EXPECT_EQ(r->contextMenu(), nullptr);
}

TEST_F(StoreItemRowTest, MenuItemsReachTheOwner) {
  auto r = appRow(app("A1", "Trail Timer", true), false);
  r->deleteMenuItem()->trigger();
  ASSERT_EQ(removals.size(), 1);
  EXPECT_FALSE(r->actionButton()->isEnabled());
  EXPECT_EQ(r->contextMenu(), nullptr);
  EXPECT_EQ(r->progressIndicator()->maximum(), 0);
  r->settingsButton()->click();
  EXPECT_EQ(settings.size(), 1);
}

// ---- The store page and the preview

TEST_F(StoreItemRowTest, ViewInStoreOpensTheAppsStorePage) {
  auto r = appRow(app("A1B2C3D4-0000-4000-8000-000000000001", "Trail Timer"), false);
  r->viewMenuItem()->trigger();
  ASSERT_EQ(opened.size(), 1);
  const QUrl expected = ServerUtil::zantrioWebsiteUrl().resolved(
      QUrl(ServerUtil::composeLocaleForServer() + "/apps/A1B2C3D4-0000-4000-8000-000000000001"));
  EXPECT_EQ(opened.at(0), expected);
  // Values that would change the address are encoded, not taken as path.
  const QUrl odd = StoreItemViewController::storeUrlForApp(QStringLiteral("../x?y"), QStringLiteral("en_GB"));
  EXPECT_TRUE(odd.toString().endsWith("/en_GB/apps/..%2Fx%3Fy")) << odd.toString().toStdString();
  EXPECT_FALSE(odd.hasQuery());
}

TEST_F(StoreItemRowTest, APreviewIsDownloadedPrivatelyAndPlayedOnce) {
  FakeSoundPlayer player;
  const QByteArray sound("RIFF-a-sound-of-the-store");
  script("GET", "/previews/horn.wav", 200, sound);
  script("GET", "/previews/missing.wav", 404);
  StoreItemViewController::Content content;
  content.update = app("A1", "Trail Timer");
  content.previewUrl = simulator->url(QStringLiteral("previews/horn.wav")).toString();
  auto r = row(content);
  r->previewClicked();
  ASSERT_TRUE(waitUntil([&] { return !player.played().isEmpty(); }));
  const QString path = player.played().at(0);
  EXPECT_EQ(path, StoreItemViewController::previewPathForUrl(QUrl(*content.previewUrl)));
  EXPECT_TRUE(path.endsWith(".wav"));
  EXPECT_FALSE(path.contains("horn"));  // named by a digest of the address
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), sound);
  EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

  content.previewUrl = simulator->url(QStringLiteral("previews/missing.wav")).toString();
  auto missing = row(content);
  {
    ostrel::test::LogCapture log;
    missing->previewClicked();
    ASSERT_TRUE(waitUntil([&] { return received().size() >= 2; }));
    ASSERT_TRUE(waitUntil([&] { return log.text().find("Error playing preview") != std::string::npos; }))
        << "the failed download has ended";
  }
  EXPECT_EQ(player.played().size(), 1);  // nothing played for a 404
  EXPECT_FALSE(QFileInfo::exists(StoreItemViewController::previewPathForUrl(QUrl(*content.previewUrl))));

  content.previewUrl = QStringLiteral("file:///etc/passwd");
  auto local = row(content);
  local->previewClicked();
  ostrel::test::runQueuedWork();
  EXPECT_EQ(player.played().size(), 1);
}

// ---- For the reviewer

TEST_F(StoreItemRowTest, Snapshot) {
  env.useShippedStrings();
  QWidget list;
  list.setObjectName(QStringLiteral("Forelan 955 apps"));
  auto* layout = new QVBoxLayout(&list);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  StoreItemViewController::Content trail;
  trail.update = app("A1", "Trail Timer", true);
  trail.subtitle = QStringLiteral("By Northwind Labs");
  trail.size = QStringLiteral("240 KB");
  trail.image = badge(QColor(0x1f, 0x8a, 0x70), 0);
  trail.isInstalled = true;
  trail.hasSettings = true;
  trail.description = QStringLiteral("Split times for every climb.");
  auto* a = new StoreItemViewController(trail, this, fake, device, &list);
  StoreItemViewController::Content ridge;
  ridge.update = app("A3", "Ridge Finder");
  ridge.subtitle = QStringLiteral("By Fellside Apps");
  ridge.size = QStringLiteral("1.2 MB");
  ridge.image = badge(QColor(0xe0, 0x7a, 0x5f), 1);
  auto* b = new StoreItemViewController(ridge, this, fake, device, &list);
  StoreItemViewController::Content compass;
  compass.update = app(kUnremovable, "Compass");
  compass.subtitle = QStringLiteral("By Dodoze");
  compass.image = badge(QColor(0x13, 0x45, 0x61), 2);
  compass.isInstalled = true;
  compass.builtInString = QStringLiteral("Built-in Widget");
  auto* c = new StoreItemViewController(compass, this, fake, device, &list);
  layout->addWidget(a);
  layout->addWidget(b);
  layout->addWidget(c);
  b->actionClicked();
  const OperationToken install(QStringLiteral("op1"), kOperationTypeSyncDownloadApp);
  b->setTokens({install});
  b->updateProgress(progress(install, kPhaseDownloading, 0.6), false);
  list.resize(680, 240);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&list, QStringLiteral("store-item-rows-Forelan955")).isEmpty());
}

}  // namespace
