#include "platform/PropertyList.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ostrel::test;

namespace {

struct Reply {
  int status = 0;
  QByteArray body;
  QByteArray contentRange;
  QByteArray contentType;
};

Reply get(const QUrl& url, const QByteArray& range = {}) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  if (!range.isEmpty()) request.setRawHeader("Range", range);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  waitUntil([&] { return reply->isFinished(); });
  return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
          reply->rawHeader("Content-Range"), reply->rawHeader("Content-Type")};
}

// The JSON object the simulator answers at the path: a GET, or a POST of the body, in JSON both ways.
QJsonObject jsonAnswer(const Simulator& sim, const QString& path, const QByteArray& post = {}) {
  QNetworkAccessManager manager;
  QNetworkRequest request(sim.url(path));
  request.setRawHeader("Accept", "application/json");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  std::unique_ptr<QNetworkReply> reply(post.isEmpty() ? manager.get(request) : manager.post(request, post));
  waitUntil([&] { return reply->isFinished(); });
  return QJsonDocument::fromJson(reply->readAll()).object();
}

// The checkout page's order of the part number, placed: the address its status is polled at
// (empty when no order was placed).
QString checkoutOrderPoll(const Simulator& sim, const char* part) {
  const QString order = jsonAnswer(sim, QStringLiteral("/shared/us/wlc-order"),
                                   QByteArray(R"({"products": [{"pn": ")") + part + R"("}]})")
                            .value(QStringLiteral("orderId"))
                            .toString();
  return order.isEmpty() ? QString() : QStringLiteral("/Lorvan/ProtobufApi/shop/orders/%1/de-DE").arg(order);
}

QString fixtures() {
  const QString dir = QDir::tempPath() + QStringLiteral("/fixtures");
  QByteArray bytes;
  for (int i = 0; i < 1000; ++i) bytes.append(char(i % 251));
  writeFile(dir + QStringLiteral("/files/sub/a.bin"), bytes);
  writeFile(QDir::tempPath() + QStringLiteral("/secret.txt"), "secret");
  QFile::link(QDir::tempPath() + QStringLiteral("/secret.txt"), dir + QStringLiteral("/escape.txt"));
  return dir;
}

int post(const QUrl& url, const QByteArray& json) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  std::unique_ptr<QNetworkReply> reply(manager.post(request, json));
  waitUntil([&] { return reply->isFinished(); });
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

// A product registration takes an e-mail address and, when the user gave one, the consent as
// its type and version together.
TEST(Simulator, ARegistrationsConsentComesAsTypeAndVersionTogether) {
  Simulator sim(fixtures());
  ASSERT_TRUE(sim.isRunning());
  const QUrl url = sim.url(QStringLiteral("/Lorvan/ProtobufApi/UnitService/RegisterContactForUnit"));
  const struct {
    const char* body;
    int status;
  } cases[] = {
      {R"({"EmailAddress": "ana@example.com", "DidOptIn": true})", 204},
      {R"({"EmailAddress": "ana@example.com", "ConsentTypeId": "EMAIL_CN", "ConsentTypeVersion": "2"})", 204},
      {R"({"EmailAddress": "ana@example.com", "ConsentTypeId": "EMAIL_CN"})", 400},
      {R"({"EmailAddress": "ana@example.com", "ConsentTypeVersion": "2"})", 400},
      {R"({"EmailAddress": "ana@example.com", "ConsentTypeId": "EMAIL_CN", "ConsentTypeVersion": 2})", 400},
      {R"({"EmailAddress": "no address"})", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(post(url, c.body), c.status) << c.body;
}

TEST(Simulator, AnswersHealthAndServesFixturesWithRanges) {
  const QString dir = fixtures();
  Simulator sim(dir);
  ASSERT_TRUE(sim.isRunning());
  EXPECT_EQ(get(sim.url(QStringLiteral("/health"))).status, 200);

  const Reply whole = get(sim.url(QStringLiteral("/files/files/sub/a.bin")));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, readFile(dir + QStringLiteral("/files/sub/a.bin")));

  const Reply part = get(sim.url(QStringLiteral("/files/files/sub/a.bin")), "bytes=100-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, whole.body.mid(100));
  EXPECT_EQ(part.contentRange, "bytes 100-999/1000");

  const Reply tail = get(sim.url(QStringLiteral("/files/files/sub/a.bin")), "bytes=-10");
  EXPECT_EQ(tail.body, whole.body.right(10));
}

// A licence page comes as a web page, a picture as a picture: the program's web views and image
// loaders go by the type, as they do with the real services.
TEST(Simulator, ServesFixturesWithTheTypeOfTheirExtension) {
  const QString dir = fixtures();
  writeFile(dir + QStringLiteral("/files/eula.html"), "<html><body>Terms</body></html>");
  writeFile(dir + QStringLiteral("/files/Device.PNG"), "\x89PNG");
  Simulator sim(dir);
  ASSERT_TRUE(sim.isRunning());
  EXPECT_EQ(get(sim.url(QStringLiteral("/files/files/eula.html"))).contentType, "text/html; charset=utf-8");
  EXPECT_EQ(get(sim.url(QStringLiteral("/files/files/Device.PNG"))).contentType, "image/png");
  EXPECT_EQ(get(sim.url(QStringLiteral("/files/files/sub/a.bin"))).contentType, "application/octet-stream");
}

// The licence of every chart subscription of the samples is a page the simulator serves as a web
// page: the subscription's wizard shows each before it goes on, and stops at one that fails to load.
TEST(Simulator, EveryChartSubscriptionsLicenceIsAWebPage) {
  const QString dir = sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  Simulator sim(dir);
  ASSERT_TRUE(sim.isRunning());
  const QJsonArray charts = QJsonDocument::fromJson(readFile(dir + QStringLiteral("/marine/subscriptions/list.json")))
                                .object()
                                .value(QStringLiteral("charts"))
                                .toArray();
  int licences = 0;
  for (const QJsonValue& chart : charts) {
    for (const QJsonValue& address : chart.toObject().value(QStringLiteral("eulaUrls")).toArray()) {
      const QString path = address.toString().remove(QStringLiteral("http://simulator.invalid"));
      const Reply page = get(sim.url(path));
      EXPECT_EQ(page.status, 200) << path.toStdString();
      EXPECT_EQ(page.contentType, "text/html; charset=utf-8") << path.toStdString();
      EXPECT_TRUE(page.body.contains("License Agreement")) << path.toStdString();
      ++licences;
    }
  }
  EXPECT_GT(licences, 0);
}

// The app settings form draws each field as the app's settings definition gives it: the tide
// app's "Heights in" is a choice of its two options holding the value posted, its harbour a
// text box; a text posted that would end the page's script stays inside it.
TEST(Simulator, TheAppSettingsFormDrawsEachFieldAsItsDefinitionGivesIt) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  QNetworkAccessManager manager;
  QUrl url =
      sim.url(QStringLiteral("/en_US/appSettings2/9e7d6c5b-4a39-4281-8f7e-6d5c4b3a2910/versions/3/devices/"
                             "006-B4061-00/edit"));
  url.setQuery(QStringLiteral("singlePage=true"));
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  std::unique_ptr<QNetworkReply> reply(
      manager.post(request, QByteArray(R"({"harbour": "Lantern Bay</script>", "units": 1})")));
  waitUntil([&] { return reply->isFinished(); });
  ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  const QString page = QString::fromUtf8(reply->readAll());
  EXPECT_TRUE(
      page.contains(QStringLiteral("<label>Heights in <select name=\"units\" data-type=\"number\">"
                                   "<option value=\"0\">Metres</option><option value=\"1\" selected>Feet"
                                   "</option></select></label>")))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("<label>Harbour <input type=\"text\" name=\"harbour\"")))
      << page.toStdString();
  EXPECT_EQ(page.count(QStringLiteral("</script>")), 2) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("i.checked")) && page.contains(QStringLiteral("Number(i.value)")));
}

