// The garage end to end, all real: the service watching a mount table of the test's own with a
// copy of the sample navigator (tools/devices/Pavlin760), the web-service simulator's garage
// catalogue, pictures and files behind the service's web calls, and the garage page on an IPC
// client that stands where the user-interface program does. The page lists the vehicles, voices
// and the bundle the navigator takes; a vehicle installs onto the navigator and is removed again.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Store/Garage/GarageViewController.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/e2e/Road.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kNavigator = sample_navigator::kUnitId;

class GarageRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString home = QDir::homePath();
    simulator = std::make_unique<Simulator>(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());

    volume = home + QStringLiteral("/volumes/PAVLIN760");
    ASSERT_TRUE(copyFolder(sample_navigator::sourceFolder(sourceDir()), volume));
    const QString table = home + QStringLiteral("/mounts");
    writeFile(table, mountTableLine(volume));
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);

    ipc = std::make_unique<IPCClient>(IPCClient::Options{});
    ASSERT_TRUE(serviceProcess.start(*ipc));
    client = std::make_unique<IpcServiceClient>(*ipc);
    QString error;
    ASSERT_TRUE(e2e::addAttachedDevice(kNavigator, 60s, error)) << error.toStdString();
    ConnectDeviceWindowController::setModalOverride(
        [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride(nullptr);
    QThreadPool::globalInstance()->waitForDone(10000);
    client.reset();
    ipc.reset();
    serviceProcess.stop();
  }

  // The navigator as the service knows it, once it is connected.
  std::shared_ptr<const ClientDevice> navigator() {
    std::optional<ClientDevice> device;
    waitUntil(
        [&] {
          device = ipc->service()->getManagedDeviceWithID(kNavigator);
          return device && device->connected();
        },
        60s);
    return device ? std::make_shared<const ClientDevice>(*device) : nullptr;
  }

  static QStringList names(const GarageViewController& page) {
    QStringList out;
    for (const StoreItemViewController* row : page.filteredRows()) out << row->displayName();
    return out;
  }

  std::unique_ptr<Simulator> simulator;
  QString volume;
  ServiceProcess serviceProcess;
  std::unique_ptr<IPCClient> ipc;
  std::unique_ptr<IpcServiceClient> client;
  ScriptedDialogRunner dialogs;
};

TEST_F(GarageRoadTest, TheNavigatorsGarageListsVehiclesAndVoicesAndAVehicleGoesOnAndOffAgain) {
  const auto device = navigator();
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->nameToDataTypes().contains(QStringLiteral("Vehicle")));
  ASSERT_TRUE(device->nameToDataTypes().contains(QStringLiteral("Voices")));
  GarageViewController page(*client, nullptr, nullptr, device);
  page.resize(780, 560);
  page.show();
  page.viewWillAppear(false);
  page.viewDidAppear(false);
  ASSERT_TRUE(waitUntil([&] { return !page.isLoading() || page.loadingCanceled(); }, 120s));
  ASSERT_FALSE(page.loadingCanceled());
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  EXPECT_EQ(names(page),
            (QStringList{"Camper Van", "Captain Brine", "Retro Roadster", "Road Trip Pack", "Robot Navigator"}));
  for (const StoreItemViewController* row : page.filteredRows()) EXPECT_FALSE(row->isInstalled());
  // The pictures come from the simulator.
  EXPECT_TRUE(waitUntil(
      [&] {
        return std::all_of(page.filteredRows().cbegin(), page.filteredRows().cend(),
                           [](const StoreItemViewController* row) { return !row->image().isNull(); });
      },
      30s));

  // Looked up each time: the page builds its rows anew when the service reports the device again.
  const auto roadster = [&] { return page.rowForItem(GarageUpdateKey(QStringLiteral("veh-retro-roadster"))); };
  const auto settled = [&](bool installed) {
    const StoreItemViewController* row = page.isLoading() ? nullptr : roadster();
    return row && row->actionButton()->isEnabled() &&
           (row->isInstalled() == installed || row->statusField()->text() == QLatin1String("Failed"));
  };
  ASSERT_NE(roadster(), nullptr);
  const QString onDevice = volume + QStringLiteral("/Dodoze/Vehicles/retro-roadster.srf");
  roadster()->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return settled(true); }, 120s));
  EXPECT_TRUE(roadster()->isInstalled());
  EXPECT_EQ(readFile(onDevice),
            readFile(sourceDir() + QStringLiteral("/tools/simulator/fixtures/web/garage/files/retro-roadster.srf")));
  EXPECT_FALSE(page.rowForItem(GarageUpdateKey(QStringLiteral("col-road-trip")))->isInstalled());

  roadster()->actionClicked();
  ASSERT_TRUE(waitUntil([&] { return settled(false); }, 120s));
  EXPECT_FALSE(roadster()->isInstalled());
  EXPECT_FALSE(QFileInfo::exists(onDevice));
  page.viewWillDisappear(false);
}

}  // namespace
