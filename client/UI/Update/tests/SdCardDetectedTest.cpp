// The wizard pages around a memory card that is already in the device: the SD-card-detected
// page's buttons and answers, the partner head unit's card-space page, and the insert-card
// page's answer when the run installs content rather than a map.

#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/Interrogator/AddSDCardViewController.h"
#include "client/UI/Update/Interrogator/InterrogatorPages.h"
#include "client/UI/Update/Interrogator/SDCardDetectedViewController.h"
#include "client/UI/Update/tests/InstallPageTestSupport.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/DLC/DLCInstallRequests.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 7;
const OperationToken kToken(QStringLiteral("op-1"), 0x2);

using installtest::RecordingWizard;

Prerequisite prereq(qint32 type, QStringList parts = {}) {
  return Prerequisite(type, 0, 0, 0, std::nullopt, parts.isEmpty() ? std::nullopt : std::optional<QStringList>(parts));
}

MapUpdate update() {
  auto east = std::make_shared<MapContent>();
  east->setPartNumber(QStringLiteral("010-EAST"));
  east->setDisplayName(QStringLiteral("Europe East"));
  MapUpdate u;
  u.setUpdateKey(MapUpdateKey(2, QStringLiteral("EU"), 2026, 1));
  u.setTotalContentSize(3 * 1024 * 1024);
  u.setContents({east});
  return u;
}

ClientDevicePtr device(qint32 mediaType, qint32 segment = 4) {
  ClientDevice::Fields f = hubtest::device({.unit = kUnit, .segment = segment}).fields();
  f.externalMediaType = mediaType;
  f.sdCardInfo = ExternalStorageLocation(QStringLiteral("Card"), QStringLiteral("ms"), QStringLiteral("mtp"),
                                         QStringLiteral("FAT32"), 4000000000, 32000000000);
  return std::make_shared<const ClientDevice>(f);
}

class SdCardDetectedTest : public installtest::PageFixture {
 protected:
  SdCardDetectedTest() : PageFixture(kUnit) {
    env.useStrings({{"SDDetectedMessage", "%@|%@|%@|%@"}});
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(hubtest::device({.unit = kUnit})));
    active.setDevice(device(3));
  }

  InstallPageInputs inputs(QList<Prerequisite> prerequisites, bool web = false) {
    InstallPageInputs in;
    in.prerequisites = std::move(prerequisites);
    in.unitID = kUnit;
    in.token = kToken;
    in.update = update();
    in.isWebInstall = web;
    in.progressDisplayName = QStringLiteral("Europe");
    in.wizard = wizard;
    return in;
  }
  std::unique_ptr<SDCardDetectedViewController> page(QList<Prerequisite> prerequisites, bool web = false) {
    return std::make_unique<SDCardDetectedViewController>(fake, PageContext{&stack, &banners}, active,
                                                          inputs(std::move(prerequisites), web));
  }
};

TEST_F(SdCardDetectedTest, SecondButtonFollowsThePrerequisites) {
  struct Case {
    const char* name;
    QList<Prerequisite> prerequisites;
    bool web;
    const char* second;
    bool cancelShown;
    const char* opens;  // page the second button opens; empty: the run is cancelled
  };
  const std::vector<Case> cases = {
      {"only the card: Cancel, third button hidden", {prereq(2)}, false, "Cancel", false, ""},
      {"language files first, even with other options",
       {prereq(2), prereq(0), prereq(1)},
       false,
       "SeeOtherOptions",
       true,
       "ChooseLanguageViewController"},
      {"other options: the interrogator",
       {prereq(2), prereq(8)},
       false,
       "SeeOtherOptions",
       true,
       "InterrogatorViewController"},
      {"web install: Cancel whatever else there is", {prereq(2), prereq(1)}, true, "Cancel", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wizard = std::make_shared<RecordingWizard>(1, 3);
    auto p = page(c.prerequisites, c.web);
    p->show();
    EXPECT_EQ(text<QLabel>(*p, "headerText"), QStringLiteral("SDDetectedHeader"));
    EXPECT_EQ(text<QPushButton>(*p, "dontUseButton"), QString::fromLatin1(c.second));
    EXPECT_EQ(p->findChild<QPushButton*>(QStringLiteral("cancelButton"))->isVisible(), c.cancelShown);
    p->dontUseCard();
    const QString opens = QString::fromLatin1(c.opens);
    EXPECT_EQ(wizard->cancels, opens.isEmpty() ? 1 : 0);
    ASSERT_EQ(wizard->pages.size(), opens.isEmpty() ? 0u : 1u);
    if (opens.isEmpty()) continue;
    auto* next = qobject_cast<PlaceholderPage*>(wizard->pages[0].get());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name(), opens);
    const InstallPageInputs handed = doors::argumentsOf<doors::InstallOptionDoor>(next->arguments());
    EXPECT_EQ(handed.token, kToken);
    if (opens == QLatin1String("ChooseLanguageViewController")) {
      ASSERT_EQ(handed.prerequisites.size(), 1);
      EXPECT_EQ(handed.prerequisites[0].prerequisiteType(), Prerequisite::RemoveFiles);
    } else {
      EXPECT_EQ(handed.prerequisites.size(), c.prerequisites.size());
    }
  }
}