// Every sample device of tools/devices is known to the device-information service under its own
// model, with a picture of its own: a sample answered with another device's record would show
// another model's picture and pages.
TEST(Simulator, KnowsEverySampleDeviceByItsModelAndPicture) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const QString samples = sourceDir() + QStringLiteral("/tools/devices/");
  QSet<QByteArray> pictures;
  int found = 0, refused = 0;
  QDirIterator it(samples, {QStringLiteral("DodozeDevice.xml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString xml = QString::fromUtf8(readFile(path));
    const QString unit = QRegularExpression(QStringLiteral("<Id>(\\d+)</Id>")).match(xml).captured(1);
    const QString model =
        QRegularExpression(QStringLiteral("<Description>([^<]+)</Description>")).match(xml).captured(1);
    SCOPED_TRACE(path.toStdString());
    ASSERT_FALSE(unit.isEmpty());
    ++found;
    QNetworkAccessManager manager;
    QNetworkRequest request(sim.url(QStringLiteral("/Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(
        manager.post(request, QByteArray("{\"BasicUnitInfo\": {\"UnitId\": ") + unit.toLatin1() + QByteArray("}}")));
    waitUntil([&] { return reply->isFinished(); });
    // The one sample the web service refuses, with its own words.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 555) {
      EXPECT_TRUE(path.contains(QStringLiteral("/Forelan245Shop/"))) << "refused";
      ++refused;
      continue;
    }
    const QJsonObject info = QJsonDocument::fromJson(reply->readAll()).object();
    EXPECT_EQ(info.value(QStringLiteral("UnitId")).toInteger(), unit.toLongLong());
    EXPECT_EQ(info.value(QStringLiteral("DeviceModel")).toString(), model);
    const Reply picture = get(QUrl(info.value(QStringLiteral("GraphicUrl")).toString()));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    EXPECT_TRUE(picture.body.startsWith("\x89PNG"));
    pictures.insert(picture.body);
  }
  EXPECT_GE(found, 8);
  EXPECT_EQ(refused, 1);
  EXPECT_GE(pictures.size(), 6) << "a picture for each family";
}

TEST(Simulator, NeverServesOutsideItsFixtures) {
  Simulator sim(fixtures());
  for (const char* path : {"/files/../secret.txt", "/files/%2e%2e/secret.txt", "/files/escape.txt", "/files/files/sub",
                           "/files/missing.bin"}) {
    const Reply r = get(sim.url(QLatin1String(path)));
    EXPECT_EQ(r.status == 200, false) << path;
    EXPECT_FALSE(r.body.contains("secret")) << path;
  }
}

TEST(Simulator, OverridesPointEveryBaseUrlAtIt) {
  Simulator sim;
  const QString path = QDir::tempPath() + QStringLiteral("/overrides.plist");
  platform::PropertyList::write(path, QVariantMap{{QStringLiteral("Environment"), QStringLiteral("kept")}});
  sim.writeOverrides(path);
  const QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(path);
  EXPECT_EQ(overrides.value(QStringLiteral("Environment")).toString(), QStringLiteral("kept"));
  for (const QString& key : Simulator::baseUrlKeys()) {
    EXPECT_EQ(overrides.value(key).toString(), sim.baseUrl().toString() + QLatin1Char('/')) << key.toStdString();
  }
}

TEST(Simulator, RateFaultSlowsFilesDownUntilLifted) {
  const QString dir = fixtures();
  writeFile(dir + QStringLiteral("/files/big.bin"), QByteArray(40 * 1000, 'x'));
  Simulator sim(dir);
  ASSERT_TRUE(sim.isRunning());
  auto setRate = [&](const QByteArray& body) {
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(sim.url(QStringLiteral("/_sim/rate"))), body));
    waitUntil([&] { return reply->isFinished(); });
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  };
  EXPECT_EQ(setRate(R"({"bytesPerSecond": -1})"), 400);
  EXPECT_EQ(setRate(R"({"rate": 5})"), 400);
  // 40 kB at 100 kB/s: four tenth-of-a-second pieces, so no sooner than 0.3 s.
  ASSERT_EQ(setRate(R"({"bytesPerSecond": 100000})"), 204);
  QElapsedTimer slow;
  slow.start();
  const Reply throttled = get(sim.url(QStringLiteral("/files/files/big.bin")));
  EXPECT_GE(slow.elapsed(), 300);
  EXPECT_EQ(throttled.body.size(), 40 * 1000);
  // Lifted: whole files again, and ranges still cut right.
  ASSERT_EQ(setRate(R"({"bytesPerSecond": 0})"), 204);
  EXPECT_EQ(get(sim.url(QStringLiteral("/files/files/big.bin")), "bytes=39990-").body, QByteArray(10, 'x'));
}

