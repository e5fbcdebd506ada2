// The update wizard's intro page: its step list, its time estimate (each part capped, the text
// chosen by the total), the paragraphs of each kind of run, and its updatable SD-card mode.

#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/UpdateIntroSteps.h"
#include "client/UI/Update/tests/UpdateWizardFixture.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ScenarioRunner.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProgressBar>
#include <QRegularExpression>

namespace {

using namespace update_fixtures;
using namespace wizardtest;

// The shown text of a key (the tests run with the program's strings table).

// ---- The intro page's step list, time estimate and updatable SD-card mode.

// A device whose install rate is 1 KB/s; the download is taken as instant, so an update of
// N KB counts N seconds (plus 300 s for a map's build).
ClientDevice timedDevice(qint32 segment = 1, qint32 mountType = kMountTypeMassStorage, const QString& version = {}) {
  ClientDevice::Fields f = device(segment, mountType).fields();
  f.historicalTransferRate = 1.0;
  f.softwareVersion = version;
  return ClientDevice(f);
}
constexpr double kInstantDownload = 1e300;

FirmwareUpdate softwareOfSeconds(quint64 seconds, bool restart = false) {
  return firmware(QStringLiteral("SW%1").arg(seconds), 2, false, restart, 0, seconds << 10);
}

QVariant mapOfSeconds(quint64 seconds) { return mapUpdate(QStringLiteral("EU"), 1, 0, (seconds - 300) << 10); }

TEST(IntroEstimateTest, CapsEachPartAndChoosesTheText) {
  using update_intro::calculateTimeEstimate;
  struct Case {
    const char* name;
    QList<FirmwareUpdate> software;
    QVariantList maps;
    ClientDevice device;
    bool golfOnly;
    double minutes;
    const char* text;
  } cases[] = {
      {"five minutes of software",
       {softwareOfSeconds(300)},
       {},
       timedDevice(),
       false,
       5.0,
       "InstallationEstimationMinutes"},
      {"software capped on a mass-storage device",
       {softwareOfSeconds(3000)},
       {},
       timedDevice(),
       false,
       10.0,
       "InstallationEstimationMinutes"},
      {"software capped on an ANT device",
       {softwareOfSeconds(3000)},
       {},
       timedDevice(1, 3),
       false,
       30.0,
       "InstallationEstimationMinutes"},
      {"maps capped at three hours",
       {},
       {mapOfSeconds(20000)},
       timedDevice(),
       false,
       180.0,
       "InstallationEstimationHours"},
      {"exactly an hour", {}, {mapOfSeconds(3600)}, timedDevice(), false, 60.0, "InstallationEstimationMinutes"},
      {"golf software only leaves the maps out",
       {softwareOfSeconds(120)},
       {mapOfSeconds(20000)},
       timedDevice(3),
       true,
       2.0,
       "InstallationEstimationMinutes"},
      {"automotive head unit", {}, {mapOfSeconds(20000)}, timedDevice(9), false, 180.0, "DownloadEstimationHours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRequest r;
    r.setOtherSoftware(c.software);
    r.setMaps(c.maps);
    const auto estimate = calculateTimeEstimate(r, &c.device, kInstantDownload, c.golfOnly);
    EXPECT_DOUBLE_EQ(estimate.minutes, c.minutes);
    // A rough duration, no figure put into it.
    EXPECT_EQ(estimate.text, text(c.text));
  }
}

TEST(IntroEstimateTest, RestartNeedsARestartCapableDevice) {
  UpdateRequest r;
  r.setImportantSoftware({softwareOfSeconds(60, true), softwareOfSeconds(60)});
  const ClientDevice massStorage = timedDevice();
  EXPECT_TRUE(update_intro::calculateTimeEstimate(r, &massStorage, kInstantDownload, false).requiresRestart);
  const ClientDevice ant = timedDevice(1, 3);
  EXPECT_FALSE(update_intro::calculateTimeEstimate(r, &ant, kInstantDownload, false).requiresRestart);
}

TEST(IntroStepsTest, ParagraphsForEachKindOfRun) {
  using update_intro::deviceSteps;
  UpdateRequest computerOnly;
  computerOnly.setComputerUpdates({computerMap(QStringLiteral("EU"))});
  UpdateRequest softwareAndMaps;
  softwareAndMaps.setOtherSoftware({softwareOfSeconds(60)});
  softwareAndMaps.setMaps({mapOfSeconds(600)});
  UpdateRequest softwareOnly;
  softwareOnly.setOtherSoftware({softwareOfSeconds(60)});
  UpdateRequest restartSoftware;
  restartSoftware.setImportantSoftware({softwareOfSeconds(60, true)});
  UpdateRequest plainImportant;
  plainImportant.setImportantSoftware({softwareOfSeconds(60)});
  struct Case {
    const char* name;
    UpdateRequest request;
    ClientDevice device;
    bool golfOnly;
    QStringList present;
    QStringList absent;
    bool link;
    bool vozaruvo;
  } cases[] = {
      {"computer only",
       computerOnly,
       timedDevice(),
       false,
       {"UpdateIntroComputerInstall", "UpdateIntroUseQuarrow"},
       {"UpdateIntroDisconnectDeviceWarning"},
       true,
       false},
      {"software and maps",
       softwareAndMaps,
       timedDevice(),
       false,
       {"UpdateIntroDisconnectDeviceWarning", "UpdateIntroSoftwareEstimate", "UpdateIntroMapsBegin"},
       {},
       false,
       false},
      {"software alone",
       softwareOnly,
       timedDevice(),
       false,
       {},
       {"UpdateIntroSoftwareEstimate", "UpdateIntroMapsBegin"},
       false,
       false},
      {"restart after the software",
       restartSoftware,
       timedDevice(),
       false,
       {"UpdateIntroRestartModelAfter"},
       {"UpdateIntroPossibleRestart"},
       false,
       false},
      {"a segment whose devices restart",
       plainImportant,
       timedDevice(3),
       false,
       {"UpdateIntroPossibleRestart"},
       {"UpdateIntroRestartModelAfter"},
       false,
       false},
      {"golf software only",
       softwareAndMaps,
       timedDevice(3),
       true,
       {},
       {"UpdateIntroSoftwareEstimate", "UpdateIntroCoursesBegin"},
       false,
       false},
      {"golf device with courses",
       softwareAndMaps,
       timedDevice(3),
       false,
       {"UpdateIntroCoursesBegin"},
       {},
       false,
       false},
      {"Vozaruvo head unit on old software",
       softwareOnly,
       timedDevice(28, 0, "510"),
       false,
       {"VozaruvoSoftwareInstructions1", "VozaruvoSoftwareInstructions4"},
       {},
       false,
       true},
      {"Vozaruvo head unit on fixed software", softwareOnly, timedDevice(28, 0, "519"), false, {}, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steps = deviceSteps(c.request, &c.device, kInstantDownload, c.golfOnly);
    // A format key matches its text with anything in the places filled in.
    const auto listed = [&](const QString& key) {
      QStringList parts = localizedString(key).split(QStringLiteral("%@"));
      for (QString& part : parts) part = QRegularExpression::escape(part);
      const QRegularExpression shown(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))));
      return std::any_of(steps.steps.cbegin(), steps.steps.cend(),
                         [&](const QString& s) { return shown.match(s).hasMatch(); });
    };
    for (const QString& key : c.present) EXPECT_TRUE(listed(key)) << key.toStdString();
    for (const QString& key : c.absent) EXPECT_FALSE(listed(key)) << key.toStdString();
    EXPECT_EQ(steps.linkVisible, c.link);
    EXPECT_EQ(steps.secondSteps.isEmpty(), !c.link);
    EXPECT_EQ(steps.vozaruvoWarning.has_value(), c.vozaruvo);
    EXPECT_EQ(steps.steps.first(),
              update_intro::calculateTimeEstimate(c.request, &c.device, kInstantDownload, c.golfOnly).text)
        << "the estimate opens the list";
  }
  const QString one = update_intro::formatSteps({QStringLiteral("Only")});
  EXPECT_TRUE(one.startsWith(QStringLiteral("&#8226; ")));
  EXPECT_FALSE(one.contains(QStringLiteral("<br>"))) << "no blank line after the last item";
  EXPECT_EQ(update_intro::formatSteps({QStringLiteral("A"), QStringLiteral("B")}).count(QStringLiteral("&#8226;")), 2);
}

