#pragma once
// The shop's order and voucher queries against ServerUtil::serverURL():
//  - GetOrderDetailsDelegate: GET "Lorvan/ProtobufApi/shop/orders/<order number>/<locale>"; an
//    OrderDetailsResponse, or nothing (no error) for a reply without its keys.
//  - VoucherCodeDetailsDelegate: GET "/api/vouchers/<code>"; a VoucherCodeDetailsResponse.
//  - RedeemVoucherCodeDelegate: POST "/api/vouchers/<code>/unit/<unit>/product/<part number>/
//    customer/<customer GUID>"; no result (std::monostate), success is a request without error.
// Every value in a path is one percent-encoded segment, so "/", "?", "#" or "%" in it cannot
// change the path. A query missing a value it needs sends nothing and fails at once (domain
// "ServerRequest", kServerRequestNoRequestError) naming the value. The request layer hands every reply its body (empty
// when there was none), so an empty body fails as JSON that does not parse.

#include "core/Shared/Query/ServerRequest.h"
#include "core/shopservice/ShopRecords.h"

#include <variant>

class GetOrderDetailsDelegate : public TypedServerRequestDelegate<OrderDetailsResponse> {
 public:
  GetOrderDetailsDelegate(QString orderNumber, QString locale)
      : mOrderNumber(std::move(orderNumber)), mLocale(std::move(locale)) {}

  const QString& orderNumber() const { return mOrderNumber; }
  const QString& locale() const { return mLocale; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<OrderDetailsResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mOrderNumber;
  QString mLocale;
};

class VoucherCodeDetailsDelegate : public TypedServerRequestDelegate<VoucherCodeDetailsResponse> {
 public:
  explicit VoucherCodeDetailsDelegate(QString voucherCode) : mVoucherCode(std::move(voucherCode)) {}

  const QString& voucherCode() const { return mVoucherCode; }
  // The kind the server names (VoucherCodeType); any other value gives Unknown.
  static VoucherCodeType getVoucherCodeType(const QJsonValue& value);

  std::optional<URLRequest> createRequest(Error* error) override;
  // Missing keys give an empty product list, no code, not redeemed and Unknown.
  std::optional<VoucherCodeDetailsResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mVoucherCode;
};

class RedeemVoucherCodeDelegate : public TypedServerRequestDelegate<std::monostate> {
 public:
  RedeemVoucherCodeDelegate(QString voucherCode, QString productPartNumber, QString customerGuid, quint64 unitId)
      : mVoucherCode(std::move(voucherCode)),
        mProductPartNumber(std::move(productPartNumber)),
        mCustomerGuid(std::move(customerGuid)),
        mUnitId(unitId) {}

  std::optional<URLRequest> createRequest(Error* error) override;

 private:
  QString mVoucherCode;
  QString mProductPartNumber;
  QString mCustomerGuid;
  quint64 mUnitId = 0;
};
