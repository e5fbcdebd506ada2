// The configuration-file operations on real device forms: the sample Wi-Fi watch's volume
// (tools/devices/Forelan965) through the real mass-storage agent, and usbsim's MTP watch served
// in process through the real MTP agent, each with the Wi-Fi networks, the sign-in file and the
// watch-app configuration written and read back.

#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"
#include "MtpWatch.h"
#include "core/Zantrio/ZantrioAppInfo.h"
#include "core/util/ProvisioningCipher.h"
#include "service/pellamService/devices/DeviceFileLookups.h"
#include "service/pellamService/operations/store/ZantrioAppOperations.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "service/pellamService/operations/tests/support/WifiNetworks.h"
#include "service/pellamService/operations/wifi/OauthSettingsOperations.h"
#include "service/pellamService/operations/wifi/WifiSettingsOperations.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace {

using namespace devicefiles;

StoreApp storeApp(const QString& id, qint32 type, const QString& file) {
  return StoreApp(id, QStringLiteral("App"), type, false, file, 1, 100, false);
}

class ConfigurationFilesTest : public DeviceFilesTest {
 protected:
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone(30000);
    agent.reset();
    mtpWatch.reset();
    DeviceFilesTest::TearDown();
  }
  void runToSuccess(const std::shared_ptr<AbstractDeviceOperation>& op) {
    EXPECT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).localizedDescription().toStdString();
  }
  template <typename Response>
  std::optional<Response> runFor(const std::shared_ptr<AbstractDeviceOperation>& op) {
    runToSuccess(op);
    return responseAs<Response>(*op);
  }
  // The MTP watch described with the configuration data types of the sample Wi-Fi watch.
  XMLDevicePtr mtpDevice() {
    QDir(MtpDeviceUtilities::deviceCachePath(mtp_watch::kUnitId)).removeRecursively();
    mtpWatch = std::make_unique<mtp_watch::MtpWatch>(ostrel::test::sourceDir(), dir.path() + "/watch");
    agent = MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(mtpWatch->mountPoint(), nullptr);
    EXPECT_TRUE(agent);
    auto held = agent;
    services.agents = [held](const MountPointPtr&) -> DeviceAgentPtr { return held; };
    const auto files = [](const QString& folder, const QString& in, const QString& out) {
      return QList<DeviceDataType>{fileType(folder, in, QStringLiteral("bin"), 2),
                                   fileType(folder, out, QStringLiteral("bin"), 3)};
    };
    return valueDevice(
        mtpWatch->mountPoint(),
        {dataType(kWifiConfigType,
                  files(QStringLiteral("Dodoze/WiFi"), QStringLiteral("WifiIn"), QStringLiteral("WifiOut"))),
         dataType(kOauthDataType,
                  files(QStringLiteral("Dodoze/Kinexa"), QStringLiteral("OAuthIn"), QStringLiteral("OAuthOut"))),
         dataType(kZantrioAppsConfigurationDataType,
                  files(QStringLiteral("Dodoze/Apps"), QStringLiteral("AppsIn"), QStringLiteral("AppsOut"))),
         dataType(kZantrioWatchAppsType, {fileType(QStringLiteral("Dodoze/Apps"), {}, QStringLiteral("PRG"), 1)})},
        {}, mtp_watch::kUnitId);
  }
  QString onMtp(const QString& path) const { return mtpWatch->diskPath("internal/" + path); }

  std::unique_ptr<mtp_watch::MtpWatch> mtpWatch;
  std::shared_ptr<MtpDeviceAgent> agent;
};

}  // namespace

