#pragma once
// One row of the content purchase options page: one content product (a safety-camera database
// or a traffic subscription) with its purchase options. Options that share a product id are one
// row; with two or more the user picks one with radio buttons. The buy button reads the chosen
// option's sale price (the list price struck through beside it when lower), or "Install" for a
// trial or a free option; buying asks for the store's terms of sale outside the US store and
// hands the option's store product to the web checkout ("WlcWindowController"), which owns the
// order from then on. A customer who bought the product and has not put it in use yet is told so
// instead; the buy-again button buys it once more.

#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "core/DLC/DLCContent.h"
#include "core/account/Account.h"
#include "core/shopservice/StoreProduct.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What the checkout is for: safety cameras, or other content.
inline constexpr int kDLCInstallTypeSafetyCameras = 2;
inline constexpr int kDLCInstallTypeContent = 4;

// A content product joined with the store product of the same part number, which carries its
// prices.
class PurchasableProduct : public DLCProduct {
 public:
  PurchasableProduct(const DLCProduct& product, StoreProduct storeProduct)
      : DLCProduct(product), mProductInfo(std::move(storeProduct)) {}
  const StoreProduct& productInfo() const { return mProductInfo; }

 private:
  StoreProduct mProductInfo;
};

// What a row takes from its page when it is made.
struct DLCRowContext {
  qint32 productType = kDLCContentKindSafetyCameras;
  WlcCountry country;
  std::optional<QString> discountCode;
  CustomerAccountInfo customerInfo;
  NavigationController* navController = nullptr;
  BannerBar* notificationCenter = nullptr;
};

class DLCProductViewController : public QWidget {
  Q_OBJECT

 public:
  // `products` is never empty; the first option starts selected.
  DLCProductViewController(QList<PurchasableProduct> products, bool hasCurrentSubscription, DLCRowContext context,
                           QWidget* parent = nullptr);

  const QList<PurchasableProduct>& products() const { return mProducts; }
  const PurchasableProduct& selectedProduct() const { return mProducts.at(mSelected); }
  int selectedIndex() const { return mSelected; }
  bool hasCurrentSubscription() const { return mHasCurrentSubscription; }
  const std::optional<QString>& discountCode() const { return mContext.discountCode; }
  bool purchaseButtonEnabled() const { return mPurchaseButtonEnabled; }
  void setPurchaseButtonEnabled(bool enabled);

  void purchaseButtonPressed();
  void buyAgainButtonPressed();
  void radioButtonPressed(int index);

  QLabel* header() const { return mHeader; }
  QLabel* singleItemLabel() const { return mSingleItemLabel; }
  QWidget* matrixView() const { return mMatrixView; }
  QList<QAbstractButton*> radioButtons() const;
  QPushButton* purchaseButton() const { return mPurchaseButton; }
  QLabel* oldPrice() const { return mOldPrice; }
  QPushButton* buyAgainButton() const { return mBuyAgainButton; }

  // Width and height per option of the radio group.
  static constexpr int kRadioWidth = 300;
  static constexpr int kRadioRowHeight = 20;

 private:
  void updatePrices();
  void buyProductWithSkipPurchasedCheck(bool skip);
  // The store's checkout for the product chosen, once the terms are accepted.
  void openCheckout(bool skip);

  QList<PurchasableProduct> mProducts;
  bool mHasCurrentSubscription = false;
  DLCRowContext mContext;
  int mSelected = 0;
  bool mPurchaseButtonEnabled = true;

  QLabel* mHeader = nullptr;
  QWidget* mMatrixView = nullptr;
  QButtonGroup* mRadioGroup = nullptr;
  QLabel* mSingleItemLabel = nullptr;
  QPushButton* mPurchaseButton = nullptr;
  QLabel* mOldPrice = nullptr;
  QPushButton* mBuyAgainButton = nullptr;
};
