#pragma once
// Product details and prices of the shop, against ServerUtil::serverURL():
//  - GetProductDetailsDelegate (JSON, POST "Lorvan/ProtobufApi/ShopService/GetProductDetails"):
//    a ProductDetailsResponse; the customer's locale code is sent unchanged. ShopServiceHelper
//    runs it and hands the caller the response or nothing.
//  - GetProductPriceDelegate (binary, POST "ShopService/GetProductPrice"): the price of one
//    product for a customer, written into the product; the locale code is sent with "_" for "-".
//  - WlcUtil: prices a list of products at once.
// A query missing a value it needs (part numbers, the locale code, the customer GUID of the JSON
// request) sends nothing and fails at once (kServerRequestNoRequestError). Discount codes and
// customer GUIDs are never logged.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/account/Account.h"
#include "core/shopservice/ShopRecords.h"

#include <functional>
#include <memory>
#include <optional>

class GetProductDetailsDelegate : public TypedServerRequestDelegate<ProductDetailsResponse> {
 public:
  GetProductDetailsDelegate(QStringList partNumbers, CustomerAccountInfo customerInfo)
      : mPartNumbers(std::move(partNumbers)), mCustomerInfo(std::move(customerInfo)) {}

  // The part numbers of the updates that have one, in order.
  template <shop::UpdateRecord Update>
  GetProductDetailsDelegate(const QList<Update>& updates, CustomerAccountInfo customerInfo)
      : GetProductDetailsDelegate(shop::partNumbersOf(updates), std::move(customerInfo)) {}

  const QStringList& partNumbers() const { return mPartNumbers; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // A body that is not JSON fails with VastelErrorDomain 210.
  std::optional<ProductDetailsResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QStringList mPartNumbers;
  CustomerAccountInfo mCustomerInfo;
};

class ShopServiceHelper {
 public:
  static ShopServiceHelper& sharedInstance();

  using DetailsBlock = std::function<void(const std::optional<ProductDetailsResponse>& response)>;
  // Runs one GetProductDetailsDelegate; the block gets the response, or nothing when the request
  // failed or gave none, on the main thread.
  void getProductDetailsWithPartNumbers(const QStringList& partNumbers, const CustomerAccountInfo& customerInfo,
                                        DetailsBlock block);
  // The same for the part numbers of the updates that have one.
  template <shop::UpdateRecord Update>
  void getProductDetailsWithUpdates(const QList<Update>& updates, const CustomerAccountInfo& customerInfo,
                                    DetailsBlock block) {
    getProductDetailsWithPartNumbers(shop::partNumbersOf(updates), customerInfo, std::move(block));
  }
};

class GetProductPriceDelegate
    : public TypedServerRequestDelegate<std::shared_ptr<StoreProduct>, AbstractProtoDelegate> {
 public:
  // `unitID` 0 sends no unit id; a discount code is sent as the one promotion code.
  GetProductPriceDelegate(std::shared_ptr<StoreProduct> product, CustomerAccountInfo customerInfo,
                          std::optional<QString> discountCode, quint32 unitID = 0);

  const std::shared_ptr<StoreProduct>& product() const { return mProduct; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // The product, priced from the first cart line of the answer; nothing (no error) without cart
  // lines or when that line names another part number.
  std::optional<std::shared_ptr<StoreProduct>> translateBody(const QByteArray& data, Error* error) override;

 private:
  std::shared_ptr<StoreProduct> mProduct;
  CustomerAccountInfo mCustomerInfo;
  std::optional<QString> mDiscountCode;
  quint32 mUnitID = 0;
};

class WlcUtil {
 public:
  // someFailed: at least one product got no price; allFailed: none did (true for no products).
  using PricesBlock = std::function<void(bool someFailed, bool allFailed)>;
  // Starts one price request per product at once and applies each result on the main thread; a
  // product whose request gives no result is marked getPriceFailed and its sale price becomes its
  // list price. The block is called once on the main thread after the last request ended (at
  // once, sending nothing, for an empty list).
  static void updatePricesOnProducts(const QList<std::shared_ptr<StoreProduct>>& products,
                                     const CustomerAccountInfo& customerInfo,
                                     const std::optional<QString>& discountCode, quint32 unitID,
                                     PricesBlock completion);
};
