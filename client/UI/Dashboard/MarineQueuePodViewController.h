#pragma once
// The queue pod of a marine account's dashboard: whether chart updates or chart subscriptions
// are waiting for the account, shown as the pod's title and, where the account status calls for
// it, a banner. Each appearance asks the service's marine service for the account's charts (a
// cached answer allowed) and subscriptions; a check outlasting 0.1 s shows the checking state for
// at least 2 s. From the pod the user opens the chart purchase options (through the checkout
// country, unless the account has one), the bulk marine software update (after the web query of
// the marine products' software; its failure still opens the page) and the flow that adds a
// chart card or registers a device ("NavigateToAttachDeviceNotification").
//
// Only answers for the pod's own account (customer GUID) count, for charts and subscriptions
// alike. Customer GUIDs and sign-in data are never logged.

#include "client/IPC/ChartAnswerCallbacks.h"
#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/Shared/Query/CustomerAccountStatus.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartRecords.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class DelayedDispatch;
class IPCClientListener;
class NavigationController;
class OAuthUtil;
class QLabel;
class QPushButton;
class QStackedWidget;
class RefreshSpinner;
class ServiceClient;

inline constexpr quint32 kMarineRegistrationStatusNewlyRegistered = 3;

class MarineQueuePodViewController : public DashboardPodController, public ChartAnswerCallbacks {
  Q_OBJECT
  Q_PROPERTY(bool chartsContainUpdates READ chartsContainUpdates NOTIFY chartsContainUpdatesChanged)
  Q_PROPERTY(bool showCheckingForUpdatesUI READ showCheckingForUpdatesUI NOTIFY showCheckingForUpdatesUIChanged)

 public:
  // Runs the marine software web query; `done` gets the answer or none with the error (main thread).
  using SoftwareQuery = std::function<void(
      std::function<void(const std::optional<DeviceSoftwareUpdateResponse>&, const std::optional<Error>&)> done)>;

  MarineQueuePodViewController(DashboardViewController* dashboard, ServiceClient& client, BannerBar* notificationVC,
                               NavigationController& navController, quint32 marineDeviceRegistrationStatus,
                               ActiveItem& activeItem, OAuthUtil* oauth = nullptr, QWidget* parent = nullptr);
  ~MarineQueuePodViewController() override;

  void setSoftwareQuery(SoftwareQuery query) { mSoftwareQuery = std::move(query); }

  bool chartsContainUpdates() const { return mChartsContainUpdates; }
  bool showCheckingForUpdatesUI() const { return mShowCheckingForUpdatesUI; }
  bool shouldDisplayAddAChartModal() const { return mShouldDisplayAddAChartModal; }
  QString podTitleText() const;
  QString lastCheckedText() const;
  PageNotificationPtr notification() const { return mNotification; }
  const std::optional<QDateTime>& lastCheckDate() const { return mLastCheckDate; }
  bool refreshViewShown() const;
  QPushButton* mainButton() const { return mMainButton; }
  QPushButton* swUpdateButton() const { return mSwUpdateButton; }
  QPushButton* refreshOnFailureButton() const { return mRefreshOnFailureButton; }

  // Actions.
  void mainButtonPressed();
  void swUpdateButtonPressed();
  void checkForUpdates(QObject* sender);

  void startChartUpdateCheckWithCache(bool cache, double delay);
  void startChartSubscriptionCheck();
  void updateMarinePodState();
  void showAddChartModal();
  void showNoChartsNotification();
  void navigateToAddFlow();

  // The marine service's answers.
  void getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                         const QString& customerGuid) override;
  void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& response,
                                     const QString& customerGuid) override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 signals:
  void chartsContainUpdatesChanged(bool value);
  void showCheckingForUpdatesUIChanged(bool value);

 private:
  void handleChartsAnswer(const std::optional<ChartsForCustomerResponse>& response);
  void timerTick();
  void setChartsContainUpdates(bool value);
  void setShowCheckingForUpdatesUI(bool value);
  void showLastChecked(const QString& when);
  void post(PageNotificationPtr banner);
  QString customerGuid() const;

  ServiceClient& mClient;
  ListenerRegistration mListening;
  BannerBar* mNotificationVC;
  NavigationController& mNavController;
  OAuthUtil& mOAuth;
  DelayedDispatch* mDelayedDispatch = nullptr;
  QTimer mLastCheckTimer;
  std::optional<QDateTime> mLastCheckDate;
  PageNotificationPtr mNotification;
  std::optional<CustomerAccountStatus> mAccountStatus;
  QList<Chart> mCharts;
  QList<ChartSubscription> mSubscriptions;
  bool mChartsContainUpdates = false;
  double mUpdateCheckStartTime = 0.0;
  bool mShowCheckingForUpdatesUI = false;
  bool mShouldDisplayAddAChartModal = false;
  SoftwareQuery mSoftwareQuery;

  QPushButton* mMainButton = nullptr;
  QPushButton* mSwUpdateButton = nullptr;
  QLabel* mPodTitle = nullptr;
  QLabel* mLastCheckedLabel = nullptr;
  QStackedWidget* mContent = nullptr;
  QWidget* mMarineView = nullptr;
  QWidget* mRefreshView = nullptr;
  QLabel* mRefreshOnFailureText = nullptr;
  RefreshSpinner* mRefreshOnFailureSpinner = nullptr;
  QPushButton* mRefreshOnFailureButton = nullptr;
};
