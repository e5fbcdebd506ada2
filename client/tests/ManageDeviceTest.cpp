// The device management page on the fake service (the fitness service is the simulator's): its
// tabs and banners, the utilities tab's pods and their order, the upload cache's file rule, the
// information tab's account section, the pods' service calls and web settings, the storage
// arithmetic, the optional-update install order, the nickname editor and removing a device.

#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Manage/EditNicknameWindowController.h"
#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Maps/ManageMapsViewController.h"
#include "client/UI/Manage/StorageSpaceUtility.h"
#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/CellularDataViewController.h"
#include "client/UI/Manage/Utilities/ClearUploadCacheViewController.h"
#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"
#include "client/UI/Manage/Utilities/FavoritesPodViewController.h"
#include "client/UI/Manage/Utilities/HelpAndManualsViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Manage/Utilities/OptionalUpdatesPodViewController.h"
#include "client/UI/Manage/Utilities/StoragePodViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/Utilities/ZantrioAppAutoUpdatesViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCRecords.h"
#include "core/consent/ConsentRecords.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/updates/SoftwareRequests.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using hubtest::settle;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3000000001;
constexpr quint32 kOtherUnit = 3000000002;

ClientDevice::Fields fields(qint32 segment, QStringList dataTypes = {}, bool kinexa = false) {
  hubtest::DeviceTraits traits;
  traits.unit = kUnit;
  traits.name = QStringLiteral("Rita's Forelan");
  traits.segment = segment;
  traits.dataTypes = std::move(dataTypes);
  traits.kinexa = kinexa;
  return hubtest::device(traits).fields();
}

std::shared_ptr<const ClientDevice> make(const ClientDevice::Fields& f) {
  return std::make_shared<const ClientDevice>(f);
}

// A device with every optional pod: cellular, a settings menu, Wi-Fi, watch apps, the fitness
// service, optional updates and backups (the automotive segment).
ClientDevice::Fields fullDevice() {
  ClientDevice::Fields f = fields(2, {QStringLiteral("WiFiConfiguration"), QStringLiteral("ZantrioWatchApps")}, true);
  f.supportsCellularData = true;
  f.IMEI = QStringLiteral("356938035643809");
  f.settingsMenu = FitMenuGroup({}, {FitMenuField(1, 4)}, FitMenuGroup::kRootIndex);
  return f;
}

ImmutableBackup backup(const char* isoDate, QStringList files = {}) {
  return ImmutableBackup(QDateTime::fromString(QString::fromLatin1(isoDate), Qt::ISODate),
                         QStringLiteral("/backups/") + QString::fromLatin1(isoDate), std::move(files));
}

void complete(FakeIpcClient& fake, const OperationToken& token, qint32 phase, quint32 unit = kUnit,
              const QVariantMap& userInfo = {}) {
  MutableDeviceOpProgress progress(token);
  progress.setPhase(phase);
  progress.setPercentComplete(1.0);
  if (!userInfo.isEmpty()) progress.setUserInfo(userInfo);
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, unit); });
}

class ManageTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    registerManageImages();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) { return connectAnswer; });
    // The bar shows the banners of the page's device.
    banners.setFilterUnitID(kUnit);
    navigation.setRootViewController(new QWidget, false);
    navigation.pushViewController(new QWidget, false);
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    webtest::SimulatorTest::TearDown();
  }
  // Answers the next start call with a token that completes (phase 8) or fails (9) at once.
  OperationToken answerStart(const QByteArray& selector, const QString& id, quint64 type, qint32 phase = 8,
                             const QVariantMap& userInfo = {}) {
    const OperationToken token(id, type);
    fake.replyOptional(selector, std::optional<OperationToken>(token));
    fake.setOnCall([this, selector, token, phase, userInfo](const FakeIpcClient::Call& call) {
      if (call.selector != selector) return;
      ostrel::uitest::onceRunning(context,
                                  [this, token, phase, userInfo] { complete(fake, token, phase, kUnit, userInfo); });
    });
    return token;
  }
  Decoder argumentsOf(const QByteArray& selector) const {
    for (qsizetype i = fake.calls().size() - 1; i >= 0; --i)
      if (fake.calls().at(i).selector == selector) return Decoder(fake.calls().at(i).arguments);
    ADD_FAILURE() << "no call " << selector.constData();
    return Decoder(QByteArray());
  }

  // The page shown on its utilities tab, `width` wide, and the tab's backup pod.
  BackupPodViewController* showBackupPod(ManageDeviceViewController& page, int width) {
    page.resize(width, 900);
    page.show();
    page.setSelectedTab(QStringLiteral("UtilitiesViewController"));
    settle();
    return page.tab(QStringLiteral("UtilitiesViewController"))->findChild<BackupPodViewController*>();
  }

  // What the page and each of its tabs are built with here, for `device`.
  DeviceTabParts parts(std::shared_ptr<const ClientDevice> device) {
    return {std::move(device), fake, OAuthUtil::sharedInstance(), &navigation, &banners};
  }

  // The queued work run, and the progress windows of the operations that ended closed: a window
  // stays up its (scaled) minimum time before its page tells how the operation ended.
  void settle() {
    hubtest::settle();
    EXPECT_TRUE(ostrel::test::waitUntil([] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<OperationProgressWindowController*>(top) && top->isVisible()) return false;
      return true;
    }));
    hubtest::settle();
  }

  QObject context;  // of the scripted service's later answers
  // Progress windows stay up a twentieth of their time.
  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  NotificationViewController banners;
  NavigationController navigation{QRect(0, 0, 800, 560)};
  int connectAnswer = ConnectDeviceWindowController::kConnected;
};

// ---- The page

TEST_F(ManageTest, TabsByContentPurchases) {
  const struct {
    qint32 segment;
    QStringList kinds;
  } cases[] = {
      {4,
       {"GeneralInfoViewController", "UtilitiesViewController", "PurchasedDLCViewController", "PrivacyViewController"}},
      {33, {"GeneralInfoViewController", "UtilitiesViewController", "PrivacyViewController"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    ManageDeviceViewController page(parts(make(fields(c.segment))),
                                    ManagePageArguments{QStringLiteral("010-1"), std::nullopt, true});
    EXPECT_EQ(page.tabKinds(), c.kinds);
    EXPECT_EQ(page.tabControl()->count(), c.kinds.size());
    EXPECT_EQ(page.tabTitles().first(), "Info");
    EXPECT_EQ(page.tabTitles().last(), "Privacy");
    EXPECT_EQ(page.selectedTab(), "GeneralInfoViewController");
    // A page for a purchase opens on the purchased content when the device has it.
    page.viewWillAppear(false);
    EXPECT_EQ(page.selectedTab(), c.segment == 4 ? "PurchasedDLCViewController" : "GeneralInfoViewController");
    page.setSelectedTab(QStringLiteral("NoSuchTab"));
    EXPECT_EQ(page.selectedTab(), c.segment == 4 ? "PurchasedDLCViewController" : "GeneralInfoViewController");
    EXPECT_EQ(ostrel::uitest::leaves(page), true);
  }
}

TEST_F(ManageTest, TheConsentBannerComesOnceAndOpensPrivacy) {
  ManageDeviceViewController page(parts(make(fields(4, {}, true))));
  page.viewWillAppear(false);
  page.viewDidAppear(false);
  Decoder sent = argumentsOf("getConsent:");
  EXPECT_EQ(sent.decodeRecord<GetConsentRequest>().consentType, kConsentTypeKinexaUpload);
  auto answer = [&](quint32 unit, ConsentType type, ConsentState state) {
    hubtest::fire(fake, [&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{type, state, unit, {}}, std::nullopt);
    });
  };
  answer(kOtherUnit, kConsentTypeKinexaUpload, kConsentStateUnknown);
  answer(kUnit, kConsentTypeAccountDeviceUpload, kConsentStateUnknown);
  answer(kUnit, kConsentTypeKinexaUpload, kConsentStateGranted);
  EXPECT_FALSE(page.privacyNotification()) << "another device, another type or a granted consent post nothing";
  answer(kUnit, kConsentTypeKinexaUpload, kConsentStateUnknown);
  ASSERT_TRUE(page.privacyNotification());
  const PageNotificationPtr first = page.privacyNotification();
  EXPECT_EQ(first->displayText(), "A consent this device needs has not been given. Open Privacy to review it.");
  EXPECT_EQ(first->type(), 2);
  EXPECT_EQ(first->displayType(), kBannerDisplayWarning);
  EXPECT_EQ(banners.currentNotification(), first);
  answer(kUnit, kConsentTypeKinexaUpload, kConsentStateExpired);
  EXPECT_EQ(page.privacyNotification(), first) << "posted once per page";
  first->action()();
  EXPECT_EQ(page.selectedTab(), "PrivacyViewController");
  // Choosing the privacy tab takes the banner away.
  page.tabControlPressed(0);
  page.tabControlPressed(page.tabKinds().indexOf("PrivacyViewController"));
  settle();
  EXPECT_NE(banners.currentNotification(), first);
  // Leaving removes the device's banners and the global ones.
  banners.postNotification(PageNotification::notificationForDevice(kUnit, QStringLiteral("x"), 3, 0));
  page.viewWillDisappear(false);
  settle();
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
}

TEST_F(ManageTest, SyncResultsAndASuspendedAccountPostDeviceBanners) {
  // The information tab reads the profile too.
  for (int i = 0; i < 2; ++i)
    script("GET", "/userprofile-service/socialProfile", 200, R"({"userRoles":["ROLE_PARTIALLY_SUSPENDED"]})");
  signInDevice(kUnit);
  ManageDeviceViewController page(parts(make(fields(4, {}, true))));
  page.viewWillAppear(false);
  ASSERT_TRUE(waitUntil([&] { return banners.hasNotificationOfType(3, kUnit); }, 10s));
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("DataDeletedBanner")));
  hubtest::fire(fake, [](IPCClientListener& l) { l.kinexaSyncFailedForDevice(kUnit, std::nullopt); });
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("ErrorSyncing")));
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
}