namespace {

// A map built on the computer: the download manifest names each file the simulator serves with
// its MD5, the build manifest names the data file, and a size the route does not make is refused.
TEST(Simulator, ABuiltMapsManifestsNameTheFilesItServes) {
  Simulator sim;
  ASSERT_TRUE(sim.isRunning());
  const QString route = QStringLiteral("/maps/build/status=503*1/010-D1234-01/70000/4/");
  const Reply download = get(sim.url(route + QStringLiteral("download.xml")));
  ASSERT_EQ(download.status, 200);
  static const QRegularExpression kFile(QStringLiteral(
      "<RelativeUrl>([^<]+)</RelativeUrl><RelativeDLPath>IMG/010-D1234-01</RelativeDLPath><MD5>([0-9a-f]{32})</MD5>"));
  QStringList urls;
  for (auto it = kFile.globalMatch(QString::fromUtf8(download.body)); it.hasNext();) {
    const auto match = it.next();
    urls.append(match.captured(1));
    // The data's first request gets its fault's status; the second one the whole file.
    Reply file = get(sim.url(QLatin1Char('/') + match.captured(1)));
    if (match.captured(1).endsWith(QLatin1String(".bin"))) file = get(sim.url(QLatin1Char('/') + match.captured(1)));
    ASSERT_EQ(file.status, 200) << match.captured(1).toStdString();
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(file.body, QCryptographicHash::Md5).toHex()),
              match.captured(2))
        << match.captured(1).toStdString();
    if (match.captured(1).endsWith(QLatin1String(".bin"))) {
      EXPECT_EQ(file.body.size(), 70000);
    }
  }
  EXPECT_EQ(urls, (QStringList{QStringLiteral("maps/build/status=503*1/010-D1234-01/70000/4/manifest.xml"),
                               QStringLiteral("downloads/status=503*1/70000/4/010-D1234-01.bin")}));
  const Reply build = get(sim.url(route + QStringLiteral("manifest.xml")));
  EXPECT_TRUE(build.body.contains("PartNumber=\"010-D1234-01\"")) << build.body.toStdString();
  EXPECT_TRUE(build.body.contains("<File RelativePath=\"010-D1234-01.bin\"/>")) << build.body.toStdString();
  EXPECT_EQ(get(sim.url(QStringLiteral("/maps/build/-/010-D1234-01/0/4/download.xml"))).status, 400);
}

}  // namespace

// The content answers name the simulator itself where their fixtures say "simulator.invalid", so
// the download addresses they give lead to its download routes.
TEST(Simulator, ContentDownloadDetailsLeadBackToTheSimulator) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  QNetworkAccessManager manager;
  QNetworkRequest request(
      sim.url(QStringLiteral("/lorvan/protobufApi/units/3923456789/products/010-SC001-00/download/en-US/")));
  request.setRawHeader("Accept", "application/json");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  waitUntil([&] { return reply->isFinished(); });
  ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  const QByteArray body = reply->readAll();
  EXPECT_FALSE(body.contains("simulator.invalid")) << body.toStdString();
  EXPECT_TRUE(body.contains(sim.url(QStringLiteral("/downloads/")).toString().toUtf8())) << body.toStdString();
}

