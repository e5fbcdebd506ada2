#include "tests/e2e/Road.h"

#include "DeviceLib/Detection/Workspace.h"
#include "UtilLib/DateAdditions.h"
#include "UtilLib/FirmwareUpdateHelper.h"
#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "core/util/LoginItemHelper.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Autostart.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"
#include "tools/simulator/GeneratedContent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace e2e {

namespace {

constexpr char kFirmwareFixture[] = "software/files/006-B2697-00_300.rgn";
// Where the TLS library of both programs looks up the authorities it trusts.
constexpr char kSystemCertificateFolder[] = "/etc/ssl/certs";

void appendLE32(QByteArray& bytes, quint32 value) {
  char le[4];
  qToLittleEndian(value, le);
  bytes.append(le, 4);
}

void appendLE16(QByteArray& bytes, quint16 value) {
  char le[2];
  qToLittleEndian(value, le);
  bytes.append(le, 2);
}

bool isLoopback(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.host() == QLatin1String("localhost")) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

// The road's own calls to the service: never registered, so the interface under test stays the
// one client the service calls back.
IPCClient::Options toolConnection() {
  IPCClient::Options options;
  options.registerForCallbacks = false;
  return options;
}

}  // namespace

void endProcess(QProcess& process) { endProgram(process, 15s); }

QByteArray regionFile(qint64 payloadSize, const QString& version) {
  const QByteArray tail = QByteArrayLiteral(" system software ") + version.toLatin1() + '\n';
  QByteArray payload(std::max<qint64>(0, payloadSize - tail.size()), '\0');
  payload += tail;
  QByteArray file = QByteArrayLiteral("KpGr");
  appendLE16(file, FirmwareUpdateHelper::kLowLevelVersion);
  appendLE32(file, 1);
  file += FirmwareUpdateHelper::kDataVersionRecordType;
  file += char(FirmwareUpdateHelper::kDataVersion);
  // One region record: region number, four skipped bytes, the region's size and its data.
  appendLE32(file, quint32(10 + payload.size()));
  file += FirmwareUpdateHelper::kRegionRecordType;
  appendLE16(file, 14);
  appendLE32(file, 0);
  appendLE32(file, quint32(payload.size()));
  file += payload;
  return file;
}

QByteArray strippedPayload(const QByteArray& region) {
  QTemporaryFile file;
  if (!file.open()) return {};
  file.write(region);
  file.close();
  if (FirmwareUpdateHelper::stripHeaderFromFile(file.fileName()) < 0) return {};
  return readFile(file.fileName());
}

QByteArray generatedDownload(quint64 size, quint64 seed) {
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  simulator::GeneratedContent(seed, 0).fill(0, bytes.data(), size);
  return bytes;
}

void replaceInFile(const QString& path, const QByteArray& from, const QByteArray& to) {
  QByteArray bytes = readFile(path);
  bytes.replace(from, to);
  writeFile(path, bytes);
}

QStringList listVolumes(const QStringList& volumes, const QString& test, const QString& stage) {
  QStringList lines;
  for (const QString& volume : volumes) {
    QDirIterator it(volume, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo info = it.fileInfo();
      if (info.isDir() && !info.isSymLink()) continue;
      const QString name = QFileInfo(volume).fileName() + QLatin1Char('/') + QDir(volume).relativeFilePath(path);
      const QByteArray digest = info.isSymLink()
                                    ? "-> " + QFile::encodeName(info.symLinkTarget())
                                    : QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5).toHex();
      lines.append(QString::fromLatin1(digest) + QStringLiteral("  ") + name);
    }
  }
  std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
    return a.mid(a.indexOf(QLatin1String("  "))) < b.mid(b.indexOf(QLatin1String("  ")));
  });
  const QString folder = ostrel::test::binaryDir() + QStringLiteral("/e2e-volumes/") + test;
  QDir().mkpath(folder);
  writeFile(folder + QLatin1Char('/') + stage + QStringLiteral(".txt"), lines.join(QLatin1Char('\n')).toUtf8() + "\n");
  return lines;
}

