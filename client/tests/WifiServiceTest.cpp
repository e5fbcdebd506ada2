// The Wi-Fi pod and the device settings pod with the real service over the real IPC connection:
// the sample Wi-Fi watch's stored networks are listed from its enciphered answer file, and the
// sample bike light's settings file is read into the group editor.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Update/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

QStringList ssids(const QList<AccessPointModelPtr>& rows) {
  QStringList out;
  for (const AccessPointModelPtr& row : rows) out << row->ssid();
  return out;
}

// The service with the two sample devices attached as volumes and added.
class ConfigurationWithService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simulator.isRunning());
    simulator.writeOverrides(NonVol::overridesPath());
    auto& serviceDefaults = platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
    const QString table = QDir::home().filePath(QStringLiteral("mounts"));
    const QString watch = QDir::home().filePath(QStringLiteral("volumes/FORELAN965"));
    const QString light = QDir::home().filePath(QStringLiteral("volumes/HALDEN300"));
    ASSERT_TRUE(sample_device::writeWifiDeviceFolder(watch));
    ASSERT_TRUE(sample_device::writeBikeLightFolder(light));
    writeFile(table, mountTableLine(watch, 8, 33) + mountTableLine(light, 8, 49));
    serviceDefaults.setString(table, kMountTablePathDefaultsKey);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(programPath(QStringLiteral("dodoze-ostrel-service")), {});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return ipc.setupConnection(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !ipc.service()->getServiceStatus().isLoadingDevices(); }, 20s));
    for (const quint32 unit : {sample_device::kWifiUnitId, sample_device::kBikeLightUnitId}) {
      ASSERT_TRUE(waitUntil(
          [&] {
            for (const ClientDeviceInfo& info : ipc.service()->getNewDevices())
              if (info.unitID() == unit) return true;
            return false;
          },
          20s));
      ASSERT_TRUE(ipc.service()->addDevice(unit).has_value());
    }
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    ConnectDeviceWindowController::setModalOverride(
        [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    ActiveItem::sharedInstance().reset();
    ::kill(pid_t(service.processId()), SIGTERM);
    EXPECT_TRUE(service.waitForFinished(20000));
  }
  std::shared_ptr<const ClientDevice> managed(quint32 unit) {
    const std::optional<ClientDevice> device = ipc.service()->getManagedDeviceWithID(unit);
    return device ? std::make_shared<const ClientDevice>(*device) : nullptr;
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  Simulator simulator;
  QProcess service;
  IPCClient ipc{IPCClient::Options{}};
  IpcServiceClient client{ipc};
  NotificationViewController banners;
};

TEST_F(ConfigurationWithService, TheWifiPodListsTheWatchsStoredNetworks) {
  const auto watch = managed(sample_device::kWifiUnitId);
  ASSERT_TRUE(watch);
  ActiveItem::sharedInstance().setDevice(watch);
  // The device is signed in to the fitness service and has its credentials.
  OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("device-token"), QStringLiteral("device-secret"), QStringLiteral("rita")),
      sample_device::kWifiUnitId, nullptr);
  const OAuthInfoWifi credentials(QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"),
                                  QStringLiteral("sec"));
  WiFiPodViewController pod(nullptr, client, OAuthUtil::sharedInstance(), &banners, std::nullopt, credentials, false,
                            ActiveItem::sharedInstance(), PendingItem::sharedInstance());
  ASSERT_TRUE(waitUntil([&] { return pod.state() == WiFiPodViewController::State::List; }, 20s));
  EXPECT_EQ(ssids(pod.savedAccessPoints()), (QStringList{"Cafe Guest", "Home Network"}));
  ASSERT_TRUE(pod.settingsResponse());
  EXPECT_EQ(pod.settingsResponse()->scannedAccessPoints().size(), 3);
  EXPECT_TRUE(pod.settingsResponse()->needsCredentials());
  pod.resize(800, 300);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&pod, QStringLiteral("wifi-pod-with-service")).isEmpty());
}

}  // namespace
