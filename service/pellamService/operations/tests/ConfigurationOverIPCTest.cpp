// The device configuration calls over the real IPC connection: the device library holds the
// sample bike light or the sample Wi-Fi watch on a volume, the operation service queues what the
// client asks for, and the client on a thread of its own gets the tokens and the operations' ends
// with their results. The bike light's settings are read, changed and written back; the watch
// takes Wi-Fi networks, a sign-in and a new app order, each read back from the files it keeps.

#include "core/IPC/IPCCallErrors.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/updates/SoftwareRequests.h"
#include "core/util/ProvisioningCipher.h"
#include "service/pellamService/devices/tests/OperationsOverIPC.h"
#include "service/pellamService/operations/tests/support/WifiNetworks.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QJsonObject>
#include <functional>

namespace {

using devicefiles::network;

// A write that names a request of another class does not reach the service: it does not compile.
template <typename Request>
concept WifiWriteTakes = requires(IPCClient& client, const Request& request) {
  client.startWriteWifiSettings(request);
};
template <typename Request>
concept AppSettingsWriteTakes = requires(IPCClient& client, const Request& request) {
  client.startWriteAppSettings(request);
};
template <typename App, typename Request>
concept AppDeleteTakes = requires(IPCClient& client, const App& app, const Request& request) {
  client.startDeleteZantrioApp(app, request);
};
static_assert(WifiWriteTakes<WriteWifiSettingsRequest> && !WifiWriteTakes<WriteOauthSettingsRequest>);
static_assert(AppSettingsWriteTakes<WriteAppSettingsRequest> && !AppSettingsWriteTakes<StoreApp>);
static_assert(AppDeleteTakes<ZantrioApp, WriteAppSettingsRequest> && !AppDeleteTakes<StoreApp, StoreApp> &&
              !AppDeleteTakes<WriteAppSettingsRequest, WriteAppSettingsRequest>);

// The ends of the operations the client hears of, in order.
struct OperationEnds : IPCClientListener {
  std::mutex mutex;
  QList<DeviceOpProgress> ends;
  void updateStateChanged(const DeviceOpProgress& progress, quint32) override {
    if (!progress.isComplete()) return;
    std::lock_guard lock(mutex);
    ends.append(progress);
  }
  std::optional<DeviceOpProgress> endOf(const OperationToken& token) {
    std::lock_guard lock(mutex);
    for (const DeviceOpProgress& end : std::as_const(ends)) {
      if (end.token() == token) return end;
    }
    return std::nullopt;
  }
  qsizetype count(quint64 operationType) {
    std::lock_guard lock(mutex);
    return std::count_if(ends.cbegin(), ends.cend(),
                         [&](const DeviceOpProgress& p) { return p.token().operationType() == operationType; });
  }
};

QList<std::pair<qint32, bool>> pairsOf(const std::optional<QList<FitSetting>>& settings) {
  QList<std::pair<qint32, bool>> out;
  EXPECT_TRUE(settings) << "the result is no list of settings";
  for (const FitSetting& setting : settings.value_or(QList<FitSetting>())) {
    EXPECT_EQ(setting.valueType, FitSetting::kValueTypeBoolean);
    out.append({setting.type, setting.value});
  }
  return out;
}

class ConfigurationOverIPC : public devmgrtest::OperationsOverIPC {
 protected:
  // The sample device a writer puts on a volume of its own, mounted and added as a user does,
  // and the service and the client connected to it.
  XMLDevicePtr addAndConnect(const QString& volumeName, const std::function<bool(const QString&)>& write,
                             quint32 unitID, bool add = true) {
    writeDeviceInfo(QJsonObject{{"UnitId", qint64(unitID)}, {"SerialNumber", "4ZK098765"}, {"SegmentType", "Fitness"}});
    startManager();
    device = volumes.makeVolume(volumeName);
    EXPECT_TRUE(write(device));
    volumes.mount(device);
    EXPECT_TRUE(ostrel::test::waitUntil([&] {
      const auto found = manager->getUnmanagedDevice(unitID);
      return found && !found->imagePath().isEmpty();
    }));
    const XMLDevicePtr added = add ? manager->actions().addDevice(unitID) : manager->actions().getFullDevice(unitID);
    EXPECT_NE(added, nullptr);

    EXPECT_TRUE(serveAndConnect(heard));
    return added;
  }

