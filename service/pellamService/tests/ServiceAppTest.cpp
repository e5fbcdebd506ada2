// The service's application object in the test's own process: the quit flow with its scripted
// questions, the operations a quit or a lost client cancels, the status item's animation and
// tooltips, the update notifications, the pending self-update at launch, and the firmware
// installation tied to the update pipeline.

#include "core/IPC/ServiceStatus.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/hunting/HuntingRecords.h"
#include "core/updates/UpdateGroup.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "platform/WholeFile.h"
#include "service/pellamService/app/FirmwareWiring.h"
#include "service/pellamService/app/LegacyRegistry.h"
#include "service/pellamService/app/ServiceAppDelegate.h"
#include "service/pellamService/app/StatusMenu.h"
#include "service/pellamService/app/TrayIcons.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/ipc/DodozeNotificationCenter.h"
#include "service/pellamService/ipc/IPCServer.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"
#include "service/pellamService/operations/firmware/tests/FirmwareTestSupport.h"
#include "service/pellamService/operations/marine/MarineProgress.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"
#include "service/pellamService/updates/schedule/UpdateDownloadManager.h"
#include "service/pellamService/updates/store/AvailableUpdates.h"
#include "tests/support/Simulator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace ostrel::test;
using namespace std::chrono_literals;
using Answer = ServicePrompter::Answer;

namespace {

class AppTest : public ::testing::Test {
 protected:
  // The simulator answers from `fixtures` when given, else only its built-in routes.
  explicit AppTest(const QString& fixtures = {}) : simulator(fixtures) {}
  void SetUp() override {
    platform::Bundle::setMain(kVastelApplicationServiceBundleId, kOstrelShortVersion, kOstrelShortVersion,
                              QDir(binaryDir()).filePath(QStringLiteral("bin")));
    platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
    writeFile(mountTable, {});
    // The web services of the start-up are this case's simulator, not the one of an earlier case
    // whose address the process still keeps.
    simulator.writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    OperationEnvironment::setSleepInhibitor(std::make_shared<CountingSleepInhibitor>());
  }
  void TearDown() override {
    OperationEnvironment::setSleepInhibitor(nullptr);
    ServerUtil::resetOverrides();
  }

  ServiceAppDelegate::Options options(bool loginItem = false) {
    ServiceAppDelegate::Options o;
    o.arguments = {QStringLiteral("-device_mount_table_path"), mountTable};
    o.prompter = prompter;
    o.setUpProcess = false;
    o.clientLauncher = [this](const QStringList& arguments) { launches.append(arguments); };
    o.willStartAtLogin = [loginItem] { return loginItem; };
    return o;
  }

  // An operation that runs until it is cancelled, on the app's operation service.
  static std::shared_ptr<TestOperation> startOperation(ServiceAppDelegate& app, quint32 unitID) {
    auto op = TestOperation::make(std::make_shared<FakeDevice>(unitID), QStringLiteral("Software-%1").arg(unitID),
                                  kOperationTypeSoftwareUpdate);
    EXPECT_TRUE(app.operationService()->enqueueOperation(op, unitID).hasValue());
    return op;
  }

  Simulator simulator;
  QString mountTable = QDir::home().filePath(QStringLiteral("mounts"));
  std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
  QList<QStringList> launches;
};

QStringList buttonsOf(const QList<ServiceAlert>& alerts) {
  QStringList out;
  for (const ServiceAlert& alert : alerts) out << alert.firstButton + QLatin1Char('/') + alert.secondButton;
  return out;
}

}  // namespace