class IntroPageTest : public UpdateWizardTest {
 protected:
  void TearDown() override {
    main.setViewControllers({}, false);
    ActiveItem::sharedInstance().setUpdatableSdCard(nullptr);
    UpdateWizardTest::TearDown();
  }
  // The page above a root page of its own.
  UpdateIntroViewController* intro(const UpdateRequest& r,
                                   std::optional<WebInstallManifestDetails> manifest = std::nullopt) {
    auto* page =
        new UpdateIntroViewController(main, fake, r, banners, OAuthUtil::sharedInstance(), false,
                                      std::make_shared<const ClientDevice>(timedDevice()), std::move(manifest));
    main.setViewControllers({new QWidget, page}, false);
    return page;
  }
};

TEST_F(IntroPageTest, OutsideContentAndComputerOnlyTexts) {
  UpdateRequest computerOnly;
  computerOnly.setComputerUpdates({computerMap(QStringLiteral("EU"))});
  auto* page = intro(computerOnly);
  EXPECT_FALSE(page->linkButton()->isHidden()) << "computer-only runs keep the link";
  EXPECT_FALSE(page->stepsField2()->isHidden());
  ostrel::uitest::saveSnapshot(page, QStringLiteral("UpdateIntroViewController-computerOnly"));

  UpdateRequest content;
  MapUpdate alps = mapUpdate(QStringLiteral("Alps")).value<MapUpdate>();
  alps.setUpdateName(QStringLiteral("Alps"));
  alps.setTotalContentSize(2048);
  content.setMaps({QVariant::fromValue(alps)});
  content.setOtherSoftware({softwareOfSeconds(60)});
  WebInstallManifestDetails manifest;
  page = intro(content, manifest);
  EXPECT_EQ(page->steps().first(),
            fillText(QStringLiteral("ThirdPartyWizardInstallingContentFrom"),
                     {QStringLiteral("Alps"), UpdateUtilities::getFriendlyUpdateSize(2048), QString()}));
  EXPECT_TRUE(page->steps().contains(text("ThirdPartyWizardSoftwareUpdatesNeeded")));
  EXPECT_EQ(page->steps().last(), text("ThirdPartyWizardDoNotUnplug"));
  EXPECT_TRUE(page->linkButton()->isHidden());
  EXPECT_EQ(page->messageField()->text(), text("ThirdPartyWizardNextStep"));
  ostrel::uitest::saveSnapshot(page, QStringLiteral("UpdateIntroViewController-outsideContent"));
}

