#include "core/shopservice/StoreProduct.h"

StoreProduct::StoreProduct(QString name, QString partNumber, QString productDescription, quint64 productType,
                           quint64 majorVersion, quint64 minorVersion)
    : mName(std::move(name)),
      mPartNumber(std::move(partNumber)),
      mProductDescription(std::move(productDescription)),
      mProductType(productType),
      mMajorVersion(majorVersion),
      mMinorVersion(minorVersion) {}
