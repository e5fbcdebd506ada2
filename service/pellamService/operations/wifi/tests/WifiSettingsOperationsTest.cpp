// The Wi-Fi networks of a device on a volume: what the write puts into the input file (each
// network's fields, the credentials, the server environment), the read of the two files (also
// right after a write, before the device took the input file), the files that fail, the device
// without the data type, and the verification the device cannot give; no password or credential
// reaches the log.

#include "SimWifiSetup.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/OstrelConstants.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/DeviceFileLookups.h"
#include "service/pellamService/operations/tests/support/AntWatch.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "service/pellamService/operations/tests/support/WifiNetworks.h"
#include "service/pellamService/operations/wifi/WifiSettingsOperations.h"
#include "tests/support/HostileProvisioningFiles.h"
#include "tests/support/LogCapture.h"
#include "tools/devices/SampleDevice.h"
#include "wifiSetup.pb.h"

using namespace devicefiles;

namespace {

const QString kIn = QStringLiteral("Dodoze/Wifi/WifiIn.bin");
const QString kOut = QStringLiteral("Dodoze/Wifi/WifiOut.bin");

class WifiSettingsTest : public DeviceFilesTest {
 protected:
  void TearDown() override {
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
        .removeObjectForKey(ServerUtil::kGeolocationCountryCodeKey);
    DeviceFilesTest::TearDown();
  }
  XMLDevicePtr wifiDevice() {
    return folderDevice(
        {dataType(kWifiConfigType,
                  {fileType(QStringLiteral("Dodoze/Wifi"), QStringLiteral("WifiIn"), QStringLiteral("bin"), 2),
                   fileType(QStringLiteral("Dodoze/Wifi"), QStringLiteral("WifiOut"), QStringLiteral("bin"), 3)})});
  }
  fitness::WifiSetupAgent writtenInput() {
    const QByteArray plain = utl::decipherProvisioningData(facade->contents(kIn), kUnitID);
    fitness::WifiSetupAgent message;
    EXPECT_TRUE(message.ParseFromArray(plain.constData(), int(plain.size())));
    return message;
  }
  // The device's answer file: one stored and one seen network, `needs` credentials, no limits.
  void deviceAnswer(bool needs) { facade->put(kOut, answerFile(needs, kUnitID)); }
  static QByteArray answerFile(bool needs, quint32 unit) {
    fitness::WifiSetupDevice message;
    fitness::StoredAccessPoint& stored = *message.add_stored_aps();
    stored.set_ssid("On the device");
    stored.set_security_type(fitness::WPA);
    stored.set_password_len(0);
    stored.set_password_is_hex(false);
    fitness::ScannedAccessPoint& seen = *message.add_scanned_aps();
    seen.set_ssid("Cafe");
    seen.set_security_type(fitness::OPEN);
    seen.set_mac_address("\x01\x02\x03\x04\x05\x06", 6);
    message.set_needs_credentials(needs);
    return utl::encipherProvisioningData(QByteArray::fromStdString(message.SerializeAsString()), unit);
  }
  WriteWifiSettingsRequest request(const QList<AccessPoint>& points, std::optional<OAuthInfoWifi> oauth = {}) {
    WriteWifiSettingsRequest out(kUnitID);
    out.setAccessPoints(points);
    out.setOAuthInfo(oauth);
    return out;
  }
  std::shared_ptr<WriteWifiSettingsOperation> writer(const WriteWifiSettingsRequest& r) {
    return std::make_shared<WriteWifiSettingsOperation>(wifiDevice(), services, r);
  }
  std::optional<ReadWifiSettingsResponse> read() {
    const auto op = std::make_shared<ReadWifiSettingsOperation>(wifiDevice(), services);
    const auto heard = watch(op);
    EXPECT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
    EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseSucceeded}));
    return responseAs<ReadWifiSettingsResponse>(*op);
  }
};

const OAuthInfoWifi kCredentials(QStringLiteral("ck"), QStringLiteral("cs-secret"), QStringLiteral("tok-secret"),
                                 QStringLiteral("ts-secret"));

}  // namespace