// ---- The utilities tab

TEST_F(ManageTest, PodsInTheirOrder) {
  QDir().mkpath(QDir(NonVol::deviceCachePath(kUnit)).filePath(QStringLiteral("PendingSyncUploads")));
  const struct {
    const char* name;
    ClientDevice::Fields device;
    QStringList pods;
  } cases[] = {
      {"full",
       fullDevice(),
       {"CellularDataViewController", "ConfigureSettingsPodViewController", "BackupPodViewController",
        "FavoritesPodViewController", "WiFiPodViewController", "ZantrioAppAutoUpdatesViewController",
        "ModifyKinexaSettingsViewController", "OptionalUpdatesPodViewController", "HelpAndManualsViewController",
        "ClearUploadCacheViewController", "DeleteDevicePodViewController", "StoragePodViewController"}},
      {"minimal",
       [] {
         ClientDevice::Fields f = fields(17);
         f.unitID = kOtherUnit;
         return f;
       }(),
       {"BackupPodViewController", "FavoritesPodViewController", "HelpAndManualsViewController",
        "DeleteDevicePodViewController"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UtilitiesViewController tab(parts(make(c.device)));
    tab.resize(600, 900);
    tab.show();
    settle();
    EXPECT_EQ(tab.podNames(), c.pods);
    EXPECT_EQ(tab.title(), "Utilities");
    EXPECT_EQ(ostrel::uitest::leaves(tab), true);
    // The backup pod of a device without backups hides itself and keeps a one-pixel row.
    const int backupRow = tab.podNames().indexOf("BackupPodViewController");
    EXPECT_EQ(tab.rowHeight(backupRow) == 1, !make(c.device)->isBackupFeatureAvailable());
    EXPECT_EQ(tab.itemForRow(int(c.pods.size())), nullptr);
  }
}

TEST_F(ManageTest, AnEarlierResultGoesWhenAnotherActionStartsOrAnotherTabOpens) {
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  ManageDeviceViewController page(parts(make(automotive)));
  auto* backup = showBackupPod(page, 700);
  ASSERT_TRUE(backup);
  auto postRestored = [&] {
    banners.postNotification(PageNotification::notificationForDevice(
        kUnit, localizedString(QStringLiteral("RestoreComplete")), 3, kBannerDisplaySuccess));
    settle();
    ASSERT_TRUE(banners.hasNotificationOfType(3, kUnit));
  };
  // Every button of every pod starts another action: its press takes the earlier result away.
  const QList<QAbstractButton*> buttons =
      page.tab(QStringLiteral("UtilitiesViewController"))->findChildren<QAbstractButton*>();
  int pressed = 0;
  for (QAbstractButton* button : buttons) {
    if (!button->isVisible() || !button->isEnabled()) continue;
    SCOPED_TRACE(button->text().toStdString());
    postRestored();
    // At the leading edge, where a check box takes the press too.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    ASSERT_TRUE(button->isDown());
    button->setDown(false);  // let go off the button: nothing runs
    EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
    ++pressed;
  }
  EXPECT_GE(pressed, 3) << "back up, restore and the check box at least";
  // The action's own result stays.
  postRestored();
  answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup);
  QTest::mouseClick(backup->backupNowButton(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
  // Another tab, by keys as by mouse: the result stays behind.
  page.tabControl()->setCurrentIndex(0);
  settle();
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit));
}

TEST_F(ManageTest, TheDeviceSettingsPodDecidesWhetherThePageMayBeLeft) {
  UtilitiesViewController::registerPodMaker(
      QString::fromLatin1(kConfigureSettingsPod), [&](UtilitiesViewController&, BannerBar*) -> QWidget* {
        auto* pod = new PlaceholderPage(QString::fromLatin1(kConfigureSettingsPod), {});
        pod->setProperty("leave", false);
        return pod;
      });
  UtilitiesViewController tab(parts(make(fullDevice())));
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kConfigureSettingsPod), {});
  ASSERT_TRUE(tab.configureSettingsPodViewController());
  // A pod without the question lets the page go.
  EXPECT_EQ(ostrel::uitest::leaves(tab), true);
}

// ---- The upload cache

TEST(UploadCache, RecordNamesAreFoundAnywhereInAName) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"CompletedUploadsV2_1234.plist", true}, {"old-CompletedUploadsV2_x.plist.bak", true},
      {"CompletedUploadsV2_.plist", false},    {"CompletedUploadsV2_1234xplist", false},
      {"completeduploadsv2_1.plist", false},   {"Backups", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(upload_cache::isCompletedUploadsName(QString::fromLatin1(c.name)), c.matches) << c.name;
}

TEST(UploadCache, OnlyRegularFilesOfTheDeviceFolderAreDeleted) {
  QTemporaryDir dir;
  const QString device = dir.filePath(QStringLiteral("3000000001"));
  const QString pending = QDir(device).filePath(QStringLiteral("PendingSyncUploads"));
  const QString outside = dir.filePath(QStringLiteral("outside"));
  QDir().mkpath(pending + QStringLiteral("/sub"));
  QDir().mkpath(outside);
  for (const QString& path : {pending + "/a.fit", pending + "/b.fit", pending + "/sub/c.fit",
                              device + "/CompletedUploadsV2_1234.plist", device + "/CompletedUploadsV2_.plist",
                              device + "/settings.plist", outside + "/CompletedUploadsV2_9.plist", outside + "/d.fit"})
    ostrel::test::writeFile(path, "x");
  // Links lead out of the device's folder: they stay, and what they point to too.
  QFile::link(outside + "/CompletedUploadsV2_9.plist", device + "/CompletedUploadsV2_link.plist");
  QFile::link(outside + "/d.fit", pending + "/d.fit");

  EXPECT_TRUE(upload_cache::hasUploadCacheFiles(device));
  const upload_cache::ClearResult result = upload_cache::clear(device);
  EXPECT_TRUE(result.deleted);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(QDir(pending).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"d.fit", "sub"}));
  EXPECT_TRUE(QFile::exists(pending + "/sub/c.fit"));
  EXPECT_FALSE(QFile::exists(device + "/CompletedUploadsV2_1234.plist"));
  EXPECT_TRUE(QFile::exists(device + "/CompletedUploadsV2_.plist"));
  EXPECT_TRUE(QFile::exists(device + "/settings.plist"));
  EXPECT_TRUE(QFileInfo(device + "/CompletedUploadsV2_link.plist").isSymLink());
  EXPECT_TRUE(QFile::exists(outside + "/CompletedUploadsV2_9.plist"));
  EXPECT_TRUE(QFile::exists(outside + "/d.fit"));
  // Nothing left to delete: nothing deleted, nothing failed.
  const upload_cache::ClearResult again = upload_cache::clear(device);
  EXPECT_FALSE(again.deleted);
  EXPECT_FALSE(again.failed);
  // Only the pending folder, empty: still a cache.
  QTemporaryDir bare;
  QDir().mkpath(bare.filePath(QStringLiteral("PendingSyncUploads")));
  EXPECT_TRUE(upload_cache::hasUploadCacheFiles(bare.path()));
  EXPECT_FALSE(upload_cache::hasUploadCacheFiles(outside + "/missing"));
}

