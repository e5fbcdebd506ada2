// Checkout countries, the partner account and vehicle registration through the real request
// layer against the simulator: the five forms of the countries query, the binary messages sent,
// results, refused requests and reply errors.

#include "OptOutOfPartnerAccountRequest.pb.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

class CheckoutQueries : public webtest::SimulatorTest {};

TEST_F(CheckoutQueries, CountryFormsChosenAtCreation) {
  const QStringList parts{QStringLiteral("010-B"), QStringLiteral("010-A")};
  struct Case {
    const char* name;
    std::function<std::shared_ptr<WlcCountriesDelegate>()> make;
    const char* method;
    const char* target;
    const char* query;
    qsizetype countries;
  };
  const Case cases[] = {
      {"general", [] { return std::make_shared<WlcCountriesDelegate>(); }, "GET", "/Lorvan/ProtobufApi/shop/countries",
       "includeStoreInfo=false", 2},
      {"unit 0 still named", [] { return std::make_shared<WlcCountriesDelegate>(0u); }, "GET",
       "/Lorvan/ProtobufApi/shop/countries", "includeStoreInfo=false&unitId=0", 2},
      {"no part numbers for unit 7", [] { return std::make_shared<WlcCountriesDelegate>(QStringList(), 7u); }, "GET",
       "/Lorvan/ProtobufApi/shop/countries", "includeStoreInfo=false&unitId=7", 3},
      {"no part numbers for unit 0", [] { return std::make_shared<WlcCountriesDelegate>(std::nullopt, 0u); }, "GET",
       "/Lorvan/ProtobufApi/shop/countries", "includeStoreInfo=false", 2},
      {"part numbers", [parts] { return std::make_shared<WlcCountriesDelegate>(parts, 3456789012u); }, "POST",
       "/Lorvan/ProtobufApi/shop/countries/unit/3456789012/partNumbers", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = run(c.make());
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription().toStdString();
    const auto countries = outcome.as<QList<WlcCountry>>();
    EXPECT_EQ(countries.size(), c.countries);
    EXPECT_EQ(countries.first(), (WlcCountry{QStringLiteral("Norway"), QStringLiteral("nb_NO")}));
    const auto sent = lastRequest();
    EXPECT_EQ(sent.method, QString::fromLatin1(c.method));
    EXPECT_EQ(sent.target, QString::fromLatin1(c.target));
    EXPECT_EQ(sent.query, QString::fromLatin1(c.query));
    const bool post = QByteArray(c.method) == "POST";
    EXPECT_EQ(sent.headers.value(QStringLiteral("content-type")),
              post ? QStringLiteral("application/json") : QStringLiteral("application/octet-stream"));
    EXPECT_EQ(sent.body.isEmpty(), !post);
    if (post) {
      EXPECT_TRUE(sent.body.contains("\n    \""));  // pretty-printed
      const QJsonObject body = sent.json();
      EXPECT_EQ(body.value(QStringLiteral("partNumbers")).toArray(), QJsonArray::fromStringList(parts));
      EXPECT_EQ(body.value(QStringLiteral("ApplicationName")).toString(), QStringLiteral("ostrel-mac"));
      EXPECT_EQ(body.value(QStringLiteral("CurrentVersion")).toString(), QStringLiteral("7.1.2"));
    }
  }
  // A country without locale has the empty one; an answer without countries gives nothing.
  EXPECT_EQ(run(std::make_shared<WlcCountriesDelegate>(7u)).as<QList<WlcCountry>>().last(),
            (WlcCountry{QStringLiteral("Atlantis"), QString()}));
  const auto none = run(std::make_shared<WlcCountriesDelegate>(8u));
  EXPECT_FALSE(none.error);
  EXPECT_FALSE(none.result.has_value());
}

TEST_F(CheckoutQueries, PartnerAccountAndVehicle) {
  EXPECT_EQ(run(std::make_shared<PartnerStatusDelegate>(QStringLiteral("expired-guid"))).as<QString>(),
            QStringLiteral("EXPIRED"));
  const auto noStatus = run(std::make_shared<PartnerStatusDelegate>(QStringLiteral("other-guid")));
  EXPECT_FALSE(noStatus.error);
  EXPECT_FALSE(noStatus.result.has_value());

  EXPECT_TRUE(run(std::make_shared<WlcOptOutOfPartnerAccountDelegate>(QStringLiteral("C0FFEE00-1234"))).as<bool>());
  auto sent = lastRequest();
  EXPECT_EQ(sent.target, QStringLiteral("/Lorvan/ProtobufApi/ShopService/OptOutOfPartnerAccount"));
  Dodoze::Cartography::Services::Interface::Proto::Customer::OptOutOfPartnerAccountRequest request;
  ASSERT_TRUE(request.ParseFromArray(sent.body.constData(), int(sent.body.size())));
  EXPECT_EQ(request.customerguid(), "C0FFEE00-1234");
  EXPECT_FALSE(request.has_customerid());

  ClientDevice::Fields fields;
  fields.unitID = 3456789012u;
  fields.serialNumber = QStringLiteral("4KX001234");
  EXPECT_TRUE(
      run(std::make_shared<WlcAssociateVehicleDelegate>(ClientDevice(fields), QStringLiteral("WVW123"))).as<bool>());
  sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.target, QStringLiteral("/Lorvan/ProtobufApi/UnitService/AssociateVehicle"));
  EXPECT_EQ(sent.json().value(QStringLiteral("Vin")).toString(), QStringLiteral("WVW123"));
  EXPECT_EQ(sent.json().value(QStringLiteral("BasicUnitInfo")).toObject().value(QStringLiteral("UnitId")).toInteger(),
            qint64(3456789012u));

  // Missing values send nothing.
  const int before = received().size();
  const std::function<std::shared_ptr<ServerRequestDelegate>()> refused[] = {
      [] { return std::make_shared<PartnerStatusDelegate>(QString()); },
      [] { return std::make_shared<WlcOptOutOfPartnerAccountDelegate>(QString()); },
      [fields] { return std::make_shared<WlcAssociateVehicleDelegate>(ClientDevice(fields), QString()); },
      [] { return std::make_shared<WlcAssociateVehicleDelegate>(ClientDevice(), QStringLiteral("WVW123")); },
  };
  for (const auto& make : refused) {
    const auto outcome = run(make());
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestNoRequestError));
  }
  EXPECT_EQ(received().size(), before);
}

