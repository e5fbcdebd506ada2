// Logs for product support: what goes into the archive, the result codes, and the desktop
// archives of the connected devices with their names kept on the desktop.

#include "UtilLib/StringAdditions.h"
#include "core/crash/CrashHandler.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/reporting/LogReporter.h"
#include "service/pellamService/reporting/tests/ReportingTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>

namespace {

using reporttest::FixedDevices;
using reporttest::FolderDevice;
using reporttest::FolderDeviceIO;

const QString kVersion = QStringLiteral("7.1.2 (7120)");
const QString kReportPath = QStringLiteral("/Lorvan/ProtobufApi/ApplicationService/ReportErrorEvent");
const QString kCode = QStringLiteral("PS-1234");  // a code the simulator knows

QString crashName(const QString& process, const QDateTime& date) {
  return QStringLiteral("%1_%2_host.crash").arg(process, date.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

class LogReporterTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    devices = std::make_shared<FixedDevices>();
    io = std::make_shared<FolderDeviceIO>();
    desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The cases of a program share its home: each starts without the crash reports, device
    // folders, desktop archives and device roots an earlier case left.
    QDir(CrashHandler::crashReportDirectory()).removeRecursively();
    ostrel::test::emptyFolder(NonVol::deviceCachePath());
    ostrel::test::emptyFolder(desktop);
    for (const QString& root :
         QDir::temp().entryList({QStringLiteral("device-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
      QDir(QDir::temp().filePath(root)).removeRecursively();
    }
  }

  // Sends the logs and waits for the one result.
  qint32 send(const QString& code) {
    std::atomic<int> result{0};
    std::atomic<int> calls{0};
    LogReporter::create(devices, io)->sendLogsToProductSupportWithCode(code, [&](qint32 r) {
      result = r;
      ++calls;
    });
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return calls.load() > 0; }, std::chrono::seconds(30)));
    ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), 1);
    return result.load();
  }
  QList<webtest::ReceivedRequest> reports() {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path == kReportPath) out << r;
    return out;
  }
  std::shared_ptr<FolderDevice> device(quint32 unit, const QString& model, bool connected = true,
                                       qint32 mountType = 0) {
    const QString root = QDir::temp().filePath(QStringLiteral("device-%1").arg(unit));
    return std::make_shared<FolderDevice>(unit, model, root, connected, mountType);
  }
  QStringList desktopFiles() const { return QDir(desktop).entryList(QDir::Files | QDir::System, QDir::Name); }

  std::shared_ptr<FixedDevices> devices;
  std::shared_ptr<FolderDeviceIO> io;
  QString desktop;
};

