// The queue pod over the recording fake service: set-up texts, what an arrived update group
// shows (content view, title, button, capped time estimate, software version, world-wide
// options), the groups it ignores, the update-check states (a check running when the pod
// opens, a check that never takes the sync tab, a failure shown no sooner than 2.0 s after the
// check started and dropped once the pod left the screen), SD-card answers, and the battery
// warning with its alert and help links. Each content view is drawn for the reviewer.

#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/DeviceStatus.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace update_fixtures;
using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 9001;
constexpr double kScale = 0.05;
constexpr double kDownloadRate = 512.0;
constexpr double kInstallRate = 256.0;

struct DeviceTraits {
  qint32 segment = kMarketSegmentAutomotive;
  qint32 mountType = kMountTypeMassStorage;
  bool kinexa = false;
  qint64 battery = 0;
  bool seenBatteryAlert = false;
  QString partNumber = QStringLiteral("006-B0001-00");
  QString softwareVersion = QStringLiteral("350");
  QList<Hyperlink> manuals{};
};

ClientDevicePtr makeDevice(const DeviceTraits& traits) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(traits.segment, false, traits.mountType);
  f.mountType = traits.mountType;
  f.isSupportedByKinexa = traits.kinexa;
  f.lastKinexaSyncDate = traits.kinexa ? 1700000000.0 : 0.0;
  f.batteryStatus = traits.battery;
  f.hasSeenLowBatteryAlert = traits.seenBatteryAlert;
  f.softwarePartNumber = traits.partNumber;
  f.softwareVersion = traits.softwareVersion;
  f.historicalTransferRate = kInstallRate;
  f.manuals = traits.manuals;
  return std::make_shared<const ClientDevice>(f);
}

// Opens links into a list instead of a browser.
class LinkRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

class QueuePodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestClasses();
    env.useStrings({{"UpdateAvailable", "%@ update"},
                    {"UpdatesAvailable", "%@ updates"},
                    {"Software", "software"},
                    {"UpdateMap", "map"},
                    {"UpdateCourses", "courses"},
                    {"EstimatedInstallTime", "time %@"},
                    {"EstimatedDownloadTime", "download %@"},
                    {"Hour", "%d hr"},
                    {"Hours", "%d hrs"},
                    {"Minute", "1 minute"},
                    {"Minutes", "%d minutes"},
                    {"AndFormat", "%@ and %@"},
                    {"LastChecked", "checked %@"},
                    {"LastSync", "synced %@"},
                    {"ReplaceBatteryMessage", "batteries of %@"},
                    {"ReplaceBatteryMessageOwnersManual", "manual of %@"},
                    {"SoftwareInstallsOnRestart", "installs when %@ restarts"}});
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    client_settings::registerDefaultSettings();
    bar.setFilterUnitID(kUnit);
    fake.setListening(true);
    fake.setupConnection();
    Coder rate;
    rate.encodeDouble(kDownloadRate);
    fake.setReply("historicalDownloadRate", rate.data());
    setStatus(kDeviceStatusNoUpdateGroup);
  }
  void TearDown() override {
    pod.reset();
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }

  void setStatus(qint32 state) {
    DeviceStatus status;
    status.setState(state);
    fake.reply("statusOfDevice:", status);
  }
  QueuePodViewController& open(const DeviceTraits& traits = {}) {
    pod = std::make_unique<QueuePodViewController>(QueuePodInputs{
        &fake, makeDevice(traits), {}, nullptr, &bar, &helper, false, nullptr, &OAuthUtil::sharedInstance()});
    pod->resize(380, 240);
    pod->show();
    QApplication::processEvents();
    return *pod;
  }
  static UpdateGroup group(std::function<void(MutableUpdateGroup&)> fill, quint32 unit = kUnit) {
    MutableUpdateGroup g;
    g.setDeviceId(unit);
    g.setFirmwareCheckDate(QDateTime::currentDateTime());
    fill(g);
    return g.copy();
  }
  static QString timeText(double seconds) {
    return QStringLiteral("time ") + UpdateUtilities::stringForTimeInterval(seconds, false);
  }
  static double estimate(quint64 size, bool build, double downloadRate = kDownloadRate) {
    return UpdateUtilities::calculateInstallTimeForSize(size, downloadRate, kInstallRate, build);
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
  UpdateCheckHelper helper;
  std::unique_ptr<QueuePodViewController> pod;
};

