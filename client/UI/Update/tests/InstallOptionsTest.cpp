// The install-option pages of the update wizard: which ways out the interrogator offers for a
// mix of prerequisites, its texts, what each choice sends or opens, and the dead-end page.

#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorPages.h"
#include "client/UI/Update/Interrogator/InterrogatorViewController.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Update/tests/InstallPageTestSupport.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/UIConstants.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using Option = InterrogatorOptions::Option;

namespace {

constexpr quint32 kUnit = 7;

Prerequisite prereq(qint32 type, quint64 freeSpace = 0) {
  return Prerequisite(type, 0, 0, freeSpace, std::nullopt,
                      type == Prerequisite::SmallerRegion
                          ? std::optional<QStringList>(QStringList{QStringLiteral("010-EAST")})
                          : std::nullopt);
}

using installtest::RecordingWizard;

ClientDevicePtr cardDevice(qint32 mediaType, qint64 slotMin, qint64 slotMax) {
  ClientDevice::Fields f = hubtest::device({.unit = kUnit}).fields();
  f.externalMediaType = mediaType;
  f.sdCardInfo = ExternalStorageLocation(QStringLiteral("Card"), QStringLiteral("ms"), QStringLiteral("mtp"),
                                         QStringLiteral("FAT32"), slotMin, slotMax);
  return std::make_shared<const ClientDevice>(f);
}

class InstallOptionsTest : public installtest::PageFixture {
 protected:
  InstallOptionsTest() : PageFixture(kUnit) {
    env.useStrings({{"InterrogatorBody", "%@|%@|%@"},
                    {"AMicroSDCard", "micro"},
                    {"AnSDCard", "sd"},
                    {"StepTitleFormat", "%@/%@ %@"},
                    {"ContentWillUseSizeInternal", "uses %@"},
                    {"FileWithNameExists", "file on %@"}});
    active.setDevice(cardDevice(3, 4000000000, 32000000000));
    wizard = std::make_shared<RecordingWizard>(1, 4);
  }

