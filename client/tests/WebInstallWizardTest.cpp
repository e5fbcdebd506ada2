// The web install's intro page and wizard over the recording fake service: the intro page's
// points and time estimate, the fixed steps with and without software, the road through the
// steps to the completion banner, leaving, and the failure banner or alert. Both are drawn with
// the sample device for the reviewer.

#include "client/UI/Update/WebInstallWizardViewController.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"
#include "client/tests/UpdateWizardFixture.h"
#include "core/DLC/DLCContent.h"

#include <QJsonObject>
#include <QLabel>

using namespace wizardtest;

namespace {

QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }

WebInstallManifestDetails manifest(quint64 contentSource, const QString& source = QStringLiteral("Trailhead Maps")) {
  return WebInstallManifestDetails(QJsonObject{{"updateName", "Alpine Trail Pack"},
                                               {"sourceName", source},
                                               {"sourceUrl", "https://trailhead.example.test/"},
                                               {"supportUrl", "https://trailhead.example.test/help"},
                                               {"dlcEndpoint", "https://trailhead.example.test/dlc"},
                                               {"contentSource", qint64(contentSource)}});
}

// A content update of items of these sizes.
QVariant content(QList<quint64> sizes) {
  QList<DLCContent> items;
  for (const quint64 size : sizes)
    items << DLCContent(QUrl(QStringLiteral("https://trailhead.example.test/pack.img")), QStringLiteral("pack"), size,
                        {QStringLiteral("CustomMaps")}, QString());
  return QVariant::fromValue(
      GeneralDLCUpdate(GenericUpdateKey(QStringLiteral("alpine-pack"), kUpdateTypeDLC), items, std::nullopt));
}

UpdateRequest webRequest(quint64 contentSource = 1, QList<quint64> sizes = {1024 * 1024, 512 * 1024}) {
  return UpdateRequest::thirdPartyUpdateRequestWithUpdates({content(sizes)}, manifest(contentSource), false);
}

class WebInstallTest : public UpdateWizardTest {
 protected:
  void SetUp() override {
    UpdateWizardTest::SetUp();
    // The service starts each operation, the content installs too.
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      const quint64 type =
          call.selector == "startInstallDLCUpdate:" ? kOperationTypeInstallDlc : kTokenTypes.value(call.selector);
      if (type == 0) return;
      fake.replyOptional(call.selector,
                         std::optional<OperationToken>(OperationToken(QStringLiteral("w%1").arg(++issued), type)));
    });
    active.setDevice(std::make_shared<const ClientDevice>(device()));
    Coder rate;
    rate.encodeDouble(500.0);
    fake.setReply("historicalDownloadRate", rate.data());
    main.setViewControllers({new QWidget}, false);
  }
  void TearDown() override {
    main.setViewControllers({}, false);
    active.reset();
    UpdateWizardTest::TearDown();
  }
  // A wizard over a dashboard-like page (the stand-in named as the dashboard) on the main stack.
  WebInstallWizardViewController* open(const UpdateRequest& request, std::shared_ptr<OperationQueueProxy> queue) {
    auto* w = new WebInstallWizardViewController(request, QStringLiteral("Alpine Trail Pack"), main, banners, queue,
                                                 fake, std::make_shared<const ClientDevice>(device()));
    main.pushViewController(w, false);
    return w;
  }
  QString bannerText() {
    banners.setFilterUnitID(kUnit);
    return banners.currentNotification() ? banners.currentNotification()->displayText() : QString();
  }

  ActiveItem& active = ActiveItem::sharedInstance();
};