TEST_F(WifiSettingsTest, TheWriteMapsEachNetworkAndTheCredentials) {
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setString(QStringLiteral("CN"), ServerUtil::kGeolocationCountryCodeKey);
  AccessPoint home = network(QStringLiteral("Home"), QStringLiteral("abc-secret"));
  home.setFavorite(true);
  home.setLastConnected(QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC));
  home.setMacAddress(QByteArray("\xA0\xB1\xC2\xD3\xE4\xF5", 6));
  const AccessPoint open = network(QStringLiteral("Open"), QString(), kWifiSecurityOpen);
  const AccessPoint wide = network(QStringLiteral("Straße"), QStringLiteral("čaj-secret"));
  ostrel::test::LogCapture log;
  const auto op = writer(request({home, open, wide}, kCredentials));
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));

  const fitness::WifiSetupAgent file = writtenInput();
  ASSERT_EQ(file.stored_aps_size(), 3);
  const fitness::StoredAccessPoint& first = file.stored_aps(0);
  EXPECT_EQ(first.ssid(), "Home");
  EXPECT_EQ(first.security_type(), fitness::WPA2);
  EXPECT_TRUE(first.favorite());
  EXPECT_EQ(first.timestamp(), 86400u);
  EXPECT_EQ(first.password(), "abc-secret");
  EXPECT_EQ(first.password_len(), 10);
  EXPECT_FALSE(first.password_is_hex());
  EXPECT_EQ(first.mac_address(), std::string("\xA0\xB1\xC2\xD3\xE4\xF5", 6));
  EXPECT_FALSE(first.has_status_type());
  const fitness::StoredAccessPoint& second = file.stored_aps(1);
  EXPECT_FALSE(second.has_password());
  EXPECT_EQ(second.password_len(), 0);
  EXPECT_FALSE(second.has_timestamp());
  EXPECT_FALSE(second.has_mac_address());
  EXPECT_EQ(file.stored_aps(2).ssid(), "Straße");
  EXPECT_EQ(file.stored_aps(2).password_len(), 11);  // UTF-8 bytes
  ASSERT_TRUE(file.has_credentials());
  EXPECT_EQ(file.credentials().oauth_token(), "tok-secret");
  EXPECT_FALSE(file.has_limits());
  EXPECT_EQ(file.ravik_location(), fitness::CHINA);
  for (const char* secret : {"abc-secret", "secret"})
    EXPECT_EQ(log.text().find(secret), std::string::npos) << secret << "\n" << log.text();
}

TEST_F(WifiSettingsTest, AnEmptyWriteStillLeavesTheEnvironmentAndIsNeverVerified) {
  WriteWifiSettingsRequest empty = request({}, OAuthInfoWifi());
  empty.setVerifyNetworks(true);
  const auto op = writer(empty);
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
  const fitness::WifiSetupAgent file = writtenInput();
  EXPECT_EQ(file.stored_aps_size(), 0);
  EXPECT_FALSE(file.has_credentials());
  EXPECT_TRUE(file.has_ravik_location());
  EXPECT_EQ(file.ravik_location(), fitness::PRODUCTION);
}

TEST_F(WifiSettingsTest, AReadRightAfterAWriteShowsTheWrittenNetworksAndPendingCredentials) {
  deviceAnswer(true);
  ASSERT_TRUE(run(writer(request({network(QStringLiteral("Home"), QStringLiteral("pw-secret"))}, kCredentials))));
  const auto response = read();
  ASSERT_TRUE(response);
  ASSERT_EQ(response->storedAccessPoints().size(), 1);
  EXPECT_EQ(response->storedAccessPoints()[0].ssid(), QStringLiteral("Home"));
  EXPECT_EQ(response->storedAccessPoints()[0].password(), QStringLiteral("pw-secret"));
  ASSERT_TRUE(response->pendingOAuthInfo());
  EXPECT_EQ(*response->pendingOAuthInfo(), kCredentials);
  EXPECT_FALSE(response->needsCredentials());  // pending credentials answer the device's question
  ASSERT_EQ(response->scannedAccessPoints().size(), 1);
  EXPECT_EQ(response->scannedAccessPoints()[0].ssid(), QStringLiteral("Cafe"));
  EXPECT_EQ(response->maxAccessPoints(), 7u);
  EXPECT_EQ(response->maxFavorites(), 3u);
}

