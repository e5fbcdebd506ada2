// The downloadable-content queries through the real request layer against the simulator: what
// each sends (method, path as sent, headers, body), what it makes of the fixtures' answers, and
// the scripted failures (HTTP statuses, empty bodies, bodies that are not JSON).

#include "core/DLC/Query/DLCQueries.h"
#include "core/IPC/SharedRecords.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/FileErrors.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>

namespace {

constexpr quint32 kUnit = 3456789012u;

DLCDeviceDescription device() {
  DLCDeviceDescription d;
  d.unitId = kUnit;
  d.model = QStringLiteral("Drivo 57");
  d.serialNumber = QStringLiteral("4KX001234");
  d.softwarePartNumber = QStringLiteral("006-B4000-00");
  d.softwareVersion = QStringLiteral("7.10");
  d.currentPartNumbers = {QStringLiteral("010-D1234-00")};
  d.supportedContentTypes = {QStringLiteral("CustomMaps"), QStringLiteral("SafetyCameras")};
  return d;
}

class DlcQueries : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    registerSharedRecordClasses();
  }
};

// What each query sends: method, path as sent, the JSON headers and its own extras.
TEST_F(DlcQueries, RequestsAsSent) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<ServerRequestDelegate>()> make;
    const char* target;
    QMap<QString, QString> extraHeaders;
  };
  const Case cases[] = {
      {"content updates",
       [] { return std::make_shared<DLCUpdateDelegate>(device(), QStringLiteral("en_US")); },
       "/lorvan/protobufapi/units/3456789012/products/updates/en_US",
       {}},
      {"content updates of a kind",
       [] {
         return std::make_shared<DLCUpdateDelegate>(device(), QStringLiteral("en_US"), QStringLiteral("safetycamera"));
       },
       "/lorvan/protobufapi/units/3456789012/products/updates/en_US/safetycamera",
       {}},
      {"download details without kind",
       [] {
         return std::make_shared<DlcDownloadDetailsDelegate>(kUnit, QStringLiteral("en_US"),
                                                             QStringList{QStringLiteral("A"), QStringLiteral("B")});
       },
       "/lorvan/protobufApi/units/3456789012/products/A,B/download/en_US/",
       {}},
      {"download details of a kind",
       [] {
         return std::make_shared<DlcDownloadDetailsDelegate>(
             kUnit, QStringLiteral("de_DE"), QStringList{QStringLiteral("010-X 1"), QStringLiteral("B,C")},
             QStringLiteral("downloadablecontent"));
       },
       "/lorvan/protobufApi/units/3456789012/products/010-X%201,B%2CC/download/de_DE/downloadablecontent",
       {}},
      {"compatible products",
       [] { return std::make_shared<GetUnitCompatibleProductsDelegate>(kUnit, QStringLiteral("en_US")); },
       "/lorvan/protobufapi/units/3456789012/products/compatible/en_US",
       {{QStringLiteral("x-dodoze-client-id"), QStringLiteral("OSTREL")}}},
      {"compatible products of a kind",
       [] {
         return std::make_shared<GetUnitCompatibleProductsDelegate>(kUnit, QStringLiteral("en_US"),
                                                                    QStringLiteral("traffic"));
       },
       "/lorvan/protobufapi/units/3456789012/products/compatible/en_US/traffic",
       {{QStringLiteral("x-dodoze-client-id"), QStringLiteral("OSTREL")}}},
      {"bound products without kind",
       [] { return std::make_shared<GetUnitDLCProductsDelegate>(kUnit, QStringLiteral("en_US")); },
       "/lorvan/protobufapi/units/3456789012/products/associated/en_US/",
       {}},
      {"bound products of a kind",
       [] {
         return std::make_shared<GetUnitDLCProductsDelegate>(kUnit, QStringLiteral("en US?"),
                                                             QStringLiteral("safetycamera"));
       },
       "/lorvan/protobufapi/units/3456789012/products/associated/en%20US%3F/safetycamera",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = run(c.make());
    EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->localizedDescription().toStdString() : "");
    EXPECT_TRUE(outcome.result.has_value());
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, QStringLiteral("GET"));
    EXPECT_EQ(sent.target, QString::fromLatin1(c.target));
    EXPECT_EQ(sent.headers.value(QStringLiteral("accept")), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_FALSE(sent.headers.value(QStringLiteral("user-agent")).isEmpty());
    for (auto it = c.extraHeaders.cbegin(); it != c.extraHeaders.cend(); ++it)
      EXPECT_EQ(sent.headers.value(it.key()), it.value());
    EXPECT_TRUE(sent.body.isEmpty());
  }
}

