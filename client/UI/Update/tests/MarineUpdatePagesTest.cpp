// The marine update's pages over the fake service offscreen: the intro page's free updates,
// estimate, account limits and agreements; the SD-card page on a mount table of folder cards with
// fixed sizes, and the wizard's leave and end rules.

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceErrors.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/Marine/MarineBulkSoftwareUpdateInstructionsViewController.h"
#include "client/UI/Update/Marine/MarineDownloadViewController.h"
#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"
#include "client/UI/Update/Marine/MarineUpdateSDSelectionViewController.h"
#include "client/UI/Update/Marine/MarineUpdateWizardViewController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/Colors.h"
#include "client/Util/ShownDates.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/MarinePagesFixture.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/TestVolumes.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/operation/OperationTypes.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace marine_pages_test;

// ---- Intro page

TEST_F(MarinePagesTest, TheIntroPageRedeemsAFreeUpdateOnlyWhereAllowed) {
  const ChartUpdate freeUpdate(QStringLiteral("010-U2027-00"), QStringLiteral("REGION-1"), 2027, 2, true, std::nullopt);
  for (bool canUseUpdate : {false, true}) {
    SCOPED_TRACE(canUseUpdate);
    fake.clearCalls();
    MarineUpdateIntroViewController::Inputs inputs;
    inputs.chartToInstall = chart("Baltic Sea", "010-A", "REGION-1", 2026, 1, freeUpdate);
    inputs.canUseUpdate = canUseUpdate;
    MarineUpdateIntroViewController page(nav, &banners, inputs, fake, active);
    page.viewWillAppear(false);
    EXPECT_EQ(fake.count("redeemChartUpdate:"), canUseUpdate ? 1 : 0);
    EXPECT_EQ(fake.count("getChartManifest:"), canUseUpdate ? 0 : 1);
    if (!canUseUpdate) continue;
    EXPECT_EQ(fake.sentRecords<RedeemChartUpdateRequest>("redeemChartUpdate:").at(0).downloadPartNumber(),
              "010-U2027-00");
    // Redeemed: the manifest of the redeemed chart follows.
    Chart redeemed = chart("Baltic Sea", "010-U2027-00", "REGION-1", 2027, 2);
    fake.fire([&](IPCClientListener& l) {
      l.redeemChartUpdateComplete(
          RedeemChartUpdateResponse(Chart(QStringLiteral("010-U2027-00"), QStringLiteral("REGION-1"), 2027, 2,
                                          std::nullopt, QStringLiteral("Baltic Sea"), QString(), std::nullopt,
                                          std::nullopt, RedeemChartStatusSuccess, QString()),
                                    kGuid),
          kGuid, std::nullopt);
    });
    ASSERT_EQ(fake.count("getChartManifest:"), 1);
    EXPECT_EQ(page.chartToInstall()->majorVersion(), 2027u);
  }
}

TEST_F(MarinePagesTest, TheIntroEstimateAndTheOverrideStep) {
  env.useStrings({});
  MarineUpdateIntroViewController::Inputs inputs;
  inputs.chartToInstall = chart("Baltic Sea", "010-A", "REGION-1");
  MarineUpdateIntroViewController page(nav, &banners, inputs, fake, active);
  // No measured rate: 7,000 KB/s. 4 GiB take about 1,019 s: minutes.
  EXPECT_NEAR(page.estimateSeconds(4.0 * 1024 * 1024 * 1024), 1018.6, 1.0);
  page.viewWillAppear(false);
  fake.fire([&](IPCClientListener& l) {
    l.getChartManifestComplete(ChartManifestResponse({image(4ull << 30, true)}, kGuid, QStringLiteral("REGION-1")),
                               kGuid, std::nullopt);
  });
  settle();
  EXPECT_FALSE(page.isLoading());
  EXPECT_TRUE(page.stepsText().contains("MarineUpdateIntroDownloadEstimateMinutes"));
  EXPECT_FALSE(page.stepsText().contains("MarineUpdateIntroOverrideMessage"));
  // One image without several maps adds the override step; a larger download takes hours.
  MarineUpdateIntroViewController second(nav, &banners, inputs, fake, active);
  second.viewWillAppear(false);
  fake.fire([&](IPCClientListener& l) {
    l.getChartManifestComplete(
        ChartManifestResponse({image(4ull << 30, true), image(16ull << 30, false)}, kGuid, QStringLiteral("REGION-1")),
        kGuid, std::nullopt);
  });
  settle();
  EXPECT_TRUE(second.stepsText().contains("MarineUpdateIntroOverrideMessage"));
  EXPECT_TRUE(second.stepsText().contains("MarineUpdateIntroDownloadEstimateHours"));
}

TEST_F(MarinePagesTest, AManifestRefusedForAnAccountOverItsLimitsShowsTheAccountAlert) {
  const struct {
    qint64 code;
    int status;
    bool alert;
  } cases[] = {{403, 1, true}, {403, 3, false}, {500, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    banners.posted.clear();
    const int alerts = int(dialogs.alerts().size());
    MarineUpdateIntroViewController::Inputs inputs;
    inputs.chartToInstall = chart("Baltic Sea", "010-A", "REGION-1");
    auto* root = new QWidget;
    auto* page = new MarineUpdateIntroViewController(nav, &banners, inputs, fake, active);
    nav.setViewControllers({root, page}, false);
    Error refused(QStringLiteral("ServerErrorDomain"), c.code);
    refused.userInfo().insert(QString::fromLatin1(kMarineAccountStatusKey), c.status);
    dialogs.answerAlerts({1});
    fake.fire([&](IPCClientListener& l) { l.getChartManifestComplete(std::nullopt, kGuid, refused); });
    settle();
    EXPECT_EQ(int(dialogs.alerts().size()) - alerts, c.alert ? 1 : 0);
    if (c.alert) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, "AccountError");
      EXPECT_EQ(opened.size(), 1) << "contact us opens the support page";
      EXPECT_TRUE(banners.posted.isEmpty());
    } else {
      EXPECT_EQ(banners.texts(), QStringList{"ErrorDownloadingChart"});
    }
    opened.clear();
  }
}

