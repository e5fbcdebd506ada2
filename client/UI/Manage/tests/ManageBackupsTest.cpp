// The backup and favourites pods of the device management page: backups newest first, restores,
// what a backup or a restore left out, and favourites from another device's backup.

#include "DeviceLib/DeviceErrors.h"
#include "client/UI/Manage/tests/ManageTestSupport.h"
#include "platform/VastelErrors.h"

using namespace managetest;

namespace {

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

// A fast backup or restore can end while its start call still waits for the token: its window
// closes and the banner tells how it ended, as for any other.
TEST_F(ManageTest, ABackupOrARestoreThatEndsBeforeItsStartCallReturnsIsTold) {
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  fake.replyList("backupsForDevice:", QList<ImmutableBackup>{backup("2026-12-18T09:30:00")});
  QWidget window;
  auto* pod = new BackupPodViewController(make(automotive), fake, &banners, &window);
  settle();
  const auto bannerSays = [&](const QString& text) {
    return ostrel::test::waitUntil([&] {
      settle();
      return banners.currentNotification() && banners.currentNotification()->displayText() == text;
    });
  };
  answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup, kPhaseFailed, {},
              true);
  pod->backupClicked();
  EXPECT_TRUE(bannerSays(localizedString(QStringLiteral("ErrorBackingUp"))));
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Restore-1"), kOperationTypeRestore,
              kPhaseSucceeded, {}, true);
  dialogs.setOnModal([](QDialog& dialog) {
    auto& restore = static_cast<RestoreBackupWindowController&>(dialog);
    restore.backupList()->setCurrentRow(0);
    restore.restoreClicked();
  });
  pod->restoreClicked();
  EXPECT_TRUE(bannerSays(localizedString(QStringLiteral("RestoreComplete"))));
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
      {BackupResult(2, 0, 0, limit, 1),
       "The backup is done: 2 files were saved on this computer. Left out: 1 file that changed on the device during "
       "the backup."},
      {BackupResult(1, 0, 1, limit, 3),
       "The backup is done: 1 file was saved on this computer. Left out: 1 file that could not be read from the device "
       "or is a link off it. Left out: 3 files that changed on the device during the backup."},
      {BackupResult(0, 0, 0, limit, 1),
       "Nothing was backed up. Left out: 1 file that changed on the device during the backup."},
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
  banners.view()->resize(1000, 40);
  banners.view()->show();
  settle();
  answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup, kPhaseSucceeded,
              ProgressInfo{.response = BackupResult(2, 6, 2, limit)});
  QTest::mouseClick(pod->backupNowButton(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), QString::fromUtf8(backups[1].text));
  // At the main window's width the banner's two lines fit the bar.
  // Drawn once the bar has slid in, at the main window's width: the text's two lines fit it.
  ASSERT_TRUE(waitUntil([&] { return banners.view()->height() > 0; }, 10s));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(banners.view(), QStringLiteral("backup-left-out-banner")).isEmpty());

  // A restore from the window, with one file left out.
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Restore-1"), kOperationTypeRestore,
              kPhaseSucceeded, ProgressInfo{.response = BackupResult(1, 0, 1, 0)});
  RestoreBackupWindowController window(make(automotive), fake, &banners, *pod->backups());
  window.restoreClicked();
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(),
            backup_operations::restoreResultText(BackupResult(1, 0, 1, 0)));
  ASSERT_TRUE(waitUntil(
      [&] {
        return banners.view()->findChild<QLabel*>(QStringLiteral("textField"))->text() ==
               banners.currentNotification()->displayText();
      },
      10s));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(banners.view(), QStringLiteral("restore-left-out-banner")).isEmpty());
}

// A backup whose files changed on the device while it ran says how many it left out for that; one
// the computer has no room for says so, where any other failure says only that it failed.
TEST_F(ManageTest, ABackupSaysWhatChangedDuringItAndWhenTheComputerHasNoRoom) {
  const quint64 limit = 5 * 1024 * 1024;
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  fake.replyList("backupsForDevice:",
                 QList<ImmutableBackup>{backup("2026-12-19T08:00:00", {QStringLiteral("Archive/a.gpx")})});
  ManageDeviceViewController page(parts(make(automotive)));
  auto* pod = showBackupPod(page, 760);
  ASSERT_TRUE(pod);
  banners.view()->resize(1000, 40);
  banners.view()->show();
  settle();
  const auto backUp = [&](qint32 phase, const ProgressInfo& info) {
    answerStart("startBackupForDevice:", QStringLiteral("Backup-3000000001"), kOperationTypeBackup, phase, info);
    QTest::mouseClick(pod->backupNowButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(banners.currentNotification());
    return banners.currentNotification() ? banners.currentNotification()->displayText() : QString();
  };
  // Drawn once the bar has slid in with the text.
  const auto drawn = [&](const QString& text, const QString& name) {
    EXPECT_TRUE(waitUntil(
        [&] {
          return banners.view()->height() > 0 &&
                 banners.view()->findChild<QLabel*>(QStringLiteral("textField"))->text() == text;
        },
        10s));
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(banners.view(), name).isEmpty());
  };
  const QString changed = backUp(kPhaseSucceeded, ProgressInfo{.response = BackupResult(3, 0, 0, limit, 1)});
  EXPECT_EQ(changed,
            "The backup is done: 3 files were saved on this computer. Left out: 1 file that changed on the "
            "device during the backup.");
  drawn(changed, QStringLiteral("backup-changed-banner"));

  const QString noRoom = backUp(
      kPhaseFailed, ProgressInfo{.error = vastelError(kVastelBackupComputerSpaceError, QStringLiteral("no room"))});
  EXPECT_EQ(noRoom, localizedString(QStringLiteral("ErrorBackingUpNoRoom")));
  drawn(noRoom, QStringLiteral("backup-no-room-banner"));

  EXPECT_EQ(backUp(kPhaseFailed, ProgressInfo{.error = Error::posix(EIO)}),
            localizedString(QStringLiteral("ErrorBackingUp")));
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
              kPhaseSucceeded, ProgressInfo{.response = BackupResult(1, 0, 0, 0)});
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