// Maps are offered to the devices that take them: the sample navigator gets its map updates and
// the map for sale, the sample devices that take no maps (the watches, the dog-training handheld)
// get none, from the preloaded-map service and the universal-map service alike; a unit the
// simulator has no record of (a test's own) still gets the fixture.
TEST(Simulator, OffersMapsOnlyToTheDevicesThatTakeThem) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const auto answer = [&sim](const char* path, const QJsonObject& body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(sim.url(QLatin1String(path)));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    waitUntil([&] { return reply->isFinished(); });
    return QJsonDocument::fromJson(reply->readAll()).object();
  };
  const auto preloaded = [&](qint64 unit) {
    const QJsonObject a = answer(
        "/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates",
        {{"ClientInfo", QJsonObject()}, {"BasicUnitInfo", QJsonObject{{"UnitId", unit}}}, {"IsUserInteractive", true}});
    return a.value(QStringLiteral("MapUpdates")).toArray().size() +
           a.value(QStringLiteral("PurchasableProducts")).toArray().size();
  };
  EXPECT_GT(preloaded(3923456789), 0) << "the sample navigator";
  EXPECT_GT(preloaded(3900000001), 0) << "a unit the simulator has no record of";
  EXPECT_EQ(preloaded(3934567890), 1) << "the car's head unit, its own map update";
  for (const qint64 unit : {3912345678ll, 3912345692ll, 3987654321ll, 3956781234ll}) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(preloaded(unit), 0);
  }
  const auto universal = [&](const QString& sample) {
    const QString xml = QString::fromUtf8(readFile(sourceDir() + QStringLiteral("/tools/devices/") + sample +
                                                   QStringLiteral("/Dodoze/DodozeDevice.xml")));
    return answer("/api/maps/universal/update",
                  {{"dodozeDeviceXml", xml}, {"options", QJsonObject{{"groupingMode", 1}}}}) ==
           answer("/api/maps/universal/update",
                  {{"dodozeDeviceXml", QStringLiteral("<Device/>")}, {"options", QJsonObject{{"groupingMode", 1}}}});
  };
  EXPECT_FALSE(universal(QStringLiteral("Pavlin760"))) << "the navigator's universal maps";
  for (const char* sample : {"Forelan245", "Forelan965", "Wessel20"})
    EXPECT_TRUE(universal(QLatin1String(sample))) << sample;
}

// A licence that is briefly unavailable fails its first request and is there when asked again;
// one of a name the simulator has no licence for is never there.
TEST(Simulator, ALicenceUnavailableOnceIsThereWhenAskedAgain) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const QUrl once = sim.url(QStringLiteral("/eula/unavailable-once/maps"));
  EXPECT_EQ(get(once).status, 503);
  const Reply again = get(once);
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(again.body.contains("Dodoze Map Data License Agreement")) << again.body.toStdString();
  EXPECT_EQ(get(once).status, 200);
  EXPECT_EQ(get(sim.url(QStringLiteral("/eula/unavailable-once/software"))).status, 503) << "each name once";
  EXPECT_EQ(get(sim.url(QStringLiteral("/eula/maps"))).status, 200);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(get(sim.url(QStringLiteral("/eula/unavailable-once/nothing"))).status, 404);
}

// The agreement pages read as licences do (the demo shows them): none of them offers the user a
// script to run.
TEST(Simulator, TheLicencePagesOfferNoScriptToRun) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  for (const char* name : {"software", "maps", "vehicle-maps", "content", "marine"}) {
    const Reply reply = get(sim.url(QStringLiteral("/eula/") + QLatin1String(name)));
    EXPECT_EQ(reply.status, 200) << name;
    EXPECT_FALSE(reply.body.contains("javascript:")) << name;
  }
}

// A unit with map updates of its own gets those (the demo's navigator whose licence fails to load
// once); the others keep the common ones.
TEST(Simulator, AUnitWithMapUpdatesOfItsOwnGetsThose) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const auto licence = [&sim](qint64 unit) {
    const QJsonObject body{
        {"ClientInfo", QJsonObject()}, {"BasicUnitInfo", QJsonObject{{"UnitId", unit}}}, {"IsUserInteractive", true}};
    const QJsonObject answer =
        jsonAnswer(sim, QStringLiteral("/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates"),
                   QJsonDocument(body).toJson(QJsonDocument::Compact));
    return QUrl(answer.value(QStringLiteral("MapUpdates")).toArray().first().toObject().value("EulaUrl").toString())
        .path();
  };
  EXPECT_EQ(licence(3923456792), "/eula/unavailable-once/maps");
  EXPECT_EQ(licence(3923456789), "/eula/maps") << "the sample navigator";
  EXPECT_EQ(licence(3900000001), "/eula/maps") << "a unit the simulator has no record of";
}

// The charts the marine service answers carry versions a chart release has (a year, a count),
// not a number of ten digits that the charts page would show as "Version 5000000000.0".
TEST(Simulator, TheMarineChartsCarryVersionsAReleaseHas) {
  const QJsonObject answer =
      QJsonDocument::fromJson(readFile(sourceDir() + QStringLiteral("/tools/simulator/fixtures/marine/charts.json")))
          .object();
  const QJsonArray charts = answer.value(QStringLiteral("Charts")).toArray();
  ASSERT_FALSE(charts.isEmpty());
  for (const QJsonValue& value : charts) {
    const QJsonObject chart = value.toObject();
    SCOPED_TRACE(chart.value(QStringLiteral("ProductName")).toString().toStdString());
    for (const QJsonObject& info : {chart, chart.value(QStringLiteral("Update")).toObject()})
      for (const char* key : {"MajorVersion", "MinorVersion"})
        EXPECT_LT(info.value(QLatin1String(key)).toDouble(), 1e9);
  }
}

