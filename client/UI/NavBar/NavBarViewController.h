#pragma once
// The navigation bar across the top of the main window: the home button and the item the user
// is working on (a device with its picture, name and connection; a shop account with its vessel,
// e-mail address and sign-out link; or a map SD card), with a back bar below for pages that ask
// for one. It slides out of view when no item is active.
//
// It follows the active and pending item, lets the page about to be shown shape it (NavBarAware.h),
// carries out the program's navigation requests (in-process notifications), posts the banner
// that a new device was found, and as a listener of the service turns its reports about the
// current device into alerts; it shows at most one of its own alerts at a time (the modal-error
// flag). All of it runs on the main thread.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavBarPeers.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/SlideContainer.h"
#include "core/IPC/IPCConsentCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/IPC/IPCSyncCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class BannerBar;
class Error;
class NavigationController;
class ServiceClient;
class IPCClientListener;
class QLabel;
class QPushButton;
class QToolButton;
class DeviceOpProgress;
class IPCServiceProtocol;
struct AlertSpec;
class ClientDeviceInfo;

// The sign-in prompts the bar uses. The default asks with an alert and the sign-in page of the
// page factory ("SignInWindowController", done with code 1 when the user signed in).
class SignInPrompts {
 public:
  virtual ~SignInPrompts() = default;
  // Asks the user to sign in the device (its model given) to the fitness service: `refused` when
  // the service refused its sign-in, otherwise the device has none (it was added without one).
  // The user may decline; `settled` gets whether the user signed in.
  virtual void showMissingOAuthAlert(QWidget* window, const QString& model, bool refused,
                                     std::function<void(bool signedIn)> settled);
  // Sign-in that also offers to create an account; its result is not awaited.
  virtual void promptForOAuth(QWidget* window);
  // The wrong-clock alert; `told` once the user has read it.
  virtual void displayIncorrectTimeError(QWidget* window, std::function<void()> told);
};

