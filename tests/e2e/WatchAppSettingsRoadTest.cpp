// The web-form settings window of a watch app end to end (WatchAppsRoad.h): the form shows the
// settings file the watch holds, read through the service, and a save writes the form's values,
// turned into a file by the store, back into the watch's settings folder; the settings button of
// the watch's app on the list opens that window.

#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Store/StoreWebPages.h"
#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/tests/WatchAppTestSupport.h"
#include "tests/e2e/WatchAppsRoad.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <variant>

using namespace watch_apps_road;

namespace {

TEST_F(WatchAppsRoadTest, AWebFormSaveWritesTheAppsSettingsFile) {
  // The tide app's settings as the watch holds them.
  const QString settings = volume + QStringLiteral("/Dodoze/Apps/Settings/TIDES.SET");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
  writeFile(settings,
            watch_app_test::settingsFile(zts::Dictionary{{"units", zts::Number::int64(0)}, {"runner", "Rita"}}));
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  const StoreItemViewController* tides = row(*shown, sample_device::kWifiStoreAppId);
  ASSERT_NE(tides, nullptr);
  const auto record = shown->modelForRow(tides)->zantrioApp();
  ASSERT_TRUE(record && std::holds_alternative<StoreApp>(*record));
  const StoreApp app = std::get<StoreApp>(*record);
  const auto device = ipc->service()->getFullDevice(kWatch);
  ASSERT_TRUE(device);

  NotificationViewController banners;
  AppSettingsWindowController window(*client, &banners, app, app.appName(), QPixmap(),
                                     std::make_shared<const ClientDevice>(*device), nullptr, QStringLiteral("en_GB"));
  window.show();
  ASSERT_TRUE(waitUntil([&] { return !window.isLoading() || window.isClosed(); }, 60s));
  ASSERT_FALSE(window.isClosed()) << "the form did not load";
  EXPECT_EQ(window.settingsData().value_or(QByteArray()), R"({"runner":"Rita","units":0})")
      << "the form holds the watch's file";

  // Another name, saved: the service writes the store's file in the watch's settings folder.
  window.runScriptInForm(QStringLiteral("form.elements['runner'].value = 'Kim';"));
  window.saveButtonPressed();
  ASSERT_TRUE(waitUntil([&] { return window.isClosed(); }, 60s));
  EXPECT_EQ(window.closedWith(), AppSettingsWindowController::kSaved);
  const QByteArray written = readFile(settings);
  ASSERT_TRUE(written.startsWith(QByteArray("SET\0", 4))) << written.toStdString();
  const QJsonObject values = QJsonDocument::fromJson(written.mid(4)).object();
  EXPECT_EQ(values.value(QStringLiteral("runner")).toString(), QStringLiteral("Kim"));
  EXPECT_TRUE(values.contains(QStringLiteral("units")));
}

TEST_F(WatchAppsRoadTest, ASettingsClickOnTheListOpensTheFormOfTheSettingsTheWatchHolds) {
  // The page opens the window from the factory, as the program's web pages register it; the window
  // takes the program's service client, which stays until the page and its window are gone.
  // (The active item is made first, so that it stays with the program's own client.)
  registerStoreWebPages();
  ActiveItem& active = ActiveItem::sharedInstance();
  ServiceClient::setShared(client.get());
  const std::shared_ptr<void> sharedClient(nullptr, [&active](void*) {
    ServiceClient::setShared(nullptr);
    active.reset();
  });
  const auto shown = shownPage();
  ASSERT_TRUE(shown && !left);
  StoreItemViewController* tides = row(*shown, sample_device::kWifiStoreAppId);
  ASSERT_NE(tides, nullptr);
  const auto listed = shown->modelForRow(tides)->appItem();
  ASSERT_TRUE(listed && listed->hasSettings()) << "the store lists the watch's tide app with settings";
  ASSERT_FALSE(tides->settingsButton()->isHidden()) << "the watch keeps settings files";
  // The window reads the file of the device shown, which the watch's dashboard made the active one,
  // through the program's service client.
  const auto device = ipc->service()->getFullDevice(kWatch);
  ASSERT_TRUE(device);
  active.setDevice(std::make_shared<const ClientDevice>(*device));

  QTest::mouseClick(tides->settingsButton(), Qt::LeftButton);
  auto* window = qobject_cast<AppSettingsWindowController*>(dialogs.openSheet());
  ASSERT_NE(window, nullptr) << "the click opened no settings window";
  ASSERT_TRUE(waitUntil([&] { return !window->isLoading() || window->isClosed(); }, 60s));
  ASSERT_FALSE(window->isClosed()) << "the form did not load";
  // The sample watch's own file for the app, read through the service.
  EXPECT_EQ(window->settingsData().value_or(QByteArray()), R"({"harbour":"Lantern Bay","units":0})");
  window->cancelButtonPressed();
  EXPECT_TRUE(waitUntil([&] { return window->isClosed(); }, 10s));
}

}  // namespace
