// The device hub and the dashboard with the real service over the real IPC connection: the
// sample device, attached as a volume and added, appears as a connected hub item, and a click
// opens its dashboard.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Dashboard/DashboardPages.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Hub/DeviceHubView.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ServiceTestSetup.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

TEST(HubWithService, SampleDeviceAppearsConnectedAndOpensItsDashboard) {
  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  Simulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  // The service's mount table is the test's file; the sample device's volume is in it.
  const QString volume = QDir::home().filePath(QStringLiteral("volumes/FORELAN"));
  ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
  ostrel::uitest::useServiceMountTable(mountTableLine(volume));

  ServiceProcess service;
  IPCClient ipc(IPCClient::Options{});
  IpcServiceClient client(ipc);
  ASSERT_TRUE(service.start(ipc, 20s));
  ASSERT_TRUE(addFoundDevice(ipc, sample_device::kUnitId));

  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  const PageFactory::Makers makers = PageFactory::makers();
  registerDashboardPage();
  NavigationController stack{QRect(0, 0, 1000, 640)};
  ostrel::uitest::ProgramBannerBar banners;
  auto* hub = new DeviceHubViewController(client, stack, banners, OAuthUtil::sharedInstance(),
                                          ActiveItem::sharedInstance(), PendingItem::sharedInstance());
  stack.setRootViewController(hub, false);
  ASSERT_TRUE(waitUntil([&] { return hub->hubItemForUnitID(sample_device::kUnitId) != nullptr; }, 10s));
  DeviceHubItem* item = hub->hubItemForUnitID(sample_device::kUnitId);
  EXPECT_TRUE(item->connected());
  EXPECT_EQ(item->connectionImageName(), "Ostrel_Connected_Green_Circle");
  EXPECT_FALSE(item->displayName().isEmpty());
  stack.view()->resize(1000, 640);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(stack.view(), QStringLiteral("device-hub-with-service")).isEmpty());

  // A click on its view opens its dashboard.
  DeviceHubView* view = hub->viewForItem(item);
  ASSERT_NE(view, nullptr);
  view->show();
  QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
  ASSERT_TRUE(waitUntil(
      [&] { return PageStackController::pageName(stack.topViewController()) == "DashboardViewController"; }, 5s));
  auto* dashboard = qobject_cast<DashboardViewController*>(stack.topViewController());
  ASSERT_TRUE(dashboard->device());
  EXPECT_EQ(dashboard->device()->unitID(), sample_device::kUnitId);
  EXPECT_EQ(dashboard->pods().last()->objectName(), "ActionPodContainerViewController");
  stack.finishAnimation();  // the dashboard has slid in
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(stack.view(), QStringLiteral("dashboard-with-service")).isEmpty());

  stack.setViewControllers({});
  ostrel::test::runQueuedWork();
  PageFactory::setMakers(makers);
  ActiveItem::sharedInstance().reset();
  EXPECT_TRUE(service.stop());
}
