// The user interface's binary shop queries through the real request layer against the
// simulator, whose answers in the user interface's product form are scripted from this program's
// own messages (the simulator carries the service's form). This program starts with the user
// interface's form registered, beside the shared messages.

#include "ConflictingProductsRequest.pb.h"
#include "ConflictingProductsResponse.pb.h"
#include "ProductDetailsRequest.pb.h"
#include "ProductDetailsResponse.pb.h"
#include "client/Shop/UiShopQueries.h"
#include "core/shopservice/ShopRecords.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

#include <google/protobuf/descriptor.h>

namespace {

namespace shopproto = Dodoze::Cartography::Services::Interface::Proto::Shop;

const CustomerAccountInfo kCustomer{QStringLiteral("C0FFEE00-1234"), QStringLiteral("de-DE"), QString()};

template <typename Message>
void addProduct(Message& list, const char* part, int type) {
  shopproto::ProductDetails* product = nullptr;
  if constexpr (std::is_same_v<Message, shopproto::ProductDetailsResponse>) product = list.add_productdetails();
  else product = list.add_conflictingproductdetails();
  product->set_name(std::string("Name ") + part);
  product->set_partnumber(part);
  product->set_description("server text");
  product->set_producttype(shopproto::ProductType(type));
}

QByteArray bytes(const google::protobuf::MessageLite& message) {
  return QByteArray::fromStdString(message.SerializeAsString());
}

class UiShopQueries : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    platform::Bundle::main().setResourcePath(ostrel::test::sourceDir() + QStringLiteral("/client/Resources"));
  }
};

TEST_F(UiShopQueries, StartsWithTheUserInterfacesProductForm) {
  const auto* product = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
      "Dodoze.Cartography.Services.Interface.Proto.Shop.ProductDetails");
  ASSERT_NE(product, nullptr);
  EXPECT_NE(product->FindFieldByName("ProductType"), nullptr);
}