TEST_F(QueuePodTest, SetUpTextsAndTitleRow) {
  auto& plain = open({.kinexa = false});
  EXPECT_EQ(plain.titleHeight(), 0) << "no title row without the fitness service";
  EXPECT_EQ(plain.titleHeightVisibleConstraint(), 0);
  EXPECT_TRUE(plain.lastKinexaSyncDate().isEmpty());
  EXPECT_TRUE(plain.state().syncButtonHidden());
  EXPECT_EQ(plain.state().mapVersionLabelText(), QStringLiteral("MapLabel"));
  EXPECT_EQ(plain.state().detailsButtonText(), QStringLiteral("ViewDetails"));
  EXPECT_TRUE(plain.isListening());
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1) << "the pod checks when it opens";

  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")), kUnit,
                                        nullptr);
  auto& fitness = open({.segment = kMarketSegmentGolf, .kinexa = true});
  EXPECT_GT(fitness.titleHeight(), 0);
  // The title row holds its three lines, none over another (the inspector fails an overlap).
  fitness.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(page_inspector::inspect(&fitness).filter(QStringLiteral("lastKinexaSyncDate")), QStringList());
  // Each line is at least its font's height, also in a larger font than the one the pod was made
  // with (a page's style, the desktop's font): a descender (the "J" of "Just now") is never cut.
  QFont larger = fitness.font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  fitness.setFont(larger);
  QCoreApplication::processEvents();
  for (const char* name : {"lastUpdateCheckLabel", "lastKinexaSyncDate"}) {
    const auto* line = fitness.findChild<QLabel*>(QLatin1String(name));
    ASSERT_NE(line, nullptr) << name;
    EXPECT_GE(line->height(), line->fontMetrics().height()) << name;
  }
  EXPECT_TRUE(fitness.lastKinexaSyncDate().startsWith(QStringLiteral("synced ")));
  EXPECT_FALSE(fitness.state().syncButtonHidden());
  EXPECT_EQ(fitness.state().mapVersionLabelText(), QStringLiteral("CoursesLabel"));
  EXPECT_EQ(fitness.state().mapOptionsButtonText(), QStringLiteral("CoursesOptions"));
  fitness.hide();
  EXPECT_FALSE(fitness.isListening());
  EXPECT_EQ(fake.listenerCount(), 0);
}