// The charts go onto a memory card: the intro's closing line does not ask to keep a device
// connected (nor repeat what its steps say).
TEST_F(MarinePagesTest, TheIntroOfAChartJobSpeaksOfNoDevice) {
  env.useShippedStrings();
  MarineUpdateIntroViewController::Inputs inputs;
  inputs.chartToInstall = chart("Baltic Sea", "010-A", "REGION-1");
  auto* page = new MarineUpdateIntroViewController(nav, &banners, inputs, fake, active);
  nav.setViewControllers({new QWidget, page}, false);
  EXPECT_FALSE(page->continueText().isEmpty());
  EXPECT_FALSE(page->continueText().contains(QLatin1String("device"), Qt::CaseInsensitive))
      << page->continueText().toStdString();
}

// Cancel stands where it stands on the other wizards' pages: at the right, beside Continue.
TEST_F(MarinePagesTest, TheIntrosCancelStandsBesideContinueAtTheRight) {
  env.useShippedStrings();
  MarineUpdateIntroViewController::Inputs inputs;
  inputs.chartToInstall = chart("Baltic Sea", "010-A", "REGION-1");
  auto* page = new MarineUpdateIntroViewController(nav, &banners, inputs, fake, active);
  nav.setViewControllers({new QWidget, page}, false);
  page->resize(800, 500);
  page->show();
  settle();
  const auto* cancel = page->findChild<QPushButton*>(QStringLiteral("cancelButton"));
  const auto* go = page->findChild<QPushButton*>(QStringLiteral("continueButton"));
  ASSERT_TRUE(cancel && go);
  EXPECT_GT(cancel->x(), page->width() / 2);
  EXPECT_LT(cancel->x(), go->x());
  EXPECT_EQ(cancel->y(), go->y());
  ostrel::uitest::saveSnapshot(page, QStringLiteral("MarineUpdateIntroViewController-buttons"));
}

TEST_F(MarinePagesTest, ASubscriptionWithoutAgreementsGoesStraightToTheWizard) {
  auto* root = new QWidget;
  MarineUpdateIntroViewController::Inputs inputs;
  inputs.subscription = subscription("Nordic", 86400 * 100);
  auto* page = new MarineUpdateIntroViewController(nav, &banners, inputs, fake, active);
  nav.setViewControllers({root, page}, false);
  EXPECT_EQ(fake.count("getChartSubscriptionCompressedDownloadInfo:account:subscription:"), 1);
  const auto info = GetChartSubscriptionCompressedDownloadInfoResponse::fromJson(
      QJsonObject{{"compressedFileDownloadInfos", QJsonArray{QJsonObject{{"totalUncompressedFileSize", 3000000}}}},
                  {"manifestFileDownloadInfo", QJsonObject{{"fileSize", 1000}}}});
  fake.fire(
      [&](IPCClientListener& l) { l.getChartSubscriptionCompressedDownloadInfoComplete(info, kGuid, std::nullopt); });
  EXPECT_FALSE(page->isLoading());
  page->continuePressed();
  auto* wizard = qobject_cast<MarineUpdateWizardViewController*>(nav.visibleViewController());
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->kind(), MarineUpdateWizardViewController::Kind::Subscription);
  EXPECT_EQ(wizard->steps().at(1)->stepKey(), "SubscriptionUpdate");
}

// ---- SD-card page

class MarineCardTest : public MarinePagesTest, protected ostrel::uitest::TestVolumes {
 protected:
  MarineCardTest() {
    makeFolders({"disk", "CARD", "BIGCARD"});
    writeTable({line("disk", 8, 1), line("CARD", 8, 17), line("CARD", 8, 17)});
    workspace = makeWorkspace();
    space->sizes.insert(path("CARD"), {8ull << 30, 6ull << 30});
    space->sizes.insert(path("BIGCARD"), {32ull << 30, 30ull << 30});
    // The wizard's own card page reads the shared workspace.
    Workspace::setShared(workspace);
    serviceSaysBlank(true);
  }
  ~MarineCardTest() override { Workspace::setShared(nullptr); }
  // What the service answers when asked whether a volume is a blank memory card.
  void serviceSaysBlank(bool blank) {
    Coder answer;
    answer.encodeBool(blank);
    fake.setReply("isBlankCardForMarineSoftware:", answer.data());
  }
  QStringList listed(const MarineUpdateSDSelectionViewController& p) const {
    QStringList out;
    for (const RemovableDriveModel& row : p.availableVolumes()) out << (row.isMenuHeader() ? "-" : row.volume());
    return out;
  }
  int indexOf(const MarineUpdateSDSelectionViewController& p, const char* name) const {
    for (int i = 0; i < p.availableVolumes().size(); ++i)
      if (p.availableVolumes().at(i).volume() == path(name)) return i;
    return -1;
  }
  void completeInstall(const OperationToken& token, qint64 code) {
    fake.fire([&](IPCClientListener& l) {
      l.installChartsComplete(token, std::nullopt, kGuid, Error(QString::fromLatin1(kVastelErrorDomain), code));
    });
  }

  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<FixedSpace> space = std::make_shared<FixedSpace>();
  FakeWizardDelegate wizard;
};

