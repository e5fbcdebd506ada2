// The Continue of the update wizard's intro page: the checks before the run starts, and one start.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

// ---- The intro page's Continue.

ClientDevice describedDevice(qint64 createdMs, qint32 mountType = kMountTypeMassStorage) {
  ClientDevice::Fields f = device(1, mountType).fields();
  f.dodozeDeviceXML = QStringLiteral(
                          "<Device><Extensions><OEMDeviceExtension><CreationTimeUTC>%1</CreationTimeUTC>"
                          "</OEMDeviceExtension></Extensions></Device>")
                          .arg(createdMs);
  return ClientDevice(f);
}

TEST_F(UpdateWizardTest, IntroContinueChecksBeforeStartingTheRun) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
  const qint64 nowMs = now.toMSecsSinceEpoch();
  UpdateRequest computerOnly;
  computerOnly.setComputerUpdates({computerMap(QStringLiteral("EU"))});
  struct Case {
    const char* name;
    ClientDevice device;
    UpdateRequest request;
    qint32 antHostStatus;
    int connectAnswer;
    bool started;
    int connectWindows;
  } cases[] = {
      {"plain run", device(), softwareRequest(), 2, 1, true, 1},
      {"ANT stick held by another program", device(1, 3), softwareRequest(), 1, 1, false, 0},
      {"connect window cancelled", device(), softwareRequest(), 2, 0, false, 1},
      {"computer-only run needs no device", device(), computerOnly, 2, 0, true, 0},
      {"description exactly a day old", describedDevice(nowMs - 86'400'000), softwareRequest(), 2, 1, true, 1},
      {"description a day and a second old", describedDevice(nowMs - 86'401'000), softwareRequest(), 2, 1, false, 1},
  };
  UpdateIntroViewController::setTimeSource([now](auto answer) { answer(now); });
  qsizetype expiredWindows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int windows = 0;
    ConnectDeviceWindowController::setModalOverride(
        [&](quint32, ServiceClient&) { return ++windows, c.connectAnswer; });
    Coder antHost;
    antHost.encodeInt(c.antHostStatus);
    fake.setReply("antHostStatus", antHost.data());
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(c.device));
    auto* intro = new UpdateIntroViewController(main, fake, c.request, banners, OAuthUtil::sharedInstance(), false,
                                                std::make_shared<const ClientDevice>(c.device));
    main.setViewControllers({intro}, false);
    fake.clearCalls();
    intro->continueRun();
    QCoreApplication::processEvents();
    int starts = 0;
    for (const auto& sel : fake.selectors()) starts += sel.startsWith("start");
    EXPECT_EQ(starts > 0, c.started);
    EXPECT_EQ(windows, c.connectWindows);
    EXPECT_EQ(qobject_cast<UpdateWizardViewController*>(main.topViewController()) != nullptr, c.started);
    EXPECT_FALSE(intro->isContinuing());
    EXPECT_EQ(dialogs.modalNames().count(QStringLiteral("DeviceXMLExpiredViewController")) - expiredWindows,
              QByteArray(c.name).contains("second") ? 1 : 0);
    expiredWindows = dialogs.modalNames().count(QStringLiteral("DeviceXMLExpiredViewController"));
  }
  UpdateIntroViewController::setTimeSource(nullptr);
  main.setViewControllers({}, false);
}

// Once the ready page has started its run, a Return more (its default button may keep the focus
// after the page has gone) or a click starts no second one.
TEST_F(UpdateWizardTest, IntroStartsItsRunOnce) {
  UpdateIntroViewController::setTimeSource([](auto answer) { answer(std::nullopt); });
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(device()));
  auto* intro = new UpdateIntroViewController(main, fake, softwareRequest(), banners, OAuthUtil::sharedInstance(),
                                              false, std::make_shared<const ClientDevice>(device()));
  main.setViewControllers({intro}, false);
  fake.clearCalls();
  intro->continueRun();
  QCoreApplication::processEvents();
  ASSERT_TRUE(intro->hasStartedItsRun());
  auto* run = main.topViewController();
  ASSERT_NE(qobject_cast<UpdateWizardViewController*>(run), nullptr);
  intro->continueRun();
  QCoreApplication::processEvents();
  int starts = 0;
  for (const auto& sel : fake.selectors()) starts += sel.startsWith("start");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(main.topViewController(), run);
  UpdateIntroViewController::setTimeSource(nullptr);
  main.setViewControllers({}, false);
}

TEST_F(UpdateWizardTest, IntroCompletionBlockRunsAfterTheChecksAndStartsNothing) {
  UpdateIntroViewController::setTimeSource([](auto answer) { answer(std::nullopt); });
  auto* intro = new UpdateIntroViewController(main, fake, softwareRequest(), banners, OAuthUtil::sharedInstance(),
                                              false, std::make_shared<const ClientDevice>(device()));
  main.setViewControllers({intro}, false);
  int called = 0;
  intro->setUpdateIntroCompletionBlock([&] { ++called; });
  fake.clearCalls();
  intro->continueRun();
  EXPECT_EQ(called, 1);
  for (const auto& sel : fake.selectors()) EXPECT_FALSE(sel.startsWith("start")) << sel.constData();
  ostrel::uitest::saveSnapshot(intro, QStringLiteral("UpdateIntroViewController"));
  UpdateIntroViewController::setTimeSource(nullptr);
}

}  // namespace
