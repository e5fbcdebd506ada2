// The device manager's library load at start-up with 500 managed device folders on the
// computer (each with a description file of about 20 KB, the device FIT file and the
// additional-information file with a settings menu and an archived mount point), none of the
// devices attached: the time from making the manager to the published library, and the peak
// resident memory of the whole process once the load and its completion are done.
// Goal: under 1 s and under 60 MB.
//
//   build/bench/devicemanager_bench
//
// Runs in a private home folder; the web services point at a closed loopback port, so nothing
// leaves the machine.
#include "DeviceLib/Detection/UdevSource.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

constexpr int kDevices = 500;
constexpr quint32 kFirstUnit = 3900000000u;

class NullUdev : public UdevSource {
 public:
  std::optional<BlockDeviceIdentity> blockDevice(quint32, quint32) override { return std::nullopt; }
  QList<UsbDeviceEntry> usbDevices() override { return {}; }
  std::unique_ptr<UsbMonitor> createUsbMonitor() override { return nullptr; }
};

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

void writeDeviceFolders() {
  FitMenuGroup menu(0);
  for (int g = 1; g <= 8; ++g) {
    FitMenuGroup group(g);
    for (int f = 1; f <= 11; ++f) group.addField(FitMenuField(f, 1));
    menu.addChildGroup(group);
  }
  const QByteArray fit = sample_device::deviceFit();
  for (int i = 0; i < kDevices; ++i) {
    const quint32 unit = kFirstUnit + quint32(i);
    const QString folder = NonVol::deviceCachePath(unit);
    writeFile(folder + "/DodozeDevice.xml", sample_device::paddedDescriptionXml(20 * 1024, unit));
    writeFile(folder + "/Device.FIT", fit);
    const QVariantMap info{
        {kDeviceFriendlyNameKey, QStringLiteral("Forelan 245 - %1").arg(i)},
        {kDeviceSerialNumber, QStringLiteral("3YX%1").arg(i)},
        {kDeviceFaqUrl, QStringLiteral("https://support.dodoze.com/forelan245")},
        {kUnitDisplayInfoExpiration, QDateTime::currentDateTimeUtc().addDays(10)},
        {kDeviceManuals, DeviceUtilities::archiveManuals({Hyperlink("Manual", "https://static.dodoze.com/m.pdf")})},
        {kDeviceMarketSegment, qint64(kMarketSegmentFitness)},
        {kDeviceMapStorageLocation, qint64(kMapStorageInternal)},
        {kDeviceIsSupportedByKinexa, true},
        {kDeviceSettingsMenu, DeviceUtilities::archiveSettingsMenu(menu)},
        {kDeviceMountPoint,
         DeviceUtilities::archiveMountPointValue(MassStorageMountPoint::create(QUrl::fromLocalFile("/media/FORELAN")))},
        {kDeviceHistoricalTransferRate, 2400.0},
    };
    (void)platform::PropertyList::write(folder + "/AdditionalInfo.plist", info);
    writeFile(folder + "/device_image.png", "\x89PNG\r\n\x1a\n");
  }
}

// VmHWM (peak) or VmRSS (now) of this process, in MB.
double residentMB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

void BM_LibraryLoad(benchmark::State& state) {
  const double before = residentMB("VmHWM:");
  double firstMs = 0;
  QTemporaryDir tables;
  const QString table = tables.path() + "/mountinfo";
  QFile(table).open(QIODevice::WriteOnly);
  auto workspace = std::make_shared<Workspace>(Workspace::Options{table, std::make_shared<NullUdev>()});
  qsizetype loaded = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    auto manager = DeviceManager::create(DeviceManager::Options{workspace});
    while (!manager->deviceLibrary()) QThread::usleep(200);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(seconds);
    if (firstMs == 0) firstMs = seconds * 1000;
    loaded = manager->getAllDevices().size();
    while (!manager->isLoaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Let the completion's web questions fail and their answers land.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    manager.reset();
  }
  state.counters["devices"] = double(loaded);
  state.counters["first_load_ms"] = firstMs;  // rewrites the fixture's files in the service's form
  state.counters["rss_before_MB"] = before;
  state.counters["peak_rss_MB"] = residentMB("VmHWM:");
  if (loaded != kDevices) state.SkipWithError("not every device folder was loaded");
}
BENCHMARK(BM_LibraryLoad)
    ->Name("LibraryLoad/500devices")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const QString path = home.path() + "/" + name;
    QDir().mkpath(path);
    ::setenv(name, (std::string(name) == "HOME" ? home.path() : path).toLocal8Bit().constData(), 1);
  }
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
  platform::UserDefaults::standard().setBool(true, kClientKeychainUpdatedKey);
  platform::UserDefaults::forDomain(kVastelApplicationClientBundleId).setBool(true, ServerUtil::kGeolocationValidKey);
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  QVariantMap overrides;
  for (const char* key :
       {"ArdleyBaseUrl", "SyncBaseUrl", "KinexaBaseUrl", "ITServicesBaseUrl", "SsoBaseUrl", "MyDodozeBaseUrl",
        "GeolocationBaseUrl", "StaticCdnBaseUrl", "DodozeBaseUrl", "RavikBaseUrl"}) {
    overrides.insert(QString::fromLatin1(key), QStringLiteral("http://127.0.0.1:1/"));
  }
  (void)platform::PropertyList::write(NonVol::overridesPath(), overrides);
  writeDeviceFolders();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