TEST_F(MarineCardTest, ListsRemovableCardsOnceAndFollowsUnmounts) {
  MarineUpdateSDSelectionViewController page(chart("Baltic Sea", "010-A"), {image(100)}, &wizard, nav, &banners, fake,
                                             active, workspace, space);
  page.show();
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
  // A card mounted while the page shows joins the list, once however often it is announced.
  writeTable({line("disk", 8, 1), line("CARD", 8, 17), line("BIGCARD", 8, 33)});
  page.volumeMounted(path("BIGCARD"));
  page.volumeMounted(path("BIGCARD"));
  page.volumeMounted(path("disk"));
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD"), path("BIGCARD")}));
  page.driveSelected(indexOf(page, "BIGCARD"));
  EXPECT_TRUE(page.continueEnabled());
  page.volumeUnmounted(path("CARD"));
  EXPECT_TRUE(page.continueEnabled());
  page.volumeUnmounted(path("BIGCARD"));
  EXPECT_FALSE(page.continueEnabled());
  EXPECT_EQ(listed(page), QStringList{"-"});
}

// The volume of a device the program manages is never offered as a card, neither when the page
// opens nor when it is mounted later; the erase warning names the card chosen.
TEST_F(MarineCardTest, ManagedDevicesVolumesAreNoCardsAndTheEraseWarningNamesTheCard) {
  env.useStrings({{QStringLiteral("ReformatBody"), QStringLiteral("Everything on %@ will be deleted.")}});
  makeFolders({"WATCH"});
  writeTable({line("disk", 8, 1), line("CARD", 8, 17), line("WATCH", 8, 49)});
  ClientDevice::Fields watch;
  watch.unitID = 3912345678u;
  watch.internalVolume = path("WATCH");
  fake.replyList("getDevices", QList<ClientDevice>{ClientDevice(watch)});
  space->sizes.insert(path("WATCH"), {8ull << 30, 6ull << 30});
  MarineUpdateSDSelectionViewController page(software(1000), &wizard, nav, &banners, fake, active, workspace, space);
  page.show();
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
  page.volumeMounted(path("WATCH"));
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
  // Nor a device the program does not manage (not added yet, or one it cannot add): its volume
  // holds a device description.
  makeFolders({"NEWWATCH"});
  ostrel::test::writeFile(path("NEWWATCH") + QStringLiteral("/Dodoze/DodozeDevice.xml"), "<Device/>");
  writeTable({line("disk", 8, 1), line("CARD", 8, 17), line("WATCH", 8, 49), line("NEWWATCH", 8, 65)});
  page.volumeMounted(path("NEWWATCH"));
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
  dialogs.answerAlerts({1});
  page.driveSelected(indexOf(page, "CARD"));
  page.continuePressed();
  ASSERT_FALSE(dialogs.alerts().isEmpty());
  EXPECT_EQ(dialogs.alerts().last().messageKey, "ReformatTitle");
  EXPECT_EQ(dialogs.alerts().last().informativeText, "Everything on CARD will be deleted.");
  EXPECT_EQ(dialogs.alerts().last().buttonKeys, (QStringList{"EraseCard", "Cancel"}));
}

// The software erases the whole card: only a card the service takes for a blank one is offered
// (never one of the program's own cards, nor one holding the maker's content), for the software
// alone; choosing it (by the arrow keys too) asks nothing, and Continue's erase warning keeps the
// card unless the user chooses Erase.
TEST_F(MarineCardTest, OnlyABlankCardIsOfferedForTheSoftwareAndTheEraseIsNeverTheDefault) {
  serviceSaysBlank(false);
  MarineUpdateSDSelectionViewController refused(software(1000), &wizard, nav, &banners, fake, active, workspace, space);
  refused.show();
  EXPECT_EQ(listed(refused), QStringList{"-"});
  EXPECT_GT(fake.count("isBlankCardForMarineSoftware:"), 0);
  // A chart goes onto a chart card: that list is the service's business when the install starts.
  MarineUpdateSDSelectionViewController charts(chart("Baltic Sea", "010-A"), {image(100)}, &wizard, nav, &banners, fake,
                                               active, workspace, space);
  charts.show();
  EXPECT_EQ(listed(charts), (QStringList{"-", path("CARD")}));

  serviceSaysBlank(true);
  MarineUpdateSDSelectionViewController page(software(1000), &wizard, nav, &banners, fake, active, workspace, space);
  page.show();
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
  // The card chosen by the Down key, as a keyboard user goes through the menu: no question yet.
  dialogs.answerAlerts({1});
  auto* menu = page.findChild<QComboBox*>(QStringLiteral("sdSelection"));
  ASSERT_NE(menu, nullptr);
  menu->setFocus();
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(page.selectedIndex(), indexOf(page, "CARD"));
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << dialogs.alerts().last().messageKey.toStdString();
  EXPECT_TRUE(page.continueEnabled());
  // Continue asks; declined, nothing starts and the card stays chosen.
  page.continuePressed();
  ASSERT_FALSE(dialogs.alerts().isEmpty());
  EXPECT_EQ(dialogs.alerts().last().messageKey, "ReformatTitle");
  EXPECT_TRUE(dialogs.alerts().last().destroysData);
  EXPECT_EQ(fake.count("startBulkMarineSoftwareUpdate:"), 0);
  EXPECT_EQ(wizard.navigations, 0);
  EXPECT_EQ(page.selectedIndex(), indexOf(page, "CARD"));
}