TEST_F(QueuePodTest, ArrivedGroupsChooseViewTitleButtonAndEstimate) {
  const quint64 mb = 1048576;
  const quint64 huge = quint64(40) << 30;
  struct Case {
    const char* name;
    DeviceTraits device;
    std::function<void(MutableUpdateGroup&)> fill;
    const char* view;
    QString title;
    QString button;
    std::optional<QString> time;  // none: hidden
  } cases[] = {
      {"one software update",
       {},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, false, 0, mb)}));
       },
       "softwareUpdatesAvailableView",
       "software update",
       "Install",
       timeText(estimate(mb, false))},
      {"two software updates",
       {},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(
             firmwareByKey({firmware("SW1", 2, false, false, 0, mb), firmware("SW2", 2, false, false, 0, mb)}));
       },
       "softwareUpdatesAvailableView",
       "software updates",
       "Install",
       timeText(2 * estimate(mb, false))},
      {"software and a map",
       {},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, false, 0, mb)}));
         g.setMapUpdates(byKey({mapUpdate("EU", 1, 0, mb)}));
       },
       "updatesAvailableView",
       "UpdatesAvailableHeader",
       "InstallAll",
       timeText(estimate(mb, false) + estimate(mb, true))},
      {"software needing a restart and a map",
       {},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, true, 0, mb)}));
         g.setMapUpdates(byKey({mapUpdate("EU", 1, 0, mb)}));
       },
       "updatesAvailableView",
       "UpdatesAvailableHeader",
       "UpdateSoftware",
       timeText(estimate(mb, false) + estimate(mb, true))},
      {"three courses on a golf device",
       {.segment = kMarketSegmentGolf},
       [&](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("C1"), mapUpdate("C2"), mapUpdate("C3")}));
       },
       "multiPromUpdatesAvailableView",
       "courses update",
       "Install",
       timeText(3 * estimate(0, true))},
      {"two maps",
       {},
       [&](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU"), mapUpdate("NA")}));
       },
       "multiPromUpdatesAvailableView",
       "map updates",
       "Install",
       timeText(2 * estimate(0, true))},
      {"a 40 GB map is capped at three hours",
       {},
       [&](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU", 1, 0, huge)})); },
       "updatesAvailableView",
       "map update",
       "Install",
       timeText(kMaxEstimatedMapTime)},
      {"software on an ANT device is capped at 30 minutes",
       {.mountType = kMountTypeAntFS},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, false, 0, huge)}));
       },
       "softwareUpdatesAvailableView",
       "software update",
       "Install",
       timeText(kMaxEstimatedAntSoftwareTime)},
      {"safety cameras are never capped",
       {},
       [&](MutableUpdateGroup& g) { g.setSafetyCameraUpdates(byKey({safetyCameras("cam", huge)})); },
       "updatesAvailableView",
       "UpdatesAvailableHeader",
       "Install",
       timeText(estimate(huge, false))},
      {"only reinstalls",
       {},
       [&](MutableUpdateGroup& g) { g.setMapReinstalls(byKey({mapUpdate("EU")})); },
       "noUpdateAvailableView",
       "map update",
       "Install",
       std::nullopt},
      {"only fitness-service files",
       {},
       [&](MutableUpdateGroup& g) {
         UpdateGroup::SyncUpdatesByKey queue;
         queue.insert(GenericUpdateKey(QStringLiteral("msg"), kUpdateTypeSyncQueue), SyncUpdate());
         g.setKinexaQueue(queue);
       },
       "updatesAvailableView",
       "ItemsReadyToInstall",
       "Install",
       std::nullopt},
      {"an ANT activity tracker syncs whatever waits",
       {.segment = kMarketSegmentWellness, .mountType = kMountTypeAntFS},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, false, 0, mb)}));
         g.setMapUpdates(byKey({mapUpdate("EU")}));
       },
       "syncUpdatesAvailableView",
       "UpdatesAvailableHeader",
       "InstallAll",
       timeText(estimate(mb, false) + estimate(0, true))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& p = open(c.device);
    fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group(c.fill)); });
    EXPECT_EQ(p.currentContentViewName(), QString::fromLatin1(c.view));
    EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
    if (QString::fromLatin1(c.view) != QLatin1String("noUpdateAvailableView")) {
      EXPECT_EQ(p.state().updatesAvailableTitle(), c.title);
      EXPECT_EQ(p.state().installButtonText(), c.button);
    }
    EXPECT_EQ(p.state().installTimeHidden(), !c.time.has_value());
    if (c.time) {
      EXPECT_EQ(p.state().installTimeText(), *c.time);
    }
    // The views follow the bound flag.
    if (auto* shown =
            p.contentView(QString::fromLatin1(c.view))->findChild<QLabel*>(QStringLiteral("installTimeText"))) {
      EXPECT_EQ(shown->isHidden(), !c.time.has_value());
    }
    EXPECT_FALSE(helper.isCheckingForUpdates());
    EXPECT_TRUE(p.updates().has_value());
  }
}

// "Check for Updates" is a button as wide as its title, not a bar across the pod, and the pod's
// links (Manage Maps, the map options) look like links: blue, with the pointing hand.
TEST_F(QueuePodTest, ItsButtonsAreAsWideAsTheirTitlesAndItsLinksLookLikeLinks) {
  auto& p = open();
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group([](MutableUpdateGroup&) {})); });
  QApplication::processEvents();
  QWidget* none = p.contentView(QStringLiteral("noUpdateAvailableView"));
  ASSERT_NE(none, nullptr);
  const auto* check = none->findChild<QPushButton*>(QStringLiteral("checkForUpdatesButton"));
  ASSERT_NE(check, nullptr);
  EXPECT_LE(check->width(), check->sizeHint().width()) << "of a pod " << none->width() << " px wide";
  const QList<LinkButton*> links = p.findChildren<LinkButton*>();
  EXPECT_FALSE(links.isEmpty());
  for (const LinkButton* link : links) EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(QueuePodTest, NothingWaitingSoftwareVersionAndMapList) {
  auto& p = open({.partNumber = QStringLiteral("006-B0001-00"), .softwareVersion = QStringLiteral("350")});
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group([](MutableUpdateGroup&) {})); });
  EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
  EXPECT_EQ(p.upToDateLabel()->text(), QStringLiteral("UpToDate"));
  EXPECT_EQ(p.softwareVersionValueLabel()->text(), QStringLiteral("3.50")) << "the device's own version";
  EXPECT_TRUE(p.lastCheckTimerActive());

  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) {
      UpdateGroup::FirmwareByKey reinstalls;
      const FirmwareUpdateKey key(QStringLiteral("006-B0001-00"), QStringLiteral("4.20"));
      reinstalls.insert(key, MutableFirmwareUpdate(key));
      g.setSoftwareReinstalls(reinstalls);
      g.setMapUpdates(byKey({mapUpdate("EU", 2)}));
      g.setMapReinstalls(byKey({mapUpdate("NA")}));
      g.setMapsForSale({PurchasableMap::withPartNumber(QStringLiteral("for sale"), {})});
    }));
  });
  // A reinstall names no installed version: the device's own report does.
  EXPECT_EQ(p.softwareVersionValueLabel()->text(), QStringLiteral("3.50"));
  EXPECT_EQ(p.upToDateLabel()->text(), QStringLiteral("UpToDateSoftware"));
  EXPECT_EQ(p.state().availableMapsText(), QStringLiteral("MapLabel EU 2.0"));
  EXPECT_FALSE(p.state().mapDetailsHidden());
  EXPECT_EQ(p.state().mapDetailsButtonText(), QStringLiteral("MapDetails"));
}

