#pragma once
// The map-update purchase options page of one device: the store's products for the device's maps
// for sale, priced for the chosen store country (the signed-in customer's prices, and a discount
// code), one row each; the store sign-in and sign-out, the discount-code field, the conditions of
// web orders and, for the US store, the lifetime map-update terms. A stored or new store sign-in
// is trusted only after the partner pricing check; a price that cannot be had at start-up,
// sign-in or sign-out ends the page with an alert. Discount codes reach the log masked.

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/account/Account.h"
#include "core/device/ClientDevice.h"
#include "core/oauth/OAuthInfo.h"
#include "core/shopservice/StoreProduct.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ServerRequest;
class WlcProductViewController;

class WlcOptionsViewController : public BackButtonPage, public DiscountCodeWidgetProtocol {
  Q_OBJECT

 public:
  // `partNumbers`: the part numbers of the device's maps for sale.
  WlcOptionsViewController(std::shared_ptr<const ClientDevice> device, WlcCountry country, QStringList partNumbers,
                           NavigationController* navController, BannerBar* notificationCenter,
                           QWidget* parent = nullptr);
  ~WlcOptionsViewController() override;

  void viewWillAppear(bool animated) override;

  void signInPressed();
  void viewConditionsOfUse();
  void viewLifetimeTermsAndConditions();

  void codeAdded(const QString& code, AddedBlock block) override;
  void discountCodeRemovedWithBlock(RemovedBlock block) override;

  // The page's state, for its tests.
  const QList<std::shared_ptr<StoreProduct>>& products() const { return mProducts; }
  const QList<WlcProductViewController*>& productVCs() const { return mProductVCs; }
  const std::optional<QList<StoreProduct>>& purchasedProducts() const { return mPurchasedProducts; }
  const CustomerAccountInfo& customerInfo() const { return *mCustomerInfo; }
  bool unitedStatesBehavior() const { return mUnitedStatesBehavior; }
  bool supportsLMUAndDiscountCodes() const { return mSupportsLMUAndDiscountCodes; }
  bool productsLoaded() const { return mProductsLoaded; }
  bool productsLoadStarted() const { return mProductsLoadStarted; }
  DiscountCodeWidget* discountCodeWidget() const { return mDiscountCodeWidget; }
  QPushButton* signInButton() const { return mSignIn; }
  QWidget* termsView() const { return mTermsView; }
  QWidget* discountContainerView() const { return mDiscountContainerView; }
  QProgressBar* spinner() const { return mSpinner; }

 private:
  void startLoading();
  void loadInitialProducts();
  void productsArrived(QList<StoreProduct> products);
  void buildRows(bool needsLongButton);
  void updateSignInStateWithITData(const std::optional<ITServicesData>& data);
  void updatePricesDisplay(const std::optional<QString>& code);
  void pricingNotAvailable();
  void hideLoadingSpinner(bool loaded);
  void updateTableButtonsEnabledStates(bool enabled);
  void updateTableCells();
  void loadPurchasedProducts(std::function<void()> then);
  void signedIn(const ITServicesData& data);
  // Prices the products again; the new prices are taken unless every query failed
  // (`commitUnlessAllFailed`) or unless any failed.
  void reprice(const std::optional<QString>& code, bool commitUnlessAllFailed,
               std::function<void(bool someFailed, bool allFailed)> done);
  QString storeKey() const;
  quint32 unitID() const;

  std::shared_ptr<const ClientDevice> mDevice;
  WlcCountry mCountry;
  QStringList mPartNumbers;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  std::shared_ptr<CustomerAccountInfo> mCustomerInfo;
  bool mUnitedStatesBehavior = false;
  bool mSupportsLMUAndDiscountCodes = true;
  QList<std::shared_ptr<StoreProduct>> mProducts;
  QList<WlcProductViewController*> mProductVCs;
  std::optional<QList<StoreProduct>> mPurchasedProducts;
  bool mNeedsLongButton = false;
  bool mProductsLoadStarted = false;
  bool mProductsLoaded = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

  QLabel* mPageTitle = nullptr;
  QPushButton* mSignIn = nullptr;
  QProgressBar* mSpinner = nullptr;
  QWidget* mProductsView = nullptr;
  QVBoxLayout* mRows = nullptr;
  QWidget* mDiscountContainerView = nullptr;
  DiscountCodeWidget* mDiscountCodeWidget = nullptr;
  QWidget* mTermsView = nullptr;
};
