#pragma once
// The service program's application object: the single-instance guard, the start-up that
// creates and wires every long-lived component in order, the status item, the quit flow with
// its questions to the user, and the ordered shutdown that ends every worker thread before the
// application object goes away. It also answers the self-updater before a self-update and
// tells the user about updates found while no user-interface program is connected.
//
// Everything here runs on the main thread.

#include "core/IPC/IPCApplicationUpdateCalls.h"
#include "core/IPC/IPCServiceCalls.h"
#include "service/pellamService/ipc/IPCServer.h"
#include "service/pellamService/updates/app/ServicePrompter.h"
#include "service/pellamService/updates/app/Upmender.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class AntManager;
class AppUpdateProgress;
class BrindleService;
class CheckForUpdatesDelegate;
class CheckUpdatesScheduler;
class ClientProxy;
class ClientProxyDeviceEvents;
class ClientProxyProgress;
class DeviceManager;
class DodozeSdCardManager;
class DodozeNotificationCenter;
class GarageManager;
class OperationService;
class PendingBackupRestorer;
class StatusMenu;
class SyncManager;
class UpdateCallsAdapter;
class UpdateDownloadManager;
class UpdateDownloadManagerDelegate;
class UpdateGroup;
class Workspace;
namespace platform {
class InstanceLock;
}
namespace service_backends {
class ClientProxyDelegation;
}

// User defaults of the service.
inline const QString kComputerUuidKey = QStringLiteral("computer_uuid");
inline const QString kSessionUuidKey = QStringLiteral("session_uuid");
inline const QString kFromClientKey = QStringLiteral("fromClient");

// It serves the service's own calls (status, cancel everything, shut down) and decides what a
// new client of the IPC server sets going.
class ServiceAppDelegate : public QObject, public ipc::ServiceCalls, public IPCServerDelegate, public UpmenderDelegate {
  Q_OBJECT

 public:
  struct Options {
    // The program's command line after the program name: "-fromClient true" and
    // "-device_mount_table_path <file>" are read from it.
    QStringList arguments;
    // The IPC socket; empty: the registered name in the private socket folder.
    QString socketPath;
    // Who answers the quit and version questions; null: modal message boxes.
    std::shared_ptr<ServicePrompter> prompter;
    // The application's self-updater; null: none in this build. A real Upmender is started
    // with this object as its delegate, and a ready update is installed at launch.
    std::shared_ptr<ipc::ApplicationUpdateCalls> upmender;
    // Starts the user-interface program with arguments; null: the program beside the service.
    std::function<void(const QStringList&)> clientLauncher;
    // Whether the service starts at login; null: its autostart entry.
    std::function<bool()> willStartAtLogin;
    // The crash handler, the log files and the system-log line belong to the program; tests
    // that run the start-up in their own process leave them out.
    bool setUpProcess = true;
    // How long the shutdown waits for background work before it gives up, in milliseconds.
    int shutdownWaitMs = 10000;
  };

  explicit ServiceAppDelegate(Options options);
  ~ServiceAppDelegate() override;

  // The single-instance guard: false when another copy runs (this copy must end, exit code 0)
  // or when there is no private runtime folder for the guard (a failure, exit code 1).
  bool applicationWillFinishLaunching();
  // The start-up sequence.
  void applicationDidFinishLaunching();
  // Guard, start-up, the event loop, then the ordered shutdown; the program's exit code.
  int run();

  // The status menu's actions.
  void launchApplication();
  void launchSettings();
  // Quit from the menu: asks first, and only then cancels the operations and quits.
  void terminate();
  // A quit request that does not come from the menu (the user-interface program's
  // shutdownService): quits through the same decision, asking only while the flag is set.
  void requestTermination();
  // Decides whether to quit now (true) or to stay (false), asking the user when a warning is due.
  bool applicationShouldTerminate();
  // The client is told to quit and the client proxy stops listening to the components.
  void applicationWillTerminate();
  // Ends every component and worker thread in order; safe to call more than once.
  void shutdown();

  // The service's own calls.
  ServiceStatus getServiceStatus() override;
  void cancelAllOperations() override;
  // Quits through the same decision as any request that does not come from the menu.
  void shutdownService() override;

  // The IPC server's questions.
  void clientRegistered() override;
  bool showOtherVersionAlert(const QString& clientLocation) override;
  void revealInFileViewer(const QString& path) override;

