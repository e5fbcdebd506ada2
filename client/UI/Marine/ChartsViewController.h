#pragma once
// The charts page of the active marine (vessel) account: its chart subscriptions and its charts
// without subscription, asked from the service at every appearance and on refresh; a row's
// download leads into the marine update intro page, renew to the maker's subscription page, and
// the shop button to the chart shop. Account problems the service reports (over the registration
// limits, no registered device) are shown as banners and disable the downloads; a chart just
// bought is offered by a banner once it is listed, or shown as processing until then.
//
// Page factory name "ChartsViewController"; arguments: "newPartNumbers" (texts marked New and
// asked past the service's cache), "pendingProductName" and "sellableChartRegionId" (a chart
// product just bought).

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class ChartSubscriptionsItemViewController;
class ChartsItemViewController;
class FunctionListener;
class NavigationController;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class ServiceClient;

class ChartsViewController : public BackButtonPage {
  Q_OBJECT

 public:
  static constexpr double kLastCheckRefreshSeconds = 60.0;
  static constexpr double kSectionCap = 215.0;
  static constexpr double kAloneCap = 490.0;

  struct Arguments {
    QSet<QString> newPartNumbers;
    std::optional<QString> pendingProductName;
    QString sellableChartRegionId;
  };

  ChartsViewController(NavigationController& navigation, BannerBar* banners, ServiceClient& client,
                       ActiveItem& activeItem, Arguments arguments = {}, QWidget* parent = nullptr);
  ~ChartsViewController() override;

  const QList<ChartsItemViewController*>& rowViewControllers() const { return mRows; }
  const QList<ChartSubscriptionsItemViewController*>& subscriptions() const { return mSubscriptions; }
  const PageNotificationPtr& notification() const { return mNotification; }
  bool isUpdatingData() const { return mUpdatingData; }
  bool isCheckingForUpdates() const { return mCheckingForUpdates; }
  QString lastCheckText() const;
  int subscriptionContainerHeight() const;
  bool chartSectionShown() const;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void refreshButtonPressed();
  void shopButtonPressed();
  void startDownloadForChart(const Chart& chart);

 private:
  void startChartUpdateCheckWithCache(bool cache);
  void startChartSubscriptionUpdateCheck();
  void chartsArrived(const std::optional<ChartsForCustomerResponse>& response);
  void subscriptionsArrived(const QList<ChartSubscription>& later, const QList<ChartSubscription>& soon);
  void updatePage();
  void setContainerHeight(bool subscriptionsTable);
  void timerTick();
  void scheduleLabelRefresh(int milliseconds);
  void dismissOwnBanner();

  NavigationController& mNavigation;
  BannerBar* mBanners;
  ServiceClient& mClient;
  ActiveItem& mActiveItem;
  AccountPtr mAccount;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  QList<ChartsItemViewController*> mRows;
  QList<ChartSubscriptionsItemViewController*> mSubscriptions;
  QSet<QString> mPartNumbersToMarkNew;
  QSet<QString> mKnownPartNumbers;
  std::optional<QString> mPendingProductName;
  QString mSellableChartRegionId;
  PageNotificationPtr mNotification;
  QTimer* mLastCheckTimer = nullptr;
  QDateTime mLastCheckDate;
  bool mCheckingForUpdates = false;
  bool mFirstPageLoad = true;
  bool mUpdatingData = false;
  bool mChartsCompleted = false;
  bool mSubscriptionsCompleted = false;
  bool mChartSectionHidden = false;
  bool mSubscriptionSectionHidden = false;

  QLabel* mPageTitle = nullptr;
  QLabel* mLastCheckLabel = nullptr;
  QPushButton* mRefreshButton = nullptr;
  QPushButton* mShopButton = nullptr;
  QLabel* mSubscriptionTitle = nullptr;
  QScrollArea* mSubscriptionContainer = nullptr;
  QVBoxLayout* mSubscriptionTable = nullptr;
  QLabel* mNonSubscriptionTitle = nullptr;
  QScrollArea* mNonSubscriptionContainer = nullptr;
  QVBoxLayout* mNonSubscriptionTable = nullptr;
  // Why the charts' Download buttons are off, in sight under the section title.
  QLabel* mDownloadsNote = nullptr;
  QLabel* mLoadingLabel = nullptr;
};
Q_DECLARE_METATYPE(ChartsViewController::Arguments)
