#include "bench/support/BenchSupport.h"

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceUtilities.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace bench_support {

std::unique_ptr<QTemporaryDir> usePrivateHome() {
  auto home = std::make_unique<QTemporaryDir>();
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString path = QString::fromLatin1(name) == QLatin1String("HOME") ? home->path() : home->path() + "/" + name;
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv(name, path.toLocal8Bit().constData(), 1);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return home;
}

void useClosedWebServices() { useWebServicesAt(QStringLiteral("http://127.0.0.1:1")); }

void useWebServicesAt(const QString& base) {
  QVariantMap overrides;
  for (const char* key : {"ArdleyBaseUrl", "SyncBaseUrl", "KinexaBaseUrl", "ITServicesBaseUrl", "SsoBaseUrl",
                          "MyDodozeBaseUrl", "WhiteLabelCheckoutBaseUrl", "ZantrioStoreBaseUrl", "GeolocationBaseUrl",
                          "StaticCdnBaseUrl", "DodozeBaseUrl", "RavikBaseUrl"}) {
    overrides.insert(QString::fromLatin1(key), base + QLatin1Char('/'));
  }
  (void)platform::PropertyList::write(NonVol::overridesPath(), overrides);
}

void writeManagedDevices(int count, quint32 firstUnit) {
  const QByteArray fit = sample_device::deviceFit();
  const QByteArray sampleId = "<Id>" + QByteArray::number(sample_device::kUnitId) + "</Id>";
  for (int i = 0; i < count; ++i) {
    const quint32 unit = firstUnit + quint32(i);
    const QString folder = NonVol::deviceCachePath(unit);
    QDir().mkpath(folder);
    QByteArray xml = sample_device::descriptionXml();
    xml.replace(sampleId, "<Id>" + QByteArray::number(unit) + "</Id>");
    QFile description(folder + QStringLiteral("/DodozeDevice.xml"));
    if (description.open(QIODevice::WriteOnly)) description.write(xml);
    QFile deviceFit(folder + QStringLiteral("/Device.FIT"));
    if (deviceFit.open(QIODevice::WriteOnly)) deviceFit.write(fit);
    const QVariantMap info{{kDeviceFriendlyNameKey, QStringLiteral("Forelan 245 - %1").arg(i)},
                           {kDeviceMarketSegment, qint64(kMarketSegmentFitness)}};
    (void)platform::PropertyList::write(folder + QStringLiteral("/AdditionalInfo.plist"), info);
  }
}

void prepareServiceData(int devices, quint32 firstUnit) {
  platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
  useClosedWebServices();
  writeManagedDevices(devices, firstUnit);
}

std::shared_ptr<XMLDevice> plainDevice(const std::shared_ptr<MountPoint>& mountPoint, quint32 unitID,
                                       const QString& model) {
  ValueDeviceReader reader;
  reader.unitID = unitID;
  reader.manufacturerID = 1;
  reader.deviceType = 2697;
  reader.model = model;
  reader.softwarePartNumber = QStringLiteral("006-B2697-00");
  reader.softwareVersion = QStringLiteral("290");
  reader.dataTypes = DataTypesByName();
  reader.updateFiles = UpdateFilesByPart();
  reader.descriptionXml = QStringLiteral("<Device/>");
  return XMLDevice::initWithDevice(DodozeDevice::initWithReader(reader, mountPoint));
}

qint64 runToEnd(AbstractDeviceOperation& operation) {
  QEventLoop loop;
  QElapsedTimer timer;
  timer.start();
  operation.startWithCompletionHandler(
      [&loop](qint32, const std::optional<Error>&) { platform::dispatchMain([&loop] { loop.quit(); }); });
  operation.allowDeviceAccess();
  if (!operation.isComplete()) loop.exec();
  return timer.nsecsElapsed();
}

void printOurFigures(qint64 idleKiB, qint64 updateNs) {
  std::printf("rss-growth-kib %lld\n", static_cast<long long>(peakResidentKiB() - idleKiB));
  std::printf("update-ns %lld\n", static_cast<long long>(updateNs));
}

bool runOurSide(const QString& program, const QStringList& arguments, QList<double>* seconds, QList<double>* rssMiB,
                QByteArray* output) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(-1);
  const QByteArray out = p.readAllStandardOutput();
  if (output) *output = out;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "our run failed: %s\n", p.readAllStandardError().constData());
    return false;
  }
  for (const QByteArray& line : out.split('\n')) {
    if (line.startsWith("update-ns ")) seconds->append(line.mid(10).toDouble() / 1e9);
    if (line.startsWith("rss-growth-kib ")) rssMiB->append(line.mid(15).toDouble() / 1024);
  }
  return true;
}

double shellSeconds(const QString& script, bool* ok) {
  QElapsedTimer t;
  t.start();
  QProcess shell;
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
  shell.waitForFinished(-1);
  const bool succeeded = shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
  if (!succeeded) std::fprintf(stderr, "the peer failed (%d)\n", shell.exitCode());
  if (ok) *ok = succeeded;
  return double(t.nsecsElapsed()) / 1e9;
}

bool interleave(int rounds, const std::function<bool(bool ours)>& run) {
  std::mt19937 shuffle(20261219);
  for (int round = 0; round < rounds; ++round) {
    std::vector<bool> order{true, false};
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const bool ours : order) {
      if (!run(ours)) return false;
    }
  }
  return true;
}

bool interleaveAlternating(int rounds, const std::function<bool(bool ours)>& run) {
  for (int round = 0; round < rounds; ++round) {
    const bool oursFirst = round % 2 == 0;
    if (!run(oursFirst) || !run(!oursFirst)) return false;
  }
  return true;
}

QString startSimulator(QProcess& simulator, const QString& fixtures) {
  QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
  if (!fixtures.isEmpty()) arguments << QStringLiteral("--fixtures") << fixtures;
  simulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-simulator"), arguments);
  simulator.waitForReadyRead(10000);
  const int port = simulator.readLine().trimmed().split(' ').last().toInt();
  if (port <= 0) {
    std::fprintf(stderr, "the simulator did not start\n");
    return {};
  }
  return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void emptyFolder(const QString& folder) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString spread(QList<double> values, int decimals) {
  if (values.isEmpty()) return QStringLiteral("-");
  std::sort(values.begin(), values.end());
  return QStringLiteral("%1 / %2 / %3")
      .arg(values.first(), 0, 'f', decimals)
      .arg(median(values), 0, 'f', decimals)
      .arg(values.last(), 0, 'f', decimals);
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QStringLiteral("?");
}

double residentMB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

}  // namespace bench_support