TEST_F(ManageTest, ClearingTheCacheReturnsToTheDashboardWithItsBanner) {
  const QString device = NonVol::deviceCachePath(kUnit);
  QDir().mkpath(device);
  ostrel::test::writeFile(device + "/CompletedUploadsV2_1.plist", "x");
  ClearUploadCacheViewController pod(parts(make(fields(4))));
  dialogs.answerAlerts({1});
  pod.clearPressed();
  EXPECT_TRUE(QFile::exists(device + "/CompletedUploadsV2_1.plist")) << "Cancel touches nothing";
  EXPECT_FALSE(pod.banner());
  for (const char* expected : {"ClearCacheSuccess", "ClearCacheWarning"}) {
    dialogs.answerAlerts({0});
    pod.clearPressed();
    ASSERT_TRUE(pod.banner());
    EXPECT_EQ(pod.banner()->displayText(), localizedString(QString::fromLatin1(expected)));
  }
  EXPECT_FALSE(QFile::exists(device + "/CompletedUploadsV2_1.plist"));
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ClearCacheTitle");
}

// ---- Backups and favourites

TEST_F(ManageTest, BackupsNewestFirstAndRestoreWithoutMerging) {
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  fake.replyList("backupsForDevice:",
                 QList<ImmutableBackup>{backup("2026-12-18T09:30:00"), backup("2026-11-02T17:05:00")});
  QWidget window;
  auto* pod = new BackupPodViewController(make(automotive), fake, &banners, &window);
  settle();
  ASSERT_TRUE(pod->backups());
  ASSERT_EQ(pod->backups()->size(), 2);
  EXPECT_EQ(pod->backups()->first().displayName(),
            date_utilities::fullString(QDateTime::fromString("2026-12-18T09:30:00", Qt::ISODate)));
  EXPECT_TRUE(pod->lastBackupText()->text().contains(pod->backups()->first().displayName()));
  EXPECT_EQ(pod->lastBackupBottomMargin(), 8);

  // The check box tells the service, off then on.
  pod->alwaysBackupButton()->click();
  pod->alwaysBackupButton()->click();
  QList<bool> flags;
  for (const auto& call : fake.calls()) {
    if (call.selector != "setDeviceAutoBackupEnabled:forDevice:") continue;
    Decoder d(call.arguments);
    flags << d.decodeBool();
    EXPECT_EQ(d.decodeUInt32(), kUnit);
  }
  EXPECT_EQ(flags, (QList<bool>{true, false}));

  // Restore: the window lists the backups; the second is restored, merge off.
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Restore-1"), kOperationTypeRestore);
  dialogs.setOnModal([](QDialog& dialog) {
    auto& restore = static_cast<RestoreBackupWindowController&>(dialog);
    ASSERT_EQ(restore.backupList()->count(), 2);
    restore.backupList()->setCurrentRow(1);
    restore.restoreClicked();
  });
  pod->restoreClicked();
  Decoder sent = argumentsOf("startRestoreForDevice:backup:merge:");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  const QVariant chosen = sent.decodeObject();
  EXPECT_EQ(chosen.value<ImmutableBackup>().date(), QDateTime::fromString("2026-11-02T17:05:00", Qt::ISODate));
  EXPECT_FALSE(sent.decodeBool());
  settle();
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("RestoreComplete")));
}

// A backup says what it saved: nothing (the device held none of the files backed up, and no
// backup came of it) or the files of the new backup; Restore stays off, saying why, while there is
// no backup.
TEST_F(ManageTest, ABackupWithoutATokenFailsAtOnceAndAFinishedOneSaysWhatItSaved) {
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  QWidget window;
  auto* pod = new BackupPodViewController(make(automotive), fake, &banners, &window);
  settle();
  EXPECT_FALSE(pod->backups());
  EXPECT_FALSE(pod->restoreButton()->isEnabled());
  EXPECT_EQ(pod->lastBackupText()->text(), localizedString(QStringLiteral("NoBackupsYet")));
  EXPECT_EQ(pod->restoreButton()->toolTip(), localizedString(QStringLiteral("NoBackupsYet")));
  fake.replyOptional("startBackupForDevice:", std::optional<OperationToken>());
  pod->backupClicked();
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("ErrorBackingUp")));
  // The connect window cancelled: nothing starts.
  connectAnswer = ConnectDeviceWindowController::kCancelled;
  fake.clearCalls();
  pod->backupClicked();
  EXPECT_EQ(fake.count("startBackupForDevice:"), 0);
  connectAnswer = ConnectDeviceWindowController::kConnected;
  // The operation succeeds, but none of the folders to back up was on the device: no backup.
  answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup);
  pod->backupClicked();
  settle();
  EXPECT_FALSE(pod->backups());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("BackupNothingToSave")));
  EXPECT_FALSE(pod->restoreButton()->isEnabled());
  // Then one that saved three files.
  answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup);
  fake.replyList("backupsForDevice:",
                 QList<ImmutableBackup>{backup("2026-12-19T08:00:00",
                                               {QStringLiteral("GPX/current.GPX"), QStringLiteral("GPX/Archive/1.gpx"),
                                                QStringLiteral("Settings/prefs.fit")})});
  pod->backupClicked();
  settle();
  ASSERT_TRUE(pod->backups());
  EXPECT_EQ(pod->backups()->size(), 1);
  EXPECT_EQ(banners.currentNotification()->displayText(), "The backup is done: 3 files were saved on this computer.");
  EXPECT_TRUE(pod->restoreButton()->isEnabled());
  EXPECT_EQ(pod->lastBackupBottomMargin(), 8);
}