TEST_F(MarineCardTest, SoftwareNeedsACardLargerThanOneAndAHalfTimesItsSize) {
  // 8 GiB card: 1.5 × size equal to the card's total fails, one byte less passes.
  const quint64 card = 8ull << 30;
  const struct {
    quint64 size;
    bool passes;
  } cases[] = {{card / 3 * 2, false}, {card / 3 * 2 - 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    space->sizes[path("CARD")] = {quint64(std::llround(double(c.size) * 1.5)) + (c.passes ? 1 : 0), 1};
    dialogs.answerAlerts({0});
    const qsizetype before = dialogs.alerts().size();
    MarineUpdateSDSelectionViewController page(software(c.size), &wizard, nav, &banners, fake, active, workspace,
                                               space);
    page.driveSelected(indexOf(page, "CARD"));
    EXPECT_EQ(page.continueEnabled(), c.passes);
    // A card too small says so at once; one that fits asks nothing until Continue.
    if (c.passes) {
      EXPECT_EQ(dialogs.alerts().size(), before);
    } else {
      ASSERT_FALSE(dialogs.alerts().isEmpty());
      EXPECT_EQ(dialogs.alerts().last().messageKey, "SDErrorTooSmallHeader");
    }
  }
  // Accepted: Continue starts the software update on the card and moves the wizard on.
  space->sizes[path("CARD")] = {card, card};
  MarineUpdateSDSelectionViewController page(software(1000), &wizard, nav, &banners, fake, active, workspace, space);
  page.driveSelected(indexOf(page, "CARD"));
  dialogs.answerAlerts({0});
  const OperationToken token(QStringLiteral("bulk-1"), kOperationTypeMarineBulkSoftwareUpdate);
  fake.replyOptional("startBulkMarineSoftwareUpdate:", std::optional<OperationToken>(token));
  page.continuePressed();
  EXPECT_EQ(dialogs.alerts().last().messageKey, "ReformatTitle");
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_EQ(page.installProgress().token(), token);
}

TEST_F(MarineCardTest, SubscriptionSpaceIsAskedOncePerCardAndFreeSpace) {
  MarineUpdateSDSelectionViewController page(subscription("Nordic", 86400 * 100), 2.0e9, 1000, &wizard, nav, &banners,
                                             fake, active, workspace, space);
  page.show();
  page.driveSelected(indexOf(page, "CARD"));
  EXPECT_TRUE(page.isValidating());
  EXPECT_FALSE(page.selectionEnabled());
  EXPECT_EQ(fake.count("getChartSubscriptionUpdateOperationSdSpaceNeeded:subscription:customerGuid:"), 1);
  fake.fire([](IPCClientListener& l) {
    l.getChartSubscriptionUpdateOperationSdSpaceNeededFinished(3ull << 30, std::nullopt);
  });
  EXPECT_FALSE(page.isValidating());
  EXPECT_TRUE(page.continueEnabled());
  EXPECT_TRUE(page.selectionEnabled());
  // The same card with the same free space: the cached figure, no question.
  page.driveSelected(0);
  page.driveSelected(indexOf(page, "CARD"));
  EXPECT_EQ(fake.count("getChartSubscriptionUpdateOperationSdSpaceNeeded:subscription:customerGuid:"), 1);
  EXPECT_TRUE(page.continueEnabled());
  // Less free space now: asked again; an answer with an error is shown, Continue stays off.
  space->sizes[path("CARD")].freeBytes -= 1;
  page.driveSelected(indexOf(page, "CARD"));
  EXPECT_EQ(fake.count("getChartSubscriptionUpdateOperationSdSpaceNeeded:subscription:customerGuid:"), 2);
  fake.fire([](IPCClientListener& l) {
    l.getChartSubscriptionUpdateOperationSdSpaceNeededFinished(
        0, Error(QStringLiteral("VastelErrorDomain"), kVastelChartComputerSpaceError));
  });
  EXPECT_EQ(page.errorText(), "MarineCardSpaceCheckFailed");
  EXPECT_FALSE(page.continueEnabled());
  EXPECT_TRUE(page.selectionEnabled());
}

TEST_F(MarineCardTest, AnUnansweredSpaceQuestionEndsAtItsLimit) {
  platform::UserDefaults::standard().setObject(20.0, client_settings::kMarineCardSpaceTimeoutKey);  // 0.2 s here
  MarineUpdateSDSelectionViewController page(subscription("Nordic", 86400 * 100), 2.0e9, 1000, &wizard, nav, &banners,
                                             fake, active, workspace, space);
  page.show();
  page.driveSelected(indexOf(page, "CARD"));
  ASSERT_TRUE(page.isValidating());
  ASSERT_TRUE(waitUntil([&] { return !page.isValidating(); }, std::chrono::milliseconds(3000)));
  EXPECT_EQ(page.errorText(), "MarineCardSpaceCheckFailed");
  EXPECT_TRUE(page.selectionEnabled());
  platform::UserDefaults::standard().removeObjectForKey(client_settings::kMarineCardSpaceTimeoutKey);
}

TEST_F(MarineCardTest, ChartInstallErrorsOfTheService) {
  const struct {
    qint64 code;
    QString error;
    bool locked;
    bool computerFull;
    bool fails;
  } cases[] = {{kVastelChartVolumeNotWritableError, "SDCardLocked", true, false, false},
               {kVastelChartVolumeTooLargeError, "SDCardTooLarge", false, false, false},
               {kVastelChartComputerSpaceError, "", false, true, false},
               {kVastelChartVolumeSpaceError, "SDCardTooSmall", false, false, false},
               {kVastelChartVolumeUnreadableError, "", false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    wizard.reset();
    banners.posted.clear();
    MarineUpdateSDSelectionViewController page(chart("Baltic Sea", "010-A"), {image(100)}, &wizard, nav, &banners, fake,
                                               active, workspace, space);
    page.show();
    page.driveSelected(indexOf(page, "CARD"));
    const OperationToken token(QStringLiteral("chart-%1").arg(c.code), kOperationTypeChartInstall);
    fake.replyOptional("startMarineInstall:", std::optional<OperationToken>(token));
    // The minimum display time doubled (1 s); the page must not end its validation before it,
    // however late this test gets to look.
    UIConstants::setTimeScale(2.0);
    QElapsedTimer sinceStart;
    sinceStart.start();
    page.continuePressed();
    const auto sent = fake.sentRecords<ChartInstallRequest>("startMarineInstall:");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_FALSE(sent.last().allowSupMapOverwrite());
    EXPECT_EQ(sent.last().installPath(), path("CARD"));
    // Another install's failure is not this page's.
    completeInstall(OperationToken(QStringLiteral("other"), kOperationTypeChartInstall),
                    kVastelChartVolumeNotWritableError);
    completeInstall(token, c.code);
    ASSERT_TRUE(
        waitUntil([&] { return !page.isValidating() || wizard.failures > 0; }, std::chrono::milliseconds(10000)));
    // A single-shot timer below two seconds is a precise one: it never fires early (the margin
    // is the millisecond rounding of the page's clock).
    EXPECT_GE(sinceStart.elapsed(), 990) << "not before the minimum display time";
    UIConstants::setTimeScale(0.01);
    EXPECT_EQ(page.errorText(), c.error);
    EXPECT_EQ(page.isSdLocked(), c.locked);
    EXPECT_EQ(page.isComputerOutOfSpace(), c.computerFull);
    EXPECT_EQ(wizard.failures, c.fails ? 1 : 0);
    if (c.fails || c.computerFull) {
      EXPECT_TRUE(banners.texts().contains("ErrorDownloadingChart"));
    }
  }
}

TEST_F(MarineCardTest, ASupplementaryMapOnTheCardIsReplacedOnlyAfterAsking) {
  for (int answer : {1, 0}) {
    fake.clearCalls();
    MarineUpdateSDSelectionViewController page(chart("Baltic Sea", "010-A"), {image(100)}, &wizard, nav, &banners, fake,
                                               active, workspace, space);
    page.show();
    page.driveSelected(indexOf(page, "CARD"));
    const OperationToken token(QStringLiteral("chart-sup"), kOperationTypeChartInstall);
    fake.replyOptional("startMarineInstall:", std::optional<OperationToken>(token));
    page.continuePressed();
    dialogs.answerAlerts({answer});
    completeInstall(token, kVastelChartSupplementaryMapError);
    ASSERT_TRUE(waitUntil([&] { return fake.count("startMarineInstall:") == 2 || !page.isValidating(); },
                          std::chrono::milliseconds(2000)));
    const auto sent = fake.sentRecords<ChartInstallRequest>("startMarineInstall:");
    EXPECT_EQ(dialogs.alerts().last().messageKey, "MarineReplaceSupMapTitle");
    ASSERT_EQ(sent.size(), answer == 0 ? 2 : 1);
    if (answer == 0) {
      EXPECT_TRUE(sent.last().allowSupMapOverwrite());
    }
  }
}

// ---- Wizard

TEST_F(MarineCardTest, TheLeaveQuestionCancelsOnlyARunningChartInstall) {
  MarineUpdateWizardViewController wizardPage(chart("Baltic Sea", "010-A"), {image(100)}, nav, &banners, fake, active);
  EXPECT_EQ(wizardPage.totalSteps(), 2);
  EXPECT_FALSE(wizardPage.isFinalStep());
  // On the card page: asked, nothing to cancel.
  const auto returnsHome = [&] {
    std::optional<bool> decided;
    wizardPage.shouldReturnHome([&](bool home) { decided = home; });
    return decided;
  };
  dialogs.answerAlerts({1});
  EXPECT_EQ(returnsHome(), true);
  EXPECT_EQ(fake.count("cancelMarineInstall:"), 0);
  // At the download step the install's token is cancelled; "LeavePageCancel" keeps it.
  const OperationToken token(QStringLiteral("chart-run"), kOperationTypeChartInstall);
  auto* card = qobject_cast<MarineUpdateSDSelectionViewController*>(
      wizardPage.wizardNavigationController()->visibleViewController());
  ASSERT_NE(card, nullptr);
  Q_UNUSED(card);
  MutableDeviceOpProgress downloading{DeviceOpProgress(token)};
  downloading.setPhase(kPhaseDownloading);
  // The card page hands over once the install passes its preparing phase.
  wizardPage.show();
  fake.replyOptional("startMarineInstall:", std::optional<OperationToken>(token));
  card->driveSelected(1);
  card->continuePressed();
  fake.fire([&](IPCClientListener& l) { l.installChartProgress(downloading, kGuid); });
  ASSERT_EQ(wizardPage.currentStep(), 1);
  EXPECT_TRUE(wizardPage.isFinalStep());
  EXPECT_TRUE(wizardPage.disableHomeButton());
  dialogs.answerAlerts({0});
  EXPECT_EQ(returnsHome(), false);
  EXPECT_EQ(fake.count("cancelMarineInstall:"), 0);
  dialogs.answerAlerts({1});
  EXPECT_EQ(ostrel::uitest::leaves(wizardPage), true);
  ASSERT_EQ(fake.sentRecords<OperationToken>("cancelMarineInstall:"), QList<OperationToken>{token});
}

TEST_F(MarineCardTest, ASoftwareJobCannotBeLeftAndEndsWithItsInstructions) {
  auto* root = new QWidget;
  nav.setViewControllers({root}, false);
  auto* wizardPage = new MarineUpdateWizardViewController(software(1000), nav, &banners, fake, active);
  nav.pushViewController(wizardPage, false);
  auto* card = qobject_cast<MarineUpdateSDSelectionViewController*>(
      wizardPage->wizardNavigationController()->visibleViewController());
  ASSERT_NE(card, nullptr);
  dialogs.answerAlerts({0});
  card->driveSelected(1);
  const OperationToken token(QStringLiteral("bulk-2"), kOperationTypeMarineBulkSoftwareUpdate);
  fake.replyOptional("startBulkMarineSoftwareUpdate:", std::optional<OperationToken>(token));
  card->continuePressed();
  ASSERT_EQ(wizardPage->currentStep(), 1);
  auto* download =
      qobject_cast<MarineDownloadViewController*>(wizardPage->wizardNavigationController()->visibleViewController());
  ASSERT_NE(download, nullptr);
  download->viewWillAppear(false);
  EXPECT_FALSE(wizardPage->showBackButton());
  const int alertsBefore = int(dialogs.alerts().size());
  EXPECT_EQ(ostrel::uitest::leaves(*wizardPage), false);
  EXPECT_EQ(int(dialogs.alerts().size()), alertsBefore) << "no question for a job the service cannot cancel";
  MutableDeviceOpProgress done{DeviceOpProgress(token)};
  done.setPhase(kPhaseSucceeded);
  done.setPercentComplete(100);
  // Reported as for another customer: not this page's. The service names no customer for a
  // software job, and that report ends it.
  fake.fire([&](IPCClientListener& l) { l.installChartProgress(done, QStringLiteral("other-guid")); });
  settle();
  EXPECT_EQ(nav.visibleViewController(), wizardPage);
  fake.fire([&](IPCClientListener& l) { l.installChartProgress(done, QString()); });
  settle();
  EXPECT_NE(qobject_cast<MarineBulkSoftwareUpdateInstructionsViewController*>(nav.visibleViewController()), nullptr);
  EXPECT_GT(download->currentProgress(), 0);
}

// A subscription update that ends well says so: its word takes the place of the download page's
// own banner ("do not remove the card") and, as that one, stands above the account banners.
TEST_F(MarineCardTest, ASubscriptionUpdateEndsWithItsWord) {
  ostrel::uitest::ProgramBannerBar bar;
  auto* root = new QWidget;
  nav.setViewControllers({root}, false);
  auto* wizardPage =
      new MarineUpdateWizardViewController(subscription("Nordic", 86400 * 100), 1000, 1000, nav, &bar, fake, active);
  nav.pushViewController(wizardPage, false);
  nav.view()->show();
  auto* card = qobject_cast<MarineUpdateSDSelectionViewController*>(
      wizardPage->wizardNavigationController()->visibleViewController());
  ASSERT_NE(card, nullptr);
  card->driveSelected(indexOf(*card, "CARD"));
  fake.fire(
      [](IPCClientListener& l) { l.getChartSubscriptionUpdateOperationSdSpaceNeededFinished(1000, std::nullopt); });
  ASSERT_TRUE(card->continueEnabled()) << card->errorText().toStdString();
  const OperationToken token(QStringLiteral("sub-9"), kOperationTypeChartSubscriptionUpdate);
  fake.replyOptional("startChartSubscriptionUpdate:subscription:customerGuid:", std::optional<OperationToken>(token));
  dialogs.answerAlerts({0});
  card->continuePressed();
  ASSERT_EQ(wizardPage->currentStep(), 1);
  auto* download =
      qobject_cast<MarineDownloadViewController*>(wizardPage->wizardNavigationController()->visibleViewController());
  ASSERT_NE(download, nullptr);
  download->viewWillAppear(false);
  ASSERT_NE(bar.currentNotification(), nullptr);
  EXPECT_EQ(bar.currentNotification()->displayText(), QStringLiteral("ChartDownloadDontRemoveCard"));
  MutableDeviceOpProgress done{DeviceOpProgress(token)};
  done.setPhase(kPhaseSucceeded);
  done.setPercentComplete(100);
  fake.fire([&](IPCClientListener& l) { l.installChartProgress(done, QString()); });
  settle();
  ASSERT_NE(bar.currentNotification(), nullptr) << "the update ended without a word";
  EXPECT_EQ(bar.currentNotification()->displayText(), QStringLiteral("SubscriptionUpdateSuccess"));
  EXPECT_EQ(bar.currentNotification()->displayType(), kBannerDisplaySuccess);
  // What the charts page posts once its check has answered, for an account with limited access.
  bar.postNotification(
      PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("MarineAccountAccessLimited")),
                                                    marine_pages::kMarineBannerType, kBannerDisplayWarning));
  EXPECT_EQ(bar.currentNotification()->displayText(), QStringLiteral("SubscriptionUpdateSuccess"))
      << "the word went unseen";
}

