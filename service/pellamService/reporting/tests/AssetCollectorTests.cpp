// The asset collector against the simulator: which files it finds, where it sends them, when
// it deletes them from the device, and what it refuses.

#include "core/tests/web/WebTestSupport.h"
#include "service/pellamService/reporting/AssetCollector.h"
#include "service/pellamService/reporting/tests/ReportingTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>

namespace {

using reporttest::FolderDevice;
using reporttest::FolderDeviceIO;

constexpr quint32 kUnit = 3000000001u;

class FixedSettings : public UploadSettingsSource {
 public:
  QList<AssetUploadSetting> settings;
  std::optional<Error> error;
  std::atomic<int> asked{0};
  void getConsentedUnitUploadSettings(quint32 unitId, bool isSync, Block completionBlock) override {
    EXPECT_EQ(unitId, kUnit);
    EXPECT_FALSE(isSync);
    ++asked;
    completionBlock(settings, error);
  }
};

DeviceDataType location(const QString& folder, const QString& base, const QString& extension, qint32 direction) {
  DeviceDataType type;
  type.setFilePath(folder);
  type.setFileBase(base);
  type.setFileExtension(extension);
  type.setTransferDirection(direction);
  return type;
}

class AssetCollectorTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    device =
        std::make_shared<FolderDevice>(kUnit, QStringLiteral("Edge"), QDir::temp().filePath(QStringLiteral("device")));
    io = std::make_shared<FolderDeviceIO>();
    settings = std::make_shared<FixedSettings>();
    DataTypeContainer logs(QStringLiteral("DeviceLogs"));
    logs.setFiles({location(QStringLiteral("Dodoze/Debug"), QStringLiteral("log"), QStringLiteral("txt"),
                            kTransferDirectionOutput)});
    DataTypeContainer toDevice(QStringLiteral("Firmware"));
    toDevice.setFiles(
        {location(QStringLiteral("Dodoze/RemoteSW"), QStringLiteral("fw"), QString(), kTransferDirectionInput)});
    device->dataTypes = {{logs.name(), logs}, {toDevice.name(), toDevice}};
  }
  QString deviceFile(const QString& path, const QByteArray& bytes = "asset bytes") {
    const QString full = device->root() + QLatin1Char('/') + path;
    ostrel::test::writeFile(full, bytes);
    return full;
  }
  AssetUploadLocation upload(const QString& name, bool authentication = false) {
    return AssetUploadLocation{simulator->url(QStringLiteral("/assets/upload/") + name).toString(), authentication};
  }
  void collect(std::shared_ptr<AssetCollector> collector = nullptr) {
    if (!collector) collector = AssetCollector::create(device, io, settings);
    std::atomic<bool> done{false};
    collector->collectAssets([&] { done = true; });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(30)));
  }
  QList<webtest::ReceivedRequest> uploads() {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path.startsWith(QLatin1String("/assets/upload/"))) out << r;
    return out;
  }

  std::shared_ptr<FolderDevice> device;
  std::shared_ptr<FolderDeviceIO> io;
  std::shared_ptr<FixedSettings> settings;
};

TEST(AssetUploadName, CarriesTheTimeBeforeTheExtension) {
  const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9));
  EXPECT_EQ(AssetCollector::uploadName(QStringLiteral("Dodoze/Debug/log.txt"), time),
            QStringLiteral("log-[2024-03-05]14.07.09.txt"));
  EXPECT_EQ(AssetCollector::uploadName(QStringLiteral("a.b.fit"), time),
            QStringLiteral("a.b-[2024-03-05]14.07.09.fit"));
}

TEST_F(AssetCollectorTest, DeviceThatIsNotConnectedIsLeftAlone) {
  device = std::make_shared<FolderDevice>(kUnit, QStringLiteral("Edge"), device->root(), false);
  collect();
  EXPECT_EQ(settings->asked.load(), 0);
  EXPECT_TRUE(received().isEmpty());
}

TEST_F(AssetCollectorTest, FilesGoToOpenAddressesAndLeaveTheDeviceOnceDelivered) {
  const QString log = deviceFile(QStringLiteral("Dodoze/Debug/LOG_0001.TXT"), "first log");
  deviceFile(QStringLiteral("Dodoze/Debug/notes.txt"));  // does not match the data type
  settings->settings = {AssetUploadSetting{QStringLiteral("DeviceLogs"),
                                           {upload(QStringLiteral("signed"), true), upload(QStringLiteral("open"))},
                                           {},
                                           true}};
  collect();

  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.at(0).path, QStringLiteral("/assets/upload/open"));
  EXPECT_EQ(QByteArray::fromBase64(sent.at(0).body), QByteArray("first log"));
  EXPECT_EQ(sent.at(0).headers.value(QStringLiteral("unitid")), QString::number(kUnit));
  EXPECT_EQ(sent.at(0).headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^LOG_0001-\\[\\d{4}-\\d\\d-\\d\\d\\]\\d\\d\\.\\d\\d\\.\\d\\d\\.TXT$"))
                  .match(sent.at(0).headers.value(QStringLiteral("filename")))
                  .hasMatch());
  EXPECT_FALSE(QFileInfo::exists(log));
}

