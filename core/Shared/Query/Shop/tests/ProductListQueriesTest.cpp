// The product lists for a device or customer through the real request layer against the
// simulator: requests as sent, the lists read, refused requests and reply errors.

#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/FileErrors.h"
#include "platform/URLErrors.h"

namespace {

const CustomerAccountInfo kCustomer{QStringLiteral("C0FFEE00-1234"), QStringLiteral("de-DE"), QString()};

class ProductListQueries : public webtest::SimulatorTest {};

TEST_F(ProductListQueries, RequestsAndLists) {
  // Compatible products: each part number once, the filter's place empty without one.
  auto outcome = run(std::make_shared<GetCompatibleProductsDelegate>(
      3456789012u, QStringList{QStringLiteral("010-A"), QStringLiteral("010-A")}, QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("GET"));
  EXPECT_EQ(sent.target, QStringLiteral("/lorvan/protobufapi/products/010-A/units/3456789012/en_US/"));
  const auto compatible = outcome.as<ProductsResponse>();
  ASSERT_EQ(compatible.downloadableContent().size(), 2);
  EXPECT_EQ(compatible.downloadableContent()[1].partNumber(), QStringLiteral("010-DL013-00"));
  ASSERT_EQ(compatible.subscriptions().size(), 2);
  EXPECT_EQ(compatible.subscriptions()[1].productType(), 11);
  ASSERT_FALSE(run(std::make_shared<GetCompatibleProductsDelegate>(
                       7u, QStringList{QStringLiteral("010-B"), QStringLiteral("010-C")}, QStringLiteral("en_US"),
                       QStringLiteral("map")))
                   .error);
  sent = lastRequest();
  EXPECT_TRUE(sent.target == QStringLiteral("/lorvan/protobufapi/products/010-B,010-C/units/7/en_US/map") ||
              sent.target == QStringLiteral("/lorvan/protobufapi/products/010-C,010-B/units/7/en_US/map"))
      << sent.target.toStdString();

  // Recommended products: the unit id as decimal text.
  outcome = run(std::make_shared<GetRecommendedProductsDelegate>(3456789012u, QStringLiteral("en_US")));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(lastRequest().json().value(QStringLiteral("UnitId")).toString(), QStringLiteral("3456789012"));
  const auto recommended = outcome.as<QList<RecommendedProduct>>();
  ASSERT_EQ(recommended.size(), 2);
  EXPECT_EQ(recommended[0].purchaseUrl().toString(), QStringLiteral("https://shop.example/p/1"));
  EXPECT_EQ(recommended[1].productType().toString(), QStringLiteral("DLC"));
  // A unit that holds the cameras already is not offered them again.
  outcome = run(std::make_shared<GetRecommendedProductsDelegate>(3923456789u, QStringLiteral("de_DE")));
  ASSERT_FALSE(outcome.error);
  const auto forOwner = outcome.as<QList<RecommendedProduct>>();
  ASSERT_EQ(forOwner.size(), 1);
  EXPECT_EQ(forOwner[0].name().toString(), QStringLiteral("Traffic Receiver Cable"));

  // The customer's products: the locale code unchanged, every type kept, no description rule.
  outcome = run(std::make_shared<WlcConflictingProductsDelegate>(kCustomer, QStringLiteral("010-D1")));
  ASSERT_FALSE(outcome.error);
  sent = lastRequest();
  EXPECT_EQ(sent.target, QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetConflictingProducts"));
  EXPECT_EQ(sent.json().value(QStringLiteral("CustomerInfo")).toObject().value(QStringLiteral("LocaleCode")).toString(),
            QStringLiteral("de-DE"));
  const auto conflicting = outcome.as<QList<StoreProduct>>();
  ASSERT_EQ(conflicting.size(), 2);
  EXPECT_EQ(conflicting[0].productDescription(), QStringLiteral("One update"));
  EXPECT_EQ(conflicting[1].productType(), 9u);
  const auto inactive = run(std::make_shared<WlcInactiveProductsDelegate>(kCustomer)).as<QList<StoreProduct>>();
  ASSERT_EQ(inactive.size(), 1);
  EXPECT_EQ(inactive[0].partNumber(), QStringLiteral("010-DL006-00"));

  // Missing values send nothing.
  const int before = received().size();
  EXPECT_TRUE(run(std::make_shared<WlcInactiveProductsDelegate>(CustomerAccountInfo{})).error);
  EXPECT_TRUE(run(std::make_shared<WlcConflictingProductsDelegate>(kCustomer, QString())).error);
  EXPECT_TRUE(run(std::make_shared<GetCompatibleProductsDelegate>(7u, QStringList(), QStringLiteral("en_US"))).error);
  EXPECT_EQ(received().size(), before);
}

TEST_F(ProductListQueries, ReplyShapesAndErrors) {
  const QString conflicting = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetConflictingProducts");
  const QString recommended = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetRecommendedProducts");
  script(QStringLiteral("POST"), conflicting, 200, "{}");
  auto outcome = run(std::make_shared<WlcConflictingProductsDelegate>(kCustomer, QStringLiteral("P")));
  ASSERT_FALSE(outcome.error);
  EXPECT_TRUE(outcome.as<QList<StoreProduct>>().isEmpty());  // an empty list is a result
  script(QStringLiteral("POST"), recommended, 200, R"({"Products": []})");
  outcome = run(std::make_shared<GetRecommendedProductsDelegate>(1u, QStringLiteral("en_US")));
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
  script(QStringLiteral("POST"), recommended, 200, "{}");
  EXPECT_FALSE(run(std::make_shared<GetRecommendedProductsDelegate>(1u, QStringLiteral("en_US"))).result.has_value());
  script(QStringLiteral("GET"), QStringLiteral("/lorvan/protobufapi/products/P/units/1/en_US/"), 200, R"({"x": 1})");
  EXPECT_FALSE(run(std::make_shared<GetCompatibleProductsDelegate>(1u, QStringList{QStringLiteral("P")},
                                                                   QStringLiteral("en_US")))
                   .result.has_value());

  script(QStringLiteral("POST"), conflicting, 204);
  outcome = run(std::make_shared<WlcConflictingProductsDelegate>(kCustomer, QStringLiteral("P")));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), QString::fromLatin1(kCocoaErrorDomain));
  script(QStringLiteral("POST"), recommended, 500);
  outcome = run(std::make_shared<GetRecommendedProductsDelegate>(1u, QStringLiteral("en_US")));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusInternalServerError));
}

}  // namespace