// Back from a run, the device's banner says its updates are installed: the pod does not tell the
// same news again under it ("up to date"), and tells it again once the banner has gone. Another
// banner of the device leaves the line as it is.
TEST_F(QueuePodTest, TheNewsOfUpdatesJustInstalledIsToldOnce) {
  env.useShippedStrings();
  const auto installed = [] {
    return PageNotification::notificationForDevice(kUnit, localizedString(QStringLiteral("UpdatesComplete")), 3,
                                                   kBannerDisplaySuccess);
  };
  QWidget page;
  // The bar and the pod are the test's own: they leave the page before it goes.
  const std::shared_ptr<void> unparent(nullptr, [this](void*) {
    if (pod) pod->setParent(nullptr);
    bar.view()->setParent(nullptr);
  });
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar.view());
  bar.postNotification(installed());
  auto& p = open();
  layout->addWidget(&p);
  page.resize(420, 300);
  page.show();
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) {
      g.setMapsForSale({PurchasableMap::withPartNumber(QStringLiteral("for sale"), {})});
    }));
  });
  ASSERT_TRUE(waitUntil([&] { return bar.displayedNotification() != nullptr; }));
  bar.finishSlide();
  QApplication::processEvents();
  EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
  EXPECT_EQ(bar.displayedText(), localizedString(QStringLiteral("UpdatesComplete")));
  EXPECT_FALSE(p.upToDateLabel()->isVisible()) << p.upToDateLabel()->text().toStdString();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&page, QStringLiteral("QueuePod-updates-installed")).isEmpty());

  // The banner closed: the pod says the device is up to date.
  bar.close();
  EXPECT_TRUE(p.upToDateLabel()->isVisible());
  EXPECT_EQ(p.upToDateLabel()->text(), localizedString(QStringLiteral("UpToDateSoftware")));
  // Posted again after the answer, the news is told once too; another banner keeps the line.
  bar.postNotification(installed());
  EXPECT_FALSE(p.upToDateLabel()->isVisible());
  bar.postNotification(PageNotification::notificationForDevice(
      kUnit, localizedString(QStringLiteral("InstallationComplete")), 3, kBannerDisplaySuccess));
  EXPECT_TRUE(p.upToDateLabel()->isVisible());
}

// "Version:" and the version read as one text: one space apart, as the label's font draws a space
// (a label's box may run a pixel past its text).
TEST_F(QueuePodTest, TheVersionReadsAsOneTextWithOneSpace) {
  env.useShippedStrings();
  auto& p = open({.softwareVersion = QStringLiteral("290")});
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group([](MutableUpdateGroup&) {})); });
  QApplication::processEvents();
  const QLabel* label = p.softwareVersionLabel();
  const QLabel* value = p.softwareVersionValueLabel();
  ASSERT_TRUE(label->isVisible() && value->isVisible());
  EXPECT_EQ(value->text(), QStringLiteral("2.90"));
  EXPECT_NEAR(ostrel::uitest::gapAfterText(label, value), label->fontMetrics().horizontalAdvance(QLatin1Char(' ')), 1)
      << label->text().toStdString() << " " << value->text().toStdString();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&p, QStringLiteral("QueuePod-version")).isEmpty());
}

TEST_F(QueuePodTest, TheDeviceBackWithNewSoftwareShowsItsNewVersion) {
  auto& p = open({.partNumber = QStringLiteral("006-B0001-00"), .softwareVersion = QStringLiteral("290")});
  // Another device made active changes nothing.
  ClientDevice::Fields other;
  other.unitID = kUnit + 1;
  other.softwarePartNumber = QStringLiteral("006-B0001-00");
  other.softwareVersion = QStringLiteral("990");
  ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(other));
  EXPECT_EQ(p.device()->softwareVersion(), QStringLiteral("290"));
  // The device restarts with its new software and connects again.
  ActiveItem::sharedInstance().setDevice(p.device());
  ActiveItem::sharedInstance().deviceConnected(
      *makeDevice({.partNumber = QStringLiteral("006-B0001-00"), .softwareVersion = QStringLiteral("300")}));
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group([](MutableUpdateGroup&) {})); });
  EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
  EXPECT_EQ(p.softwareVersionValueLabel()->text(), QStringLiteral("3.00"));
  ActiveItem::sharedInstance().reset();
}