TEST_F(AssetCollectorTest, UndeliveredFilesStayOnTheDevice) {
  const QString log = deviceFile(QStringLiteral("Dodoze/Debug/log1.txt"));
  settings->settings = {
      AssetUploadSetting{QStringLiteral("DeviceLogs"),
                         {upload(QStringLiteral("failing")),
                          // Plain http to another host is refused before anything is sent.
                          AssetUploadLocation{QStringLiteral("http://assets.example.com/upload"), false},
                          AssetUploadLocation{QStringLiteral("not a url at all"), false}},
                         {},
                         true}};
  script(QStringLiteral("POST"), QStringLiteral("/assets/upload/failing"), 500);
  collect();
  EXPECT_EQ(uploads().size(), 1);
  EXPECT_TRUE(QFileInfo::exists(log));

  // A redirect-free 2xx other than 200 still counts as delivered.
  script(QStringLiteral("POST"), QStringLiteral("/assets/upload/accepted"), 202);
  settings->settings = {
      AssetUploadSetting{QStringLiteral("DeviceLogs"), {upload(QStringLiteral("accepted"))}, {}, true}};
  collect();
  EXPECT_FALSE(QFileInfo::exists(log));
}

TEST_F(AssetCollectorTest, ExpectedSourcesWhenTheDeviceDeclaresNoReadableFiles) {
  const QString firmware = deviceFile(QStringLiteral("Dodoze/Crash/crash_1.dmp"));
  const QString keep = deviceFile(QStringLiteral("Dodoze/Crash/keep.dmp"));
  settings->settings = {
      // A data type that only goes to the device: its expected sources are searched instead.
      AssetUploadSetting{QStringLiteral("Firmware"),
                         {upload(QStringLiteral("crash"))},
                         {location(QStringLiteral("Dodoze/Crash"), QStringLiteral("crash_"), QStringLiteral("dmp"), 3)},
                         false},
      // Unknown on the device: the same.
      AssetUploadSetting{QStringLiteral("Unknown"),
                         {upload(QStringLiteral("unknown"))},
                         {location(QStringLiteral("Dodoze/Crash"), QStringLiteral("keep"), QString(), 3)},
                         false},
  };
  collect();
  QStringList paths;
  for (const auto& r : uploads()) paths << r.path;
  EXPECT_EQ(paths, (QStringList{QStringLiteral("/assets/upload/crash"), QStringLiteral("/assets/upload/unknown")}));
  EXPECT_TRUE(QFileInfo::exists(firmware));  // no deletion asked
  EXPECT_TRUE(QFileInfo::exists(keep));
}

TEST_F(AssetCollectorTest, InvalidDeclarationEndsOnlyItsEntry) {
  DataTypeContainer broken(QStringLiteral("Broken"));
  broken.setFiles({location(QStringLiteral("Dodoze/Debug"), QString(), QString(), kTransferDirectionOutput)});
  device->dataTypes.insert(broken.name(), broken);
  deviceFile(QStringLiteral("Dodoze/Debug/log1.txt"));
  settings->settings = {AssetUploadSetting{QStringLiteral("Broken"), {upload(QStringLiteral("broken"))}, {}, false},
                        AssetUploadSetting{QStringLiteral("DeviceLogs"), {upload(QStringLiteral("logs"))}, {}, false}};
  collect();
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.at(0).path, QStringLiteral("/assets/upload/logs"));
}

TEST_F(AssetCollectorTest, SettingsErrorOrCancelSendsNothing) {
  deviceFile(QStringLiteral("Dodoze/Debug/log1.txt"));
  settings->settings = {AssetUploadSetting{QStringLiteral("DeviceLogs"), {upload(QStringLiteral("logs"))}, {}, true}};
  settings->error = Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain),
                                           kHttpStatusInternalServerError, QStringLiteral("no settings"));
  collect();
  settings->error.reset();
  auto collector = AssetCollector::create(device, io, settings);
  collector->cancel();
  collect(collector);
  EXPECT_EQ(settings->asked.load(), 2);
  EXPECT_TRUE(io->reads().isEmpty());
  EXPECT_TRUE(uploads().isEmpty());
}

}  // namespace
