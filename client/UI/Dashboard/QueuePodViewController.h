#pragma once
// The queue pod: the first pod of a device's dashboard. For the dashboard's device, or for an
// updatable map SD card shown there, it tells whether an update check is running, when the last
// check and the last fitness-service sync happened, which updates are waiting and whether the
// battery is low; from it the user starts update checks (and, through the install, sync and
// content actions, installs and syncs).
//
// The pod is a self-contained widget: the dashboard gives it the device it shows, the service
// client and its collaborators, places it in its pod slot and connects updateTableCellsRequested()
// to its re-measuring. It listens to the service, and follows the dashboard's UpdateCheckHelper,
// only while it is shown.
//
// Tabs ("UpdatesAvailable", "Sync", "Downloading") and the six content views of the first tab
// are stacked widgets picked by name. The texts and flags the controls show are the pod's state
// (QueuePodState, state()), properties with change signals; the controls are bound to them.
//
// Its sources: QueuePodViewController.cpp (page life, update checks, the arrived update group,
// battery), QueuePodViews.cpp (the views of each tab), QueuePodState.cpp (the bound texts and
// flags), QueuePodInstallFlows.cpp (the install, map and details actions) and
// QueuePodSyncProgress.cpp (the sync and downloading tabs' progress, consent, content).

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/QueuePodState.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "core/IPC/IPCConsentCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/IPC/IPCSyncCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/consent/ConsentRecords.h"
#include "core/updates/UpdateGroup.h"
#include "platform/NotificationCenter.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class DLCOperationInfo;
class DeviceConsentCheck;
class DLCOperationTracker;
class IPCClientListener;
class IPCServiceProtocol;
class NavigationController;
class OperationQueueProxy;
class OAuthUtil;
class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RefreshSpinner;
class ServiceClient;

inline constexpr char kQueuePodTabUpdates[] = "UpdatesAvailable";
inline constexpr char kQueuePodTabSync[] = "Sync";
inline constexpr char kQueuePodTabDownloading[] = "Downloading";

// The banner type of the pod's banners.
inline constexpr int kQueuePodBannerType = 3;

struct QueuePodInputs {
  ServiceClient* ipcClient = nullptr;  // none: the shared client
  ClientDevicePtr device;              // the device shown
  QString updatableSdCardId;           // set: the pod stands for this map SD card
  NavigationController* navController = nullptr;
  BannerBar* notificationCenter = nullptr;
  UpdateCheckHelper* updateCheckHelper = nullptr;  // the dashboard's; none: the pod's own
  bool forceShowNotification = false;
  DLCOperationTracker* dlcTracker = nullptr;  // none: the shared tracker
  OAuthUtil* oauthUtil = nullptr;             // none: the shared store
};