TEST_F(LogReporterTest, ArchiveHoldsRecentCrashesDeviceFilesLogsAndOverrides) {
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime yesterday = now.addDays(-1);
  const QDateTime nineDaysAgo = now.addDays(-9);
  const QString crashes = CrashHandler::crashReportDirectory();
  const QByteArray current = reporttest::crashText(kVersion, QStringLiteral("reason: x"), {});
  const auto crash = [&](const QString& name, const QByteArray& text) {
    ostrel::test::writeFile(stringByAppendingPath(crashes, name), text);
  };
  crash(crashName(QStringLiteral("Dodoze Ostrel"), yesterday), current);
  crash(crashName(QStringLiteral("Dodoze Ostrel Service"), yesterday),
        current);  // its name begins with the client's too
  crash(crashName(QStringLiteral("Dodoze Ostrel Service"), yesterday.addSecs(-60)),
        reporttest::crashText(QStringLiteral("7.0.0 (7000)"), QString(), {}));  // another version
  crash(crashName(QStringLiteral("Dodoze Ostrel"), nineDaysAgo), current);      // too old
  crash(QStringLiteral("Dodoze Ostrel.crash"), current);                        // no date in the name
  crash(crashName(QStringLiteral("Other"), yesterday), current);                // another program

  for (const auto& [prefix, date] :
       {std::pair{QStringLiteral("Client"), yesterday}, std::pair{QStringLiteral("Service"), now},
        std::pair{QStringLiteral("Service"), nineDaysAgo}}) {
    ostrel::test::writeFile(
        stringByAppendingPath(DodozeLogs::logsDirectory(), VastelLogFileManager::fileNameFor(prefix, date)),
        "log of " + prefix.toUtf8());
  }
  ostrel::test::writeFile(
      stringByAppendingPath(NonVol::deviceCachePath(3000000001u), QStringLiteral("DodozeDevice.xml")), "<Device/>");
  QDir().mkpath(NonVol::deviceCachePath(3000000002u));  // no description file
  ostrel::test::writeFile(stringByAppendingPath(NonVol::deviceCachePath(), QStringLiteral("notes.txt")), "stray");
  // A secret in the overrides stays on the computer.
  QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  overrides.insert(QStringLiteral("IPCAuthenticationKey"), QStringLiteral("s3cret-value"));
  overrides.insert(QStringLiteral("Environment"),
                   QVariantMap{{QStringLiteral("ApiToken"), QStringLiteral("t0ken-value")},
                               {QStringLiteral("Name"), QStringLiteral("Test")}});
  ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(), overrides));

  EXPECT_EQ(send(kCode), kLogReportSent);

  const auto sent = reports();
  ASSERT_EQ(sent.size(), 1);
  const QJsonObject body = sent.at(0).json();
  EXPECT_EQ(body.value(QStringLiteral("ReferenceCode")).toString(), kCode);
  EXPECT_EQ(body.value(QStringLiteral("Message")).toString(), QStringLiteral("Product Support Logs"));
  EXPECT_EQ(body.value(QStringLiteral("EventClientInfo")).toObject().value(QStringLiteral("Component")).toString(),
            QStringLiteral("Service"));
  const auto archive =
      reporttest::readZipData(QByteArray::fromBase64(body.value(QStringLiteral("ErrorData")).toString().toLatin1()));
  QStringList expected{QStringLiteral("3000000001.xml"),
                       crashName(QStringLiteral("Dodoze Ostrel"), yesterday),
                       crashName(QStringLiteral("Dodoze Ostrel Service"), yesterday),
                       VastelLogFileManager::fileNameFor(QStringLiteral("Client"), yesterday),
                       VastelLogFileManager::fileNameFor(QStringLiteral("Service"), now),
                       QStringLiteral("overrides.plist")};
  expected.sort();
  QStringList names = archive.keys();
  names.sort();
  EXPECT_EQ(names, expected);
  const QByteArray packedOverrides = archive.value(QStringLiteral("overrides.plist"));
  EXPECT_TRUE(packedOverrides.contains("ArdleyBaseUrl"));
  EXPECT_TRUE(packedOverrides.contains("<string>Test</string>"));
  EXPECT_FALSE(packedOverrides.contains("s3cret-value"));
  EXPECT_FALSE(packedOverrides.contains("t0ken-value"));
  EXPECT_TRUE(
      QDir(QDir::tempPath()).entryList({QStringLiteral("ostrel.*")}).isEmpty());  // the archive went after sending
}

TEST_F(LogReporterTest, ResultCodes) {
  // The web service rejects the code: result 2 and no desktop archive.
  devices->devices = {device(1, QStringLiteral("Edge"))};
  ostrel::test::writeFile(QDir::temp().filePath(QStringLiteral("device-1/Dodoze/Settings/a.fit")), "fit");
  EXPECT_EQ(send(QStringLiteral("NOT-A-CODE")), kLogReportInvalidCode);
  EXPECT_TRUE(desktopFiles().isEmpty());

  script(QStringLiteral("POST"), kReportPath, 500);
  EXPECT_EQ(send(kCode), kLogReportFailed);
  EXPECT_TRUE(desktopFiles().isEmpty());

  // Nothing collected, nothing sent: the crash folder is no folder, or no temporary file can be made.
  const int sentBefore = int(reports().size());
  ostrel::test::writeFile(CrashHandler::crashReportDirectory(), "a file");
  EXPECT_EQ(send(kCode), kLogReportNoLogs);
  QFile::remove(CrashHandler::crashReportDirectory());
  const QByteArray tmp = qgetenv("TMPDIR");
  ostrel::test::writeFile(QString::fromLocal8Bit(tmp + "/not-a-folder"), "x");
  qputenv("TMPDIR", tmp + "/not-a-folder");
  EXPECT_EQ(send(kCode), kLogReportNoLogs);
  qputenv("TMPDIR", tmp);
  EXPECT_EQ(reports().size(), sentBefore);
}

