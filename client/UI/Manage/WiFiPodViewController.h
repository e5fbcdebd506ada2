#pragma once
// The Wi-Fi pod: the networks one device stores, with adding (through the set-up sheet),
// editing, deleting and undoing, in the utilities tab of the device management page and as the
// body of the add-device wizard's Wi-Fi step. It reads the device's Wi-Fi settings through the
// service (a read or write is shown for at least half a second), decides between its states
// (loading, the Wi-Fi scale's search, not connected, sign-in needed, no networks, the list),
// writes the device's whole list for every change and reads it again afterwards. A saved
// network shows "Saved" for two seconds; a deleted one stays as a row that offers Undo until the
// list is rebuilt again.
//
// A device that takes fitness-service credentials with its networks first needs the fitness
// account's sign-in; after the first successful write the fitness service is told, once, that
// the device's Wi-Fi is set up. A failed read of a Wi-Fi scale over ANT keeps searching for the
// scale; other failures show the error banner. Only network names are logged.

#include "client/UI/Manage/AccessPointModel.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Manage/WifiClock.h"
#include "client/UI/Manage/WifiOperations.h"
#include "client/UI/Manage/WifiSetupWindowController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"
#include "core/operation/wifi/WifiSettings.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <memory>
#include <optional>

class ActiveItem;
class BannerBar;
class IPCClientListener;
class OAuthUtil;
class PageNotification;
class PendingItem;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class UtilitiesViewController;

class WiFiPodViewController : public UtilityPod, public SavedNetworksPod {
  Q_OBJECT

 public:
  enum class State { Loading, ScaleSearch, NotConnected, SignInNeeded, NoNetworks, List };
  // What the pod waits for after a failed read of a Wi-Fi scale over ANT, in seconds.
  static constexpr double kScaleRetryDelay = 5.0;
  static constexpr double kScaleRetryDelayWithAntDevices = 30.0;

  // In the utilities tab, with the shared collaborators.
  WiFiPodViewController(UtilitiesViewController* utilities, BannerBar* notificationCenter);
  // In the add-device wizard, with what the flow read and obtained.
  WiFiPodViewController(BannerBar* notificationCenter, const std::optional<ReadWifiSettingsResponse>& wifiResponse,
                        const std::optional<OAuthInfoWifi>& wifiOAuth);
  WiFiPodViewController(UtilitiesViewController* utilities, ServiceClient& client, OAuthUtil& oauthUtil,
                        BannerBar* notificationCenter, const std::optional<ReadWifiSettingsResponse>& wifiResponse,
                        const std::optional<OAuthInfoWifi>& wifiOAuth, bool inAddDeviceWizard, ActiveItem& activeItem,
                        PendingItem& pendingItem, WifiClock clock = WifiClock::standard(), QWidget* parent = nullptr);
  ~WiFiPodViewController() override;

  static ReadWifiSettingsResponse defaultResponse();

  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  State state() const { return mState; }
  bool inAddDeviceWizard() const { return mInAddDeviceWizard; }
  // The rows in display order; none while the list is dropped (the scale's search).
  QList<AccessPointModelPtr> accessPoints() const { return mAccessPoints.value_or(QList<AccessPointModelPtr>{}); }
  bool hasAccessPoints() const { return mAccessPoints && !mAccessPoints->isEmpty(); }
  bool hasSavedAccessPoints() const override { return mHasSavedAccessPoints; }
  void whenSavedAccessPointsChange(QObject* receiver, std::function<void()> changed) override;
  QList<AccessPointModelPtr> savedAccessPoints() const;
  const std::optional<ReadWifiSettingsResponse>& settingsResponse() const { return mSettingsResponse; }
  const std::optional<OAuthInfoWifi>& wifiOAuth() const { return mWiFiOAuth; }
  const std::optional<OperationToken>& runningOperationToken() const { return mRunningOperationToken; }
  bool hasWifiCredentials() const { return mHasWifiCredentials; }
  bool showWifiScaleLoadingState() const { return mShowWifiScaleLoadingState; }
  bool hasSentWifiStatus() const { return mHasSentWifiStatus; }
  const AccessPointModelPtr& pendingNewAccessPoint() const { return mPendingNewAccessPoint; }
  const AccessPointModelPtr& pendingDeleteAccessPoint() const { return mPendingDeleteAccessPoint; }
  WifiSetupWindowController* setupWindow() const { return mSetupWindow; }

  QPushButton* genericAddOrCreateButton() const { return mGenericAddOrCreateButton; }
  QPushButton* signInButton() const { return mSignInButton; }
  QLabel* golfNote() const { return mGolfNote; }
  // The table: a row's cell ("MainCell" or "UndoCell") and height; none and 1 outside the list.
  QWidget* cellForRow(int row) const;
  int heightOfRow(int row) const;

