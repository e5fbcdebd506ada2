#pragma once
// The shop's product lists for a device or customer (JSON), against ServerUtil::serverURL():
//  - GetCompatibleProductsDelegate: GET "lorvan/protobufapi/products/<part numbers joined by
//    ','>/units/<unit>/<locale>/<filter or empty>"; a ProductsResponse.
//  - GetRecommendedProductsDelegate: POST "Lorvan/ProtobufApi/ShopService/GetRecommendedProducts";
//    a QList<RecommendedProduct>, or nothing for an empty or missing list.
//  - WlcConflictingProductsDelegate: POST ".../ShopService/GetConflictingProducts"; a
//    QList<StoreProduct> ("ConflictingProductDetails", empty when missing).
//  - WlcInactiveProductsDelegate: POST ".../ShopService/GetCustomerInactiveProducts"; a
//    QList<StoreProduct> ("ProductDetails", empty when missing).
// The customer's locale code is sent unchanged. A query missing a value it needs (part numbers,
// locale, customer GUID, locale code) sends nothing and fails at once (domain "ServerRequest",
// kServerRequestNoRequestError). Each value in a path is one percent-encoded segment.

#include "core/Shared/Query/ServerRequest.h"
#include "core/account/Account.h"
#include "core/shopservice/ShopRecords.h"

#include <optional>

class GetCompatibleProductsDelegate : public TypedServerRequestDelegate<ProductsResponse> {
 public:
  // The part numbers are kept once each; their order in the path is not fixed.
  GetCompatibleProductsDelegate(quint32 unitID, const QStringList& productPartNumbers, QString locale,
                                std::optional<QString> productTypeFilter = std::nullopt);

  const QStringList& productPartNumbers() const { return mProductPartNumbers; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<ProductsResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitID = 0;
  QStringList mProductPartNumbers;
  QString mLocale;
  std::optional<QString> mProductTypeFilter;
};

class GetRecommendedProductsDelegate : public TypedServerRequestDelegate<QList<RecommendedProduct>> {
 public:
  GetRecommendedProductsDelegate(quint32 unitId, QString locale) : mUnitId(unitId), mLocale(std::move(locale)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QList<RecommendedProduct>> translateBody(const QByteArray& data, Error* error) override;

 private:
  quint32 mUnitId = 0;
  QString mLocale;
};

// The customer's products listed under one key of a JSON answer, as StoreProduct records.
class CustomerProductsQuery : public TypedServerRequestDelegate<QList<StoreProduct>> {
 public:
  std::optional<QList<StoreProduct>> translateBody(const QByteArray& data, Error* error) override;

 protected:
  CustomerProductsQuery(CustomerAccountInfo customerInfo, const char* path, const char* listKey, const char* name)
      : mCustomerInfo(std::move(customerInfo)), mPath(path), mListKey(listKey), mName(name) {}
  // A JSON POST of `body` with the customer's info added; nothing without locale code or GUID.
  std::optional<URLRequest> customerRequest(QJsonObject body, Error* error) const;

  CustomerAccountInfo mCustomerInfo;

 private:
  const char* mPath;
  const char* mListKey;
  const char* mName;
};

class WlcConflictingProductsDelegate : public CustomerProductsQuery {
 public:
  WlcConflictingProductsDelegate(CustomerAccountInfo customerInfo, QString partNumber);

  std::optional<URLRequest> createRequest(Error* error) override;

 private:
  QString mPartNumber;
};

class WlcInactiveProductsDelegate : public CustomerProductsQuery {
 public:
  explicit WlcInactiveProductsDelegate(CustomerAccountInfo customerInfo);

  std::optional<URLRequest> createRequest(Error* error) override;
};
