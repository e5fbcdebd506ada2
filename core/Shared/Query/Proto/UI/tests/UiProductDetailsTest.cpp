// A program of the user interface's side holds the user interface's ProductDetails and the
// two shop answers that list it, next to the shared messages, and starts without a clash.

#include "ConflictingProductsResponse.pb.h"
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

}  // namespace