TEST_F(WifiSettingsTest, TheDevicesOwnListWhenNothingIsPendingAndNothingWhenNoFileIsThere) {
  deviceAnswer(true);
  auto response = read();
  ASSERT_TRUE(response);
  ASSERT_EQ(response->storedAccessPoints().size(), 1);
  EXPECT_EQ(response->storedAccessPoints()[0].ssid(), QStringLiteral("On the device"));
  EXPECT_TRUE(response->needsCredentials());
  EXPECT_FALSE(response->pendingOAuthInfo());

  QFile::remove(facade->internalRoot() + QLatin1Char('/') + kOut);
  response = read();
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->storedAccessPoints().isEmpty());
  EXPECT_TRUE(response->scannedAccessPoints().isEmpty());
  EXPECT_EQ(response->maxAccessPoints(), 7u);
  // An input file that does not decipher is passed over.
  facade->put(kIn, "not a file");
  deviceAnswer(false);
  response = read();
  ASSERT_TRUE(response);
  ASSERT_EQ(response->storedAccessPoints().size(), 1);
  EXPECT_EQ(response->storedAccessPoints()[0].ssid(), QStringLiteral("On the device"));
}

TEST_F(WifiSettingsTest, FilesAndDevicesThatCannotServeFail) {
  facade->put(kOut, utl::encipherProvisioningData("\xFF\xFF\xFF", kUnitID));
  const auto garbled = std::make_shared<ReadWifiSettingsOperation>(wifiDevice(), services);
  ASSERT_TRUE(run(garbled));
  EXPECT_EQ(garbled->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*garbled).is(QLatin1String(kVastelErrorDomain), kVastelProvisioningFileError));

  for (const auto& op : {std::static_pointer_cast<AbstractDeviceOperation>(
                             std::make_shared<ReadWifiSettingsOperation>(folderDevice(), services)),
                         std::static_pointer_cast<AbstractDeviceOperation>(std::make_shared<WriteWifiSettingsOperation>(
                             folderDevice(), services, request({network(QStringLiteral("a"), QString())})))}) {
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_EQ(errorOf(*op).message(), QStringLiteral("Failed to find wifi config data type."));
  }
  // A network without a name is refused before anything is written.
  const auto nameless = writer(request({network(QString(), QStringLiteral("x"))}));
  ASSERT_TRUE(run(nameless));
  EXPECT_EQ(nameless->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(facade->exists(kIn));
}