TEST_F(MarineCardTest, TheDownloadPageEndsOnlyForItsOwnChartInstall) {
  FakeWizardDelegate w;
  const OperationToken token(QStringLiteral("chart-own"), kOperationTypeChartInstall);
  MarineDownloadViewController page(&w, DeviceOpProgress(token), &banners, fake, active);
  page.viewWillAppear(false);
  EXPECT_EQ(banners.texts(), QStringList{"ChartDownloadDontRemoveCard"});
  fake.fire([&](IPCClientListener& l) {
    l.installChartsComplete(OperationToken(QStringLiteral("chart-other"), kOperationTypeChartInstall),
                            ChartInstallResponse(QStringLiteral("x")), kGuid, std::nullopt);
    l.installChartsComplete(token, ChartInstallResponse(QStringLiteral("x")), QStringLiteral("other-guid"),
                            std::nullopt);
  });
  EXPECT_EQ(w.navigations, 0);
  // A failed phase of a chart install leaves the bar; its completion ends the wizard.
  MutableDeviceOpProgress failed{DeviceOpProgress(token)};
  failed.setPhase(kPhaseFailed);
  fake.fire([&](IPCClientListener& l) { l.installChartProgress(failed, kGuid); });
  EXPECT_EQ(w.failures, 0);
  fake.fire([&](IPCClientListener& l) { l.installChartsComplete(token, std::nullopt, kGuid, std::nullopt); });
  EXPECT_EQ(w.failures, 1);
  EXPECT_TRUE(banners.texts().contains("InstallFailed"));
  page.viewWillDisappear(false);
  EXPECT_EQ(banners.dismissed.size(), 1);
}

