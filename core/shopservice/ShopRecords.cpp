#include "core/shopservice/ShopRecords.h"

#include "core/DLC/DLCJson.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/account/Account.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Bundle.h"

#include <QJsonArray>

namespace {

QVariant anyValue(const QJsonObject& json, const char* key) {
  const auto value = SafeJSON::safeObjectForKey(json, QLatin1String(key));
  return value ? value->toVariant() : QVariant();
}

void encodePrice(Coder& coder, double price) { coder.encodeObject(QVariant(price)); }
double decodePrice(Decoder& decoder) {
  const QVariant value = decoder.decodeObject();
  return value.isValid() ? value.toDouble() : 0.0;
}

}  // namespace

namespace shop {

QString productDescription(quint64 type, const QString& serverDescription) {
  const char* key = type == kProductTypeLifetimeMapUpdate  ? "WlcLifetimeDescription"
                    : type == kProductTypeOneTimeMapUpdate ? "WlcOnetimeDescription"
                                                           : nullptr;
  if (!key) return serverDescription;
  return platform::Bundle::main().localizedString(QString::fromLatin1(key), QString(),
                                                  QString::fromLatin1(kShopStringsTable));
}

StoreProduct storeProductFromJson(const QJsonObject& json) {
  return StoreProduct(dlcjson::text(json, "Name"), dlcjson::text(json, "PartNumber"),
                      dlcjson::text(json, "Description"), dlcjson::uint64(json, "ProductType"));
}

}  // namespace shop

// ---- ProductDetails

ProductDetails ProductDetails::fromJson(const QJsonObject& json) {
  // Any value, read as a 32-bit integer (a text by its leading digits).
  const quint64 type = quint64(quint32(qint32(dlcjson::integerValue(json, "ProductType").value_or(0))));
  return ProductDetails(dlcjson::text(json, "Name"), dlcjson::text(json, "PartNumber"), dlcjson::text(json, "ImageUrl"),
                        shop::productDescription(type, dlcjson::text(json, "Description")), type);
}

ProductDetailsResponse ProductDetailsResponse::fromJson(const QJsonObject& json) {
  QList<ProductDetails> details;
  for (const QJsonObject& element : dlcjson::objectList(json, "ProductDetails"))
    details.append(ProductDetails::fromJson(element));
  return ProductDetailsResponse(details);
}

// ---- lists, recommendations, orders and vouchers

std::optional<ProductsResponse> ProductsResponse::fromJson(const QJsonObject& json) {
  if (!SafeJSON::safeObjectForKey(json, QStringLiteral("Products"))) return std::nullopt;
  ProductsResponse response;
  for (const QJsonObject& element : dlcjson::objectList(json, "Products")) {
    switch (dlcjson::uint64(element, "ProductType")) {
      case 6:
      case 7:
      case 13: response.mDownloadableContent.append(shop::storeProductFromJson(element)); break;
      case 4:
      case 11: response.mSubscriptions.append(DLCProduct::fromJson(element)); break;
      default: break;
    }
  }
  return response;
}

RecommendedProduct RecommendedProduct::fromJson(const QJsonObject& json) {
  RecommendedProduct product;
  product.mPurchaseUrl = anyValue(json, "PurchaseUrl");
  product.mName = anyValue(json, "Name");
  product.mPartNumber = anyValue(json, "PartNumber");
  product.mImageUrl = anyValue(json, "ImageUrl");
  product.mProductDescription = anyValue(json, "Description");
  product.mProductType = anyValue(json, "ProductType");
  return product;
}

RedeemableProduct RedeemableProduct::fromJson(const QJsonObject& json) {
  return RedeemableProduct(dlcjson::text(json, "partNumber"), dlcjson::text(json, "name"),
                           dlcjson::text(json, "shortDescription"), dlcjson::text(json, "graphicUrl"),
                           dlcjson::text(json, "coverageUrl"), dlcjson::text(json, "locale"));
}

std::optional<OrderDetailsResponse> OrderDetailsResponse::fromJson(const QJsonObject& json) {
  const auto status = SafeJSON::safeObjectForKey(json, QStringLiteral("OrderStatus"));
  if (!status || !SafeJSON::safeObjectForKey(json, QStringLiteral("ProductDetails"))) return std::nullopt;
  OrderDetailsResponse response;
  response.mOrderStatus = status->toVariant().toString();
  for (const QJsonObject& element : dlcjson::objectList(json, "ProductDetails"))
    response.mProducts.append(shop::storeProductFromJson(element));
  return response;
}

VoucherCodeType voucherCodeTypeFromString(const QString& text) {
  static const QHash<QString, VoucherCodeType> kTypes{
      {QStringLiteral("RetailMapUpdate"), VoucherCodeType::RetailMapUpdate},
      {QStringLiteral("LifetimeMapUpdate"), VoucherCodeType::LifetimeMapUpdate},
      {QStringLiteral("DownloadableContent"), VoucherCodeType::DownloadableContent},
      {QStringLiteral("TrunnelfitjrDlc"), VoucherCodeType::TrunnelfitjrDlc},
      {QStringLiteral("Olvane"), VoucherCodeType::Olvane},
  };
  return kTypes.value(text, VoucherCodeType::Unknown);
}

// ---- ShopItem

void ShopItem::encodeWithCoder(Coder& coder) const {
  if (mUpdateKey.isNull()) coder.encodeNil();
  else mUpdateKey.encodeWithCoder(coder);
  coder.encodeString(mDisplayName);
  coder.encodeStringArray(mDisplayDescription);
  coder.encodeURLString(mEulaUrl);
  coder.encodeURLString(mImageURL);
  coder.encodeString(mSku);
  coder.encodeString(mCurrencyCode);
  coder.encodeString(mCurrencySymbol);
  encodePrice(coder, mPrice);
  encodePrice(coder, mSalePrice);
}

ShopItem ShopItem::initWithCoder(Decoder& decoder) {
  ShopItem item;
  if (decoder.beginEntry() && decoder.peekCode() == coder_codes::kNil) decoder.skipCode();
  else item.mUpdateKey = AnyUpdateKey::decode(decoder);
  item.mDisplayName = decoder.decodeString();
  item.mDisplayDescription = decoder.decodeStringArray();
  item.mEulaUrl = decoder.decodeURLString();
  item.mImageURL = decoder.decodeURLString();
  item.mSku = decoder.decodeString();
  item.mCurrencyCode = decoder.decodeString();
  item.mCurrencySymbol = decoder.decodeString();
  item.mPrice = decodePrice(decoder);
  item.mSalePrice = decodePrice(decoder);
  return item;
}