  // The end of the operation of `token`, which must succeed, and its result.
  std::optional<ProgressResponse> resultOf(const std::optional<OperationToken>& token) {
    if (!token) {
      ADD_FAILURE() << "no token";
      return {};
    }
    std::optional<DeviceOpProgress> end;
    EXPECT_TRUE(
        ostrel::test::waitUntil([&] { return (end = heard->endOf(*token)).has_value(); }, std::chrono::seconds(30)))
        << token->identifier().toStdString();
    if (!end) return {};
    EXPECT_EQ(end->phase(), kPhaseSucceeded) << token->identifier().toStdString();
    return end->info().response;
  }
  template <typename Response>
  std::optional<Response> responseOf(const std::optional<OperationToken>& token) {
    const std::optional<ProgressResponse> result = resultOf(token);
    if (!result || !std::holds_alternative<Response>(*result)) {
      ADD_FAILURE() << "the result is no " << typeid(Response).name();
      return std::nullopt;
    }
    return std::get<Response>(*result);
  }
  QByteArray onDevice(const QString& path) const { return ostrel::test::readFile(device + QLatin1Char('/') + path); }

  std::shared_ptr<OperationEnds> heard = std::make_shared<OperationEnds>();
  QString device;  // the volume of the added device
};

}  // namespace

// The client reads the light's settings, sends two changes, and the next read finds them merged
// into what the light kept. A settings list that does not decode is refused and queues nothing.
TEST_F(ConfigurationOverIPC, TheBikeLightsSettingsAreReadChangedAndWrittenBack) {
  const quint32 unit = sample_device::kBikeLightUnitId;
  ASSERT_TRUE(addAndConnect(QStringLiteral("HALDEN"), sample_device::writeBikeLightFolder, unit));

  std::optional<OperationToken> read;
  onClientThread([&] { read = client->startReadFitSettings(unit); });
  const QList<std::pair<qint32, bool>> kept{{1, true},  {2, false}, {3, true}, {4, true},
                                            {5, false}, {6, true},  {7, false}};
  EXPECT_EQ(pairsOf(responseOf<QList<FitSetting>>(read)), kept);

  std::optional<QByteArray> refused = QByteArray("not refused");
  std::optional<OperationToken> write;
  std::optional<OperationToken> stranger;
  Error strangerError;
  // A queue the operation service refuses: its reason comes over the connection.
  std::optional<OperationToken> nothingToInstall = OperationToken(QStringLiteral("stale"), 1);
  Error refusal;
  const QList<FitSetting> changes{{2, true, FitSetting::kValueTypeBoolean}, {7, true, FitSetting::kValueTypeBoolean}};
  onClientThread([&] {
    // Settings of the wrong record class in place of the list, on a connection of its own: the
    // service refuses the call and closes that connection.
    Coder arguments;
    arguments.encodeUInt32(unit);
    arguments.encodeRecordArray<DeviceFitSetting>(QList<DeviceFitSetting>{DeviceFitSetting(2, 0, 0)});
    const auto raw = IPCConnection::connectToServer(server->socketPath(), IPCSettings{});
    refused = raw ? raw->call("startSaveSettingsForDevice:settings:", arguments) : std::nullopt;
    write = client->startSaveSettingsForDevice(unit, changes);
    stranger = client->startSaveSettingsForDevice(unit + 100, changes, &strangerError);
    nothingToInstall =
        client->startImportantSoftwareUpdates(UpdateImportantSoftwareRequest(unit, QList<FirmwareUpdate>{}), &refusal);
  });
  EXPECT_FALSE(refused.has_value());
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return server->openConnectionCount() == 1; }));
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(write->operationType(), kOperationTypeWriteFitSettings);
  EXPECT_FALSE(stranger.has_value());
  EXPECT_FALSE(ipc::isNotServed(strangerError));
  EXPECT_FALSE(nothingToInstall.has_value());
  EXPECT_FALSE(ipc::isNotServed(refusal));
  EXPECT_EQ(refusal.localizedDescription(), QStringLiteral("No software updates to install"));
  resultOf(write);
  EXPECT_EQ(heard->count(kOperationTypeWriteFitSettings), 1);
  EXPECT_FALSE(onDevice(QStringLiteral("Dodoze/NewFiles/Settings.fit")).isEmpty());

  std::optional<OperationToken> again;
  onClientThread([&] { again = client->startReadFitSettings(unit); });
  const QList<std::pair<qint32, bool>> merged{{1, true},  {2, true}, {3, true}, {4, true},
                                              {5, false}, {6, true}, {7, true}};
  EXPECT_EQ(pairsOf(responseOf<QList<FitSetting>>(again)), merged);
}

