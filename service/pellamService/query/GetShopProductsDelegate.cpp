#include "service/pellamService/query/GetShopProductsDelegate.h"

#include "CompatibleProductsRequest.pb.h"
#include "CompatibleProductsResponse.pb.h"
#include "service/pellamService/query/ProtoMessages.h"

namespace shop = Dodoze::Cartography::Services::Interface::Proto::Shop;

GetShopProductsDelegate::GetShopProductsDelegate(UnitDescription device)
    : TypedServerRequestDelegate(QString::fromLatin1(kPath), "POST"), mDevice(std::move(device)) {}

std::unique_ptr<google::protobuf::MessageLite> GetShopProductsDelegate::buildMessage() {
  return clientAndUnitRequest<shop::CompatibleProductsRequest>(*this, mDevice);
}

std::optional<ShopProducts> GetShopProductsDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return std::nullopt;
  shop::CompatibleProductsResponse response;
  if (!parseProtoAnswer(data, response, QStringLiteral("Failed to parse shop products from data"), error))
    return std::nullopt;
  return ShopProducts(response.products().begin(), response.products().end());
}
