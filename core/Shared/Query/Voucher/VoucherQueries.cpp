#include "core/Shared/Query/Voucher/VoucherQueries.h"

#include "core/DLC/DLCJson.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

namespace {

URLRequest serverRequest(const QString& path, const char* method) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()));
  request.setHttpMethod(method);
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  return request;
}

}  // namespace

// ---- order details

std::optional<URLRequest> GetOrderDetailsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"order number", mOrderNumber}, {"locale", mLocale}}, "GetOrderDetailsDelegate", error))
    return std::nullopt;
  URLRequest request = serverRequest(QStringLiteral("Lorvan/ProtobufApi/shop/orders/") + encodeComponent(mOrderNumber) +
                                         QLatin1Char('/') + encodeComponent(mLocale),
                                     "GET");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  return request;
}

std::optional<OrderDetailsResponse> GetOrderDetailsDelegate::translateBody(const QByteArray& data, Error* error) {
  // The request layer hands every reply its body, empty when there was none: that is read (and
  // fails) as JSON like any other body.
  const auto answer = query::parseJsonObject(data, error);
  if (!answer) return std::nullopt;
  if (auto response = OrderDetailsResponse::fromJson(*answer)) return response;
  DLOG_WARN("GetOrderDetailsDelegate: the answer lacks the order status or its products");
  return std::nullopt;
}

// ---- voucher look-up

VoucherCodeType VoucherCodeDetailsDelegate::getVoucherCodeType(const QJsonValue& value) {
  return value.isString() ? voucherCodeTypeFromString(value.toString()) : VoucherCodeType::Unknown;
}

std::optional<URLRequest> VoucherCodeDetailsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"voucher code", mVoucherCode}}, "VoucherCodeDetailsDelegate", error)) return std::nullopt;
  return serverRequest(QStringLiteral("/api/vouchers/") + encodeComponent(mVoucherCode), "GET");
}

std::optional<VoucherCodeDetailsResponse> VoucherCodeDetailsDelegate::translateBody(const QByteArray& data,
                                                                                    Error* error) {
  const auto answer = query::parseJsonObject(data, error);
  if (!answer) return std::nullopt;
  QList<RedeemableProduct> products;
  for (const QJsonObject& element : dlcjson::objectList(*answer, "products"))
    products.append(RedeemableProduct::fromJson(element));
  return VoucherCodeDetailsResponse(dlcjson::text(*answer, "code"), products, dlcjson::boolean(*answer, "isRedeemed"),
                                    getVoucherCodeType(answer->value(QStringLiteral("type"))));
}

// ---- redemption

std::optional<URLRequest> RedeemVoucherCodeDelegate::createRequest(Error* error) {
  if (!query::requireValues(
          {{"voucher code", mVoucherCode}, {"part number", mProductPartNumber}, {"customer GUID", mCustomerGuid}},
          "RedeemVoucherCodeDelegate", error))
    return std::nullopt;
  // One arg() call: an encoded value holding "%2F" must not be taken for a placeholder.
  return serverRequest(QStringLiteral("/api/vouchers/%1/unit/%2/product/%3/customer/%4")
                           .arg(encodeComponent(mVoucherCode), QString::number(mUnitId),
                                encodeComponent(mProductPartNumber), encodeComponent(mCustomerGuid)),
                       "POST");
}