  // Self-update decisions.
  bool canInstallApplicationUpdate(bool required, bool clientInitiated);
  void didStartApplicationUpdate();
  bool canInstallApplicationUpdate(const AppUpdate& update, bool clientInitiated) override {
    return canInstallApplicationUpdate(update.isRequired(), clientInitiated);
  }
  void didStartApplicationUpdate(const AppUpdate&) override { didStartApplicationUpdate(); }

  // User notifications about updates while no user-interface program is connected.
  void updatesAvailable(const UpdateGroup& group);
  void updateDownloadCompleteForDevice(quint32 unitID);
  // The message key for an update group, or empty for none (before the connected check).
  static QString updatesMessageKey(const UpdateGroup& group, bool supportsGolfCourses);

  bool showWarningDuringShutdown() const { return mShowWarningDuringShutdown; }
  bool isStarted() const { return mStarted; }
  bool isShutDown() const { return mShutDown; }
  StatusMenu* statusMenu() const { return mStatusMenu.get(); }
  IPCServer* server() const { return mServer.get(); }
  const std::shared_ptr<ClientProxy>& clientProxy() const { return mClientProxy; }
  const std::shared_ptr<DeviceManager>& deviceManager() const { return mDeviceManager; }
  const std::shared_ptr<OperationService>& operationService() const { return mOperationService; }
  const std::shared_ptr<CheckUpdatesScheduler>& deviceUpdater() const { return mScheduler; }
  const std::shared_ptr<UpdateDownloadManager>& updateDownloadManager() const { return mDownloadManager; }
  const std::shared_ptr<SyncManager>& syncManager() const { return mSyncManager; }
  // The notification center that shows the service's own user notifications.
  DodozeNotificationCenter& notificationCenter() const;

  // The value of "-name value" on the command line.
  static std::optional<QString> argumentValue(const QStringList& arguments, const QString& name);

 private:
  void setUpLogging();
  void makeUuids();
  bool startPendingSelfUpdate();
  void createDeviceManager();
  void createCheckUpdatesScheduler();
  void createUpdateDownloadManager();
  void createServer();
  void wireDelegates();
  void quitNow();
  void waitForBackgroundWork();
  bool willStartAtLogin() const;
  bool isClientRunning() const;
  ServicePrompter& prompter();

  Options mOptions;
  bool mShowWarningDuringShutdown = false;
  bool mStarted = false;
  bool mShutDown = false;
  bool mTerminating = false;
  bool mFromClient = false;

  std::unique_ptr<platform::InstanceLock> mInstanceLock;
  bool mLaunchFailed = false;  // the start failed (rather than finding a running copy)
  std::shared_ptr<ServicePrompter> mPrompter;
  std::shared_ptr<ipc::ApplicationUpdateCalls> mUpmender;
  std::shared_ptr<Upmender> mSelfUpdater;
  std::shared_ptr<UpmenderListener> mSelfUpdateListener;
  std::shared_ptr<ClientProxy> mClientProxy;
  std::shared_ptr<Workspace> mWorkspace;
  std::shared_ptr<AntManager> mAntManager;
  std::shared_ptr<DeviceManager> mDeviceManager;
  std::shared_ptr<DodozeSdCardManager> mSdCardManager;
  std::shared_ptr<ClientProxyProgress> mProgressDelegate;
  std::shared_ptr<OperationService> mOperationService;
  std::shared_ptr<BrindleService> mBrindleService;
  std::shared_ptr<UpdateCallsAdapter> mUpdateCalls;
  std::shared_ptr<GarageManager> mGarageManager;
  std::shared_ptr<CheckUpdatesScheduler> mScheduler;
  std::shared_ptr<CheckForUpdatesDelegate> mUpdateEvents;
  std::shared_ptr<UpdateDownloadManager> mDownloadManager;
  std::shared_ptr<UpdateDownloadManagerDelegate> mDownloadEvents;
  std::shared_ptr<SyncManager> mSyncManager;
  std::unique_ptr<IPCServer> mServer;
  std::unique_ptr<ClientProxyDeviceEvents> mDeviceEvents;
  std::shared_ptr<PendingBackupRestorer> mPendingBackups;  // puts backed-up device files back
  std::unique_ptr<service_backends::ClientProxyDelegation> mServiceDelegation;
  std::shared_ptr<StatusMenu> mStatusMenu;
};
