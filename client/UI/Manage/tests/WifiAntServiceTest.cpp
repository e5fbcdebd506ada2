// The Wi-Fi pod and set-up sheet over ANT with the real service over the real IPC connection and
// the simulated ANT stick (tools/antsim) with its watch in range, paired and added as the user's
// device search would: a password the watch's verification turns down shows on the sheet, and
// giving up writes the watch's previous list back; a Wi-Fi scale found over ANT reads its
// networks from the pod's scale search.

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/IPCClient.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Manage/WifiSetupWindowController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>
#include <wifiSetup.pb.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The watch of the simulated stick (tools/devices/ForelanAnt): its description offers Wi-Fi and
// the verification of written networks.
constexpr quint32 kAntWatch = sample_device::kAntUnitId;

QStringList ssids(const QList<AccessPointModelPtr>& rows) {
  QStringList out;
  for (const AccessPointModelPtr& row : rows) out << row->ssid();
  return out;
}

fitness::StoredAccessPoint* stored(fitness::WifiSetupDevice& file, const char* ssid,
                                   fitness::StatusType status = fitness::Unknown) {
  fitness::StoredAccessPoint* ap = file.add_stored_aps();
  ap->set_ssid(ssid);
  ap->set_security_type(fitness::WPA2);
  ap->set_password_len(0);
  ap->set_password_is_hex(false);
  if (status != fitness::Unknown) ap->set_status_type(status);
  return ap;
}

QByteArray enciphered(const fitness::WifiSetupDevice& file) {
  return utl::encipherProvisioningData(QByteArray::fromStdString(file.SerializeAsString()), kAntWatch);
}

// What the watch answers a read with: one stored network, and two it sees.
QByteArray watchOutput() {
  fitness::WifiSetupDevice file;
  stored(file, "Home Network");
  for (const auto& [ssid, mac] : {std::pair{"Home Network", "02a1b2c3d4e5"}, std::pair{"Office 5G", "02a1b2c3d4e6"}}) {
    fitness::ScannedAccessPoint* ap = file.add_scanned_aps();
    ap->set_ssid(ssid);
    ap->set_mac_address(QByteArray::fromHex(mac).toStdString());
    ap->set_security_type(fitness::WPA2);
    ap->set_signal_strength(-60);
  }
  file.mutable_limits()->set_max_access_points(7);
  file.mutable_limits()->set_max_favorites(3);
  file.set_needs_credentials(false);
  return enciphered(file);
}

// What its verification answers: the stored network connects, the new one's password is wrong.
QByteArray watchVerification() {
  fitness::WifiSetupDevice file;
  stored(file, "Home Network", fitness::ConnectionSuccess);
  stored(file, "Office 5G", fitness::InvalidCredentials);
  return enciphered(file);
}

// The networks of an input file the watch was given.
QStringList writtenNetworks(const QString& path) {
  const QByteArray plain = utl::decipherProvisioningData(readFile(path), kAntWatch);
  fitness::WifiSetupAgent file;
  if (plain.isEmpty() || !file.ParseFromArray(plain.constData(), int(plain.size()))) return {};
  QStringList names;
  for (const auto& ap : file.stored_aps()) names << QString::fromStdString(ap.ssid());
  return names;
}

class WifiOverAnt : public ::testing::Test {
 protected:
  // The simulator (its copy of the fixtures edited by `editFixtures`), antsim with the watch and
  // its Wi-Fi answers, the service on that stick, and the watch added.
  // `answers`, when given, is a folder whose Wi-Fi answers the watch gives instead of the test's own.
  void start(const std::function<void(const QString& fixtures)>& editFixtures = {}, const QString& answers = {}) {
    const QString home = QDir::homePath();
    emptyFolder(NonVol::deviceCachePath());
    platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
    const QString fixtures = home + QStringLiteral("/wifi-ant-fixtures");
    QDir(fixtures).removeRecursively();
    ASSERT_TRUE(copyFolder(sourceDir() + QStringLiteral("/tools/simulator/fixtures"), fixtures));
    if (editFixtures) editFixtures(fixtures);
    simulator = std::make_unique<Simulator>(fixtures);
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());