// Software written to the device that it does not report yet is not installed: the pod says it
// installs when the device restarts (the service's store answers), with the version the device
// reports, never "up to date" with the version it was sent.
TEST_F(QueuePodTest, SoftwareTheDeviceDoesNotReportYetInstallsWhenItRestarts) {
  auto& p = open({.partNumber = QStringLiteral("006-B0001-00"), .softwareVersion = QStringLiteral("290")});
  const auto pending = [this](bool value) {
    Coder coder;
    coder.encodeBool(value);
    fake.setReply("hasUnappliedPrimaryFirmwareUpdate:", coder.data());
  };
  for (const bool awaiting : {true, false}) {
    SCOPED_TRACE(awaiting);
    pending(awaiting);
    fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group([](MutableUpdateGroup&) {})); });
    EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
    EXPECT_EQ(p.upToDateLabel()->text(),
              awaiting ? QStringLiteral("installs when Forelan 245 restarts") : QStringLiteral("UpToDate"));
    EXPECT_EQ(p.softwareVersionValueLabel()->text(), QStringLiteral("2.90"));
  }
}

TEST_F(QueuePodTest, GroupsOfOtherDevicesOrDuringASyncChangeNothing) {
  auto& p = open();
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU")})); }, kUnit + 1));
  });
  EXPECT_FALSE(p.updates().has_value());
  p.state().setAreSyncsRunning(true);
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU")})); }));
  });
  EXPECT_FALSE(p.updates().has_value());
}

TEST_F(QueuePodTest, GolfSoftwareOnlyIsDecidedPerGroup) {
  auto& p = open({.segment = kMarketSegmentGolf});
  auto softwareWithRejected = group([](MutableUpdateGroup& g) {
    g.setRecommendedFirmware(firmwareByKey({firmware("SW")}));
    g.setRejectedMaps(byKey({mapUpdate("C1")}));
  });
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(softwareWithRejected); });
  EXPECT_TRUE(p.state().updateIsGolfSoftwareOnly());
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("C1")})); }));
  });
  EXPECT_FALSE(p.state().updateIsGolfSoftwareOnly());
}

TEST_F(QueuePodTest, WorldWideOptionsFollowTheLargestMap) {
  auto& p = open({.segment = kMarketSegmentAutomotiveWorldWide});
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) {
      g.setMapUpdates(byKey({mapUpdate("EU", 1, 100), mapUpdate("WW", 1, 900)}));
      g.setMapReinstalls(byKey({mapUpdate("NA", 1, 900)}));  // a tie keeps the earlier one
    }));
  });
  EXPECT_EQ(keyOf(p.findWorldWideMap()).identifier(), QStringLiteral("WW.1.0"));
  EXPECT_FALSE(p.state().worldWideChangeRegionHidden());
  EXPECT_EQ(p.worldWideOptionsHeight(), 12);

  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) {
      g.setMapUpdates(byKey({mapUpdate("WW", 1, 900)}));
      g.setMapReinstalls(byKey({mapUpdate("WW", 1, 900)}));
    }));
  });
  EXPECT_TRUE(p.state().worldWideChangeRegionHidden()) << "the world-wide map is already a reinstall";

  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EMPTY", 1, 0)})); }));
  });
  EXPECT_FALSE(p.findWorldWideMap().isValid()) << "items of size 0 are never chosen";
  EXPECT_TRUE(p.state().worldWideChangeRegionHidden());
  EXPECT_EQ(p.worldWideOptionsTop(), 0);
}

TEST_F(QueuePodTest, OpeningWhileTheServiceChecksStartsNoSecondCheck) {
  setStatus(kDeviceStatusChecking);
  auto& p = open();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 0);
  EXPECT_TRUE(p.state().isCheckingForUpdates());
  EXPECT_TRUE(helper.isCheckingForUpdates());
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabUpdates));
  EXPECT_EQ(p.upToDateLabel()->text(), QStringLiteral("CheckingForUpdates"));
}

