// The main road's wall time, from writing the device's mount line to the queue pod's up-to-date
// view, with every minimum display time at zero, a stand-in that comes back at once and a 100 MB
// firmware file; against its peer, the plain steps the road is made of: curl fetching the same
// URL from the same simulator and cp of the header-stripped file to the same volume folder. Each
// repetition runs in a process of its own with a fresh home (the service keeps what it learns),
// plain steps first, then the road; the median of three is compared. Goal: the road takes at
// most 2 s more than the plain steps.
//
//   bench/e2e_road [--repetitions N]

#include "tests/e2e/Road.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kFirmwareBytes = qint64(100) * 1000 * 1000;

QJsonObject step(const QString& op, QJsonObject more = {}) {
  more.insert(QStringLiteral("op"), op);
  return more;
}
QJsonObject named(const QString& op, const QString& name, const QString& within = {}) {
  QJsonObject s{{QStringLiteral("name"), name}};
  if (!within.isEmpty()) s.insert(QStringLiteral("within"), within);
  return step(op, s);
}
QJsonObject ofClass(const QString& op, const QString& className) {
  return step(op, {{QStringLiteral("class"), className}});
}

QJsonArray roadSteps() {
  const QString pod = QStringLiteral("QueuePodViewController");
  return {ofClass(QStringLiteral("wait"), QStringLiteral("WelcomeViewController")),
          step(QStringLiteral("click"), {{QStringLiteral("within"), QStringLiteral("WelcomeViewController")},
                                         {QStringLiteral("textKey"), QStringLiteral("GetStarted")}}),
          ofClass(QStringLiteral("wait"), QStringLiteral("DeviceHubView")),
          step(QStringLiteral("mark"), {{QStringLiteral("name"), QStringLiteral("hub")}}),
          step(QStringLiteral("expect"), {{QStringLiteral("class"), QStringLiteral("DeviceHubView")},
                                          {QStringLiteral("property"), QStringLiteral("toolTip")},
                                          {QStringLiteral("valueKey"), QStringLiteral("UsbConnected")}}),
          ofClass(QStringLiteral("click"), QStringLiteral("DeviceHubView")),
          named(QStringLiteral("wait"), QStringLiteral("softwareUpdatesAvailableView"), pod),
          named(QStringLiteral("click"), QStringLiteral("installButton"), pod),
          step(QStringLiteral("click"), {{QStringLiteral("within"), QStringLiteral("EulaWindowController")},
                                         {QStringLiteral("textKey"), QStringLiteral("Accept")}}),
          named(QStringLiteral("click"), QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController")),
          step(QStringLiteral("wait"), {{QStringLiteral("name"), QStringLiteral("noUpdateAvailableView")},
                                        {QStringLiteral("within"), pod},
                                        {QStringLiteral("timeoutMs"), 300000}}),
          step(QStringLiteral("wait"), {{QStringLiteral("class"), QStringLiteral("QLabel")},
                                        {QStringLiteral("within"), pod},
                                        {QStringLiteral("text"), QStringLiteral("3.00")}}),
          step(QStringLiteral("mark"), {{QStringLiteral("name"), QStringLiteral("up-to-date")}})};
}

// One repetition in this process's fresh home: prints "<plain ms> <road ms>".
int runOnce() {
  ostrel::test::TestHome home;
  e2e::RoadOptions options;
  options.firmware = e2e::regionFile(kFirmwareBytes);
  options.restartDelayMs = 0;
  e2e::Road road(options);
  QString error;
  if (!road.setUp(error)) {
    std::fprintf(stderr, "e2e_road: %s\n", qPrintable(error));
    return 1;
  }

  // The plain steps: the same file from the same simulator, and the stripped bytes onto the volume.
  const QString work = QDir::home().filePath(QStringLiteral("plain"));
  QDir().mkpath(work);
  ostrel::test::writeFile(work + QStringLiteral("/stripped.bin"), e2e::strippedPayload(road.firmware()));
  const QString onDevice = road.volume() + QStringLiteral("/Dodoze/plain.bin");
  QElapsedTimer plain;
  plain.start();
  const int curl = QProcess::execute(
      QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), work + QStringLiteral("/download.rgn"),
                               road.simulator().url(road.firmwareDownloadPath()).toString()});
  const int cp = QProcess::execute(QStringLiteral("cp"), {work + QStringLiteral("/stripped.bin"), onDevice});
  const qint64 plainMs = plain.elapsed();
  QFile::remove(onDevice);
  if (curl != 0 || cp != 0) {
    std::fprintf(stderr, "e2e_road: curl (%d) or cp (%d) failed\n", curl, cp);
    return 1;
  }

  if (!road.startInterface(roadSteps(), 0.0, error, QStringLiteral("bench"))) {
    std::fprintf(stderr, "e2e_road: %s\n", qPrintable(error));
    return 1;
  }
  if (!road.waitForMark(QStringLiteral("hub"), 120s)) {
    std::fprintf(stderr, "e2e_road: the hub never showed the device\n");
    return 1;
  }
  QElapsedTimer timer;
  timer.start();
  road.plug();
  if (!road.waitForMark(QStringLiteral("up-to-date"), 600s)) {
    QString report;
    road.waitForDriver(1s, report);
    std::fprintf(stderr, "e2e_road: the road did not end up to date\n%s\n", qPrintable(report));
    return 1;
  }
  std::printf("%lld %lld\n", static_cast<long long>(plainMs), static_cast<long long>(timer.elapsed()));
  return 0;
}

void report(const char* name, std::vector<qint64> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-14s min %7.2f s  median %7.2f s  max %7.2f s\n", name, ms.front() / 1000.0, ms[ms.size() / 2] / 1000.0,
              ms.back() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the interface runs offscreen.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--once"))) return runOnce();
  int repetitions = 3;
  if (const auto at = args.indexOf(QStringLiteral("--repetitions")); at > 0 && at + 1 < args.size())
    repetitions = std::max(1, args.at(at + 1).toInt());

  std::printf("main road, %lld MB firmware, time scale 0, restart delay 0; peer: curl + cp of the same bytes\n",
              static_cast<long long>(kFirmwareBytes / 1000 / 1000));
  std::vector<qint64> plain, road, difference;
  for (int i = 0; i < repetitions; ++i) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    child.start(app.applicationFilePath(), {QStringLiteral("--once")});
    child.waitForFinished(-1);
    std::fputs(child.readAllStandardError().constData(), stderr);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || fields.size() != 2) {
      std::fprintf(stderr, "e2e_road: repetition %d failed\n", i + 1);
      return 1;
    }
    plain.push_back(fields.at(0).toLongLong());
    road.push_back(fields.at(1).toLongLong());
    difference.push_back(road.back() - plain.back());
    std::printf("run %d: curl + cp %.2f s, road %.2f s\n", i + 1, plain.back() / 1000.0, road.back() / 1000.0);
  }
  report("curl + cp", plain);
  report("road", road);
  report("road - plain", difference);
  std::vector<qint64> sortedPlain = plain, sortedRoad = road;
  std::sort(sortedPlain.begin(), sortedPlain.end());
  std::sort(sortedRoad.begin(), sortedRoad.end());
  const double extra = (sortedRoad[sortedRoad.size() / 2] - sortedPlain[sortedPlain.size() / 2]) / 1000.0;
  std::printf("difference of the medians: %.2f s (goal: at most 2.00 s) %s\n", extra, extra <= 2.0 ? "met" : "NOT met");
  return 0;
}
