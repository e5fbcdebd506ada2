// The golf-course page of the update wizard: which courses it lists, the space rule of its check
// boxes, and what Continue and Cancel tell the service and the run's queue for a golf
// preparation and for a software update that needs room.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/Interrogator/ChooseGolfCourseViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorPages.h"
#include "client/UI/Update/PrepareUpdateViewController.h"
#include "client/UI/Update/tests/InstallPageTestSupport.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/SoftwareRequests.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 7;
constexpr quint64 kAvailable = 1000;
const OperationToken kGolfToken(QStringLiteral("golf-1"), ChooseGolfCourseViewController::kGolfPreparation);
const OperationToken kSoftwareToken(QStringLiteral("sw-1"), 0x4000);

using installtest::RecordingWizard;

MapUpdate course(const char* code, quint64 size, std::optional<QUrl> picture = std::nullopt) {
  auto root = std::make_shared<MapContent>();
  root->setPartNumber(QStringLiteral("010-") + QString::fromLatin1(code));
  root->setDisplayName(QStringLiteral("Course ") + QString::fromLatin1(code));
  root->setFileSize(size);
  root->setCoverageImageUrl(picture);
  MapUpdate u;
  u.setUpdateKey(MapUpdateKey(2, QString::fromLatin1(code), 2026, 1));
  u.setDisplayName(QStringLiteral("Course ") + QString::fromLatin1(code));
  u.setTotalContentSize(size);
  u.setContents({root});
  return u;
}

UpdateGroup::ObjectsByKey byKey(const QList<MapUpdate>& updates) {
  UpdateGroup::ObjectsByKey out;
  for (const MapUpdate& u : updates) out.insert(u.updateKey(), QVariant::fromValue(u));
  return out;
}

QStringList names(const ChooseGolfCourseViewController& page) {
  QStringList out;
  for (const auto* tab : page.tabs()) out << tab->update().updateKey().groupCode();
  return out;
}

class GolfCourseTest : public installtest::PageFixture {
 protected:
  GolfCourseTest() : PageFixture(kUnit) {
    env.useStrings({{"NeedHelpNotification", "help with your %@"}});
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(hubtest::device({.unit = kUnit})));
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector == "startMapUpdate:")
        fake.replyOptional(call.selector,
                           std::optional<OperationToken>(OperationToken(QStringLiteral("map-%1").arg(++issued), 0x2)));
    });
    active.setDevice(hubtest::devicePtr({.unit = kUnit}));
    setGroup({course("SMALL", 399), course("BIG", 600)}, {course("MID", 400)}, {course("GONE", 50)});
  }

  void setGroup(const QList<MapUpdate>& updates, const QList<MapUpdate>& reinstalls, const QList<MapUpdate>& rejected) {
    MutableUpdateGroup group;
    group.setMapUpdates(byKey(updates));
    group.setMapReinstalls(byKey(reinstalls));
    group.setRejectedMaps(byKey(rejected));
    fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  }

  std::unique_ptr<ChooseGolfCourseViewController> page(
      const OperationToken& token,
      QList<ImmutableInstallOption> options = {ImmutableInstallOption(3, 5, 0),
                                               ImmutableInstallOption(11, kAvailable, 0),
                                               ImmutableInstallOption(11, 1, 0)},
      QStringList hosts = {}) {
    InstallPageInputs inputs;
    inputs.unitID = kUnit;
    inputs.token = token;
    inputs.wizard = wizard;
    inputs.queueProxy = queue;
    return std::make_unique<ChooseGolfCourseViewController>(fake, PageContext{&stack, &banners}, active, inputs,
                                                            options, hosts);
  }
  // A run whose queue already follows one golf-course map install.
  void startRun() {
    queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit);
    UpdateRequest request;
    request.setMaps({QVariant::fromValue(course("BIG", 600))});
    queue->startUpdates(request);
    fake.clearCalls();
  }
  QList<OperationToken> cancelled() const {
    QList<OperationToken> out;
    for (const FakeIpcClient::Call& call : fake.calls()) {
      if (call.selector != "cancelOperation:forDevice:") continue;
      Decoder d(call.arguments);
      out << d.decodeRecord<OperationToken>();
    }
    return out;
  }
  static void check(ChooseGolfCourseViewController& p, const QString& key) {
    for (auto* tab : p.tabs())
      if (tab->update().updateKey().groupCode() == key) tab->setChecked(!tab->checked());
  }

  std::shared_ptr<OperationQueueProxy> queue;
  int issued = 0;
};