// A finished backup says how many files it saved, then how many it left out and why, each count
// in its singular or plural form; so does a restore of what it left out.
TEST_F(ManageTest, ABackupAndARestoreSayWhatTheyLeftOutAndWhy) {
  const quint64 limit = 5 * 1024 * 1024;
  const struct {
    BackupResult result;
    const char* text;
  } backups[] = {
      {BackupResult(2, 0, 0, limit), "The backup is done: 2 files were saved on this computer."},
      {BackupResult(2, 6, 2, limit),
       "The backup is done: 2 files were saved on this computer. Left out: 6 files larger than 5 MB, the most a "
       "backup keeps. Left out: 2 files that could not be read from the device or are links off it."},
      {BackupResult(1, 1, 1, limit),
       "The backup is done: 1 file was saved on this computer. Left out: 1 file larger than 5 MB, the most a backup "
       "keeps. Left out: 1 file that could not be read from the device or is a link off it."},
      {BackupResult(0, 0, 0, limit), "Nothing was backed up: the device holds none of the files that are backed up."},
      {BackupResult(0, 3, 0, limit),
       "Nothing was backed up. Left out: 3 files larger than 5 MB, the most a backup keeps."},
  };
  for (const auto& c : backups) EXPECT_EQ(backup_operations::backupResultText(c.result), QString::fromUtf8(c.text));
  EXPECT_EQ(backup_operations::restoreResultText(BackupResult(4, 0, 0, 0)), "The backup has been restored.");
  EXPECT_EQ(backup_operations::restoreResultText(std::nullopt), "The backup has been restored.");
  EXPECT_EQ(backup_operations::restoreResultText(BackupResult(4, 0, 1, 0)),
            "The backup has been restored. Left out: 1 file that could not be read on this computer or whose place on "
            "the device is a link off it.");

  // On the page: Back Up Now ends with the service's result in the banner.
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  fake.replyList("backupsForDevice:",
                 QList<ImmutableBackup>{backup("2026-12-19T08:00:00",
                                               {QStringLiteral("Archive/a.gpx"), QStringLiteral("Archive/b.gpx")})});
  ManageDeviceViewController page(parts(make(automotive)));
  auto* pod = showBackupPod(page, 760);
  ASSERT_TRUE(pod);
  banners.resize(1000, 40);
  banners.show();
  settle();
  answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup, kPhaseSucceeded,
              {{QLatin1String(kProgressResponseKey), QVariant::fromValue(BackupResult(2, 6, 2, limit))}});
  QTest::mouseClick(pod->backupNowButton(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), QString::fromUtf8(backups[1].text));
  // At the main window's width the banner's two lines fit the bar.
  // Drawn once the bar has slid in, at the main window's width: the text's two lines fit it.
  ASSERT_TRUE(waitUntil([&] { return banners.height() > 0; }, 10s));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&banners, QStringLiteral("backup-left-out-banner")).isEmpty());

  // A restore from the window, with one file left out.
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Restore-1"), kOperationTypeRestore,
              kPhaseSucceeded, {{QLatin1String(kProgressResponseKey), QVariant::fromValue(BackupResult(1, 0, 1, 0))}});
  RestoreBackupWindowController window(make(automotive), fake, &banners, *pod->backups());
  window.restoreClicked();
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(),
            backup_operations::restoreResultText(BackupResult(1, 0, 1, 0)));
  ASSERT_TRUE(waitUntil(
      [&] {
        return banners.findChild<QLabel*>(QStringLiteral("textField"))->text() ==
               banners.currentNotification()->displayText();
      },
      10s));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&banners, QStringLiteral("restore-left-out-banner")).isEmpty());
}

// After a restore that was cut short (the service stopped in the middle of it), the pod says so,
// naming the backup, and offers to run it again; once a restore has ended, the line goes.
TEST_F(ManageTest, ARestoreCutShortIsToldAndOfferedAgain) {
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  const ImmutableBackup newest = backup("2026-12-19T08:00:00", {QStringLiteral("Archive/a.gpx")});
  const ImmutableBackup cut = backup("2026-12-18T09:30:00", {QStringLiteral("Archive/b.gpx")});
  fake.replyList("backupsForDevice:", QList<ImmutableBackup>{newest, cut});
  const auto unfinished = [this](const std::optional<QDateTime>& date) {
    Coder coded;
    coded.encodeDate(date.value_or(QDateTime()));
    fake.setReply("unfinishedRestoreForDevice:", coded.data());
  };
  unfinished(cut.date());
  ManageDeviceViewController page(parts(make(automotive)));
  auto* pod = showBackupPod(page, 760);
  ASSERT_TRUE(pod);
  ASSERT_TRUE(pod->unfinishedRestoreText()->isVisible());
  EXPECT_EQ(pod->unfinishedRestoreText()->text(),
            fillPlaceholders(localizedString(QStringLiteral("UnfinishedRestore")), {BackupModel(cut).displayName()}));
  ASSERT_TRUE(pod->restoreAgainButton()->isVisible());
  EXPECT_EQ(pod->restoreAgainButton()->text(), localizedString(QStringLiteral("RestoreAgain")));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(page.tab(QStringLiteral("UtilitiesViewController")),
                                            QStringLiteral("backup-pod-unfinished-restore"))
                   .isEmpty());

  // Restore Again restores that backup; the service no longer tells of a restore cut short.
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Restore-2"), kOperationTypeRestore,
              kPhaseSucceeded, {{QLatin1String(kProgressResponseKey), QVariant::fromValue(BackupResult(1, 0, 0, 0))}});
  unfinished(std::nullopt);
  QTest::mouseClick(pod->restoreAgainButton(), Qt::LeftButton);
  settle();
  Decoder sent = argumentsOf("startRestoreForDevice:backup:merge:");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  EXPECT_EQ(sent.decodeObject().value<ImmutableBackup>().date(), cut.date());
  EXPECT_FALSE(sent.decodeBool());
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("RestoreComplete")));
  EXPECT_FALSE(pod->unfinishedRestoreText()->isVisible());
  EXPECT_FALSE(pod->restoreAgainButton()->isVisible());

  // A restore cut short whose backup is no longer on the computer is told, with nothing to run again.
  unfinished(QDateTime::fromString(QStringLiteral("2026-10-01T12:00:00"), Qt::ISODate));
  pod->loadBackups();
  settle();
  EXPECT_TRUE(pod->unfinishedRestoreText()->isVisible());
  EXPECT_FALSE(pod->restoreAgainButton()->isVisible());
}

// The restore window with nothing to restore says so and offers no Restore; with backups, Restore
// follows the choice.
TEST_F(ManageTest, TheRestoreWindowOffersRestoreOnlyForAChosenBackup) {
  const ClientDevice::Fields automotive = fields(2);
  RestoreBackupWindowController empty(make(automotive), fake, &banners, {});
  EXPECT_FALSE(empty.restoreButton()->isEnabled());
  EXPECT_TRUE(empty.backupList()->isHidden());
  RestoreBackupWindowController two(
      make(automotive), fake, &banners,
      {BackupModel(backup("2026-12-18T09:30:00")), BackupModel(backup("2026-11-02T17:05:00"))});
  EXPECT_TRUE(two.restoreButton()->isEnabled());
  two.backupList()->clearSelection();
  EXPECT_FALSE(two.restoreButton()->isEnabled());
}

TEST_F(ManageTest, FavouritesComeFromAnotherDevicesBackupMerged) {
  ClientDevice::Fields target = fields(2);
  ClientDevice::Fields source = fields(2);
  source.unitID = kOtherUnit;
  source.name = QStringLiteral("Old Navigator");
  ClientDevice::Fields noBackups = fields(4);
  noBackups.unitID = 42;
  fake.replyList("getDevices",
                 QList<ClientDevice>{ClientDevice(target), ClientDevice(noBackups), ClientDevice(source)});
  fake.replyList("backupsForDevice:",
                 QList<ImmutableBackup>{backup("2026-12-01T10:00:00", {QStringLiteral("GPX/current.GPX")})});
  QWidget window;
  auto* pod = new FavoritesPodViewController(make(target), fake, &banners, &window);
  ASSERT_FALSE(pod->isHidden());
  ASSERT_EQ(pod->otherDevices().size(), 1);
  EXPECT_EQ(pod->otherDevices().first().unitID(), kOtherUnit);
  ASSERT_EQ(pod->otherDevicesBackups().size(), 1);
  EXPECT_EQ(FavoritesPodViewController::findGpxFile(pod->otherDevicesBackups().first().backup()),
            QStringLiteral("/backups/2026-12-01T10:00:00/GPX/current.GPX"));
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Transfer-1"), kOperationTypeRestore);
  pod->transferClicked();
  Decoder sent = argumentsOf("startRestoreForDevice:backup:merge:");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  sent.decodeObject();
  EXPECT_TRUE(sent.decodeBool()) << "favourites are merged";
  // Alone, the device has nothing to take favourites from.
  fake.replyList("getDevices", QList<ClientDevice>{ClientDevice(target)});
  FavoritesPodViewController alone(make(target), fake, &banners);
  EXPECT_TRUE(alone.isHidden());
}

// ---- Storage