class QueuePodViewController : public QWidget,
                               public ipc::ConsentCallbacks,
                               public ipc::DeviceCallbacks,
                               public ipc::OperationCallbacks,
                               public ipc::SdCardCallbacks,
                               public ipc::SyncCallbacks,
                               public ipc::UpdateCallbacks {
  Q_OBJECT
  Q_PROPERTY(QString lastKinexaSyncDate READ lastKinexaSyncDate NOTIFY lastKinexaSyncDateChanged)
 public:
  static constexpr int kPodType = 0;

  explicit QueuePodViewController(const QueuePodInputs& inputs, QWidget* parent = nullptr);
  ~QueuePodViewController() override;

  ClientDevicePtr device() const { return mDevice; }
  void setDevice(ClientDevicePtr device);
  const QString& updatableSdCardId() const { return mUpdatableSdCardId; }
  quint32 unitID() const { return mDevice ? mDevice->unitID() : 0; }
  int type() const { return kPodType; }
  // The group on display; none while a check runs and after a failed check.
  const std::optional<UpdateGroup>& updates() const { return mUpdates; }
  UpdateCheckHelper& updateCheckHelper() const { return *mUpdateCheckHelper; }
  const std::shared_ptr<DLCOperationInfo>& dlcOperationInfo() const { return mDlcOperationInfo; }
  void setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) { mDLCInstallCompletionBlock = std::move(block); }
  double updateCheckStartTime() const { return mUpdateCheckStartTime; }
  SimpleProgressAggregator* progressAggregator() const { return mProgressAggregator.get(); }
  SimpleProgressAggregator* dlcProgressAggregator() const { return mDlcProgressAggregator.get(); }

  // Page life: listening and following the check state while shown.
  void viewWillAppear();
  void viewWillDisappear();
  bool isListening() const { return mListening.isListening(); }

  // ---- Update checks
  void checkForUpdates();
  // The refresh buttons; the failure view's button also starts its spinner.
  void checkForUpdatesButtonAction(QObject* sender);

  // ---- Service callbacks (while shown)
  void updateCheckStartedForDevice(quint32 unitID) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;
  void deviceUpdated(const ClientDevice& device, qint32 reason) override;
  void updatesAvailable(const UpdateGroup& reported) override;
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;
  void syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) override;
  void syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID) override;
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override;
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error) override;

  // ---- Consent: each answer is a future continued on the pod (true: granted).
  QFuture<bool> checkForRequiredConsents();
  QFuture<bool> checkForOtherConsents();
  DeviceConsentCheck& consentCheck() const { return *mConsentCheck; }
  // The banner the pod posted last (sync and content results).
  PageNotificationPtr currentBanner() const { return mCurrentBanner; }
  // Back from the sync or content tab: the updates tab with the service's current group.
  void returnToUpdatesTab();

  // The map update or reinstall with the largest root content; none when all are empty.
  QVariant findWorldWideMap() const;

  // ---- Battery
  void updateBatteryStatus(bool mayAlert);
  void displayLowBatteryAlert();
  void launchLowBatteryUrl();
  void syncHelp(QWidget* sender);

  QString lastKinexaSyncDate() const;
  // The texts and flags the controls show.
  QueuePodState& state() { return mState; }
  const QueuePodState& state() const { return mState; }
  // ---- What the views show (for the dashboard and tests)
  QString selectedTabIdentifier() const;
  void selectTab(const QString& identifier);
  QString currentContentViewName() const;
  QWidget* contentView(const QString& name) const { return mContentViews.value(name); }
  void showContentView(const QString& name);
  int titleHeight() const { return mTitleHeight; }
  int titleHeightVisibleConstraint() const { return mTitleHeightVisibleConstraint; }
  QLabel* upToDateLabel() const { return mUpToDateLabel; }
  QLabel* softwareVersionLabel() const { return mSoftwareVersionLabel; }
  QLabel* softwareVersionValueLabel() const { return mSoftwareVersionValueLabel; }
  RefreshSpinner* refreshOnFailureSpinner() const { return mRefreshOnFailureSpinner; }
  QPushButton* refreshOnFailureButton() const { return mRefreshOnFailureButton; }
  QPushButton* lowBatteryButton() const { return mLowBatteryButton; }
  QWidget* lowBatteryView() const { return mLowBatteryView; }
  const QString& batteryIconName() const { return mBatteryIconName; }
  PageNotificationPtr updateCheckErrorBanner() const { return mUpdateCheckErrorBanner; }
  bool lastCheckTimerActive() const { return mLastCheckTimer.isActive(); }
  int worldWideOptionsTop() const { return mWorldWideOptionsTop; }
  int worldWideOptionsHeight() const { return mWorldWideOptionsHeight; }

 public slots:
  // The install, map and details actions (filled by the install flows), and the sync, consent and
  // content actions (QueuePodSyncProgress.cpp).
  virtual void install();
  virtual void manageMaps();
  virtual void viewDetails();
  virtual void viewMapDetails();
  virtual void viewWorldWideMapOptions();
  virtual void syncButtonAction();
  virtual void openSourceSupportURL();
  virtual void getConsentForDevice();
  virtual void configure();
  virtual void checkDLCStatus(bool mayReport);
  virtual void startManualSync();
  void selectUpdatesTab();

 signals:
  // The pod's height may have changed: the dashboard re-measures its pod rows.
  void updateTableCellsRequested();
  void lastKinexaSyncDateChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A sync the user asks for is told whatever it did: an earlier result is kept no longer, and
  // its end takes the place of any banner.
  void forgetSyncNews() {
    mNewsBanner.reset();
    mSyncAskedFor = true;
  }

 private:
  // The views, tab by tab (QueuePodViews.cpp).
  void buildViews();
  void buildTitleRow(QVBoxLayout* layout);
  void buildUpdatesTab();
  void buildTabs(QVBoxLayout* layout);
  void buildPopovers();
  void setUpTexts();
  void setTitleHeight(int height);
  void setWorldWideOptions(bool hidden);
  void setupDeviceWillAppear();
  void observeHelper(bool observe);
  void helperCheckingChanged(bool checking);
  void startLastCheckTimer(const UpdateGroup& group);
  void timerTick();
  void showUpdateCheckFailure();
  void dismissUpdateCheckErrorBanner();
  double estimatedInstallTime(const UpdateGroup& group, double* softwareTime) const;
  QString installTimeFor(double seconds) const;
  // The line of the nothing-waiting view; `upToDate`: it says the device is up to date.
  void setUpToDateText(const QString& shown, bool upToDate);
  // The up-to-date line shows unless the device's banner says its updates were just installed:
  // the same news once, in the banner that tells what happened.
  void showUpToDateLine();
  void showSoftwareVersion();
  // The software version and world-wide options of a group, then finishGroup().
  void finishUpdatesAvailable(const UpdateGroup& group);
  void finishGroup();
  // Sync and content progress.
  void updateSyncProgress(const DeviceOpProgress& progress);
  void updateDownloadProgress(const DeviceOpProgress& progress);
  void onDLCError(const DeviceOpProgress& failure);
  void onDLCSuccess();
  void postCurrentBanner(const char* key, int displayType);
  void postCurrentBannerText(const QString& shown, int displayType);
  void postCurrentBanner(PageNotificationPtr banner);
  // The result of a followed sync that ended well.
  void postSyncSummary(const QList<DeviceOpProgress>& progresses);
  // Whether the sync result that told something is still the banner shown.
  bool syncNewsShown() const;
  // That result in the words of what the device reports now (its software installed once it
  // reports it after its restart), where they changed.
  void refreshSyncNews();
  void dismissCurrentBanner();
  // The connect window unless the device is connected: `then` gets whether it is.
  void confirmDeviceConnected(std::function<void(bool connected)> then);
  // Follows the content installs of the queue on the pod's downloading tab.
  void followDLC(const std::shared_ptr<OperationQueueProxy>& proxy);
  void showSyncTab(const char* labelKey);
  IPCServiceProtocol* service() const;
  QLabel* boundLabel(QWidget* parent, void (QueuePodState::*signal)(const QString&), const QString& text);
  QPushButton* boundButton(QWidget* parent, void (QueuePodState::*signal)(const QString&), const QString& text,
                           void (QueuePodViewController::*action)());
  // The widget is hidden while the flag is set, from now on.
  void bindHidden(QWidget* widget, bool (QueuePodState::*flag)() const, void (QueuePodState::*signal)(bool));

  QueuePodState mState;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  OAuthUtil& mOAuth;
  DLCOperationTracker& mDlcTracker;
  ClientDevicePtr mDevice;
  // The active item's newer copies of the pod's device (a reconnected device, its new software).
  platform::NotificationObserver mActiveDeviceObserver;
  QString mUpdatableSdCardId;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  QPointer<UpdateCheckHelper> mUpdateCheckHelper;
  std::unique_ptr<UpdateCheckHelper> mOwnHelper;
  bool mForceShowNotification = false;
  std::shared_ptr<DLCOperationInfo> mDlcOperationInfo;
  DLCInstallCompletionBlock mDLCInstallCompletionBlock;
  QList<QMetaObject::Connection> mHelperConnections;

  std::optional<UpdateGroup> mUpdates;
  double mUpdateCheckStartTime = 0.0;
  // The update-check ends heard for the device (groups and failures), to tell a status that
  // is older than an end that came while it was asked for.
  quint64 mCheckEndsHeard = 0;
  int mTitleHeight = 0;
  int mTitleHeightVisibleConstraint = 0;
  int mWorldWideOptionsTop = 0;
  int mWorldWideOptionsHeight = 0;
  QString mBatteryIconName;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  // The ends of operations the sync's aggregator did not follow yet: an operation can end before
  // the sync's start or amendment that names it arrives.
  QHash<OperationToken, DeviceOpProgress> mUnfollowedEnds;
  // The end kept for the operation, taken out; none when none was heard.
  std::optional<DeviceOpProgress> takeUnfollowedEnd(const OperationToken& token);
  // The ends heard while the pod asks for the running syncs, while it asks: served while the call
  // waits, they are newer than its answer.
  std::optional<QList<DeviceOpProgress>> mEndsDuringCall;
  std::unique_ptr<SimpleProgressAggregator> mDlcProgressAggregator;
  std::unique_ptr<DeviceConsentCheck> mConsentCheck;
  PageNotificationPtr mCurrentBanner;
  // The last sync result that sent a file or installed software, while it is the current banner,
  // and the operations it tells of (its words follow what the device reports later).
  PageNotificationPtr mNewsBanner;
  QList<DeviceOpProgress> mNewsProgresses;
  // The user asked for a sync whose result is still to be told.
  bool mSyncAskedFor = false;
  PageNotificationPtr mUpdateCheckErrorBanner;
  QTimer mLastCheckTimer;
  std::optional<UpdateGroup> mTimerGroup;

  QStackedWidget* mTabs = nullptr;
  QHash<QString, QWidget*> mTabPages;
  QStackedWidget* mContainerView = nullptr;
  QHash<QString, QWidget*> mContentViews;
  QWidget* mTitleRow = nullptr;
  QLabel* mYourQueueLabel = nullptr;
  QLabel* mUpToDateLabel = nullptr;
  bool mSaysUpToDate = false;
  QLabel* mSoftwareVersionLabel = nullptr;
  QLabel* mSoftwareVersionValueLabel = nullptr;
  QLabel* mSyncToUpdateLabel = nullptr;
  QLabel* mSyncingLabel = nullptr;
  QLabel* mInstallingLabel = nullptr;
  QLabel* mHelpSyncText = nullptr;
  QList<QLabel*> mBatteryStatusLabels;
  QList<QLabel*> mBatteryStatusIcons;
  QPushButton* mSyncButton = nullptr;
  QPushButton* mSyncHelpButton = nullptr;
  QPushButton* mRefreshOnFailureButton = nullptr;
  QPushButton* mLowBatteryButton = nullptr;
  RefreshSpinner* mRefreshOnFailureSpinner = nullptr;
  QProgressBar* mSyncProgress = nullptr;
  QProgressBar* mDlcProgress = nullptr;
  QFrame* mPopover = nullptr;
  QWidget* mLowBatteryView = nullptr;
  QList<QWidget*> mWorldWideOptionViews;
};
