#include "core/Shared/Query/Shop/ProductListQueries.h"

#include "core/DLC/DLCJson.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

URLRequest jsonPost(const QString& path, const QJsonObject& body) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()));
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  return request;
}

}  // namespace

// ---- compatible products

GetCompatibleProductsDelegate::GetCompatibleProductsDelegate(quint32 unitID, const QStringList& productPartNumbers,
                                                             QString locale, std::optional<QString> productTypeFilter)
    : mUnitID(unitID),
      mProductPartNumbers(QSet<QString>(productPartNumbers.cbegin(), productPartNumbers.cend()).values()),
      mLocale(std::move(locale)),
      mProductTypeFilter(std::move(productTypeFilter)) {}

std::optional<URLRequest> GetCompatibleProductsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"part number", mProductPartNumbers.join(QString())}, {"locale", mLocale}},
                            "GetCompatibleProductsDelegate", error))
    return std::nullopt;
  QStringList parts;
  for (const QString& part : mProductPartNumbers) parts.append(encodeComponent(part));
  const QString path = QStringLiteral("lorvan/protobufapi/products/") + parts.join(QLatin1Char(',')) +
                       QStringLiteral("/units/%1/").arg(mUnitID) + encodeComponent(mLocale) + QLatin1Char('/') +
                       encodeComponent(mProductTypeFilter.value_or(QString()));
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  return request;
}

std::optional<ProductsResponse> GetCompatibleProductsDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto answer = query::parseJsonObject(data, error, "GetCompatibleProductsDelegate");
  if (!answer) return std::nullopt;
  return ProductsResponse::fromJson(*answer);
}

// ---- recommended products

std::optional<URLRequest> GetRecommendedProductsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"locale", mLocale}}, "GetRecommendedProductsDelegate", error)) return std::nullopt;
  return jsonPost(
      QStringLiteral("Lorvan/ProtobufApi/ShopService/GetRecommendedProducts"),
      QJsonObject{{QStringLiteral("UnitId"), QString::number(mUnitId)}, {QStringLiteral("Locale"), mLocale}});
}

std::optional<QList<RecommendedProduct>> GetRecommendedProductsDelegate::translateBody(const QByteArray& data,
                                                                                       Error* error) {
  const auto answer = query::parseJsonObject(data, error, "GetRecommendedProductsDelegate");
  if (!answer) return std::nullopt;
  if (!SafeJSON::safeObjectForKey(*answer, QStringLiteral("Products"))) {
    DLOG_ERROR("GetRecommendedProductsDelegate: Error translating details");
    return std::nullopt;
  }
  QList<RecommendedProduct> products;
  for (const QJsonObject& element : dlcjson::objectList(*answer, "Products"))
    products.append(RecommendedProduct::fromJson(element));
  if (products.isEmpty()) return std::nullopt;
  return products;
}

// ---- the customer's products

std::optional<URLRequest> CustomerProductsQuery::customerRequest(QJsonObject body, Error* error) const {
  if (!query::requireValues({{"locale code", mCustomerInfo.localeCode}, {"customer GUID", mCustomerInfo.customerGuid}},
                            mName, error))
    return std::nullopt;
  body.insert(QStringLiteral("CustomerInfo"),
              QJsonObject{{QStringLiteral("LocaleCode"), mCustomerInfo.localeCode},
                          {QStringLiteral("CustomerGuid"), mCustomerInfo.customerGuid}});
  return jsonPost(QString::fromLatin1(mPath), body);
}

std::optional<QList<StoreProduct>> CustomerProductsQuery::translateBody(const QByteArray& data, Error* error) {
  const auto answer = query::parseJsonObject(data, error);
  if (!answer) return std::nullopt;
  QList<StoreProduct> products;
  for (const QJsonObject& element : dlcjson::objectList(*answer, mListKey))
    products.append(shop::storeProductFromJson(element));
  return products;
}

WlcConflictingProductsDelegate::WlcConflictingProductsDelegate(CustomerAccountInfo customerInfo, QString partNumber)
    : CustomerProductsQuery(std::move(customerInfo), "Lorvan/ProtobufApi/ShopService/GetConflictingProducts",
                            "ConflictingProductDetails", "WlcConflictingProductsDelegate"),
      mPartNumber(std::move(partNumber)) {}

std::optional<URLRequest> WlcConflictingProductsDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"part number", mPartNumber}}, "WlcConflictingProductsDelegate", error))
    return std::nullopt;
  return customerRequest(QJsonObject{{QStringLiteral("ProductPartNumber"), mPartNumber}}, error);
}

WlcInactiveProductsDelegate::WlcInactiveProductsDelegate(CustomerAccountInfo customerInfo)
    : CustomerProductsQuery(std::move(customerInfo), "Lorvan/ProtobufApi/ShopService/GetCustomerInactiveProducts",
                            "ProductDetails", "WlcInactiveProductsDelegate") {}

std::optional<URLRequest> WlcInactiveProductsDelegate::createRequest(Error* error) {
  return customerRequest(QJsonObject(), error);
}