TEST(StorageSpace, GaugeLevelsPercentAndWarning) {
  const struct {
    quint64 freeSpace, total;
    double level;
    std::optional<int> percent;
    bool warning;
  } cases[] = {
      {10, 100, 18.0, 90, true},
      {11, 100, 17.8, 89, false},
      {4, 100, 19.2, 96, true},
      {0, 0, 0.0, std::nullopt, false},
      {100, 100, 0.0, 0, false},
      // Double arithmetic gave 56 for this one.
      {4300000000, 10000000000, 11.4, 57, false},
      {1, 18446744073709551615ull, 20.0, 99, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freeSpace << "/" << c.total);
    EXPECT_NEAR(StorageSpaceUtility::diskSpaceLevel(c.freeSpace, c.total), c.level, 1e-9);
    EXPECT_EQ(StorageSpaceUtility::usedPercent(c.freeSpace, c.total), c.percent);
    EXPECT_EQ(StorageSpaceUtility::isAtWarningLevel(c.freeSpace, c.total), c.warning);
  }
  EXPECT_EQ(StorageSpaceUtility::diskSpaceWarningLevel(), 18.0);
  EXPECT_EQ(StorageSpaceUtility::diskSpaceCriticalLevel(), 19.0);
  EXPECT_EQ(StorageSpaceUtility::diskSpacePercentDisplay(10, 100, QStringLiteral("%@% used")), "90% used");
}

TEST_F(ManageTest, TheStoragePodSuggestsACardOnlyForAnEmptySlot) {
  const struct {
    qint32 mediaType;
    quint64 cardTotal;
    bool almostFull;
    bool cardGauge;
  } cases[] = {
      {2, 0, true, false}, {3, 0, true, false}, {0, 0, false, false}, {1, 0, false, false}, {3, 1000, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mediaType);
    ClientDevice::Fields f = fields(2);
    f.externalMediaType = c.mediaType;
    fake.clearCalls();
    QWidget window;
    auto* pod = new StoragePodViewController(make(f), fake, nullptr, &window);
    EXPECT_EQ(fake.count("startGetDeviceStorageInfoForDevice:"), 1);
    fake.clearCalls();
    hubtest::fire(fake, [](IPCClientListener& l) {
      l.getDeviceStorageInfoForDeviceComplete(kOtherUnit, DeviceStorageInfo(50, 100, 0, 0, false, 0, 0, 0));
    });
    EXPECT_FALSE(pod->deviceInfo()) << "another device's answer";
    hubtest::fire(fake, [&](IPCClientListener& l) {
      l.getDeviceStorageInfoForDeviceComplete(kUnit, DeviceStorageInfo(10, 100, 20, c.cardTotal, true, 0, 0, 0));
    });
    EXPECT_EQ(pod->isDeviceAlmostFull(), c.almostFull);
    EXPECT_EQ(pod->spaceWarning().isEmpty(), !c.almostFull);
    EXPECT_EQ(pod->sdCardGauge() != nullptr, c.cardGauge);
    if (c.cardGauge) {
      EXPECT_TRUE(pod->sdCardGauge()->isSDCardAlmostFull());
      EXPECT_EQ(pod->sdCardGauge()->warningLabel()->text(), localizedString(QStringLiteral("BuyNewSdCard")));
    }
    EXPECT_EQ(pod->internalGauge()->percentLabel()->text(), "Internal storage: 90% used");
    // Disconnected: hidden.
    ClientDevice::Fields gone = f;
    gone.connected = false;
    hubtest::fire(fake, [&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(gone)); });
    EXPECT_TRUE(pod->isHidden());
  }
}

// ---- Optional updates

TEST_F(ManageTest, OptionalUpdatesSortInstallLanguagePacksSmallestFirstAndLeave) {
  auto pack = [](const char* locale, quint64 megabytes) {
    LanguagePackUpdate p;
    p.setLocaleCode(QString::fromLatin1(locale));
    p.setUpdateKey(LanguagePackUpdateKey(QString::fromLatin1(locale)));
    p.setLanguagePackSize(megabytes * 1024 * 1024);
    return p;
  };
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  UpdateGroup::LanguagePacksByKey packs;
  for (const auto& p : {pack("fr_FR", 30), pack("de_DE", 10), pack("en_GB", 20)}) packs.insert(p.updateKey(), p);
  group.setLanguagePacks(packs);
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  QWidget window;
  auto* pod = new OptionalUpdatesPodViewController(parts(make(fields(4))), nullptr, &window);
  QStringList names;
  for (const auto& row : pod->languagePacks()) names << row.name();
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(names, sorted);
  EXPECT_FALSE(pod->installNowButton()->isEnabled());
  pod->setSelected(true, 0, true);
  EXPECT_TRUE(pod->installNowButton()->isEnabled());
  pod->setSelected(true, 0, false);
  EXPECT_FALSE(pod->installNowButton()->isEnabled());
  for (int row = 0; row < 3; ++row) pod->setSelected(true, row, true);

  QStringList started;
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector != "startLanguagePackUpdate:") return;
    Decoder d(call.arguments);
    const auto request = d.decodeRecord<InstallLanguagePackRequest>();
    started << request.update().localeCode();
    const OperationToken token(QStringLiteral("LP-") + request.update().localeCode(), kOperationTypeLanguagePack);
    fake.replyOptional("startLanguagePackUpdate:", std::optional<OperationToken>(token));
    ostrel::uitest::onceRunning(context, [this, token] { complete(fake, token, 8); });
  });
  pod->languageDisclosureClicked();
  pod->installNowClicked();
  EXPECT_EQ(started, (QStringList{"de_DE", "en_GB", "fr_FR"}));
}

// ---- The watch-app automatic updates pod

TEST_F(ManageTest, AutomaticAppUpdatesReadAndAFailedWriteTurnsBack) {
  signInDevice(kUnit);
  QWidget window;
  auto* pod = new ZantrioAppAutoUpdatesViewController(make(fields(4, {QStringLiteral("ZantrioWatchApps")})),
                                                      OAuthUtil::sharedInstance(), &window);
  EXPECT_FALSE(pod->autoUpdateCheck()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return pod->autoUpdateCheck()->isEnabled(); }, 10s));
  const bool before = pod->autoUpdateCheck()->isChecked();
  // A write that works: the box shows the new value; the body names it as a string.
  pod->autoUpdateCheck()->click();
  EXPECT_FALSE(pod->autoUpdateCheck()->isEnabled()) << "disabled while the write runs";
  ASSERT_TRUE(waitUntil([&] { return pod->autoUpdateCheck()->isEnabled(); }, 10s));
  EXPECT_EQ(pod->autoUpdateCheck()->isChecked(), !before);
  webtest::ReceivedRequest put;
  for (const auto& r : received())
    if (r.method == "PUT") put = r;
  EXPECT_EQ(put.path, QStringLiteral("/device-service/deviceservice/device-info/%1/setting/zantrio").arg(kUnit));
  EXPECT_EQ(put.body, QByteArray(before ? R"({"autoUpdate":"false"})" : R"({"autoUpdate":"true"})"));
  // A write that fails puts the box back.
  script("PUT", QStringLiteral("/device-service/deviceservice/device-info/%1/setting/zantrio").arg(kUnit), 500);
  pod->autoUpdateCheck()->click();
  ASSERT_TRUE(waitUntil([&] { return pod->autoUpdateCheck()->isEnabled(); }, 10s));
  EXPECT_EQ(pod->autoUpdateCheck()->isChecked(), !before) << "back as it was";
  // Without a stored sign-in nothing is asked.
  const qsizetype sent = received().size();
  ZantrioAppAutoUpdatesViewController unsigned_(make(fields(4)), OAuthUtil::sharedInstance());
  OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
  settle();
  EXPECT_EQ(received().size(), sent);
}