TEST_F(GolfCourseTest, ListsTheCoursesLargestFirstByOperation) {
  struct Case {
    const char* name;
    OperationToken token;
    QStringList courses;
    const char* message;
    const char* banner;
  };
  const std::vector<Case> cases = {
      {"golf preparation: updates, reinstalls and rejected maps",
       kGolfToken,
       {"BIG", "MID", "SMALL", "GONE"},
       "ChooseGolfCourseMessageMaps",
       "ChooseGolfCourseNotification"},
      {"software update: no rejected maps",
       kSoftwareToken,
       {"BIG", "MID", "SMALL"},
       "ChooseGolfCourseMessageSoftware",
       "help with your Forelan 245"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = page(c.token);
    EXPECT_EQ(names(*p), c.courses);
    EXPECT_EQ(p->selectedTab(), p->tabs().first());
    EXPECT_TRUE(p->tabs().first()->isSelected());
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("messageField"))->text(), QString::fromLatin1(c.message));
    ASSERT_TRUE(p->notification());
    EXPECT_EQ(p->notification()->displayText(), QString::fromLatin1(c.banner));
    EXPECT_EQ(p->notification()->displayType(), kBannerDisplayWarning);
    EXPECT_EQ(p->option()->availableInternalSpace(), kAvailable) << "the first golf option";
    p->tabSelected(2);
    EXPECT_EQ(p->selectedTab(), p->tabs().at(2));
    EXPECT_FALSE(p->tabs().first()->isSelected());
  }
}

TEST_F(GolfCourseTest, ChecksFollowTheAvailableSpace) {
  // BIG 600, MID 400, SMALL 399; 1000 bytes available.
  auto p = page(kSoftwareToken);
  auto* next = p->findChild<QPushButton*>(QStringLiteral("continueButton"));
  const auto enabled = [&] {
    QStringList out;
    for (auto* tab : p->tabs())
      if (tab->isCheckEnabled()) out << tab->update().updateKey().groupCode();
    return out;
  };
  EXPECT_FALSE(next->isEnabled()) << "nothing checked";
  EXPECT_EQ(enabled(), (QStringList{"BIG", "MID", "SMALL"}));
  check(*p, "BIG");
  EXPECT_TRUE(next->isEnabled());
  EXPECT_EQ(enabled(), (QStringList{"BIG", "SMALL"})) << "600 + 400 equals the space: no; 600 + 399: yes";
  check(*p, "SMALL");
  EXPECT_EQ(enabled(), (QStringList{"BIG", "SMALL"})) << "checked courses can always be unchecked";
  check(*p, "BIG");
  EXPECT_EQ(enabled(), (QStringList{"BIG", "MID", "SMALL"})) << "unchecking makes room again (400 + 399 < 1000)";
  check(*p, "SMALL");
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(enabled(), (QStringList{"BIG", "MID", "SMALL"}));

  auto none = page(kSoftwareToken, {ImmutableInstallOption(3, 5000, 0)});
  EXPECT_FALSE(none->option());
  for (auto* tab : none->tabs()) EXPECT_FALSE(tab->isCheckEnabled()) << "no golf option: no room";
}

TEST_F(GolfCourseTest, GolfPreparationSendsTheRejectedCoursesAndQueuesTheChosen) {
  startRun();
  auto p = page(kGolfToken);
  check(*p, "BIG");
  check(*p, "SMALL");
  p->continueUpdate();
  QList<ContinuePrepareGolfMapsRequest> answers;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "continuePrepareGolf:") continue;
    Decoder d(call.arguments);
    answers << d.decodeObject().value<ContinuePrepareGolfMapsRequest>();
  }
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0].unitID(), kUnit);
  EXPECT_EQ(answers[0].token(), kGolfToken);
  EXPECT_EQ(answers[0].rejectedMaps(), (QList<MapUpdateKey>{MapUpdateKey(2, QStringLiteral("MID"), 2026, 1),
                                                            MapUpdateKey(2, QStringLiteral("GONE"), 2026, 1)}));
  EXPECT_EQ(fake.count("startMapUpdate:"), 2) << "one install per chosen course";
  EXPECT_EQ(fake.count("continueRequiredSoftware:forDevice:"), 0);
  EXPECT_EQ(wizard->nextSteps, 1);
  EXPECT_FALSE(p->notification());
}

