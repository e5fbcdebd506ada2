#pragma once
// The page on which the holder of a marine account sees what the marine service offers it: the
// updates of the account's charts (free ones first, then by name ignoring case) with the prices
// of the paid ones in the account's store country, and the account's live chart subscriptions.
// The user changes the store country (stored with the account), applies a discount code, reads
// the conditions of use, and goes on from a row to buying or downloading. The account's status
// shows as a banner: access limited (over a registration limit) or no registered devices.
//
// The service's answers count only for the page's own customer (charts and subscriptions
// alike).

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/WLC/MarineWlcRows.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/Shared/Query/CustomerAccountStatus.h"
#include "core/services/marine/MarineMessages.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class FunctionListener;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ServiceClient;

namespace marine_wlc {
// Charts with an offered update that names a download part number: free before paid, then by
// product name ignoring case in the user's locale (stable otherwise).
QList<Chart> offeredCharts(const QList<Chart>& charts);
// "UpdateAvailable" for one, "UpdatesAvailable" for any other count, filled with the count.
QString countText(qsizetype count);
}  // namespace marine_wlc

class MarineWlcOptionsViewController : public QWidget,
                                       public PageStackViewController,
                                       public DiscountCodeWidgetProtocol,
                                       public MarineWlcProductViewControllerDelegate,
                                       public ShowsBackButton {
  Q_OBJECT

 public:
  MarineWlcOptionsViewController(BannerBar* notificationVC, NavigationController* navController, ServiceClient& client,
                                 std::shared_ptr<const Account> account, WlcCountry country, QWidget* parent = nullptr);
  ~MarineWlcOptionsViewController() override;

  bool showBackButton() const override { return true; }
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void termsButtonPressed();
  void localeButtonPressed();
  void codeAdded(const QString& code, AddedBlock block) override;
  void discountCodeRemovedWithBlock(RemovedBlock block) override;
  void updateProductPricesWithSelectedProduct(const std::optional<StoreProduct>& product) override;

  // The service's answers.
  void chartsArrived(const std::optional<ChartsForCustomerResponse>& response, const QString& customerGuid);
  void subscriptionsArrived(const std::optional<GetChartSubscriptionsResponse>& response, const QString& customerGuid);

  // State, for the tests.
  const std::shared_ptr<const Account>& account() const { return mAccount; }
  const QList<Chart>& charts() const { return mCharts; }
  const QList<QWidget*>& productViewControllers() const { return mRows; }
  const std::optional<QString>& discountCode() const { return mDiscountCode; }
  bool updatingData() const { return mUpdatingData; }
  bool updatingPrices() const { return mUpdatingPrices; }
  bool hasFreeUpdates() const { return mHasFreeUpdates; }
  bool hasOnlyFreeUpdates() const { return mHasOnlyFreeUpdates; }
  QLabel* updateCountLabel() const { return mUpdateCountLabel; }
  QPushButton* localeButton() const { return mLocaleButton; }
  QWidget* termsView() const { return mTermsView; }
  DiscountCodeWidget* discountCodeWidget() const { return mDiscountCodeWidget; }
  const PageNotificationPtr& pageNotification() const { return mPageNotification; }

 private:
  void showCountrySelector();
  void updateLocale(const WlcCountry& country);
  void updatePage();
  void updatePrices(const std::optional<QString>& code, std::function<void(bool someFailed, bool allFailed)> block);
  void updateTableButtonsEnabledStates(bool enabled);
  void dismissPageBanner();
  bool isExpired(const ChartSubscription& subscription) const;

  BannerBar* mNotificationVC = nullptr;
  NavigationController* mNavController = nullptr;
  ServiceClient& mClient;
  std::shared_ptr<const Account> mAccount;
  WlcCountry mCountry;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  QList<Chart> mCharts;
  std::optional<QList<ChartSubscription>> mSubscriptions;
  bool mHasCharts = false;
  QList<std::shared_ptr<StoreProduct>> mWlcProducts;
  std::optional<CustomerAccountStatus> mAccountStatus;
  std::optional<QString> mDiscountCode;
  PageNotificationPtr mPageNotification;
  QList<QWidget*> mRows;
  qint64 mNonExpiredSubscriptionsCount = 0;
  bool mUpdatingData = false;
  bool mUpdatingPrices = false;
  bool mGetChartsCompleted = false;
  bool mGetSubscriptionsCompleted = false;
  bool mHasFreeUpdates = false;
  bool mHasOnlyFreeUpdates = false;

  QLabel* mUpdateCountLabel = nullptr;
  QPushButton* mLocaleButton = nullptr;
  QProgressBar* mSpinner = nullptr;
  QWidget* mProductsView = nullptr;
  QVBoxLayout* mTable = nullptr;
  QWidget* mTermsView = nullptr;
  DiscountCodeWidget* mDiscountCodeWidget = nullptr;
};
