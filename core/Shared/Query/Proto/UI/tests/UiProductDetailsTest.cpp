// A program of the user interface's side holds the user interface's ProductDetails and the
// two shop answers that list it, next to the shared messages, and starts without a clash.

#include "ConflictingProductsResponse.pb.h"
#include "ProductDetails.pb.h"
#include "ProductDetailsRequest.pb.h"
#include "ProductDetailsResponse.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace {

namespace shop = Dodoze::Cartography::Services::Interface::Proto::Shop;

TEST(UiProductDetails, TheUserInterfacesFormIsTheOneRegistered) {
  const auto* product = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
      "Dodoze.Cartography.Services.Interface.Proto.Shop.ProductDetails");
  ASSERT_NE(product, nullptr);
  EXPECT_NE(product->FindFieldByName("ProductType"), nullptr);
  EXPECT_EQ(product->FindFieldByName("Sku"), nullptr);  // the service's form
  // A shared message of the same package sits beside it.
  EXPECT_EQ(shop::ProductDetailsRequest::descriptor()->file()->package(), product->file()->package());
}

TEST(UiProductDetails, ShopAnswersReadTheUserInterfacesProducts) {
  // ProductDetails 1: Name "Map", PartNumber "010-1", ProductType 3 (lifetime map update).
  const std::string product = std::string(
      "\x0a\x03Map\x12\x05"
      "010-1\x28\x03",
      14);
  shop::ProductDetailsResponse details;
  ASSERT_TRUE(details.ParseFromString("\x0a" + std::string(1, char(product.size())) + product));
  ASSERT_EQ(details.productdetails_size(), 1);
  EXPECT_EQ(details.productdetails(0).partnumber(), "010-1");
  EXPECT_EQ(details.productdetails(0).producttype(), shop::LifetimeMapUpdate);

  shop::GetConflictingProductsResponse conflicting;
  *conflicting.add_conflictingproductdetails() = details.productdetails(0);
  shop::GetConflictingProductsResponse back;
  ASSERT_TRUE(back.ParseFromString(conflicting.SerializeAsString()));
  EXPECT_EQ(back.conflictingproductdetails(0).name(), "Map");
}

// The product record's wire form: presence, the one enum field, and what it does not know kept
// byte for byte.
TEST(UiProductDetails, WireFormEdges) {
  struct Case {
    const char* name;
    std::string wire;
    bool hasType;
    shop::ProductType type;
    std::string reserialized;
  };
  const Case cases[] = {
      {"an empty message", std::string(), false, shop::Unspecified, std::string()},
      {"only a lifetime update", std::string("\x28\x03", 2), true, shop::LifetimeMapUpdate, std::string("\x28\x03", 2)},
      // An unknown enum number stays out of the field and goes back out unchanged.
      {"product type 7", std::string("\x28\x07", 2), false, shop::Unspecified, std::string("\x28\x07", 2)},
      // Field 6 as a varint, a fixed 64-bit, a length-delimited value and a fixed 32-bit.
      {"field 6, varint", std::string("\x12\x01P\x30\x96\x01", 6), false, shop::Unspecified,
       std::string("\x12\x01P\x30\x96\x01", 6)},
      {"field 6, fixed64", std::string("\x31\x01\x02\x03\x04\x05\x06\x07\x08", 9), false, shop::Unspecified,
       std::string("\x31\x01\x02\x03\x04\x05\x06\x07\x08", 9)},
      {"field 6, bytes", std::string("\x32\x02hi\x28\x02", 6), true, shop::OneTimeMapUpdate,
       std::string("\x28\x02\x32\x02hi", 6)},
      {"field 6, fixed32", std::string("\x35\x01\x02\x03\x04", 5), false, shop::Unspecified,
       std::string("\x35\x01\x02\x03\x04", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop::ProductDetails product;
    ASSERT_TRUE(product.ParseFromString(c.wire));
    EXPECT_TRUE(product.IsInitialized());
    EXPECT_EQ(product.has_producttype(), c.hasType);
    EXPECT_EQ(product.producttype(), c.type);
    EXPECT_EQ(product.SerializeAsString(), c.reserialized);
  }
  shop::ProductDetails empty;
  EXPECT_FALSE(empty.has_name());
  EXPECT_EQ(empty.ByteSizeLong(), 0u);
  for (int value = -1; value <= 4; ++value) EXPECT_EQ(shop::ProductType_IsValid(value), value >= 0 && value <= 3);
}

}  // namespace
