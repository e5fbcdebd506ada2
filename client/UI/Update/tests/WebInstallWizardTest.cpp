// The web install's intro page and wizard over the recording fake service: the intro page's
// points and time estimate, the fixed steps with and without software, the road through the
// steps to the completion banner, leaving, and the failure banner or alert; the prepare page's
// routes by the install's prerequisites and failures, the destination pages' answers, and the
// installing page's progress and hand-over. The pages are drawn with the sample device for the
// reviewer.

#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Update/WebInstallDestinationPages.h"
#include "client/UI/Update/WebInstallProgressPages.h"
#include "client/UI/Update/WebInstallWizardViewController.h"
#include "client/UI/Update/tests/UpdateWizardFixture.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCContent.h"
#include "core/DLC/DLCInstallRequests.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace wizardtest;

namespace {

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
  EXPECT_TRUE(
      info.contains(fillText(QStringLiteral("ThirdPartyWizardInstallingContentFrom"),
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
  EXPECT_TRUE(ostrel::uitest::animationsEnded(main.view()));  // the step row settles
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
  EXPECT_FALSE(w->mayReturnHome()) << "never left silently";
  dialogs.answerAlerts({0});
  EXPECT_EQ(ostrel::uitest::goesHome(*w), false);
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"LeavePageTitle"});

  // A failed content install: the alert names the source, after the wizard has gone.
  w->failWizard();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.alerts().size() == 2; }, 3000));
  EXPECT_EQ(dialogs.alerts().last().messageKey, QStringLiteral("DownloadFailed"));
  EXPECT_EQ(dialogs.alerts().last().extraButtonText, fillText(QStringLiteral("ContactSource"), {"Trailhead Maps"}));

  // Bought content: the failure banner only.
  MutableUpdateGroup group;
  group.setDeviceId(kUnit);
  UpdateRequest bought = UpdateRequest::firstPartyUpdateRequestWithDetails(
      {QVariant::fromValue(FirstPartyDlcDownloadDetails(QStringLiteral("010-DL006-00"), {}, {}))}, group.copy(), 6);
  auto* second = open(bought, start(bought));
  second->failWizard();
  EXPECT_EQ(bannerText(), text("InstallFailedContent"));
  ASSERT_TRUE(ostrel::test::timersDueWithin(std::chrono::milliseconds(500)));  // a failure alert's wait
  EXPECT_EQ(dialogs.alerts().size(), 2);
}

// The prepare and installing pages lock Home and have no button of their own: the wizard's Cancel
// Update (and Escape) is the way out, which asks first; after Stay it is still there. A run that
// went with the service ends with the words for it.
TEST_F(WebInstallTest, CancelUpdateIsAlwaysAWayOutAndALostServiceIsTold) {
  UpdateRequest request = webRequest();
  auto queue = start(request);
  auto* w = open(request, queue);
  w->show();
  main.finishAnimation();
  auto* cancel = w->findChild<QPushButton*>(QStringLiteral("runCancelButton"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(pageName(w->wizardNavigationController()->topViewController()),
            QStringLiteral("PrepareWebInstallViewController"));
  EXPECT_TRUE(cancel->isVisibleTo(w)) << "the prepare page has no button of its own";
  EXPECT_EQ(cancel->text(), text("CancelUpdate"));
  dialogs.answerAlerts({0});
  cancel->click();
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"LeavePageTitle"});
  EXPECT_TRUE(cancel->isVisibleTo(w)) << "Stay leaves the way out in place";
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 0);

  // The service goes: the run ends with it and says so.
  fake.loseConnection();
  EXPECT_EQ(bannerText(), text("UpdateEndedWithTheService"));
  EXPECT_FALSE(cancel->isVisibleTo(w)) << "the wizard is left";
}

// ---- Prepare, destination and installing pages

Prerequisite prereq(qint32 type, quint64 freeSpace = 0) {
  return Prerequisite(type, 0, 0, freeSpace, std::nullopt, std::nullopt);
}

QList<qint32> typesOf(const QList<Prerequisite>& prerequisites) {
  QList<qint32> types;
  for (const Prerequisite& p : prerequisites) types << p.prerequisiteType();
  return types;
}