  // The waiting map operation's inputs, answered to the recording wizard.
  InstallPageInputs inputsFor(QList<Prerequisite> prerequisites, bool webInstall) {
    InstallPageInputs inputs;
    inputs.prerequisites = std::move(prerequisites);
    inputs.unitID = kUnit;
    inputs.token = OperationToken(QStringLiteral("op-1"), 0x2);
    inputs.isWebInstall = webInstall;
    inputs.wizard = wizard;
    return inputs;
  }
  std::unique_ptr<InterrogatorViewController> page(QList<Prerequisite> prerequisites, bool webInstall = false) {
    return std::make_unique<InterrogatorViewController>(fake, PageContext{&stack, &banners}, active,
                                                        inputsFor(std::move(prerequisites), webInstall));
  }
};

TEST_F(InstallOptionsTest, OptionRowsFollowThePrerequisites) {
  struct Case {
    const char* name;
    QList<Prerequisite> prerequisites;
    Option first, second;
  };
  const std::vector<Case> cases = {
      {"device and region: internal storage wins, alone in the first row",
       {prereq(Prerequisite::ConfirmInternal), prereq(Prerequisite::SmallerRegion)},
       Option::Device,
       Option::None},
      {"card and device",
       {prereq(Prerequisite::ConfirmInternal), prereq(Prerequisite::InsertSd)},
       Option::Sd,
       Option::Device},
      {"card and region",
       {prereq(Prerequisite::SmallerRegion), prereq(Prerequisite::InvalidSd)},
       Option::Sd,
       Option::Region},
      {"region only", {prereq(Prerequisite::SmallerRegion)}, Option::Region, Option::None},
      {"each card type counts",
       {prereq(Prerequisite::ConfirmSd), prereq(Prerequisite::UnwritableSd)},
       Option::Sd,
       Option::None},
      {"types 1, 6, 7 and unknown offer nothing",
       {prereq(Prerequisite::RemoveFiles), prereq(Prerequisite::SdTooSmall), prereq(Prerequisite::SdTooLarge),
        prereq(42)},
       Option::None,
       Option::None},
      {"nothing at all", {}, Option::None, Option::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InterrogatorOptions options = InterrogatorOptions::choose(c.prerequisites);
    EXPECT_EQ(options.firstRow, c.first);
    EXPECT_EQ(options.secondRow, c.second);

    auto p = page(c.prerequisites);
    p->show();
    hubtest::settle();
    EXPECT_EQ(p->showsOptions(), c.first != Option::None);
    EXPECT_EQ(p->findChild<QWidget*>(QStringLiteral("optionsView"))->isVisible(), p->showsOptions());
    EXPECT_EQ(p->findChild<QWidget*>(QStringLiteral("noOptionsView"))->isVisible(), !p->showsOptions());
    ASSERT_TRUE(p->notification());
    EXPECT_EQ(banners.currentNotification(), p->notification());
    EXPECT_EQ(p->notification()->unitID(), kUnit);
    EXPECT_EQ(p->notification()->displayType(), p->showsOptions() ? kBannerDisplayWarning : kBannerDisplayError);
    EXPECT_EQ(p->notification()->displayText(), p->showsOptions() ? QStringLiteral("NotificationWeNeedYourHelpMap")
                                                                  : QStringLiteral("NotificationUnableToInstall"));
    p->hide();
    hubtest::settle();
    EXPECT_FALSE(p->notification());
    EXPECT_FALSE(banners.currentNotification());
  }
}

TEST_F(InstallOptionsTest, CardTextUsesTheLaterCardPrerequisiteAndNeverUndercutsTheSlot) {
  struct Case {
    const char* name;
    qint32 mediaType;
    quint64 firstNeed, laterNeed;
    QString body;
  };
  // Slot: 4 GB to 32 GB.
  const std::vector<Case> cases = {
      {"the content needs less than the slot's minimum", 3, 9000000000, 1000000, "micro|4 Gigabyte|32 Gigabyte"},
      {"the later prerequisite's need, rounded up", 2, 1000000, 7200000000, "sd|8 Gigabyte|32 Gigabyte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(cardDevice(c.mediaType, 4000000000, 32000000000));
    auto p = page({prereq(Prerequisite::InsertSd, c.firstNeed), prereq(Prerequisite::ConfirmSd, c.laterNeed)});
    EXPECT_EQ(text<QLabel>(*p, "sdBody"), c.body);
    EXPECT_EQ(p->options().sd->freeSpace(), c.laterNeed);
  }
}

TEST_F(InstallOptionsTest, WebInstallShowsTheStepAndNoWarning) {
  for (const bool web : {false, true}) {
    SCOPED_TRACE(web ? "web install" : "dashboard install");
    auto p = page({prereq(Prerequisite::InsertSd)}, web);
    p->show();
    auto* step = p->findChild<QLabel*>(QStringLiteral("stepHeader"));
    EXPECT_EQ(step->isVisible(), web);
    if (web) {
      EXPECT_EQ(step->text(), QStringLiteral("2/4 PreparingDevice"));
    }
    EXPECT_EQ(text<QLabel>(*p, "interrogatorHeader"), web ? "WhereToInstallContent" : "InterrogatorHeader");
    EXPECT_EQ(text<QLabel>(*p, "sdHeader"), web ? "InterrogatorMemoryCardHeader" : "InterrogatorSDHeader");
    EXPECT_EQ(bool(p->notification()), !web);
  }
}

TEST_F(InstallOptionsTest, DeviceChoiceSendsOnlyUnitTokenAndInternalFlag) {
  struct Case {
    const char* name;
    int connectAnswer;
    int sent, next, cancels;
  };
  const std::vector<Case> cases = {
      {"device attached", 1, 1, 1, 0},
      {"user gives up on attaching: nothing sent, wizard cancelled", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    wizard = std::make_shared<RecordingWizard>(1, 4);
    active.setDevice(cardDevice(3, 0, 0));  // not connected below: the connect window is asked
    ClientDevice::Fields f = active.device()->fields();
    f.connected = false;
    active.setDevice(std::make_shared<const ClientDevice>(f));
    dialogs.answerModals({c.connectAnswer});
    auto p = page({prereq(Prerequisite::ConfirmInternal, 3 * 1024 * 1024), prereq(Prerequisite::InsertSd)});
    EXPECT_EQ(text<QLabel>(*p, "deviceBody"), QStringLiteral("uses 3.0 Megabyte"));
    p->deviceButtonPressed();
    EXPECT_EQ(fake.count("continueMapUpdate:"), c.sent);
    EXPECT_EQ(wizard->nextSteps, c.next);
    EXPECT_EQ(wizard->cancels, c.cancels);
    for (const ContinueMapUpdateRequest& request : installtest::continueRequests(fake)) {
      ContinueMapUpdateRequest expected;
      expected.setUnitID(kUnit);
      expected.setToken(OperationToken(QStringLiteral("op-1"), 0x2));
      expected.setAllowInternalInstall(true);
      EXPECT_EQ(request, expected);
    }
  }
}

TEST_F(InstallOptionsTest, CardAndRegionChoicesOpenTheirPagesWithTheSameInputs) {
  auto p = page(
      {prereq(Prerequisite::InsertSd, 5), prereq(Prerequisite::UnwritableSd, 9), prereq(Prerequisite::SmallerRegion)});
  p->sdButtonPressed();
  p->regionButtonPressed();
  p->cancelUpdateButtonPressed();
  ASSERT_EQ(wizard->pages.size(), 2u);
  auto* sd = qobject_cast<PlaceholderPage*>(wizard->pages[0].get());
  auto* region = qobject_cast<PlaceholderPage*>(wizard->pages[1].get());
  ASSERT_TRUE(sd && region);
  EXPECT_EQ(sd->name(), QStringLiteral("AddSDCardViewController"));
  EXPECT_EQ(region->name(), QStringLiteral("ChooseRegionViewController"));
  const InstallPageInputs handed = doors::argumentsOf<doors::AddSDCardPage>(sd->arguments());
  EXPECT_EQ(handed.prerequisites.size(), 3);
  EXPECT_EQ(handed.token, OperationToken(QStringLiteral("op-1"), 0x2));
  ASSERT_TRUE(handed.prerequisite);
  EXPECT_EQ(handed.prerequisite->freeSpace(), 9u);
  EXPECT_FALSE(region->arguments().contains(QStringLiteral("prerequisite")));
  EXPECT_EQ(wizard->cancels, 1);
}

TEST_F(InstallOptionsTest, FactoryMadeInterrogatorReachesTheWizardObject) {
  registerInterrogatorPages();
  QObject wizardObject;  // has none of the wizard's slots: calls are dropped, nothing breaks
  InstallPageInputs inputs;
  inputs.prerequisites = {prereq(Prerequisite::RemoveFiles)};
  inputs.unitID = kUnit;
  inputs.wizardObject = &wizardObject;
  std::unique_ptr<QWidget> made(doors::open<doors::InterrogatorPage>(PageContext{&stack, &banners}, inputs));
  auto* interrogator = qobject_cast<InterrogatorViewController*>(made.get());
  ASSERT_TRUE(interrogator);
  EXPECT_FALSE(interrogator->showsOptions());
  interrogator->cancelUpdateButtonPressed();
}

TEST_F(InstallOptionsTest, NoOptionsPageByType) {
  struct Case {
    qint32 type;
    bool hasTitle;
    const char* body;
    const char* cancel;
    bool contactShown;
    const char* banner;
  };
  const std::vector<Case> cases = {
      {0, false, "InterrogatorNoOptionsHeader", "Cancel", true, "NotificationUnableToInstall"},
      {1, false, "InterrogatorNoOptionsHeaderSoftware", "Cancel", true, "NotificationUnableToInstall"},
      {2, true, "file on Forelan 245", "OkButton", false, "CannotInstallContent"},
      {9, false, "InterrogatorNoOptionsHeaderSoftware", "Cancel", true, "NotificationUnableToInstall"},
  };
  platform::UserDefaults::standard().setString(QStringLiteral("https://support.example.com/"),
                                               client_settings::kProductSupportPageURLKey);
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    NoOptionsViewController p(wizard, &banners, c.type, active);
    p.show();
    hubtest::settle();
    EXPECT_EQ(p.hasTitle(), c.hasTitle);
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("titleText"))->isVisible(), c.hasTitle);
    EXPECT_EQ(text<QLabel>(p, "bodyText"), QString::fromLatin1(c.body));
    EXPECT_EQ(text<QPushButton>(p, "cancelButton"), QString::fromLatin1(c.cancel));
    EXPECT_EQ(p.findChild<QPushButton*>(QStringLiteral("contactUsButton"))->isVisible(), c.contactShown);
    ASSERT_TRUE(p.notification());
    EXPECT_EQ(p.notification()->displayText(), QString::fromLatin1(c.banner));
    EXPECT_EQ(p.notification()->displayType(), kBannerDisplayError);
    EXPECT_EQ(banners.currentNotification(), p.notification());
    p.hide();
    hubtest::settle();
    EXPECT_FALSE(banners.currentNotification());
  }
  NoOptionsViewController p(wizard, &banners, 0, active);
  p.contactUsPressed();
  p.cancelPressed();
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://support.example.com/"))});
  EXPECT_EQ(wizard->cancels, 1);
  web_links::setOpener(previous);
}

// ---- Insert-SD-card page

class AddSdCardTest : public InstallOptionsTest {
 protected:
  std::unique_ptr<AddSDCardViewController> sdPage(QList<Prerequisite> prerequisites, const Prerequisite& card,
                                                  bool webInstall = false) {
    return std::make_unique<AddSDCardViewController>(fake, PageContext{&stack, &banners}, active,
                                                     inputsFor(std::move(prerequisites), webInstall), card);
  }
  // The service answers every storage query with `info` (for `unit`).
  void answerStorage(DeviceStorageInfo info, quint32 unit = kUnit) {
    fake.setOnCall([this, info, unit](const FakeIpcClient::Call& call) {
      if (call.selector != "startGetDeviceStorageInfoForDevice:") return;
      queries << QDateTime::currentMSecsSinceEpoch();
      QMetaObject::invokeMethod(
          &banners,
          [this, info, unit] {
            fake.fire([&](IPCClientListener& l) { l.getDeviceStorageInfoForDeviceComplete(unit, info); });
          },
          Qt::QueuedConnection);
    });
  }
  QList<qint64> queries;
};

TEST_F(AddSdCardTest, PollsTwentyOneTimesThenSixAfterTryAgain) {
  answerStorage(DeviceStorageInfo(0, 0, 0, 0, false));
  auto p = sdPage({prereq(Prerequisite::InsertSd)}, prereq(Prerequisite::InsertSd, 1000));
  EXPECT_EQ(p->view(), AddSDCardViewController::View::Searching);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->view() == AddSDCardViewController::View::Error; }, 20000));
  EXPECT_EQ(queries.size(), 21);
  const qint64 gap = UIConstants::scaledMilliseconds(1.0);
  for (int i = 1; i < queries.size(); ++i) EXPECT_GE(queries[i] - queries[i - 1], gap - 2) << i;
  EXPECT_EQ(fake.count("refreshSDForDevice:"), 21);
  EXPECT_EQ(text<QLabel>(*p, "errorHeader"), QStringLiteral("SDErrorNotFoundHeader"));

  queries.clear();
  p->tryAgain();
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->view() == AddSDCardViewController::View::Error; }, 20000));
  EXPECT_EQ(queries.size(), 6);
  EXPECT_EQ(fake.count("continueMapUpdate:"), 0);
}

