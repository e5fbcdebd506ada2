#pragma once
// One row of the map-update purchase options page: a store product with its name, format,
// description and price (the list price struck through beside a lower sale price), and its buy
// button. Buying asks for the store's terms of sale outside the US store, every time, and then
// runs the web checkout ("WlcWindowController" of the page factory) modally. The rows of one
// page share the page's customer data, so a sign-in or sign-out is seen by all of them.

#include "core/account/Account.h"
#include "core/shopservice/StoreProduct.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;

// What the checkout is for: a map update of a device.
inline constexpr int kWlcInstallTypeMap = 1;

class WlcProductViewController : public QWidget {
  Q_OBJECT

 public:
  WlcProductViewController(std::shared_ptr<StoreProduct> product, WlcCountry country,
                           std::shared_ptr<CustomerAccountInfo> customerInfo, NavigationController* navController,
                           BannerBar* notificationCenter, bool needsLongButton, QWidget* parent = nullptr);

  const std::shared_ptr<StoreProduct>& product() const { return mProduct; }
  bool wasPurchased() const { return mWasPurchased; }
  void setWasPurchased(bool purchased) { mWasPurchased = purchased; }
  const std::optional<QString>& discountCode() const { return mDiscountCode; }
  void setDiscountCode(std::optional<QString> code) { mDiscountCode = std::move(code); }
  bool isButtonEnabled() const { return mIsButtonEnabled; }
  void setIsButtonEnabled(bool enabled);
  bool needsLongButton() const { return mNeedsLongButton; }

  // Fills the row's texts again from the product, the purchased mark and the code.
  void reloadView();

  void addMapPressed();
  void buyAgain();
  void purchase();
  // The store's checkout for the map, once the terms are accepted.
  void openCheckout();

  QLabel* updateNameText() const { return mUpdateNameText; }
  QLabel* formatText() const { return mFormatText; }
  QLabel* descText() const { return mDescText; }
  QLabel* oldPriceText() const { return mOldPriceText; }
  QPushButton* addCartBtn() const { return mAddCartBtn; }
  QPushButton* buyAgainButton() const { return mBuyAgain; }

  // The price button's width when a sale text needs room.
  static constexpr int kLongButtonWidth = 120;

 private:
  std::shared_ptr<StoreProduct> mProduct;
  WlcCountry mCountry;
  std::shared_ptr<CustomerAccountInfo> mCustomerInfo;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  bool mNeedsLongButton = false;
  bool mWasPurchased = false;
  bool mIsButtonEnabled = true;
  std::optional<QString> mDiscountCode;

  QLabel* mUpdateNameText = nullptr;
  QLabel* mFormatText = nullptr;
  QLabel* mDescText = nullptr;
  QLabel* mOldPriceText = nullptr;
  QPushButton* mAddCartBtn = nullptr;
  QPushButton* mBuyAgain = nullptr;
};
