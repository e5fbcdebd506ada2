// The add-device flow's Wi-Fi step with the device management's Wi-Fi pod on the fake service:
// when the step goes on, its registration for the wizard and the pod through its door.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/AddDevice/WifiViewController.h"
#include "client/UI/Manage/tests/WifiTestFixture.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/tests/support/UiTestSupport.h"

using namespace wifi_test;

namespace {

// ---- The add-device step

TEST_F(WifiPodTest, TheStepGoesOnAtOnceExceptForAScaleWithoutNetworks) {
  for (const bool scale : {false, true}) {
    SCOPED_TRACE(scale);
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.segment = scale ? 17 : 2;
    traits.dataTypes = {QStringLiteral("WiFiConfiguration")};
    PendingItem::sharedInstance().setDevice(hubtest::devicePtr(traits));
    ActiveItem::sharedInstance().setDevice(nullptr);
    AddDeviceData data;
    data.setWifiResponse(response({}));
    WifiViewController step(&data, fake, &banners, PendingItem::sharedInstance());
    int made = 0;
    step.setPodMaker([&](WifiViewController&) {
      ++made;
      return new WiFiPodViewController(nullptr, fake, OAuthUtil::sharedInstance(), &banners, data.wifiResponse(),
                                       data.wifiOAuth(), true, ActiveItem::sharedInstance(),
                                       PendingItem::sharedInstance(), clock.clock());
    });
    EXPECT_EQ(step.canMoveForward(), !scale);
    step.viewDidAppear(false);
    clock.pass(0.01);
    auto* pod = qobject_cast<WiFiPodViewController*>(step.wifiController());
    ASSERT_TRUE(pod);
    EXPECT_EQ(step.canMoveForward(), !scale);
    EXPECT_EQ(step.nextButton()->isEnabled(), !scale);
    // A network saved by the sheet lets a scale go on; deleting it stops it again.
    fake.clearCalls();
    pod->addOrCreatePressed();
    WifiSetupWindowController* sheet = pod->setupWindow();
    ASSERT_TRUE(sheet);
    sheet->addOrCreatePressed();
    type(sheet->networkNameInput(), QStringLiteral("Home"));
    sheet->manualAddDone();
    clock.pass(1.0);
    complete(writeToken, kPhaseSucceeded);
    QCoreApplication::processEvents();
    clock.pass(0.01);
    EXPECT_TRUE(pod->hasSavedAccessPoints());
    EXPECT_TRUE(step.canMoveForward());
    pod->deletePressed(0);
    answerWrite();
    answerRead(response({}));
    EXPECT_EQ(step.canMoveForward(), !scale);
    step.viewDidAppear(false);
    EXPECT_EQ(made, 1);
  }
}

TEST_F(WifiPodTest, TheStepIsRegisteredForTheWizard) {
  registerManagePages();
  registerAddDevicePages();
  AddDeviceData data;
  QWidget* page = PageFactory::createPage(QStringLiteral("WifiViewController"), PageContext{nullptr, &banners},
                                          {{QStringLiteral("addDeviceData"), QVariant::fromValue<QObject*>(&data)}});
  ASSERT_TRUE(page);
  EXPECT_TRUE(qobject_cast<WifiViewController*>(page));
  delete page;
  PageFactory::registerPage(QStringLiteral("WifiViewController"), {});
  PageFactory::registerPage(doors::nameOf<doors::WifiPod>(), {});
}

// The step's pod comes through the device management's door, with what the flow read: the pod
// itself where it is built in, else (in the tests) the stand-in, with which nothing lets a scale on.
TEST_F(WifiPodTest, TheStepOpensItsPodThroughItsDoor) {
  hubtest::DeviceTraits traits;
  traits.unit = kUnit;
  traits.segment = 17;
  traits.dataTypes = {QStringLiteral("WiFiConfiguration")};
  PendingItem::sharedInstance().setDevice(hubtest::devicePtr(traits));
  AddDeviceData data;
  data.setWifiResponse(response({network("Home")}));
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    if (registered) {
      PageFactory::registerPage<doors::WifiPod>([&](const PageContext& context, doors::WifiPod::Args args) -> QWidget* {
        EXPECT_EQ(context.notificationCenter, &banners);
        return new WiFiPodViewController(nullptr, fake, OAuthUtil::sharedInstance(), &banners, args.wifiResponse,
                                         args.wifiOAuth, true, ActiveItem::sharedInstance(),
                                         PendingItem::sharedInstance(), clock.clock());
      });
    }
    WifiViewController step(&data, fake, &banners, PendingItem::sharedInstance());
    step.viewDidAppear(false);
    if (registered) {
      auto* pod = qobject_cast<WiFiPodViewController*>(step.wifiController());
      ASSERT_TRUE(pod);
      EXPECT_TRUE(pod->inAddDeviceWizard());
    } else {
      auto* standIn = qobject_cast<PlaceholderPage*>(step.wifiController());
      ASSERT_TRUE(standIn);
      EXPECT_EQ(standIn->name(), doors::nameOf<doors::WifiPod>());
      const auto args = doors::argumentsOf<doors::WifiPod>(standIn->arguments());
      ASSERT_TRUE(args.wifiResponse);
      EXPECT_EQ(args.wifiResponse->storedAccessPoints().size(), 1);
      EXPECT_FALSE(args.wifiOAuth);
      EXPECT_FALSE(step.canMoveForward()) << "a scale goes on only with a network the pod saved";
    }
  }
  PageFactory::registerPage(doors::nameOf<doors::WifiPod>(), {});
  PendingItem::sharedInstance().setDevice(nullptr);
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kWiFiPod), {});
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kConfigureSettingsPod), {});
}

}  // namespace