// A failed card job says what failed, as the service gave it, and its banner is not replaced by
// the account banner that the charts page posts again when the wizard has gone back to it.
TEST_F(MarineCardTest, AFailedDownloadSaysWhatFailedAndItsBannerStaysOverTheAccountBanner) {
  env.useStrings(
      {{QStringLiteral("InstallFailedBecause"), QStringLiteral("The update could not be installed. %@ Try again.")}});
  const Error cause = Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kVastelDownloadFailedError,
                                             QStringLiteral("The download failed"));
  const struct {
    const char* name;
    OperationToken token;
    std::function<void(IPCClientListener&, const OperationToken&)> fail;
  } cases[] = {
      {"a subscription's failed phase", OperationToken(QStringLiteral("sub-1"), kOperationTypeChartSubscriptionUpdate),
       [&](IPCClientListener& l, const OperationToken& token) {
         MutableDeviceOpProgress failed{DeviceOpProgress(token)};
         failed.setPhase(kPhaseFailed);
         failed.setInfo(ProgressInfo{.error = cause});
         l.installChartProgress(failed, QString());
       }},
      {"a chart install's failed end", OperationToken(QStringLiteral("chart-1"), kOperationTypeChartInstall),
       [&](IPCClientListener& l, const OperationToken& token) {
         l.installChartsComplete(token, std::nullopt, kGuid, cause);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ostrel::uitest::ProgramBannerBar bar;
    FakeWizardDelegate w;
    MarineDownloadViewController page(&w, DeviceOpProgress(c.token), &bar, fake, active);
    page.viewWillAppear(false);
    fake.fire([&](IPCClientListener& l) { c.fail(l, c.token); });
    EXPECT_EQ(w.failures, 1);
    page.viewWillDisappear(false);
    const QString failure = fillText(QStringLiteral("InstallFailedBecause"), {"The download failed."});
    ASSERT_NE(bar.currentNotification(), nullptr);
    EXPECT_EQ(bar.currentNotification()->displayText(), failure);
    // What the charts page posts once its check has answered, for an account with limited access.
    bar.postNotification(
        PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("MarineAccountAccessLimited")),
                                                      marine_pages::kMarineBannerType, kBannerDisplayWarning));
    EXPECT_EQ(bar.currentNotification()->displayText(), failure) << "the failure went unseen";
  }
}