bool overridesAreLoopbackOnly(const QString& overridesPath, QString& offending) {
  if (!QFileInfo::exists(overridesPath)) {
    offending = QStringLiteral("no overrides at %1").arg(overridesPath);
    return false;
  }
  const QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(overridesPath);
  // A base URL left out would fall back to the real service.
  for (const QString& key : Simulator::baseUrlKeys()) {
    if (!overrides.contains(key)) {
      offending = key + QStringLiteral(" is not overridden");
      return false;
    }
  }
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    const QString value = it.value().toString();
    const bool looksLikeUrl =
        it.key().endsWith(QLatin1String("Url"), Qt::CaseInsensitive) || value.contains(QLatin1String("://"));
    if (looksLikeUrl && !isLoopback(QUrl(value))) {
      offending = it.key() + QStringLiteral(" = ") + value;
      return false;
    }
  }
  return true;
}

Road::Road(RoadOptions options) : mOptions(std::move(options)) {
  mStandIn.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&mStandIn, &QProcess::readyRead, [this] { mStandInOutput += mStandIn.readAll(); });
  mInterface.setProcessChannelMode(QProcess::ForwardedChannels);
}

Road::~Road() {
  endProcess(mInterface);
  publishRuns();
  endProcess(mStandIn);
  mService.stop(15s);
  if (mServiceKilled) {
    // The service the interface started after the kill runs on without it: asked to end, and
    // waited for until nobody answers at its address.
    IPCClient ipc(toolConnection());
    if (waitUntil([&] { return ipc.setupConnection(); }, 5s)) ipc.service()->shutdownService();
    const bool ended = waitUntil([] { return !IPCClient(toolConnection()).setupConnection(); }, 20s);
    EXPECT_TRUE(ended) << "the service the interface started did not end";
  }
}

void Road::killService() {
  mServiceKilled = true;
  mService.kill();
}

