// Product details and prices through the real request layer against the simulator: the JSON
// details request and its helper, the binary price request and its answers, and pricing a list
// of products with failures among them.

#include "ProductPriceRequest.pb.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/Bundle.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>

namespace {

const CustomerAccountInfo kCustomer{QStringLiteral("C0FFEE00-1234"), QStringLiteral("de-DE"),
                                    QStringLiteral("a@example.com")};

std::shared_ptr<StoreProduct> product(const char* partNumber) {
  return std::make_shared<StoreProduct>(QStringLiteral("Product"), QString::fromLatin1(partNumber), QStringLiteral("d"),
                                        6, 2026, 10);
}

class PriceQueries : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    platform::Bundle::main().setResourcePath(ostrel::test::sourceDir() + QStringLiteral("/client/Resources"));
  }
};

TEST_F(PriceQueries, ProductDetailsAsJson) {
  const auto outcome = run(std::make_shared<GetProductDetailsDelegate>(
      QStringList{QStringLiteral("010-D1234-00"), QStringLiteral("010-DL001-00")}, kCustomer));
  ASSERT_FALSE(outcome.error);
  const auto details = outcome.as<ProductDetailsResponse>().productDetails();
  ASSERT_EQ(details.size(), 2);
  EXPECT_EQ(details[0].productDescription(), shop::productDescription(3, QString()));
  EXPECT_EQ(details[1].productDescription(), QStringLiteral("Contours"));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.target, QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails"));
  // The locale code goes unchanged in the JSON form.
  EXPECT_EQ(sent.json().value(QStringLiteral("CustomerInfo")).toObject().value(QStringLiteral("LocaleCode")).toString(),
            QStringLiteral("de-DE"));
  EXPECT_EQ(sent.json().value(QStringLiteral("ProductPartNumbers")).toArray().size(), 2);

  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails"), 200, "not json");
  const auto broken = run(std::make_shared<GetProductDetailsDelegate>(QStringList{QStringLiteral("A")}, kCustomer));
  ASSERT_TRUE(broken.error);
  EXPECT_TRUE(broken.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelNothingToDeserializeError));
  EXPECT_TRUE(broken.error->localizedDescription().startsWith(QStringLiteral("GetProductDetailsDelegate - ")));

  // The helper hands over the response, or nothing on failure, on the main thread.
  std::optional<std::optional<ProductDetailsResponse>> got;
  bool onMain = false;
  ShopServiceHelper::sharedInstance().getProductDetailsWithPartNumbers(
      {QStringLiteral("010-D1234-00")}, kCustomer, [&](const std::optional<ProductDetailsResponse>& response) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        got = response;
      });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(got->has_value());
  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails"), 500);
  got.reset();
  ShopServiceHelper::sharedInstance().getProductDetailsWithPartNumbers(
      {QStringLiteral("010-D1234-00")}, kCustomer,
      [&](const std::optional<ProductDetailsResponse>& response) { got = response; });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
  EXPECT_FALSE(got->has_value());

  // Missing values send nothing.
  const int before = received().size();
  EXPECT_TRUE(run(std::make_shared<GetProductDetailsDelegate>(QStringList(), kCustomer)).error);
  EXPECT_TRUE(
      run(std::make_shared<GetProductDetailsDelegate>(QStringList{QStringLiteral("A")}, CustomerAccountInfo{})).error);
  EXPECT_TRUE(run(std::make_shared<GetProductPriceDelegate>(product(""), kCustomer, std::nullopt)).error);
  EXPECT_EQ(received().size(), before);
}

