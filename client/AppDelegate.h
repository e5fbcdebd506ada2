#pragma once
// The spine of the user-interface program: from the start to the main window on screen, and
// the application-level decisions after it.
//
// Start: logging and default settings; the service check (splash window, the service as a
// login item on the first run, the service started with "-fromClient true" when it cannot be
// reached, then polled every 0.5 seconds from 2.0 seconds on, given up with an alert after
// more than 10.0 seconds); on the first positive check the program registers as a listener,
// applies a pending application update and asks for all accounts and for the service status.
// The main window opens when devices and accounts are in, and at least 1.0 second after the
// start. Waiting for devices and accounts is limited too (a setting, 60 seconds), ending like
// the give-up. A service lost later is started again and polled as at the start.
//
// Then: the menus, preferences, help and About windows, the service's callbacks (bring to
// front, open preferences, a required application update), the quit rules and the guard of the
// MTP devices.

#include "client/LaunchRequests.h"
#include "client/MainWindowController.h"
#include "client/SplashScreenWindowController.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "core/IPC/IPCAccountCallbacks.h"
#include "core/IPC/IPCApplicationUpdateCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCMarineCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCSessionCallbacks.h"
#include "core/oauth/OAuthInfo.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>

class LaunchRequestServer;
class MtpGuard;
class QMenuBar;

struct StartupTimings {
  double firstPoll = 2.0;
  double pollInterval = 0.5;
  double giveUp = 10.0;
  double minimumSplash = 1.0;
};

