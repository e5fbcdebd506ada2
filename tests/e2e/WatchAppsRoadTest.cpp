// The watch-app page end to end (WatchAppsRoad.h): the page lists the watch's apps and the
// store's; removing an app deletes its file and its settings file and writes the configuration
// without it; installing a store app sends it through the download onto the watch; one that asks
// for permissions asks first.

#include "client/UI/Shared/AppPermissions.h"
#include "tests/e2e/WatchAppsRoad.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace watch_apps_road;

namespace {

TEST_F(WatchAppsRoadTest, ThePageListsTheWatchsAndTheStoresAppsAndRemovingOneRewritesTheConfiguration) {
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  ManageAppsViewController& page = *shown;

  // The watch's three apps and the store's own for it.
  ASSERT_NE(row(page, sample_device::kWifiPreloadedAppId), nullptr);
  ASSERT_NE(row(page, sample_device::kWifiStoreFaceId), nullptr);
  StoreItemViewController* tides = row(page, sample_device::kWifiStoreAppId);
  ASSERT_NE(tides, nullptr);
  EXPECT_TRUE(tides->isInstalled());
  EXPECT_FALSE(page.modelForRow(tides)->isSideloaded()) << "the store lists it for the watch";
  StoreItemViewController* trail = row(page, QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001"));
  ASSERT_NE(trail, nullptr);
  EXPECT_FALSE(trail->isInstalled());

  // Removing the app: its file and its settings file go and the configuration written keeps the
  // other two; the store still lists it for the watch, so its row stays, offering it again.
  ASSERT_TRUE(QFile::exists(volume + QLatin1Char('/') + sample_device::kWifiTidesSettingsPath));
  // Asked first: kept once, removed the second time.
  const QString capacity = page.storageButton()->text();
  dialogs.answerAlerts({1, 0});
  tides->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() == 1 && tides->actionButton()->isEnabled(); }, 10s));
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("RemoveAppTitle"));
  EXPECT_TRUE(dialogs.alerts().first().informativeText.contains(QStringLiteral("Tide Tables")));
  EXPECT_TRUE(tides->isInstalled());
  EXPECT_TRUE(QFile::exists(volume + QStringLiteral("/Dodoze/Apps/TIDES.PRG"))) << "removed without a yes";
  tides->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return !tides->isInstalled() && page.operationRows().isEmpty(); }, 60s))
      << "the removal did not succeed";
  EXPECT_EQ(dialogs.alerts().size(), 2);
  EXPECT_NE(page.storageButton()->text(), capacity) << "the capacity shown is the one before the removal";
  EXPECT_EQ(row(page, sample_device::kWifiStoreAppId), tides);
  EXPECT_FALSE(QFile::exists(volume + QStringLiteral("/Dodoze/Apps/TIDES.PRG")));
  EXPECT_FALSE(QFile::exists(volume + QLatin1Char('/') + sample_device::kWifiTidesSettingsPath));
  EXPECT_TRUE(QFile::exists(volume + QStringLiteral("/Dodoze/Apps/HARBOUR.PRG")));
  const QByteArray written = readFile(volume + QLatin1Char('/') + sample_device::kAppsInPath);
  ASSERT_FALSE(written.isEmpty());
  EXPECT_TRUE(written.contains(uuidBytes(sample_device::kWifiStoreFaceId)));
  EXPECT_TRUE(written.contains(uuidBytes(sample_device::kWifiPreloadedAppId)));
  EXPECT_FALSE(written.contains(uuidBytes(sample_device::kWifiStoreAppId)));
}

TEST_F(WatchAppsRoadTest, AStoreAppInstallsThroughTheDownload) {
  // The store queues the app for the watch once it is told to install it; the attach's sync is
  // over first (it would deliver the app beside the page's own download otherwise).
  ASSERT_TRUE(waitForTheAttachsSync()) << "the sync of the attached watch did not end";
  const QStringList before = appFiles();
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  ManageAppsViewController& page = *shown;
  StoreItemViewController* trail = row(page, kStoreAppId);
  ASSERT_NE(trail, nullptr);
  ASSERT_FALSE(trail->isInstalled());

  trail->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return trail->isInstalled() && page.operationRows().isEmpty(); }, 120s))
      << "the install did not end installed";
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  // The app's file is on the watch and in the configuration written.
  EXPECT_EQ(readFile(volume + QStringLiteral("/Dodoze/Apps/") + addedFile(before)),
            QByteArray("Trail Timer 2, version 13\n"));
  const QByteArray written = readFile(volume + QLatin1Char('/') + sample_device::kAppsInPath);
  EXPECT_TRUE(written.contains(uuidBytes(kStoreAppId)));
  EXPECT_TRUE(page.orderedAppIds().contains(kStoreAppId));
}