// The watch takes a new network and a sign-in; both files are enciphered on its volume and read
// back through the service. A request of another record class gets no token.
TEST_F(ConfigurationOverIPC, TheWifiWatchTakesNetworksAndASignInEnciphered) {
  ostrel::test::LogCapture log;
  const quint32 unit = sample_device::kWifiUnitId;
  ASSERT_TRUE(addAndConnect(QStringLiteral("FORELAN965"), sample_device::writeWifiDeviceFolder, unit));

  std::optional<OperationToken> read;
  onClientThread([&] { read = client->startReadWifiSettings(unit); });
  const auto before = responseOf<ReadWifiSettingsResponse>(read);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->storedAccessPoints().size(), 2);

  WriteWifiSettingsRequest networks(unit);
  QList<AccessPoint> points = before->storedAccessPoints();
  points.append(network(QStringLiteral("Harbour Office"), QStringLiteral("ipc-wifi-pass-7")));
  networks.setAccessPoints(points);
  const OAuthInfoWifi signIn(QStringLiteral("ipc-consumer-key"), QStringLiteral("ipc-consumer-secret"),
                             QStringLiteral("ipc-oauth-token"), QStringLiteral("ipc-oauth-secret"));
  std::optional<OperationToken> writeWifi;
  std::optional<OperationToken> writeOauth;
  onClientThread([&] {
    writeWifi = client->startWriteWifiSettings(networks);
    writeOauth = client->startWriteOauthSettings(WriteOauthSettingsRequest(signIn, unit));
  });
  ASSERT_TRUE(writeWifi.has_value());
  EXPECT_EQ(writeWifi->operationType(), kOperationTypeWifiWrite);
  resultOf(writeWifi);
  resultOf(writeOauth);

  const QByteArray wifiFile = onDevice(sample_device::kWifiInPath);
  EXPECT_FALSE(wifiFile.contains("Harbour Office"));
  EXPECT_FALSE(wifiFile.contains("ipc-wifi-pass-7"));
  EXPECT_TRUE(utl::decipherProvisioningData(wifiFile, unit).contains("ipc-wifi-pass-7"));
  const QByteArray oauthFile = onDevice(QStringLiteral("Dodoze/Kinexa/OAuthIn.bin"));
  EXPECT_FALSE(oauthFile.contains("ipc-oauth-token"));
  EXPECT_TRUE(utl::decipherProvisioningData(oauthFile, unit).contains("ipc-oauth-token"));

  std::optional<OperationToken> readWifi;
  std::optional<OperationToken> readOauth;
  onClientThread([&] {
    readWifi = client->startReadWifiSettings(unit);
    readOauth = client->startReadOauthSettings(unit);
  });
  const auto after = responseOf<ReadWifiSettingsResponse>(readWifi);
  ASSERT_TRUE(after);
  ASSERT_EQ(after->storedAccessPoints().size(), 3);
  EXPECT_EQ(after->storedAccessPoints()[2].ssid(), QStringLiteral("Harbour Office"));
  // The sign-in file waiting on the watch: no credentials are needed.
  const auto oauth = responseOf<ReadOauthSettingsResponse>(readOauth);
  ASSERT_TRUE(oauth);
  EXPECT_FALSE(oauth->needsCredentials());

  for (const char* secret : {"ipc-wifi-pass-7", "ipc-consumer-secret", "ipc-oauth-token", "ipc-oauth-secret"})
    EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;
}