TEST_F(AddSdCardTest, CardIsJudgedAgainstSlotAndContent) {
  // Slot 4 GB to 32 GB (the fixture device), content needs 1 GB.
  constexpr quint64 kMin = 4000000000, kMax = 32000000000, kNeed = 1000000000;
  using View = AddSDCardViewController::View;
  struct Case {
    const char* name;
    DeviceStorageInfo info;
    quint32 unit;
    View view;
  };
  const std::vector<Case> cases = {
      {"total at the slot's minimum", DeviceStorageInfo(0, 0, kNeed, kMin, true), kUnit, View::Found},
      {"total at the slot's maximum", DeviceStorageInfo(0, 0, kNeed, kMax, true), kUnit, View::Found},
      {"free space exactly what is needed", DeviceStorageInfo(0, 0, kNeed, 8000000000, true), kUnit, View::Found},
      {"one byte below the minimum", DeviceStorageInfo(0, 0, kNeed, kMin - 1, true), kUnit, View::Error},
      {"one byte above the maximum", DeviceStorageInfo(0, 0, kNeed, kMax + 1, true), kUnit, View::Error},
      {"one byte too full", DeviceStorageInfo(0, 0, kNeed - 1, 8000000000, true), kUnit, View::Error},
      {"locked card", DeviceStorageInfo(0, 0, kNeed, 8000000000, false), kUnit, View::Locked},
      {"another device's card changes nothing", DeviceStorageInfo(0, 0, kNeed, 8000000000, true), kUnit + 1,
       View::Searching},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = sdPage({prereq(Prerequisite::InsertSd)}, prereq(Prerequisite::InsertSd, kNeed));
    p->storageInfoArrived(c.unit, c.info);
    EXPECT_EQ(p->view(), c.view);
  }

  // A fitting card and Continue: the card install is allowed, nothing else is said.
  auto p = sdPage({prereq(Prerequisite::InsertSd)}, prereq(Prerequisite::InsertSd, kNeed));
  p->storageInfoArrived(kUnit, DeviceStorageInfo(0, 0, kNeed, kMin, true));
  dialogs.answerModals({1});
  p->continueUpdate();
  ASSERT_EQ(fake.count("continueMapUpdate:"), 1);
  for (const ContinueMapUpdateRequest& request : installtest::continueRequests(fake)) {
    EXPECT_EQ(request.allowSDInstall(), std::optional<bool>(true));
    EXPECT_EQ(request.allowInternalInstall(), std::nullopt);
    EXPECT_EQ(request.unitID(), kUnit);
  }
  EXPECT_EQ(wizard->nextSteps, 1);
}