TEST_F(UiShopQueries, ProductDetailsKeepMapUpdates) {
  const QString path = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductDetails");
  shopproto::ProductDetailsResponse answer;
  addProduct(answer, "010-U", 1);
  addProduct(answer, "010-Z", 0);                        // Unspecified: no product either
  answer.add_productdetails()->set_partnumber("010-N");  // no type at all
  addProduct(answer, "010-L", 3);
  addProduct(answer, "010-O", 2);
  script(QStringLiteral("POST"), path, 200, bytes(answer));
  auto outcome = run(
      std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-L"), QStringLiteral("010-O")}, kCustomer));
  ASSERT_FALSE(outcome.error);
  const auto products = outcome.as<QList<StoreProduct>>();
  ASSERT_EQ(products.size(), 2);
  EXPECT_EQ(products[0].productType(), 3u);
  EXPECT_EQ(products[0].productDescription(), shop::productDescription(3, QString()));
  EXPECT_NE(products[0].productDescription(), QStringLiteral("WlcLifetimeDescription"));
  EXPECT_EQ(products[1].productDescription(), shop::productDescription(2, QString()));

  // Scripted answers leave no trace in the request log: an unscripted request (refused by the
  // simulator's JSON route) shows what is sent.
  EXPECT_TRUE(run(std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-L"), QStringLiteral("010-O")},
                                                        kCustomer))
                  .error);
  shopproto::ProductDetailsRequest sent;
  const QByteArray body = lastRequest().body;
  ASSERT_TRUE(sent.ParseFromArray(body.constData(), int(body.size())));
  EXPECT_EQ(lastRequest().target, path);
  EXPECT_EQ(lastRequest().headers.value(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
  ASSERT_EQ(sent.productpartnumbers_size(), 2);
  EXPECT_EQ(sent.customerinfo().localecode(), "de_DE");
  EXPECT_EQ(sent.customerinfo().customerguid(), "C0FFEE00-1234");

  // Made from updates: the part numbers of those that have one, in order.
  QList<MapUpdate> updates(3);
  updates[0].setPartNumber(QStringLiteral("010-L"));
  updates[2].setPartNumber(QStringLiteral("010-O"));
  EXPECT_TRUE(run(std::make_shared<WlcProductsDelegate>(updates, kCustomer)).error);
  const QByteArray fromUpdates = lastRequest().body;
  ASSERT_TRUE(sent.ParseFromArray(fromUpdates.constData(), int(fromUpdates.size())));
  ASSERT_EQ(sent.productpartnumbers_size(), 2);
  EXPECT_EQ(sent.productpartnumbers(0), "010-L");
  EXPECT_EQ(sent.productpartnumbers(1), "010-O");

  // Only other types: an empty list; no products: nothing; no message: the parse error.
  shopproto::ProductDetailsResponse others;
  addProduct(others, "010-X", 0);
  script(QStringLiteral("POST"), path, 200, bytes(others));
  outcome = run(std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-X")}, kCustomer));
  ASSERT_TRUE(outcome.result.has_value());
  EXPECT_TRUE(outcome.as<QList<StoreProduct>>().isEmpty());
  script(QStringLiteral("POST"), path, 204);
  outcome = run(std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-X")}, kCustomer));
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
  script(QStringLiteral("POST"), path, 200, "\xff\xff");
  outcome = run(std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-X")}, kCustomer));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->localizedDescription(), QStringLiteral("Failed to parse ProductDetailsResponse from data"));

  const int before = received().size();
  EXPECT_TRUE(run(std::make_shared<WlcProductsDelegate>(QStringList(), kCustomer)).error);
  EXPECT_TRUE(run(std::make_shared<GetConflictingProductsDelegate>(CustomerAccountInfo{}, QStringLiteral("P"))).error);
  EXPECT_EQ(received().size(), before);
}

// The simulator's own answer in the interface's form: the maps its map-update service offers for
// sale (the sample navigator's) and the fixture's other products, those named only.
TEST_F(UiShopQueries, TheSimulatorNamesTheMapsForSaleOfItsMapUpdateService) {
  const auto outcome = run(std::make_shared<WlcProductsDelegate>(
      QStringList{QStringLiteral("010-D9999-00"), QStringLiteral("010-D1234-00")}, kCustomer));
  ASSERT_FALSE(outcome.error);
  const auto products = outcome.as<QList<StoreProduct>>();
  ASSERT_EQ(products.size(), 2);
  EXPECT_EQ(products[0].partNumber(), QStringLiteral("010-D1234-00"));
  EXPECT_EQ(products[1].partNumber(), QStringLiteral("010-D9999-00"));
  EXPECT_EQ(products[1].name(), QStringLiteral("Topo Europe and United Kingdom"));
  EXPECT_EQ(products[1].productType(), 2u);
  const auto one = run(std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-D9999-00")}, kCustomer));
  ASSERT_FALSE(one.error);
  ASSERT_EQ(one.as<QList<StoreProduct>>().size(), 1);
  // None of the products named: not found.
  EXPECT_TRUE(run(std::make_shared<WlcProductsDelegate>(QStringList{QStringLiteral("010-NONE-00")}, kCustomer)).error);
}

TEST_F(UiShopQueries, ConflictingProducts) {
  const QString path = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetConflictingProducts");
  shopproto::GetConflictingProductsResponse answer;
  addProduct(answer, "010-N", 9);
  addProduct(answer, "010-L", 3);
  script(QStringLiteral("POST"), path, 200, bytes(answer));
  auto outcome = run(std::make_shared<GetConflictingProductsDelegate>(kCustomer, QStringLiteral("010-L")));
  ASSERT_FALSE(outcome.error);
  const auto products = outcome.as<QList<StoreProduct>>();
  ASSERT_EQ(products.size(), 1);
  EXPECT_EQ(products[0].partNumber(), QStringLiteral("010-L"));
  EXPECT_TRUE(run(std::make_shared<GetConflictingProductsDelegate>(kCustomer, QStringLiteral("010-L"))).error);
  shopproto::GetConflictingProductsRequest sent;
  const QByteArray body = lastRequest().body;
  ASSERT_TRUE(sent.ParseFromArray(body.constData(), int(body.size())));
  EXPECT_EQ(sent.productpartnumber(), "010-L");
  EXPECT_EQ(sent.customerinfo().localecode(), "de_DE");

  script(QStringLiteral("POST"), path, 200, QByteArray());
  outcome = run(std::make_shared<GetConflictingProductsDelegate>(kCustomer, QStringLiteral("010-L")));
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
  script(QStringLiteral("POST"), path, 500);
  outcome = run(std::make_shared<GetConflictingProductsDelegate>(kCustomer, QStringLiteral("010-L")));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), 500);
}

}  // namespace