// The content install waits on barrier 16 with these prerequisites.
DeviceOpProgress waiting(const OperationToken& token, const QList<Prerequisite>& prerequisites,
                         qint32 phase = kPhasePreparing) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setBarriers(kBarrierInstallOptionsRequested);
  p.setInfo(ProgressInfo{.dlcPrerequisites = InstallDLCResponse(token, prerequisites)});
  return p;
}

Error vastel(qint64 code, QVariantMap info = {}) { return Error(QString::fromLatin1(kVastelErrorDomain), code, info); }

class WebInstallPagesTest : public WebInstallTest {
 protected:
  void SetUp() override {
    WebInstallTest::SetUp();
    request = webRequest();
    queue = start(request);
    ASSERT_FALSE(queue->allTokens().isEmpty());
    install = queue->allTokens().first();
    ASSERT_EQ(install.operationType(), kOperationTypeInstallDlc);
    wizard.step = 0;
    wizard.total = 2;
  }
  ClientDevicePtr sample(qint32 mediaType = 0) {
    ClientDevice::Fields f = device().fields();
    f.externalMediaType = mediaType;
    f.sdCardInfo = ExternalStorageLocation(QStringLiteral("Card"), QStringLiteral("ms"), QStringLiteral("mtp"),
                                           QStringLiteral("FAT32"), 4000000000, 32000000000);
    return std::make_shared<const ClientDevice>(f);
  }
  PrepareWebInstallViewController* prepare() {
    auto* p = new PrepareWebInstallViewController(fake, queue, &wizard, banners, main, request,
                                                  QStringLiteral("Alpine Trail Pack"), sample());
    owned.reset(p);
    p->viewDidAppear(false);
    return p;
  }
  InstallingWebContentViewController* installing() {
    auto* p = new InstallingWebContentViewController(&wizard, queue, fake, banners, request,
                                                     QStringLiteral("Alpine Trail Pack"), sample());
    owned.reset(p);
    p->viewDidAppear(false);
    return p;
  }
  web_install::DestinationInputs inputs(const QList<Prerequisite>& prerequisites) {
    return {prerequisites,
            waiting(install, prerequisites),
            queue,
            request,
            QStringLiteral("Alpine Trail Pack"),
            &wizard,
            &main,
            &banners};
  }
  QList<ContinueInstallDLCRequest> continues() {
    QList<ContinueInstallDLCRequest> sent;
    for (const auto& call : fake.calls()) {
      if (call.selector != "continueDLCInstall:") continue;
      Decoder d(call.arguments);
      if (const auto r = d.decodeOptionalRecord<ContinueInstallDLCRequest>()) sent << *r;
    }
    return sent;
  }
  QString insertedName(int index = 0) const {
    return index < wizard.inserted.size() && wizard.inserted.at(index) ? wizard.inserted.at(index)->objectName()
                                                                       : QString();
  }
  void feed(const DeviceOpProgress& p) {
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(p, kUnit); });
  }
  void TearDown() override {
    for (const auto& page : wizard.inserted) delete page.data();
    owned.reset();
    WebInstallTest::TearDown();
  }

  FakeWizardDelegate wizard;
  UpdateRequest request;
  std::shared_ptr<OperationQueueProxy> queue;
  OperationToken install;
  std::unique_ptr<QWidget> owned;
};