bool Road::setUp(QString& error) {
  const QString home = QDir::homePath();
  // The cases of a program share its home: a road starts without what an earlier one left there
  // (the simulator's fixtures, the volume and mount table, the service's known devices and
  // downloads, and the programs' settings).
  QDir(home + QStringLiteral("/fixtures")).removeRecursively();
  QDir(home + QStringLiteral("/volumes")).removeRecursively();
  QFile::remove(home + QStringLiteral("/mounts"));
  emptyFolder(NonVol::deviceCachePath());
  QDir(NonVol::accountCachePath()).removeRecursively();
  QDir(NonVol::firmwareCachePath()).removeRecursively();
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setPersistentDomain({});
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setPersistentDomain({});
  // The simulator's fixtures, with no map updates: the firmware is the device's only update.
  mFixtures = home + QStringLiteral("/fixtures");
  if (!copyFolder(sourceDir() + QStringLiteral("/tools/simulator/fixtures"), mFixtures)) {
    error = QStringLiteral("cannot copy the simulator's fixtures");
    return false;
  }
  writeFile(mFixtures + QStringLiteral("/maps/map-updates.json"), R"({"MapUpdates": []})");
  // No messages of the notification service: a global one (the fixture's maintenance notice)
  // outranks the device banners the roads follow, so once it has arrived they are not shown.
  writeFile(mFixtures + QStringLiteral("/web/notifications.json"), R"({"Messages": []})");
  if (!mOptions.firmware.isEmpty())
    writeFile(mFixtures + QLatin1Char('/') + QLatin1String(kFirmwareFixture), mOptions.firmware);
  mOptions.firmware.clear();
  if (mOptions.editFixtures) mOptions.editFixtures(mFixtures);

  mSimulator = mOptions.tls ? std::make_unique<Simulator>(Simulator::WithTls{}, mFixtures)
                            : std::make_unique<Simulator>(mFixtures);
  if (!mSimulator->isRunning()) {
    error = QStringLiteral("the simulator did not start");
    return false;
  }
  if (mOptions.tls) {
    const QString trusted = home + QStringLiteral("/trusted-certificates");
    QDir(trusted).removeRecursively();
    if (!mSimulator->certificate().writeAuthorityFolder(trusted)) {
      error = QStringLiteral("cannot write the simulator's certificate");
      return false;
    }
    if (!mMounts.bind(trusted, QString::fromLatin1(kSystemCertificateFolder), error)) return false;
  }
  mSimulator->writeOverrides(NonVol::overridesPath());
  if (mOptions.tls) {
    // The programs take a content source's manifest only from a configured web service: the
    // static content service is the simulator's TLS listener.
    QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
    overrides.insert(QStringLiteral("StaticCdnBaseUrl"), mSimulator->tlsUrl(QStringLiteral("/")).toString());
    if (!platform::PropertyList::write(NonVol::overridesPath(), overrides)) {
      error = QStringLiteral("cannot write the overrides");
      return false;
    }
  }
  QString offending;
  if (!overridesAreLoopbackOnly(NonVol::overridesPath(), offending)) {
    error = QStringLiteral("refusing to run: an override points off this machine (%1)").arg(offending);
    return false;
  }

  // The device's volume and the service's mount table.
  const bool otherDevice = !mOptions.deviceFolder.isEmpty();
  mVolume = home + QStringLiteral("/volumes/") +
            (otherDevice ? mOptions.deviceFolder.toUpper() : QStringLiteral("FORELAN245"));
  mTable = home + QStringLiteral("/mounts");
  const QString source = otherDevice ? sourceDir() + QStringLiteral("/tools/devices/") + mOptions.deviceFolder
                                     : sample_device::sourceFolder(sourceDir());
  if (mOptions.volumeSize > 0 && !mMounts.mountVolume(mVolume, mOptions.volumeSize, error)) return false;
  if (!copyFolder(source, mVolume)) {
    error = QStringLiteral("cannot copy the device folder ") + source;
    return false;
  }
  if (mOptions.editDevice) mOptions.editDevice(mVolume);
  if (!mOptions.oldFirmwareOnDevice.isEmpty())
    writeFile(mVolume + QStringLiteral("/Dodoze/RemoteSW/GUPDATE.GCD"), mOptions.oldFirmwareOnDevice);
  writeFile(mTable, {});
  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId).setString(mTable, kMountTablePathDefaultsKey);
  // The user's choice not to have the program opened for a connected device: the test starts the
  // interface itself (the service would start the installed program instead).
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setBool(false, QStringLiteral("open_application_on_device_connection"));
  // No time server: where the system clock is not synchronised, the interface asks nobody off
  // this machine and goes on with the computer's clock.
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
      .setString(QString(), QStringLiteral("NetworkTimeServerHost"));

  if (mOptions.interfaceReadsTheMountTable)
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setString(mTable, kMountTablePathDefaultsKey);
  if (mOptions.wallet) {
    mWallet = std::make_unique<SessionWallet>();
    if (!mWallet->isRunning()) {
      error = QStringLiteral("the wallet did not start: ") + mWallet->failure();
      return false;
    }
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (mWallet) mWallet->addTo(environment);
  if (mOptions.editServiceEnvironment) mOptions.editServiceEnvironment(environment);
  mService.setEnvironment(environment);
  if (mOptions.beforeService && !mOptions.beforeService(error)) return false;

  // The service as the login item starts it: the user made it one (the programs make no login
  // item for a service in a build folder).
  platform::Autostart::write(LoginItemHelper::loginItemId(), kServiceApplicationName,
                             programPath(QStringLiteral("dodoze-ostrel-service")));
  if (!mService.launch()) {
    error = QStringLiteral("the service did not start");
    return false;
  }
  if (!knowTheDevice(error)) return false;

  if (!mOptions.standIn) return true;
  QStringList standInArguments{QStringLiteral("--volume"),      mVolume,
                               QStringLiteral("--mount-table"), mTable,
                               QStringLiteral("--delay-ms"),    QString::number(mOptions.restartDelayMs)};
  if (mOptions.restartsWhenAsked) standInArguments << QStringLiteral("--when-asked");
  mStandIn.start(programPath(QStringLiteral("device-standin")), standInArguments);
  if (!waitUntil([this] { return mStandInOutput.contains("watching"); }, 10s)) {
    error = QStringLiteral("the device stand-in did not start");
    return false;
  }
  return true;
}

bool addAttachedSampleDevice(std::chrono::milliseconds limit, QString& error) {
  return addAttachedDevice(sample_device::kUnitId, limit, error);
}