TEST_F(QueuePodTest, ACheckThatEndsWhileThePodAsksForTheStatusLeavesNoWaitBehind) {
  // The service was checking when it read the status; the check's end comes in while the status
  // call waits for its reply (the IPC client serves callbacks meanwhile).
  setStatus(kDeviceStatusChecking);
  const UpdateGroup ended = group([](MutableUpdateGroup&) {});
  fake.replyOptional("updatesForDevice:", std::optional(ended));
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector == "statusOfDevice:") fake.fire([&](IPCClientListener& l) { l.updatesAvailable(ended); });
  });
  auto& p = open();
  fake.setOnCall(nullptr);
  // The pod waits only for a check it asked for after that end, whose end then comes.
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1) << "the pod waits for a check that is over";
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(ended); });
  EXPECT_FALSE(helper.isCheckingForUpdates());
  EXPECT_FALSE(p.state().isCheckingForUpdates());
  EXPECT_NE(p.upToDateLabel()->text(), QStringLiteral("CheckingForUpdates"));
}

TEST_F(QueuePodTest, AStoredGroupIsTakenWhenThePodOpensThenANewCheckRuns) {
  setStatus(kDeviceStatusUpdatesKnown);
  const QDateTime longAgo(QDate(2020, 3, 4), QTime(10, 0));
  fake.replyOptional("updatesForDevice:", std::optional(group([&](MutableUpdateGroup& g) {
                       g.setRecommendedFirmware(firmwareByKey({firmware("SW")}));
                       g.setFirmwareCheckDate(longAgo);
                     })));
  auto& p = open();
  EXPECT_EQ(fake.count("updatesForDevice:"), 1);
  EXPECT_EQ(p.state().lastUpdateCheckLabel(), QStringLiteral("checked ") + date_utilities::formattedString(longAgo));
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView")) << "checking again";
  EXPECT_EQ(p.upToDateLabel()->text(), QStringLiteral("CheckingForUpdates"));
}

TEST_F(QueuePodTest, ACheckNeverTakesTheSyncTab) {
  auto& p = open();
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU")})); }));
  });
  p.selectTab(QString::fromLatin1(kQueuePodTabSync));
  fake.fire([&](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit); });
  EXPECT_EQ(p.selectedTabIdentifier(), QString::fromLatin1(kQueuePodTabSync));
  EXPECT_EQ(p.upToDateLabel()->text(), QStringLiteral("CheckingForUpdates"));
  EXPECT_FALSE(p.updates().has_value());

  // A check of another device changes nothing.
  p.selectUpdatesTab();
  fake.fire([&](IPCClientListener& l) {
    l.updatesAvailable(group([](MutableUpdateGroup& g) { g.setMapUpdates(byKey({mapUpdate("EU")})); }));
  });
  fake.fire([&](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit + 1); });
  EXPECT_TRUE(p.updates().has_value());
}

TEST_F(QueuePodTest, AFailedCheckShowsNoSoonerThanTwoSecondsAfterItsStart) {
  // The pod's clock stands where the test puts it, however long the machine takes.
  ostrel::uitest::TestClock clock;
  env.useShippedStrings();
  auto& p = open();
  fake.fire([&](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit); });
  const double start = p.updateCheckStartTime();
  clock.advance(0.5);
  fake.fire(
      [&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, testsupport::testError(QStringLiteral("Net"))); });
  ASSERT_TRUE(clock.waitForReads(2)) << "the pod's timer asks the clock";
  EXPECT_NE(p.currentContentViewName(), QStringLiteral("refreshOnFailureView")) << "1.5 s are left";
  clock.advance(1.4);
  ASSERT_TRUE(clock.waitForReads(2));
  EXPECT_NE(p.currentContentViewName(), QStringLiteral("refreshOnFailureView")) << "0.1 s is left";
  clock.advance(0.1);
  ASSERT_TRUE(waitUntil([&] { return p.currentContentViewName() == QLatin1String("refreshOnFailureView"); }));
  EXPECT_GE(UIConstants::now() - start, 2.0 * kScale - 1e-9);
  ASSERT_TRUE(bar.currentNotification());
  EXPECT_EQ(bar.currentNotification()->displayText(), localizedString(QStringLiteral("ServerError")));
  EXPECT_EQ(bar.currentNotification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(p.titleHeight(), 0);
  EXPECT_FALSE(helper.isCheckingForUpdates());
  ostrel::uitest::saveSnapshot(&p, QStringLiteral("QueuePod-refreshOnFailureView"));

  // The retry button checks again and turns its spinner; a result replaces the failure view.
  fake.clearCalls();
  p.refreshOnFailureButton()->click();
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  EXPECT_TRUE(p.refreshOnFailureSpinner()->isAnimating());
  EXPECT_EQ(p.currentContentViewName(), QStringLiteral("refreshOnFailureView")) << "kept until a result arrives";
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group([](MutableUpdateGroup&) {})); });
  EXPECT_EQ(p.currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
  EXPECT_FALSE(bar.currentNotification()) << "the error banner goes with the failure";
}

