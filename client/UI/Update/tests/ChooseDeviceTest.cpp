// The device choice of a web install: its rows, banners, the hand-over to the web-install
// agent (at once, or after an update check; the last pressed device wins) and the add-device
// and cancel roads.

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/ChooseDeviceViewController.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeWebInstallAgent.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestErrors.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using RecordingAgent = FakeWebInstallAgent;

WebInstallManifestDetails manifest(quint64 contentSource) {
  return WebInstallManifestDetails(
      QJsonObject{{QStringLiteral("updateName"), QStringLiteral("Trail Pack")},
                  {QStringLiteral("sourceUrl"), QStringLiteral("https://trails.example.com")},
                  {QStringLiteral("contentSource"), qint64(contentSource)}});
}

UpdateGroup groupFor(quint32 unit) {
  MutableUpdateGroup g;
  g.setDeviceId(unit);
  return g.copy();
}

class ChooseDeviceTest : public ::testing::Test {
 protected:
  ChooseDeviceTest() {
    hubtest::sharedItemsClient();
    env.useStrings({{"InstallingContentFromSource", "%@ from %@"},
                    {"YouNeedToAddDevice", "add a device for %@ from %@"},
                    {"SerialNumberFormat", "SN %@"},
                    {"InstallOnOneOfYourDevices", "install %@"}});
    fake.setListening(true);
    fake.setupConnection();
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) { return connectAnswer; });
  }
  ~ChooseDeviceTest() override { ConnectDeviceWindowController::setModalOverride(nullptr); }

  std::unique_ptr<ChooseDeviceViewController> page(QList<ClientDevice> devices, quint64 contentSource = 1) {
    QHash<quint32, QVariantList> updates;
    for (const ClientDevice& d : devices)
      updates.insert(d.unitID(), {QVariant::fromValue(QStringLiteral("for-%1").arg(d.unitID()))});
    return std::make_unique<ChooseDeviceViewController>(updates, devices, PageContext{&stack, &banners}, fake,
                                                        manifest(contentSource), &agent);
  }
  static ClientDevice device(quint32 unit, const char* name) {
    ClientDevice::Fields f = hubtest::device({.unit = unit, .name = QString::fromLatin1(name)}).fields();
    f.serialNumber = QStringLiteral("S%1").arg(unit);
    return ClientDevice(f);
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  NavigationController stack{QRect(0, 0, 800, 600)};
  ostrel::uitest::ProgramBannerBar banners;
  RecordingAgent agent;
  int connectAnswer = 1;
};

TEST_F(ChooseDeviceTest, RowsHeaderAndBanner) {
  struct Case {
    const char* name;
    QList<ClientDevice> devices;
    quint64 contentSource;
    bool header;
    QString banner;  // empty: none
    int displayType;
  };
  const std::vector<Case> cases = {
      {"devices, content from a partner",
       {device(1, "Edge"), device(2, "")},
       1,
       true,
       "InstallingPartOfContentFromSource Trail Pack from https://trails.example.com",
       kBannerDisplayInformation},
      {"devices, the maker's own content: no banner", {device(1, "Edge")}, 0, true, "", 0},
      {"no device: only the add row and a warning",
       {},
       0,
       false,
       "add a device for Trail Pack from https://trails.example.com",
       kBannerDisplayWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = page(c.devices, c.contentSource);
    p->show();
    hubtest::settle();
    EXPECT_EQ(p->numberOfRows(), c.devices.size() + 1);
    EXPECT_EQ(p->heightOfRow(0), c.devices.isEmpty() ? 44 : 64);
    EXPECT_EQ(p->heightOfRow(int(c.devices.size())), 44);
    EXPECT_EQ(p->heightOfRow(-1), 44);
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("chooseDeviceHeader"))->isVisible(), c.header);
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("chooseDeviceSubtitle"))->isVisible(), c.header);
    if (c.header) {
      EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("chooseDeviceSubtitle"))->text(),
                QStringLiteral("install Trail Pack"));
    }
    EXPECT_EQ(bool(p->installNotification()), !c.banner.isEmpty());
    if (p->installNotification()) {
      EXPECT_EQ(p->installNotification()->displayText(), c.banner);
      EXPECT_EQ(p->installNotification()->displayType(), c.displayType);
      EXPECT_EQ(p->installNotification()->unitID(), 0u) << "a global banner";
      EXPECT_EQ(banners.currentNotification(), p->installNotification());
    }
    p->hide();
    EXPECT_FALSE(banners.currentNotification()) << "the banner goes with the page";
  }
  // The second device has no given name: its model names it; serial texts are formatted.
  auto p = page({device(1, "Edge"), device(2, "")});
  EXPECT_EQ(p->deviceItems()[0].displayName(), QStringLiteral("Edge"));
  EXPECT_EQ(p->deviceItems()[1].displayName(), QStringLiteral("Forelan 245"));
  EXPECT_EQ(p->deviceItems()[1].serialDisplay(), QStringLiteral("SN S2"));
}