TEST_F(GolfCourseTest, SoftwareUpdateRemovesTheUncheckedCoursesAndQueuesEachKeptCourseOnce) {
  struct Case {
    const char* name;
    QStringList keep;
    QStringList removed;  // empty: no removal request, the software operation is cancelled
  };
  const std::vector<Case> cases = {
      {"one course kept", {"BIG"}, {"MID", "SMALL"}},
      {"every course kept", {"BIG", "MID", "SMALL"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setGroup({course("BIG", 600), course("SMALL", 100)}, {course("MID", 200)}, {});
    wizard = std::make_shared<RecordingWizard>(1, 3);
    startRun();
    const OperationToken mapToken = queue->mapTokens().first();
    queue->setPendingGolfMapUpdates({QVariant::fromValue(course("BIG", 600))});
    auto p = page(kSoftwareToken);
    for (const QString& key : c.keep) check(*p, key);
    p->continueUpdate();

    // The queue's first map install gives way; each kept course is started once.
    const QList<OperationToken> stopped = cancelled();
    EXPECT_EQ(stopped.value(0), mapToken);
    EXPECT_EQ(fake.count("startMapUpdate:"), c.keep.size());
    QList<ContinueRequiredSoftwareRequest> answers;
    for (const FakeIpcClient::Call& call : fake.calls()) {
      if (call.selector != "continueRequiredSoftware:forDevice:") continue;
      Decoder d(call.arguments);
      answers << d.decodeOptionalRecord<ContinueRequiredSoftwareRequest>().value_or(ContinueRequiredSoftwareRequest());
    }
    if (c.removed.isEmpty()) {
      EXPECT_TRUE(answers.isEmpty()) << "an empty removal list would fail the software update";
      EXPECT_EQ(stopped.value(1), kSoftwareToken);
    } else {
      ASSERT_EQ(answers.size(), 1);
      EXPECT_EQ(answers[0].originalStatus(), ContinueRequiredSoftwareRequest::kDeleteGolfMaps);
      EXPECT_EQ(answers[0].token(), kSoftwareToken);
      QStringList removed;
      for (const MapUpdateKey& key : answers[0].coursesToRemove()) removed << key.groupCode();
      EXPECT_EQ(removed, c.removed);
      EXPECT_EQ(stopped.size(), 1);
    }
    EXPECT_EQ(wizard->nextSteps, 1);
  }
}

TEST_F(GolfCourseTest, GivingUpEndsTheRun) {
  struct Case {
    const char* name;
    bool cancel;  // else Continue with the device not attached
  };
  for (const Case& c : {Case{"cancel", true}, Case{"device not attached", false}}) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    wizard = std::make_shared<RecordingWizard>(1, 3);
    fake.replyOptional("getManagedDeviceWithID:",
                       std::optional<ClientDevice>(hubtest::device({.unit = kUnit, .connected = false})));
    dialogs.answerModals({0});
    auto p = page(kGolfToken);
    check(*p, "BIG");
    if (c.cancel) p->cancelUpdate();
    else p->continueUpdate();
    EXPECT_EQ(wizard->cancels, 1);
    EXPECT_EQ(wizard->nextSteps, 0);
    EXPECT_EQ(fake.count("continuePrepareGolf:"), 0);
    EXPECT_EQ(cancelled(), c.cancel ? QList<OperationToken>{kGolfToken} : QList<OperationToken>{});
    p->continueUpdate();
    EXPECT_EQ(wizard->cancels, 1) << "the page answers once";
  }
}

TEST_F(GolfCourseTest, NoCoursesEndsTheRunWithAnErrorBanner) {
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
  auto p = page(kGolfToken);
  EXPECT_TRUE(p->tabs().isEmpty());
  ASSERT_TRUE(p->notification());
  EXPECT_EQ(p->notification()->displayText(), QStringLiteral("InstallFailed"));
  EXPECT_EQ(p->notification()->displayType(), kBannerDisplayError);
  hubtest::settle();
  EXPECT_EQ(wizard->cancels, 1);
}

TEST_F(GolfCourseTest, FillerRowOnlyWhenTheTabsLeaveRoom) {
  auto few = page(kGolfToken);
  few->resize(760, 520);
  few->show();
  hubtest::settle();
  EXPECT_TRUE(few->hasFillerRow());

  QList<MapUpdate> many;
  for (int i = 0; i < 30; ++i) many << course(QStringLiteral("C%1").arg(i).toLatin1().constData(), 10 + i);
  setGroup(many, {}, {});
  auto full = page(kGolfToken);
  full->resize(760, 520);
  full->show();
  hubtest::settle();
  EXPECT_FALSE(full->hasFillerRow());
}

TEST_F(GolfCourseTest, ThePreparePageOpensThePageWithTheOperationsOptions) {
  registerInterrogatorPages();
  startRun();
  // Pages opened through their doors talk to the program's shared service client.
  FakeIpcClient& shared = hubtest::sharedItemsClient();
  shared.setListening(true);
  shared.setupConnection();
  {
    MutableUpdateGroup group;
    group.setMapUpdates(byKey({course("BIG", 600), course("SMALL", 399)}));
    shared.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  }
  shared.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(hubtest::device({.unit = kUnit})));
  shared.clearCalls();
  FakeWizardDelegate delegate;
  PrepareUpdateViewController prepare(&delegate, queue, QStringLiteral("PreparingCourseUpdates"), {kSoftwareToken},
                                      fake, banners, stack, UpdateRequest(), hubtest::devicePtr({.unit = kUnit}));
  MutableDeviceOpProgress waiting(kSoftwareToken);
  waiting.setPhase(kPhasePreparing);
  waiting.setBarriers(PrepareUpdateViewController::kInputBarrier);
  waiting.setInfo(ProgressInfo{.installOptions = QList{ImmutableInstallOption(11, kAvailable, 0)},
                               .requiredSoftwareStatus = PrepareUpdateViewController::kStatusChooseGolfCourses});
  prepare.updateStateChanged(waiting, kUnit);
  ASSERT_EQ(delegate.inserted.size(), 1);
  auto* golf = qobject_cast<ChooseGolfCourseViewController*>(delegate.inserted.first().data());
  ASSERT_TRUE(golf);
  ASSERT_TRUE(golf->option());
  EXPECT_EQ(golf->option()->availableInternalSpace(), kAvailable);
  check(*golf, "BIG");
  golf->continueUpdate();
  EXPECT_EQ(shared.count("continueRequiredSoftware:forDevice:"), 1);
  EXPECT_EQ(delegate.navigations, 1) << "the page reaches the wizard that opened it";
  delete golf;
}

