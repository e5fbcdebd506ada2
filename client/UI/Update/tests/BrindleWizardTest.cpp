// The regional-map update wizard over a client operation queue fed by the fake service client:
// the steps it builds from the run's regional-map operations, moving through them, the end of a
// run, leaving it, and the no-options page of a run without regional operations.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/Brindle/BrindleUpdateWizardViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorPages.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Update/UpdatePages.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScenarioRunner.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace update_fixtures;

constexpr quint32 kUnit = 4343;
constexpr qint32 kAutoOemSegment = 14;
constexpr qint32 kOtherSegment = 2;

const QHash<QByteArray, quint64> kTokenTypes{
    {"startBrindleMapUpdate:", BrindleUpdateWizardViewController::kBrindleMap},
    {"startSoftwareUpdate:", kOperationTypeSoftwareUpdate},
};

ClientDevice device(qint32 segment) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Autoline 7");
  f.capabilities = Capabilities(segment, true, 0);
  f.connected = true;
  return ClientDevice(f);
}

QString pageName(const QWidget* page) {
  if (auto* placeholder = qobject_cast<const PlaceholderPage*>(page)) return placeholder->name();
  return page ? page->objectName() : QString();
}

QStringList groupNames(const WizardStep& step) {
  QStringList names;
  for (const auto& page : step.pages) names << pageName(page);
  return names;
}

UpdateRequest sections(int count, bool withSoftware = false) {
  UpdateRequest r;
  QVariantList updates;
  for (int i = 0; i < count; ++i) updates << QVariant::fromValue(QStringLiteral("section-%1").arg(i));
  r.setBrindleMapUpdates(updates);
  if (withSoftware) r.setOtherSoftware({firmware(QStringLiteral("SW"))});
  return r;
}

class BrindleWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hubtest::sharedItemsClient();
    registerInterrogatorPages();
    makers = PageFactory::makers();
    DialogRunner::setShared(&dialogs);
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    env.useStrings({});
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (!kTokenTypes.contains(call.selector)) return;
      fake.replyOptional(call.selector, std::optional<OperationToken>(OperationToken(
                                            QStringLiteral("t%1").arg(++issued), kTokenTypes.value(call.selector))));
    });
    banners.setFilterUnitID(kUnit);
    main.view()->resize(800, 600);
    home = new QWidget;
    main.setRootViewController(home, false);
  }
  void TearDown() override {
    // A case that registered the real pages (the scenario) leaves the stand-ins to the next one.
    PageFactory::setMakers(makers);
    ActiveItem::sharedInstance().reset();
    DialogRunner::setShared(nullptr);
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }

  BrindleUpdateWizardViewController* wizard(const UpdateRequest& request, qint32 segment = kOtherSegment) {
    ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device(segment)));
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(device(segment)));
    queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit);
    queue->startUpdates(request);
    fake.clearCalls();
    QWidget* made = doors::open<doors::BrindleUpdateWizardPage>(PageContext{&main, &banners},
                                                                {.updateRequest = request, .queueProxy = queue});
    auto* w = qobject_cast<BrindleUpdateWizardViewController*>(made);
    if (w) main.pushViewController(w, false);
    return w;
  }

  PageFactory::Makers makers;
  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  std::shared_ptr<MemoryKeychain> keychain;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController main{QRect(0, 0, 800, 600)};
  QWidget* home = nullptr;
  std::shared_ptr<OperationQueueProxy> queue;
  int issued = 0;
};

