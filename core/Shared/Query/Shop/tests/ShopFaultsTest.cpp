// The shop's queries when the server misbehaves, through the real request layer against the
// simulator's scripted faults: the custom server error (status 555) reaches the caller with the
// server's message and no result; an answer slower than the request's time-out ends in the
// time-out error; a slow price answer among quick ones holds back the list's completion until it
// ended, and the completion still comes once. The details queries also take update records and
// send the part numbers of those that have one.

#include "CustomServerError.pb.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "core/Shared/Query/Voucher/VoucherQueries.h"
#include "core/tests/web/HeldAnswers.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/URLErrors.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>
#include <functional>

namespace {

const CustomerAccountInfo kCustomer{QStringLiteral("C0FFEE00-1234"), QStringLiteral("de-DE"),
                                    QStringLiteral("a@example.com")};
const QString kDetailsPath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails");
const QString kPricePath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductPrice");

std::shared_ptr<StoreProduct> product(const char* partNumber) {
  return std::make_shared<StoreProduct>(QStringLiteral("Product"), QString::fromLatin1(partNumber), QStringLiteral("d"),
                                        6, 2026, 10);
}

QByteArray customServerError() {
  Dodoze::Cartography::Services::Interface::Proto::Application::CustomServerError error;
  error.set_exceptiontype("InvalidOperation");
  error.set_customservererrormessage("The shop is closed for maintenance.");
  return QByteArray::fromStdString(error.SerializeAsString());
}

// The query as sent by the pages, but giving up after one second (the shortest time-out).
template <typename Query>
class Impatient : public Query {
 public:
  using Query::Query;
  std::optional<URLRequest> createRequest(Error* error) override {
    std::optional<URLRequest> request = Query::createRequest(error);
    if (request) request->setTimeoutInterval(1);
    return request;
  }
};

struct QueryCase {
  const char* name;
  QString method;
  QString path;
  std::function<std::shared_ptr<ServerRequestDelegate>()> make;
};

QList<QueryCase> shopQueries() {
  return {
      {"details (JSON)", QStringLiteral("POST"), kDetailsPath,
       [] {
         return std::make_shared<GetProductDetailsDelegate>(QStringList{QStringLiteral("010-D1234-00")}, kCustomer);
       }},
      {"price (binary)", QStringLiteral("POST"), kPricePath,
       [] { return std::make_shared<GetProductPriceDelegate>(product("010-A"), kCustomer, std::nullopt); }},
      {"recommended", QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetRecommendedProducts"),
       [] { return std::make_shared<GetRecommendedProductsDelegate>(7u, QStringLiteral("de-DE")); }},
      {"countries", QStringLiteral("GET"), QStringLiteral("/Lorvan/ProtobufApi/shop/countries"),
       [] { return std::make_shared<WlcCountriesDelegate>(); }},
      {"partner status", QStringLiteral("POST"),
       QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus"),
       [] { return std::make_shared<PartnerStatusDelegate>(QStringLiteral("expired-guid")); }},
      {"order", QStringLiteral("GET"), QStringLiteral("/Lorvan/ProtobufApi/shop/orders/ORD-1/en_US"),
       [] { return std::make_shared<GetOrderDetailsDelegate>(QStringLiteral("ORD-1"), QStringLiteral("en_US")); }},
      {"voucher", QStringLiteral("GET"), QStringLiteral("/api/vouchers/VOUCHER-42"),
       [] { return std::make_shared<VoucherCodeDetailsDelegate>(QStringLiteral("VOUCHER-42")); }},
  };
}

using ShopFaults = webtest::SimulatorTest;

TEST_F(ShopFaults, TheCustomServerErrorReachesTheCallerWithTheServersMessage) {
  for (const QueryCase& c : shopQueries()) {
    SCOPED_TRACE(c.name);
    // Unscripted, the query goes through (so the fault below is what fails it).
    ASSERT_FALSE(run(c.make()).error);
    script(c.method, c.path, 555, customServerError());
    const auto outcome = run(c.make());
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestCustomServerError));
    EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("The shop is closed for maintenance."));
    EXPECT_FALSE(outcome.result.has_value());
  }

  // The details helper hands over nothing; pricing a list counts the product as failed.
  script(QStringLiteral("POST"), kDetailsPath, 555, customServerError());
  std::optional<std::optional<ProductDetailsResponse>> got;
  ShopServiceHelper::sharedInstance().getProductDetailsWithPartNumbers(
      {QStringLiteral("010-D1234-00")}, kCustomer,
      [&](const std::optional<ProductDetailsResponse>& response) { got = response; });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
  EXPECT_FALSE(got->has_value());

  script(QStringLiteral("POST"), kPricePath, 555, customServerError());
  auto failing = product("010-A");
  failing->setPrice(12.5);
  std::optional<std::pair<bool, bool>> flags;
  WlcUtil::updatePricesOnProducts({failing}, kCustomer, std::nullopt, 0, [&](bool someFailed, bool allFailed) {
    flags = {someFailed, allFailed};
  });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return flags.has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(*flags, std::make_pair(true, true));
  EXPECT_TRUE(failing->getPriceFailed());
  EXPECT_EQ(failing->salePrice(), 12.5);
}