TEST_F(ConfigurationFilesTest, TheSampleWifiWatchListsItsNetworksAndAppsAndTakesNewOnes) {
  ostrel::test::LogCapture log;
  QString volume;
  services.agents = nullptr;  // the real mass-storage agent on the volume
  QFile::remove(zantrio_app_info::pathForDevice(sample_device::kWifiUnitId));
  const XMLDevicePtr device = sampleDevice(sample_device::kWifiFolderName, &volume);
  ASSERT_EQ(device->unitID(), sample_device::kWifiUnitId);
  // A watch that takes apps says how many and how much room they have: the apps page shows both.
  EXPECT_GT(device->maxInstallApps(), 0u);
  EXPECT_GT(device->appsDiskSpace(), 0u);

  auto wifi = runFor<ReadWifiSettingsResponse>(std::make_shared<ReadWifiSettingsOperation>(device, services));
  ASSERT_TRUE(wifi);
  ASSERT_EQ(wifi->storedAccessPoints().size(), 2);
  EXPECT_EQ(wifi->storedAccessPoints()[0].ssid(), QStringLiteral("Home Network"));
  EXPECT_EQ(wifi->scannedAccessPoints().size(), 3);
  EXPECT_TRUE(wifi->needsCredentials());

  WriteWifiSettingsRequest request(sample_device::kWifiUnitId);
  QList<AccessPoint> networks = wifi->storedAccessPoints();
  networks.append(network(QStringLiteral("Boat House"), QStringLiteral("sample-pass-1")));
  request.setAccessPoints(networks);
  runToSuccess(std::make_shared<WriteWifiSettingsOperation>(device, services, request));
  // The enciphered input file on the volume holds the new network.
  const QByteArray written = ostrel::test::readFile(volume + QStringLiteral("/Dodoze/WiFi/WifiIn.bin"));
  EXPECT_FALSE(written.contains("Boat House"));
  EXPECT_TRUE(utl::decipherProvisioningData(written, sample_device::kWifiUnitId).contains("Boat House"));
  wifi = runFor<ReadWifiSettingsResponse>(std::make_shared<ReadWifiSettingsOperation>(device, services));
  ASSERT_TRUE(wifi);
  ASSERT_EQ(wifi->storedAccessPoints().size(), 3);
  EXPECT_EQ(wifi->storedAccessPoints()[2].ssid(), QStringLiteral("Boat House"));

  auto apps = runFor<ReadAppSettingsResponse>(std::make_shared<ReadAppSettingsOperation>(device, services));
  ASSERT_TRUE(apps);
  EXPECT_EQ(apps->orderedAppIds(), (QStringList{sample_device::kWifiPreloadedAppId, sample_device::kWifiStoreFaceId,
                                                sample_device::kWifiStoreAppId}));
  EXPECT_EQ(apps->preloadedApps().value(0).appName(), QStringLiteral("Weather"));
  EXPECT_EQ(apps->storeApps().size(), 2);
  // The watch reports each store app with the size of its file.
  for (const StoreApp& app : apps->storeApps())
    EXPECT_EQ(
        app.size(),
        quint64(QFileInfo(volume + QStringLiteral("/Dodoze/Apps/") + app.fileName() + QStringLiteral(".PRG")).size()))
        << app.appName().toStdString();
  // Deleting the store app removes its file and leaves the other two in the configuration.
  const WriteAppSettingsRequest rest({apps->preloadedApps()[0], apps->storeApps()[0]}, sample_device::kWifiUnitId);
  runToSuccess(std::make_shared<DeleteZantrioAppOperation>(device, services, apps->storeApps()[1], rest));
  EXPECT_FALSE(QFile::exists(volume + QStringLiteral("/Dodoze/Apps/TIDES.PRG")));
  apps = runFor<ReadAppSettingsResponse>(std::make_shared<ReadAppSettingsOperation>(device, services));
  ASSERT_TRUE(apps);
  EXPECT_EQ(apps->orderedAppIds(), (QStringList{sample_device::kWifiPreloadedAppId, sample_device::kWifiStoreFaceId}));
  EXPECT_EQ(log.text().find("sample-pass-1"), std::string::npos);
}

TEST_F(ConfigurationFilesTest, TheOperationsWorkOnTheMtpWatch) {
  ostrel::test::LogCapture log;
  const XMLDevicePtr device = mtpDevice();
  QFile::remove(zantrio_app_info::pathForDevice(mtp_watch::kUnitId));
  // Wi-Fi: written, then read back while the watch has not taken the input file.
  WriteWifiSettingsRequest request(mtp_watch::kUnitId);
  request.setAccessPoints({network(QStringLiteral("Marina"), QStringLiteral("mtp-pass-2"))});
  runToSuccess(std::make_shared<WriteWifiSettingsOperation>(device, services, request));
  EXPECT_TRUE(QFile::exists(onMtp(QStringLiteral("Dodoze/WiFi/WifiIn.bin"))));
  const auto wifi = runFor<ReadWifiSettingsResponse>(std::make_shared<ReadWifiSettingsOperation>(device, services));
  ASSERT_TRUE(wifi);
  ASSERT_EQ(wifi->storedAccessPoints().size(), 1);
  EXPECT_EQ(wifi->storedAccessPoints()[0].ssid(), QStringLiteral("Marina"));
  // Sign-in: while the file is on the watch, no credentials are needed.
  runToSuccess(std::make_shared<WriteOauthSettingsOperation>(
      device, services,
      OAuthInfoWifi(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("u"))));
  const auto oauth = runFor<ReadOauthSettingsResponse>(std::make_shared<ReadOauthSettingsOperation>(device, services));
  ASSERT_TRUE(oauth);
  EXPECT_FALSE(oauth->needsCredentials());
  // Watch apps: the configuration written, read back through the app-info list, one app deleted.
  const QString id = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  const WriteAppSettingsRequest apps({storeApp(id, kZantrioAppTypeApplication, "TIDES")}, mtp_watch::kUnitId);
  runToSuccess(std::make_shared<WriteAppSettingsOperation>(device, services, apps));
  EXPECT_EQ(ostrel::test::readFile(onMtp(QStringLiteral("Dodoze/Apps/AppsIn.bin"))),
            zantrio_apps::inputFile({{apps.orderedApps()[0].toVariant(), false}}));
  const auto read = runFor<ReadAppSettingsResponse>(std::make_shared<ReadAppSettingsOperation>(device, services));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->orderedAppIds(), QStringList{id});
  EXPECT_GT(read->deviceFreeSpace(), 0u);
  Error error;
  ASSERT_TRUE(agent->transferFile(
      TransferObject::transferObjectWithData("app", QStringLiteral("Dodoze/Apps/TIDES.PRG"), kStorageLocationInternal),
      nullptr, &error));
  runToSuccess(std::make_shared<DeleteZantrioAppOperation>(device, services, storeApp(id, 2, "TIDES"),
                                                           WriteAppSettingsRequest({}, mtp_watch::kUnitId)));
  EXPECT_FALSE(QFile::exists(onMtp(QStringLiteral("Dodoze/Apps/TIDES.PRG"))));
  EXPECT_EQ(ostrel::test::readFile(onMtp(QStringLiteral("Dodoze/Apps/AppsIn.bin"))).toHex(), QByteArray("1a022a00"));
  for (const char* secret : {"mtp-pass-2", "OAuthInfoWifi"}) EXPECT_EQ(log.text().find(secret), std::string::npos);
}