// The charts answer is dated: with the fixed date the tests read, or, as the demo runs it, with
// the time it was made (the pages show that date as the last check's).
TEST(Simulator, TheChartsAnswerIsDatedWhenItIsMadeWithLiveDates) {
  const QString fixtures = sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  const auto dated = [](const Simulator& sim) {
    QNetworkAccessManager manager;
    QNetworkRequest request(sim.url(QStringLiteral("/MapUpdateService/Marine/ChartsForCustomer")));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(manager.post(request, R"({"CustomerGuid": "G", "Locale": "en_US"})"));
    waitUntil([&] { return reply->isFinished(); });
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    return QLocale::c().toDateTime(QString::fromLatin1(reply->rawHeader("Date")),
                                   QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
  };
  Simulator fixed(fixtures);
  QDateTime date = dated(fixed);
  date.setTimeZone(QTimeZone::utc());
  EXPECT_EQ(date, QDateTime(QDate(2026, 12, 16), QTime(11, 2, 3), QTimeZone::utc()));

  Simulator live(fixtures, {QStringLiteral("--live-dates")});
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  date = dated(live);
  date.setTimeZone(QTimeZone::utc());
  const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
  EXPECT_TRUE(date >= before && date <= after) << date.toString(Qt::ISODate).toStdString();
}

// A voucher of downloadable content redeemed for a unit adds the chosen product to what the unit
// holds, once however often it is redeemed; other units and other vouchers' products stay as
// they were.
// A voucher's products come with pictures this simulator serves: the choice page shows each
// product's picture (a picture on a host the demo cannot reach left a failed fetch in its log).
TEST(Simulator, AVouchersProductPicturesAreServedByTheSimulator) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const QJsonArray products =
      jsonAnswer(sim, QStringLiteral("/api/vouchers/VOUCHER-T3")).value(QStringLiteral("products")).toArray();
  ASSERT_FALSE(products.isEmpty());
  for (const QJsonValue& product : products) {
    for (const char* key : {"graphicUrl", "coverageUrl"}) {
      const QUrl picture(product.toObject().value(QLatin1String(key)).toString());
      SCOPED_TRACE(picture.toString().toStdString());
      EXPECT_EQ(picture.host(), sim.url(QStringLiteral("/")).host());
      const Reply shown = get(picture);
      EXPECT_EQ(shown.status, 200);
      EXPECT_EQ(shown.contentType, "image/png");
      EXPECT_TRUE(shown.body.startsWith("\x89PNG"));
    }
  }
}

TEST(Simulator, AContentVoucherRedeemedForAUnitJoinsWhatTheUnitHolds) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const auto held = [&sim](quint32 unit) {
    QNetworkAccessManager manager;
    QNetworkRequest request(
        sim.url(QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/en-US/").arg(unit)));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    waitUntil([&] { return reply->isFinished(); });
    QStringList parts;
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    for (const QJsonValue& product : answer.value(QStringLiteral("DownloadableContents")).toArray())
      parts << product.toObject().value(QStringLiteral("PartNumber")).toString();
    return parts;
  };
  const auto redeem = [&sim](const char* code, quint32 unit, const char* part) {
    QNetworkAccessManager manager;
    QNetworkRequest request(sim.url(QStringLiteral("/api/vouchers/%1/unit/%2/product/%3/customer/C0FFEE00-1234")
                                        .arg(QLatin1String(code))
                                        .arg(unit)
                                        .arg(QLatin1String(part))));
    request.setRawHeader("Accept", "application/json");
    std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArray()));
    waitUntil([&] { return reply->isFinished(); });
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  };
  constexpr quint32 kNavigator = 3923456789u;
  const QStringList before = held(kNavigator);
  const QStringList elsewhere = held(3900000001u);
  ASSERT_FALSE(before.contains(QStringLiteral("010-DL002-00")));
  EXPECT_EQ(redeem("VOUCHER-T3", kNavigator, "010-DL002-00"), 204);
  EXPECT_EQ(redeem("VOUCHER-T3", kNavigator, "010-DL002-00"), 204);
  EXPECT_EQ(redeem("VOUCHER-T1", kNavigator, "010-D1235-00"), 204);  // a map update holds nothing
  EXPECT_EQ(held(kNavigator), before + QStringList{QStringLiteral("010-DL002-00")});
  EXPECT_EQ(held(3900000001u), elsewhere);
}

// A safety-camera subscription the checkout page sold shows as active in what the unit holds
// once its order has been reported complete, not before.
TEST(Simulator, ASubscriptionSoldByTheCheckoutPageIsActiveOnceItsOrderIsComplete) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const auto json = [&sim](const QString& path, const QByteArray& post = {}) { return jsonAnswer(sim, path, post); };
  const auto status = [&json](const char* part) {
    const QJsonObject held = json(QStringLiteral("/lorvan/protobufapi/units/3923456789/products/associated/en-US/"));
    for (const QJsonValue& s : held.value(QStringLiteral("SafetyCamerasSubscriptions")).toArray()) {
      const QJsonObject subscription = s.toObject();
      if (subscription.value(QStringLiteral("ProductDetails")).toObject().value(QStringLiteral("PartNumber")) ==
          QLatin1String(part))
        return subscription.value(QStringLiteral("Status")).toInt();
    }
    return -1;
  };
  ASSERT_EQ(status("010-SC002-00"), 4);
  const QString poll = checkoutOrderPoll(sim, "010-SC002-00");
  ASSERT_FALSE(poll.isEmpty());
  EXPECT_EQ(json(poll).value(QStringLiteral("OrderStatus")).toString(), QStringLiteral("Pending"));
  EXPECT_EQ(status("010-SC002-00"), 4);
  EXPECT_EQ(json(poll).value(QStringLiteral("OrderStatus")).toString(), QStringLiteral("Complete"));
  EXPECT_EQ(status("010-SC002-00"), 3);
  EXPECT_EQ(status("010-SC003-30"), 4) << "what was not bought stays as it was";
}

