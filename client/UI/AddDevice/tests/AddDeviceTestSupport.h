#pragma once
// What the tests of the add-device flow share: found devices by kind, a fake service whose
// per-unit answers (full records, unmanaged and managed devices, adds) come from tables, the
// program's strings table and pages, and a main stack with its banner bar.

#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/marine/VesselRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace adddevicetest {

inline constexpr double kTimeScale = 0.01;

struct Traits {
  quint32 unit = 3000001;
  QString model = QStringLiteral("Forelan 245");
  QString name = QStringLiteral("Forelan 245");
  QString serial = QStringLiteral("5QA004711");
  qint32 segment = 5;  // outdoor
  qint32 mountType = 0;
  bool image = true;
  bool connected = true;
  bool kinexa = false;
  qint32 pairingStatus = 1;
  QStringList dataTypes{};
};

// A picture file for the devices' image paths (the same for all of them).
inline QString picturePath() {
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("device.png"));
  if (!QFile::exists(path)) {
    QPixmap picture(96, 96);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(36, 36, 36));
    p.drawRoundedRect(QRectF(28, 8, 40, 80), 10, 10);
    p.setBrush(QColor(5, 187, 239));
    p.drawRoundedRect(QRectF(34, 18, 28, 40), 4, 4);
    p.end();
    picture.save(path, "PNG");
  }
  return path;
}

inline ClientDevice device(const Traits& t) {
  ClientDevice::Fields f;
  f.unitID = t.unit;
  f.model = t.model;
  f.name = t.name;
  f.serialNumber = t.serial;
  f.imagePath = t.image ? picturePath() : QString();
  f.mountType = t.mountType;
  f.connected = t.connected;
  f.isSupportedByKinexa = t.kinexa;
  f.pairingStatus = t.pairingStatus;
  for (const QString& type : t.dataTypes) f.nameToDataTypes.insert(type, DataTypeContainer(type));
  f.capabilities = Capabilities(t.segment, false, t.mountType);
  return ClientDevice(f);
}

inline ClientDeviceInfo info(const Traits& t) {
  const ClientDevice d = device(t);
  return ClientDeviceInfo::fromDeviceInfo(d, d.mountType(), d.connected());
}

// A marine device registration as the service reads it from the marine service's status word.
inline MarineDevice marineDevice(quint64 status, quint32 unit) {
  const QHash<quint64, QString> words{{DeviceRegistrationStatusAlreadyRegistered, "FAILED_ALREADY_REGISTERED"},
                                      {DeviceRegistrationStatusSuccess, "SUCCESS"},
                                      {DeviceRegistrationStatusSuccessNoContentAdded, "SUCCESS_NO_CONTENT_ADDED"}};
  return MarineDevice(words.contains(status) ? std::optional<QString>(words.value(status)) : QStringLiteral("NOPE"),
                      unit);
}

inline quint32 unitOf(const FakeIpcClient::Call& call) {
  Decoder d(call.arguments);
  return d.decodeUInt32();
}

// The service's per-unit answers.
class ScriptedDevices {
 public:
  explicit ScriptedDevices(FakeIpcClient& fake) : mFake(fake) {
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (onCall) onCall(call);
      if (call.selector == "getFullDevice:") {
        const quint32 unit = unitOf(call);
        mFake.replyOptional("getFullDevice:",
                            full.contains(unit) ? std::optional<ClientDevice>(full.value(unit)) : std::nullopt);
      } else if (call.selector == "getUnmanagedDeviceWithID:") {
        const quint32 unit = unitOf(call);
        mFake.replyOptional("getUnmanagedDeviceWithID:", unmanaged.contains(unit)
                                                             ? std::optional<ClientDeviceInfo>(unmanaged.value(unit))
                                                             : std::nullopt);
      } else if (call.selector == "getManagedDeviceWithID:") {
        const quint32 unit = unitOf(call);
        mFake.replyOptional("getManagedDeviceWithID:",
                            managed.contains(unit) ? std::optional<ClientDevice>(managed.value(unit)) : std::nullopt);
      } else if (call.selector == "addDevice:") {
        const quint32 unit = unitOf(call);
        const bool accept = addAnswers.isEmpty() ? true : addAnswers.takeFirst();
        if (accept && full.contains(unit)) managed.insert(unit, full.value(unit));
        mFake.replyOptional(
            "addDevice:", accept && full.contains(unit) ? std::optional<ClientDevice>(full.value(unit)) : std::nullopt);
      }
    });
  }
  ~ScriptedDevices() { mFake.setOnCall({}); }

  // A found device: its full record, connected and not yet managed.
  void found(const ClientDevice& device) {
    full.insert(device.unitID(), device);
    unmanaged.insert(device.unitID(), ClientDeviceInfo::fromDeviceInfo(device, device.mountType(), true));
  }

  QHash<quint32, ClientDevice> full;
  QHash<quint32, ClientDeviceInfo> unmanaged;
  QHash<quint32, ClientDevice> managed;
  // The answers to the next adds (true: added); beyond them every add succeeds.
  QList<bool> addAnswers;
  std::function<void(const FakeIpcClient::Call&)> onCall;

 private:
  FakeIpcClient& mFake;
};