TEST_F(AddSdCardTest, FirstViewAndBackFollowThePrerequisites) {
  using View = AddSDCardViewController::View;
  struct Case {
    const char* name;
    QList<Prerequisite> prerequisites;
    bool web;
    View view;
    bool backCancels;
  };
  const std::vector<Case> cases = {
      {"locked before confirm",
       {prereq(Prerequisite::UnwritableSd), prereq(Prerequisite::ConfirmSd)},
       false,
       View::Locked,
       false},
      {"confirm shows the card at once",
       {prereq(Prerequisite::ConfirmSd), prereq(Prerequisite::InvalidSd)},
       false,
       View::Found,
       false},
      {"invalid card", {prereq(Prerequisite::InvalidSd)}, false, View::Error, false},
      {"web install with one kind: Back cancels", {prereq(Prerequisite::InsertSd)}, true, View::Searching, true},
      {"web install with two kinds: Back goes back",
       {prereq(Prerequisite::InsertSd), prereq(Prerequisite::ConfirmInternal)},
       true,
       View::Searching,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizard = std::make_shared<RecordingWizard>(1, 4);
    auto p = sdPage(c.prerequisites, c.prerequisites.first(), c.web);
    EXPECT_EQ(p->view(), c.view);
    EXPECT_EQ(p->hasToCancel(), c.backCancels);
    EXPECT_EQ(text<QPushButton>(*p, "errorBackButton"), c.backCancels ? "Cancel" : "Back");
    p->back();
    EXPECT_EQ(wizard->cancels, c.backCancels ? 1 : 0);
    EXPECT_EQ(wizard->pages.size(), c.backCancels ? 0u : 1u);
  }
}

TEST_F(InstallOptionsTest, Snapshots) {
  env.useShippedStrings();
  auto options = page({prereq(Prerequisite::InsertSd, 6000000000), prereq(Prerequisite::ConfirmInternal, 2000000000)});
  options->resize(760, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(options.get(), QStringLiteral("InterrogatorViewController")).isEmpty());
  auto none = page({prereq(Prerequisite::RemoveFiles)});
  none->resize(760, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(none.get(), QStringLiteral("InterrogatorViewController-none")).isEmpty());
  NoOptionsViewController exists(wizard, &banners, 2, active);
  exists.resize(760, 480);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&exists, QStringLiteral("NoOptionsViewController-file")).isEmpty());
  InstallPageInputs inputs;
  inputs.prerequisites = {prereq(Prerequisite::InsertSd)};
  inputs.wizard = wizard;
  AddSDCardViewController searching(fake, PageContext{&stack, &banners}, active, inputs,
                                    prereq(Prerequisite::InsertSd, 6000000000));
  searching.resize(760, 420);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&searching, QStringLiteral("AddSDCardViewController")).isEmpty());
}

}  // namespace
