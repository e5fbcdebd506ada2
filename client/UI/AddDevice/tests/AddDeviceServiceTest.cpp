// The add-device wizard with the real service over the real IPC connection and the web-service
// simulator: a new device whose description asks for its nickname alone is added with its name
// and managed; a device that replaces an older one of its model takes over the older one's
// backups and gets the newest restored onto it, while the older one goes with its backups, or,
// when a backup cannot be moved, stays with the backups that did not move.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A Forelan 245 other than the sample: the same model, a unit id of its own.
constexpr quint32 kNewForelan = 3912345680u;

class AddDeviceWithService : public ::testing::Test {
 protected:
  AddDeviceWithService() {
    // The cases of the program share its home: each starts with no device the service knows of,
    // no volume plugged in and none of the service's settings, whatever the case before it left.
    emptyFolder(NonVol::deviceCachePath());
    emptyFolder(QDir::home().filePath(QStringLiteral("volumes")));
    writeFile(table, {});
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    simulator.writeOverrides(NonVol::overridesPath());
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(table, kMountTablePathDefaultsKey);
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    registerAddDevicePages();
  }
  ~AddDeviceWithService() override {
    stack.setViewControllers({});
    ostrel::test::runQueuedWork();
    PendingItem::sharedInstance().reset();
    ActiveItem::sharedInstance().reset();
    ServiceClient::setShared(nullptr);
    service.stop();
  }

  // A device folder with that description, plugged in.
  QString plug(const QString& name, const QByteArray& description) {
    const QString volume = QDir::home().filePath(QStringLiteral("volumes/") + name);
    writeFile(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"), description);
    writeFile(volume + QStringLiteral("/Dodoze/Device.fit"), sample_device::deviceFit());
    QByteArray lines = readFile(table);
    lines += mountTableLine(volume);
    writeFile(table, lines);
    return volume;
  }

  bool start() {
    if (!service.launch() || !waitUntil([&] { return ipc.setupConnection(); }, 20s)) return false;
    ServiceClient::setShared(&client);
    return connectToService(ipc, 20s);
  }

  // The found device once the service has its details (the picture and the server's segment).
  std::optional<ClientDeviceInfo> found(quint32 unit, qint32 segment) {
    std::optional<ClientDeviceInfo> info;
    waitUntil(
        [&] {
          for (const ClientDeviceInfo& d : ipc.service()->getNewDevices()) {
            if (d.unitID() != unit || d.imagePath().isEmpty()) continue;
            if (!d.capabilities() || d.capabilities()->marketSegment() != segment) continue;
            info = d;
          }
          return info.has_value();
        },
        30s);
    return info;
  }

  AddDeviceWizardViewController* wizard(const ClientDeviceInfo& device) {
    stack.setRootViewController(new QWidget, false);
    auto* w = new AddDeviceWizardViewController(stack, device, client, banners, OAuthUtil::sharedInstance(),
                                                PendingItem::sharedInstance());
    stack.pushViewController(w, false);
    waitUntil([&] { return w->device().has_value(); }, 10s);
    return w;
  }
  QString shownStep(AddDeviceWizardViewController* w) const {
    return w->wizardNavigationController()
               ? PageStackController::pageName(w->wizardNavigationController()->topViewController())
               : QString();
  }
  bool waitForNavigation() {
    return waitUntil([&] { return !navigations.isEmpty(); }, 20s);
  }
  // A dated backup of the device holding one file.
  static void backup(quint32 unit, const QString& date, const QString& file) {
    writeFile(NonVol::deviceBackupPath(unit) + QLatin1Char('/') + date + QStringLiteral("/Dodoze/Courses/") + file,
              file.toUtf8());
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  Simulator simulator{sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  const QString table = QDir::home().filePath(QStringLiteral("mounts"));
  ServiceProcess service;
  IPCClient ipc{IPCClient::Options{}};
  IpcServiceClient client{ipc};
  NavigationController stack{QRect(0, 0, 900, 600)};
  ostrel::uitest::ProgramBannerBar banners;
  QList<QVariantMap> navigations;
  platform::NotificationObserver observer = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kNavigateToDeviceNotification),
      [this](const platform::Notification& n) { navigations << n.object.toMap(); });
};

TEST_F(AddDeviceWithService, ANewDeviceAskingForItsNicknameAloneIsAddedAndManaged) {
  plug(sample_device::kSecondFolderName, sample_device::secondDescriptionXml());
  ASSERT_TRUE(start());
  const auto device = found(sample_device::kSecondUnitId, kMarketSegmentKidSmartwatch);
  ASSERT_TRUE(device) << "the service announced the second sample device with its details";
  AddDeviceWizardViewController* w = wizard(*device);
  ASSERT_TRUE(w->device().has_value());
  EXPECT_EQ(w->stepKeys(), QStringList{"Add_Nickname"});
  ASSERT_EQ(shownStep(w), "NicknameViewController");
  auto* nickname = qobject_cast<NicknameViewController*>(w->wizardNavigationController()->topViewController());
  ASSERT_NE(nickname, nullptr);
  nickname->nicknameEntryWidget()->nameField()->setText(QStringLiteral("Junior Runner"));
  nickname->nextButton()->click();
  ASSERT_TRUE(waitForNavigation());
  EXPECT_EQ(navigations.first().value(QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey)).toUInt(),
            sample_device::kSecondUnitId);
  const std::optional<ClientDevice> managed = ipc.service()->getManagedDeviceWithID(sample_device::kSecondUnitId);
  ASSERT_TRUE(managed);
  EXPECT_EQ(managed->name(), "Junior Runner");
  EXPECT_EQ(managed->model(), sample_device::kSecondModel);
}

