#pragma once
// The shop's products that fit one device: POST
// "Lorvan/ProtobufApi/ShopService/GetCompatibleProducts" with a CompatibleProductsRequest
// describing the device; the answer's products, in the server's order.

#include "core/Shared/Query/AbstractProtoDelegate.h"

#include <vector>

namespace Dodoze::Cartography::Services::Interface::Proto::Shop {
class ProductDetails;
}

using ShopProducts = std::vector<Dodoze::Cartography::Services::Interface::Proto::Shop::ProductDetails>;

class GetShopProductsDelegate : public TypedServerRequestDelegate<ShopProducts, AbstractProtoDelegate> {
 public:
  static constexpr const char kPath[] = "ShopService/GetCompatibleProducts";

  explicit GetShopProductsDelegate(UnitDescription device);

  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // ShopProducts (the service's ProductDetails messages); nothing for an empty body; the error
  // ("ServerRequest", 0, "Failed to parse shop products from data") when it does not parse.
  std::optional<ShopProducts> translateBody(const QByteArray& data, Error* error) override;

 private:
  UnitDescription mDevice;
};
