// Building requests: client and session headers, refused header values, encoding of values,
// null-safe JSON reading and the protobuf query base.

#include "BasicUnitInfo.pb.h"
#include "Client.pb.h"
#include "EventClientInfo.pb.h"
#include "FullUnitInfo.pb.h"
#include "PartnerStatusRequest.pb.h"
#include "PartnerStatusResponse.pb.h"
#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>

namespace {

using webtest::SimulatorTest;
namespace proto = Dodoze::Cartography::Services::Interface::Proto;

class RequestBuilding : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    // The cases of a program share its home: the settings an earlier case made (the app id, the
    // session) go.
    platform::UserDefaults::standard().setPersistentDomain({});
  }
};

TEST_F(RequestBuilding, ClientHeadersAndTheSessionHeaderOnlyTowardsTheServer) {
  platform::UserDefaults::standard().setString(QStringLiteral("4C1D-SESSION"), QStringLiteral("session_uuid"));
  const QUrl server = ServerUtil::serverURL().resolved(QUrl(QStringLiteral("Lorvan/ProtobufApi/UnitService/X")));

  const URLRequest request = DodozeHeaders::dodozeRequestWithURL(server);
  EXPECT_EQ(request.httpMethod(), "GET");
  EXPECT_EQ(request.timeoutInterval(), 60.0);
  QStringList names;
  for (const auto& [name, value] : request.allHeaderFields()) names << QString::fromLatin1(name);
  EXPECT_EQ(names, (QStringList{"Dodoze-Client-Name", "Dodoze-Client-Version", "Dodoze-Client-Platform",
                                "Dodoze-Client-Platform-Version", "Dodoze-Client-Platform-Version-Revision", "appId",
                                "X-dodoze-client-id", "User-Agent", "Dodoze-Client-SessionId"}));
  EXPECT_EQ(request.valueForHeader("dodoze-client-name"), "ostrel");
  EXPECT_EQ(request.valueForHeader("Dodoze-Client-Platform"), "Mac");
  EXPECT_EQ(request.valueForHeader("appId"), "Wbvzga_Hbhoop");
  EXPECT_EQ(request.valueForHeader("X-dodoze-client-id"), "OSTREL");
  EXPECT_EQ(request.valueForHeader("User-Agent"), "Dodoze Ostrel Mac - " + DodozeHeaders::clientVersion().toUtf8());
  EXPECT_EQ(request.valueForHeader("Dodoze-Client-SessionId"), "4C1D-SESSION");

  EXPECT_FALSE(DodozeHeaders::dodozeRequestWithURL(server, false).valueForHeader("Dodoze-Client-SessionId"));
  EXPECT_FALSE(DodozeHeaders::dodozeRequestWithURL(QUrl(QStringLiteral("https://elsewhere.example.com/Lorvan/")))
                   .valueForHeader("Dodoze-Client-SessionId"));
  platform::UserDefaults::standard().setString(QString(), QStringLiteral("session_uuid"));
  EXPECT_FALSE(DodozeHeaders::dodozeRequestWithURL(server).valueForHeader("Dodoze-Client-SessionId"));

  const URLRequest quick =
      DodozeHeaders::dodozeRequestWithURL(server, URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, 15.0);
  EXPECT_EQ(quick.timeoutInterval(), 15.0);
}

TEST_F(RequestBuilding, AppIdComesFromTheSettingsWithTheBuiltInDefault) {
  platform::UserDefaults::standard().setString(QStringLiteral("Other_App"), QStringLiteral("ServicesAppId"));
  EXPECT_EQ(DodozeHeaders::dodozeRequestWithURL(QUrl(QStringLiteral("https://a.example/"))).valueForHeader("appId"),
            "Other_App");
}

TEST_F(RequestBuilding, HeaderValuesWithLineBreaksAreRefusedAndTheRequestFails) {
  URLRequest request(QUrl(QStringLiteral("https://a.example/")));
  EXPECT_TRUE(request.setValue(QByteArray("one"), QByteArray("X-Test")));
  EXPECT_TRUE(request.setValue(QByteArray("two"), QByteArray("x-test")));  // replaces, whatever the case
  EXPECT_EQ(request.allHeaderFields().size(), 1);
  EXPECT_EQ(request.valueForHeader("X-TEST"), "two");
  EXPECT_FALSE(request.setValue(QByteArray("a\r\nInjected: yes"), QByteArray("X-Other")));
  EXPECT_FALSE(request.valueForHeader("X-Other"));
  EXPECT_EQ(request.refusedHeader(), "X-Other");

  // A query whose header took an outside value with a line break is not sent.
  struct Splitting : ServerRequestDelegate {
    QUrl url;
    std::optional<URLRequest> createRequest(Error*) override {
      URLRequest r = DodozeHeaders::dodozeRequestWithURL(url);
      r.setValue(QStringLiteral("guid\nX-Evil: 1"), QStringLiteral("Dodoze-Client-Guid"));
      return r;
    }
  };
  auto delegate = std::make_shared<Splitting>();
  delegate->url = simulator->url(QStringLiteral("/health"));
  const auto outcome = run(delegate);
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestRefusedHeaderError));
  EXPECT_TRUE(received().isEmpty());
}

TEST(RequestValues, ValuesAreEncodedForPathsQueriesAndForms) {
  EXPECT_EQ(encodeComponent(QStringLiteral("a+b&c=d%e/f g")), QStringLiteral("a%2Bb%26c%3Dd%25e%2Ff%20g"));
  EXPECT_EQ(formEncode({{QStringLiteral("t"), QStringLiteral("x+y=z&%")}, {QStringLiteral("u"), QString()}}),
            "t=x%2By%3Dz%26%25&u=");
}