class AppDelegate : public QObject,
                    public ipc::AccountCallbacks,
                    public ipc::ApplicationUpdateCallbacks,
                    public ipc::DeviceCallbacks,
                    public ipc::MarineCallbacks,
                    public ipc::OperationCallbacks,
                    public ipc::SessionCallbacks {
  Q_OBJECT

 public:
  enum class State { Starting, WaitingForService, WaitingForData, Running, Ended };

  struct Options {
    ServiceClient* client = nullptr;      // null: the shared client
    std::function<bool()> launchService;  // null: start the service program
    QString serviceProgram;               // empty: the service program beside this one
    QStringList arguments;                // the command line after the program's name
    std::function<void(int)> endProgram;  // null: quit the event loop; with the exit code
    MainWindowController::Options mainWindow;
    StartupTimings timings;  // in seconds of the time scale
    // Sets how long each synchronous call waits for the service from now on (none: the usual
    // limit); none here: the shared IPC client's, unless `client` is another.
    std::function<void(std::optional<double> seconds)> setCallTimeLimit;
    bool startNetworkTime = true;
    bool watchMtpHolders = true;
  };

  explicit AppDelegate(Options options);
  ~AppDelegate() override;

  // The application life cycle.
  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  // The quit rules: `decided` gets whether the program may end (at once, or with the answer of
  // the question asked while an update runs, which closes by itself when the update ends first).
  void applicationShouldTerminate(std::function<void(bool)> decided);
  // The quit question, when open, closes once the service runs no operation any more.
  void closeQuitQuestionOnceNothingRuns();
  // Seconds each call of the quit waits for the service's answer.
  static constexpr double kQuitCallSeconds = 5.0;
  void applicationWillTerminate();
  // Ends the program through the quit rules: true when it ended at once, false when the user kept
  // it running or is asked first (the answer ends it).
  bool terminate();

  // Waiting for the service.
  void checkAndLaunchService();
  bool isServiceAvailable();
  void launchTimerTick();
  void onServiceAvailable();
  void closeSplashScreenAndStart();

  // Menus and windows. `closed` runs once the preferences window has closed.
  void settingsPressed(std::function<void()> closed = {});
  void aboutPressed();
  void showHelp();
  void startPreferences() override;
  void bringToForeground() override;
  void buildMenus(QMenuBar* bar);
  static QString localizedStringForKey(const QString& key, const QString& defaultValue);

  // The service's callbacks.
  void devicesLoaded() override;
  void getAllAccountsComplete();
  void getAllAccountsComplete(const std::optional<GetAllAccountsResponse>&) override { getAllAccountsComplete(); }
  void requiredAppUpdateAvailable(const QString& version) override;
  // An operation ended: the quit question closes once no update runs.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // A card job ended (the service counts its card jobs among the operations that run): the same.
  void installChartProgress(const DeviceOpProgress& progress, const QString& customerGuid) override;
  void installChartsComplete(const OperationToken& token, const std::optional<ChartInstallResponse>& response,
                             const QString& customerGuid, const std::optional<Error>& error) override;
  // The devices the service has connected, for a service that starts again (mFoundAgain).
  void deviceConnected(const ClientDevice& device) override;
  void deviceDisconnected(const ClientDevice& device) override;

  // Launch requests by URL (the program's arguments, or a later copy of the program through
  // the launch-request socket). A URL that comes before the main window waits for it; of
  // several such URLs only the last is handled.
  void getURL(const QString& text);
  void handleURL(const QString& text);
  void handleOstrelLaunchRequest(const launch_requests::QueryParameters& parameters);
  void handleDlcPurchaseRequest(const launch_requests::QueryParameters& parameters);
  void handleManifestUpdateRequest(const launch_requests::QueryParameters& parameters);
  void handleKinexaSyncRequest(const launch_requests::QueryParameters& parameters);
  void navigateToDeviceDashboard(const QString& unitId, bool withSync);
  void navigateToDeviceDashboardWithSync(const QString& unitId) { navigateToDeviceDashboard(unitId, true); }
  void navigateToDeviceMapUpdateWithURL(const QUrl& url);
  // Listens for URLs that later copies of the program hand over.
  void setLaunchRequestServer(LaunchRequestServer* server);

  // The account launch: a login token from outside signs the user in only after the user
  // agreed in an alert naming the action; then the token exchange runs under a progress window
  // that stays up at least 2.0 seconds, and the account's page opens.
  using OAuthCompletion = std::function<void(const std::optional<ServicesOAuthInfo>&)>;
  void startLoginTokenExchange(const QString& loginToken, const QString& service, OAuthCompletion completion);
  void getAccountComplete(const std::optional<GetAccountResponse>& response) override;
  void closeAccountLaunchModal();
  bool displayingAccountLaunchModal() const { return mDisplayingAccountLaunchModal; }
  ProgressModalWindowController* accountLaunchWindow() const;
  const QString& deferredLaunchUrl() const { return mDeferredLaunchUrl; }

  State state() const { return mState; }
  // Why the program gave up on the service, told to the user in the alert it ends with.
  enum class ServiceTrouble { None, DidNotAnswer, Missing, Stopped, NotReady };
  ServiceTrouble serviceTrouble() const { return mServiceTrouble; }
  // The program's exit code: 0, or 1 once it gave up on the service.
  int exitCode() const { return mExitCode; }
  MainWindowController* mainWindowController() const { return mMainWindowController.get(); }
  SplashScreenWindowController* splashScreen() const { return mSplashScreen; }
  MtpGuard* mtpGuard() const { return mMtpGuard.get(); }
  // A value of the command line ("-key value"), else of the user defaults.
  QString argumentOrDefault(const QString& key) const;

 signals:
  void mainWindowOpened();

 private:
  // Seconds since the start of the poll tick that runs now, by its place in the poll's schedule.
  double pollTickSeconds() const;
  void setCallTimeLimit(std::optional<double> seconds);
  ServiceClient& client() const { return *mClient; }
  bool launchService();
  void startPolling();
  void giveUp();
  void onServiceLost();
  // Tells the pages that the service started anew has found the device again.
  void tellFoundAgain(quint32 unitId);
  // Once the service started anew has loaded its devices: tells the pages of each device that
  // service has connected, with its record (its software), as its own callbacks would (that
  // service knows nothing of the old one's news, and sends none of its own for what it found at
  // its start), and then that the service is back.
  void tellTheNewServicesDevices();
  static double seconds(double programSeconds);
  void openDashboardPage(const QString& unitId);
  void startAccountLaunch(const QString& loginToken, const QString& service);
  void accountLaunchExchangeComplete(const std::optional<ServicesOAuthInfo>& oauth);
  void takePendingLaunchRequests();
  // Cancels the service's operations, or ends a service the program started; true.
  bool endService();
  // The end of the program once it may end.
  bool endProgram();

  Options mOptions;
  ServiceClient* mClient;
  State mState = State::Starting;
  std::unique_ptr<MainWindowController> mMainWindowController;
  QPointer<SplashScreenWindowController> mSplashScreen;
  QPointer<QDialog> mSettingsController;
  QPointer<QDialog> mHelpController;
  QPointer<QDialog> mAboutController;
  double mStartTime = 0;
  bool mShowSettings = false;
  bool mDevicesReady = false;
  bool mAccountsReady = false;
  bool mTerminating = false;
  bool mLaunchedService = false;  // this program started the service
  // The question before quitting while an update runs, while it is open.
  Question mQuitQuestion;
  // The operations heard running (their last state and device): the quit question's words say
  // what quitting does to them.
  QHash<OperationToken, std::pair<DeviceOpProgress, quint32>> mRunningOperations;
  // The devices connected as the service told it; kept across a loss of the service.
  QSet<quint32> mConnectedUnits;
  // The devices that were connected when the service was lost: a service that starts again asks
  // to open the program for each of them as it finds them, and the user stays on the page they
  // were on. Each is dropped once its launch request came, or once it is disconnected.
  QSet<quint32> mFoundAgain;
  // Of those, the ones found again before this program was connected to the new service: the
  // pages hear of them once it is (tellFoundAgain).
  QSet<quint32> mFoundAgainUntold;
  // Whether the pages are still to hear of the devices as the service started anew has them
  // (tellTheNewServicesDevices).
  bool mNewServicesDevicesUntold = false;
  ServiceTrouble mServiceTrouble = ServiceTrouble::None;
  int mExitCode = 0;
  bool mOpeningMainWindow = false;
  QVariantMap mArgumentDomain;
  QTimer mLaunchTimer;
  QTimer mFirstPollTimer;
  QTimer mDataWaitTimer;
  std::unique_ptr<ListenerRegistration> mListening;
  std::unique_ptr<MtpGuard> mMtpGuard;

  // Launch requests.
  QString mDeferredLaunchUrl;
  QString mSyncDeviceId;
  QUrl mMPCMapURL;
  QHash<QString, QPointer<QTimer>> mSyncTimers;  // by unit id
  bool mDisplayingAccountLaunchModal = false;
  double mAccountLaunchModalDisplayTime = 0;
  std::optional<ServicesOAuthInfo> mAccountLaunchOAuth;
  QPointer<ProgressModalWindowController> mAccountLaunchWindow;
  QPointer<LaunchRequestServer> mLaunchRequestServer;
};
