#pragma once
// The watch-app page end to end, all real but the window around it: the service (its sign-in
// tokens in the desktop's wallet on a session bus of the test's own) watching a mount table of
// the test's own with a copy of the sample Wi-Fi watch (tools/devices/Forelan965: a built-in app,
// a watch face and an app on it, room for 20 apps), the web-service simulator behind the
// service's and the page's web calls (the store lists apps of its own for the watch and queues
// the apps it is told to install on the watch's queue of the fitness service), and the
// page on an IPC client that stands where the user-interface program does. The page lists the
// watch's apps and the store's; removing an app deletes its file and writes the configuration
// without it; installing a store app sends it through the download onto the watch; the web-form
// settings window (WatchAppSettingsRoadTest, where the web engine is built) shows the settings
// file the watch holds and writes the form's values back to it. The road's fixture.

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/IPCClient.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Store/Zantrio/ManageAppsViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "core/IPC/ServiceStatus.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/e2e/Road.h"
#include "tests/support/SessionWallet.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <httplib.h>

namespace watch_apps_road {

using namespace ostrel::test;
using namespace std::chrono_literals;

inline constexpr quint32 kWatch = sample_device::kWifiUnitId;
// A token of the watch's fitness-service sign-in that the simulator knows.
inline const QString kToken = QStringLiteral("device-token-3000000001");
inline const QString kSecret = QStringLiteral("device-secret-3000000001");
// The store's app the test installs (a watch app the store lists for the watch).
inline const QString kStoreAppId = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
// The store's app for the watch alone that asks for permissions (apps-<unit>.json of the fixtures).
inline const QString kPermissionsAppId = QStringLiteral("7C4E2A19-3B5D-4F60-8A71-92B3C4D5E6F7");

class WatchAppsRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString home = QDir::homePath();
    QDir(home + QStringLiteral("/volumes")).removeRecursively();
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setPersistentDomain({});
    simulator = std::make_unique<Simulator>(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    // The page's own web calls run in this program, which keeps the overrides it read: those of
    // the case before pointed at that case's simulator.
    ServerUtil::resetOverrides();

    wallet = std::make_unique<SessionWallet>();
    ASSERT_TRUE(wallet->isRunning()) << wallet->failure().toStdString();
    ASSERT_TRUE(wallet->put(OAuthUtil::authService(), QString::number(kWatch),
                            OAuthInfo(kToken, kSecret, QStringLiteral("rita")).archive()));

    volume = home + QStringLiteral("/volumes/FORELAN965");
    ASSERT_TRUE(copyFolder(sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kWifiFolderName, volume));
    const QString table = home + QStringLiteral("/mounts");
    writeFile(table, mountTableLine(volume));
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    wallet->addTo(environment);
    serviceProcess.setEnvironment(environment);
    ipc = std::make_unique<IPCClient>(IPCClient::Options{});
    ASSERT_TRUE(serviceProcess.start(*ipc));
    client = std::make_unique<IpcServiceClient>(*ipc);
    QString error;
    ASSERT_TRUE(e2e::addAttachedDevice(kWatch, 60s, error)) << error.toStdString();

    // The page's store queries are signed with the watch's token, which the simulator knows.
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    ASSERT_TRUE(
        OAuthUtil::sharedInstance().storeInfo(OAuthInfo(kToken, kSecret, QStringLiteral("rita")), kWatch, nullptr));
    DialogRunner::setShared(&dialogs);
    ConnectDeviceWindowController::setModalOverride(
        [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
    UIConstants::setTimeScale(0.05);
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride(nullptr);
    DialogRunner::setShared(nullptr);
    QThreadPool::globalInstance()->waitForDone(10000);
    client.reset();
    ipc.reset();
    serviceProcess.stop();
  }

  // The row of an app of the page (any type); null when there is none.
  static StoreItemViewController* row(const ManageAppsViewController& page, const QString& appId) {
    for (const ClientAppModelPtr& model : page.models())
      if (model->appId().compare(appId, Qt::CaseInsensitive) == 0) return model->viewController();
    return nullptr;
  }
  static QByteArray uuidBytes(const QString& id) { return QUuid::fromString(id).toRfc4122(); }

  // The page over the service, its list shown.
  std::unique_ptr<ManageAppsViewController> shownPage() {
    const auto device = ipc->service()->getFullDevice(kWatch);
    EXPECT_TRUE(device.has_value());
    if (!device) return nullptr;
    auto page = std::make_unique<ManageAppsViewController>(*client, nullptr, nullptr,
                                                           std::make_shared<const ClientDevice>(*device));
    QObject::connect(page.get(), &ManageAppsViewController::leftPage, [this] { left = true; });
    page->resize(820, 640);
    page->show();
    page->viewWillAppear(false);
    EXPECT_TRUE(waitUntil([&] { return !page->isLoading() || left; }, 60s));
    EXPECT_FALSE(left) << "the read or the store failed";
    return page;
  }
  // Waits until the sync that starts when the watch is attached has read the watch's queue and
  // ended, so that a message queued afterwards is read only by what the test does next.
  bool waitForTheAttachsSync() {
    httplib::Client control("127.0.0.1", simulator->port());
    const bool read = waitUntil(
        [&] {
          const auto res = control.Get("/_sim/sync/queue-log");
          if (!res) return false;
          for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array()) {
            const QJsonObject entry = v.toObject();
            if (entry.value("method") == QLatin1String("GET") && entry.contains("end") &&
                entry.value("path").toString().startsWith(QLatin1String("/device-service/devicemessage/messages")))
              return true;
          }
          return false;
        },
        60s);
    if (!read) return false;
    // An automatic sync of the watch may still come after that read (on a busy computer one
    // started after it): later ones are held back, and one already started runs to its end.
    ipc->service()->blackoutAutoSyncForDevice(kWatch, 0);
    const auto idle = [&] {
      const QList<DeviceOpProgress> sync = ipc->service()->getCurrentSyncProgressesForDevice(kWatch);
      return std::all_of(sync.cbegin(), sync.cend(), [](const DeviceOpProgress& p) { return p.isComplete(); }) &&
             ipc->service()->getServiceStatus().updateStatus() == 0;
    };
    return waitUntil(idle, 60s);
  }
  // Whether the store's installs reach the watch's queue (they do unless a test says otherwise).
  bool deliverInstalls(bool on) {
    httplib::Client control("127.0.0.1", simulator->port());
    const auto posted = control.Post(on ? "/_sim/zantrio/deliver?on=1" : "/_sim/zantrio/deliver?on=0");
    return posted && posted->status == 204;
  }
  // The app files on the watch.
  QStringList appFiles() const {
    return QDir(volume + QStringLiteral("/Dodoze/Apps")).entryList({QStringLiteral("*.PRG")}, QDir::Files);
  }
  // The one app file on the watch that was not among `before`; empty (a failure) otherwise.
  QString addedFile(const QStringList& before) const {
    const QStringList after = appFiles();
    QStringList added;
    for (const QString& name : after)
      if (!before.contains(name)) added << name;
    EXPECT_EQ(added.size(), 1) << after.join(' ').toStdString();
    return added.value(0);
  }

  std::unique_ptr<Simulator> simulator;
  std::unique_ptr<SessionWallet> wallet;
  QString volume;
  bool left = false;
  ServiceProcess serviceProcess;
  std::unique_ptr<IPCClient> ipc;
  std::unique_ptr<IpcServiceClient> client;
  ScriptedDialogRunner dialogs;
};

}  // namespace watch_apps_road