// A map for sale that the checkout page sold joins the unit's downloadable content, with the
// download details its Purchased tab lists it by, once its order has been reported complete.
TEST(Simulator, AMapSoldByTheCheckoutPageIsHeldByTheUnitOnceItsOrderIsComplete) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const auto json = [&sim](const QString& path, const QByteArray& post = {}) { return jsonAnswer(sim, path, post); };
  const auto parts = [](const QJsonObject& answer, const char* key) {
    QStringList found;
    for (const QJsonValue& entry : answer.value(QLatin1String(key)).toArray())
      found << entry.toObject().value(QStringLiteral("PartNumber")).toString();
    return found;
  };
  const QString held = QStringLiteral("/lorvan/protobufapi/units/3923456789/products/associated/en-US/");
  const QString topo = QStringLiteral("010-D9999-00");
  ASSERT_FALSE(parts(json(held), "DownloadableContents").contains(topo));
  const QString poll = checkoutOrderPoll(sim, "010-D9999-00");
  ASSERT_FALSE(poll.isEmpty());
  EXPECT_EQ(json(poll).value(QStringLiteral("OrderStatus")).toString(), QStringLiteral("Pending"));
  EXPECT_FALSE(parts(json(held), "DownloadableContents").contains(topo));
  EXPECT_EQ(json(poll).value(QStringLiteral("OrderStatus")).toString(), QStringLiteral("Complete"));
  const QStringList after = parts(json(held), "DownloadableContents");
  EXPECT_EQ(after.count(topo), 1) << after.join(' ').toStdString();
  EXPECT_TRUE(after.contains(QStringLiteral("010-DL001-00"))) << "what the unit held stays";
  const QJsonObject details =
      json(QStringLiteral("/lorvan/protobufApi/units/3923456789/products/%1/download/en-US/").arg(topo));
  EXPECT_TRUE(parts(details, "DownloadableContents").contains(topo));
}

// The map SD card's update is offered until its files have come down whole; then the card holds
// it and its update answer lists no map.
TEST(Simulator, ACardsUpdateIsNoLongerOfferedOnceItsFilesCameDown) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const QString cards = sourceDir() + QStringLiteral("/tools/simulator/fixtures/maps/sdcard/cards.json");
  const QString bytes = QJsonDocument::fromJson(readFile(cards)).object().keys().value(0);
  ASSERT_FALSE(bytes.isEmpty());
  const auto maps = [&] {
    const QJsonObject answer = jsonAnswer(sim, QStringLiteral("/api/maps/sdcard/update"),
                                          QJsonDocument(QJsonObject{{"SignedSdCardBytes", bytes}}).toJson());
    EXPECT_EQ(answer.value(QStringLiteral("uniqueCardId")).toString(), QStringLiteral("SIMCARD-CNEU-0001"));
    return answer.value(QStringLiteral("maps")).toArray();
  };
  const QJsonArray offered = maps();
  ASSERT_EQ(offered.size(), 1);
  QStringList files;
  for (const QJsonValue& file : offered.at(0).toObject().value(QStringLiteral("files")).toArray())
    for (const QJsonValue& option : file.toObject().value(QStringLiteral("deliverableOptions")).toArray())
      if (option.toObject().value(QStringLiteral("type")).toInt() == 1)
        files << option.toObject().value(QStringLiteral("url")).toString();
  ASSERT_EQ(files.size(), 2);
  const auto download = [&](const QString& path) { return get(sim.url(QLatin1Char('/') + path)).body.size(); };
  EXPECT_EQ(download(files.at(0)), 4096);
  EXPECT_EQ(maps().size(), 1) << "one file of two came down";
  EXPECT_EQ(download(files.at(1)), 6144);
  EXPECT_TRUE(maps().isEmpty()) << "the card holds its update";
}

