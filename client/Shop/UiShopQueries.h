#pragma once
// The shop's binary queries that read the user interface's own form of the product record (the
// service has another message under the same full name, so these live on this side only):
//  - WlcProductsDelegate (POST "ShopService/GetProductDetails"): the offered map-update products
//    as StoreProduct records.
//  - GetConflictingProductsDelegate (POST "ShopService/GetConflictingProducts"): the customer's
//    products that conflict with one product.
// Only lifetime (3) and one-time (2) map updates are kept, with the localized descriptions of the
// map-update rule; other types are logged and left out. The locale code is sent with "_" for
// "-", the customer GUID only when there is one. A request without part number or locale code is
// not sent (kServerRequestNoRequestError).

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/account/Account.h"
#include "core/shopservice/ShopRecords.h"
#include "core/shopservice/StoreProduct.h"

class WlcProductsDelegate : public TypedServerRequestDelegate<QList<StoreProduct>, AbstractProtoDelegate> {
 public:
  WlcProductsDelegate(QStringList partNumbers, CustomerAccountInfo customerInfo);
  // The part numbers of the updates that have one, in order.
  template <shop::UpdateRecord Update>
  WlcProductsDelegate(const QList<Update>& updates, CustomerAccountInfo customerInfo)
      : WlcProductsDelegate(shop::partNumbersOf(updates), std::move(customerInfo)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // The products (possibly none kept); nothing when the answer lists no products.
  std::optional<QList<StoreProduct>> translateBody(const QByteArray& data, Error* error) override;

 private:
  QStringList mPartNumbers;
  CustomerAccountInfo mCustomerInfo;
};

class GetConflictingProductsDelegate : public TypedServerRequestDelegate<QList<StoreProduct>, AbstractProtoDelegate> {
 public:
  GetConflictingProductsDelegate(CustomerAccountInfo customerInfo, QString partNumber);

  std::optional<URLRequest> createRequest(Error* error) override;
  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // The products (possibly none kept); nothing when the answer lists no products.
  std::optional<QList<StoreProduct>> translateBody(const QByteArray& data, Error* error) override;

 private:
  CustomerAccountInfo mCustomerInfo;
  QString mPartNumber;
};