bool addAttachedDevice(quint32 unitID, std::chrono::milliseconds limit, QString& error) {
  IPCClient ipc(toolConnection());
  if (!connectToService(ipc, limit)) {
    error = QStringLiteral("the service did not answer");
    return false;
  }
  // Added on an earlier run (the demo's home keeps the service's library): nothing to do.
  if (ipc.service()->getManagedDeviceWithID(unitID)) return true;
  if (!addFoundDevice(ipc, unitID, limit)) {
    error = QStringLiteral("the service did not add device %1").arg(unitID);
    return false;
  }
  return true;
}

bool forgetTheNewDevice(std::chrono::milliseconds limit, QString& error) {
  return forgetDevices({sample_device::kSecondUnitId}, limit, error);
}

bool forgetDevices(const QList<quint32>& unitIDs, std::chrono::milliseconds limit, QString& error) {
  IPCClient ipc(toolConnection());
  if (!connectToService(ipc, limit)) {
    error = QStringLiteral("the service did not answer");
    return false;
  }
  for (const quint32 unitID : unitIDs)
    if (ipc.service()->getManagedDeviceWithID(unitID)) ipc.service()->deleteDevice(unitID, true);
  return true;
}

bool nameDevice(quint32 unitID, const QString& name, QString& error) {
  IPCClient ipc(toolConnection());
  if (!connectToService(ipc, 20s) || !ipc.service()->setFriendlyName(name, unitID)) {
    error = QStringLiteral("the service did not name device %1").arg(unitID);
    return false;
  }
  return true;
}

std::optional<ClientDevice> managedDevice(quint32 unitID) {
  IPCClient ipc(toolConnection());
  if (!waitUntil([&] { return ipc.setupConnection(); }, 20s)) return std::nullopt;
  return ipc.service()->getManagedDeviceWithID(unitID);
}

bool seesDeviceConnected(quint32 unitID, bool connected, std::chrono::milliseconds limit) {
  return waitUntil(
      [&] {
        const auto device = managedDevice(unitID);
        return device && device->connected() == connected;
      },
      limit);
}

bool takeLastSyncError(quint32 unitID, std::chrono::milliseconds limit, Error* failure) {
  IPCClient ipc(toolConnection());
  if (!waitUntil([&] { return ipc.setupConnection(); }, 20s)) return false;
  std::optional<Error> taken;
  waitUntil(
      [&] {
        taken = ipc.service()->popLastSyncErrorForDevice(unitID);
        return taken.has_value();
      },
      limit);
  if (taken && failure) *failure = *taken;
  return taken.has_value();
}

quint32 Road::unitId() const { return mOptions.unitId ? mOptions.unitId : sample_device::kUnitId; }

bool Road::knowTheDevice(QString& error) {
  plug();
  if (!addAttachedDevice(unitId(), 20s, error)) return false;
  unplug();
  IPCClient ipc(toolConnection());
  if (!waitUntil([&] { return ipc.setupConnection(); }, 20s) ||
      !waitUntil(
          [&] {
            const auto device = ipc.service()->getManagedDeviceWithID(unitId());
            return device && !device->connected();
          },
          20s)) {
    error = QStringLiteral("the device stayed connected after its mount line went");
    return false;
  }
  return true;
}

void Road::plug() {
  if (!plugged()) writeFile(mTable, readFile(mTable) + mountTableLine(mVolume));
}

void Road::unplug() {
  QByteArray kept;
  const QByteArray line = mountTableLine(mVolume);
  for (const QByteArray& l : readFile(mTable).split('\n'))
    if (!l.isEmpty() && l + '\n' != line) kept += l + '\n';
  // Replaced whole, so the service never reads half a table.
  writeFile(mTable + QStringLiteral(".new"), kept);
  QFile::remove(mTable);
  QFile::rename(mTable + QStringLiteral(".new"), mTable);
}

QString Road::plugTheNewDevice() {
  const QString volume = QFileInfo(mVolume).path() + QStringLiteral("/FORELANJR");
  if (!QFileInfo::exists(volume) &&
      !copyFolder(sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kSecondFolderName, volume))
    return {};
  if (!readFile(mTable).contains(mountTableLine(volume))) writeFile(mTable, readFile(mTable) + mountTableLine(volume));
  return volume;
}