TEST_F(GolfCourseTest, FactoryPageAndSnapshotWithASimulatorPicture) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  env.useShippedStrings();
  setGroup({course("BIG", 600, simulator.url(QStringLiteral("/maps/coverage/BIG.png"))),
            course("SMALL", 399, QUrl(QStringLiteral("file:///etc/passwd")))},
           {course("MID", 400)}, {});

  registerInterrogatorPages();
  InstallPageInputs inputs;
  inputs.unitID = kUnit;
  inputs.token = kGolfToken;
  inputs.installOptions = QList<ImmutableInstallOption>{ImmutableInstallOption(11, kAvailable, 0)};
  std::unique_ptr<QWidget> made(doors::open<doors::ChooseGolfCoursePage>(PageContext{&stack, &banners}, inputs));
  auto* factoryPage = qobject_cast<ChooseGolfCourseViewController*>(made.get());
  ASSERT_TRUE(factoryPage);
  ASSERT_TRUE(factoryPage->option());
  EXPECT_EQ(factoryPage->option()->availableInternalSpace(), kAvailable);
  // As the prepare page hands them on: the list the operation's progress holds.
  MutableDeviceOpProgress waiting(kGolfToken);
  waiting.setInfo(ProgressInfo{.installOptions = QList{ImmutableInstallOption(11, kAvailable + 1, 0)}});
  inputs.installOptions = installOptionsOf(DeviceOpProgress(waiting));
  std::unique_ptr<QWidget> fromProgress(
      doors::open<doors::ChooseGolfCoursePage>(PageContext{&stack, &banners}, inputs));
  auto* progressPage = qobject_cast<ChooseGolfCourseViewController*>(fromProgress.get());
  ASSERT_TRUE(progressPage && progressPage->option());
  EXPECT_EQ(progressPage->option()->availableInternalSpace(), kAvailable + 1);

  auto p = page(kGolfToken, {ImmutableInstallOption(11, kAvailable, 0)}, {QStringLiteral("maps.example.com")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->tabs().first()->image().isNull(); }, 10000));
  EXPECT_TRUE(p->tabs().at(2)->image().isNull()) << "a file: address is never read";
  check(*p, "BIG");
  p->resize(760, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p.get(), QStringLiteral("ChooseGolfCourseViewController")).isEmpty());
}

}  // namespace