// A missing authorisation asks the user to sign in; a computer clock the service finds wrong is
// told to the user.
TEST_F(ManageTest, AutomaticAppUpdatesAskForSignInOrTellOfTheClock) {
  signInDevice(kUnit);
  const QString path = QStringLiteral("/device-service/deviceservice/device-info/%1/setting/zantrio").arg(kUnit);
  const struct {
    const char* name;
    QJsonObject headers;
    const char* alert;
  } cases[] = {
      {"unauthorised", {}, "UnauthorizedTitle"},
      {"clock", {{QStringLiteral("Date"), QStringLiteral("Mon, 01 Jan 2001 00:00:00 GMT")}}, "IncorrectTimeTitle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = dialogs.alerts().size();
    script("GET", path, 401, {}, c.headers);
    QWidget window;
    auto* pod = new ZantrioAppAutoUpdatesViewController(make(fields(4, {QStringLiteral("ZantrioWatchApps")})),
                                                        OAuthUtil::sharedInstance(), &window);
    ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() > before; }, 10s));
    EXPECT_EQ(dialogs.alerts().at(before).messageKey, QString::fromLatin1(c.alert));
    EXPECT_FALSE(pod->autoUpdateCheck()->isEnabled()) << "no answer: the box stays as it was";
    if (QDialog* sheet = dialogs.openSheet()) sheet->done(0);
    settle();
  }
}

// ---- The information tab

TEST_F(ManageTest, TheProfileShowsAfterAtLeastOneSecondOfLoading) {
  signInDevice(kUnit);
  // The page's clock is the test's: it stands short of the second while the answer comes, however
  // long the machine takes.
  ostrel::uitest::TestClock clock;
  GeneralInfoViewController tab(parts(make(fields(4, {}, true))));
  EXPECT_EQ(tab.currentItem(), "Loading");
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& r : received())
          if (r.path == "/userprofile-service/socialProfile") return true;
        return false;
      },
      10s));
  clock.advance(GeneralInfoViewController::kMinimumProfileLoadSeconds * 0.9);
  // The answer arrives and the page's timer fires and asks the clock again: the profile waits.
  ASSERT_TRUE(clock.waitForReads(3));
  EXPECT_EQ(tab.currentItem(), "Loading") << "the answer waits for the second to pass";
  clock.advance(GeneralInfoViewController::kMinimumProfileLoadSeconds * 0.2);
  ASSERT_TRUE(waitUntil([&] { return tab.currentItem() == "Profile"; }, 10s));
  ASSERT_TRUE(tab.profile());
  EXPECT_EQ(tab.profile()->displayName(), "Runner") << "the signed-in account's profile";
}

TEST_F(ManageTest, InformationSectionsByDevice) {
  // No fitness service: no account section; a golf device without a sign-in gets the warning.
  GeneralInfoViewController plain(parts(make(fields(4))));
  EXPECT_FALSE(plain.hasKinexaSection());
  EXPECT_EQ(plain.title(), "Info");
  GeneralInfoViewController golf(parts(make(fields(3, {}, true))));
  EXPECT_EQ(golf.currentItem(), "NoAccount");
  EXPECT_FALSE(golf.golfWarningText()->isHidden());
  GeneralInfoViewController fitness(parts(make(fields(4, {}, true))));
  EXPECT_TRUE(fitness.golfWarningText()->isHidden());
  // A scale never offers another account; it asks no update status (its version is its own).
  GeneralInfoViewController scale(parts(make(fields(17, {}, true))));
  EXPECT_TRUE(scale.changeAccountButton()->isHidden());
  fake.clearCalls();
  scale.viewWillAppear();
  EXPECT_EQ(fake.count("statusOfDevice:"), 0);
}

// The device rows are never blank: a device the program does not update still shows its
// software version, and a serial number or registration not known yet says so.
TEST_F(ManageTest, TheInformationRowsAreNeverBlank) {
  for (const int segment : {4, 17}) {
    SCOPED_TRACE(segment);
    GeneralInfoViewController tab(parts(make(fields(segment, {}, true))));
    tab.show();
    for (const char* name : {"serialNumberValueField", "versionValueField", "registrationValueField"}) {
      const auto* value = tab.findChild<QLabel*>(QLatin1String(name));
      ASSERT_NE(value, nullptr) << name;
      EXPECT_FALSE(value->isHidden()) << name;
      EXPECT_FALSE(value->text().trimmed().isEmpty()) << name;
    }
  }
}

// Register on the information tab opens the product registration sheet of the add-device flow
// for the active device; once the service tells of the registration e-mail the button goes.
TEST_F(ManageTest, RegisterOpensTheRegistrationSheetUntilTheDeviceIsRegistered) {
  registerAddDevicePages();
  ServiceClient::setShared(&fake);
  const auto device = make(fields(4));
  ActiveItem::sharedInstance().setDevice(device);
  GeneralInfoViewController tab(parts(device));
  tab.show();
  ASSERT_FALSE(tab.registerButton()->isHidden());
  QStringList sheets;
  dialogs.setOnSheet([&](QDialog* sheet) {
    sheets << QString::fromLatin1(sheet->metaObject()->className());
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(0); });
  });
  tab.registerButton()->click();
  ostrel::test::runQueuedWork();
  EXPECT_EQ(sheets, QStringList{"RegisterDeviceWindowController"}) << "the sheet itself, not a stand-in";
  ClientDevice::Fields registered = fields(4);
  registered.registrationEmail = QStringLiteral("rita@example.com");
  fake.fire([&](IPCClientListener& l) { l.deviceUpdated(ClientDevice(registered), 0); });
  EXPECT_TRUE(tab.registerButton()->isHidden());
  EXPECT_EQ(tab.registrationValue()->text(), "rita@example.com");
  ActiveItem::sharedInstance().reset();
  ServiceClient::setShared(nullptr);
}

// Software is installed once the device reports it: the version shown is the device's, in the one
// form versions are shown ("2.50"), whatever the check's reinstalls name.
TEST_F(ManageTest, TheSoftwareVersionIsTheOneTheDeviceReports) {
  ClientDevice::Fields f = fields(4);
  f.softwarePartNumber = QStringLiteral("006-B1234-00");
  f.softwareVersion = QStringLiteral("250");
  GeneralInfoViewController tab(parts(make(f)));
  // While the service's check has not ended, the device's own version shows, never nothing.
  tab.viewWillAppear();
  EXPECT_EQ(tab.versionValueField()->text(), QStringLiteral("2.50"));
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  UpdateGroup::FirmwareByKey reinstalls;
  FirmwareUpdate other;
  reinstalls.insert(FirmwareUpdateKey(QStringLiteral("006-B9999-00"), QStringLiteral("9.99")), other);
  reinstalls.insert(FirmwareUpdateKey(QStringLiteral("006-B1234-00"), QStringLiteral("300")), other);
  group.setSoftwareReinstalls(reinstalls);
  tab.updatesAvailable(group);
  EXPECT_EQ(tab.versionValueField()->text(), QStringLiteral("2.50"));
  tab.updateCheckFailed(kOtherUnit);
  EXPECT_EQ(tab.versionValueField()->text(), QStringLiteral("2.50"));
}

TEST_F(ManageTest, ChangingTheAccountRemovesTheDeviceWithItsBackupsAndSearchesAgain) {
  signInDevice(kUnit);
  OAuthUtil::sharedInstance().storeItInfo(ITServicesData(), QString::number(kUnit), nullptr);
  GeneralInfoViewController tab(parts(make(fields(4, {}, true))));
  dialogs.answerAlerts({1});
  tab.changeAccountPressed();
  EXPECT_EQ(fake.count("deleteDevice:removeBackups:"), 0) << "Cancel";
  dialogs.answerAlerts({0});
  tab.changeAccountPressed();
  Decoder sent = argumentsOf("deleteDevice:removeBackups:");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  EXPECT_TRUE(sent.decodeBool());
  // The service forgets the device's sign-in tokens with the device; the page deletes none.
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(kUnit), nullptr));
  EXPECT_EQ(navigation.viewControllers().size(), 2);
  EXPECT_EQ(PageStackController::pageName(navigation.topViewController()), "DeviceDetectionViewController");
}

TEST_F(ManageTest, ACancelledSignInPutsTheEarlierSignInBack) {
  signInDevice(kUnit, QStringLiteral("earlier-token"), QStringLiteral("earlier-secret"));
  GeneralInfoViewController tab(parts(make(fields(4, {}, true))));
  tab.signInPressed();
  QDialog* sheet = dialogs.openSheet();
  ASSERT_TRUE(sheet);
  // The sheet stored a sign-in of its own before it was cancelled.
  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("new"), QStringLiteral("s"), QStringLiteral("u")),
                                        kUnit, nullptr);
  sheet->done(0);
  settle();
  const auto kept = OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->authKey(), "earlier-token");
}

