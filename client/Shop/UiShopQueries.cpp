#include "client/Shop/UiShopQueries.h"

#include "ConflictingProductsRequest.pb.h"
#include "ConflictingProductsResponse.pb.h"
#include "ProductDetailsRequest.pb.h"
#include "ProductDetailsResponse.pb.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/shopservice/ShopRecords.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

namespace {

namespace shopproto = Dodoze::Cartography::Services::Interface::Proto::Shop;
using CustomerInfoMessage = Dodoze::Cartography::Services::Interface::Proto::Customer::CustomerInfo;

std::string utf8(const QString& text) { return text.toStdString(); }

void fillCustomer(CustomerInfoMessage& message, const CustomerAccountInfo& info) {
  message.set_localecode(utf8(LocaleHelper::underScored(info.localeCode).value_or(QString())));
  if (!info.customerGuid.isEmpty()) message.set_customerguid(utf8(info.customerGuid));
}

// The map-update products of an answer's list, in order.
template <typename Products>
QList<StoreProduct> mapUpdateProducts(const Products& products, const char* query) {
  QList<StoreProduct> out;
  for (const shopproto::ProductDetails& product : products) {
    const quint64 type = quint64(product.producttype());
    if (type != kProductTypeLifetimeMapUpdate && type != kProductTypeOneTimeMapUpdate) {
      DLOG_WARN("{}: unhandled product type {} of {}", query, type,
                answer::protoText(product.partnumber(), u"partnumber"));
      continue;
    }
    out.append(StoreProduct(answer::protoText(product.name(), u"name"),
                            answer::protoText(product.partnumber(), u"partnumber"),
                            shop::productDescription(type, QString()), type));
  }
  return out;
}

}  // namespace

WlcProductsDelegate::WlcProductsDelegate(QStringList partNumbers, CustomerAccountInfo customerInfo)
    : TypedServerRequestDelegate(QStringLiteral("/ShopService/GetProductDetails"), "POST"),
      mPartNumbers(std::move(partNumbers)),
      mCustomerInfo(std::move(customerInfo)) {}

std::optional<URLRequest> WlcProductsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"part number", mPartNumbers.join(QString())}, {"locale code", mCustomerInfo.localeCode}},
                            "WlcProductsDelegate", error))
    return std::nullopt;
  return AbstractProtoDelegate::createRequest(error);
}

std::unique_ptr<google::protobuf::MessageLite> WlcProductsDelegate::buildMessage() {
  auto message = std::make_unique<shopproto::ProductDetailsRequest>();
  for (const QString& part : mPartNumbers) message->add_productpartnumbers(utf8(part));
  fillCustomer(*message->mutable_customerinfo(), mCustomerInfo);
  return message;
}

std::optional<QList<StoreProduct>> WlcProductsDelegate::translateBody(const QByteArray& data, Error* error) {
  shopproto::ProductDetailsResponse response;
  if (!query::parseProto(data, response, "ProductDetailsResponse", error)) return std::nullopt;
  if (response.productdetails_size() == 0) return std::nullopt;
  return mapUpdateProducts(response.productdetails(), "WlcProductsDelegate");
}

GetConflictingProductsDelegate::GetConflictingProductsDelegate(CustomerAccountInfo customerInfo, QString partNumber)
    : TypedServerRequestDelegate(QStringLiteral("/ShopService/GetConflictingProducts"), "POST"),
      mCustomerInfo(std::move(customerInfo)),
      mPartNumber(std::move(partNumber)) {}

std::optional<URLRequest> GetConflictingProductsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"part number", mPartNumber}, {"locale code", mCustomerInfo.localeCode}},
                            "GetConflictingProductsDelegate", error))
    return std::nullopt;
  return AbstractProtoDelegate::createRequest(error);
}

std::unique_ptr<google::protobuf::MessageLite> GetConflictingProductsDelegate::buildMessage() {
  auto message = std::make_unique<shopproto::GetConflictingProductsRequest>();
  fillCustomer(*message->mutable_customerinfo(), mCustomerInfo);
  message->set_productpartnumber(utf8(mPartNumber));
  return message;
}

std::optional<QList<StoreProduct>> GetConflictingProductsDelegate::translateBody(const QByteArray& data, Error* error) {
  shopproto::GetConflictingProductsResponse response;
  if (!query::parseProto(data, response, "GetConflictingProductsResponse", error)) {
    DLOG_WARN("GetConflictingProductsDelegate - the answer does not parse");
    return std::nullopt;
  }
  if (response.conflictingproductdetails_size() == 0) {
    DLOG_INFO("GetConflictingProductsDelegate - no conflicting products");
    return std::nullopt;
  }
  return mapUpdateProducts(response.conflictingproductdetails(), "GetConflictingProductsDelegate");
}