// The road of the store's own app for the watch: Swell Forecast's download, its permissions
// allowed; once as the store delivers it, once as it does not (the store takes the install and
// the app never reaches the watch's queue): the user is told why, and the row offers it again.
TEST_F(WatchAppsRoadTest, AnAllowedAppEndsOnTheWatchOrSaysWhyItDidNotAndCanBeTriedAgain) {
  ASSERT_TRUE(waitForTheAttachsSync()) << "the sync of the attached watch did not end";
  const QStringList before = appFiles();
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  ManageAppsViewController& page = *shown;
  StoreItemViewController* swell = row(page, kPermissionsAppId);
  ASSERT_NE(swell, nullptr);
  ASSERT_FALSE(swell->isInstalled());
  dialogs.answerModals({1, 1});  // Allow, both times

  // Not delivered: a failure with a reason, the button back.
  ASSERT_TRUE(deliverInstalls(false));
  QTest::mouseClick(swell->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, 120s)) << "nothing said why";
  const AlertSpec told = dialogs.alerts().constFirst();
  EXPECT_EQ(told.messageKey, QStringLiteral("AppInstallFailedTitle"));
  EXPECT_TRUE(told.informativeText.contains(QStringLiteral("Swell Forecast"))) << told.informativeText.toStdString();
  EXPECT_TRUE(page.operationRows().isEmpty());
  EXPECT_FALSE(swell->isInstalled());
  EXPECT_TRUE(swell->actionButton()->isEnabled()) << "the row does not offer the app again";
  EXPECT_EQ(swell->actionImageName(), QStringLiteral("Ostrel_Icon_Download_Normal")) << "it looks greyed out";
  EXPECT_EQ(appFiles(), before);

  // Tried again, delivered: the app is on the watch.
  ASSERT_TRUE(deliverInstalls(true));
  QTest::mouseClick(swell->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return swell->isInstalled() && page.operationRows().isEmpty(); }, 120s))
      << "the install did not end installed";
  EXPECT_EQ(dialogs.modalNames().size(), 2) << "the permissions were not asked each time";
  EXPECT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(readFile(volume + QStringLiteral("/Dodoze/Apps/") + addedFile(before)),
            QByteArray("Swell Forecast, version 4\n"));
  EXPECT_TRUE(readFile(volume + QLatin1Char('/') + sample_device::kAppsInPath).contains(uuidBytes(kPermissionsAppId)));
  EXPECT_TRUE(swell->actionButton()->isEnabled());
}

TEST_F(WatchAppsRoadTest, AStoreAppThatAsksForPermissionsInstallsOnlyWhenTheyAreAllowed) {
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  StoreItemViewController* swell = row(*shown, kPermissionsAppId);
  ASSERT_NE(swell, nullptr) << "the store lists its app with permissions for the watch";
  ASSERT_FALSE(swell->isInstalled());
  QString asked;
  dialogs.setOnModal([&](QDialog& window) {
    if (const auto* permissions = qobject_cast<AppPermissionsWindowController*>(&window))
      asked = permissions->bodyField()->text();
  });
  dialogs.answerModals({0});  // Don't Allow

  QTest::mouseClick(swell->actionButton(), Qt::LeftButton);
  // The row hands the click on after its short delay.
  ASSERT_TRUE(waitUntil([&] { return !dialogs.modalNames().isEmpty(); }, 10s)) << "nothing asked";
  EXPECT_EQ(dialogs.modalNames(), QStringList{QStringLiteral("AppPermissionsWindowController")});
  EXPECT_TRUE(asked.contains(QStringLiteral("Swell Forecast"))) << asked.toStdString();
  EXPECT_FALSE(swell->isInstalled());
  EXPECT_TRUE(shown->operationRows().isEmpty()) << "an install started without the permissions";
}

}  // namespace