    wifiFolder = home + QStringLiteral("/wifi-ant");
    QDir(wifiFolder).removeRecursively();
    if (answers.isEmpty()) {
      writeFile(wifiFolder + QStringLiteral("/WifiOut.bin"), watchOutput());
      writeFile(wifiFolder + QStringLiteral("/WifiVerified.bin"), watchVerification());
    } else {
      ASSERT_TRUE(copyFolder(answers, wifiFolder));
    }
    const QString socket = home + QStringLiteral("/wifi-antsim.sock");
    antsim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    antsim.start(programPath(QStringLiteral("antsim")),
                 {QStringLiteral("--socket"), socket, QStringLiteral("--device"),
                  sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kAntFolderName,
                  QStringLiteral("--wifi"), wifiFolder});
    ASSERT_TRUE(antsim.waitForStarted());
    ASSERT_TRUE(antsim.waitForReadyRead(10000));

    auto& serviceDefaults = platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId);
    serviceDefaults.setString(socket, QStringLiteral("ant_simulated_stick_socket"));
    // No volumes: the watch on the stick is the one device.
    writeFile(home + QStringLiteral("/wifi-ant-mounts"), {});
    serviceDefaults.setString(home + QStringLiteral("/wifi-ant-mounts"), kMountTablePathDefaultsKey);
    ASSERT_TRUE(service.launch());
    ASSERT_TRUE(waitUntil([&] { return ipc.setupConnection(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return ipc.service()->antHostStatus() == 2; }, 30s));
    ipc.service()->findNewAntDevice({});
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const ClientDeviceInfo& info : ipc.service()->getNewDevices())
            if (info.unitID() == kAntWatch) return true;
          return false;
        },
        60s));
    ipc.service()->authenticateDevice(kAntWatch);
    ASSERT_TRUE(waitUntil([&] { return ipc.service()->addDevice(kAntWatch).has_value(); }, 60s));
    std::optional<ClientDevice> device;
    ASSERT_TRUE(waitUntil(
        [&] {
          device = ipc.service()->getManagedDeviceWithID(kAntWatch);
          // Its market segment comes with the maker's device information.
          return device && device->connected() && device->isWifiDevice() && device->capabilities().has_value();
        },
        60s));
    ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(*device));
    // The watch is signed in to the fitness service.
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    OAuthUtil::sharedInstance().storeInfo(
        OAuthInfo(QStringLiteral("device-token"), QStringLiteral("device-secret"), QStringLiteral("rita")), kAntWatch,
        nullptr);
    ConnectDeviceWindowController::setModalOverride(
        [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    ActiveItem::sharedInstance().reset();
    OAuthUtil::sharedInstance().setKeychain(nullptr);
    EXPECT_TRUE(service.stop());
    if (antsim.state() != QProcess::NotRunning) {
      antsim.write("quit\n");
      antsim.closeWriteChannel();
      if (!antsim.waitForFinished(10000)) antsim.kill();
    }
  }
  std::unique_ptr<WiFiPodViewController> pod() {
    const OAuthInfoWifi credentials(QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"),
                                    QStringLiteral("sec"));
    return std::make_unique<WiFiPodViewController>(nullptr, client, OAuthUtil::sharedInstance(), &banners, std::nullopt,
                                                   credentials, false, ActiveItem::sharedInstance(),
                                                   PendingItem::sharedInstance());
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  std::unique_ptr<Simulator> simulator;
  QProcess antsim;
  ServiceProcess service;
  IPCClient ipc{IPCClient::Options{}};
  IpcServiceClient client{ipc};
  ostrel::uitest::ProgramBannerBar banners;
  QString wifiFolder;
};

TEST_F(WifiOverAnt, AWrongPasswordShowsOnTheSheetAndGivingUpWritesTheWatchsListBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto p = pod();
  ASSERT_TRUE(waitUntil([&] { return p->state() == WiFiPodViewController::State::List; }, 60s));
  EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home Network"});

  p->addOrCreatePressed();
  WifiSetupWindowController* sheet = p->setupWindow();
  ASSERT_TRUE(sheet);
  const qsizetype office = ssids(sheet->accessPoints()).indexOf(QStringLiteral("Office 5G"));
  ASSERT_GE(office, 0) << ssids(sheet->accessPoints()).join(',').toStdString();
  sheet->add(sheet->accessPoints().at(office));
  sheet->passwordInput()->setText(QStringLiteral("not-the-password"));
  emit sheet->passwordInput()->textEdited(QStringLiteral("not-the-password"));
  sheet->passwordDone();
  const QString input = wifiFolder + QStringLiteral("/WifiIn.bin");
  // Written with the new network last and verified by the watch, which turns the password down.
  ASSERT_TRUE(waitUntil([&] { return p->setupWindow() && sheet->hasFailedVerification(); }, 60s));
  EXPECT_EQ(writtenNetworks(input), (QStringList{"Home Network", "Office 5G"}));
  EXPECT_TRUE(sheet->passwordError()->isVisibleTo(sheet));
  EXPECT_EQ(sheet->passwordError()->errorText(), localizedString(QStringLiteral("IncorrectPassword")));
  sheet->resize(520, 420);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(sheet, QStringLiteral("wifi-sheet-wrong-password-over-ant")).isEmpty());

  // Giving up puts the watch's previous list back.
  sheet->passwordCancel();
  ASSERT_TRUE(waitUntil([&] { return writtenNetworks(input) == QStringList{"Home Network"}; }, 60s));
  ASSERT_TRUE(waitUntil([&] { return !p->runningOperationToken(); }, 60s));
  EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home Network"});
}