TEST_F(IntroPageTest, ADeviceRunSaysEachThingOnceAndKeepsItsMargins) {
  Coder rate;
  rate.encodeDouble(kInstantDownload);
  fake.setReply("historicalDownloadRate", rate.data());
  UpdateRequest software;
  software.setOtherSoftware({softwareOfSeconds(60)});
  auto* page = intro(software);
  page->resize(800, 600);
  page->show();
  QCoreApplication::processEvents();
  // Within the hour the estimate says so, without a figure.
  EXPECT_EQ(page->steps().first(), text("InstallationEstimationMinutes"));
  // The steps tell the user to keep the device connected; the line below them does not again.
  EXPECT_TRUE(page->steps().contains(text("UpdateIntroDisconnectDeviceWarning")));
  EXPECT_FALSE(page->messageField()->text().contains(QLatin1String("connect"), Qt::CaseInsensitive))
      << page->messageField()->text().toStdString();
  for (const QWidget* field : {static_cast<QWidget*>(page->titleField()), static_cast<QWidget*>(page->stepsField()),
                               static_cast<QWidget*>(page->messageField())})
    EXPECT_GE(field->geometry().left(), kWizardPageSideMargin) << field->objectName().toStdString();
  ostrel::uitest::saveSnapshot(page, QStringLiteral("UpdateIntroViewController-device"));
}

