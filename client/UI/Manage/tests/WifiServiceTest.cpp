// The Wi-Fi pod and the device settings pod with the real service over the real IPC connection:
// the sample Wi-Fi watch's stored networks are listed from its enciphered answer file, a network
// added, deleted and restored reaches the watch's input file, and the sample bike light's
// settings pod saves a switched mode into the light's new settings file.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Manage/BooleanMenuFieldViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/Utilities/SettingsMenuGroupViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ServiceTestSetup.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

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
    watchVolume = QDir::home().filePath(QStringLiteral("volumes/FORELAN965"));
    lightVolume = QDir::home().filePath(QStringLiteral("volumes/HALDEN300"));
    const QString& watch = watchVolume;
    const QString& light = lightVolume;
    ASSERT_TRUE(sample_device::writeWifiDeviceFolder(watch));
    ASSERT_TRUE(sample_device::writeBikeLightFolder(light));
    ostrel::uitest::useServiceMountTable(mountTableLine(watch, 8, 33) + mountTableLine(light, 8, 49));
    ASSERT_TRUE(service.start(ipc, 20s));
    for (const quint32 unit : {sample_device::kWifiUnitId, sample_device::kBikeLightUnitId})
      ASSERT_TRUE(addFoundDevice(ipc, unit));
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    ConnectDeviceWindowController::setModalOverride(
        [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
  }
  void TearDown() override {
    wifiPod.reset();
    ConnectDeviceWindowController::setModalOverride({});
    ActiveItem::sharedInstance().reset();
    EXPECT_TRUE(service.stop());
  }
  std::shared_ptr<const ClientDevice> managed(quint32 unit) {
    const std::optional<ClientDevice> device = ipc.service()->getManagedDeviceWithID(unit);
    return device ? std::make_shared<const ClientDevice>(*device) : nullptr;
  }
  // The watch's Wi-Fi pod, once it lists the watch's networks: the watch is signed in to the
  // fitness service and has its credentials.
  void openTheWifiPod() {
    const auto watch = managed(sample_device::kWifiUnitId);
    ASSERT_TRUE(watch);
    ActiveItem::sharedInstance().setDevice(watch);
    OAuthUtil::sharedInstance().storeInfo(
        OAuthInfo(QStringLiteral("device-token"), QStringLiteral("device-secret"), QStringLiteral("rita")),
        sample_device::kWifiUnitId, nullptr);
    const OAuthInfoWifi credentials(QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"),
                                    QStringLiteral("sec"));
    wifiPod = std::make_unique<WiFiPodViewController>(nullptr, client, OAuthUtil::sharedInstance(), &banners,
                                                      std::nullopt, credentials, false, ActiveItem::sharedInstance(),
                                                      PendingItem::sharedInstance());
    ASSERT_TRUE(waitUntil([&] { return wifiPod->state() == WiFiPodViewController::State::List; }, 20s));
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  Simulator simulator;
  ServiceProcess service;
  IPCClient ipc{IPCClient::Options{}};
  IpcServiceClient client{ipc};
  ostrel::uitest::ProgramBannerBar banners;
  QString watchVolume;
  QString lightVolume;
  std::unique_ptr<WiFiPodViewController> wifiPod;
};

TEST_F(ConfigurationWithService, TheWifiPodListsTheWatchsStoredNetworks) {
  ASSERT_NO_FATAL_FAILURE(openTheWifiPod());
  WiFiPodViewController& pod = *wifiPod;
  EXPECT_EQ(ssids(pod.savedAccessPoints()), (QStringList{"Cafe Guest", "Home Network"}));
  ASSERT_TRUE(pod.settingsResponse());
  EXPECT_EQ(pod.settingsResponse()->scannedAccessPoints().size(), 3);
  EXPECT_TRUE(pod.settingsResponse()->needsCredentials());
  pod.resize(800, 300);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&pod, QStringLiteral("wifi-pod-with-service")).isEmpty());

  // The chooser offers the networks the watch sees and has not stored, each with how strongly
  // the watch hears it.
  env.useShippedStrings();
  pod.addOrCreatePressed();
  WifiSetupWindowController* sheet = pod.setupWindow();
  ASSERT_TRUE(sheet);
  QStringList rows;
  for (int i = 0; i < sheet->collectionView()->count(); ++i) rows << sheet->collectionView()->item(i)->text();
  EXPECT_EQ(rows, (QStringList{"Library Free  (Open, weak signal)", "Office 5G  (WPA2, good signal)"}));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(sheet, QStringLiteral("wifi-chooser-with-service")).isEmpty());
}

