#pragma once
// The purchase page of the map update of an updatable map SD card linked to the user's account:
// the update's name, format and description with its price, a discount-code field and the
// terms of web orders, or an Install button when the account owns the update already. Buying
// runs the web checkout ("WlcWindowController" of the page factory) in a modal window;
// installing has the map's licence agreements accepted and opens the update intro page. The
// page also asks the service for the card's update and leaves when there is none.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/account/Account.h"
#include "core/shopservice/StoreProduct.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QLabel;
class QPushButton;
class QStackedWidget;
class ServerRequest;
class ServiceClient;

class UpdatableSdCardMapPurchaseViewController : public QWidget,
                                                 public PageStackViewController,
                                                 public DiscountCodeWidgetProtocol,
                                                 public ipc::SdCardCallbacks,
                                                 public LeaveGuard,
                                                 public ShowsBackButton {
  Q_OBJECT

 public:
  // `done(anyFailed, allFailed)` of a pricing run.
  using PricingBlock = std::function<void(bool anyFailed, bool allFailed)>;

  UpdatableSdCardMapPurchaseViewController(DodozeUpdatableSdCard card, SdCardMap map, BannerBar& notificationCenter,
                                           NavigationController& navController, ServiceClient& client,
                                           QWidget* parent = nullptr);
  ~UpdatableSdCardMapPurchaseViewController() override;

  bool showBackButton() const override { return true; }
  bool mayLeavePage() override { return true; }

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Actions.
  void installButtonClick();
  void termsButtonPressed();
  void signInSignOutButtonClick();
  // The discount-code field's requests: `done(success)` when pricing with it has ended.
  void codeAdded(const QString& code, std::function<void(bool success)> done);
  void discountCodeRemoved(std::function<void(bool success)> done);
  // The same for the discount-code field: its codes are discount codes.
  void codeAdded(const QString& code, AddedBlock block) override {
    codeAdded(code, [block](bool success) { block(success, kDiscountCodeKindDiscount); });
  }
  void discountCodeRemovedWithBlock(RemovedBlock block) override { discountCodeRemoved(std::move(block)); }

  // The service's answer to the card's update check.
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;

  const std::optional<SdCardMap>& mapToInstall() const { return mMapToInstall; }
  const QList<std::shared_ptr<StoreProduct>>& wlcProducts() const { return mWlcProducts; }
  const std::optional<QString>& discountCode() const { return mDiscountCode; }
  bool isLoading() const { return mIsLoading; }
  bool isPurchased() const { return mIsPurchased; }
  bool isAlreadyPurchased() const;
  QPushButton* installButton() const { return mInstallButton; }
  QPushButton* signInButton() const { return mSignInButton; }
  QLabel* updateDescription() const { return mUpdateDescription; }
  QWidget* discountCodeView() const { return mDiscountCodeView; }
  QWidget* termsView() const { return mTermsView; }

 private:
  void getUnassociatedPurchases();
  void finishedLoading();
  void promptWlcCountrySelector();
  void updatePrices(const std::optional<QString>& code, PricingBlock block);
  void updatePage();
  void showContentWhenReady();
  void refreshInstallButton();
  void promptEulas();
  CustomerAccountInfo customerInfo(bool withCountry) const;

  DodozeUpdatableSdCard mSdCard;
  SdCardMap mMap;
  BannerBar& mNotificationCenter;
  NavigationController& mNavController;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  std::optional<SdCardMap> mMapToInstall;
  std::optional<WlcCountry> mCountry;
  std::optional<QString> mDiscountCode;
  QList<StoreProduct> mInactiveProducts;
  QList<WlcCountry> mCountries;
  QList<std::shared_ptr<StoreProduct>> mWlcProducts;
  std::shared_ptr<ServerRequest> mRequest;
  bool mIsPurchased = false;
  bool mIsSignedIn = true;
  bool mDoneUpdatingPrices = false;
  bool mIsLoading = true;
  bool mIsFetchingUpdates = false;
  bool mHasCalledFinish = false;
  bool mPricingRunning = false;

  QStackedWidget* mContainerView = nullptr;
  QWidget* mLoadingView = nullptr;
  QWidget* mContentView = nullptr;
  QLabel* mUpdateDescription = nullptr;
  QPushButton* mInstallButton = nullptr;
  QPushButton* mSignInButton = nullptr;
  QWidget* mDiscountCodeView = nullptr;
  QWidget* mTermsView = nullptr;
  QWidget* mHorizontalLine = nullptr;
};