TEST_F(DlcQueries, ContentUpdatesBecomeAnUpdateGroup) {
  const auto outcome = run(std::make_shared<DLCUpdateDelegate>(device(), QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  const auto group = outcome.as<MutableUpdateGroup>();
  EXPECT_TRUE(group.mapUpdates().isEmpty());
  EXPECT_TRUE(group.recommendedFirmware().isEmpty());

  ASSERT_EQ(group.safetyCameraUpdates().size(), 1);
  const GenericUpdateKey cameraKey(QStringLiteral("010-SC001-00"), kUpdateTypeSafetyCamera);
  const auto camera = group.safetyCameraUpdates().value(AnyUpdateKey(cameraKey)).value<SafetyCameraUpdate>();
  EXPECT_EQ(camera.displayName(), QStringLiteral("Safety Cameras Europe"));
  ASSERT_EQ(camera.regions().size(), 2);  // the unparsable address and the non-object are left out
  EXPECT_EQ(camera.regions()[1].dataTypes(), QStringList{QStringLiteral("SafetyCameras")});

  // Two content updates: one with the one usable download, one whose downloads were all skipped.
  ASSERT_EQ(group.dlcUpdates().size(), 2);
  QList<GeneralDLCUpdate> updates;
  for (const QVariant& value : group.dlcUpdates()) updates.append(value.value<GeneralDLCUpdate>());
  std::sort(updates.begin(), updates.end(),
            [](const auto& a, const auto& b) { return a.dlcContent().size() > b.dlcContent().size(); });
  ASSERT_EQ(updates[0].dlcContent().size(), 1);
  const DLCContent& file = updates[0].dlcContent().first();
  EXPECT_EQ(file.downloadID(), QStringLiteral("K123"));
  EXPECT_EQ(file.size(), 4096u);
  EXPECT_EQ(file.MD5(), QStringLiteral("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(file.dataTypes(), (QStringList{QStringLiteral("SupplementalMaps"), QStringLiteral("CustomMaps")}));
  EXPECT_EQ(updates[0].eulaUrl(), QUrl(QStringLiteral("https://static.example/eula/dlc.html")));
  EXPECT_EQ(updates[0].updateKey().updateType(), kUpdateTypeDLC);
  EXPECT_TRUE(updates[1].dlcContent().isEmpty());
  EXPECT_FALSE(updates[1].eulaUrl().has_value());
  EXPECT_EQ(UpdateGroup::calculateSoftwareUpdateSize(group), 4096u + 1048576u + 2048u);

  // Each run makes new keys for the content updates.
  const auto again =
      run(std::make_shared<DLCUpdateDelegate>(device(), QStringLiteral("en_US"))).as<MutableUpdateGroup>();
  for (auto it = again.dlcUpdates().cbegin(); it != again.dlcUpdates().cend(); ++it)
    EXPECT_FALSE(group.dlcUpdates().contains(it.key()));
  EXPECT_TRUE(again.safetyCameraUpdates().contains(AnyUpdateKey(cameraKey)));
}

TEST_F(DlcQueries, ThirdPartyEndpointGetsTheDeviceOnlyOverASafeAddress) {
  const QUrl endpoint = simulator->url(QStringLiteral("content/third-party/updates"));
  const auto outcome = run(std::make_shared<DLCUpdateDelegate>(endpoint, device()));
  ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
  const auto group = outcome.as<MutableUpdateGroup>();
  ASSERT_EQ(group.dlcUpdates().size(), 1);
  EXPECT_EQ(group.dlcUpdates().begin().value().value<GeneralDLCUpdate>().dlcContent().first().downloadID(),
            QStringLiteral("P-77"));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.path, QStringLiteral("/content/third-party/updates"));
  const QJsonObject body = sent.json();
  EXPECT_EQ(body.value(QStringLiteral("UnitId")).toInteger(), qint64(kUnit));
  EXPECT_EQ(body.value(QStringLiteral("Model")).toString(), QStringLiteral("Drivo 57"));
  EXPECT_EQ(body.value(QStringLiteral("SerialNumber")).toString(), QStringLiteral("4KX001234"));
  EXPECT_EQ(body.value(QStringLiteral("CurrentPartNumbers")).toArray(), QJsonArray{QStringLiteral("010-D1234-00")});
  EXPECT_EQ(body.value(QStringLiteral("SupportedContentTypes")).toArray().size(), 2);

  // Plain http to another host, other schemes and addresses without host never leave the computer.
  const int before = received().size();
  for (const char* address :
       {"http://content.example/updates", "ftp://127.0.0.1/updates", "file:///tmp/updates", "https:///x"}) {
    SCOPED_TRACE(address);
    const auto refused = run(std::make_shared<DLCUpdateDelegate>(QUrl(QString::fromLatin1(address)), device()));
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelRequestRefusedError));
  }
  EXPECT_EQ(received().size(), before);
}

TEST_F(DlcQueries, ProductAnswers) {
  // Compatible products: kind 4 for safety cameras, 11 for anything else; traffic products are
  // numbered by their place in the whole list.
  auto outcome = run(
      std::make_shared<GetUnitCompatibleProductsDelegate>(kUnit, QStringLiteral("en_US"), QStringLiteral("traffic")));
  ASSERT_FALSE(outcome.error);
  auto products = outcome.as<QList<DLCProduct>>();
  ASSERT_EQ(products.size(), 2);
  EXPECT_EQ(products[0].partNumber(), QStringLiteral("010-TR001-00"));
  EXPECT_EQ(products[0].productID(), 1);
  EXPECT_EQ(products[1].productID(), 2);
  EXPECT_EQ(products[1].productId(), 3);
  EXPECT_TRUE(products[1].productDescription().isNull());
  outcome = run(std::make_shared<GetUnitCompatibleProductsDelegate>(kUnit, QStringLiteral("en_US"),
                                                                    QStringLiteral("safetycamera")));
  products = outcome.as<QList<DLCProduct>>();
  ASSERT_EQ(products.size(), 1);
  EXPECT_EQ(products[0].productID(), 501);
  EXPECT_EQ(products[0].subscriptionDescription(), QStringLiteral("One year"));

  const auto bound =
      run(std::make_shared<GetUnitDLCProductsDelegate>(kUnit, QStringLiteral("en_US"))).as<DlcProductsResponse>();
  ASSERT_EQ(bound.safetyCameraSubscriptions().size(), 1);
  EXPECT_EQ(bound.safetyCameraSubscriptions()[0].unitID(), kUnit);
  EXPECT_EQ(bound.safetyCameraSubscriptions()[0].expirationDate(),
            QDateTime(QDate(2031, 5, 4), QTime(10, 11, 12), Qt::UTC));
  EXPECT_EQ(bound.safetyCameraSubscriptions()[0].dlcProducts().productId(), 9);
  EXPECT_EQ(bound.trafficSubscriptions(),
            QList<StoreProduct>{StoreProduct(QStringLiteral("Live Traffic"), QStringLiteral("010-TR001-00"),
                                             QStringLiteral("Traffic for a month."), 11)});
  ASSERT_EQ(bound.downloadableContent().size(), 1);
  EXPECT_EQ(bound.downloadableContent()[0].productType(), 6u);
  EXPECT_EQ(bound.downloadableContent()[0].majorVersion(), 0u);

  const auto details = run(std::make_shared<DlcDownloadDetailsDelegate>(kUnit, QStringLiteral("en_US"),
                                                                        QStringList{QStringLiteral("010-DL001-00")}))
                           .as<DlcDownloadDetailsResponse>();
  ASSERT_EQ(details.safetyCameraUpdateDetails().size(), 1);
  EXPECT_EQ(details.safetyCameraUpdateDetails()[0].updateKey().identifier(),
            QStringLiteral("https:%2F%2Fdownloads.example%2Fsc%2FEU1.bin%3Ftoken=abc"));
  ASSERT_EQ(details.downloadableContents().size(), 1);
  EXPECT_EQ(details.downloadableContents()[0].eulaUrls().size(), 1);
  EXPECT_EQ(details.downloadableContents()[0].dlcDownloads()[0].additionalDownloads()[0].downloadID(),
            QStringLiteral("010-DL001-02"));

  // A reply without any of its keys gives three empty lists; without "Products", nothing.
  script(QStringLiteral("GET"), QStringLiteral("/lorvan/protobufapi/units/3456789012/products/associated/en_US/"), 200,
         "{}");
  const auto empty =
      run(std::make_shared<GetUnitDLCProductsDelegate>(kUnit, QStringLiteral("en_US"))).as<DlcProductsResponse>();
  EXPECT_TRUE(empty.safetyCameraSubscriptions().isEmpty() && empty.trafficSubscriptions().isEmpty() &&
              empty.downloadableContent().isEmpty());
}

// Scripted failures: every status but 200 and 204 is the request layer's error; empty and
// non-JSON bodies follow each query's rule.
TEST_F(DlcQueries, ReplyErrors) {
  const QString updates = QStringLiteral("/lorvan/protobufapi/units/3456789012/products/updates/en_US");
  const QString details = QStringLiteral("/lorvan/protobufApi/units/3456789012/products/A/download/en_US/");
  const QString compatible = QStringLiteral("/lorvan/protobufapi/units/3456789012/products/compatible/en_US");
  const QString associated = QStringLiteral("/lorvan/protobufapi/units/3456789012/products/associated/en_US/");
  const std::function<std::shared_ptr<ServerRequestDelegate>()> makers[] = {
      [] { return std::make_shared<DLCUpdateDelegate>(device(), QStringLiteral("en_US")); },
      [] {
        return std::make_shared<DlcDownloadDetailsDelegate>(kUnit, QStringLiteral("en_US"),
                                                            QStringList{QStringLiteral("A")});
      },
      [] { return std::make_shared<GetUnitCompatibleProductsDelegate>(kUnit, QStringLiteral("en_US")); },
      [] { return std::make_shared<GetUnitDLCProductsDelegate>(kUnit, QStringLiteral("en_US")); },
  };
  const QString paths[] = {updates, details, compatible, associated};
  enum Expect { HttpError, ParseError, Nothing };
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    Expect expect[4];  // per query, in the order above
  };
  const Case cases[] = {
      {"not found", 404, {}, {HttpError, HttpError, HttpError, HttpError}},
      {"server error", 500, "{}", {HttpError, HttpError, HttpError, HttpError}},
      {"unavailable", 503, "busy", {HttpError, HttpError, HttpError, HttpError}},
      {"not JSON", 200, "<html/>", {ParseError, ParseError, ParseError, ParseError}},
      {"empty body", 200, {}, {ParseError, Nothing, ParseError, Nothing}},
      {"no content", 204, {}, {ParseError, Nothing, ParseError, Nothing}},
      {"wrong shapes",
       200,
       R"({"Products": 3, "DownloadableContents": [1], "SafetyCamerasSubscriptions": [1]})",
       {Nothing, Nothing, Nothing, Nothing}},
  };
  for (const Case& c : cases) {
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(std::string(c.name) + " / " + paths[q].toStdString());
      script(QStringLiteral("GET"), paths[q], c.status, c.body);
      const auto outcome = run(makers[q]());
      switch (c.expect[q]) {
        case HttpError:
          ASSERT_TRUE(outcome.error);
          EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), c.status));
          break;
        case ParseError:
          ASSERT_TRUE(outcome.error);
          EXPECT_EQ(outcome.error->domain(), QString::fromLatin1(kCocoaErrorDomain));
          EXPECT_FALSE(outcome.result.has_value());
          break;
        case Nothing:
          if (q == 0) {
            // The content query reads any object: a group without updates.
            EXPECT_FALSE(outcome.error);
            EXPECT_TRUE(outcome.as<MutableUpdateGroup>().dlcUpdates().isEmpty());
          } else {
            EXPECT_FALSE(outcome.error);
            EXPECT_FALSE(outcome.result.has_value());
          }
          break;
      }
    }
  }
}

}  // namespace