// The notifications of one name posted while it lives.
class PostedNotifications {
 public:
  explicit PostedNotifications(const char* name)
      : mObserver(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(name), [this](const platform::Notification& n) { posted << n; })) {}
  QList<platform::Notification> posted;

 private:
  platform::NotificationObserver mObserver;
};

// An empty mount table file, the same for every test of the process.
inline QString emptyMountTable() {
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("mountinfo"));
  if (!QFile::exists(path)) {
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly);
  }
  return path;
}

class Fixture : public ::testing::Test {
 protected:
  Fixture() {
    client_settings::registerDefaultSettings();
    // The chart-card search reads an empty mount table of the tests' own, not the computer's.
    platform::UserDefaults::standard().setString(emptyMountTable(), QStringLiteral("device_mount_table_path"));
    registerAddDevicePages();
    fake.setListening(true);
    fake.setupConnection();
    ServiceClient::setShared(&fake);
    OAuthUtil::sharedInstance().setKeychain(keychain);
    ConnectDeviceWindowController::setModalOverride({});
    stack.view()->resize(900, 600);
  }
  ~Fixture() override {
    if (mWindow) {
      banners.view()->setParent(nullptr);
      stack.view()->setParent(nullptr);
    }
    stack.setViewControllers({});
    ostrel::test::runQueuedWork();
    PendingItem::sharedInstance().reset();
    ActiveItem::sharedInstance().reset();
    ServiceClient::setShared(nullptr);
  }
  void settle() { ostrel::test::runQueuedWork(); }
  void fire(const std::function<void(IPCClientListener&)>& callback) { fake.fire(callback); }
  void antStick(qint32 status) {
    Coder coder;
    coder.encodeInt(status);
    fake.setReply("antHostStatus", coder.data());
  }
  QString topPage() const { return PageStackController::pageName(stack.topViewController()); }
  // Pushes a page and lets its appearance run.
  void show(QWidget* page) {
    stack.pushViewController(page, false);
    settle();
  }
  // The main window's frame: banner bar above the stack, for snapshots.
  QWidget* window() {
    if (!mWindow) {
      mWindow = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(mWindow.get());
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      layout->addWidget(banners.view());
      layout->addWidget(stack.view(), 1);
      mWindow->resize(900, 640);
    }
    return mWindow.get();
  }
  // The banner shown now: its text and look (-1 without one).
  QString bannerText() const {
    const PageNotificationPtr shown = banners.currentNotification();
    return shown ? shown->displayText() : QString();
  }
  int bannerLook() const {
    const PageNotificationPtr shown = banners.currentNotification();
    return shown ? shown->displayType() : -1;
  }
  QString snapshot(const QString& name) {
    stack.finishAnimation();
    settle();
    return ostrel::uitest::saveSnapshot(window(), name);
  }

  ostrel::uitest::UiTestEnvironment env{kTimeScale};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ScriptedDevices devices{fake};
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController stack{QRect(0, 0, 900, 600)};

 private:
  std::unique_ptr<QWidget> mWindow;
};

}  // namespace adddevicetest