TEST_F(ShopFaults, AnAnswerSlowerThanTheTimeOutEndsInTheTimeOutError) {
  struct Case {
    const char* name;
    QString path;
    std::function<std::shared_ptr<ServerRequestDelegate>()> make;
  };
  const Case cases[] = {
      {"details (JSON)", kDetailsPath,
       [] {
         return std::make_shared<Impatient<GetProductDetailsDelegate>>(QStringList{QStringLiteral("010-D1234-00")},
                                                                       kCustomer);
       }},
      {"price (binary)", kPricePath,
       [] { return std::make_shared<Impatient<GetProductPriceDelegate>>(product("010-A"), kCustomer, std::nullopt); }},
  };
  const auto answered = [&](const QString& path) {
    int count = 0;
    for (const webtest::ReceivedRequest& r : received()) count += r.path == path ? 1 : 0;
    return count;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    webtest::holdNextAnswer(*simulator, QStringLiteral("POST"), c.path);
    const auto outcome = run(c.make());
    // It gave up while the answer was still held: the server has not answered it yet.
    EXPECT_EQ(answered(c.path), 0);
    webtest::releaseHeldAnswers(*simulator);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut))
        << outcome.error->domain().toStdString() << " " << outcome.error->code();
    EXPECT_FALSE(outcome.result.has_value());
  }
}

TEST_F(ShopFaults, ASlowPriceAnswerHoldsBackTheCompletionWhichStillComesOnce) {
  // The first price request to arrive is held, then answered with a body that is not a price answer.
  webtest::holdNextAnswer(*simulator, QStringLiteral("POST"), kPricePath);
  const ostrel::test::LogCapture log;
  QList<std::shared_ptr<StoreProduct>> products{product("010-A"), product("010-B"), product("010-C")};
  int calls = 0;
  bool onMain = false;
  std::pair<bool, bool> flags;
  WlcUtil::updatePricesOnProducts(products, kCustomer, std::nullopt, 0, [&](bool someFailed, bool allFailed) {
    ++calls;
    onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    flags = {someFailed, allFailed};
  });
  // Both quick answers have been taken (each logs its product), the held one not yet.
  const auto taken = [&] {
    const std::string text = log.text();
    int count = 0;
    for (size_t at = text.find("WlcUtil - Product"); at != std::string::npos;
         at = text.find("WlcUtil - Product", at + 1))
      ++count;
    return count;
  };
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return taken() == 2; }, std::chrono::seconds(20)));
  ostrel::test::runQueuedWork();
  EXPECT_EQ(calls, 0);

  webtest::releaseHeldAnswers(*simulator);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return calls > 0; }, std::chrono::seconds(20)));
  ostrel::test::runQueuedWork();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(flags, std::make_pair(true, false));
  int failed = 0;
  for (const auto& p : products) {
    SCOPED_TRACE(p->partNumber().toStdString());
    if (p->getPriceFailed()) {
      ++failed;
      EXPECT_EQ(p->salePrice(), p->price());
    } else {
      EXPECT_EQ(p->salePrice(), 39.99);
    }
  }
  EXPECT_EQ(failed, 1);
}

TEST_F(ShopFaults, DetailsOfUpdatesAskForThePartNumbersTheyHave) {
  const auto update = [](const char* partNumber) {
    MapUpdate u;
    u.setPartNumber(QString::fromLatin1(partNumber));
    return u;
  };
  const QList<MapUpdate> updates{update("010-D1234-00"), update(""), update("010-DL001-00")};
  const QStringList expected{QStringLiteral("010-D1234-00"), QStringLiteral("010-DL001-00")};
  const auto sentParts = [&] {
    QStringList parts;
    for (const auto& value : lastRequest().json().value(QStringLiteral("ProductPartNumbers")).toArray())
      parts.append(value.toString());
    return parts;
  };

  const auto outcome = run(std::make_shared<GetProductDetailsDelegate>(updates, kCustomer));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(sentParts(), expected);
  EXPECT_EQ(outcome.as<ProductDetailsResponse>().productDetails().size(), 2);

  // Shared records too; a missing record is left out like one without a part number.
  QList<std::shared_ptr<MapUpdate>> shared;
  for (const MapUpdate& u : updates) shared.append(std::make_shared<MapUpdate>(u));
  shared.insert(1, nullptr);
  std::optional<std::optional<ProductDetailsResponse>> got;
  ShopServiceHelper::sharedInstance().getProductDetailsWithUpdates(
      shared, kCustomer, [&](const std::optional<ProductDetailsResponse>& response) { got = response; });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(got->has_value());
  EXPECT_EQ(sentParts(), expected);

  // Updates without any part number send nothing.
  const int before = received().size();
  EXPECT_TRUE(run(std::make_shared<GetProductDetailsDelegate>(QList<MapUpdate>{update("")}, kCustomer)).error);
  EXPECT_EQ(received().size(), before);
}

}  // namespace