QString Road::plugCard(const QString& name, const QList<QPair<QString, QByteArray>>& files) {
  const QString volume = QFileInfo(mVolume).path() + QLatin1Char('/') + name;
  QDir(volume).removeRecursively();
  if (!QDir().mkpath(volume)) return {};
  for (const auto& [path, bytes] : files) writeFile(volume + QLatin1Char('/') + path, bytes);
  writeFile(mTable, readFile(mTable) + mountTableLine(volume));
  return volume;
}

bool Road::addAccount(const Account& account, QString& error) { return addStoredAccount(account, error); }

ServicesOAuthInfo vesselSignIn(const QString& customerGuid) {
  ServicesOAuthInfo tokens;
  tokens.setAccessToken(QStringLiteral("store-token-76"));
  tokens.setTokenType(QStringLiteral("Bearer"));
  tokens.setRefreshToken(QStringLiteral("store-refresh-76"));
  tokens.setCustomerId(customerGuid);
  tokens.setLastLoginTime(timeIntervalSinceReferenceDate());
  tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 7200);
  return tokens;
}

bool addStoredAccount(const Account& account, QString& error) {
  IPCClient ipc(toolConnection());
  if (!waitUntil([&] { return ipc.setupConnection(); }, 20s)) {
    error = QStringLiteral("the service did not answer");
    return false;
  }
  ipc.service()->addAccount(AddAccountRequest{account});
  // The service answers its registered clients only: the stored account file tells.
  const QString accounts = NonVol::accountCachePath() + QStringLiteral("/Accounts.plist");
  if (!waitUntil(
          [&] { return platform::PropertyList::readDictionaryOrEmpty(accounts).contains(account.customerGuid()); },
          20s)) {
    error = QStringLiteral("the service did not store the account");
    return false;
  }
  return true;
}

bool Road::plugged() const { return readFile(mTable).contains(mountTableLine(mVolume)); }

QString Road::shotsFolder() const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name =
      info ? QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name())
           : QStringLiteral("road");
  return binaryDir() + QStringLiteral("/e2e-shots/") + name;
}

void Road::publishRuns() {
  // Best effort: the copy of a test that publishes last wins, and a folder that cannot be
  // published fails nothing.
  const QString suffix = QStringLiteral(".%1.new").arg(QCoreApplication::applicationPid());
  for (const auto& [folder, published] : std::as_const(mRuns)) {
    const QString staged = published + suffix;
    QDir(staged).removeRecursively();
    if (!copyFolder(folder, staged)) continue;
    QDir(published).removeRecursively();
    if (!QDir().rename(staged, published)) QDir(staged).removeRecursively();
  }
  mRuns.clear();
}

bool Road::startInterface(const QJsonArray& steps, double timeScale, QString& error, const QString& run) {
  // An earlier run of the same name goes out before its folder is emptied.
  if (std::any_of(mRuns.cbegin(), mRuns.cend(), [&](const auto& r) { return QFileInfo(r.first).fileName() == run; }))
    publishRuns();
  const QString folder = QDir::homePath() + QStringLiteral("/e2e-runs/") + run;
  mRunFolder = folder;
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  mRuns.append({folder, shotsFolder() + QLatin1Char('/') + run});
  mScriptPath = QDir::homePath() + QStringLiteral("/ui-script-") + run + QStringLiteral(".json");
  mLogPath = folder + QStringLiteral("/driver-log.json");
  const QJsonObject script{{QStringLiteral("timeoutMs"), 60000},
                           {QStringLiteral("shots"), folder},
                           {QStringLiteral("timeScale"), timeScale},
                           {QStringLiteral("steps"), steps}};
  writeFile(mScriptPath, QJsonDocument(script).toJson());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OSTREL_UI_DRIVER_SCRIPT"), mScriptPath);
  environment.insert(QStringLiteral("OSTREL_UI_DRIVER_LOG"), mLogPath);
  if (mWallet) mWallet->addTo(environment);
  mInterface.setProcessEnvironment(environment);
  mInterface.start(programPath(QStringLiteral("dodoze-ostrel-e2e")), {});
  if (!mInterface.waitForStarted()) {
    error = QStringLiteral("dodoze-ostrel-e2e did not start");
    return false;
  }
  return true;
}

