// The universal map queries against the simulator: the bodies it receives, the answers for the
// sample navigator and for other devices, empty and broken answers, and an update check of the
// sample navigator listing its universal-map updates and reinstalls through the check's filter.

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/tests/web/WebTestSupport.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/map/tests/RuleTestSupport.h"
#include "service/pellamService/updates/check/UpdateCheck.h"
#include "service/pellamService/updates/check/UpdateClock.h"
#include "service/pellamService/updates/universalmap/UniversalMapQueries.h"
#include "tools/devices/SampleDevice.h"

#include <QTemporaryDir>
#include <httplib.h>

namespace {

QStringList names(const QList<UniversalMap>& maps) {
  QStringList out;
  for (const UniversalMap& map : maps) out.append(map.displayName());
  return out;
}

class UniversalMapQueries : public webtest::SimulatorTest {
 protected:
  webtest::ReceivedRequest onlyRequest(const char* path) const {
    const auto all = received();
    EXPECT_EQ(all.size(), 1);
    if (all.isEmpty()) return {};
    const webtest::ReceivedRequest sent = all.last();
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.path, QString::fromLatin1(path));
    EXPECT_EQ(sent.headers.value("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("dodoze-client-name"), QStringLiteral("ostrel"));
    return sent;
  }
  void resetLog() const {
    httplib::Client client("127.0.0.1", simulator->port());
    client.Post("/_sim/reset");
  }
  // The sample navigator as read from a volume.
  XMLDevicePtr navigator() {
    EXPECT_TRUE(sample_navigator::writeDeviceFolder(volume.path()));
    StandardReaderFactory factory;
    const MountPointPtr mp = MassStorageMountPoint::create(QUrl::fromLocalFile(volume.path()));
    const DeviceReaderPtr reader = factory.readerForMountPoint(mp, nullptr);
    EXPECT_NE(reader, nullptr);
    if (!reader) return nullptr;
    return XMLDevice::initWithDevice(DodozeDevice::initWithReader(*reader, mp));
  }

  QTemporaryDir volume;
};

TEST_F(UniversalMapQueries, TheBodiesTheServiceSends) {
  const QString xml = QStringLiteral("<Device><Model><PartNumber>006-B3100-00</PartNumber></Model>\n</Device>");
  const auto updates = run(std::make_shared<GetUniversalMapsDelegate>(xml));
  ASSERT_FALSE(updates.error);
  EXPECT_EQ(
      onlyRequest(GetUniversalMapsDelegate::kPath).body,
      QByteArray(R"({"dodozeDeviceXml":"<Device><Model><PartNumber>006-B3100-00</PartNumber></Model>\n</Device>",)"
                 R"("options":{"groupingMode":1}})"));
  const auto response = updates.as<GetUpdatesResponse>();
  ASSERT_TRUE(response.maps());
  EXPECT_EQ(response.maps()->size(), 4);
  ASSERT_TRUE(response.filesToRemove());
  EXPECT_EQ(response.filesToRemove()->first().fileName(), QStringLiteral("map/gmapold.img"));
  const UniversalMap& europe = response.maps()->first();
  EXPECT_EQ(europe.releaseInfo().productGroupCode(), QStringLiteral("CNEU"));
  ASSERT_TRUE(UniversalMap::getPreferredInstallOption(europe));
  EXPECT_EQ(UniversalMap::getPreferredInstallOption(europe)->files().first().dataType(), QStringLiteral("NMaps"));

  resetLog();
  ASSERT_FALSE(run(std::make_shared<GetUniversalMapsDelegate>(xml, GetUniversalMapsDelegate::kGroupedMapsMode)).error);
  EXPECT_EQ(onlyRequest(GetUniversalMapsDelegate::kPath).json().value("options").toObject(),
            (QJsonObject{{"groupingMode", 2}}));

  resetLog();
  const auto reinstalls = run(std::make_shared<GetUniversalMapReinstallsDelegate>(xml));
  ASSERT_FALSE(reinstalls.error);
  EXPECT_EQ(
      onlyRequest(GetUniversalMapReinstallsDelegate::kPath).body,
      QByteArray(R"({"dodozeDeviceXml":"<Device><Model><PartNumber>006-B3100-00</PartNumber></Model>\n</Device>"})"));
  EXPECT_EQ(reinstalls.as<GetUpdatesResponse>().maps()->size(), 4);

  // Another device has no universal maps.
  resetLog();
  const auto other =
      run(std::make_shared<GetUniversalMapsDelegate>(QString::fromUtf8(sample_device::descriptionXml())));
  ASSERT_FALSE(other.error);
  EXPECT_FALSE(other.as<GetUpdatesResponse>().maps());
}

TEST_F(UniversalMapQueries, EmptyAndBrokenAnswers) {
  GetUniversalMapsDelegate updates(QStringLiteral("<Device/>"));
  GetUniversalMapReinstallsDelegate reinstalls(QStringLiteral("<Device/>"));
  maptest::LogCapture log;
  EXPECT_FALSE(updates.translateBody({}, nullptr));
  EXPECT_FALSE(reinstalls.translateBody({}, nullptr));
  Error error;
  EXPECT_FALSE(updates.translateBody("{not json", &error));
  EXPECT_FALSE(error.domain().isEmpty());
  EXPECT_FALSE(reinstalls.translateBody("{not json", nullptr));
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("warning GetUpdatesDelegate: no response"));
  EXPECT_EQ(lines[1], QStringLiteral("warning GetUpdateReinstallsDelegate: no response"));
  EXPECT_EQ(lines[2], QStringLiteral("error GetUpdatesDelegate: Error deserializing JSON object: ") +
                          error.localizedDescription());
  EXPECT_EQ(lines[3], QStringLiteral("error GetUpdateReinstallsDelegate: Error deserializing JSON object: NULL"));
  // A failed request is the request layer's: the check adds nothing.
  script(QStringLiteral("POST"), QString::fromLatin1(GetUniversalMapsDelegate::kPath), 500);
  EXPECT_TRUE(run(std::make_shared<GetUniversalMapsDelegate>(QStringLiteral("<Device/>"))).error);
}

TEST_F(UniversalMapQueries, AnAnswerOfAMillionEmptyEntriesIsRefusedAndLogged) {
  // Three bytes an entry: small beside the byte cap, about a gigabyte once decoded.
  QByteArray body = "{\"maps\":[{}";
  body.reserve(3 * 1'000'000 + 16);
  for (int i = 1; i < 1'000'000; ++i) body += ",{}";
  body += "]}";
  ASSERT_LT(body.size(), answer::kMaximumAnswerSize);
  script(QStringLiteral("POST"), QString::fromLatin1(GetUniversalMapsDelegate::kPath), 200, body);
  maptest::LogCapture log;
  const auto outcome = run(std::make_shared<GetUniversalMapsDelegate>(QStringLiteral("<Device/>")));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->message(), answer::entriesRefused());
  EXPECT_TRUE(log.lines().contains(QStringLiteral("warning Web answer of %1 bytes refused: more than the %2 entries "
                                                  "read at most")
                                       .arg(body.size())
                                       .arg(answer::kMaximumAnswerEntries)))
      << log.lines().join(QLatin1Char('\n')).toStdString();