TEST_F(WebInstallPagesTest, ThePreparePageRoutesByThePrerequisites) {
  struct Case {
    const char* name;
    QList<qint32> types;
    const char* page;  // null: no page
    qint32 addSdPrerequisite;
    int continuesToDevice;
  } cases[] = {
      {"card in the device first", {2, 8}, "WebInstallSDDetectedViewController", -1, 0},
      {"the device's memory alone is answered", {8}, nullptr, -1, 1},
      {"device among others: the location page", {8, 3}, "WebInstallInterrogatorViewController", -1, 0},
      {"an invalid card before the others", {3, 4, 5}, "AddSDCardViewController", 5, 0},
      {"an insert before an unwritable card", {4, 3}, "AddSDCardViewController", 3, 0},
      {"no card prerequisite at all", {6}, "AddSDCardViewController", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizard.reset();
    fake.clearCalls();
    QList<Prerequisite> prerequisites;
    for (const qint32 type : c.types) prerequisites << prereq(type);
    auto* p = prepare();
    feed(waiting(install, prerequisites));
    feed(waiting(install, prerequisites));
    EXPECT_TRUE(p->isPageComplete());
    EXPECT_EQ(typesOf(p->prerequisites()), c.types);
    EXPECT_EQ(wizard.inserted.size(), c.page ? 1 : 0) << "decided once";
    if (c.page) {
      EXPECT_EQ(insertedName(), QString::fromLatin1(c.page));
    }
    if (c.addSdPrerequisite >= 0) {
      auto* add = qobject_cast<AddSDCardViewController*>(wizard.inserted.value(0).data());
      ASSERT_TRUE(add);
      EXPECT_EQ(add->prerequisite().prerequisiteType(), c.addSdPrerequisite);
    }
    const auto sent = continues();
    ASSERT_EQ(sent.size(), c.continuesToDevice);
    if (!sent.isEmpty()) {
      EXPECT_EQ(sent.first().allowInternalInstall(), std::optional<bool>(true));
      EXPECT_FALSE(sent.first().allowSDInstall().has_value());
      EXPECT_EQ(sent.first().token().identifier(), install.identifier());
      EXPECT_EQ(sent.first().unitID(), kUnit);
    }
    EXPECT_EQ(wizard.navigations, c.continuesToDevice);
    for (const auto& page : wizard.inserted) delete page.data();
  }
}

TEST_F(WebInstallPagesTest, ThePreparePageSortsFailuresByTheirCode) {
  struct Case {
    const char* name;
    Error error;
    const char* page;  // null: the wizard fails
    bool stepsHidden;
  } cases[] = {
      {"no room on the device", vastel(103), "NotEnoughSpaceViewController", true},
      {"no place to install", vastel(106), "NoOptionsViewController", true},
      {"the computer's disk is full",
       vastel(99, {{QStringLiteral("com.dodoze.service.diskSpaceNeeded"), quint64(5000000000)}}),
       "ComputerDiskFullViewController", false},
      {"another domain's 103 is any failure", Error(QStringLiteral("NSURLErrorDomain"), kVastelDeviceSpaceError),
       nullptr, false},
      {"any other failure", vastel(200), nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizard.reset();
    // Each case a run whose install still prepares (a page made for a run that failed already
    // ends at once).
    queue->saveProgress(progress(install, kPhasePreparing));
    auto* p = prepare();
    // A failed upload sync beside the install does not stop the wizard.
    feed(progress(OperationToken(install.identifier() + QStringLiteral("-sync"), kOperationTypeSyncUpload),
                  kPhaseFailed, 0, 0, vastel(200)));
    EXPECT_FALSE(p->isPageComplete()) << "an unknown token";
    queue->saveProgress(progress(install, kPhaseFailed, 0, 0, c.error));
    feed(progress(install, kPhaseFailed, 0, 0, c.error));
    EXPECT_TRUE(p->isPageComplete());
    EXPECT_EQ(wizard.hidden, c.stepsHidden);
    EXPECT_EQ(wizard.failures, c.page ? 0 : 1);
    ASSERT_EQ(wizard.inserted.size(), c.page ? 1 : 0);
    if (!c.page) continue;
    EXPECT_EQ(insertedName(), QString::fromLatin1(c.page));
    if (auto* full = qobject_cast<ComputerDiskFullViewController*>(wizard.inserted.first().data())) {
      full->viewDidAppear(false);
      EXPECT_TRUE(full->subtitleField()->text().contains(decimalByteCount(5000000000)))
          << full->subtitleField()->text().toStdString();
    }
    if (auto* none = qobject_cast<NoOptionsViewController*>(wizard.inserted.first().data())) {
      EXPECT_EQ(none->type(), 2);
    }
    if (auto* space = qobject_cast<NotEnoughSpaceViewController*>(wizard.inserted.first().data())) {
      space->viewWillAppear(false);
      const QString shown = space->bodyField1()->text() + space->bodyField2()->text() + space->noteField()->text();
      EXPECT_TRUE(shown.contains(QStringLiteral("https://trailhead.example.test/"))) << shown.toStdString();
    }
    for (const auto& page : wizard.inserted) delete page.data();
    queue->saveProgress(progress(install, kPhasePreparing));
  }
}

TEST_F(WebInstallPagesTest, ThePreparePageMovesOnOnceNothingPrepares) {
  auto* p = prepare();
  feed(progress(install, kPhasePreparing, 0.1));
  EXPECT_EQ(wizard.navigations, 0);
  feed(progress(install, kPhaseDownloading, 0.2));
  feed(progress(install, kPhaseDownloading, 0.3));
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_TRUE(p->isPageComplete());
  // Reports that came before the page showed are read again after the re-check delay.
  wizard.reset();
  queue->saveProgress(progress(install, kPhaseDownloading, 0.4));
  auto* late = prepare();
  EXPECT_EQ(wizard.navigations, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.navigations == 1; }, 3000));
  EXPECT_TRUE(late->isPageComplete());
  EXPECT_EQ(late->titleField()->text(),
            fillText(QStringLiteral("StepTitleFormat"), {"1", "2", text("PreparingDevice")}));
}