// The user interface sends no sign-in token: a sign-in write naming the unit alone, and a Wi-Fi
// write that asks for credentials without carrying them (a watch linked to the account that asks
// for them), write the device's token from the keychain with this program's consumer, and get no
// token while the keychain holds none for the unit.
TEST_F(ConfigurationOverIPC, AWriteAskingForCredentialsWritesTheDevicesOwn) {
  ostrel::test::LogCapture log;
  const quint32 unit = sample_device::kWifiUnitId;
  ASSERT_TRUE(addAndConnect(QStringLiteral("FORELAN965"), sample_device::writeWifiDeviceFolder, unit));
  WriteWifiSettingsRequest networks(unit);
  networks.setAccessPoints({network(QStringLiteral("Harbour Office"), QStringLiteral("ipc-wifi-pass-7"))});
  networks.setOAuthInfo(OAuthInfoWifi());
  struct Case {
    const char* name;
    QString file;
    std::function<std::optional<OperationToken>(IPCClient&)> start;
  };
  const Case cases[] = {
      {"sign-in", QStringLiteral("Dodoze/Kinexa/OAuthIn.bin"),
       [unit](IPCClient& c) { return c.startWriteOauthSettings(WriteOauthSettingsRequest(OAuthInfoWifi(), unit)); }},
      {"wifi", sample_device::kWifiInPath, [networks](IPCClient& c) { return c.startWriteWifiSettings(networks); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<OperationToken> withoutSignIn = OperationToken(QStringLiteral("stale"), 1);
    onClientThread([&] { withoutSignIn = c.start(*client); });
    EXPECT_FALSE(withoutSignIn.has_value());
    EXPECT_FALSE(QFile::exists(device + QLatin1Char('/') + c.file));
  }

  Error error;
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("kept-token-5"), QStringLiteral("kept-secret-5"), QStringLiteral("rider")), unit,
      &error))
      << error.localizedDescription().toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<OperationToken> write;
    onClientThread([&] { write = c.start(*client); });
    resultOf(write);
    const QByteArray plain = utl::decipherProvisioningData(onDevice(c.file), unit);
    EXPECT_TRUE(plain.contains("kept-token-5"));
    EXPECT_TRUE(plain.contains("kept-secret-5"));
    EXPECT_TRUE(plain.contains(OAuthUtil::sharedInstance().consumer().key.toUtf8()));
  }
  // The credentials waiting on the watch with its networks: it asks for none now.
  std::optional<OperationToken> read;
  onClientThread([&] { read = client->startReadWifiSettings(unit); });
  const auto after = responseOf<ReadWifiSettingsResponse>(read);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->needsCredentials());
  EXPECT_EQ(log.text().find("kept-secret-5"), std::string::npos);
}