// ---- The fitness profile sheet

// A sign-in on the information tab of a device that keeps a fitness profile, whose profile the
// account left incomplete: the program's profile sheet opens over the tab with the form, and
// ends as the user ends it: Save sends the profile and posts the saved banner; Cancel and Escape
// end it without a banner. Either way the tab reads the fitness profile again.
TEST_F(ManageTest, AnIncompleteFitnessProfileOpensTheProfileSheet) {
  const PageFactory::Makers saved = PageFactory::makers();
  registerAddDevicePages();
  // The sign-in sheet stands in for the web page: it signs in with no wellness data.
  ostrel::uitest::standInWindow(QString::fromLatin1(kKinexaSignInWindow), [](QWidget* parent, const QVariantMap&) {
    struct Sheet final : QDialog, KinexaSignInSheet {
      explicit Sheet(QWidget* parent) : QDialog(parent) {}
      const KinexaSignInResults& results() const override { return signedIn; }
      KinexaSignInResults signedIn;
    };
    return static_cast<QDialog*>(new Sheet(parent));
  });
  ServiceClient::setShared(&fake);
  const auto device = make(fields(8, {}, true));
  ActiveItem::sharedInstance().setDevice(device);
  enum class End { Save, Cancel, Escape };
  struct Case {
    const char* name;
    End end;
    int code;  // the sheet's end: 0 saved, 2 cancelled
    bool banner;
  };
  for (const Case& c : {Case{"save", End::Save, 0, true}, Case{"cancel", End::Cancel, 2, false},
                        Case{"escape", End::Escape, 2, false}}) {
    SCOPED_TRACE(c.name);
    banners.dismissNotificationOfType(3, kUnit);
    signInDevice(kUnit);
    GeneralInfoViewController tab(parts(device));
    tab.resize(800, 560);
    tab.show();
    tab.signInPressed();
    QDialog* signIn = dialogs.openSheet();
    ASSERT_TRUE(signIn);
    signIn->done(1);
    ModalWindowController* sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          sheet = qobject_cast<ModalWindowController*>(dialogs.openSheet());
          return sheet != nullptr;
        },
        10s));
    auto* page = qobject_cast<AddDeviceProfileViewController*>(sheet->customView());
    ASSERT_NE(page, nullptr) << "the profile page itself, not a stand-in";
    ASSERT_TRUE(waitUntil([&] { return page->shownView() == page->profileView(); }, 10s));
    ASSERT_NE(page->saveButton(), nullptr);
    std::optional<int> ended;
    QObject::connect(sheet, &QDialog::finished, [&](int code) { ended = code; });
    if (c.end == End::Save) {
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(sheet, QStringLiteral("manage-fitness-profile-sheet")).isEmpty());
      page->findChild<QComboBox*>(QStringLiteral("birthdateDays"))->setCurrentIndex(4);
      page->findChild<QComboBox*>(QStringLiteral("birthdateMonths"))->setCurrentIndex(6);
      page->findChild<QComboBox*>(QStringLiteral("birthdateYears"))->setCurrentIndex(30);
      page->findChild<QComboBox*>(QStringLiteral("genders"))->setCurrentIndex(1);
      page->findChild<QComboBox*>(QStringLiteral("unitPreferences"))->setCurrentIndex(AddDeviceProfileModel::kMetric);
      page->findChild<QLineEdit*>(QStringLiteral("weightInputField"))->setText(QStringLiteral("60"));
      page->findChild<QLineEdit*>(QStringLiteral("heightPrimaryInputField"))->setText(QStringLiteral("165"));
      page->saveButton()->click();
    } else if (c.end == End::Cancel) {
      page->cancelButton()->click();
    } else {
      QTest::keyClick(sheet, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 10s));
    EXPECT_EQ(*ended, c.code);
    settle();
    EXPECT_EQ(banners.hasNotificationOfType(3, kUnit), c.banner);
    if (c.banner) {
      ASSERT_TRUE(banners.currentNotification());
      EXPECT_EQ(banners.currentNotification()->displayText(),
                localizedString(QStringLiteral("KinexaProfileSaveSuccess")));
      bool sent = false;
      for (const auto& r : received())
        sent |= r.method == "PUT" && r.path == "/userprofile-service/userprofile/user-settings";
      EXPECT_TRUE(sent) << "the profile went to the fitness service";
    }
  }
  ActiveItem::sharedInstance().reset();
  ServiceClient::setShared(nullptr);
  PageFactory::setMakers(saved);
}

// ---- The nickname editor

TEST_F(ManageTest, TheNicknameIsSavedOnTheFitnessServiceAndTheService) {
  signInDevice(kUnit);
  QWidget window;
  auto* editor = new EditNicknameWindowController(make(fields(4, {}, true)), fake, nullptr, &window);
  std::optional<int> ended;
  QObject::connect(editor, &QDialog::finished, [&](int code) { ended = code; });
  editor->nicknameEntryWidget()->nameField()->setText(QStringLiteral("Trail Runner"));
  editor->saveClicked();
  EXPECT_TRUE(editor->isQueryRunning());
  ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 10s));
  EXPECT_EQ(*ended, 1);
  EXPECT_FALSE(editor->isQueryRunning());
  Decoder sent = argumentsOf("setFriendlyName:forDevice:");
  EXPECT_EQ(sent.decodeString(), "Trail Runner");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  bool written = false;
  for (const auto& r : received())
    written |= r.method == "PUT" && r.path == QStringLiteral("/device-service/deviceregistration/device/%1").arg(kUnit);
  EXPECT_TRUE(written);
}

TEST_F(ManageTest, CancellingTheNicknameSavesNothing) {
  QWidget window;
  auto* editor = new EditNicknameWindowController(make(fields(4)), fake, nullptr, &window);
  std::optional<int> ended;
  QObject::connect(editor, &QDialog::finished, [&](int code) { ended = code; });
  editor->nicknameEntryWidget()->nameField()->setText(QStringLiteral("Other"));
  editor->cancelClicked();
  ASSERT_EQ(ended, 0);
  EXPECT_EQ(fake.count("setFriendlyName:forDevice:"), 0);
}

// ---- Removing the device, help, cellular

TEST_F(ManageTest, RemovingTheDeviceAsksTheServiceToForgetItAndGoesHome) {
  signInDevice(kUnit);
  OAuthUtil::sharedInstance().storeItInfo(ITServicesData(), QString::number(kUnit), nullptr);
  QWidget window;
  auto* pod = new DeleteDevicePodViewController(parts(make(fields(2))), &window);
  pod->deletePressed();
  ASSERT_TRUE(dialogs.openSheet());
  dialogs.openSheet()->done(0);
  settle();
  EXPECT_EQ(fake.count("deleteDevice:removeBackups:"), 0);
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  EXPECT_EQ(navigation.viewControllers().size(), 2);
  pod->deletePressed();
  auto* warning = static_cast<DeleteDeviceWarningWindowController*>(dialogs.openSheet());
  ASSERT_TRUE(warning);
  warning->removePressed();
  settle();
  Decoder sent = argumentsOf("deleteDevice:removeBackups:");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  EXPECT_FALSE(sent.decodeBool());
  // The service forgets the device's sign-in tokens with the device; the pod deletes none.
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(kUnit), nullptr));
  EXPECT_EQ(navigation.viewControllers().size(), 1);
  // Back on the hub, a banner says the device was removed.
  const PageNotificationPtr said = banners.currentNotification();
  ASSERT_TRUE(said);
  EXPECT_EQ(said->displayText(), fillText(QStringLiteral("DeviceRemovedBanner"), {make(fields(2))->name()}));
}