// Adding a network through the sheet, deleting it and undoing the deletion each write the
// watch's enciphered input file, which reads back with the networks of the list.
TEST_F(ConfigurationWithService, AddingDeletingAndUndoingWriteTheWatchsFile) {
  ASSERT_NO_FATAL_FAILURE(openTheWifiPod());
  WiFiPodViewController& pod = *wifiPod;
  const QString input = QDir(watchVolume).filePath(sample_device::kWifiInPath);
  const auto written = [&]() -> QStringList {
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const auto read = ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(
        std::nullopt, file.readAll(), sample_device::kWifiUnitId, nullptr);
    QStringList names;
    if (read)
      for (const AccessPoint& p : read->storedAccessPoints()) names << p.ssid();
    return names;
  };

  pod.addOrCreatePressed();
  WifiSetupWindowController* sheet = pod.setupWindow();
  ASSERT_TRUE(sheet);
  sheet->addOrCreatePressed();
  sheet->networkNameInput()->setText(QStringLiteral("Garden Shed"));
  emit sheet->networkNameInput()->textEdited(QStringLiteral("Garden Shed"));
  sheet->manualAddDone();
  ASSERT_TRUE(
      waitUntil([&] { return !pod.setupWindow() && ssids(pod.savedAccessPoints()).contains("Garden Shed"); }, 20s));
  EXPECT_EQ(written(), (QStringList{"Home Network", "Cafe Guest", "Garden Shed"}));

  const int row = int(ssids(pod.accessPoints()).indexOf(QStringLiteral("Garden Shed")));
  pod.deletePressed(row);
  ASSERT_TRUE(waitUntil(
      [&] {
        return pod.state() == WiFiPodViewController::State::List && !pod.runningOperationToken() &&
               pod.accessPoints().value(row) && pod.accessPoints().at(row)->isUndoPoint();
      },
      20s));
  // The pod writes its saved rows in the order it lists them.
  EXPECT_EQ(written(), (QStringList{"Cafe Guest", "Home Network"}));

  pod.undoPressed(row);
  ASSERT_TRUE(waitUntil(
      [&] {
        return pod.state() == WiFiPodViewController::State::List && !pod.runningOperationToken() &&
               ssids(pod.savedAccessPoints()).contains("Garden Shed");
      },
      20s));
  EXPECT_EQ(written(), (QStringList{"Cafe Guest", "Home Network", "Garden Shed"}));
}

// The bike light's settings pod saves a mode switched on into the light's new settings file.
TEST_F(ConfigurationWithService, TheBikeLightsSettingsPodSavesAToggledMode) {
  const auto light = managed(sample_device::kBikeLightUnitId);
  ASSERT_TRUE(light);
  ActiveItem::sharedInstance().setDevice(light);
  ConfigureSettingsPodViewController pod(nullptr, client, &banners, ActiveItem::sharedInstance());
  ASSERT_TRUE(waitUntil([&] { return pod.menuVc() && pod.menuVc()->isConnectedForm(); }, 20s));
  const QList<FitSetting> read = pod.menuSettings();
  ASSERT_FALSE(read.isEmpty());
  // The first setting of the editor that is off goes on.
  std::function<BooleanMenuFieldViewController*(SettingsMenuGroupViewController*)> firstOff =
      [&](SettingsMenuGroupViewController* editor) -> BooleanMenuFieldViewController* {
    for (BooleanMenuFieldViewController* r : editor->fieldVCs())
      if (!r->isOn() && r->isEnabled()) return r;
    for (SettingsMenuGroupViewController* child : editor->groupsVCs())
      if (auto* r = firstOff(child)) return r;
    return nullptr;
  };
  BooleanMenuFieldViewController* row = firstOff(pod.menuVc());
  ASSERT_TRUE(row);
  const qint32 type = row->fitSetting().type;
  row->toggleClicked();
  pod.saveSettings();
  // The save goes on behind its progress window; the device's answer makes the new baseline.
  EXPECT_TRUE(waitUntil([&] { return pod.originalSettingByType(type) && pod.originalSettingByType(type)->value; }, 20s))
      << "the saved list is the new baseline";
  EXPECT_GT(QFileInfo(QDir(lightVolume).filePath(QStringLiteral("Dodoze/NewFiles/Settings.fit"))).size(), 0);
}

}  // namespace
