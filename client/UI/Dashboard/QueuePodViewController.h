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
// are stacked widgets picked by name. The texts and flags the controls show are properties with
// change signals; the controls are bound to them.
//
// Its sources: QueuePodViewController.cpp (page life, update checks, the arrived update group,
// battery), QueuePodViews.cpp (the views of each tab), QueuePodProperties.cpp (the bound texts
// and flags), QueuePodInstallFlows.cpp (the install, map and details actions) and
// QueuePodSyncProgress.cpp (the sync and downloading tabs' progress, consent, content).

#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Notifications/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/SimpleProgressAggregator.h"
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

inline constexpr double kMaxEstimatedMapTime = 10800.0;
inline constexpr double kMaxEstimatedAntSoftwareTime = 1800.0;
inline constexpr double kMaxEstimatedNonAntSoftwareTime = 600.0;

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

class QueuePodViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString lastKinexaSyncDate READ lastKinexaSyncDate NOTIFY lastKinexaSyncDateChanged)
  Q_PROPERTY(QString lastUpdateCheckLabel READ lastUpdateCheckLabel WRITE setLastUpdateCheckLabel NOTIFY
                 lastUpdateCheckLabelChanged)
  Q_PROPERTY(QString updatesAvailableTitle READ updatesAvailableTitle WRITE setUpdatesAvailableTitle NOTIFY
                 updatesAvailableTitleChanged)
  Q_PROPERTY(
      QString installButtonText READ installButtonText WRITE setInstallButtonText NOTIFY installButtonTextChanged)
  Q_PROPERTY(QString manageMapsButtonText READ manageMapsButtonText WRITE setManageMapsButtonText NOTIFY
                 manageMapsButtonTextChanged)
  Q_PROPERTY(QString mapOptionsButtonText READ mapOptionsButtonText WRITE setMapOptionsButtonText NOTIFY
                 mapOptionsButtonTextChanged)
  Q_PROPERTY(
      QString detailsButtonText READ detailsButtonText WRITE setDetailsButtonText NOTIFY detailsButtonTextChanged)
  Q_PROPERTY(QString mapDetailsButtonText READ mapDetailsButtonText WRITE setMapDetailsButtonText NOTIFY
                 mapDetailsButtonTextChanged)
  Q_PROPERTY(QString mapVersionLabelText READ mapVersionLabelText WRITE setMapVersionLabelText NOTIFY
                 mapVersionLabelTextChanged)
  Q_PROPERTY(QString installTimeText READ installTimeText WRITE setInstallTimeText NOTIFY installTimeTextChanged)
  Q_PROPERTY(
      QString availableMapsText READ availableMapsText WRITE setAvailableMapsText NOTIFY availableMapsTextChanged)
  Q_PROPERTY(QString dlcToolTipText READ dlcToolTipText WRITE setDlcToolTipText NOTIFY dlcToolTipTextChanged)
  Q_PROPERTY(QString refreshOnFailureText READ refreshOnFailureText WRITE setRefreshOnFailureText NOTIFY
                 refreshOnFailureTextChanged)
  Q_PROPERTY(bool installTimeHidden READ installTimeHidden WRITE setInstallTimeHidden NOTIFY installTimeHiddenChanged)
  Q_PROPERTY(bool syncButtonHidden READ syncButtonHidden WRITE setSyncButtonHidden NOTIFY syncButtonHiddenChanged)
  Q_PROPERTY(bool manageMapsButtonHidden READ manageMapsButtonHidden WRITE setManageMapsButtonHidden NOTIFY
                 manageMapsButtonHiddenChanged)
  Q_PROPERTY(
      bool batteryStatusHidden READ batteryStatusHidden WRITE setBatteryStatusHidden NOTIFY batteryStatusHiddenChanged)
  Q_PROPERTY(bool worldWideChangeRegionHidden READ worldWideChangeRegionHidden WRITE setWorldWideChangeRegionHidden
                 NOTIFY worldWideChangeRegionHiddenChanged)
  Q_PROPERTY(bool mapDetailsHidden READ mapDetailsHidden WRITE setMapDetailsHidden NOTIFY mapDetailsHiddenChanged)
  Q_PROPERTY(
      bool versionLableHidden READ versionLableHidden WRITE setVersionLableHidden NOTIFY versionLableHiddenChanged)
  Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates WRITE setIsCheckingForUpdates NOTIFY
                 isCheckingForUpdatesChanged)
  Q_PROPERTY(bool areSyncsRunning READ areSyncsRunning WRITE setAreSyncsRunning NOTIFY areSyncsRunningChanged)
  Q_PROPERTY(bool downloadRunning READ downloadRunning WRITE setDownloadRunning NOTIFY downloadRunningChanged)
  Q_PROPERTY(
      bool consentStateGranted READ consentStateGranted WRITE setConsentStateGranted NOTIFY consentStateGrantedChanged)
  Q_PROPERTY(bool deviceHasKinexaAccount READ deviceHasKinexaAccount WRITE setDeviceHasKinexaAccount NOTIFY
                 deviceHasKinexaAccountChanged)
  Q_PROPERTY(bool updateIsGolfSoftwareOnly READ updateIsGolfSoftwareOnly WRITE setUpdateIsGolfSoftwareOnly NOTIFY
                 updateIsGolfSoftwareOnlyChanged)
  Q_PROPERTY(bool connecting READ connecting WRITE setConnecting NOTIFY connectingChanged)
  Q_PROPERTY(bool connectAnimating READ connectAnimating WRITE setConnectAnimating NOTIFY connectAnimatingChanged)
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
  using DLCInstallCompletionBlock = std::function<bool(const Error& error)>;
  void setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) { mDLCInstallCompletionBlock = std::move(block); }
  double updateCheckStartTime() const { return mUpdateCheckStartTime; }
  SimpleProgressAggregator* progressAggregator() const { return mProgressAggregator.get(); }
  SimpleProgressAggregator* dlcProgressAggregator() const { return mDlcProgressAggregator.get(); }

  // Page life: listening and following the check state while shown.
  void viewWillAppear();
  void viewWillDisappear();
  bool isListening() const { return mListening; }

  // ---- Update checks
  void checkForUpdates();
  // The refresh buttons; the failure view's button also starts its spinner.
  void checkForUpdatesButtonAction(QObject* sender);

  // ---- Service callbacks (while shown)
  void updateCheckStartedForDevice(quint32 unitID);
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error);
  void deviceUpdated(const ClientDevice& device, qint32 reason);
  void updatesAvailable(const UpdateGroup& group);
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response);
  void syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID);
  void syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID);
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID);
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID);
  void deviceDisconnected(const ClientDevice& device);
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error);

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
  const QString& lastUpdateCheckLabel() const { return m_lastUpdateCheckLabel; }
  const QString& updatesAvailableTitle() const { return m_updatesAvailableTitle; }
  const QString& installButtonText() const { return m_installButtonText; }
  const QString& manageMapsButtonText() const { return m_manageMapsButtonText; }
  const QString& mapOptionsButtonText() const { return m_mapOptionsButtonText; }
  const QString& detailsButtonText() const { return m_detailsButtonText; }
  const QString& mapDetailsButtonText() const { return m_mapDetailsButtonText; }
  const QString& mapVersionLabelText() const { return m_mapVersionLabelText; }
  const QString& installTimeText() const { return m_installTimeText; }
  const QString& availableMapsText() const { return m_availableMapsText; }
  const QString& dlcToolTipText() const { return m_dlcToolTipText; }
  const QString& refreshOnFailureText() const { return m_refreshOnFailureText; }
  bool installTimeHidden() const { return m_installTimeHidden; }
  bool syncButtonHidden() const { return m_syncButtonHidden; }
  bool manageMapsButtonHidden() const { return m_manageMapsButtonHidden; }
  bool batteryStatusHidden() const { return m_batteryStatusHidden; }
  bool worldWideChangeRegionHidden() const { return m_worldWideChangeRegionHidden; }
  bool mapDetailsHidden() const { return m_mapDetailsHidden; }
  bool versionLableHidden() const { return m_versionLableHidden; }
  bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
  bool areSyncsRunning() const { return m_areSyncsRunning; }
  bool downloadRunning() const { return m_downloadRunning; }
  bool consentStateGranted() const { return m_consentStateGranted; }
  bool deviceHasKinexaAccount() const { return m_deviceHasKinexaAccount; }
  bool updateIsGolfSoftwareOnly() const { return m_updateIsGolfSoftwareOnly; }
  bool connecting() const { return m_connecting; }
  bool connectAnimating() const { return m_connectAnimating; }
  void setLastUpdateCheckLabel(const QString& value);
  void setUpdatesAvailableTitle(const QString& value);
  void setInstallButtonText(const QString& value);
  void setManageMapsButtonText(const QString& value);
  void setMapOptionsButtonText(const QString& value);
  void setDetailsButtonText(const QString& value);
  void setMapDetailsButtonText(const QString& value);
  void setMapVersionLabelText(const QString& value);
  void setInstallTimeText(const QString& value);
  void setAvailableMapsText(const QString& value);
  void setDlcToolTipText(const QString& value);
  void setRefreshOnFailureText(const QString& value);
  void setInstallTimeHidden(bool value);
  void setSyncButtonHidden(bool value);
  void setManageMapsButtonHidden(bool value);
  void setBatteryStatusHidden(bool value);
  void setWorldWideChangeRegionHidden(bool value);
  void setMapDetailsHidden(bool value);
  void setVersionLableHidden(bool value);
  void setIsCheckingForUpdates(bool value);
  void setAreSyncsRunning(bool value);
  void setDownloadRunning(bool value);
  void setConsentStateGranted(bool value);
  void setDeviceHasKinexaAccount(bool value);
  void setUpdateIsGolfSoftwareOnly(bool value);
  void setConnecting(bool value);
  void setConnectAnimating(bool value);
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
  void lastUpdateCheckLabelChanged(const QString& value);
  void updatesAvailableTitleChanged(const QString& value);
  void installButtonTextChanged(const QString& value);
  void manageMapsButtonTextChanged(const QString& value);
  void mapOptionsButtonTextChanged(const QString& value);
  void detailsButtonTextChanged(const QString& value);
  void mapDetailsButtonTextChanged(const QString& value);
  void mapVersionLabelTextChanged(const QString& value);
  void installTimeTextChanged(const QString& value);
  void availableMapsTextChanged(const QString& value);
  void dlcToolTipTextChanged(const QString& value);
  void refreshOnFailureTextChanged(const QString& value);
  void installTimeHiddenChanged(bool value);
  void syncButtonHiddenChanged(bool value);
  void manageMapsButtonHiddenChanged(bool value);
  void batteryStatusHiddenChanged(bool value);
  void worldWideChangeRegionHiddenChanged(bool value);
  void mapDetailsHiddenChanged(bool value);
  void versionLableHiddenChanged(bool value);
  void isCheckingForUpdatesChanged(bool value);
  void areSyncsRunningChanged(bool value);
  void downloadRunningChanged(bool value);
  void consentStateGrantedChanged(bool value);
  void deviceHasKinexaAccountChanged(bool value);
  void updateIsGolfSoftwareOnlyChanged(bool value);
  void connectingChanged(bool value);
  void connectAnimatingChanged(bool value);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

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
  void showSoftwareVersion(const UpdateGroup& group);
  // The software version and world-wide options of a group, then finishGroup().
  void finishUpdatesAvailable(const UpdateGroup& group);
  void finishGroup();
  // Sync and content progress.
  void updateSyncProgress(const DeviceOpProgress& progress);
  void updateDownloadProgress(const DeviceOpProgress& progress);
  void onDLCError(const DeviceOpProgress& failure);
  void onDLCSuccess();
  void postCurrentBanner(const char* key, int displayType);
  void dismissCurrentBanner();
  bool confirmDeviceConnected();
  void showSyncTab(const char* labelKey);
  IPCServiceProtocol* service() const;
  QLabel* boundLabel(QWidget* parent, void (QueuePodViewController::*signal)(const QString&), const QString& text);
  QPushButton* boundButton(QWidget* parent, void (QueuePodViewController::*signal)(const QString&), const QString& text,
                           void (QueuePodViewController::*action)());
  // The widget is hidden while the flag is set, from now on.
  void bindHidden(QWidget* widget, bool (QueuePodViewController::*flag)() const,
                  void (QueuePodViewController::*signal)(bool));

  ServiceClient& mClient;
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
  std::shared_ptr<IPCClientListener> mListener;
  bool mListening = false;
  QList<QMetaObject::Connection> mHelperConnections;

  std::optional<UpdateGroup> mUpdates;
  double mUpdateCheckStartTime = 0.0;
  int mTitleHeight = 0;
  int mTitleHeightVisibleConstraint = 0;
  int mWorldWideOptionsTop = 0;
  int mWorldWideOptionsHeight = 0;
  QString mBatteryIconName;
  std::unique_ptr<SimpleProgressAggregator> mProgressAggregator;
  std::unique_ptr<SimpleProgressAggregator> mDlcProgressAggregator;
  std::unique_ptr<DeviceConsentCheck> mConsentCheck;
  PageNotificationPtr mCurrentBanner;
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

  QString m_lastUpdateCheckLabel;
  QString m_updatesAvailableTitle;
  QString m_installButtonText;
  QString m_manageMapsButtonText;
  QString m_mapOptionsButtonText;
  QString m_detailsButtonText;
  QString m_mapDetailsButtonText;
  QString m_mapVersionLabelText;
  QString m_installTimeText;
  QString m_availableMapsText;
  QString m_dlcToolTipText;
  QString m_refreshOnFailureText;
  bool m_installTimeHidden = true;
  bool m_syncButtonHidden = true;
  bool m_manageMapsButtonHidden = true;
  bool m_batteryStatusHidden = true;
  bool m_worldWideChangeRegionHidden = true;
  bool m_mapDetailsHidden = false;
  bool m_versionLableHidden = false;
  bool m_isCheckingForUpdates = false;
  bool m_areSyncsRunning = false;
  bool m_downloadRunning = false;
  bool m_consentStateGranted = false;
  bool m_deviceHasKinexaAccount = false;
  bool m_updateIsGolfSoftwareOnly = false;
  bool m_connecting = false;
  bool m_connectAnimating = false;
};