TEST(HelpAndManuals, LinksByDevice) {
  ostrel::uitest::UiTestEnvironment env;
  env.useShippedStrings();
  client_settings::registerDefaultSettings();
  ClientDevice::Fields f = fields(4);
  HelpAndManualsViewController none(make(f));
  ASSERT_EQ(none.hyperlinks().size(), 1);
  EXPECT_EQ(none.hyperlinks().first().name(), "Dodoze Product Support");
  f.faqUrl = QStringLiteral("https://support.dodoze.com/faq/forelan");
  HelpAndManualsViewController faq(make(f));
  ASSERT_EQ(faq.hyperlinks().size(), 1);
  EXPECT_EQ(faq.hyperlinks().first().url(), f.faqUrl);
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{" Owner's Manual (PDF) \n", "Owner's Manual (PDF)"},
               {"owner's manual (pdf)", "owner's manual (pdf)"},
               {"End User License Agreement", "End User License Agreement"},
               {"\tService Notes", "Service Notes"}};
  for (const auto& c : cases)
    EXPECT_EQ(HelpAndManualsViewController::translateManual(Hyperlink(QString::fromLatin1(c.name), "https://x")).name(),
              QString::fromLatin1(c.shown));
}

TEST(CellularData, TheSheetCopiesTheDevicesIMEI) {
  ostrel::uitest::UiTestEnvironment env;
  env.useShippedStrings();
  client_settings::registerDefaultSettings();
  CellularDeviceIdWindowController sheet(make(fullDevice()));
  EXPECT_EQ(sheet.IMEITextField()->text(), "356938035643809");
  sheet.copyIMEI();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "356938035643809");
  CellularDataViewController pod(make(fullDevice()));
  EXPECT_EQ(pod.activationURL().scheme(), "https");
  EXPECT_EQ(pod.activationURL().fragment(), "checkDevice");
  EXPECT_EQ(pod.headerLabel()->text(), "Activate Cellular Data with Aldermoor Mobile");
}

// ---- The maps tab

TEST_F(ManageTest, MapBoxesByWhatTheUpdateGroupHolds) {
  using update_fixtures::mapUpdate;
  auto keyed = [](const QVariantList& maps) {
    UpdateGroup::ObjectsByKey byKey;
    for (const QVariant& map : maps) byKey.insert(map.value<MapUpdate>().updateKey(), map);
    return byKey;
  };
  const struct {
    const char* name;
    int updates, reinstalls;
    bool forSale, noGroup;
    bool hideUpdates, hideReinstall, hidePurchase, hideSearch, hidePopUp;
    int tableHeight;
  } cases[] = {
      {"no group", 0, 0, false, true, true, true, true, false, false, 0},
      {"updates only", 1, 0, false, false, false, true, true, true, false, 32},
      {"three updates", 3, 0, false, false, false, true, true, true, false, 96},
      {"four updates", 4, 0, false, false, false, true, true, true, false, 128},
      {"ten updates", 10, 0, false, false, false, true, true, true, false, 128},
      {"one reinstall", 0, 1, false, false, true, false, true, true, true, 0},
      {"one of each", 1, 1, false, false, false, false, true, true, false, 32},
      {"two reinstalls", 0, 2, false, false, true, false, true, true, false, 0},
      {"for sale only", 0, 0, true, false, true, true, false, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noGroup) {
      fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
    } else {
      MutableUpdateGroup group(hubtest::group(kUnit, 0));
      QVariantList updates, reinstalls;
      for (int i = 0; i < c.updates; ++i) updates << mapUpdate(QStringLiteral("Update %1").arg(i));
      for (int i = 0; i < c.reinstalls; ++i) reinstalls << mapUpdate(QStringLiteral("Region %1").arg(i));
      group.setMapUpdates(keyed(updates));
      group.setMapReinstalls(keyed(reinstalls));
      if (c.forSale) group.setMapsForSale({QVariant(QStringLiteral("010-ROAD-2027"))});
      fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
    }
    ManageMapsViewController tab(parts(make(fields(2))));
    EXPECT_EQ(tab.shouldHideUpdatesAvailablePod(), c.hideUpdates);
    EXPECT_EQ(tab.shouldHideReinstallPod(), c.hideReinstall);
    EXPECT_EQ(tab.shouldHidePurchasePod(), c.hidePurchase);
    EXPECT_EQ(tab.shouldHideSearchForMapsPod(), c.hideSearch);
    EXPECT_EQ(tab.tableViewHeight(), c.tableHeight);
    if (!c.hideReinstall) {
      EXPECT_EQ(tab.isPopUpHidden(), c.hidePopUp);
    }
    EXPECT_EQ(tab.title(), "Manage Maps");
  }
}

TEST_F(ManageTest, TheMapRowsAndThePopUpListTheMapsByName) {
  const QStringList names{"Pacific", "Alps", "Nordic", "Caribbean", "Europe", "Iberia"};
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  UpdateGroup::ObjectsByKey updates, reinstalls;
  for (const QString& name : names) {
    const QVariant update = update_fixtures::mapUpdate(name);
    updates.insert(update.value<MapUpdate>().updateKey(), update);
    reinstalls.insert(update.value<MapUpdate>().updateKey(), update);
  }
  group.setMapUpdates(updates);
  group.setMapReinstalls(reinstalls);
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  ManageMapsViewController tab(parts(make(fields(2))));
  QStringList rows;
  for (const QLabel* label : tab.findChild<QWidget*>(QStringLiteral("tableView"))->findChildren<QLabel*>())
    rows << label->text();
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rows, sorted);
  const auto* popUp = tab.findChild<QComboBox*>();
  ASSERT_NE(popUp, nullptr);
  QStringList items;
  for (int i = 0; i < popUp->count(); ++i) items << popUp->itemText(i);
  EXPECT_EQ(items, sorted);
}

TEST_F(ManageTest, InstallingAMapAsksForItsAgreementThenOpensTheIntro) {
  QVariant update = update_fixtures::mapUpdate(QStringLiteral("Europe"));
  MapUpdate withEula = update.value<MapUpdate>();
  withEula.setEulaUrl(QUrl(QStringLiteral("http://127.0.0.1:1/eula/maps-europe")));
  update = QVariant::fromValue(withEula);
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  group.setMapUpdates({{withEula.updateKey(), update}});
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  QWidget window;
  auto* tab = new ManageMapsViewController(parts(make(fields(2))), &window);
  tab->installPressed(5);
  EXPECT_EQ(dialogs.openSheet(), nullptr) << "a row past the updates does nothing";
  tab->installPressed(0);
  QDialog* agreement = dialogs.openSheet();
  ASSERT_TRUE(agreement) << "the licence sheet";
  agreement->done(0);
  settle();
  EXPECT_EQ(navigation.viewControllers().size(), 2) << "declined: nothing opens";
  tab->installPressed(0);
  ASSERT_TRUE(dialogs.openSheet());
  dialogs.openSheet()->done(1);
  settle();
  ASSERT_EQ(navigation.viewControllers().size(), 3);
  EXPECT_EQ(PageStackController::pageName(navigation.topViewController()), "UpdateIntroViewController");
}

}  // namespace

// The last backup is dated as the last check and the last sync are, by the one relative date
// form: a backup just made is "Just now", one of earlier today "Today at ...", an older one has
// its day and time.
TEST_F(ManageTest, TheLastBackupIsDatedAsTheLastCheckIs) {
  env.useStrings({{"LastBackup", "%@"}, {"LastChecked", "%@"}, {"JustNow", "Just now"}, {"TodayAt", "Today at %@"}});
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  const QDateTime now = QDateTime::currentDateTime();
  for (const QDateTime& when : {now.addSecs(-10), now.addSecs(-2 * 3600), now.addDays(-40)}) {
    SCOPED_TRACE(when.toString(Qt::ISODate).toStdString());
    fake.replyList("backupsForDevice:",
                   QList<ImmutableBackup>{ImmutableBackup(when, QStringLiteral("/backups/b"), {})});
    QWidget window;
    auto* pod = new BackupPodViewController(make(automotive), fake, &banners, &window);
    settle();
    UpdateCheckHelper checked;
    checked.updateTimeWithDate(when);
    EXPECT_EQ(pod->lastBackupText()->text(), checked.formattedLastCheckTime());
  }
}