TEST(WebInstallHelpers, TimeSizeAndSourceNameRules) {
  struct Case {
    const char* name;
    quint64 size;
    double download, transfer;
    const char* key;
  } cases[] = {
      // 60 minutes exactly: KiB / 1 + KiB / 1 = 3600 s.
      {"an hour exactly", 1800 * 1024, 1.0, 1.0, "InstallationEstimationMinutes"},
      {"a second more", 1800 * 1024 + 1024, 2.0, 2.0, "InstallationEstimationMinutes"},
      {"above an hour", 3602 * 1024, 2.0, 2.0, "InstallationEstimationHours"},
      {"no download rate", quint64(1) << 40, 0.0, 1.0, "InstallationEstimationMinutes"},
      {"1023 bytes are no kilobyte", 1023, 1e-9, 1e-9, "InstallationEstimationMinutes"},
      {"nothing to install", 0, 10.0, 10.0, "InstallationEstimationMinutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(web_install::timeEstimateKey(c.size, c.download, c.transfer), QString::fromLatin1(c.key));
  }
  EXPECT_EQ(web_install::shortSourceName(QStringLiteral("Trailhead Maps")), QStringLiteral("Trailhead Maps"));
  EXPECT_EQ(web_install::shortSourceName(QStringLiteral("Trailhead Mountain Maps Of Europe")),
            QStringLiteral("Trailhead Mountain Maps..."));
  EXPECT_EQ(web_install::formatSteps({"one", "two"}), QStringLiteral("• one\n\n• two"));
  EXPECT_EQ(web_install::requestSize(webRequest()), 1536u * 1024);
}

TEST_F(WebInstallTest, TheIntroPageListsTheContentAndContinueStartsTheRun) {
  env.useShippedStrings();
  WebInstallIntroViewController* intro =
      new WebInstallIntroViewController(webRequest(), QStringLiteral("Alpine Trail Pack"), main, banners, fake);
  main.pushViewController(intro, false);
  const QString info = intro->infoText()->text();
  EXPECT_TRUE(info.contains(UpdateUtilities::format(
      QStringLiteral("ThirdPartyWizardInstallingContentFrom"),
      {"Alpine Trail Pack", UpdateUtilities::getFriendlyUpdateSize(1572864), "Trailhead Maps"})))
      << info.toStdString();
  EXPECT_TRUE(info.contains(text("ThirdPartyWizardDoNotUnplug")));
  intro->resize(800, 560);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(intro, QStringLiteral("WebInstallIntroViewController")).isEmpty());
  fake.clearCalls();
  intro->continuePressed();
  EXPECT_EQ(fake.count("startInstallDLCUpdate:"), 1);
  auto* wizard = qobject_cast<WebInstallWizardViewController*>(main.topViewController());
  ASSERT_TRUE(wizard);
  EXPECT_EQ(wizard->stepKeys(), (QStringList{"WebStepPreparing", "WebStepInstalling"}));
  main.view()->show();
  QTest::qWait(100);  // the step row settles
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(main.view(), QStringLiteral("WebInstallWizardViewController")).isEmpty());
}

TEST_F(WebInstallTest, TheStepsFollowTheRunToTheBannerOfItsSource) {
  struct Case {
    const char* name;
    quint64 source;
    bool failures;
    const char* banner;
  } cases[] = {
      {"a download", 0, false, "DownloadComplete"},
      {"an install", 1, false, "InstallationComplete"},
      {"with failures no banner", 1, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    banners.dismissAllNotificationsForDevice(kUnit);
    UpdateRequest request = webRequest(c.source);
    request.setOtherSoftware({firmware(QStringLiteral("SW1")), firmware(QStringLiteral("SW2"))});
    auto queue = start(request);
    auto* w = open(request, queue);
    EXPECT_EQ(w->stepKeys(), (QStringList{"WebWizardSoftware", "WebStepPreparing", "WebStepInstalling"}));
    EXPECT_EQ(pageName(w->wizardNavigationController()->topViewController()),
              QStringLiteral("SoftwareUpdateViewController"));
    w->navigateToNextStep();
    EXPECT_EQ(w->currentStep(), 1);
    EXPECT_EQ(pageName(w->wizardNavigationController()->topViewController()),
              QStringLiteral("PrepareWebInstallViewController"));
    w->insertAndNavigateToPage(new QWidget);
    EXPECT_EQ(w->currentStep(), 1) << "an inserted page stays in its step";
    w->navigateToNextStep();
    EXPECT_EQ(w->currentStep(), 2);
    EXPECT_TRUE(w->isFinalStep());
    EXPECT_EQ(pageName(w->wizardNavigationController()->topViewController()),
              QStringLiteral("InstallingWebContentViewController"));
    if (c.failures) queue->saveProgress(progress(queue->allTokens().first(), kPhaseFailed));
    w->navigateToNextStep();
    EXPECT_EQ(w->currentStep(), 2) << "the end leaves the step index";
    EXPECT_EQ(bannerText(), c.banner ? text(c.banner) : QString());
    main.setViewControllers({new QWidget}, false);
  }
}

TEST_F(WebInstallTest, LeavingAsksUnlessTheRunFailedAndAFailureTellsTheUser) {
  const UpdateRequest request = webRequest();
  auto queue = start(request);
  auto* w = open(request, queue);
  EXPECT_FALSE(w->shouldReturnHomeDisplayingAlert(false)) << "never left silently";
  dialogs.answerAlerts({0});
  EXPECT_FALSE(w->shouldReturnHomeDisplayingAlert(true));
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"LeavePageTitle"});

  // A failed content install: the alert names the source, after the wizard has gone.
  w->failWizard();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() == 2; }, 3000));
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("DownloadFailed"));
  EXPECT_EQ(dialogs.alerts().last().extraButtonText,
            UpdateUtilities::format(QStringLiteral("ContactSource"), {"Trailhead Maps"}));

  // Bought content: the failure banner only.
  MutableUpdateGroup group;
  group.setDeviceId(kUnit);
  UpdateRequest bought = UpdateRequest::firstPartyUpdateRequestWithDetails(
      {QVariant::fromValue(FirstPartyDlcDownloadDetails(QStringLiteral("010-DL006-00"), {}, {}))}, group.copy(), 6);
  auto* second = open(bought, start(bought));
  second->failWizard();
  EXPECT_EQ(bannerText(), text("InstallFailedContent"));
  QTest::qWait(600);
  EXPECT_EQ(dialogs.alerts().size(), 2);
}

}  // namespace