TEST_F(BrindleWizardTest, StepsFromTheRegionalOperations) {
  const QString map = QStringLiteral("MapUpdateViewController");
  const QString prepare = QStringLiteral("PrepareUpdateViewController");
  struct Case {
    const char* name;
    UpdateRequest request;
    qint32 segment;
    QStringList mapGroup;
    const char* prepareTitle;
    const char* mapTitle;
  };
  const std::vector<Case> cases = {
      {"one section", sections(1), kOtherSegment, {map}, "PrepareMap", "WizardMaps"},
      {"three sections", sections(3), kOtherSegment, {map, prepare, map, prepare, map}, "PrepareMap", "WizardMaps"},
      {"software in the run is not this wizard's", sections(1, true), kOtherSegment, {map}, "PrepareMap", "WizardMaps"},
      {"automotive partner unit",
       sections(2),
       kAutoOemSegment,
       {map, prepare, map},
       "PreparingForMapUpdate",
       "Downloading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = wizard(c.request, c.segment);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->steps().size(), 2);
    EXPECT_EQ(w->steps()[0].stepKey, QStringLiteral("BrindleStepPreparing"));
    EXPECT_EQ(w->steps()[0].titleKey, QStringLiteral("WizardPreparing")) << "the same for every device";
    EXPECT_EQ(groupNames(w->steps()[0]), QStringList{prepare});
    EXPECT_EQ(w->steps()[1].stepKey, QStringLiteral("BrindleStepMap"));
    EXPECT_EQ(w->steps()[1].titleKey, QString::fromLatin1(c.mapTitle));
    EXPECT_EQ(groupNames(w->steps()[1]), c.mapGroup);
    EXPECT_FALSE(w->stepsHidden());

    // Each page follows its one operation, in the queue's order.
    const QList<OperationToken> tokens = w->brindleMapTokens();
    auto* first = qobject_cast<PlaceholderPage*>(w->steps()[0].pages[0].data());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->arguments().value(QStringLiteral("title")).toString(), QString::fromLatin1(c.prepareTitle));
    EXPECT_EQ(doors::argumentsOf<doors::PrepareUpdateStep>(first->arguments()).tokens,
              QList<OperationToken>{tokens.first()});
    auto* last = qobject_cast<PlaceholderPage*>(w->steps()[1].pages.last().data());
    ASSERT_TRUE(last);
    EXPECT_EQ(doors::argumentsOf<doors::MapUpdateStep>(last->arguments()).tokens, QList<OperationToken>{tokens.last()});
    EXPECT_EQ(last->arguments().value(QStringLiteral("type")).toInt(), BrindleUpdateWizardViewController::kMapPageType);
    EXPECT_EQ(
        qobject_cast<WizardDelegate*>(last->arguments().value(QStringLiteral("wizardDelegate")).value<QObject*>()),
        static_cast<WizardDelegate*>(w));
    EXPECT_EQ(pageName(w->wizardNavigationController()->visibleViewController()), prepare);
    main.popToRootViewControllerAnimated(false);
  }
}

TEST_F(BrindleWizardTest, OneSectionRunsToTheEndWithBannerAlertAndOneCheck) {
  auto* w = wizard(sections(1));
  ASSERT_TRUE(w);
  w->navigateToNextStep();
  EXPECT_EQ(w->currentStep(), 1);
  EXPECT_EQ(pageName(w->wizardNavigationController()->visibleViewController()),
            QStringLiteral("MapUpdateViewController"));
  auto* inserted = new QWidget;
  w->insertAndNavigateToPage(inserted);
  EXPECT_EQ(w->wizardNavigationController()->visibleViewController(), inserted);
  EXPECT_TRUE(w->isFinalStep()) << "an inserted page does not move the step";
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  w->navigateToNextStep();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), QStringLiteral("UpdatesComplete"));
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplaySuccess);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts()[0].messageKey, QStringLiteral("ReadyToInstall"));
  EXPECT_EQ(dialogs.alerts()[0].informativeKey, QStringLiteral("AoemCompleteInstallInstructionsMac"));
  w->navigateToNextStep();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1) << "the run ends once";
}