  // Actions.
  void addOrCreatePressed();
  void editPressed(int row);
  void deletePressed(int row);
  void undoPressed(int row);
  void signIn();

  // Service callbacks.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID);
  void deviceConnected(const ClientDevice& device);
  void deviceDisconnected(const ClientDevice& device);
  void antStickConnectionChanged(bool connected) { mAntStickConnected = connected; }
  void kinexaSignInComplete();

 signals:
  void hasSavedAccessPointsChanged(bool hasSaved);

 private:
  void setHasSavedAccessPoints(bool hasSaved);
  void setLoadingState();
  void setWifiScaleLoadingState();
  void showLoadingView();
  void showPage(QWidget* page);
  void readWifiSettingsForDevice();
  void readCompleted(const DeviceOpProgress& progress);
  void writeCompleted(const DeviceOpProgress& progress);
  void updateSSOStatus();
  void loadNetworks();
  void reloadTable();
  // Gives the focus to the button of that objectName in the row of the network; false when there
  // is none.
  bool focusRowButton(const QString& ssid, const QString& button);
  void setWifiBodyString(const QString& body);
  void hideWifiBody();
  void showWifiSetupWindow();
  WifiSetupWindowController* makeSetupWindow();
  void sheetEnded(int code, bool editing, const AccessPointModelPtr& editedRow);
  void writeList(QList<AccessPointModelPtr> list, bool withCredentials);
  void writeFailed();
  void addSavedAccessPoint(const AccessPointModelPtr& row);
  void resetAccessPointListing();
  // Runs `then` once the device can be reached (at once when it is connected) and no operation of
  // the pod runs.
  void whenCanCommunicate(std::function<void()> then);
  void popupSSO(bool createAccountPage);
  void sendWifiStatusToKinexa();
  void handleErrorForOperationType(quint64 operationType);
  void later(std::function<void()> block, double seconds = 0);
  AccessPointModelPtr rowAt(int row) const;
  QWidget* makeCell(const AccessPointModelPtr& row, int index);
  bool supportsMusicManagement() const;

  UtilitiesViewController* utilities() const;
  QPointer<QObject> mUtilController;
  ServiceClient& mClient;
  OAuthUtil& mOAuthUtil;
  // The main window deletes its bar before its pages.
  HeldBannerBar mNotificationCenter;
  bool mInAddDeviceWizard = false;
  ActiveItem& mActiveItem;
  PendingItem& mPendingItem;
  std::shared_ptr<const ClientDevice> mDevice;
  WifiClock mClock;

  std::optional<ReadWifiSettingsResponse> mSettingsResponse;
  std::optional<ReadWifiSettingsResponse> mInitialWiFiResponse;
  std::optional<OAuthInfoWifi> mWiFiOAuth;
  std::optional<QList<AccessPointModelPtr>> mAccessPoints = QList<AccessPointModelPtr>{};
  AccessPointModelPtr mPendingNewAccessPoint;
  AccessPointModelPtr mPendingDeleteAccessPoint;
  bool mHasSavedAccessPoints = false;
  std::optional<OperationToken> mRunningOperationToken;
  EarlyCompletions mStarts;
  double mOpTimeStamp = 0;
  bool mHasWifiCredentials = false;
  bool mShowWifiScaleLoadingState = false;
  bool mAntStickConnected = false;
  bool mShouldShowWifiSetupWindow = false;
  bool mHasSentWifiStatus = false;
  bool mSendingWifiStatus = false;
  State mState = State::Loading;
  std::shared_ptr<const PageNotification> mNotification;
  QPointer<WifiSetupWindowController> mSetupWindow;
  ListenerRegistration mListening;
  platform::NotificationObserver mKinexaObserver;

  QLabel* mGolfNote = nullptr;
  QWidget* mContainerView = nullptr;
  QWidget* mWifiView = nullptr;
  QWidget* mLoadingView = nullptr;
  QProgressBar* mLoadingProgress = nullptr;
  QWidget* mTableView = nullptr;
  QVBoxLayout* mTable = nullptr;
  QList<QWidget*> mCells;
  // Where the focus goes once the rows are made anew after a delete or an undo pressed by the
  // keyboard user (the network's name and the objectName of its button: the Undo after a delete,
  // the Delete after an undo); unset when the focus was elsewhere.
  std::optional<std::pair<QString, QString>> mFocusAfterWrite;
  // The loading page held the focus when the rows came back.
  bool mLoadingHeldFocus = false;
  QPushButton* mGenericAddOrCreateButton = nullptr;
  QPushButton* mSignInButton = nullptr;
};