class ReplacementWithService : public AddDeviceWithService {
 protected:
  // The sample device added (the older one), with two backups; a second Forelan 245 plugged in.
  void SetUp() override {
    plug(sample_device::kFolderName, sample_device::descriptionXml());
    newVolume = plug(QStringLiteral("NEWFORELAN"), sample_device::paddedDescriptionXml(0, kNewForelan));
    backup(sample_device::kUnitId, QStringLiteral("2024-01-02_10.00.00"), QStringLiteral("older.fit"));
    backup(sample_device::kUnitId, QStringLiteral("2024-03-04_11.00.00"), QStringLiteral("newest.fit"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const ClientDeviceInfo& d : ipc.service()->getNewDevices())
            if (d.unitID() == sample_device::kUnitId) return true;
          return false;
        },
        20s));
    ASSERT_TRUE(ipc.service()->addDevice(sample_device::kUnitId).has_value());
    ASSERT_TRUE(ipc.service()->setFriendlyName(QStringLiteral("Old Forelan"), sample_device::kUnitId));
    ASSERT_EQ(ipc.service()->backupsForDevice(sample_device::kUnitId).size(), 2);
  }

  // The wizard for the new device, through its steps to the end, replacing the older one.
  void replaceTheOlderDevice() {
    const auto device = found(kNewForelan, kMarketSegmentFitness);
    ASSERT_TRUE(device);
    AddDeviceWizardViewController* w = wizard(*device);
    ASSERT_TRUE(w->device().has_value());
    ASSERT_TRUE(w->stepKeys().contains(QStringLiteral("Add_Nickname")));
    while (shownStep(w) != QLatin1String("ReplacementDeviceViewController")) {
      ASSERT_FALSE(w->isFinalStep()) << "no replacement step";
      w->navigateToNextStep();
    }
    auto* replacement =
        qobject_cast<ReplacementDeviceViewController*>(w->wizardNavigationController()->topViewController());
    ASSERT_NE(replacement, nullptr);
    replacement->yesClicked();
    EXPECT_EQ(w->deviceData().friendlyName(), "Old Forelan");
    while (!w->isFinalStep()) w->navigateToNextStep();
    w->navigateToNextStep();
    ASSERT_TRUE(waitForNavigation());
  }

  QString newVolume;
};

TEST_F(ReplacementWithService, TheNewDeviceTakesTheBackupsAndTheNewestComesBackOntoIt) {
  replaceTheOlderDevice();
  const QList<ImmutableBackup> moved = ipc.service()->backupsForDevice(kNewForelan);
  ASSERT_EQ(moved.size(), 2);
  EXPECT_FALSE(ipc.service()->getManagedDeviceWithID(sample_device::kUnitId)) << "the older device is gone";
  EXPECT_FALSE(QDir(NonVol::deviceBackupPath(sample_device::kUnitId)).exists());
  EXPECT_EQ(ipc.service()->getManagedDeviceWithID(kNewForelan)->name(), "Old Forelan");
  // The newest backup, restored without merging.
  EXPECT_TRUE(waitUntil([&] { return QFile::exists(newVolume + QStringLiteral("/Dodoze/Courses/newest.fit")); }, 30s));
  EXPECT_FALSE(QFile::exists(newVolume + QStringLiteral("/Dodoze/Courses/older.fit")));
}

TEST_F(ReplacementWithService, ABackupThatCannotMoveKeepsTheOlderDevice) {
  // The new device holds a backup of the same date already: the older one's cannot take its place.
  backup(kNewForelan, QStringLiteral("2024-01-02_10.00.00"), QStringLiteral("its-own.fit"));
  replaceTheOlderDevice();
  const std::optional<ClientDevice> old = ipc.service()->getManagedDeviceWithID(sample_device::kUnitId);
  ASSERT_TRUE(old) << "kept, with the backup that did not move";
  const QList<ImmutableBackup> kept = ipc.service()->backupsForDevice(sample_device::kUnitId);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept.first().files().contains(QStringLiteral("Dodoze/Courses/older.fit")));
  EXPECT_EQ(ipc.service()->backupsForDevice(kNewForelan).size(), 2);
  EXPECT_TRUE(waitUntil([&] { return QFile::exists(newVolume + QStringLiteral("/Dodoze/Courses/newest.fit")); }, 30s));
}

}  // namespace
