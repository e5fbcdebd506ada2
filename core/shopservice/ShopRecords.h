#pragma once
// What the shop services say about products: the details of products asked for by part number
// (ProductDetails in ProductRecords.h), the products offered for a device (ProductsResponse), a
// recommended product, a web order's state, what a voucher code can be redeemed for, and a
// purchasable item that presents itself as an update (ShopItem in ProductRecords.h). The JSON
// readers never report errors of their own: absent keys (and JSON null) leave fields absent or
// 0; the products and order replies are not made without their lists.
//
// Product type codes: 2 one-time and 3 lifetime map update (their description is the
// user-interface program's localized text, not the server's), 4 safety-camera and 11 traffic
// subscription, 6, 7 and 13 downloadable content.

#include "core/DLC/DLCContent.h"
#include "core/shopservice/ProductRecords.h"
#include "core/shopservice/StoreProduct.h"
#include "core/updates/UpdateKey.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <concepts>
#include <optional>

inline constexpr quint64 kProductTypeOneTimeMapUpdate = 2;
inline constexpr quint64 kProductTypeLifetimeMapUpdate = 3;

// The table of the user-interface program's strings that holds the map-update descriptions.
inline constexpr char kShopStringsTable[] = "DodozeOstrel";

namespace shop {
// The description of a product of `type`: the localized "WlcLifetimeDescription" (type 3) or
// "WlcOnetimeDescription" (type 2) of the running program's strings (the key itself when the
// table lacks it), else `serverDescription`.
QString productDescription(quint64 type, const QString& serverDescription);
// A product object of a list or order: "Name", "PartNumber", "Description" (strings) and
// "ProductType" (a number), versions 0, no description rule.
StoreProduct storeProductFromJson(const QJsonObject& json);

// An update record (or a pointer to one) that names its part number: the map, content and
// software updates whose products the purchase pages ask about.
template <typename Update>
concept UpdateRecord = requires(const Update& update) {
  { update.partNumber() } -> std::convertible_to<QString>;
}
|| requires(const Update& update) {
  { update->partNumber() } -> std::convertible_to<QString>;
};

// The part numbers of the updates that have one, in order (null pointers are left out).
template <UpdateRecord Update>
QStringList partNumbersOf(const QList<Update>& updates) {
  QStringList out;
  for (const Update& update : updates) {
    QString part;
    if constexpr (requires { update.partNumber(); }) part = update.partNumber();
    else if (update) part = update->partNumber();
    if (!part.isEmpty()) out.append(part);
  }
  return out;
}
}  // namespace shop

// The products offered for a device.
class ProductsResponse {
 public:
  ProductsResponse() = default;
  // "Products" split by type: 6, 7 and 13 are downloadable content, 4 and 11 subscriptions,
  // others left out; nothing without "Products".
  static std::optional<ProductsResponse> fromJson(const QJsonObject& json);

  const QList<StoreProduct>& downloadableContent() const { return mDownloadableContent; }
  const QList<DLCProduct>& subscriptions() const { return mSubscriptions; }

 private:
  QList<StoreProduct> mDownloadableContent;
  QList<DLCProduct> mSubscriptions;
};

// A product recommended for a device. Each field holds the JSON value as the reply gives it
// (a string as a string, a number as a number); invalid when absent or null.
class RecommendedProduct {
 public:
  RecommendedProduct() = default;
  // "PurchaseUrl", "Name", "PartNumber", "ImageUrl", "Description", "ProductType".
  static RecommendedProduct fromJson(const QJsonObject& json);

  const QVariant& purchaseUrl() const { return mPurchaseUrl; }
  const QVariant& name() const { return mName; }
  const QVariant& partNumber() const { return mPartNumber; }
  const QVariant& imageUrl() const { return mImageUrl; }
  const QVariant& productDescription() const { return mProductDescription; }
  const QVariant& productType() const { return mProductType; }

 private:
  QVariant mPurchaseUrl;
  QVariant mName;
  QVariant mPartNumber;
  QVariant mImageUrl;
  QVariant mProductDescription;
  QVariant mProductType;
};

// One product a voucher can be redeemed for.
class RedeemableProduct {
 public:
  RedeemableProduct() = default;
  RedeemableProduct(QString partNumber, QString name, QString shortDescription, QString graphicUrl,
                    QString coverageImageUrl, QString locale)
      : mPartNumber(std::move(partNumber)),
        mName(std::move(name)),
        mShortDescription(std::move(shortDescription)),
        mGraphicUrl(std::move(graphicUrl)),
        mCoverageImageUrl(std::move(coverageImageUrl)),
        mLocale(std::move(locale)) {}
  // "partNumber", "name", "shortDescription", "graphicUrl", "coverageUrl" and "locale", texts.
  static RedeemableProduct fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const QString& name() const { return mName; }
  const QString& shortDescription() const { return mShortDescription; }
  const QString& graphicUrl() const { return mGraphicUrl; }
  const QString& coverageImageUrl() const { return mCoverageImageUrl; }
  const QString& locale() const { return mLocale; }

  bool operator==(const RedeemableProduct&) const = default;

 private:
  QString mPartNumber;
  QString mName;
  QString mShortDescription;
  QString mGraphicUrl;
  QString mCoverageImageUrl;
  QString mLocale;
};

// The state of a web order and its products (versions 0, no prices).
class OrderDetailsResponse {
 public:
  OrderDetailsResponse() = default;
  // "OrderStatus" (text) and the objects of "ProductDetails"; nothing without either.
  static std::optional<OrderDetailsResponse> fromJson(const QJsonObject& json);

  const QString& orderStatus() const { return mOrderStatus; }
  const QList<StoreProduct>& products() const { return mProducts; }

 private:
  QString mOrderStatus;
  QList<StoreProduct> mProducts;
};

enum class VoucherCodeType : quint64 {
  Unknown = 0,
  RetailMapUpdate = 1,
  LifetimeMapUpdate = 2,
  DownloadableContent = 3,
  TrunnelfitjrDlc = 4,
  Olvane = 5,
};
// The kind the server names: "RetailMapUpdate", "LifetimeMapUpdate", "DownloadableContent",
// "TrunnelfitjrDlc", "Olvane"; every other text is Unknown.
VoucherCodeType voucherCodeTypeFromString(const QString& text);

class VoucherCodeDetailsResponse {
 public:
  VoucherCodeDetailsResponse() = default;
  VoucherCodeDetailsResponse(QString code, QList<RedeemableProduct> products, bool isRedeemed, VoucherCodeType type)
      : mCode(std::move(code)), mProducts(std::move(products)), mIsRedeemed(isRedeemed), mType(type) {}

  const QString& code() const { return mCode; }
  const QList<RedeemableProduct>& products() const { return mProducts; }
  bool isRedeemed() const { return mIsRedeemed; }
  VoucherCodeType type() const { return mType; }

 private:
  QString mCode;
  QList<RedeemableProduct> mProducts;
  bool mIsRedeemed = false;
  VoucherCodeType mType = VoucherCodeType::Unknown;
};