// While the watch is being added (detected, not in the library yet) its Wi-Fi networks and
// sign-in are read and written all the same; the settings calls wait for the added device.
TEST_F(ConfigurationOverIPC, TheWifiAndSignInCallsReachAWatchNotAddedYet) {
  const quint32 unit = sample_device::kWifiUnitId;
  ASSERT_TRUE(addAndConnect(QStringLiteral("FORELAN965"), sample_device::writeWifiDeviceFolder, unit, false));
  ASSERT_EQ(manager->getManagedDevice(unit), nullptr);
  WriteWifiSettingsRequest networks(unit);
  networks.setAccessPoints({network(QStringLiteral("Slipway"), QStringLiteral("new-watch-pass-4"))});
  const OAuthInfoWifi signIn(QStringLiteral("new-key"), QStringLiteral("new-consumer-secret"),
                             QStringLiteral("new-token"), QStringLiteral("new-secret"));
  std::optional<OperationToken> readWifi;
  std::optional<OperationToken> writeWifi;
  std::optional<OperationToken> writeOauth;
  std::optional<OperationToken> readApps = OperationToken(QStringLiteral("stale"), 1);
  onClientThread([&] {
    readWifi = client->startReadWifiSettings(unit);
    writeWifi = client->startWriteWifiSettings(networks);
    writeOauth = client->startWriteOauthSettings(WriteOauthSettingsRequest(signIn, unit));
    readApps = client->startReadAppSettings(unit);
  });
  const auto wifi = responseOf<ReadWifiSettingsResponse>(readWifi);
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->storedAccessPoints().size(), 2);
  resultOf(writeWifi);
  resultOf(writeOauth);
  EXPECT_TRUE(utl::decipherProvisioningData(onDevice(sample_device::kWifiInPath), unit).contains("Slipway"));
  EXPECT_TRUE(
      utl::decipherProvisioningData(onDevice(QStringLiteral("Dodoze/Kinexa/OAuthIn.bin")), unit).contains("new-token"));
  EXPECT_FALSE(readApps.has_value());
}

// The client deletes the store app (sent as the StoreApp it read) and then orders the two apps
// left the other way round; the watch's files follow each step. (A delete or a write that names
// records of other classes does not compile: see the concepts above.)
TEST_F(ConfigurationOverIPC, TheWatchsAppsAreDeletedAndReordered) {
  const quint32 unit = sample_device::kWifiUnitId;
  ASSERT_TRUE(addAndConnect(QStringLiteral("FORELAN965"), sample_device::writeWifiDeviceFolder, unit));

  std::optional<OperationToken> read;
  onClientThread([&] { read = client->startReadAppSettings(unit); });
  auto apps = responseOf<ReadAppSettingsResponse>(read);
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->storeApps().size(), 2);
  const StoreApp tides = apps->storeApps()[1];
  ASSERT_EQ(tides.appId(), sample_device::kWifiStoreAppId);
  const QVariant preloaded = QVariant::fromValue(apps->preloadedApps().value(0));
  const QVariant face = QVariant::fromValue(apps->storeApps()[0]);

  std::optional<OperationToken> remove;
  onClientThread([&] {
    remove =
        client->startDeleteStoreApp(tides, WriteAppSettingsRequest(OrderedApp::fromVariants({preloaded, face}), unit));
  });
  resultOf(remove);
  EXPECT_FALSE(QFile::exists(device + QStringLiteral("/Dodoze/Apps/TIDES.PRG")));
  EXPECT_TRUE(QFile::exists(device + QStringLiteral("/Dodoze/Apps/HARBOUR.PRG")));

  std::optional<OperationToken> reorder;
  onClientThread([&] {
    reorder = client->startWriteAppSettings(WriteAppSettingsRequest(OrderedApp::fromVariants({face, preloaded}), unit));
  });
  resultOf(reorder);
  std::optional<OperationToken> again;
  onClientThread([&] { again = client->startReadAppSettings(unit); });
  apps = responseOf<ReadAppSettingsResponse>(again);
  ASSERT_TRUE(apps);
  EXPECT_EQ(apps->orderedAppIds(), (QStringList{sample_device::kWifiStoreFaceId, sample_device::kWifiPreloadedAppId}));
}