// A backup the service stopped under may have ended just before: the page does not say that the
// device could not be backed up nor that there is no backup; it says that the service stopped and,
// once the service is back and finds the device, what the backups on the computer show: the new
// backup with its files, or that the backup did not come.
TEST_F(ManageTest, ABackupTheServiceStoppedUnderIsToldFromTheBackupsOnceTheServiceIsBack) {
  const ClientDevice::Fields automotive = fields(2);
  const ImmutableBackup before = backup("2026-12-18T09:30:00", {QStringLiteral("Archive/b.gpx")});
  const ImmutableBackup made =
      backup("2026-12-19T08:00:00",
             {QStringLiteral("Archive/a.gpx"), QStringLiteral("Archive/b.gpx"), QStringLiteral("Settings/prefs.fit")});
  const struct {
    const char* what;
    QList<ImmutableBackup> listedAfter;
    QString banner;
  } cases[] = {{"the backup ended before the service stopped",
                {made, before},
                fillPlaceholders(localizedString(QStringLiteral("BackupSavedFiles")), {QStringLiteral("3")})},
               {"the backup did not come",
                {before},
                localizedString(QStringLiteral("ErrorBackingUp")) + QLatin1Char(' ') +
                    localizedString(QStringLiteral("OperationEndedWithService"))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
    fake.replyList("backupsForDevice:", QList<ImmutableBackup>{before});
    QWidget window;
    auto* pod = new BackupPodViewController(make(automotive), fake, &banners, &window);
    settle();
    const QString lastBackup = pod->lastBackupText()->text();
    fake.replyOptional("startBackupForDevice:",
                       std::optional<OperationToken>(OperationToken(QStringLiteral("Backup-1"), kOperationTypeBackup)));
    pod->backupClicked();
    hubtest::settle();
    fake.loseConnection();
    settle();
    ASSERT_TRUE(banners.currentNotification());
    EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("BackupEndedWithService")));
    EXPECT_EQ(pod->lastBackupText()->text(), lastBackup) << "told as if there were no backup";
    EXPECT_TRUE(pod->restoreButton()->isEnabled());

    // The service that started again lists the backups and finds the device.
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    fake.replyList("backupsForDevice:", c.listedAfter);
    fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(automotive)); });
    hubtest::settle();
    ASSERT_TRUE(banners.currentNotification());
    EXPECT_EQ(banners.currentNotification()->displayText(), c.banner);
    ASSERT_TRUE(pod->backups());
    EXPECT_EQ(pod->backups()->size(), c.listedAfter.size());
  }
}

// The pod of a device that keeps no backups stays hidden and empty: the device found again (by a
// service started again, or plugged back in) asks it for nothing.
TEST_F(ManageTest, APodOfADeviceWithoutBackupsHearsItsDeviceComeBack) {
  ClientDevice::Fields light = fields(2);
  light.capabilities.reset();
  ASSERT_FALSE(ClientDevice(light).isBackupFeatureAvailable());
  fake.setListening(true);
  ASSERT_TRUE(fake.setupConnection());
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(light)));
  QWidget window;
  auto* pod = new BackupPodViewController(make(light), fake, &banners, &window);
  settle();
  EXPECT_TRUE(pod->isHidden());
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(light)); });
  hubtest::settle();
  EXPECT_TRUE(pod->isHidden());
  EXPECT_EQ(fake.count("backupsForDevice:"), 0);
}

// A restore cut by the device that left and stayed away says why, and the page tells of the
// restore cut short (the service keeps its mark) with Restore Again, as after a killed service.
TEST_F(ManageTest, ARestoreTheDeviceLeftSaysSoAndIsToldAsCutShort) {
  const ClientDevice::Fields automotive = fields(2);
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(ClientDevice(automotive)));
  const ImmutableBackup newest = backup("2026-12-19T08:00:00", {QStringLiteral("Archive/a.gpx")});
  fake.replyList("backupsForDevice:", QList<ImmutableBackup>{newest});
  ManageDeviceViewController page(parts(make(automotive)));
  auto* pod = showBackupPod(page, 760);
  ASSERT_TRUE(pod);
  EXPECT_FALSE(pod->unfinishedRestoreText()->isVisible());
  const Error left = Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                            QStringLiteral("The device was disconnected."));
  answerStart("startRestoreForDevice:backup:merge:", QStringLiteral("Restore-3"), kOperationTypeRestore, kPhaseFailed,
              ProgressInfo{.error = left});
  Coder coded;
  coded.encodeDate(newest.date());
  fake.setReply("unfinishedRestoreForDevice:", coded.data());
  dialogs.setOnModal([](QDialog& dialog) {
    auto& restore = static_cast<RestoreBackupWindowController&>(dialog);
    restore.backupList()->setCurrentRow(0);
    restore.restoreClicked();
  });
  pod->restoreClicked();
  settle();
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(),
            localizedString(QStringLiteral("ErrorRestoring")) + QLatin1Char(' ') +
                localizedString(QStringLiteral("OperationEndedDeviceLeft")));
  EXPECT_TRUE(pod->unfinishedRestoreText()->isVisible());
  EXPECT_TRUE(pod->restoreAgainButton()->isVisible());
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

}  // namespace