QJsonObject Road::driverLog() const { return QJsonDocument::fromJson(readFile(mLogPath)).object(); }

bool Road::waitForMark(const QString& name, std::chrono::milliseconds limit) {
  return waitUntil(
             [&] {
               return driverLog().value(QStringLiteral("marks")).toArray().contains(name) ||
                      mInterface.state() == QProcess::NotRunning;
             },
             limit) &&
         driverLog().value(QStringLiteral("marks")).toArray().contains(name);
}

::testing::AssertionResult Road::reachesMark(const QString& name, std::chrono::milliseconds limit) {
  if (waitForMark(name, limit)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the driver did not reach the mark " << name.toStdString() << "\n"
                                       << QJsonDocument(driverLog()).toJson().toStdString();
}

bool Road::waitForDriver(std::chrono::milliseconds limit, QString& report) {
  waitUntil(
      [&] { return driverLog().value(QStringLiteral("done")).toBool() || mInterface.state() == QProcess::NotRunning; },
      limit);
  const QJsonObject log = driverLog();
  if (log.value(QStringLiteral("done")).toBool() && log.value(QStringLiteral("ok")).toBool()) return true;
  report = QString::fromUtf8(QJsonDocument(log).toJson());
  if (!log.value(QStringLiteral("done")).toBool())
    report.prepend(QStringLiteral("the driver did not finish in time\n"));
  return false;
}

int Road::waitForInterfaceExit(std::chrono::milliseconds limit) {
  if (!waitUntil([&] { return mInterface.state() == QProcess::NotRunning; }, limit)) return -1;
  return mInterface.exitStatus() == QProcess::NormalExit ? mInterface.exitCode() : -1;
}

void Road::drive(const QJsonArray& steps, double timeScale, std::chrono::milliseconds limit,
                 const std::function<void()>& meanwhile, const QString& run) {
  QString error;
  ASSERT_TRUE(startInterface(steps, timeScale, error, run)) << error.toStdString();
  if (meanwhile) {
    ASSERT_NO_FATAL_FAILURE(meanwhile());
  }
  QString report;
  ASSERT_TRUE(waitForDriver(limit, report)) << report.toStdString();
  EXPECT_EQ(waitForInterfaceExit(30s), 0);
}

bool Road::waitForServiceIdle(std::chrono::milliseconds limit) {
  IPCClient ipc(toolConnection());
  if (!waitUntil([&] { return ipc.setupConnection(); }, 20s)) return false;
  return waitUntil([&] { return ipc.service()->getServiceStatus().updateStatus() == 0; }, limit);
}

bool Road::setDownloadRate(qint64 bytesPerSecond) { return Simulator::setRate(mSimulator->baseUrl(), bytesPerSecond); }

void Road::restartTheDevice() {
  mStandIn.write("restart\n");
  mStandIn.waitForBytesWritten(5000);
}

QStringList Road::standInLines() {
  mStandInOutput += mStandIn.readAll();
  return QString::fromUtf8(mStandInOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int Road::requestCount(const QString& path) const { return int(requests(path).size()); }

QList<QJsonObject> Road::requests(const QString& path) const {
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(mSimulator->url(QStringLiteral("/_sim/requests"))));
  waitUntil([&] { return reply->isFinished(); }, 10s);
  const QJsonArray received = QJsonDocument::fromJson(reply->readAll()).array();
  reply->deleteLater();
  QList<QJsonObject> matching;
  for (const QJsonValue& r : received)
    if (r.toObject().value(QStringLiteral("path")).toString() == path) matching << r.toObject();
  return matching;
}

QByteArray Road::firmware() const { return readFile(mFixtures + QLatin1Char('/') + QLatin1String(kFirmwareFixture)); }

QString Road::firmwareDownloadPath() const { return QStringLiteral("/files/") + QLatin1String(kFirmwareFixture); }

QString Road::deviceSoftwareVersion() const {
  const QString xml = QString::fromUtf8(readFile(mVolume + QStringLiteral("/Dodoze/DodozeDevice.xml")));
  const auto match = QRegularExpression(QStringLiteral("<SoftwareVersion>([^<]*)</SoftwareVersion>")).match(xml);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace e2e