TEST_F(PriceQueries, PriceRequestAndAnswers) {
  auto priced = product("010-A");
  auto outcome =
      run(std::make_shared<GetProductPriceDelegate>(priced, kCustomer, QStringLiteral("SAVE10"), 3456789012u));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<std::shared_ptr<StoreProduct>>(), priced);
  EXPECT_EQ(priced->price(), 49.99);
  EXPECT_EQ(priced->priceFormatted(), QStringLiteral("49,99 €"));
  EXPECT_EQ(priced->salePrice(), 39.99);
  EXPECT_EQ(priced->storeCode(), QStringLiteral("EU"));
  EXPECT_EQ(priced->storeURL(), QStringLiteral("https://shop.example/eu"));
  Dodoze::Cartography::Services::Interface::Proto::Shop::ProductPriceRequest sent;
  const QByteArray body = lastRequest().body;
  ASSERT_TRUE(sent.ParseFromArray(body.constData(), int(body.size())));
  EXPECT_EQ(sent.cartlines(0).quantity(), 1);
  EXPECT_EQ(sent.customerinfo().localecode(), "de_DE");  // "_" for "-" in the binary form
  EXPECT_EQ(sent.customerinfo().customerguid(), "C0FFEE00-1234");
  ASSERT_EQ(sent.promotioncodes_size(), 1);
  EXPECT_EQ(sent.unitid(), 3456789012);

  ASSERT_FALSE(run(std::make_shared<GetProductPriceDelegate>(product("010-B"), kCustomer, std::nullopt)).error);
  ASSERT_TRUE(sent.ParseFromArray(lastRequest().body.constData(), int(lastRequest().body.size())));
  EXPECT_FALSE(sent.has_unitid());
  EXPECT_EQ(sent.promotioncodes_size(), 0);

  // Another part number or no cart lines: no result, no error, the product unchanged.
  for (const char* part : {"010-OTHER", "010-NONE"}) {
    SCOPED_TRACE(part);
    auto unchanged = product(part);
    outcome = run(std::make_shared<GetProductPriceDelegate>(unchanged, kCustomer, std::nullopt));
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.result.has_value());
    EXPECT_EQ(unchanged->price(), 0.0);
  }
  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductPrice"), 200, "\xff\xff");
  outcome = run(std::make_shared<GetProductPriceDelegate>(product("010-C"), kCustomer, std::nullopt));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("Failed to parse ProductPriceResponse from data"));
}

TEST_F(PriceQueries, PricingAListReportsFailuresOnce) {
  struct Case {
    std::vector<const char*> parts;
    bool someFailed;
    bool allFailed;
  };
  const Case cases[] = {
      {{}, false, true},
      {{"010-A", "010-FAIL", "010-B"}, true, false},
      {{"010-A", "010-B"}, false, false},
      {{"010-FAIL", "010-NONE", "010-OTHER"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts.size());
    QList<std::shared_ptr<StoreProduct>> products;
    for (const char* part : c.parts) {
      products.append(product(part));
      products.last()->setPrice(12.5);
      products.last()->setPriceFormatted(QStringLiteral("12,50 €"));
    }
    const int before = received().size();
    int calls = 0;
    bool onMain = false;
    std::pair<bool, bool> flags;
    WlcUtil::updatePricesOnProducts(products, kCustomer, std::nullopt, 0, [&](bool someFailed, bool allFailed) {
      ++calls;
      onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
      flags = {someFailed, allFailed};
    });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return calls > 0; }, std::chrono::seconds(20)));
    ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(flags, std::make_pair(c.someFailed, c.allFailed));
    EXPECT_EQ(received().size(), before + int(c.parts.size()));
    for (const auto& p : products) {
      SCOPED_TRACE(p->partNumber().toStdString());
      const bool fails = p->partNumber() == QLatin1String("010-FAIL") || p->partNumber() == QLatin1String("010-NONE") ||
                         p->partNumber() == QLatin1String("010-OTHER");
      EXPECT_EQ(p->getPriceFailed(), fails);
      // A failed product's sale price falls back to its list price; the others carry the reply's.
      EXPECT_EQ(p->salePrice(), fails ? 12.5 : 39.99);
      EXPECT_EQ(p->salePriceFormatted(), fails ? QStringLiteral("12,50 €") : QStringLiteral("39,99 €"));
    }
  }
}

}  // namespace
