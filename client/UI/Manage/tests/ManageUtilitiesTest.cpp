// The utilities tab of the device management page: its pods and their order, the upload cache's
// file rule, the storage arithmetic, the optional-update install order, the watch apps' automatic
// updates, removing a device, help and cellular data.

#include "client/UI/Manage/tests/ManageTestSupport.h"

using namespace managetest;

namespace {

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

}  // namespace
