#pragma once
// The automotive OEM updates pod: for a device whose maps come in regional sections, it asks the
// service which map updates and reinstalls exist, shows the newest with its estimated install
// time, and offers install, check again, the map options of the reinstall and the details of all
// offers. A check shows its checking state only when the answer is slower than 0.1 seconds, and
// then keeps it at least 2.0 seconds. A check without an answer shows the refresh view and an
// error banner.

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/Updates/BrindleAnswer.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCBrindleCallbacks.h"

#include <QDateTime>
#include <QPointer>
#include <memory>

class DelayedDispatch;
class IPCClientListener;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

class BrindleUpdatesPodViewController : public DashboardPodController, public ipc::BrindleCallbacks {
  Q_OBJECT
  Q_PROPERTY(bool showCheckingForUpdatesUI READ showCheckingForUpdatesUI NOTIFY showCheckingForUpdatesUIChanged)

 public:
  enum class Content { Update, Refresh };

  BrindleUpdatesPodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                  NavigationController& navigationController, BannerBar& notificationCenter,
                                  ActiveItem& activeItem);
  ~BrindleUpdatesPodViewController() override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Starts one check (refused while one runs); the checking state shows after `delay` seconds.
  void startBrindleUpdateCheckWithCache(bool cache, double delay);
  // A new check without cache; from the failure view's refresh button at once, else after 0.1 s.
  void checkForUpdates(bool fromRefreshButton);
  void getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response, quint32 unitId);
  void getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response, quint32 unitId,
                                 const std::optional<Error>&) override {
    getBrindleUpdatesComplete(response, unitId);
  }
  void updateBrindlePodState();
  void installButtonPressed();
  // The licence agreement and the update intro, once the device is connected.
  void agreeAndInstall();
  void optionsPressed();
  void viewDetailsClicked();
  void timerTick();

  bool showCheckingForUpdatesUI() const { return mShowChecking; }
  bool hasUpdates() const { return mHasUpdates; }
  Content content() const { return mContent; }
  QString podTitle() const;
  QString lastCheckedText() const;
  QLabel* part(const char* objectName) const;
  bool availableShown() const { return mAvailableShown; }
  bool reinstallShown() const { return mReinstallShown; }
  bool optionsShown() const;
  PageNotificationPtr updateCheckErrorNotification() const { return mUpdateCheckErrorNotification; }
  const DelayedDispatch& delayedDispatch() const { return *mDelayedDispatch; }
  // The group the details page gets: each update and reinstall once per key, a reinstall winning.
  UpdateGroup detailsUpdateGroup() const;

 signals:
  void showCheckingForUpdatesUIChanged();

 private:
  void setShowChecking(bool show);
  void setContent(Content content);
  void handleAnswer(const std::optional<BrindleUpdatesAnswer>& answer);
  void scheduleLastCheckTimer();
  void dismissErrorBanner();
  // The page behind the door, pushed onto the navigation.
  template <typename Door>
  void pushPage(const typename Door::Args& arguments);

  ServiceClient& mClient;
  ListenerRegistration mListening;
  NavigationController& mNavigationController;
  BannerBar& mNotificationCenter;
  DelayedDispatch* mDelayedDispatch = nullptr;
  QTimer* mLastCheckTimer = nullptr;
  bool mHasUpdates = false;
  bool mShowChecking = false;
  bool mAvailableShown = false;
  bool mReinstallShown = false;
  Content mContent = Content::Update;
  QList<BrindleMapOffer> mUpdates;
  QList<BrindleMapOffer> mReinstalls;
  QList<BrindlePurchasableUpdate> mPurchasableUpdates;
  QDateTime mMapExpirationDate;
  QDateTime mLastCheckDate;
  PageNotificationPtr mUpdateCheckErrorNotification;
  double mUpdateCheckStartTime = 0;
  int mCheckGeneration = 0;

  QLabel* mPodTitle = nullptr;
  QLabel* mLastCheckedLabel = nullptr;
  QStackedWidget* mContentView = nullptr;
  QWidget* mUpdateView = nullptr;
  QWidget* mRefreshView = nullptr;
  QWidget* mAvailableStackView = nullptr;
  QWidget* mReinstallStackView = nullptr;
  QLabel* mUpdateMapText = nullptr;
  QLabel* mEstimatedInstallTimeText = nullptr;
  QLabel* mUpToDateMapsLabel = nullptr;
  QLabel* mReinstallMapText = nullptr;
  QLabel* mRefreshOnFailureText = nullptr;
  QLabel* mRefreshOnFailureSpinner = nullptr;
  QPushButton* mInstallButton = nullptr;
  QPushButton* mRefreshOnFailureButton = nullptr;
  QPushButton* mOptionsButton = nullptr;
  QPushButton* mViewDetailsButton = nullptr;
};

// Seconds to download and install `bytes` at the given rates (bytes per second; a rate of zero
// or less adds nothing).
double estimatedInstallSeconds(quint64 bytes, double downloadRate, double installRate);
// "N hours M minutes" style text of a duration in the long form.
QString installTimeText(double seconds);