TEST_F(BrindleWizardTest, FailedRunEndsWithoutBannerAndLeavesWithoutAsking) {
  auto* w = wizard(sections(2));
  ASSERT_TRUE(w);
  MutableDeviceOpProgress failed(w->brindleMapTokens().first());
  failed.setPhase(kPhaseFailed);
  queue->saveProgress(failed);
  std::optional<bool> leave;
  w->shouldReturnHomeDisplayingAlert([&](bool decided) { leave = decided; });
  EXPECT_EQ(leave, true);
  EXPECT_TRUE(w->mayReturnHome());
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "leaving after a failure needs no confirmation";
  for (int i = 0; i < 4; ++i) w->navigateToNextStep();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  EXPECT_FALSE(banners.currentNotification());
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(BrindleWizardTest, LeavingARunningRunAsksAndConfirmingCancelsIt) {
  auto* w = wizard(sections(2));
  ASSERT_TRUE(w);
  dialogs.answerAlerts({0, 1});
  EXPECT_FALSE(w->mayReturnHome());
  std::optional<bool> leave;
  w->shouldReturnHomeDisplayingAlert([&](bool decided) { leave = decided; });
  EXPECT_EQ(leave, false) << "Stay";
  EXPECT_FALSE(queue->wasCancelled());
  EXPECT_EQ(fake.count("cancelBrindleMapUpdate:forDevice:") + fake.count("cancelOperation:forDevice:"), 0);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts()[0].buttonKeys, (QStringList{"LeavePageCancel", "LeavePageConfirm"}));

  w->cancelWizard();
  EXPECT_EQ(dialogs.alerts().size(), 2);
  EXPECT_TRUE(queue->wasCancelled());
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  EXPECT_FALSE(banners.currentNotification());
}

TEST_F(BrindleWizardTest, RunWithoutRegionalOperationsShowsTheNoOptionsPage) {
  UpdateRequest software;
  software.setOtherSoftware({firmware(QStringLiteral("SW"))});
  auto* w = wizard(software);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->brindleMapTokens().isEmpty());
  ASSERT_EQ(w->steps().size(), 1);
  EXPECT_TRUE(w->stepsHidden());
  auto* page = qobject_cast<NoOptionsViewController*>(w->wizardNavigationController()->visibleViewController());
  ASSERT_TRUE(page);
  page->cancelPressed();
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "nothing runs: no confirmation";
  EXPECT_TRUE(queue->wasCancelled()) << "the operations this wizard cannot follow are cancelled";
}

TEST_F(BrindleWizardTest, AScenarioRunsTheRealPagesToTheEnd) {
  registerFloorPages();
  registerUpdatePages();
  auto* w = wizard(sections(1));
  ASSERT_TRUE(w);
  main.view()->show();
  const OperationToken token = w->brindleMapTokens().first();
  const QByteArray json = QStringLiteral(R"({"unitId": %1, "tokens": [{"id": "%2", "operationType": %3, "progresses": [
      {"phase": 1},
      {"phase": 4, "percent": 0.5, "callback": "progress"},
      {"phase": 8, "percent": 1.0}]}]})")
                              .arg(kUnit)
                              .arg(token.identifier())
                              .arg(BrindleUpdateWizardViewController::kBrindleMap)
                              .toUtf8();
  QString error;
  auto runner = ScenarioRunner::fromJson(json, &error);
  ASSERT_TRUE(runner.has_value()) << error.toStdString();
  EXPECT_EQ(pageName(w->wizardNavigationController()->visibleViewController()),
            QStringLiteral("PrepareUpdateViewController"));
  runner->runAll(fake, [] { ostrel::test::runQueuedWork(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("checkUpdatesForDevice:") == 1; }, 10000))
      << "the prepare page and the map page hand over and the run ends";
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString(QStringLiteral("UpdatesComplete")));
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts()[0].messageKey, QStringLiteral("ReadyToInstall"));
}

TEST_F(BrindleWizardTest, PlaceholderWithoutARunAndSnapshot) {
  std::unique_ptr<QWidget> none(
      PageFactory::createPage(QStringLiteral("BrindleUpdateWizardViewController"), PageContext{&main, &banners}, {}));
  EXPECT_TRUE(qobject_cast<PlaceholderPage*>(none.get()));
  env.useShippedStrings();
  auto* w = wizard(sections(2));
  ASSERT_TRUE(w);
  w->resize(800, 560);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(w, QStringLiteral("BrindleUpdateWizardViewController")).isEmpty());
}

}  // namespace