TEST(RequestValues, SafeJsonReadsOnlyTheExpectedKinds) {
  const QJsonObject o = QJsonDocument::fromJson(R"({"s":"text","n":5,"b":true,"z":null})").object();
  EXPECT_EQ(SafeJSON::safeStringForKey(o, QStringLiteral("s")), QStringLiteral("text"));
  EXPECT_FALSE(SafeJSON::safeStringForKey(o, QStringLiteral("n")));
  EXPECT_FALSE(SafeJSON::safeStringForKey(o, QStringLiteral("z")));
  EXPECT_FALSE(SafeJSON::safeObjectForKey(o, QStringLiteral("z")));
  EXPECT_FALSE(SafeJSON::safeObjectForKey(o, QStringLiteral("missing")));
  EXPECT_EQ(SafeJSON::safeNumberForKey(o, QStringLiteral("n")), 5.0);
  EXPECT_EQ(SafeJSON::safeNumberForKey(o, QStringLiteral("b")), 1.0);
  EXPECT_FALSE(SafeJSON::safeNumberForKey(o, QStringLiteral("s")));
}

// The partner-status call of the binary API, as the shop pages send it.
class PartnerStatusQuery : public AbstractProtoDelegate {
 public:
  PartnerStatusQuery(QString path, QString guid) : AbstractProtoDelegate(path, "POST"), mGuid(std::move(guid)) {}
  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override {
    if (mGuid.isEmpty()) return nullptr;
    auto message = std::make_unique<proto::Shop::PartnerStatusRequest>();
    message->set_customerguid(mGuid.toStdString());
    return message;
  }
  std::any translate(const QByteArray& data, Error*) override {
    proto::Shop::PartnerStatusResponse response;
    if (!response.ParseFromArray(data.constData(), int(data.size()))) return {};
    if (!response.has_partnerstatus()) return {};
    return QString::fromStdString(response.partnerstatus());
  }

 private:
  QString mGuid;
};

TEST_F(RequestBuilding, ProtobufQueriesTravelAsOctetStreamsUnderTheApiPath) {
  PartnerStatusQuery withSlash(QStringLiteral("/ShopService/GetCustomerPartnerStatus"), QString());
  PartnerStatusQuery without(QStringLiteral("ShopService/GetCustomerPartnerStatus"), QString());
  EXPECT_EQ(withSlash.url(), without.url());
  EXPECT_EQ(withSlash.url().path(), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus"));

  auto outcome = run(std::make_shared<PartnerStatusQuery>(QStringLiteral("/ShopService/GetCustomerPartnerStatus"),
                                                          QStringLiteral("expired-guid")));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QString>(), QStringLiteral("EXPIRED"));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(sent.body, QByteArray("\x12\x0c"
                                  "expired-guid"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-length")), QStringLiteral("14"));

  // An empty answer has no status: no result and no error.
  outcome = run(std::make_shared<PartnerStatusQuery>(QStringLiteral("ShopService/GetCustomerPartnerStatus"),
                                                     QStringLiteral("g")));
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());

  // Without a message the request goes without body, with Content-Length 0.
  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus"), 200);
  outcome =
      run(std::make_shared<PartnerStatusQuery>(QStringLiteral("ShopService/GetCustomerPartnerStatus"), QString()));
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(lastRequest().body.isEmpty());
  EXPECT_EQ(lastRequest().headers.value(QStringLiteral("content-length")), QStringLiteral("0"));
}

TEST_F(RequestBuilding, FillOperationsDescribeClientAndDevice) {
  PartnerStatusQuery query(QStringLiteral("X"), QString());
  UnitDescription device;
  device.unitId = 4294967295u;
  device.firstFix = 0;
  device.dataTypes = QList<UnitDescription::DataType>{{QStringLiteral("UnicodeMaps"), {}}};

  proto::Common::BasicUnitInfo basic;
  query.fillBasicUnit(basic, device);
  EXPECT_EQ(basic.unitid(), 4294967295LL);
  EXPECT_FALSE(basic.has_serialnumber());
  EXPECT_FALSE(basic.has_firstfix());
  EXPECT_TRUE(basic.has_supportsunicode() && basic.supportsunicode());

  device.serialNumber = QStringLiteral("SN1");
  device.firstFix = 1234;
  device.softwarePartNumber = QStringLiteral("006-B1234-00");
  device.updateFiles = QMap<QString, QList<UnitDescription::UpdateFile>>{{QStringLiteral("006-B1234-00"), {}}};
  proto::Common::FullUnitInfo full;
  query.fillFullUnit(full, device);
  EXPECT_FALSE(full.has_serialnumber());  // never sent in the full description
  EXPECT_EQ(full.firstfix(), 1234);
  EXPECT_EQ(full.supportedcontenttypes_size(), 1);
  EXPECT_EQ(full.currentpartnumbers(0), "006-B1234-00");
  EXPECT_FALSE(full.has_softwareversion());

  proto::Common::Client client;
  query.fillClient(client);
  EXPECT_EQ(client.clienttype(), "Ostrel");
  EXPECT_EQ(client.operatingsystemtype(), "Mac");
  EXPECT_EQ(QString::fromStdString(client.operatingsystemversion()).count(QLatin1Char('.')), 2);

  platform::UserDefaults::forDomain(kVastelApplicationServiceBundleId)
      .setString(QStringLiteral("CUID"), QStringLiteral("computer_uuid"));
  proto::Application::EventClientInfo event;
  query.fillEventClientInfo(event);
  EXPECT_EQ(event.applicationname(), "Dodoze Ostrel");
  EXPECT_EQ(event.component(), "Service");
  EXPECT_EQ(event.computerguid(), "CUID");
  EXPECT_EQ(event.operatingsystemtype(), "mac");
}

}  // namespace