TEST_F(QueuePodTest, AFailureReportedAfterThePodLeftIsDropped) {
  // The failure comes when the check's two seconds have passed by the pod's clock: its step is
  // due on the next turn.
  ostrel::uitest::TestClock clock;
  auto& p = open();
  fake.fire([&](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit); });
  clock.advance(3.0);
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, std::nullopt); });
  p.hide();
  ostrel::test::runQueuedWork();
  EXPECT_NE(p.currentContentViewName(), QStringLiteral("refreshOnFailureView"));
  EXPECT_FALSE(bar.currentNotification());

  // A pod destroyed before the failure step runs is simply gone.
  auto& again = open();
  fake.fire([&](IPCClientListener& l) { l.updateCheckStartedForDevice(kUnit); });
  clock.advance(3.0);
  fake.fire([&](IPCClientListener& l) { l.updateCheckForDevice(kUnit, std::nullopt); });
  (void)again;
  pod.reset();
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(bar.currentNotification());
}

TEST_F(QueuePodTest, SdCardAnswersActOnlyForThePodsCard) {
  pod = std::make_unique<QueuePodViewController>(QueuePodInputs{&fake, makeDevice({}), QStringLiteral("card-1"),
                                                                nullptr, &bar, &helper, false, nullptr,
                                                                &OAuthUtil::sharedInstance()});
  pod->show();
  QApplication::processEvents();
  EXPECT_EQ(fake.count("checkUpdatesForDodozeSdCard:customerGuid:"), 1);
  EXPECT_EQ(fake.count("statusOfDevice:"), 0);
  fake.fire([&](IPCClientListener& l) {
    l.dodozeSdCardUpdatesAvailable(SdCardUpdateResponse::fromJson(QJsonObject{{"uniqueCardId", "card-2"}}));
  });
  EXPECT_TRUE(helper.isCheckingForUpdates()) << "another card's answer";
  fake.fire([&](IPCClientListener& l) {
    l.dodozeSdCardUpdatesAvailable(SdCardUpdateResponse::fromJson(QJsonObject{{"uniqueCardId", "card-1"}}));
  });
  EXPECT_FALSE(helper.isCheckingForUpdates());
  EXPECT_EQ(pod->upToDateLabel()->text(), QStringLiteral("UpToDate"));
  EXPECT_TRUE(pod->state().versionLableHidden());
  EXPECT_EQ(pod->currentContentViewName(), QStringLiteral("noUpdateAvailableView"));
}