class NavBarViewController final : public SlideContainer,
                                   public ipc::ConsentCallbacks,
                                   public ipc::DeviceCallbacks,
                                   public ipc::OperationCallbacks,
                                   public ipc::SdCardCallbacks,
                                   public ipc::SyncCallbacks,
                                   public ipc::UpdateCallbacks {
  Q_OBJECT

 public:
  struct Peers {
    DeviceHubNavigation* deviceHub = nullptr;   // null: none
    WebInstallFlow* webInstallAgent = nullptr;  // null: none
    SignInPrompts* signIn = nullptr;            // null: the default prompts
    NewConsentsCheck* consents = nullptr;       // null: the consent manager
  };
  static constexpr int kBackBarHeight = 33;
  static constexpr int kBarHeight = 56;

  NavBarViewController(ServiceClient& client, NavigationController& navigationController, BannerBar& notificationCenter,
                       ActiveItem& activeItem, PendingItem& pendingItem, Peers peers, QWidget* parent = nullptr);
  ~NavBarViewController() override;

  void homeButtonPressed();
  void backButtonPressed();
  void signOutButtonPressed();
  // Goes home unless the page shown refuses (it may ask first); `done` gets whether it went.
  void goHomeAnimated(bool animated, std::function<void(bool)> done = {});
  void collapse(bool animated);
  void expand(bool animated);
  // After 0.25 seconds, animated; requests are carried out in order, so the last one wins.
  void setNavBarHidden(bool hidden);
  void setBackButtonVisible(bool visible);
  // Puts the focus on the first control of the page shown (the bar's button that had it went).
  void focusShownPage();
  void setHomeButtonDisabled(bool disabled);
  void setupNavBarAware(QObject* page);
  void unregisterNavBarAware(QObject* page);
  void updateNavBarInfo();
  void setConnectStatusDisplay(bool connected, bool isAnt);

  // Service events and alerts.
  void checkDeviceStatus();
  void verifyCredentials();
  void displayPrimaryTrackerWarning();
  void displayIncorrectTimeError();
  void displayWifiKinexaAccountAlert();
  void displayOAuthKinexaAccountAlert();
  void displayVastelActivityTrackerErrorForDevice(quint32 unitID);
  void openKinexaOverallDevicesPage();

  // The service's callbacks.
  void deviceConnected(const ClientDevice& device) override;
  void deviceDisconnected(const ClientDevice& device) override;
  // The shown card's connection.
  void updatableSdCardConnected(const DodozeUpdatableSdCard& card) override;
  void updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) override;
  void deviceUpdated(const ClientDevice& device);
  void deviceUpdated(const ClientDevice& device, qint32) override { deviceUpdated(device); }
  void newDeviceConnected(const ClientDeviceInfo& device) override;
  void newDeviceDisconnected(const ClientDeviceInfo& device) override;
  void antStickConnectionChanged(bool connected) override;
  void kinexaSyncFailedForDevice(quint32 unitID, const std::optional<Error>& error) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;
  void showActivityTrackingErrorOnUploadSucceededForDevice(quint32 unitID) override;
  // Finished reads of the current device's sign-in and Wi-Fi settings may ask for an account.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void unknownConsentsDetected(quint32 unitID, const QVariantList& consentTypes) override;

  // State, for the layout and tests.
  ClientDevicePtr currentDevice() const { return mDevice; }
  AccountPtr account() const { return mAccount; }
  UpdatableSdCardPtr updatableSdCard() const { return mCard; }
  bool isExpanded() const;
  bool isAntStickConnected() const { return mIsAntStickConnected; }
  bool modalErrorFlag() const { return mModalError; }
  bool hasNewDeviceBanner(quint32 unitID) const { return mNotificationsForDevices.contains(unitID); }
  QWidget* part(const char* objectName) const;

 private:
  void updateDevice();
  void updateAccount();
  void updateUpdatableSdCard();
  void viewControllerToBeDisplayedChanged(QWidget* page);
  void applyWish(QObject* page, NavBarPart part);
  void navigateToDevice(const QVariant& request);
  void navigateToAccount(const QVariant& request);
  void navigateToOrderHandler(const QVariant& purchaseInfo);
  void navigateToDeviceSelection(const QVariant& manifest);
  void handleSyncFailure(quint32 unitID, const Error& error);
  void handleUpdateCheckFailure(quint32 unitID, const Error& error);
  void showRePairSheet();
  // Sets the flag and runs an alert with the stop-asking box; `ignore` tells the service when ticked.
  // An alert about the device's account with its "don't ask again" box: a ticked box runs `ignore`
  // on the service; `answered` gets the button.
  void runAccountAlert(AlertSpec alert, std::function<void(IPCServiceProtocol&)> ignore,
                       std::function<void(int)> answered);
  void showAppLimitAlert(const Error& error, const char* titleKey, const char* body1Key, const char* body2Key);
  bool isCurrent(quint32 unitID) const { return mDevice && mDevice->unitID() == unitID; }
  bool visiblePageIs(const char* pageName) const;
  bool displayedPageIsDashboard() const;
  void startSync(quint32 unitID);
  SignInPrompts& signIn();
  // Asks the current device's user to sign in (see SignInPrompts); `settled` gets whether the user
  // did. A Not Now to a missing sign-in holds for the device while the program runs: the question
  // does not come back with each plug, sync or update check (a refused sign-in is asked again).
  void askToSignIn(bool refused, std::function<void(bool signedIn)> settled);

 private:
  ServiceClient& mClient;
  ListenerRegistration mListening;
  NavigationController& mNavigationController;
  BannerBar& mBanners;
  ActiveItem& mActiveItem;
  PendingItem& mPendingItem;
  Peers mPeers;
  std::unique_ptr<SignInPrompts> mDefaultSignIn;
  std::vector<platform::NotificationObserver> mObservers;
  // The pages shaping the bar (the one shown, and one that goes while its wishes are still to be
  // applied), kept weakly.
  QHash<QObject*, QPointer<QObject>> mShapingPages;
  QPointer<QWidget> mDisplayedPage;

  ClientDevicePtr mDevice;
  AccountPtr mAccount;
  UpdatableSdCardPtr mCard;
  bool mIsAntStickConnected = false;
  QHash<quint32, PageNotificationPtr> mNotificationsForDevices;
  bool mModalError = false;
  QSet<quint32> mSignInPutOff;  // the devices whose user said Not Now to a missing sign-in
  QPointer<QDialog> mPartialSyncFailureWindow;

  QWidget* mHomeBox = nullptr;
  QToolButton* mHomeButton = nullptr;
  QWidget* mDeviceBox = nullptr;
  QLabel* mDeviceImageView = nullptr;
  QLabel* mDeviceNameField = nullptr;
  QLabel* mConnectionImage = nullptr;
  QLabel* mConnectionStatus = nullptr;
  QWidget* mVesselBox = nullptr;
  QLabel* mVesselNameField = nullptr;
  QLabel* mEmailField = nullptr;
  QWidget* mEmailVerticalSeparator = nullptr;
  QPushButton* mSignOutButton = nullptr;
  QWidget* mDimBox = nullptr;
  QWidget* mBackBarBox = nullptr;
  QToolButton* mBackButton = nullptr;
};