  // As many entries as are read at most still read.
  QByteArray most = "{\"maps\":[0";
  for (qsizetype i = 2; i < answer::kMaximumAnswerEntries; ++i) most += ",0";
  most += "]}";
  EXPECT_EQ(answer::countJsonEntries(most, answer::kMaximumAnswerEntries), answer::kMaximumAnswerEntries);
  script(QStringLiteral("POST"), QString::fromLatin1(GetUniversalMapsDelegate::kPath), 200, most);
  EXPECT_FALSE(run(std::make_shared<GetUniversalMapsDelegate>(QStringLiteral("<Device/>"))).error);
}

TEST_F(UniversalMapQueries, AnUpdateCheckOfTheNavigatorListsItsUniversalMaps) {
  UpdateCheck::Options options;
  options.device = navigator();
  ASSERT_TRUE(options.device);
  options.types = kUpdateCheckUniversalMaps;
  UpdateCheck::Environment environment;
  environment.clock = std::make_shared<ManualUpdateClock>(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC));
  environment.sources.universalMaps = std::make_shared<UniversalMapQuerySource>();
  environment.countryCode = QStringLiteral("US");
  auto check = UpdateCheck::create(options, environment);
  bool completed = false;
  check->setCompletionBlock([&] { completed = true; });
  check->start();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completed; }));
  ASSERT_TRUE(check->updates());
  EXPECT_FALSE(check->error());
  // Installed maps that are no reinstall and not restricted to the country; reinstalls in any
  // state but 0, not restricted to the country.
  EXPECT_EQ(names(check->updates()->universalMapUpdates()), QStringList{"City Navigator Europe"});
  EXPECT_EQ(names(check->updates()->universalMapReinstalls()),
            (QStringList{"City Navigator Europe", "Marine Charts Baltic"}));
  QStringList paths;
  for (const auto& request : received()) paths.append(request.path);
  EXPECT_EQ(paths, (QStringList{GetUniversalMapsDelegate::kPath, GetUniversalMapReinstallsDelegate::kPath}));
  EXPECT_EQ(received().first().json().value("dodozeDeviceXml").toString(), options.device->dodozeDeviceXML());
  EXPECT_EQ(received().first().json().value("options").toObject(), (QJsonObject{{"groupingMode", 1}}));

  // Elsewhere the restricted maps count too; a failing update query still asks for reinstalls.
  resetLog();
  environment.countryCode = QStringLiteral("DE");
  script(QStringLiteral("POST"), QString::fromLatin1(GetUniversalMapsDelegate::kPath), 503);
  auto german = UpdateCheck::create(options, environment);
  completed = false;
  german->setCompletionBlock([&] { completed = true; });
  german->start();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return completed; }));
  ASSERT_TRUE(german->updates());
  EXPECT_FALSE(german->error());
  EXPECT_TRUE(german->updates()->universalMapUpdates().isEmpty());
  EXPECT_EQ(names(german->updates()->universalMapReinstalls()),
            (QStringList{"City Navigator Europe", "Marine Charts Baltic", "City Navigator North America"}));
}

}  // namespace