TEST_F(CheckoutQueries, ReplyErrors) {
  // Statuses fail with their code, a body that is not the message with ServerRequest 0; the
  // opt-out and the vehicle read no body.
  script(QStringLiteral("GET"), QStringLiteral("/Lorvan/ProtobufApi/shop/countries"), 503);
  auto outcome = run(std::make_shared<WlcCountriesDelegate>());
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusServiceUnavailable));

  script(QStringLiteral("GET"), QStringLiteral("/Lorvan/ProtobufApi/shop/countries"), 200, "\xff\xff\xff");
  outcome = run(std::make_shared<WlcCountriesDelegate>());
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestParseError));
  EXPECT_EQ(outcome.error->localizedDescription(),
            QStringLiteral("Failed to parse WhiteLabelCheckoutCountriesResponse from data"));

  script(QStringLiteral("GET"), QStringLiteral("/Lorvan/ProtobufApi/shop/countries"), 204);
  outcome = run(std::make_shared<WlcCountriesDelegate>());
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());

  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus"), 200,
         "\xff\xff\xff");
  outcome = run(std::make_shared<PartnerStatusDelegate>(QStringLiteral("g")));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestParseError));

  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/OptOutOfPartnerAccount"), 204);
  EXPECT_TRUE(run(std::make_shared<WlcOptOutOfPartnerAccountDelegate>(QStringLiteral("g"))).as<bool>());
  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/OptOutOfPartnerAccount"), 404);
  outcome = run(std::make_shared<WlcOptOutOfPartnerAccountDelegate>(QStringLiteral("g")));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusNotFound));
}

}  // namespace
