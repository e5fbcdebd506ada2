#include "core/Shared/Query/Shop/PriceQueries.h"

#include "CustomerInfo.pb.h"
#include "ProductPriceRequest.pb.h"
#include "ProductPriceResponse.pb.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/util/LocaleHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

namespace shopproto = Dodoze::Cartography::Services::Interface::Proto::Shop;

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// ---- product details (JSON)

std::optional<URLRequest> GetProductDetailsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"part number", mPartNumbers.join(QString())},
                             {"locale code", mCustomerInfo.localeCode},
                             {"customer GUID", mCustomerInfo.customerGuid}},
                            "GetProductDetailsDelegate", error))
    return std::nullopt;
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(
      query::resolve(QStringLiteral("Lorvan/ProtobufApi/ShopService/GetProductDetails"), ServerUtil::serverURL()));
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  const QJsonObject body{
      {QStringLiteral("ProductPartNumbers"), QJsonArray::fromStringList(mPartNumbers)},
      {QStringLiteral("CustomerInfo"), QJsonObject{{QStringLiteral("LocaleCode"), mCustomerInfo.localeCode},
                                                   {QStringLiteral("CustomerGuid"), mCustomerInfo.customerGuid}}}};
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  return request;
}

std::optional<ProductDetailsResponse> GetProductDetailsDelegate::translateBody(const QByteArray& data, Error* error) {
  Error parseError;
  const auto document = query::parseJson(data, &parseError);
  if (!document) {
    vastelError(kVastelNothingToDeserializeError,
                QStringLiteral("GetProductDetailsDelegate - ") + parseError.localizedDescription())
        .assignTo(error);
    return {};
  }
  return ProductDetailsResponse::fromJson(document->object());
}

ShopServiceHelper& ShopServiceHelper::sharedInstance() {
  static ShopServiceHelper helper;
  return helper;
}

void ShopServiceHelper::getProductDetailsWithPartNumbers(const QStringList& partNumbers,
                                                         const CustomerAccountInfo& customerInfo, DetailsBlock block) {
  performTypedRequest(std::make_shared<GetProductDetailsDelegate>(partNumbers, customerInfo),
                      [block = std::move(block)](const std::optional<ProductDetailsResponse>& response,
                                                 const std::optional<Error>&) { block(response); });
}

// ---- prices

GetProductPriceDelegate::GetProductPriceDelegate(std::shared_ptr<StoreProduct> product,
                                                 CustomerAccountInfo customerInfo, std::optional<QString> discountCode,
                                                 quint32 unitID)
    : TypedServerRequestDelegate(QStringLiteral("/ShopService/GetProductPrice"), "POST"),
      mProduct(std::move(product)),
      mCustomerInfo(std::move(customerInfo)),
      mDiscountCode(std::move(discountCode)),
      mUnitID(unitID) {}

std::optional<URLRequest> GetProductPriceDelegate::createRequest(Error* error) {
  if (!query::requireValues(
          {{"part number", mProduct ? mProduct->partNumber() : QString()}, {"locale code", mCustomerInfo.localeCode}},
          "GetProductPriceDelegate", error))
    return std::nullopt;
  return AbstractProtoDelegate::createRequest(error);
}

std::unique_ptr<google::protobuf::MessageLite> GetProductPriceDelegate::buildMessage() {
  auto message = std::make_unique<shopproto::ProductPriceRequest>();
  auto* line = message->add_cartlines();
  line->set_productpartnumber(utf8(mProduct->partNumber()));
  line->set_quantity(1);
  auto* customer = message->mutable_customerinfo();
  customer->set_localecode(utf8(LocaleHelper::underScored(mCustomerInfo.localeCode).value_or(QString())));
  if (!mCustomerInfo.customerGuid.isEmpty()) customer->set_customerguid(utf8(mCustomerInfo.customerGuid));
  if (mDiscountCode && !mDiscountCode->isEmpty()) message->add_promotioncodes(utf8(*mDiscountCode));
  if (mUnitID != 0) message->set_unitid(qint64(mUnitID));
  return message;
}

std::optional<std::shared_ptr<StoreProduct>> GetProductPriceDelegate::translateBody(const QByteArray& data,
                                                                                    Error* error) {
  shopproto::ProductPriceResponse response;
  if (!query::parseProto(data, response, "ProductPriceResponse", error)) return std::nullopt;
  if (response.cartlines_size() == 0) {
    DLOG_WARN("GetProductPriceDelegate - no price data returned.");
    return std::nullopt;
  }
  const auto& line = response.cartlines(0);
  if (answer::protoText(line.productpartnumber(), u"productpartnumber") != mProduct->partNumber()) {
    DLOG_WARN("GetProductPriceDelegate - the price is for {}, not {}",
              answer::protoText(line.productpartnumber(), u"productpartnumber"), mProduct->partNumber());
    return std::nullopt;
  }
  mProduct->setPrice(line.listprice().price());
  mProduct->setPriceFormatted(answer::protoText(line.listprice().formattedprice(), u"formattedprice"));
  mProduct->setSalePrice(line.promotedprice().price());
  mProduct->setSalePriceFormatted(answer::protoText(line.promotedprice().formattedprice(), u"formattedprice"));
  mProduct->setStoreCode(answer::protoText(line.storecode(), u"storecode"));
  mProduct->setStoreURL(answer::protoText(line.storeurl(), u"storeurl"));
  return mProduct;
}

// ---- pricing a list

void WlcUtil::updatePricesOnProducts(const QList<std::shared_ptr<StoreProduct>>& products,
                                     const CustomerAccountInfo& customerInfo,
                                     const std::optional<QString>& discountCode, quint32 unitID,
                                     PricesBlock completion) {
  if (products.isEmpty()) {
    if (platform::isMainThread()) completion(false, true);
    else platform::dispatchMain([completion] { completion(false, true); });
    return;
  }
  // Lives as long as the last request; touched on the main thread only.
  struct Run {
    bool someFailed = false;
    bool allFailed = true;
    qsizetype remaining = 0;
    PricesBlock completion;
  };
  auto run = std::make_shared<Run>();
  run->remaining = products.size();
  run->completion = std::move(completion);
  for (const auto& product : products) {
    performTypedRequest(
        std::make_shared<GetProductPriceDelegate>(product, customerInfo, discountCode, unitID),
        [run, product](const std::optional<std::shared_ptr<StoreProduct>>& priced, const std::optional<Error>& error) {
          if (priced) {
            DLOG_INFO("WlcUtil - Product {{ Name: {} Version: {}.{} PartNumber: {} }}", product->name(),
                      product->majorVersion(), product->minorVersion(), product->partNumber());
            run->allFailed = false;
          } else {
            DLOG_WARN("Failed to get prices for product {}", product->partNumber());
            if (error) DLOG_WARN("Error: {}", error->localizedDescription());
            product->setGetPriceFailed(true);
            product->setSalePrice(product->price());
            product->setSalePriceFormatted(product->priceFormatted());
            run->someFailed = true;
          }
          if (--run->remaining == 0) run->completion(run->someFailed, run->allFailed);
        });
  }
}