TEST_F(WifiSettingsTest, AnAnswerFileThatDoesNotReadFailsTheReadAndIsNeverWrittenOver) {
  const QByteArray good = answerFile(true, kUnitID);
  const QByteArray plain = utl::decipherProvisioningData(good, kUnitID);
  const QByteArray pending =
      WriteWifiSettingsOperation::inputFile(request({network(QStringLiteral("Pending"), QStringLiteral("pw-secret"))}),
                                            kUnitID, nullptr)
          .value();
  for (const ostrel::test::HostileFile& file : ostrel::test::hostileProvisioningFiles(plain, kUnitID)) {
    SCOPED_TRACE(file.name);
    facade->put(kOut, file.bytes);
    QFile::remove(facade->internalRoot() + QLatin1Char('/') + kIn);
    ostrel::test::LogCapture log;
    const auto read = std::make_shared<ReadWifiSettingsOperation>(wifiDevice(), services);
    ASSERT_TRUE(run(read));
    EXPECT_EQ(read->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(errorOf(*read).is(QLatin1String(kVastelErrorDomain), kVastelProvisioningFileError));
    // Refused as it deciphers ("Error decrypting OUT proto") or by what it holds ("Error parsing").
    EXPECT_NE(log.text().find(" OUT proto"), std::string::npos) << log.text();

    // A save made from the list the read could not give would replace the device's networks.
    facade->put(kIn, pending);
    const auto write = writer(request({network(QStringLiteral("Home"), QStringLiteral("pw-secret"))}));
    ASSERT_TRUE(run(write));
    EXPECT_EQ(write->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(errorOf(*write).is(QLatin1String(kVastelErrorDomain), kVastelProvisioningFileError));
    EXPECT_EQ(facade->contents(kIn), pending);
    EXPECT_EQ(facade->contents(kOut), file.bytes);
  }
  // The good file reads and takes a write.
  facade->put(kOut, good);
  EXPECT_TRUE(read());
  const auto write = writer(request({network(QStringLiteral("Home"), QStringLiteral("pw-secret"))}));
  ASSERT_TRUE(run(write));
  EXPECT_EQ(write->progress().phase(), kPhaseSucceeded) << errorOf(*write).message().toStdString();
  EXPECT_NE(facade->contents(kIn), pending);
}

TEST_F(WifiSettingsTest, OverAntTheWatchAnswersWithoutPathsAndItsInputIsNeverReadBack) {
  auto wifi = std::make_shared<antsim::SimWifiSetup>();
  const QByteArray answer = answerFile(true, AntWatch::kUnitID);
  wifi->SetOutput(std::vector<uint8_t>(answer.begin(), answer.end()));
  AntWatch watch({}, antsim::SimWifiSetup::Pipe(wifi));
  services.agents = watch.agents();
  const XMLDevicePtr device = valueDevice(watch.mountPoint(), {}, {}, AntWatch::kUnitID);

  const auto write = std::make_shared<WriteWifiSettingsOperation>(
      device, services, request({network(QStringLiteral("Home"), QStringLiteral("pw-secret"))}, kCredentials));
  ASSERT_TRUE(run(write));
  ASSERT_EQ(write->progress().phase(), kPhaseSucceeded) << errorOf(*write).message().toStdString();
  const std::optional<std::vector<uint8_t>> written = wifi->Written();
  ASSERT_TRUE(written);
  const QByteArray plain = utl::decipherProvisioningData(
      QByteArray(reinterpret_cast<const char*>(written->data()), qsizetype(written->size())), AntWatch::kUnitID);
  fitness::WifiSetupAgent file;
  ASSERT_TRUE(file.ParseFromArray(plain.constData(), int(plain.size())));
  ASSERT_EQ(file.stored_aps_size(), 1);
  EXPECT_EQ(file.stored_aps(0).ssid(), "Home");

  // The read shows the watch's own list: the input file just written is not read back.
  const auto read = std::make_shared<ReadWifiSettingsOperation>(device, services);
  ASSERT_TRUE(run(read));
  ASSERT_EQ(read->progress().phase(), kPhaseSucceeded) << errorOf(*read).message().toStdString();
  const auto response = responseAs<ReadWifiSettingsResponse>(*read);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->storedAccessPoints().size(), 1);
  EXPECT_EQ(response->storedAccessPoints()[0].ssid(), QStringLiteral("On the device"));
  EXPECT_TRUE(response->needsCredentials());
  EXPECT_EQ(wifi->Reads(), 1);
}

TEST_F(WifiSettingsTest, TheAntWatchVerifiesTheWrittenNetworks) {
  // The sample Wi-Fi watch's record (its description offers verification) on the simulated stick.
  const XMLDevicePtr device = sampleDevice(sample_device::kWifiFolderName);
  ASSERT_TRUE(device->wifiVerificationSupported());
  fitness::WifiSetupDevice verified;
  fitness::StoredAccessPoint& home = *verified.add_stored_aps();
  home.set_ssid("Home");
  home.set_security_type(fitness::WPA2);
  home.set_password_len(0);
  home.set_password_is_hex(false);
  home.set_status_type(fitness::ConnectionSuccess);
  const QByteArray result = utl::encipherProvisioningData(QByteArray::fromStdString(verified.SerializeAsString()),
                                                          sample_device::kWifiUnitId);
  auto wifi = std::make_shared<antsim::SimWifiSetup>();
  wifi->SetVerified(std::vector<uint8_t>(result.begin(), result.end()));
  AntWatch stick({}, antsim::SimWifiSetup::Pipe(wifi));
  services.agents = stick.agents();
  device->setMountPoint(stick.mountPoint());

  WriteWifiSettingsRequest verify(sample_device::kWifiUnitId);
  verify.setAccessPoints({network(QStringLiteral("Home"), QStringLiteral("pw-secret"))});
  verify.setVerifyNetworks(true);
  const auto op = std::make_shared<WriteWifiSettingsOperation>(device, services, verify);
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseFinalizing, kPhaseSucceeded}));
  EXPECT_EQ(wifi->Verifies(), 1);
  const auto response = responseAs<ReadWifiSettingsResponse>(*op);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->storedAccessPoints().size(), 1);
  EXPECT_EQ(response->storedAccessPoints()[0].status(), kWifiStatusConnectionSuccess);
}
