#pragma once
// The page on which the user buys downloadable content for one device: safety-camera databases
// or traffic subscriptions. Every time it is shown it restores the store sign-in of the device
// (trusted only after the partner pricing check), asks which products of its kind the device can
// take, prices them for the customer (with the applied discount code), marks the products the
// customer bought and has not put in use yet, drops traffic the device already subscribes to and
// shows one row per product id, its options sorted non-trials first and longer first. A page
// that cannot get products or prices says the store is unavailable and leaves; a rebuild that
// waits too long for the store does the same.
//
// A discount code (safety cameras only) counts as refused only when every price with it failed;
// products whose price failed keep the prices of the previous rebuild.

#include "client/UI/DLC/DLCProductViewController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/device/ClientDevice.h"
#include "core/oauth/OAuthInfo.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class OAuthUtil;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace dlc_options {
// A group of options of one product id.
using ProductGroup = QList<PurchasableProduct>;
// Non-trials before trials, then the longer duration first; options equal in both keep their
// order (a strict weak order, sorted stably).
void sortProductGroup(ProductGroup& group);
// The rows of one rebuild: each store product (a failed price takes the previous rebuild's
// product of that part number, or is left out) joined with its content product by part number,
// grouped by product id in the order of first appearance; a product without a product id is a
// group of its own.
QList<ProductGroup> createProductGroups(const QList<StoreProduct>& storeProducts, const QList<DLCProduct>& dlcProducts,
                                        const QList<StoreProduct>& previousStoreProducts);
}  // namespace dlc_options

class DLCOptionsViewController : public QWidget,
                                 public PageStackViewController,
                                 public DiscountCodeWidgetProtocol,
                                 public ShowsBackButton {
  Q_OBJECT

 public:
  // `partNoToFilter`: only the product of this part number is offered.
  DLCOptionsViewController(std::shared_ptr<const ClientDevice> device, WlcCountry country,
                           NavigationController* navController, BannerBar* notificationCenter,
                           std::optional<QString> partNoToFilter, qint32 productType, OAuthUtil* oauthUtil = nullptr,
                           QWidget* parent = nullptr);
  ~DLCOptionsViewController() override;

  bool showBackButton() const override { return true; }
  void viewDidAppear(bool animated) override;

  void signInPressed();
  void showCoverageButtonPressed();
  void viewTermsAndConditionsPressed();
  void codeAdded(const QString& code, AddedBlock block) override;
  void discountCodeRemovedWithBlock(RemovedBlock block) override;

  // How long one rebuild waits for the store (60 s; tests shorten it).
  static void setRebuildTimeoutMilliseconds(int milliseconds);

  // The page's state, for its tests.
  qint32 productType() const { return mProductType; }
  const CustomerAccountInfo& customerInfo() const { return mCustomerInfo; }
  const QList<DLCProduct>& dlcProducts() const { return mDlcProducts; }
  const QList<DLCProductViewController*>& productViewControllers() const { return mRows; }
  bool displaySpinner() const { return mDisplaySpinner; }
  DiscountCodeWidget* discountCodeWidget() const { return mDiscountCodeWidget; }
  QPushButton* signInButton() const { return mSignInButton; }
  QPushButton* coverageDetailsButton() const { return mCoverageDetailsButton; }
  QLabel* pageTitle() const { return mPageTitle; }
  QLabel* compatibleText() const { return mCompatibleText; }
  QWidget* termsAndConditionsView() const { return mTermsView; }
  QWidget* discountContainerView() const { return mDiscountContainerView; }

 private:
  using RowsBlock = std::function<void(std::optional<QList<DLCProductViewController*>> rows, bool timedOut)>;
  void startInitialProductCheck();
  void compatibleProductsArrived(const std::optional<QList<DLCProduct>>& products);
  void startProductViewControllerCreation(const std::optional<QString>& code, RowsBlock block);
  void finishRebuild(const std::optional<QString>& code, QList<std::shared_ptr<StoreProduct>> priced,
                     std::optional<QList<StoreProduct>> inactive, RowsBlock block);
  void updateSignInStateWithITData(const std::optional<ITServicesData>& data);
  void updateTableWithProductViewControllers(QList<DLCProductViewController*> rows);
  void updateDiscountTableState(bool updating);
  void setDisplaySpinner(bool on);
  void signedIn(const ITServicesData& data);
  // Shows the rows of a rebuild, or leaves with the right alert; `emptyIsNoProducts` says
  // whether an empty list leaves too.
  void showRebuild(const std::optional<QList<DLCProductViewController*>>& rows, bool timedOut, bool emptyIsNoProducts);
  void displayStoreUnavailableAlertAndExit();
  void displayNoProductsAvailableAndExit();
  QString storeKey() const;
  quint32 unitID() const;

  std::shared_ptr<const ClientDevice> mDevice;
  WlcCountry mCountry;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  std::optional<QString> mPartNumberToFilter;
  qint32 mProductType = kDLCContentKindSafetyCameras;
  OAuthUtil& mOAuthUtil;
  CustomerAccountInfo mCustomerInfo;
  QList<DLCProduct> mDlcProducts;
  QList<StoreProduct> mStoreProducts;
  QList<DLCProductViewController*> mRows;
  bool mDisplaySpinner = false;
  bool mLeaving = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

  QLabel* mPageTitle = nullptr;
  QLabel* mPageDescription = nullptr;
  QPushButton* mCoverageDetailsButton = nullptr;
  QPushButton* mSignInButton = nullptr;
  QLabel* mCompatibleText = nullptr;
  QWidget* mTermsView = nullptr;
  QProgressBar* mSpinner = nullptr;
  QWidget* mProductsView = nullptr;
  QVBoxLayout* mTable = nullptr;
  QWidget* mDiscountContainerView = nullptr;
  DiscountCodeWidget* mDiscountCodeWidget = nullptr;
};