TEST_F(QueuePodTest, BatteryWarningAlertsAndHelpLinks) {
  struct Case {
    const char* name;
    DeviceTraits device;
    bool iconsShown;
    bool alerted;
    std::optional<bool> seenFlagSent;
    QString message;
    QString informative;
  } cases[] = {
      {"low, not seen", {.battery = 4}, true, true, true, "BatteryLow", ""},
      {"low, seen already", {.battery = 4, .seenBatteryAlert = true}, true, false, std::nullopt, "", ""},
      {"critical alerts every time", {.battery = 5, .seenBatteryAlert = true}, true, true, true, "BatteryLow", ""},
      {"recovered clears the flag", {.battery = 3, .seenBatteryAlert = true}, false, false, false, "", ""},
      {"activity tracker",
       {.segment = kMarketSegmentWellness, .battery = 5},
       true,
       true,
       true,
       "ReplaceYourBatteries",
       "batteries of Forelan 245"},
      {"family with a manual",
       {.segment = kMarketSegmentTrunnelmove, .battery = 5},
       true,
       true,
       true,
       "ReplaceYourBattery",
       "manual of Forelan 245"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& p = open(c.device);
    QString message, informative;
    dialogs.setOnModal([&](QDialog& dialog) {
      message = dialog.findChild<QLabel*>(QStringLiteral("message"))->text();
      informative = dialog.findChild<QLabel*>(QStringLiteral("informative"))->text();
      EXPECT_EQ(p.lowBatteryView()->parentWidget(), &dialog) << "the accessory view is in the alert";
    });
    const int alertsBefore = int(dialogs.modalNames().size());
    fake.clearCalls();
    p.updateBatteryStatus(true);
    EXPECT_EQ(!p.state().batteryStatusHidden(), c.iconsShown);
    EXPECT_EQ(int(dialogs.modalNames().size()) - alertsBefore, c.alerted ? 1 : 0);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(informative, c.informative);
    EXPECT_EQ(p.lowBatteryView()->parentWidget(), &p);
    const int sent = fake.count("setHasSeenLowBatteryAlert:forDevice:");
    EXPECT_EQ(sent, c.seenFlagSent ? 1 : 0);
    if (c.seenFlagSent && sent) {
      Decoder d(fake.calls().at(fake.selectors().indexOf("setHasSeenLowBatteryAlert:forDevice:")).arguments);
      EXPECT_EQ(d.decodeBool(), *c.seenFlagSent);
      EXPECT_EQ(d.decodeUInt32(), kUnit);
    }
  }
  EXPECT_EQ(pod->lowBatteryButton()->text(), QStringLiteral("ManualsOwnersManual"));
}

TEST_F(QueuePodTest, BatteryHelpOpensOnlyWebAddresses) {
  // Whatever address reaches the opener counts as opened: a file or script address must not.
  LinkRecorder links;
  const web_links::Opener previous = web_links::setOpener([&links](const QUrl& url) {
    links.open(url);
    return true;
  });
  struct Case {
    const char* name;
    DeviceTraits device;
    QStringList expected;
  } cases[] = {
      {"tracker: the video page",
       {.segment = kMarketSegmentWellness},
       {"https://support.dodoze.com/en-US/?productId=trunnelfit&contentId=replace-battery-video"}},
      {"manual of the family",
       {.segment = kMarketSegmentTrunnelmove,
        .manuals = {Hyperlink(QStringLiteral("other"), QStringLiteral("https://x/other.htm")),
                    Hyperlink(QStringLiteral("m"), QStringLiteral("https://manuals.dodoze.com/trunnelmove.htm"))}},
       {"https://manuals.dodoze.com/trunnelmove.htm"}},
      {"a manual that is no web address opens nothing",
       {.segment = kMarketSegmentTrunnelmove,
        .manuals = {Hyperlink(QStringLiteral("m"), QStringLiteral("file:///etc/trunnelmove.htm"))}},
       {}},
      {"no manual: the help page",
       {.segment = kMarketSegmentTrunnelmove},
       {"https://support.dodoze.com/en-US/?productId=trunnelmove&contentId=battery"}},
      {"other devices: nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    links.opened.clear();
    open(c.device).lowBatteryButton()->click();
    QStringList opened;
    for (const auto& url : links.opened) opened << url.toString();
    EXPECT_EQ(opened, c.expected);
  }
  web_links::setOpener(previous);
}

TEST_F(QueuePodTest, DrawsEachContentView) {
  const quint64 mb = 1048576;
  struct Case {
    const char* view;
    DeviceTraits device;
    std::function<void(MutableUpdateGroup&)> fill;
  } cases[] = {
      {"noUpdateAvailableView", {}, [](MutableUpdateGroup&) {}},
      {"updatesAvailableView",
       {.battery = 4, .seenBatteryAlert = true},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, false, 0, mb)}));
         g.setMapUpdates(byKey({mapUpdate("EU", 1, 0, 900 * mb)}));
       }},
      {"multiPromUpdatesAvailableView",
       {},
       [&](MutableUpdateGroup& g) {
         g.setMapUpdates(byKey({mapUpdate("EU", 2, 0, 900 * mb), mapUpdate("NA", 2, 0, 700 * mb)}));
         g.setMapReinstalls(byKey({mapUpdate("AU")}));
       }},
      {"softwareUpdatesAvailableView",
       {},
       [&](MutableUpdateGroup& g) {
         g.setRecommendedFirmware(firmwareByKey({firmware("SW", 2, false, false, 0, 30 * mb)}));
       }},
      {"syncUpdatesAvailableView",
       {.segment = kMarketSegmentWellness, .mountType = kMountTypeAntFS},
       [&](MutableUpdateGroup& g) { g.setRecommendedFirmware(firmwareByKey({firmware("SW")})); }},
  };
  env.useShippedStrings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    auto& p = open(c.device);
    fake.fire([&](IPCClientListener& l) { l.updatesAvailable(group(c.fill)); });
    ASSERT_EQ(p.currentContentViewName(), QString::fromLatin1(c.view));
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(&p, QStringLiteral("QueuePod-") + QString::fromLatin1(c.view)).isEmpty());
  }
}

}  // namespace

#include "QueuePodTest.moc"