TEST_F(WebInstallPagesTest, AnInstallWhoseDownloadEndsBeforeItHasTheDeviceIsStillAskedWhereItsContentGoes) {
  // Another operation holds the device while the content downloads: the install waits in phase
  // 11 and asks where its content goes only once the device is its own.
  auto* p = prepare();
  feed(progress(install, kPhasePreparing, 0.1, kBarrierNoDeviceAccess | kBarrierDownloadPending));
  feed(progress(install, kPhaseWaitingForResource, 0.5, kBarrierNoDeviceAccess));
  feed(progress(install, kPhaseWaitingForResource, 0.5));
  EXPECT_FALSE(p->isPageComplete());
  EXPECT_EQ(wizard.navigations, 0);
  EXPECT_TRUE(continues().isEmpty());
  feed(waiting(install, {prereq(Prerequisite::ConfirmInternal)}, kPhaseWaitingForResource));
  EXPECT_TRUE(p->isPageComplete());
  const auto sent = continues();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().allowInternalInstall(), std::optional<bool>(true));
  EXPECT_EQ(sent.first().token().identifier(), install.identifier());
  EXPECT_EQ(wizard.navigations, 1);

  // An install that had the device before its downloads ended has decided: it moves on.
  wizard.reset();
  fake.clearCalls();
  auto* decided = prepare();
  feed(progress(install, kPhaseDownloading, 0.6));
  EXPECT_TRUE(decided->isPageComplete());
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_TRUE(continues().isEmpty());
}

TEST_F(WebInstallPagesTest, TheInstallingPageCountsItsStepOnceShown) {
  // The wizard makes its pages first, then moves on to them.
  auto* p = new InstallingWebContentViewController(&wizard, queue, fake, banners, request,
                                                   QStringLiteral("Alpine Trail Pack"), sample());
  owned.reset(p);
  wizard.step = 1;
  p->viewDidAppear(false);
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"2", "2", text("WizardInstalling")}));
}