// A card job that went with the service (whose new start knows nothing of it) ends the wizard with
// the words for that, and one whose card left under it with the card's words, whatever the job;
// either stands above the account banners. The page reads as the wizard's second step.
TEST_F(MarineCardTest, ACardJobEndedWithTheServiceOrItsCardSaysSo) {
  env.useStrings({{QStringLiteral("StepTitleFormat"), QStringLiteral("Step %@ of %@: %@")}});
  const QList<OperationToken> jobs{OperationToken(QStringLiteral("bulk-1"), kOperationTypeMarineBulkSoftwareUpdate),
                                   OperationToken(QStringLiteral("sub-1"), kOperationTypeChartSubscriptionUpdate),
                                   OperationToken(QStringLiteral("chart-1"), kOperationTypeChartInstall)};
  const Error cardLeft = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                                QStringLiteral("The device was disconnected."));
  for (const OperationToken& token : jobs) {
    for (bool serviceLost : {true, false}) {
      SCOPED_TRACE(token.identifier().toStdString() + (serviceLost ? " service lost" : " card left"));
      fake.setListening(true);
      fake.setupConnection();
      ostrel::uitest::ProgramBannerBar bar;
      FakeWizardDelegate w;
      w.step = 1;
      MarineDownloadViewController page(&w, DeviceOpProgress(token), &bar, fake, active);
      page.viewWillAppear(false);
      EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("titleField"))->text(),
                QStringLiteral("Step 2 of 2: Downloading"));
      if (serviceLost) {
        fake.loseConnection();
      } else if (token.operationType() == kOperationTypeChartInstall) {
        fake.fire([&](IPCClientListener& l) { l.installChartsComplete(token, std::nullopt, kGuid, cardLeft); });
      } else {
        MutableDeviceOpProgress failed{DeviceOpProgress(token)};
        failed.setPhase(kPhaseFailed);
        failed.setInfo(ProgressInfo{.error = cardLeft});
        fake.fire([&](IPCClientListener& l) { l.installChartProgress(failed, QString()); });
      }
      EXPECT_EQ(w.failures, 1);
      // Told again (a second loss, a late report): the job ended once.
      fake.loseConnection();
      EXPECT_EQ(w.failures, 1);
      page.viewWillDisappear(false);
      const QString words =
          serviceLost ? QStringLiteral("UpdateEndedWithTheService") : QStringLiteral("SdCardConnectionLostBody");
      ASSERT_NE(bar.currentNotification(), nullptr);
      EXPECT_EQ(bar.currentNotification()->displayText(), words);
      EXPECT_EQ(bar.currentNotification()->displayType(), kBannerDisplayError);
      bar.postNotification(
          PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("MarineAccountAccessLimited")),
                                                        marine_pages::kMarineBannerType, kBannerDisplayWarning));
      EXPECT_EQ(bar.currentNotification()->displayText(), words) << "the end went unseen";
    }
  }
}