// The demo's ANT watch answers from the committed folder its antsim is given: its Wi-Fi pod lists
// the networks the watch keeps, and the networks it sees are offered.
TEST_F(WifiOverAnt, TheDemoWatchsCommittedAnswersListItsNetworks) {
  ASSERT_NO_FATAL_FAILURE(
      start({}, sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kAntWifiFolderName));
  auto p = pod();
  ASSERT_TRUE(waitUntil([&] { return p->state() == WiFiPodViewController::State::List; }, 60s));
  QStringList saved = ssids(p->savedAccessPoints());
  saved.sort();
  EXPECT_EQ(saved, (QStringList{"Cafe Guest", "Home Network"}));
  p->addOrCreatePressed();
  WifiSetupWindowController* sheet = p->setupWindow();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(ssids(sheet->accessPoints()).contains(QStringLiteral("Office 5G")))
      << ssids(sheet->accessPoints()).join(',').toStdString();
}

TEST_F(WifiOverAnt, AScaleReadsItsNetworksFromTheScaleSearch) {
  // The same watch, which the maker's device information names a Wi-Fi scale.
  ASSERT_NO_FATAL_FAILURE(start([](const QString& fixtures) {
    const QString info = fixtures + QStringLiteral("/web/device-info/3900123456.json");
    QByteArray json = readFile(info);
    json.replace("\"Fitness\"", "\"WiFiScale\"");
    writeFile(info, json);
  }));
  ASSERT_TRUE(ActiveItem::sharedInstance().device()->capabilities());
  ASSERT_TRUE(ActiveItem::sharedInstance().device()->capabilities()->isWifiScale());
  auto p = pod();
  EXPECT_EQ(p->state(), WiFiPodViewController::State::ScaleSearch);
  ASSERT_TRUE(waitUntil([&] { return p->state() == WiFiPodViewController::State::List; }, 60s));
  EXPECT_EQ(ssids(p->savedAccessPoints()), QStringList{"Home Network"});
  p->resize(800, 300);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p.get(), QStringLiteral("wifi-pod-scale-over-ant")).isEmpty());
}

}  // namespace