TEST_F(SdCardDetectedTest, MessageNamesCardDeviceAndContent) {
  struct Case {
    const char* name;
    qint32 media;
    QStringList parts;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"micro SD, the confirmed region's name", 3, {"010-EAST"}, "AMicroSDCard|Forelan 245|Europe East|TheMicroSDCard"},
      {"SD, a region the update lacks: the operation's name", 2, {"010-WEST"}, "AnSDCard|Forelan 245|Europe|TheSDCard"},
      {"no region: the operation's name", 2, {}, "AnSDCard|Forelan 245|Europe|TheSDCard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(device(c.media));
    auto p = page({prereq(2, c.parts)});
    EXPECT_TRUE(text<QLabel>(*p, "messageText").startsWith(QString::fromLatin1(c.message)));
    EXPECT_TRUE(text<QLabel>(*p, "messageText").endsWith(QStringLiteral("<b>Note</b> SDDetectedNote")));
  }
}

TEST_F(SdCardDetectedTest, ContinueGrantsTheCardWithTheConfirmedRegion) {
  struct Case {
    const char* name;
    QStringList parts;
    int connect;
    std::optional<QString> partNumber;
  };
  const std::vector<Case> cases = {
      {"with a region", {"010-EAST", "010-WEST"}, 1, QStringLiteral("010-EAST")},
      {"without a region: no part number", {}, 1, std::nullopt},
      {"device not attached: nothing sent", {"010-EAST"}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    wizard = std::make_shared<RecordingWizard>(1, 3);
    fake.replyOptional("getManagedDeviceWithID:",
                       std::optional<ClientDevice>(hubtest::device({.unit = kUnit, .connected = false})));
    dialogs.answerModals({c.connect});
    auto p = page({prereq(2, c.parts)});
    p->continueUpdate();
    const auto sent = installtest::continueRequests(fake);
    ASSERT_EQ(sent.size(), c.connect);
    EXPECT_EQ(wizard->nextSteps, c.connect);
    EXPECT_EQ(wizard->cancels, 1 - c.connect);
    if (sent.isEmpty()) continue;
    ContinueMapUpdateRequest expected;
    expected.setUnitID(kUnit);
    expected.setToken(kToken);
    expected.setAllowSDInstall(true);
    if (c.partNumber) expected.setPartNumber(*c.partNumber);
    EXPECT_EQ(sent[0], expected);
  }
}

TEST_F(SdCardDetectedTest, PartnerCardSpacePage) {
  platform::UserDefaults::standard().setString(QStringLiteral("https://partner.example.com/maps"),
                                               client_settings::kAutoOemMapInstructionsURLKey);
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  for (const qint32 segment : {9, 2, 14}) {
    SCOPED_TRACE(segment);
    active.setDevice(device(2, segment));
    wizard = std::make_shared<RecordingWizard>(1, 3);
    AutoOemSDSpaceErrorViewController p(PageContext{&stack, &banners}, active, inputs({prereq(3)}));
    p.show();
    EXPECT_EQ(text<QLabel>(p, "messageField"), QStringLiteral("KenwoodSDSpaceErrorMessage"));
    EXPECT_EQ(p.findChild<QPushButton*>(QStringLiteral("linkButton"))->isVisible(), segment == 9);
    ASSERT_TRUE(p.notification());
    EXPECT_EQ(p.notification()->displayText(), QStringLiteral("UnableToInstallNotification"));
    EXPECT_EQ(p.notification()->displayType(), kBannerDisplayError);
    EXPECT_EQ(banners.currentNotification(), p.notification());
    p.viewInstructions();
    p.cancelUpdate();
    EXPECT_FALSE(banners.currentNotification());
    EXPECT_EQ(wizard->cancels, 1);
  }
  EXPECT_EQ(opened.size(), 3);
  EXPECT_EQ(opened.value(0), QUrl(QStringLiteral("https://partner.example.com/maps")));
  web_links::setOpener(previous);
}

TEST_F(SdCardDetectedTest, InsertedCardGoesToTheContentInstallOfAContentRun) {
  struct Case {
    const char* name;
    UpdateRequest request;
    bool content;
  };
  UpdateRequest map;
  map.setMaps({QVariant::fromValue(update())});
  UpdateRequest firstParty;
  firstParty.setFirstPartyDlc({QVariant::fromValue(QStringLiteral("voice"))});
  UpdateRequest manifest;
  manifest.setIsWebInstall(true);
  manifest.setManifest(WebInstallManifestDetails());
  const std::vector<Case> cases = {
      {"a map run: the map update", map, false},
      {"first-party content: the content install", firstParty, true},
      {"a web manifest: the content install", manifest, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    wizard = std::make_shared<RecordingWizard>(1, 3);
    InstallPageInputs in = inputs({prereq(Prerequisite::InsertSd), prereq(Prerequisite::ConfirmInternal)});
    in.takeRun(c.request);
    EXPECT_EQ(in.installsContent, c.content);
    AddSDCardViewController p(fake, PageContext{&stack, &banners}, active, in, prereq(Prerequisite::InsertSd));
    p.storageInfoArrived(kUnit, DeviceStorageInfo(0, 0, 1, 8000000000, true));
    p.continueUpdate();
    EXPECT_EQ(fake.count("continueMapUpdate:"), c.content ? 0 : 1);
    ASSERT_EQ(fake.count("continueDLCInstall:"), c.content ? 1 : 0);
    for (const FakeIpcClient::Call& call : fake.calls()) {
      if (call.selector != "continueDLCInstall:") continue;
      Decoder d(call.arguments);
      const auto request = d.decodeOptionalRecord<ContinueInstallDLCRequest>();
      ASSERT_TRUE(request);
      EXPECT_EQ(request->unitID(), kUnit);
      EXPECT_EQ(request->token(), kToken);
      EXPECT_EQ(request->allowSDInstall(), std::optional<bool>(true));
      EXPECT_EQ(request->allowInternalInstall(), std::nullopt);
    }
    EXPECT_EQ(wizard->nextSteps, 1);

    // Back from a content run's card page ends the run: there is no interrogator for content.
    AddSDCardViewController back(fake, PageContext{&stack, &banners}, active, in, prereq(Prerequisite::InsertSd));
    back.back();
    EXPECT_EQ(wizard->cancels, c.content ? 1 : 0);
    EXPECT_EQ(wizard->pages.size(), c.content ? 0u : 1u);
  }
}

TEST_F(SdCardDetectedTest, FactoryPagesAndSnapshots) {
  env.useShippedStrings();
  registerInterrogatorPages();
  QObject wizardObject;
  InstallPageInputs in = inputs({prereq(2, {"010-EAST"}), prereq(1)});
  InstallPageInputs fromFactory = in;
  fromFactory.wizardObject = &wizardObject;
  const PageContext context{&stack, &banners};
  struct Made {
    std::unique_ptr<QWidget> page;
    const char* name;
  };
  const Made made[] = {{std::unique_ptr<QWidget>(doors::open<doors::SDCardDetectedPage>(context, fromFactory)),
                        "SDCardDetectedViewController"},
                       {std::unique_ptr<QWidget>(doors::open<doors::AutoOemSDSpaceErrorPage>(context, fromFactory)),
                        "AutoOemSDSpaceErrorViewController"}};
  for (const Made& m : made) {
    ASSERT_TRUE(m.page);
    EXPECT_EQ(m.page->objectName(), QString::fromLatin1(m.name));
  }
  // The waiting operation's name stands for the content (the prepare page hands it on).
  InstallPageInputs byName = inputs({prereq(2)});
  byName.progressDisplayName = QStringLiteral("Alps Topo");
  byName.wizardObject = &wizardObject;
  std::unique_ptr<QWidget> named(doors::open<doors::SDCardDetectedPage>(context, byName));
  auto* detectedPage = qobject_cast<SDCardDetectedViewController*>(named.get());
  ASSERT_TRUE(detectedPage);
  EXPECT_EQ(detectedPage->contentName(), QStringLiteral("Alps Topo"));
  auto detected = page(in.prerequisites);
  detected->resize(760, 420);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(detected.get(), QStringLiteral("SDCardDetectedViewController")).isEmpty());
  active.setDevice(device(2, 9));
  AutoOemSDSpaceErrorViewController space(PageContext{&stack, &banners}, active, in);
  space.resize(760, 420);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&space, QStringLiteral("AutoOemSDSpaceErrorViewController")).isEmpty());
}

}  // namespace