// A card page made while no service runs (its new start not yet connected) cannot ask which cards
// are blank; once the service is back it offers them.
TEST_F(MarineCardTest, TheBlankCardsAreAskedOfTheServiceThatStartedAgain) {
  fake.loseConnection();
  MarineUpdateSDSelectionViewController page(software(1000), &wizard, nav, &banners, fake, active, workspace, space);
  page.show();
  EXPECT_EQ(listed(page), QStringList{"-"});
  fake.setListening(true);
  fake.setupConnection();
  fake.fire([](IPCClientListener& l) { l.serviceConnectionRestored(); });
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
  // Once more: listed once.
  fake.fire([](IPCClientListener& l) { l.serviceConnectionRestored(); });
  EXPECT_EQ(listed(page), (QStringList{"-", path("CARD")}));
}

// The instructions page's Close says the updates are installed, above the account banners the
// dashboard posts as it comes back.
TEST_F(MarinePagesTest, TheInstructionsCloseWithTheirWordAboveTheAccountBanners) {
  ostrel::uitest::ProgramBannerBar bar;
  MarineBulkSoftwareUpdateInstructionsViewController page(nav, &bar);
  page.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
  ASSERT_NE(bar.currentNotification(), nullptr);
  EXPECT_EQ(bar.currentNotification()->displayText(), QStringLiteral("UpdatesComplete"));
  bar.postNotification(
      PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("MarineAccountAccessLimited")),
                                                    marine_pages::kMarineBannerType, kBannerDisplayWarning));
  EXPECT_EQ(bar.currentNotification()->displayText(), QStringLiteral("UpdatesComplete")) << "the word went unseen";
}

// Cancel on the card page before the install started leaves at once: nothing is being installed,
// so nothing is asked and nothing cancelled. Once the card page started, the question comes.
TEST_F(MarineCardTest, LeavingBeforeTheInstallStartedAsksNothing) {
  MarineUpdateWizardViewController wizardPage(chart("Baltic Sea", "010-A"), {image(100)}, nav, &banners, fake, active);
  wizardPage.show();
  const qsizetype before = dialogs.alerts().size();
  std::optional<bool> decided;
  wizardPage.shouldReturnHome([&](bool home) { decided = home; });
  EXPECT_EQ(decided, std::optional<bool>(true));
  EXPECT_EQ(dialogs.alerts().size(), before) << "no \"Updates are being installed\" before anything started";
  EXPECT_EQ(fake.count("cancelMarineInstall:"), 0);

  auto* card = qobject_cast<MarineUpdateSDSelectionViewController*>(
      wizardPage.wizardNavigationController()->visibleViewController());
  ASSERT_NE(card, nullptr);
  fake.replyOptional("startMarineInstall:", std::optional<OperationToken>(OperationToken(QStringLiteral("chart-check"),
                                                                                         kOperationTypeChartInstall)));
  card->driveSelected(1);
  card->continuePressed();
  ASSERT_TRUE(card->hasStarted());
  dialogs.answerAlerts({0});
  decided.reset();
  const qsizetype asked = dialogs.alerts().size();
  wizardPage.shouldReturnHome([&](bool home) { decided = home; });
  EXPECT_EQ(decided, std::optional<bool>(false));
  ASSERT_EQ(dialogs.alerts().size(), asked + 1);
  EXPECT_EQ(dialogs.alerts().last().messageKey, "LeavePageTitle");
}

// The program's own map card is listed with the card's name beside its volume's, so that a user
// about to write charts on it sees which card it is; another card keeps its volume's name.
TEST_F(MarineCardTest, TheProgramsOwnMapCardIsListedByItsName) {
  env.useShippedStrings();
  makeFolders({"MAPCARD"});
  writeTable({line("disk", 8, 1), line("CARD", 8, 17), line("MAPCARD", 8, 33)});
  fake.replyList("getUpdatableSdCards", QList<DodozeUpdatableSdCard>{DodozeUpdatableSdCard(
                                            QStringLiteral("card-1"), QStringLiteral("City Navigator Europe SD"), {},
                                            {}, path("MAPCARD"), 0)});
  MarineUpdateSDSelectionViewController page(chart("Baltic Sea", "010-A"), {image(100)}, &wizard, nav, &banners, fake,
                                             active, workspace, space);
  page.show();
  QStringList names;
  for (const RemovableDriveModel& row : page.availableVolumes())
    if (!row.isMenuHeader()) names << row.displayName();
  EXPECT_EQ(names, (QStringList{"CARD", "MAPCARD (City Navigator Europe SD)"}));
  page.driveSelected(indexOf(page, "MAPCARD"));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&page, QStringLiteral("marine-card-page-map-card-chosen")).isEmpty());
}