TEST_F(WebInstallPagesTest, TheLocationPageOffersTheCardAndTheDevice) {
  env.useShippedStrings();
  struct Case {
    const char* name;
    QList<Prerequisite> prerequisites;
    qint32 media;
    qint32 sdType;  // -1: none
    quint64 shownSize;
    const char* cardWord;
  } cases[] = {
      {"an insert and the device", {prereq(3, 8000000000), prereq(8)}, 0, 3, 8000000000, "AnSDCard"},
      {"the later card prerequisite counts", {prereq(2, 1), prereq(3, 2), prereq(8)}, 0, 3, 4000000000, "AnSDCard"},
      {"no card prerequisite: the slot's smallest card", {prereq(6), prereq(8)}, 3, -1, 4000000000, "AMicroSDCard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebInstallInterrogatorViewController page(inputs(c.prerequisites), fake, sample(c.media));
    EXPECT_EQ(page.sdPrereq() ? page.sdPrereq()->prerequisiteType() : -1, c.sdType);
    EXPECT_TRUE(page.deviceInstallPrereq().has_value());
    EXPECT_EQ(page.sdBody()->text(),
              fillText(QStringLiteral("WebInstallInterrogatorBody"),
                       {text(c.cardWord), UpdateUtilities::getFriendlyBase10UpdateSize(c.shownSize)}));
    EXPECT_EQ(page.stepHeader()->text(),
              fillText(QStringLiteral("StepTitleFormat"), {"1", "2", text("PreparingDevice")}));
    EXPECT_FALSE(page.sdImage()->pixmap().isNull());
  }
  WebInstallInterrogatorViewController page(inputs({prereq(3, 8000000000), prereq(8)}), fake, sample());
  page.resize(800, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&page, QStringLiteral("WebInstallInterrogatorViewController")).isEmpty());

  // The card opens the add-card page with the card prerequisite; nothing goes to the service.
  fake.clearCalls();
  page.sdButtonPressed();
  EXPECT_EQ(insertedName(), QStringLiteral("AddSDCardViewController"));
  EXPECT_TRUE(continues().isEmpty());
  // The connect window given up: the wizard is cancelled and nothing answered.
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  page.deviceButtonPressed();
  EXPECT_EQ(wizard.cancels, 1);
  EXPECT_TRUE(continues().isEmpty());
  // The device: its memory allowed, and the installing step.
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  page.deviceButtonPressed();
  const auto sent = continues();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().allowInternalInstall(), std::optional<bool>(true));
  EXPECT_FALSE(sent.first().allowSDInstall().has_value());
  EXPECT_EQ(wizard.navigations, 1);
}

TEST_F(WebInstallPagesTest, TheCardPageInstallsToTheCardOrShowsTheOtherWays) {
  env.useShippedStrings();
  const OperationToken token(QStringLiteral("waiting-install"), kOperationTypeInstallDlc);
  WebInstallSDDetectedViewController page(inputs({prereq(2), prereq(8)}), fake, token, sample(3));
  EXPECT_EQ(page.sdDetectedBody()->text(),
            fillText(QStringLiteral("SDDetectedMessage"),
                     {text("AMicroSDCard"), "Forelan 245", "Alpine Trail Pack", text("TheMicroSDCard")}));
  page.resize(800, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&page, QStringLiteral("WebInstallSDDetectedViewController")).isEmpty());
  page.continueUpdate();
  const auto sent = continues();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().allowSDInstall(), std::optional<bool>(true));
  EXPECT_FALSE(sent.first().allowInternalInstall().has_value());
  EXPECT_EQ(sent.first().token().identifier(), token.identifier());
  EXPECT_EQ(wizard.navigations, 1);

  page.dontUseCard();
  EXPECT_EQ(insertedName(0), QStringLiteral("WebInstallInterrogatorViewController")) << "the device is a way";
  WebInstallSDDetectedViewController cardOnly(inputs({prereq(2)}), fake, token, sample(3));
  cardOnly.dontUseCard();
  auto* add = qobject_cast<AddSDCardViewController*>(wizard.inserted.value(1).data());
  ASSERT_TRUE(add);
  EXPECT_EQ(add->prerequisite().prerequisiteType(), 2);
  cardOnly.cancel();
  EXPECT_EQ(wizard.cancels, 1);
}

