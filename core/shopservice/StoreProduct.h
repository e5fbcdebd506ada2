#pragma once
// One product that can be bought, as the purchase pages show it (not coded). The queries make
// it with its name, part number, description and type (and, for map updates, versions); the price
// queries fill in the prices in place.

#include <QString>

class StoreProduct {
 public:
  StoreProduct() = default;
  StoreProduct(QString name, QString partNumber, QString productDescription, quint64 productType,
               quint64 majorVersion = 0, quint64 minorVersion = 0);

  const QString& name() const { return mName; }
  const QString& partNumber() const { return mPartNumber; }
  const QString& productDescription() const { return mProductDescription; }
  quint64 productType() const { return mProductType; }
  quint64 majorVersion() const { return mMajorVersion; }
  quint64 minorVersion() const { return mMinorVersion; }

  // The prices of the store that sells it: 0, absent and false until priced.
  double price() const { return mPrice; }
  void setPrice(double v) { mPrice = v; }
  const QString& priceFormatted() const { return mPriceFormatted; }
  void setPriceFormatted(const QString& v) { mPriceFormatted = v; }
  double salePrice() const { return mSalePrice; }
  void setSalePrice(double v) { mSalePrice = v; }
  const QString& salePriceFormatted() const { return mSalePriceFormatted; }
  void setSalePriceFormatted(const QString& v) { mSalePriceFormatted = v; }
  const QString& storeCode() const { return mStoreCode; }
  void setStoreCode(const QString& v) { mStoreCode = v; }
  const QString& storeURL() const { return mStoreURL; }
  void setStoreURL(const QString& v) { mStoreURL = v; }
  // Set when a price update of the product failed at least once.
  bool getPriceFailed() const { return mGetPriceFailed; }
  void setGetPriceFailed(bool v) { mGetPriceFailed = v; }

  bool operator==(const StoreProduct&) const = default;

 private:
  QString mName;
  QString mPartNumber;
  QString mProductDescription;
  quint64 mProductType = 0;
  quint64 mMajorVersion = 0;
  quint64 mMinorVersion = 0;
  double mPrice = 0;
  QString mPriceFormatted;
  double mSalePrice = 0;
  QString mSalePriceFormatted;
  QString mStoreCode;
  QString mStoreURL;
  bool mGetPriceFailed = false;
};