TEST_F(LogReporterTest, ConnectedDevicesAreSavedToTheDesktop) {
  auto first = device(1, QStringLiteral("Edge 540"));
  auto second = device(2, QStringLiteral("Edge 540"));
  auto gone = device(3, QStringLiteral("Fenix"), false);
  // ANT devices count as connected when the ANT stick is ready, whatever their mount point says.
  auto ant = device(4, QStringLiteral("Forerunner"), false, kMountTypeAntFs);
  devices->devices = {first, second, gone, ant};
  devices->antStatus = 2;
  for (const auto& d : {first, second, gone, ant}) {
    ostrel::test::writeFile(d->root() + QStringLiteral("/Dodoze/Activities/run.fit"), "run");
    ostrel::test::writeFile(d->root() + QStringLiteral("/Dodoze/exact.bin"),
                            QByteArray(LogReporter::kMaximumDeviceFileSize, 'e'));
    ostrel::test::writeFile(d->root() + QStringLiteral("/Dodoze/large.bin"),
                            QByteArray(LogReporter::kMaximumDeviceFileSize + 1, 'l'));
  }

  EXPECT_EQ(send(kCode), kLogReportSent);
  EXPECT_EQ(desktopFiles(),
            (QStringList{QStringLiteral("Dodoze-Edge 540-PS-1234"), QStringLiteral("Dodoze-Edge 5401-PS-1234"),
                         QStringLiteral("Dodoze-Forerunner-PS-1234")}));
  const auto saved = reporttest::readZip(QDir(desktop).filePath(QStringLiteral("Dodoze-Edge 540-PS-1234")));
  QStringList names = saved.keys();
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("exact.bin"), QStringLiteral("run.fit")}));
  EXPECT_EQ(saved.value(QStringLiteral("exact.bin")).size(), LogReporter::kMaximumDeviceFileSize);

  // The stick not ready: an ANT device is skipped even when its mount point says connected.
  auto vivo = device(5, QStringLiteral("Vivo"), true, kMountTypeAntPacketProtocol);
  ostrel::test::writeFile(vivo->root() + QStringLiteral("/Dodoze/a.fit"), "a");
  devices->devices = {vivo};
  devices->antStatus = 1;
  EXPECT_EQ(send(QStringLiteral("PS-7777")), kLogReportSent);
  EXPECT_EQ(desktopFiles().size(), 3);
}

TEST_F(LogReporterTest, DesktopArchiveNamesStayOnTheDesktopAndOverwriteNothing) {
  const struct {
    const char* model;
    const char* code;
    const char* name;
  } cases[] = {
      {"Edge 540", "PS-1234", "Dodoze-Edge 540-PS-1234"},
      {"../../etc/passwd", "PS-1234", "Dodoze-.._.._etc_passwd-PS-1234"},
      {".hidden", "a/../../b", "Dodoze-.hidden-a_.._.._b"},
      {"", "", "Dodoze-_-_"},
      {"Nüvi 2\n", "x\\y", "Dodoze-Nüvi 2_-x_y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogReporter::desktopArchiveName(QString::fromUtf8(c.model), QString::fromUtf8(c.code), std::nullopt),
              QString::fromUtf8(c.name));
  EXPECT_EQ(LogReporter::desktopArchiveName(QStringLiteral("../x"), QStringLiteral("c"), 3u),
            QStringLiteral("Dodoze-.._x3-c"));

  // A file and a link already there are left as they are; the archive takes the next free name.
  auto edge = device(1, QStringLiteral("Edge/../../escape"));
  ostrel::test::writeFile(edge->root() + QStringLiteral("/Dodoze/a.fit"), "a");
  devices->devices = {edge};
  const QString taken = QDir(desktop).filePath(QStringLiteral("Dodoze-Edge_.._.._escape-PS-1234"));
  ostrel::test::writeFile(taken, "the user's own file");
  const QString outside = QDir::temp().filePath(QStringLiteral("outside"));
  ASSERT_TRUE(QFile::link(outside, QDir(desktop).filePath(QStringLiteral("Dodoze-Edge_.._.._escape1-PS-1234"))));

  EXPECT_EQ(send(kCode), kLogReportSent);
  EXPECT_EQ(ostrel::test::readFile(taken), QByteArray("the user's own file"));
  EXPECT_FALSE(QFileInfo::exists(outside));
  EXPECT_EQ(reporttest::readZip(QDir(desktop).filePath(QStringLiteral("Dodoze-Edge_.._.._escape2-PS-1234"))).keys(),
            QStringList{QStringLiteral("a.fit")});
}

TEST(LogReporterRules, OneWeekWindowAndDeviceFolders) {
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_TRUE(LogReporter::verifyDateIsWithinOneWeek(now.addDays(-1)));
  EXPECT_TRUE(LogReporter::verifyDateIsWithinOneWeek(now.addDays(-7).addSecs(60)));
  EXPECT_FALSE(LogReporter::verifyDateIsWithinOneWeek(now.addDays(-9)));
  EXPECT_FALSE(LogReporter::verifyDateIsWithinOneWeek(std::nullopt));
  EXPECT_FALSE(LogReporter::verifyDateIsWithinOneWeek(QDateTime()));

  ostrel::test::emptyFolder(NonVol::deviceCachePath());  // without the folders of earlier cases
  QDir().mkpath(NonVol::deviceCachePath(3000000001u));
  QDir().mkpath(NonVol::deviceCachePath(12u));
  ostrel::test::writeFile(stringByAppendingPath(NonVol::deviceCachePath(), QStringLiteral("12abc")), "");
  const auto folders = LogReporter::create()->deviceDirectories();
  EXPECT_EQ(folders.keys(), (QList<quint32>{12u, 3000000001u}));
  EXPECT_EQ(folders.value(12u), NonVol::deviceCachePath(12u));
}

}  // namespace