TEST_F(WebInstallPagesTest, TheInstallingPageFollowsTheContentInstalls) {
  env.useShippedStrings();
  auto* p = installing();
  ASSERT_TRUE(p->notification());
  EXPECT_EQ(p->notification()->displayText(), text("LastStepNotification"));
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"1", "2", text("WizardInstalling")}));
  MutableDeviceOpProgress downloading(install);
  downloading.setPhase(kPhaseDownloading);
  downloading.setPercentComplete(0.5);
  downloading.setCurrentTransferRate(2048.0);
  downloading.setTimeRemaining(90);
  fake.fire([&](IPCClientListener& l) { l.updateProgress(downloading, kUnit); });
  ostrel::test::runQueuedWork();
  EXPECT_DOUBLE_EQ(p->currentProgress(), 50.0);
  EXPECT_EQ(p->statusField()->text(), text("DownloadingFiles"));
  // The content install's rate is in kilobytes per second (its progress calculator's unit).
  EXPECT_EQ(p->rateField()->text(), fillText(QStringLiteral("Rate"), {"2.0 " + text("MBpersecond")}));
  EXPECT_FALSE(p->timeField()->isHidden());
  // A lower percent (a restarted phase) does not move the bar back.
  feed(progress(install, kPhaseBuilding, 0.3));
  ostrel::test::runQueuedWork();
  EXPECT_DOUBLE_EQ(p->currentProgress(), 50.0);
  EXPECT_TRUE(p->inPhaseBuilding());
  EXPECT_EQ(p->statusField()->text(), text("BuildingMaps"));
  EXPECT_EQ(p->progressBar()->maximum(), 0) << "indeterminate while building";
  p->resize(800, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("InstallingWebContentViewController")).isEmpty());
  // Unplugged while downloading or building: the connect window.
  int asked = 0;
  ConnectDeviceWindowController::setModalOverride([&](quint32, ServiceClient&) { return ++asked, 1; });
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(device()); });
  EXPECT_EQ(asked, 1);
  feed(progress(install, kPhaseCopying, 0.7));
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(p->inPhaseCopying());
  EXPECT_FALSE(p->inPhaseBuilding()) << "building is over once copying starts";
  EXPECT_EQ(p->statusField()->text(), text("Installing"));
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(device()); });
  EXPECT_EQ(asked, 1) << "not while content is copied";
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  // Another device's report or a failed upload sync change nothing.
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress(install, kPhaseFailed), kUnit + 1); });
  EXPECT_EQ(wizard.failures, 0);
  feed(progress(install, kPhaseSucceeded, 1.0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.navigations == 1; }, 3000));
  p->viewWillDisappear(false);
  EXPECT_FALSE(banners.hasNotificationOfType(3, kUnit)) << "the banner goes with the page";
}

TEST_F(WebInstallPagesTest, TheInstallingPageStaysItsMinimumTimeAndSortsFailures) {
  // Complete before the page showed: no banner, and the wizard moves on after the minimum time.
  queue->saveProgress(progress(install, kPhaseSucceeded, 1.0));
  QElapsedTimer shown;
  shown.start();
  auto* p = installing();
  EXPECT_FALSE(p->notification());
  if (shown.elapsed() < qint64(2000 * kScale) - 5) {
    EXPECT_EQ(wizard.navigations, 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.navigations == 1; }, 3000));
  EXPECT_GE(shown.elapsed(), qint64(2000 * kScale) - 1);

  // A failure found when the page shows is handled as that failure.
  wizard.reset();
  queue->saveProgress(progress(install, kPhaseFailed, 0, 0, vastel(103)));
  installing();
  EXPECT_EQ(insertedName(), QStringLiteral("NotEnoughSpaceViewController"));
  EXPECT_TRUE(wizard.hidden);

  // A failure while installing that no page takes: the wizard fails, once.
  wizard.reset();
  queue->saveProgress(progress(install, kPhaseDownloading, 0.1));
  auto* failing = installing();
  feed(progress(install, kPhaseFailed, 0, 0, vastel(200)));
  feed(progress(install, kPhaseFailed, 0, 0, vastel(200)));
  EXPECT_EQ(wizard.failures, 1);
  EXPECT_TRUE(failing->isPageComplete());
}

// The device away when the install step comes up: the step asks for it, and when the service
// gives up on the device meanwhile (the install ends, which closes the window), the step reads
// that end and fails with it instead of asking on.
TEST_F(WebInstallPagesTest, AnInstallThatEndsWhileTheDeviceIsAskedForEndsTheStep) {
  int asked = 0;
  ConnectDeviceWindowController::setModalOverride([&](quint32, ServiceClient&) {
    ++asked;
    queue->saveProgress(progress(install, kPhaseFailed, 0, 0, vastel(200)));
    return ConnectDeviceWindowController::kOperationEnded;
  });
  auto* p = installing();
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(wizard.failures, 1);
  EXPECT_EQ(wizard.cancels, 0);
  EXPECT_TRUE(p->isPageComplete());
}

}  // namespace
