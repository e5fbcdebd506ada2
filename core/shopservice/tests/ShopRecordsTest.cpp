// Shop product records: the JSON readers (type split, the map-update description rule, null keys,
// voucher kinds and products) and the coded records through the real coder.

#include "core/IPC/SharedRecords.h"
#include "core/account/Account.h"
#include "core/shopservice/ShopRecords.h"
#include "core/tests/JsonText.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/UpdateKeys.h"
#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using recordtest::json;

class ShopRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSharedRecordClasses();
    // The user-interface program's own strings.
    platform::Bundle::main().setResourcePath(ostrel::test::sourceDir() + QStringLiteral("/client/Resources"));
  }
};

TEST_F(ShopRecords, ProductDetailsTakeTheMapUpdateTextsForTypesTwoAndThree) {
  const QString lifetime = platform::Bundle::main().localizedString(QStringLiteral("WlcLifetimeDescription"), QString(),
                                                                    QString::fromLatin1(kShopStringsTable));
  ASSERT_NE(lifetime, QStringLiteral("WlcLifetimeDescription"));
  struct Case {
    const char* json;
    quint64 type;
    QString description;
  };
  const Case cases[] = {
      {R"({"ProductType": 3, "Description": "server text"})", 3, lifetime},
      {R"({"ProductType": 2, "Description": "server text"})", 2,
       platform::Bundle::main().localizedString(QStringLiteral("WlcOnetimeDescription"), QString(),
                                                QStringLiteral("DodozeOstrel"))},
      {R"({"ProductType": 7, "Description": "server text"})", 7, QStringLiteral("server text")},
      {R"({"Description": "server text"})", 0, QStringLiteral("server text")},
      {R"({"ProductType": null, "Description": null})", 0, QString()},
      {R"({"ProductType": "7", "Description": 5})", 7, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const ProductDetails details = ProductDetails::fromJson(json(c.json));
    EXPECT_EQ(details.productType(), c.type);
    EXPECT_EQ(details.productDescription(), c.description);
  }
  const ProductDetails named = ProductDetails::fromJson(json(
      R"({"Name": "City Navigator", "PartNumber": "010-D1", "ImageUrl": "https://img.example/cn.png", "ProductType": 7})"));
  EXPECT_EQ(named, ProductDetails(QStringLiteral("City Navigator"), QStringLiteral("010-D1"),
                                  QStringLiteral("https://img.example/cn.png"), QString(), 7));

  const ProductDetailsResponse response =
      ProductDetailsResponse::fromJson(json(R"({"ProductDetails": [{"PartNumber": "A"}, 3, {"PartNumber": "B"}]})"));
  ASSERT_EQ(response.productDetails().size(), 2);
  EXPECT_EQ(response.productDetails()[1].partNumber(), QStringLiteral("B"));
  EXPECT_TRUE(ProductDetailsResponse::fromJson(QJsonObject()).productDetails().isEmpty());
}

TEST_F(ShopRecords, ProductListsOrdersAndVouchers) {
  const auto products = ProductsResponse::fromJson(json(R"({"Products": [
      {"ProductType": 4, "PartNumber": "S"}, {"ProductType": 6, "PartNumber": "D6", "Name": "Topo", "Description": "x"},
      {"ProductType": 5, "PartNumber": "X"}, {"ProductType": 11, "PartNumber": "T"}, {"ProductType": 13, "PartNumber": "D13"},
      {"ProductType": 14, "PartNumber": "Y"}, "not a product", {"ProductType": 3, "PartNumber": "M"}]})"));
  ASSERT_TRUE(products.has_value());
  ASSERT_EQ(products->downloadableContent().size(), 2);
  EXPECT_EQ(products->downloadableContent()[0],
            StoreProduct(QStringLiteral("Topo"), QStringLiteral("D6"), QStringLiteral("x"), 6));
  EXPECT_EQ(products->downloadableContent()[1].partNumber(), QStringLiteral("D13"));
  ASSERT_EQ(products->subscriptions().size(), 2);
  EXPECT_EQ(products->subscriptions()[0].partNumber(), QStringLiteral("S"));
  EXPECT_EQ(products->subscriptions()[1].productType(), 11);
  EXPECT_FALSE(ProductsResponse::fromJson(QJsonObject()).has_value());
  EXPECT_FALSE(ProductsResponse::fromJson(json(R"({"Products": null})")).has_value());
  EXPECT_TRUE(ProductsResponse::fromJson(json(R"({"Products": []})"))->downloadableContent().isEmpty());

  const RecommendedProduct recommended = RecommendedProduct::fromJson(
      json(R"({"PurchaseUrl": "https://shop.example/p", "ProductType": 3, "Name": null})"));
  EXPECT_EQ(recommended.purchaseUrl(), QVariant(QStringLiteral("https://shop.example/p")));
  EXPECT_EQ(recommended.productType().toInt(), 3);
  EXPECT_FALSE(recommended.name().isValid());

  struct OrderCase {
    const char* json;
    std::optional<qsizetype> products;
  };
  const OrderCase orders[] = {
      {R"({"OrderStatus": "complete", "ProductDetails": [{"PartNumber": "A", "ProductType": 2}]})", 1},
      {R"({"OrderStatus": "pending", "ProductDetails": []})", 0},
      {R"({"OrderStatus": null, "ProductDetails": []})", std::nullopt},
      {R"({"OrderStatus": "complete"})", std::nullopt},
  };
  for (const OrderCase& c : orders) {
    SCOPED_TRACE(c.json);
    const auto order = OrderDetailsResponse::fromJson(json(c.json));
    ASSERT_EQ(order.has_value(), c.products.has_value());
    if (order) {
      EXPECT_EQ(order->products().size(), *c.products);
    }
  }
  // Order products keep the server's text: no description rule.
  EXPECT_EQ(OrderDetailsResponse::fromJson(json(R"({"OrderStatus": "complete", "ProductDetails": [{"ProductType": 3,
      "Description": "as sent"}]})"))
                ->products()[0]
                .productDescription(),
            QStringLiteral("as sent"));

  EXPECT_EQ(voucherCodeTypeFromString(QStringLiteral("LifetimeMapUpdate")), VoucherCodeType::LifetimeMapUpdate);
  EXPECT_EQ(voucherCodeTypeFromString(QStringLiteral("Olvane")), VoucherCodeType::Olvane);
  EXPECT_EQ(voucherCodeTypeFromString(QStringLiteral("lifetimemapupdate")), VoucherCodeType::Unknown);
  const RedeemableProduct redeemable = RedeemableProduct::fromJson(json(R"({"partNumber": "P", "name": "N",
      "shortDescription": "S", "graphicUrl": 12, "coverageUrl": "https://c.example/c.png", "locale": "en_US"})"));
  EXPECT_EQ(redeemable, RedeemableProduct(QStringLiteral("P"), QStringLiteral("N"), QStringLiteral("S"), QString(),
                                          QStringLiteral("https://c.example/c.png"), QStringLiteral("en_US")));
  EXPECT_TRUE(redeemable.graphicUrl().isNull());
}

TEST_F(ShopRecords, CodedRecordsCrossIntact) {
  ShopItem item;
  item.setUpdateKey(AnyUpdateKey(GenericUpdateKey(QStringLiteral("010-D1"), kUpdateTypeDLC)));
  item.setDisplayName(QStringLiteral("Topo"));
  item.setDisplayDescription({QStringLiteral("a"), QStringLiteral("b")});
  item.setEulaUrl(QUrl(QStringLiteral("https://static.example/eula.html")));
  item.setImageURL(QUrl(QStringLiteral("https://img.example/t.png")));
  item.setSku(QStringLiteral("SKU-1"));
  item.setCurrencyCode(QStringLiteral("EUR"));
  item.setCurrencySymbol(QStringLiteral("€"));
  item.setPrice(49.99);
  item.setSalePrice(39.5);
  const ProductDetails details(QStringLiteral("CN"), QStringLiteral("010-D1"),
                               QStringLiteral("https://img.example/cn.png"), QStringLiteral("text"), 3);
  runRoundTrips({
      roundTrip<ProductDetails>("details", details),
      roundTrip<ProductDetailsResponse>("details response", ProductDetailsResponse({details, ProductDetails()})),
      roundTrip<ShopItem>("shop item", item),
      roundTrip<ShopItem>("bare shop item", ShopItem()),
      roundTrip<WlcCountry>("country", WlcCountry{QStringLiteral("Norway"), QStringLiteral("nb_NO")}),
  });
  // The type crosses as a 32-bit signed integer, last.
  EXPECT_EQ(encodedRecord(details).right(6), QByteArray("i\x03\x00\x00\x00)", 6));
  // Absent URLs and prices decode as none and 0.
  const auto bare = decodedRecord<ShopItem>(encodedRecord(ShopItem()));
  ASSERT_TRUE(bare.hasValue());
  EXPECT_FALSE(bare->eulaUrl().has_value());
  EXPECT_EQ(bare->price(), 0.0);
  // Held in an untyped object, a details response reads back as itself.
  Coder coder;
  coder.encodeObject(QVariant::fromValue(ProductDetailsResponse({details})));
  const auto decoded = decodedObject(coder.data());
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_EQ(decoded->value<ProductDetailsResponse>().productDetails(), QList<ProductDetails>{details});
}

}  // namespace