// A card plugged in with its update's files already on it (the program installed them from its
// own download cache, so this simulator served none) is offered no update; a file of the right
// size but other bytes still leaves it offered.
TEST(Simulator, ACardThatHoldsItsUpdatesFilesIsOfferedNone) {
  QTemporaryDir volumes;
  const QString card = volumes.filePath(QStringLiteral("MAPCARD"));
  const QString sample = sourceDir() + QStringLiteral("/tools/devices/MapCardCNEU");
  writeFile(card + QStringLiteral("/DodozeDevice.bin"), readFile(sample + QStringLiteral("/DodozeDevice.bin")));
  writeFile(card + QStringLiteral("/Dodoze/gmapsupp.img"), readFile(sample + QStringLiteral("/Dodoze/gmapsupp.img")));
  const QString fixtures = sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  Simulator sim(fixtures, {QStringLiteral("--sdcard-volumes"), volumes.path()});
  Simulator source(fixtures);  // where the update's bytes come from: `sim` serves none of them
  ASSERT_TRUE(sim.isRunning() && source.isRunning());
  const QString bytes = QString::fromLatin1(readFile(sample + QStringLiteral("/DodozeDevice.bin")).toBase64());
  const auto maps = [&] {
    return jsonAnswer(sim, QStringLiteral("/api/maps/sdcard/update"),
                      QJsonDocument(QJsonObject{{"SignedSdCardBytes", bytes}}).toJson())
        .value(QStringLiteral("maps"))
        .toArray();
  };
  const QJsonArray offered = maps();
  ASSERT_EQ(offered.size(), 1) << "the card holds the old map";
  QList<QPair<QString, QByteArray>> files;
  for (const QJsonValue& file : offered.at(0).toObject().value(QStringLiteral("files")).toArray())
    for (const QJsonValue& option : file.toObject().value(QStringLiteral("deliverableOptions")).toArray())
      if (option.toObject().value(QStringLiteral("type")).toInt() == 1)
        files.append(
            {file.toObject().value(QStringLiteral("fileName")).toString(),
             get(source.url(QLatin1Char('/') + option.toObject().value(QStringLiteral("url")).toString())).body});
  ASSERT_EQ(files.size(), 2);
  writeFile(card + QLatin1Char('/') + files.at(0).first, files.at(0).second);
  QByteArray other = files.at(1).second;
  other[0] = char(other.at(0) ^ 0x5a);
  writeFile(card + QLatin1Char('/') + files.at(1).first, other);
  EXPECT_EQ(maps().size(), 1) << "one file holds other bytes";
  writeFile(card + QLatin1Char('/') + files.at(1).first, files.at(1).second);
  EXPECT_TRUE(maps().isEmpty()) << "the card holds its update";
}

// The customer the account services answer for is the one who signed in: a sign-in as runner
// gives tokens of runner's customer, whose e-mail address is runner's, never the first account's.
TEST(Simulator, TheCustomerOfATokenIsTheAccountThatSignedIn) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  QNetworkAccessManager manager;
  QByteArray session;  // the sign-in's session cookie
  auto send = [&](const QString& path, const QByteArray& form, const QString& query = {}) {
    QUrl url = sim.url(path);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    if (!session.isEmpty()) request.setRawHeader("Cookie", session);
    std::unique_ptr<QNetworkReply> reply(form.isNull() ? manager.get(request) : manager.post(request, form));
    waitUntil([&] { return reply->isFinished(); });
    const QByteArray cookie = reply->rawHeader("Set-Cookie");
    if (!cookie.isEmpty()) session = cookie.split(';').first();
    return reply->readAll();
  };
  for (const char* email : {"runner@example.com", "rider@example.com"}) {
    SCOPED_TRACE(email);
    const QByteArray password = QByteArray(email) == "runner@example.com" ? "trail-run-42" : "saddle-up-19";
    const QByteArray signedIn = send(QStringLiteral("/sso/embed/signin"),
                                     "username=" + QUrl::toPercentEncoding(QString::fromLatin1(email)) +
                                         "&password=" + password + "&service=https%3A%2F%2Fsso.example%2Fembed");
    const QByteArray done =
        send(QStringLiteral("/sso/embed/done"), {}, QStringLiteral("service=https%3A%2F%2Fsso.example%2Fembed"));
    const QRegularExpressionMatch ticket = QRegularExpression(QStringLiteral("ticket=(ST-[^']+)'")).match(done);
    ASSERT_TRUE(ticket.hasMatch()) << signedIn.toStdString() << "\n" << done.toStdString();
    const QByteArray tokens =
        send(QStringLiteral("/api/oauth/token"), "client_id=WBVZGA_HBHOOP&grant_type=service_ticket&service_ticket=" +
                                                     ticket.captured(1).toLatin1() + "&service_url=x");
    const QString customer = QJsonDocument::fromJson(tokens).object().value(QStringLiteral("customerId")).toString();
    ASSERT_FALSE(customer.isEmpty()) << tokens.toStdString();
    const QByteArray profile =
        send(QStringLiteral("/customerBusinessServices/rest/DodozeCustomer/customers/%1/").arg(customer), {});
    EXPECT_EQ(QJsonDocument::fromJson(profile)
                  .object()
                  .value(QStringLiteral("primaryEmailAddress"))
                  .toObject()
                  .value(QStringLiteral("emailAddress"))
                  .toString(),
              QString::fromLatin1(email))
        << profile.toStdString();
  }
}

