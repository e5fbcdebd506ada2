// The queue pod with the real service program and the web-service simulator (its software
// answers, no map updates): a copy of the sample device folder is attached, the pod checks for
// updates when it opens, and shows the simulator's firmware for the device as one software update
// to install.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ServiceTestSetup.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

TEST(QueuePodService, ShowsTheSimulatorsFirmwareAsOneSoftwareUpdate) {
  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  // The simulator's software answers, and no map updates: the firmware is the device's only update.
  ostrel::uitest::SoftwareOnlySimulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  const QString table = ostrel::uitest::useServiceMountTable({});
  const QString volume = QDir::home().filePath(QStringLiteral("volumes/FORELAN"));
  ASSERT_TRUE(copyFolder(sample_device::sourceFolder(sourceDir()), volume));

  ServiceProcess service;
  IPCClient ipc(IPCClient::Options{});
  IpcServiceClient client(ipc);
  ASSERT_TRUE(service.start(ipc, 20s));
  writeFile(table, mountTableLine(volume));
  ASSERT_TRUE(waitUntil([&] { return ipc.service()->addDevice(sample_device::kUnitId).has_value(); }, 20s));
  const auto device = ipc.service()->getManagedDeviceWithID(sample_device::kUnitId);
  ASSERT_TRUE(device.has_value());

  // The device's connection starts a check of its own; this request joins it (answered false) or
  // starts another.
  ipc.service()->checkUpdatesForDevice(sample_device::kUnitId);
  ostrel::uitest::ProgramBannerBar bar;
  UpdateCheckHelper helper;
  bar.setFilterUnitID(sample_device::kUnitId);
  QueuePodViewController pod(
      QueuePodInputs{&client, std::make_shared<const ClientDevice>(*device), {}, nullptr, &bar, &helper});
  pod.resize(380, 240);
  pod.show();
  EXPECT_TRUE(
      waitUntil([&] { return pod.currentContentViewName() == QLatin1String("softwareUpdatesAvailableView"); }, 60s))
      << pod.currentContentViewName().toStdString();
  ASSERT_TRUE(pod.updates().has_value());
  EXPECT_EQ(pod.updates()->recommendedFirmware().size(), 1);
  EXPECT_EQ(pod.state().installButtonText(), localizedString(QStringLiteral("Install")));
  EXPECT_EQ(pod.state().updatesAvailableTitle(),
            fillText(QStringLiteral("UpdateAvailable"), {localizedString(QStringLiteral("Software"))}));
  ostrel::uitest::saveSnapshot(&pod, QStringLiteral("QueuePod-Forelan245"));
  EXPECT_TRUE(service.stop());
}

}  // namespace