// What the menu's quit asks, when, and what it cancels: nothing is cancelled until the user
// has chosen to quit.
TEST_F(AppTest, MenuQuitAsksFirstAndCancelsOnlyAfterTheAnswer) {
  struct Case {
    const char* name;
    bool operationRuns;
    bool loginItem;
    QList<Answer> answers;  // each answer is one press of the menu's quit item
    QStringList expectedAlerts;
  };
  const QList<Case> cases = {
      {"no operation, no login item: quits at once", false, false, {}, {}},
      {"operation runs: Don't Quit, then Quit",
       true,
       false,
       {Answer::FirstButton, Answer::SecondButton},
       {QStringLiteral("DontQuit/Quit"), QStringLiteral("DontQuit/Quit")}},
      {"login item: run in background, then Quit",
       false,
       true,
       {Answer::FirstButton, Answer::SecondButton},
       {QStringLiteral("RunInBackgroundButton/Quit"), QStringLiteral("RunInBackgroundButton/Quit")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter = std::make_shared<ScriptedPrompter>(std::deque<Answer>(c.answers.cbegin(), c.answers.cend()));
    ServiceAppDelegate app(options(c.loginItem));
    std::shared_ptr<TestOperation> op;
    QList<int> cancelsAfterEachPress;
    QList<bool> flagAfterEachPress;
    QTimer::singleShot(0, [&] {
      if (c.operationRuns) op = startOperation(app, 77);
      const qsizetype presses = std::max<qsizetype>(1, c.answers.size());
      for (qsizetype i = 0; i < presses; ++i) {
        app.statusMenu()->quitAction()->trigger();
        cancelsAfterEachPress.append(op ? op->cancels.load() : 0);
        flagAfterEachPress.append(app.showWarningDuringShutdown());
      }
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(app.isShutDown());
    EXPECT_EQ(buttonsOf(prompter->asked()), c.expectedAlerts);
    if (c.operationRuns) {
      EXPECT_EQ(prompter->asked().first().informativeText, QStringLiteral("QuitConfirmMessage"));
      ASSERT_EQ(cancelsAfterEachPress.size(), 2);
      EXPECT_EQ(cancelsAfterEachPress[0], 0) << "cancelled before the user chose to quit";
      EXPECT_EQ(cancelsAfterEachPress[1], 1);
      EXPECT_EQ(flagAfterEachPress, (QList<bool>{true, false}));
    }
  }
}

// The user-interface program asks the service to shut down: no question unless an earlier
// quit from the menu was cancelled.
TEST_F(AppTest, ShutdownRequestAsksOnlyAfterACancelledMenuQuit) {
  prompter = std::make_shared<ScriptedPrompter>(std::deque<Answer>{Answer::FirstButton, Answer::SecondButton});
  {
    ServiceAppDelegate app(options());
    QTimer::singleShot(0, [&] {
      auto op = startOperation(app, 5);
      app.requestTermination();  // flag false: would quit at once
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(prompter->asked().isEmpty());
  }

  ServiceAppDelegate second(options());
  std::shared_ptr<TestOperation> op;
  QTimer::singleShot(0, [&] {
    op = startOperation(second, 6);
    second.terminate();           // asked: Don't Quit
    second.requestTermination();  // asked again: Quit
  });
  EXPECT_EQ(second.run(), 0);
  EXPECT_EQ(prompter->asked().size(), 2);
}

// A client whose connection dies takes every operation with it, whatever its type bit.
TEST_F(AppTest, LostClientCancelsEveryOperation) {
  ServiceAppDelegate app(options());
  std::shared_ptr<TestOperation> software, other;
  bool cancelled = false;
  QTimer::singleShot(0, [&] {
    software = startOperation(app, 11);
    // A type above the lower 32 bits: the cancel selects all 64.
    other = TestOperation::make(std::make_shared<FakeDevice>(12), QStringLiteral("Other-12"), quint64(1) << 40);
    ASSERT_TRUE(app.operationService()->enqueueOperation(other, 12).hasValue());
    // A user-interface stand-in registers, then dies.
    QProcess client;
    client.start(programPath(QStringLiteral("ipc_test_client")), {app.server()->socketPath(), kOstrelShortVersion});
    ASSERT_TRUE(waitUntil([&] { return app.server()->isClientConnected(); }));
    client.kill();
    client.waitForFinished();
    cancelled = waitUntil([&] { return software->cancels.load() == 1 && other->cancels.load() == 1; });
    app.requestTermination();
  });
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(cancelled);
}

TEST_F(AppTest, PendingSelfUpdateIsNotStartedAtLaunch) {
  class ReadyUpdate : public ipc::ApplicationUpdateCallsStub {
   public:
    std::optional<AppUpdateProgress> applicationUpdateProgress() override {
      AppUpdateProgress progress;
      progress.setState(kAppUpdateReady);
      return progress;
    }
    void installApplicationUpdate(bool) override { ++starts; }
    int starts = 0;
  };
  auto updater = std::make_shared<ReadyUpdate>();
  auto o = options();
  o.upmender = updater;
  ServiceAppDelegate app(o);
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  EXPECT_EQ(updater->starts, 0);
  EXPECT_TRUE(app.isStarted());
  EXPECT_TRUE(app.server()->isRegistered());
  app.shutdown();
}

TEST_F(AppTest, ComputerUuidStaysAndSessionUuidChangesPerLaunch) {
  QStringList computers, sessions;
  for (int launch = 0; launch < 2; ++launch) {
    ServiceAppDelegate app(options());
    ASSERT_TRUE(app.applicationWillFinishLaunching());
    app.applicationDidFinishLaunching();
    computers << platform::UserDefaults::standard().stringForKey(kComputerUuidKey);
    sessions << platform::UserDefaults::standard().stringForKey(kSessionUuidKey);
    app.shutdown();
  }
  EXPECT_EQ(computers[0].size(), 36);
  EXPECT_EQ(computers[0], computers[0].toUpper());
  EXPECT_EQ(computers[0], computers[1]);
  EXPECT_NE(sessions[0], sessions[1]);
}

// A launch stores the computer's identifier (the first time), the session's and, on an
// installation's very first start, the note that the keychain needs no renewal, in one write of
// the service's settings, made off the launching thread and in the file once the launch has
// returned, before any call is answered. No file the launch writes is made durable on the
// launching thread (the installation's client id among them).
TEST_F(AppTest, ALaunchWritesTheServiceSettingsOnceBeforeItAnswers) {
  const QString settings = platform::UserDefaults::standard().filePath();
  // What another program reads from the file.
  const auto stored = [] { return platform::UserDefaults(kVastelApplicationServiceBundleId).persistentDomain(); };
  std::atomic<int> writes{0};
  std::atomic<int> writesOnThisThread{0};
  const std::thread::id launcher = std::this_thread::get_id();
  platform::WholeFile::setFaultHookForTesting(
      [&](platform::WholeFile::Step step, const QString& target, const QString&) {
        if (step != platform::WholeFile::Step::Sync) return 0;
        if (std::this_thread::get_id() == launcher) ++writesOnThisThread;
        if (target == settings) ++writes;
        return 0;
      });
  struct Case {
    const char* name;
    bool keychainNoted;  // by an earlier start
  };
  const Case cases[] = {
      {"very first start in a new home", false},
      {"the keychain noted up to date by an earlier start", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(settings);
    if (c.keychainNoted)
      platform::UserDefaults(kVastelApplicationServiceBundleId).setBool(true, kClientKeychainUpdatedKey);
    for (const char* launch : {"first", "second"}) {
      SCOPED_TRACE(launch);
      writes = 0;
      ServiceAppDelegate app(options());
      ASSERT_TRUE(app.applicationWillFinishLaunching());
      app.applicationDidFinishLaunching();
      const int launchWrites = writes.load();
      const QVariantMap values = stored();
      EXPECT_EQ(launchWrites, 1);
      EXPECT_EQ(values.value(kComputerUuidKey).toString().size(), 36);
      EXPECT_EQ(values.value(kSessionUuidKey).toString(),
                platform::UserDefaults::standard().stringForKey(kSessionUuidKey));
      EXPECT_TRUE(values.value(kClientKeychainUpdatedKey).toBool());
      app.shutdown();
    }
  }
  platform::WholeFile::setFaultHookForTesting({});
  EXPECT_EQ(writesOnThisThread.load(), 0);
}

TEST_F(AppTest, MenuOpensTheUserInterfaceAndItsPreferences) {
  ServiceAppDelegate app(options());
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  app.statusMenu()->launchApplicationAction()->trigger();
  app.statusMenu()->launchSettingsAction()->trigger();
  EXPECT_EQ(launches, (QList<QStringList>{{}, {QStringLiteral("-showPrefs"), QStringLiteral("true")}}));
  app.shutdown();
}

TEST_F(AppTest, UpdateNotificationsFollowTheGroup) {
  const AnyUpdateKey mapKey = AnyUpdateKey(GenericUpdateKey(QStringLiteral("map-1"), 2));
  const AnyUpdateKey cameraKey = AnyUpdateKey(GenericUpdateKey(QStringLiteral("cam-1"), 8));
  FirmwareUpdate firmware;
  const UpdateGroup::FirmwareByKey recommended{
      {FirmwareUpdateKey(QStringLiteral("006-B2697-00"), QStringLiteral("2.90")), firmware}};
  struct Case {
    const char* name;
    bool maps, partial, firmware, cameras;
    QString expected;  // empty: no notification
  };
  const QList<Case> cases = {
      {"maps", true, false, false, false, QStringLiteral("NewMapsAvailable")},
      {"maps and software", true, false, true, false, QStringLiteral("NewMapsAndSoftware")},
      {"software", false, false, true, false, QStringLiteral("NewSoftwareAvailable")},
      {"safety cameras only", false, false, false, true, {}},
      {"maps and safety cameras", true, false, false, true, QStringLiteral("UpdatesAvailableMessage")},
      {"partial maps only", true, true, false, false, {}},
      {"partial maps and software", true, true, true, false, QStringLiteral("NewSoftwareAvailable")},
  };
  ServiceAppDelegate app(options());
  DodozeNotificationCenter& center = app.notificationCenter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MutableUpdateGroup group;
    if (c.maps) group.setMapUpdates({{mapKey, QVariant(1)}});
    group.setPartialMaps(c.partial);
    if (c.firmware) group.setRecommendedFirmware(recommended);
    if (c.cameras) group.setSafetyCameraUpdates({{cameraKey, QVariant(1)}});
    const qsizetype before = center.shown().size();
    app.updatesAvailable(group);
    if (c.expected.isEmpty()) {
      EXPECT_EQ(center.shown().size(), before);
      continue;
    }
    ASSERT_EQ(center.shown().size(), before + 1);
    EXPECT_EQ(center.shown().last().title, QStringLiteral("Updates available"));
    // The shipped English text, with the device's name (none known here) in place of "%@".
    QString text = platform::Bundle::main().localizedString(c.expected);
    EXPECT_NE(text, c.expected) << "the strings table lacks the key";
    EXPECT_EQ(center.shown().last().message, text.replace(QLatin1String("%@"), QString()));
  }
}

TEST(StatusMenuTest, AnimationAndTooltips) {
  StatusMenu menu({});
  menu.activateStatusMenu();
  EXPECT_EQ(menu.currentImageName(), QStringLiteral("status_icon_black"));

  // Two starts keep one animation; the frames run from 1 and wrap after 11.
  menu.startAnimateMenuBarIcon();
  menu.startAnimateMenuBarIcon();
  ASSERT_TRUE(waitUntil([&] { return menu.isAnimating(); }));
  ASSERT_TRUE(waitUntil([&] { return menu.currentImageName() == QStringLiteral("status_icon_ani_0"); }));
  EXPECT_EQ(menu.currentTrayFrame(), 1);

  // A stop shows the normal icon, also right after frame 0; a new start begins at frame 1.
  menu.stopAnimateMenuBarIcon();
  ASSERT_TRUE(waitUntil([&] { return !menu.isAnimating(); }));
  EXPECT_EQ(menu.currentImageName(), QStringLiteral("status_icon_black"));
  menu.startAnimateMenuBarIcon();
  ASSERT_TRUE(waitUntil([&] { return menu.isAnimating(); }));
  EXPECT_EQ(menu.currentTrayFrame(), 1);
  menu.stopAnimateMenuBarIcon();
  ASSERT_TRUE(waitUntil([&] { return !menu.isAnimating(); }));

  // Tooltips set from another thread land on the main thread.
  std::thread([&menu] { menu.showToolTip(QStringLiteral("Syncing")); }).join();
  ASSERT_TRUE(waitUntil([&] { return menu.toolTip() == QStringLiteral("Syncing"); }));
  menu.hideToolTip();
  ASSERT_TRUE(waitUntil([&] { return menu.toolTip().isEmpty(); }));
}

// An icon drawn ahead on the shared pool is the same picture as one drawn when it is needed,
// whether named() finds it drawn, being drawn (and waits) or still queued (and draws it itself).
TEST(TrayIconsTest, AnIconDrawnAheadIsTheSamePictureAsOneDrawnWhenNeeded) {
  TrayIcons::drawAhead(QStringLiteral("status_icon_ani_3"));
  const QIcon takenAtOnce = TrayIcons::named(QStringLiteral("status_icon_ani_3"));
  TrayIcons::drawAhead(QStringLiteral("status_icon_ani_4"));
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  const QIcon drawnAhead = TrayIcons::named(QStringLiteral("status_icon_ani_4"));
  const QIcon drawnWhenNeeded = TrayIcons::named(QStringLiteral("status_icon_ani_5"));
  ASSERT_EQ(drawnWhenNeeded.availableSizes().size(), 5);
  for (const QIcon* icon : {&takenAtOnce, &drawnAhead}) {
    EXPECT_EQ(icon->availableSizes(), drawnWhenNeeded.availableSizes());
    for (const QSize& size : drawnWhenNeeded.availableSizes()) {
      const QImage image = icon->pixmap(size).toImage();
      EXPECT_EQ(image.format(), drawnWhenNeeded.pixmap(size).toImage().format());
      EXPECT_EQ(image.pixelColor(size.width() / 2, size.height() / 2).alpha(), 255) << "the face is drawn";
    }
  }
  // Frames 3 and 4 differ in the arc's place.
  EXPECT_NE(takenAtOnce.pixmap(QSize(64, 64)).toImage(), drawnAhead.pixmap(QSize(64, 64)).toImage());
}

// The start-up hands every area of the IPC calls to the component that serves it: the service's
// own calls see the operation service, and an operation for a device the library does not hold
// is not queued.
TEST_F(AppTest, StartUpWiresTheServedAreasToTheComponents) {
  ServiceAppDelegate app(options());
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  const ipc::ServiceAreas& areas = app.server()->areas();
  ASSERT_TRUE(areas.session && areas.service && areas.device && areas.operation && areas.update && areas.notification &&
              areas.support && areas.account && areas.consent);
  EXPECT_EQ(areas.service->getServiceStatus().updateStatus(), 0);
  auto op = startOperation(app, 21);
  EXPECT_TRUE(waitUntil([&] { return areas.service->getServiceStatus().updateStatus() == 1; }));
  EXPECT_FALSE(areas.device->getManagedDeviceWithID(21).has_value());
  EXPECT_FALSE(areas.operation->startBackupForDevice(21).has_value());
  // No device file operation gets a token for a unit the library does not hold.
  EXPECT_FALSE(areas.operation->startReadFile(QStringLiteral("a.fit"), 21).has_value());
  EXPECT_FALSE(areas.operation->startDeleteFile(QStringLiteral("a.fit"), 21).has_value());
  EXPECT_FALSE(areas.operation->startMassStorageRemountForDevice(21).has_value());
  EXPECT_FALSE(areas.operation->startRestoreForDevice(21, ImmutableBackup(), true).has_value());
  EXPECT_FALSE(areas.operation->startPrepareGarage(PrepareGarageRequest(21, {})).has_value());
  EXPECT_FALSE(areas.operation->startGarageUpdate(GarageItem(), 21).has_value());
  EXPECT_FALSE(areas.operation->startDeleteGarageItem(GarageItem(), 21).has_value());
  EXPECT_FALSE(areas.operation->startWriteHuntingFiles(WriteHuntingFilesRequest(21)).has_value());
  EXPECT_FALSE(areas.operation->startEnumerateHuntingAudio(EnumerateHuntingAudioRequest(21, {})).has_value());
  EXPECT_FALSE(areas.operation->startWriteHuntingAudio(WriteHuntingAudioRequest(21)).has_value());
  areas.service->cancelAllOperations();
  EXPECT_TRUE(waitUntil([&] { return op->cancels.load() == 1; }));
  app.shutdown();
}

// A card job (a bulk marine software or subscription update) runs beside the operation queues,
// and the service's end would cut its card short: while it runs, the service's status says that
// operations run, so that a quit asks first.
TEST_F(AppTest, ACardJobCountsAmongTheOperationsThatRun) {
  ServiceAppDelegate app(options());
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  const ipc::ServiceAreas& areas = app.server()->areas();
  EXPECT_EQ(areas.service->getServiceStatus().updateStatus(), 0);
  const OperationToken job(QStringLiteral("MarineBulkSoftwareUpdateOperation-1"),
                           kOperationTypeMarineBulkSoftwareUpdate);
  marine_progress::began(job);
  EXPECT_EQ(areas.service->getServiceStatus().updateStatus(), 1);
  marine_progress::ended(job);
  EXPECT_EQ(areas.service->getServiceStatus().updateStatus(), 0);
  app.shutdown();
}

// At shutdown every component lets the device manager go, so its detection ends with it.
TEST_F(AppTest, NothingHoldsTheDeviceManagerAfterShutdown) {
  ServiceAppDelegate app(options());
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  const std::weak_ptr<DeviceManager> manager = app.deviceManager();
  ASSERT_FALSE(manager.expired());
  app.shutdown();
  EXPECT_TRUE(manager.expired()) << manager.use_count() << " holders left";
}

namespace {

// The legacy registry's tree is kept in the service's preferences under "RegistryRoot" and reads
// back as written; the other preferences stay, and a tree of another shape is no tree.
TEST(LegacyRegistry, TreeRoundTripsThroughThePreferences) {
  platform::UserDefaults& defaults = platform::UserDefaults::forDomain(QStringLiteral("com.dodoze.test.registry"));
  defaults.setString(QStringLiteral("other"), QStringLiteral("kept"));
  defaults.setBool(true, QStringLiteral("AppTestReleaseBuild"));
  const win::RegistryBackend_t backend = registryBackendOver(defaults);
  EXPECT_FALSE(backend.load().has_value());

  auto inner = std::make_shared<win::RegDictionary_t>();
  (*inner)[u"Count"].value = int64_t(-42);
  (*inner)[u"Bytes"].value = std::vector<uint8_t>{0, 1, 255};
  win::RegDictionary_t tree;
  tree[u"Name"].value = glo::PlatformString(u"Fenix \u00e9");
  tree[u"Settings"].value = inner;
  backend.store(tree);

  const auto loaded = backend.load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(std::get<glo::PlatformString>(loaded->at(u"Name").value), u"Fenix \u00e9");
  const auto& settings = *std::get<std::shared_ptr<win::RegDictionary_t>>(loaded->at(u"Settings").value);
  EXPECT_EQ(std::get<int64_t>(settings.at(u"Count").value), -42);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(settings.at(u"Bytes").value), (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(defaults.stringForKey(QStringLiteral("kept")), QStringLiteral("other"));
  EXPECT_EQ(backend.readBool("AppTestReleaseBuild"), true);
  EXPECT_FALSE(backend.readBool("Missing").has_value());

  defaults.setString(QStringLiteral("not a tree"), QStringLiteral("RegistryRoot"));
  EXPECT_FALSE(backend.load().has_value());
}

}  // namespace

// ---- The firmware installation tied to the update pipeline: the simulator's firmware for a copy
// of the sample device is downloaded in the background into the firmware cache, a user install
// records it in the update store's completed.plist, and the next check no longer offers it. The
// background download factory makes nothing but firmware downloads.

namespace {

// The application with the simulator's fixtures: its firmware for the sample device.
class FirmwareWiringTest : public AppTest {
 protected:
  FirmwareWiringTest() : AppTest(sourceDir() + QStringLiteral("/tools/simulator/fixtures")) {}

  // The device's group after a finished check (a check the device's connection started already
  // takes the request in).
  static std::optional<UpdateGroup> checkedGroup(CheckUpdatesScheduler& scheduler, quint32 unitID) {
    scheduler.checkUpdatesForDevice(unitID);
    CheckUpdatesScheduler::DeviceUpdates updates;
    EXPECT_TRUE(waitUntil(
        [&] {
          updates = scheduler.updatesForDevice(unitID);
          return !updates.isChecking && (updates.group || updates.error);
        },
        60s));
    EXPECT_FALSE(updates.error) << updates.error.value_or(Error()).localizedDescription().toStdString();
    return updates.group;
  }
};

QByteArray md5Of(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

}  // namespace

TEST_F(FirmwareWiringTest, BackgroundDownloadThenInstallIsRecordedAndNotOfferedAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString volume = fwtest::sampleVolume(dir.path());
  ServiceAppDelegate app(options());
  ASSERT_TRUE(app.applicationWillFinishLaunching());
  app.applicationDidFinishLaunching();
  writeFile(mountTable, mountTableLine(volume));
  const quint32 unitID = fwtest::deviceOnVolume(volume)->unitID();
  XMLDevicePtr device;
  ASSERT_TRUE(waitUntil([&] { return (device = app.deviceManager()->actions().addDevice(unitID)) != nullptr; }, 20s));

  // The simulator offers one recommended firmware for the device.
  const auto offered = checkedGroup(*app.deviceUpdater(), unitID);
  ASSERT_TRUE(offered.has_value());
  ASSERT_EQ(offered->recommendedFirmware().size(), 1);
  const FirmwareUpdate firmware = offered->recommendedFirmware().cbegin().value();
  const FirmwareUpdateKey key = firmware.updateKey();

  // The service's background downloads fetch it into the firmware cache and record nothing.
  const auto& downloads = app.updateDownloadManager();
  ASSERT_TRUE(downloads->loadUpdates());
  downloads->resume();
  ASSERT_TRUE(waitUntil([&] { return downloads->isCompleted(AnyUpdateKey(key)); }, 60s));
  const auto cached = firmware_paths::downloadedFile(NonVol::firmwareCachePath(), firmware);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(QString::fromLatin1(md5Of(readFile(*cached))), firmware.MD5().toLower());
  EXPECT_TRUE(app.deviceUpdater()->store().completedRecords(unitID).isEmpty());

  // A user install through the operation service.
  const auto token = app.operationService()->queueSoftware(UpdateSoftwareRequest(unitID, firmware, false), device);
  ASSERT_TRUE(token.hasValue());
  const auto op = app.operationService()->getOperation(*token, unitID);
  ASSERT_NE(op, nullptr);
  ASSERT_TRUE(waitUntil(
      [&] { return op->progress().phase() == kPhaseSucceeded || op->progress().phase() == kPhaseFailed; }, 60s));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded);

  // completed.plist, read back by a fresh store, holds the install under the update's key. The
  // operation records it right after its last status went out.
  const QString plist = QDir(NonVol::appSupportPath()).filePath(QStringLiteral(".updates/completed.plist"));
  EXPECT_EQ(app.deviceUpdater()->store().completedPlistPath(), plist);
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(plist); }));
  AvailableUpdates reread(NonVol::appSupportPath());
  const auto records = reread.completedRecords(unitID);
  ASSERT_EQ(records.size(), 1);
  EXPECT_TRUE(records.contains(AnyUpdateKey(key)));

  // The next check finds the same firmware on the simulator, and the service no longer offers it.
  const auto after = checkedGroup(*app.deviceUpdater(), unitID);
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->recommendedFirmware().isEmpty());
  if (firmware.isPrimaryFirmware()) {
    EXPECT_TRUE(app.deviceUpdater()->hasUnappliedPrimaryFirmwareUpdate(unitID));
  }
  app.shutdown();
}

TEST(FirmwareBackgroundDownloads, AnswersNotAvailableForAllButFirmware) {
  FirmwareBackgroundDownloads factory(FirmwareServices::standard());
  const XMLDevicePtr device = fwtest::valueDevice(std::make_shared<MassStorageMountPoint>());
  MutableFirmwareUpdate firmware(FirmwareUpdateKey(fwtest::kPartNumber, QStringLiteral("300")));
  const AnyUpdateKey firmwareKey(firmware.updateKey());
  struct Case {
    const char* name;
    XMLDevicePtr device;
    AnyUpdateKey key;
    QVariant update;
    bool made;
  };
  const QList<Case> cases{
      {"firmware", device, firmwareKey, QVariant::fromValue(FirmwareUpdate(firmware)), true},
      {"map update", device, AnyUpdateKey(GenericUpdateKey(QStringLiteral("map-1"), kUpdateTypeDeviceMap)), QVariant(1),
       false},
      {"firmware key without its update", device, firmwareKey, QVariant(1), false},
      {"no device", nullptr, firmwareKey, QVariant::fromValue(FirmwareUpdate(firmware)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto made = factory.downloadForUpdate(c.device, c.key, c.update, &error);
    ASSERT_EQ(made != nullptr, c.made);
    if (c.made) {
      const auto download = std::dynamic_pointer_cast<SoftwareBackgroundDownload>(made);
      ASSERT_NE(download, nullptr);
      EXPECT_FALSE(download->operation()->userInitiated());
      EXPECT_EQ(download->operation()->update().updateKey(), firmware.updateKey());
    } else {
      EXPECT_EQ(error.domain(), QString::fromLatin1(kVastelErrorDomain));
      EXPECT_EQ(error.code(), kVastelFeatureNotAvailableError);
    }
  }
}
