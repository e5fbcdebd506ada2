// The watch-app page end to end (WatchAppsRoad.h): the page lists the watch's apps and the
// store's; removing an app deletes its file and its settings file and writes the configuration
// without it; installing a store app sends it through the download onto the watch; one that asks
// for permissions asks first.

#include "client/Util/AppPermissions.h"
#include "tests/e2e/WatchAppsRoad.h"

#include <QDir>
#include <QFile>
#include <QLabel>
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
  tides->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return !tides->isInstalled() && page.operationRows().isEmpty(); }, 60s))
      << "the removal did not succeed";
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
  const QByteArray file("Trail Timer 2, version 3");
  // Queued once the attach's sync is over (it would deliver the app before the click otherwise).
  ASSERT_TRUE(waitForTheAttachsSync()) << "the sync of the attached watch did not end";
  const QStringList before = QDir(volume + QStringLiteral("/Dodoze/Apps")).entryList({"*.PRG"}, QDir::Files);
  queueApp(kStoreAppId, QStringLiteral("Trail Timer 2"), file);
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  ManageAppsViewController& page = *shown;
  StoreItemViewController* trail = nullptr;
  for (const ClientAppModelPtr& model : page.models())
    if (model->appId() == kStoreAppId) trail = model->viewController();
  ASSERT_NE(trail, nullptr);
  ASSERT_FALSE(trail->isInstalled());

  trail->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return trail->isInstalled() && page.operationRows().isEmpty(); }, 120s))
      << "the install did not end installed";
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  // The store was told; the app's file is on the watch and in the configuration written.
  const QStringList after = QDir(volume + QStringLiteral("/Dodoze/Apps")).entryList({"*.PRG"}, QDir::Files);
  ASSERT_EQ(after.size(), before.size() + 1) << after.join(' ').toStdString();
  QString added;
  for (const QString& name : after)
    if (!before.contains(name)) added = name;
  EXPECT_EQ(readFile(volume + QStringLiteral("/Dodoze/Apps/") + added), file);
  const QByteArray written = readFile(volume + QLatin1Char('/') + sample_device::kAppsInPath);
  EXPECT_TRUE(written.contains(uuidBytes(kStoreAppId)));
  EXPECT_TRUE(page.orderedAppIds().contains(kStoreAppId));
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