// A map for sale that the checkout page sold is no longer for sale, nor are the purchasable
// updates of its product groups; its own map update joins the unit's map updates, with download
// details whose map the simulator serves as they describe it.
TEST(Simulator, AMapSoldByTheCheckoutPageBecomesAMapUpdateOfTheUnit) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const QByteArray request = QJsonDocument(QJsonObject{{"ClientInfo", QJsonObject()},
                                                       {"BasicUnitInfo", QJsonObject{{"UnitId", 3923456789ll}}},
                                                       {"IsUserInteractive", true}})
                                 .toJson(QJsonDocument::Compact);
  const auto parts = [&](const char* key) {
    QStringList found;
    const QJsonObject answer =
        jsonAnswer(sim, QStringLiteral("/Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates"), request);
    for (const QJsonValue& entry : answer.value(QLatin1String(key)).toArray())
      found << entry.toObject().value(QStringLiteral("PartNumber")).toString();
    return found;
  };
  const QString topo = QStringLiteral("010-D9999-00");
  ASSERT_EQ(parts("PurchasableProducts"), QStringList{topo});
  ASSERT_EQ(parts("MapUpdates"), (QStringList{"010-D1234-00", "010-D5555-00"}));
  const QString poll = checkoutOrderPoll(sim, "010-D9999-00");
  ASSERT_FALSE(poll.isEmpty());
  EXPECT_EQ(jsonAnswer(sim, poll).value(QStringLiteral("OrderStatus")).toString(), QStringLiteral("Pending"));
  EXPECT_EQ(parts("PurchasableProducts"), QStringList{topo}) << "not bought before the order is complete";
  EXPECT_EQ(jsonAnswer(sim, poll).value(QStringLiteral("OrderStatus")).toString(), QStringLiteral("Complete"));
  EXPECT_EQ(parts("PurchasableProducts"), QStringList());
  // The purchasable update of the map's product group went; the bought map is an update now.
  EXPECT_EQ(parts("MapUpdates"), (QStringList{"010-D1234-00", topo}));

  const QJsonObject details = jsonAnswer(
      sim, QStringLiteral("/Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails"),
      QJsonDocument(QJsonObject{{"ClientInfo", QJsonObject()}, {"FullUnitInfo", QJsonObject()}, {"PartNumber", topo}})
          .toJson(QJsonDocument::Compact));
  const QJsonArray contents = details.value(QStringLiteral("AvailableContents")).toArray();
  ASSERT_EQ(contents.size(), 1);
  const QJsonObject file = contents.at(0).toObject().value(QStringLiteral("Urls")).toArray().at(0).toObject();
  const Reply map = get(sim.url(QLatin1Char('/') + file.value(QStringLiteral("Url")).toString()));
  EXPECT_EQ(map.status, 200);
  EXPECT_EQ(map.body.size(), file.value(QStringLiteral("Size")).toInteger());
  EXPECT_EQ(QCryptographicHash::hash(map.body, QCryptographicHash::Md5).toHex(),
            file.value(QStringLiteral("Md5")).toString().toLatin1());
}

// Every file the simulator's answers name is served: the addresses of files and downloads in its
// fixtures (and the download paths relative to a download host), each with the size and MD5 the
// answer gives it where it gives them.
TEST(Simulator, ServesEveryFileItsFixturesName) {
  const QString dir = sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  Simulator sim(dir);
  ASSERT_TRUE(sim.isRunning());
  struct Named {
    QString fixture, path, md5;
    qint64 size = -1;
  };
  QList<Named> named;
  // An address of the simulator, or a download path relative to a download host ("File" names of
  // the software fixtures are fixture files, no addresses).
  static const QRegularExpression kFile(
      QStringLiteral("^(?:http://simulator\\.invalid/((?:files|downloads)/.+)|(downloads/.+))$"));
  std::function<void(const QString&, const QJsonValue&)> walk = [&](const QString& fixture, const QJsonValue& value) {
    if (value.isArray()) {
      for (const QJsonValue& v : value.toArray()) walk(fixture, v);
      return;
    }
    if (!value.isObject()) return;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!it->isString()) {
        walk(fixture, *it);
        continue;
      }
      const QRegularExpressionMatch match = kFile.match(it->toString());
      if (!match.hasMatch()) continue;
      Named n{fixture, QLatin1Char('/') + match.captured(1) + match.captured(2), {}, -1};
      for (const char* key : {"Md5", "MD5", "md5"})
        if (object.value(QLatin1String(key)).isString()) n.md5 = object.value(QLatin1String(key)).toString();
      for (const char* key : {"Size", "SizeInBytes", "fileSize", "compressedFileSize"})
        if (object.value(QLatin1String(key)).isDouble()) n.size = object.value(QLatin1String(key)).toInteger();
      named.append(n);
    }
  };
  QDirIterator it(dir, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    walk(QDir(dir).relativeFilePath(path), QJsonDocument::fromJson(readFile(path)).object());
    walk(QDir(dir).relativeFilePath(path), QJsonDocument::fromJson(readFile(path)).array());
  }
  ASSERT_GT(named.size(), 20);
  QStringList marine;
  for (const Named& n : named) {
    SCOPED_TRACE((n.fixture + QStringLiteral(": ") + n.path).toStdString());
    const Reply reply = get(sim.url(n.path));
    ASSERT_EQ(reply.status, 200);
    if (n.size >= 0) {
      EXPECT_EQ(reply.body.size(), n.size);
    }
    const QByteArray digest = QCryptographicHash::hash(reply.body, QCryptographicHash::Md5);
    if (!n.md5.isEmpty()) {
      EXPECT_EQ(n.md5.size() == 32 ? digest.toHex() : digest.toBase64(),
                n.md5.size() == 32 ? n.md5.toLower().toLatin1() : n.md5.toLatin1());
    }
    if (n.path.startsWith(QLatin1String("/files/marine/packages/"))) marine << n.path;
  }
  // The chart subscription's package and manifest database among them.
  marine.sort();
  EXPECT_EQ(marine, (QStringList{"/files/marine/packages/SCR-1-1.zip", "/files/marine/packages/SCR-1-manifest.db"}));
}

// The order the checkout page reviews names a product as the shop sells it, not by its part
// number: the page carries the shop's names of its part numbers.
TEST(Simulator, TheCheckoutPageKnowsTheShopsNamesOfItsProducts) {
  Simulator sim(sourceDir() + QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(sim.isRunning());
  const Reply page = get(sim.url(QStringLiteral("/shared/us/wlc-client.html")));
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains(R"("010-D9999-00":"Topo Europe and United Kingdom")")) << page.body.toStdString();
  EXPECT_TRUE(page.body.contains(R"("010-D1234-00":"City Navigator Europe")"));
  EXPECT_FALSE(page.body.contains("Map update "));
}
