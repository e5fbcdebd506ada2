// The watch-app page end to end (WatchAppsRoad.h): the page lists the watch's apps and the
// store's; removing an app deletes its file and writes the configuration without it; installing
// a store app sends it through the download onto the watch.

#include "tests/e2e/WatchAppsRoad.h"

#include <QDir>
#include <QFile>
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
  EXPECT_TRUE(page.modelForRow(tides)->isSideloaded()) << "the store does not list it for the watch";
  StoreItemViewController* trail = row(page, QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001"));
  ASSERT_NE(trail, nullptr);
  EXPECT_FALSE(trail->isInstalled());

  // Removing the app: its file goes and the configuration written keeps the other two.
  tides->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return row(page, sample_device::kWifiStoreAppId) == nullptr; }, 60s))
      << "the removal did not succeed";
  EXPECT_FALSE(QFile::exists(volume + QStringLiteral("/Dodoze/Apps/TIDES.PRG")));
  EXPECT_TRUE(QFile::exists(volume + QStringLiteral("/Dodoze/Apps/HARBOUR.PRG")));
  const QByteArray written = readFile(volume + QLatin1Char('/') + sample_device::kAppsInPath);
  ASSERT_FALSE(written.isEmpty());
  EXPECT_TRUE(written.contains(uuidBytes(sample_device::kWifiStoreFaceId)));
  EXPECT_TRUE(written.contains(uuidBytes(sample_device::kWifiPreloadedAppId)));
  EXPECT_FALSE(written.contains(uuidBytes(sample_device::kWifiStoreAppId)));
}

TEST_F(WatchAppsRoadTest, AStoreAppInstallsThroughTheDownload) {
  const QByteArray file("Trail Timer 2, version 3");
  queueApp(kStoreAppId, QStringLiteral("Trail Timer 2"), file);
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  ManageAppsViewController& page = *shown;
  StoreItemViewController* trail = nullptr;
  for (const ClientAppModelPtr& model : page.models())
    if (model->appId() == kStoreAppId) trail = model->viewController();
  ASSERT_NE(trail, nullptr);
  ASSERT_FALSE(trail->isInstalled());
  const QStringList before = QDir(volume + QStringLiteral("/Dodoze/Apps")).entryList({"*.PRG"}, QDir::Files);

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

}  // namespace