TEST_F(IntroPageTest, UpdatableSdCardAsksBeforeErasingTheCard) {
  const DodozeUpdatableSdCard card(QStringLiteral("card-1"), QStringLiteral("Card"), {}, {},
                                   QStringLiteral("/media/card"), 0);
  ActiveItem::sharedInstance().setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(card));
  const auto sdMap = [](qint64 newBytes, qint64 removedBytes) {
    QJsonObject json{
        {QStringLiteral("files"),
         QJsonArray{QJsonObject{
             {QStringLiteral("fileName"), QStringLiteral("map.img")},
             {QStringLiteral("deliverableOptions"),
              QJsonArray{QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("sizeInBytes"), newBytes}}}}}}},
        {QStringLiteral("filesToRemove"),
         QJsonArray{QJsonObject{{QStringLiteral("fileName"), QStringLiteral("old.img")},
                                {QStringLiteral("sizeInBytes"), removedBytes}}}}};
    return QVariant::fromValue(SdCardMap::fromJson(json));
  };
  struct Case {
    const char* name;
    qint64 newBytes;
    qint64 existingBytes;  // of each file already on the card
    quint64 free;
    QList<int> answers;
    int dialogs;
    bool started;
    bool cleared;
  } cases[] = {
      {"fits", 1000, 0, 5000, {}, 0, true, false},
      {"frees more than it takes", 1000, 3000, 0, {}, 0, true, false},
      // The window's first answer (a window closed by Escape ends so too) keeps the card; the
      // erase is the second (MultiOptionMessageViewController::kSecondaryCode).
      {"declined at once", 9000, 0, 100, {0}, 1, false, false},
      {"declined the second time", 9000, 0, 100, {2, 0}, 2, false, false},
      {"erase agreed", 9000, 0, 100, {2, 2}, 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRequest r;
    r.setSdCardMaps({sdMap(c.newBytes, 0)});
    Coder exists, size, free;
    exists.encodeBool(c.existingBytes > 0);
    size.encodeInt64(c.existingBytes);
    free.encodeUint64(c.free);
    fake.setReply("fileExists:OnUpdatableSdCard:", exists.data());
    fake.setReply("fileSizeOfFile:OnUpdatableSdCard:", size.data());
    fake.setReply("getUpdatableSdCardFreeSpace:", free.data());
    auto* page = intro(r);
    ASSERT_TRUE(page->isUpdatableSdCardMode());
    EXPECT_EQ(page->neededSdCardSpace(nullptr), c.newBytes - 2 * c.existingBytes);
    const qsizetype before = dialogs.modalNames().size();
    dialogs.answerModals(c.answers);
    fake.clearCalls();
    page->continueRun();
    EXPECT_EQ(dialogs.modalNames().size() - before, c.dialogs);
    EXPECT_EQ(fake.count("startUpdatableSdCardMapUpdate:"), c.started ? 1 : 0);
    auto* wizard = qobject_cast<UpdateWizardViewController*>(main.topViewController());
    EXPECT_EQ(wizard != nullptr, c.started);
    if (c.started) {
      EXPECT_EQ(wizard->queueProxy()->updatableSdCardId(), QStringLiteral("card-1"));
      const auto sent = fake.sentRecords<UpdatableSdCardMapUpdateRequest>("startUpdatableSdCardMapUpdate:");
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent.first().clearUpdatableSdCard(), c.cleared) << "the card is erased only when the user agreed";
    }
  }
  UpdateRequest r;
  r.setSdCardMaps({sdMap(10, 0)});
  {
    // A service that cannot tell what the card holds (these calls are not served): the install
    // fails with its banner, and the user is never asked to erase a card that may have room.
    SCOPED_TRACE("the card's space cannot be read");
    for (const QByteArray selector :
         {"fileExists:OnUpdatableSdCard:", "fileSizeOfFile:OnUpdatableSdCard:", "getUpdatableSdCardFreeSpace:"}) {
      Coder notServed;
      notServed.encodeErrorValue(ipc::notServedError(QString::fromLatin1(selector)));
      fake.setReply(selector, notServed.data());
    }
    auto* page = intro(r);
    Error error;
    EXPECT_EQ(page->neededSdCardSpace(&error), 0);
    EXPECT_TRUE(ipc::isNotServed(error)) << error.message().toStdString();
    const qsizetype before = dialogs.modalNames().size();
    banners.dismissAllNotificationsForUpdatableSdCardID(QStringLiteral("card-1"));
    fake.clearCalls();
    page->continueRun();
    EXPECT_EQ(dialogs.modalNames().size(), before) << "no erase question";
    EXPECT_EQ(fake.count("startUpdatableSdCardMapUpdate:"), 0);
    EXPECT_TRUE(banners.hasNotificationOfTypeForUpdatableSdCard(3, QStringLiteral("card-1")));
    EXPECT_EQ(main.topViewController(), page);
  }
  auto* page = intro(r);
  page->viewWillAppear(false);
  ostrel::uitest::saveSnapshot(page, QStringLiteral("UpdateIntroViewController-updatableSdCard"));
  fake.fire([](IPCClientListener& l) {
    l.updatableSdCardDisconnected(DodozeUpdatableSdCard(QStringLiteral("other"), {}, {}, {}, {}, 0));
  });
  EXPECT_EQ(main.topViewController(), page) << "another card leaves the page alone";
  fake.fire([&](IPCClientListener& l) { l.updatableSdCardDisconnected(card); });
  EXPECT_NE(main.topViewController(), page) << "its own card's removal goes back to the root page";
}

// The intro page is for the device its opener names (a checkout's receipt names the device the
// map was bought for), whichever device the window shows; without one, for the shown device.
TEST_F(IntroPageTest, TheRunIsForTheDeviceItsOpenerNames) {
  ServiceClient::setShared(&fake);
  ClientDevice::Fields shownFields = timedDevice().fields();
  shownFields.unitID = kUnit + 1;
  shownFields.name = QStringLiteral("Camper Van");
  ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(ClientDevice(shownFields)));
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(timedDevice()));
  UpdateRequest software;
  software.setOtherSoftware({softwareOfSeconds(60)});
  struct Case {
    const char* name;
    std::optional<quint32> unitId;
    quint32 runsFor;
  };
  for (const Case& c : {Case{"named", kUnit, kUnit}, Case{"not named", std::nullopt, kUnit + 1}}) {
    SCOPED_TRACE(c.name);
    auto* page = qobject_cast<UpdateIntroViewController*>(doors::open<doors::UpdateIntroPage>(
        PageContext{&main, &banners}, {.updateRequest = software, .unitId = c.unitId}));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->device(), nullptr);
    EXPECT_EQ(page->device()->unitID(), c.runsFor);
    delete page;
  }
  ActiveItem::sharedInstance().setDevice(nullptr);
  ServiceClient::setShared(nullptr);
}

}  // namespace