TEST_F(ChooseDeviceTest, PressingADeviceHandsItsUpdatesToTheAgent) {
  auto p = page({device(1, "Edge"), device(2, "Fenix")});
  p->show();
  // Not attached: nothing asked, the page stays.
  connectAnswer = 0;
  p->deviceButtonPressed(0);
  EXPECT_EQ(fake.count("updatesForDevice:"), 0);
  connectAnswer = 1;

  // The service knows the group: handed over at once.
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(groupFor(2)));
  p->deviceButtonPressed(1);
  ASSERT_EQ(agent.handOvers.size(), 1);
  EXPECT_EQ(agent.handOvers[0].device, 2u);
  EXPECT_EQ(agent.handOvers[0].updates, QVariantList{QStringLiteral("for-2")});
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
}

TEST_F(ChooseDeviceTest, WaitsForACheckAndTheLastPressedDeviceWins) {
  auto p = page({device(1, "Edge"), device(2, "Fenix")});
  p->show();
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
  p->deviceButtonPressed(0);
  p->deviceButtonPressed(1);
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 2);
  EXPECT_TRUE(p->isWaitingForUpdates());
  hubtest::fire(fake, [](IPCClientListener& l) { l.updatesAvailable(groupFor(1)); });
  EXPECT_TRUE(agent.handOvers.isEmpty()) << "the first press was replaced";
  hubtest::fire(fake, [](IPCClientListener& l) {
    l.updateCheckForDevice(1, testsupport::testError(QStringLiteral("d"), testsupport::kTestOtherFailure));
  });
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "another device's failure changes nothing";
  hubtest::fire(fake, [](IPCClientListener& l) { l.updatesAvailable(groupFor(2)); });
  ASSERT_EQ(agent.handOvers.size(), 1);
  EXPECT_EQ(agent.handOvers[0].groupDevice, 2u);
  EXPECT_EQ(agent.handOvers[0].updates, QVariantList{QStringLiteral("for-2")});
  EXPECT_FALSE(p->isWaitingForUpdates());
  hubtest::fire(fake, [](IPCClientListener& l) { l.updatesAvailable(groupFor(2)); });
  EXPECT_EQ(agent.handOvers.size(), 1) << "not waiting any more";

  // A failed check: the server-error alert, and the page waits no longer.
  p->deviceButtonPressed(0);
  hubtest::fire(fake, [](IPCClientListener& l) {
    l.updateCheckForDevice(1, testsupport::testError(QStringLiteral("d"), testsupport::kTestOtherFailure));
  });
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts()[0].messageKey, QStringLiteral("ServerError"));
  EXPECT_FALSE(p->isWaitingForUpdates());
  hubtest::fire(fake, [](IPCClientListener& l) { l.updatesAvailable(groupFor(1)); });
  EXPECT_EQ(agent.handOvers.size(), 1);
}

TEST_F(ChooseDeviceTest, AddADeviceAndCancel) {
  auto p = page({device(1, "Edge")});
  auto* root = new QWidget;
  stack.setRootViewController(root, false);
  p->addDeviceButtonPressed();
  auto* search = qobject_cast<PlaceholderPage*>(stack.visibleViewController());
  ASSERT_TRUE(search);
  EXPECT_EQ(search->name(), QStringLiteral("DeviceDetectionViewController"));
  EXPECT_TRUE(search->arguments().value(QStringLiteral("findAntDevices")).toBool());
  EXPECT_EQ(search->arguments().value(QStringLiteral("webInstallAgent")).value<WebInstallAgent*>(),
            static_cast<WebInstallAgent*>(&agent));
  p->cancelButtonPressed();
  EXPECT_EQ(agent.exits, 1);
  EXPECT_EQ(stack.visibleViewController(), root);
}

TEST_F(ChooseDeviceTest, Snapshots) {
  env.useShippedStrings();
  auto p = page({device(1, "Edge 530"), device(2, "Fenix 7")});
  p->resize(760, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p.get(), QStringLiteral("ChooseDeviceViewController")).isEmpty());
  auto none = page({});
  none->resize(760, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(none.get(), QStringLiteral("ChooseDeviceViewController-none")).isEmpty());
}

}  // namespace
