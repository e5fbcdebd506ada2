#include "service/pellamService/app/ServiceAppDelegate.h"

#include "DeviceLib/AntFSDeviceReader.h"
#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"
#include "GLO/GLO_Assert.h"
#include "UtilLib/StringAdditions.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Resource.h"
#include "core/IPC/ServiceStatus.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/crash/CrashHandler.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/UpdateGroup.h"
#include "core/util/DodozeBundles.h"
#include "core/util/DodozeLogs.h"
#include "core/util/LoginItemHelper.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "download-manager/DownloadManager/FileDownloadOperation.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"
#include "platform/RunningApplications.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/app/ClientProxyAppUpdates.h"
#include "service/pellamService/app/ClientProxyUpdateRelay.h"
#include "service/pellamService/app/FirmwareWiring.h"
#include "service/pellamService/app/LegacyRegistry.h"
#include "service/pellamService/app/ServiceAdapters.h"
#include "service/pellamService/app/StatusMenu.h"
#include "service/pellamService/app/SyncClientRelay.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/devices/DeviceCallsAdapter.h"
#include "service/pellamService/ipc/DodozeNotificationCenter.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/ProgressMetrics.h"
#include "service/pellamService/operations/firmware/PendingBackupRestorer.h"
#include "service/pellamService/operations/marine/MarineProgress.h"
#include "service/pellamService/operations/service/OperationCallsAdapter.h"
#include "service/pellamService/query/WebDeviceQueries.h"
#include "service/pellamService/reporting/ErrorReporter.h"
#include "service/pellamService/sdcards/SdCardCallsAdapter.h"
#include "service/pellamService/services/ServiceBackends.h"
#include "service/pellamService/services/brindle/BrindleService.h"
#include "service/pellamService/services/marine/MarineService.h"
#include "service/pellamService/sync/SyncServiceWiring.h"
#include "service/pellamService/updates/UpdateCallsAdapter.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/check/DLCUpdateQuerySource.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"
#include "service/pellamService/updates/schedule/UpdateDownloadManager.h"
#include "service/pellamService/updates/store/GarageManager.h"
#include "service/pellamService/updates/universalmap/UniversalMapHelper.h"
#include "service/pellamService/updates/universalmap/UniversalMapQueries.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>
#include <optional>
#include <syslog.h>
#include <unistd.h>

namespace {

// How long a start waits for the lock of a copy that is ending: well within the 10 seconds the
// user interface looks for a service it started.
constexpr std::chrono::milliseconds kInstanceLockPatience{8000};

// ---- Start-up steps whose components are not part of this build yet. Each is named after
// the step it stands for; the issues that add the component fill it in.

// The usage-telemetry client's application-start event (event code 1).
void sendTelemetryApplicationStartEvent() {}
// The update check scheduler's news: forwarded one-way to the user-interface program (the
// generated relay), and to the application object, which tells the user about updates while no
// program is connected.
class ClientProxyUpdateEvents : public ClientProxyUpdateRelay {
 public:
  ClientProxyUpdateEvents(std::weak_ptr<ClientProxy> proxy, ServiceAppDelegate* app)
      : ClientProxyUpdateRelay(std::move(proxy)), mApp(app) {}
  void updatesAvailable(const UpdateGroup& group) override {
    ClientProxyUpdateRelay::updatesAvailable(group);
    if (mApp) mApp->updatesAvailable(group);
  }
  void detach() { mApp = nullptr; }

 private:
  ServiceAppDelegate* mApp;
};

class AppDownloadEvents : public UpdateDownloadManagerDelegate {
 public:
  explicit AppDownloadEvents(ServiceAppDelegate* app) : mApp(app) {}
  void updateDownloadCompleteForDevice(quint32 unitID) override {
    if (mApp) mApp->updateDownloadCompleteForDevice(unitID);
  }
  void detach() { mApp = nullptr; }

 private:
  ServiceAppDelegate* mApp;
};
// The client proxy as delegate of the marine service and as the self-updater's listener.
void registerClientProxyWithPendingServices(const std::shared_ptr<ClientProxy>& proxy) {
  MarineService::sharedInstance()->addMarineServiceDelegate(proxy);
  // The marine card operations' progress goes to the marine service's delegates.
  marine_progress::setReceiver(
      [](const DeviceOpProgress& progress) { MarineService::sharedInstance()->notifyProgress(progress); });
}
// The legacy layer's seams (main thread, bundle and strings tables, crash reports) and the
// application's metadata record, which the layer takes at its first use.
void handMetadataToLegacyLayer() {
  const platform::Bundle& bundle = platform::Bundle::main();
  win::SetApplicationInfo({bundle.bundleIdentifier().toStdString(),
                           QFile::encodeName(bundle.bundlePath()).toStdString(),
                           QFile::encodeName(bundle.resourcePath()).toStdString()});
  win::SetMainThreadHooks(
      {[] { return platform::isMainThread(); }, [](win::Block_t block) { platform::dispatchMain(std::move(block)); }});
  win::SetResourceStringSource([](const std::wstring& table, const std::wstring& key) -> std::optional<std::wstring> {
    static const QString kMissing = QStringLiteral("\u0001missing");
    const QString text = platform::Bundle::main().localizedString(QString::fromStdWString(key), kMissing,
                                                                  QString::fromStdWString(table));
    if (text == kMissing) return std::nullopt;
    return text.toStdWString();
  });
  win::DesktopHooks_t desktop;
  desktop.open = [](const std::string& target) {
    const QString text = QString::fromStdString(target);
    return QDesktopServices::openUrl(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text));
  };
  win::SetDesktopHooks(desktop);
  // The registry tree lives in the service's preferences between runs.
  win::SetRegistryBackend(registryBackendOver(platform::UserDefaults::standard()));
  CrashHandler::setApplicationSpecificInformation(glo::CrashInformationSymbol());

  auto metaData = std::make_unique<win::AppMetaDataContainer_t>();
  metaData->productName = kServiceApplicationName.toStdWString();
  metaData->internalName = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdWString();
  const QString version = bundle.bundleVersion();
  metaData->version = win::Version_t(version.toStdString());
  const QString type = version.section(QLatin1Char(' '), 1, 1);
  metaData->buildType =
      (type == QLatin1String("Internal") || type == QLatin1String("Alpha") || type == QLatin1String("Beta"))
          ? type.toStdWString()
          : std::wstring(L"Release");
  metaData->copyright = L"Copyright Dodoze";
  metaData->partNumber = QString::fromStdString(win::BuildBundleInfo().partNumber).toStdWString();
  metaData->buildDate = QStringLiteral(__DATE__).toStdWString();
  metaData->buildTime = QStringLiteral(__TIME__).toStdWString();
  metaData->buildUserId =
      platform::UserDefaults::standard().boolForKey(QStringLiteral("AppTestReleaseBuild")) ? L"SQA" : L"Dodoze";
  win::SetAppMetaDataContainer(std::move(metaData));
}

// The names of the process's threads other than the calling one.
QStringList otherThreadNames() {
  QStringList names;
  const QString self = QString::number(gettid());
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (task == self) continue;
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll().trimmed());
  }
  return names;
}

void launchClientProgram(const QStringList& arguments) {
  const QString program = QDir(platform::Bundle::executableFolder()).filePath(kClientProgramName);
  if (!QFileInfo(program).isExecutable()) {
    DLOG_WARN("The user-interface program {} is not installed; it was not opened", program);
    return;
  }
  if (!QProcess::startDetached(program, arguments)) DLOG_WARN("Could not start the user-interface program {}", program);
}

}  // namespace

ServiceAppDelegate::ServiceAppDelegate(Options options) : mOptions(std::move(options)) {
  mPrompter = mOptions.prompter ? mOptions.prompter : std::make_shared<MessageBoxPrompter>();
}

ServiceAppDelegate::~ServiceAppDelegate() { shutdown(); }

std::optional<QString> ServiceAppDelegate::argumentValue(const QStringList& arguments, const QString& name) {
  const QString flag = QLatin1Char('-') + name;
  const qsizetype at = arguments.indexOf(flag);
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  return arguments.at(at + 1);
}

ServicePrompter& ServiceAppDelegate::prompter() { return *mPrompter; }

DodozeNotificationCenter& ServiceAppDelegate::notificationCenter() const {
  return DodozeNotificationCenter::sharedNotificationCenter();
}

// ---- Launch

bool ServiceAppDelegate::applicationWillFinishLaunching() {
  if (platform::RunningApplications::lockFolder().isEmpty()) {
    // Without a private runtime folder there is no safe lock and no safe socket: a failure.
    DLOG_ERROR("The service cannot start: it has no private runtime folder. Terminating.");
    mShowWarningDuringShutdown = false;
    mLaunchFailed = true;
    return false;
  }
  if (mOptions.socketPath.isEmpty() && ipc::socketPath().isEmpty()) {
    // A service nobody can reach would only hold the devices: it does not start.
    DLOG_ERROR("The service cannot start: it has no private folder for its IPC socket. Terminating.");
    mShowWarningDuringShutdown = false;
    mLaunchFailed = true;
    return false;
  }
  // A copy that was just killed may hold the lock for a moment yet (the user interface starts
  // the service again as soon as its connection drops): its lock is waited for, a live copy's
  // not.
  mInstanceLock = platform::InstanceLock::acquire(kVastelApplicationServiceBundleId, kInstanceLockPatience);
  if (!mInstanceLock) {
    DLOG_WARN("The service is already running. Terminating.");
    mShowWarningDuringShutdown = false;
    return false;
  }
  platform::RunningApplications::announce(kVastelApplicationServiceBundleId);
  return true;
}

void ServiceAppDelegate::setUpLogging() {
  const QString version = platform::Bundle::main().shortVersionString();
  if (!mOptions.setUpProcess) {
    DLOG_INFO("Dodoze Ostrel Service {} has started.", version);
    return;
  }
  const QByteArray startLine = QStringLiteral("Dodoze Ostrel Service %1 has started.").arg(version).toUtf8();
  openlog("dodoze-ostrel-service", LOG_PID, LOG_USER);
  syslog(LOG_NOTICE, "%s", startLine.constData());
  CrashHandler::install({kServiceApplicationName, {}, CrashHandler::crashReporterPath()});
  NonVol::appSupportPath();
  DodozeLogs::setUpServiceLogging(version);
  dlog::installQtMessageHandler();
}

void ServiceAppDelegate::makeUuids() {
  auto& defaults = platform::UserDefaults::standard();
  if (defaults.stringForKey(kComputerUuidKey).isEmpty()) defaults.setString(nsGuid(), kComputerUuidKey);
  const QString session = nsGuid();
  defaults.setString(session, kSessionUuidKey);
  DLOG_INFO("SessionId: {}", session);
}

bool ServiceAppDelegate::startPendingSelfUpdate() {
  // Only a verified update (MD5 and signature) reaches the ready state.
  if (!mSelfUpdater || mSelfUpdater->progress().state() != kAppUpdateReady) return false;
  return mSelfUpdater->startUpdate(false, false);
}

void ServiceAppDelegate::applicationDidFinishLaunching() {
  // The status menu's texts (from the user interface's large strings table) and icon are made
  // on another processor meanwhile.
  StatusMenu::prepareAhead();
  // What the launch stores in the settings (the identifiers of the computer and the session, and
  // what its parts note) goes out in one write.
  std::optional<platform::UserDefaults::Batch> launchWrites(std::in_place, platform::UserDefaults::standard());
  setUpLogging();
  makeUuids();
  sendTelemetryApplicationStartEvent();

  const auto fromClient = argumentValue(mOptions.arguments, kFromClientKey);
  mFromClient = fromClient ? *fromClient == QLatin1String("true")
                           : platform::UserDefaults::standard().stringForKey(kFromClientKey) == QLatin1String("true");

  mUpmender = mOptions.upmender;
  mSelfUpdater = std::dynamic_pointer_cast<Upmender>(mUpmender);
  if (mSelfUpdater) {
    mSelfUpdater->setDelegate(this);
    mSelfUpdater->start();
  }
  if (!mFromClient && startPendingSelfUpdate()) return;

  mClientProxy = std::make_shared<ClientProxy>();
  if (mSelfUpdater) {
    mSelfUpdateListener = std::make_shared<ClientProxyAppUpdates>(mClientProxy);
    mSelfUpdater->setListener(mSelfUpdateListener);
  }
  mClientProxy->setLauncher(mOptions.clientLauncher ? mOptions.clientLauncher : launchClientProgram);
  // The scheduler is a delegate of the device manager from the manager's first events on.
  createDeviceManager();
  createCheckUpdatesScheduler();
  createUpdateDownloadManager();
  createServer();

  mUpdateCalls->getGarageItemsForceCheck(true);
  ErrorReporter::sendReportsAtLaunch(CrashHandler::crashReporterPath());
  wireDelegates();

  mStatusMenu = std::make_shared<StatusMenu>(
      StatusMenu::Actions{[this] { launchApplication(); }, [this] { launchSettings(); }, [this] { terminate(); }});
  mStatusMenu->activateStatusMenu();
  mOperationService->setToolTipPresenter(mStatusMenu);

  ProgressMetrics::sharedMetrics();
  MultithreadedDownloader::setDownloadRateRecorder(
      [](double rate) { ProgressMetrics::sharedMetrics().setDownloadRateKB(rate); });
  // The sync manager starts syncing connected devices from here on.
  SyncManager::setSharedManager(mSyncManager);
  mSyncManager->start();
  handMetadataToLegacyLayer();
  mStarted = true;
  if (!mServer->isRegistered()) {
    DLOG_ERROR("The service cannot be reached: its IPC socket could not be opened. Terminating.");
    mShowWarningDuringShutdown = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    return;
  }
  // Another program reads the identifiers from the file from the first call on.
  launchWrites.reset();
  platform::UserDefaults::standard().synchronize();
  DLOG_INFO("Service started: listening at {}", mServer->socketPath());
}

void ServiceAppDelegate::createDeviceManager() {
  // The mount table: a command-line choice wins over the user default of the workspace.
  Workspace::Options workspaceOptions;
  if (const auto table = argumentValue(mOptions.arguments, kMountTablePathDefaultsKey))
    workspaceOptions.mountTablePath = *table;
  mWorkspace = std::make_shared<Workspace>(workspaceOptions);
  Workspace::setShared(mWorkspace);
  DLOG_INFO("Watching the mount table {}", mWorkspace->mountTablePath());
  // The ANT stick (or the simulated one of the setting "ant_simulated_stick_socket") and the
  // agent and reader of ANT-FS devices; the packet-protocol devices over USB and over ANT; MTP
  // devices through our own initiator on the USB seam (or usbsim's devices of the setting
  // "usb_simulated_devices_socket").
  registerAntFSDevices();
  registerDodozeModeDevices();
  registerMtpDevices();
  auto ant = std::make_shared<AntManager>(AntManager::serviceConfig());
  AntManager::setSharedInstance(ant);
  mAntManager = ant;
  ant->start();
  // The card manager hears of cards from the device manager's first events on.
  mSdCardManager = DodozeSdCardManager::sharedManager();
  DodozeSdCardManager::install(mSdCardManager);
  // No backup runs yet: what one that was cut short (the service killed) left goes now.
  DeviceBackupHelper::removeIncompleteBackupsOfEveryDevice();
  // Nor does a restore: one whose marker is still there was cut short.
  DeviceBackupHelper::reportUnfinishedRestores();
  // The device manager's web queries go to the maker's services from its first load on.
  DeviceWebQueries::setShared(std::make_shared<WebDeviceQueries>());
  mDeviceManager = DeviceManager::create(DeviceManager::Options{mWorkspace});
  // The cards mounted before the detector watched are recorded as if they had just arrived.
  if (const auto& detector = mDeviceManager->detector()) {
    mSdCardManager->loadConnectedSdCards(detector->sdCards().getConnectedDodozeSdCards());
  }
  mDeviceManager->setAntHostStatusSource([ant] { return ant->antHostStatus(); });
  mDeviceManager->setBackupsSource(&DeviceBackupHelper::backupsForDevice);
  OperationEnvironment::setDeviceManager(mDeviceManager);
  ReportingEnvironment::setDeviceSource(std::make_shared<ReportDevices>(mDeviceManager));
  ReportingEnvironment::setDeviceIO(std::make_shared<ReportDeviceIOAdapter>(DeviceIO::sharedInstance()));
  useReportingAssetCollector();
}

void ServiceAppDelegate::createCheckUpdatesScheduler() {
  CheckUpdatesScheduler::Options options;
  options.deviceManager = mDeviceManager;
  options.sources.universalMaps = std::make_shared<UniversalMapQuerySource>();
  options.sources.content = std::make_shared<DLCUpdateQuerySource>();
  options.runningOperationTypes = [this](quint32 unitID) -> quint64 {
    return mOperationService ? mOperationService->runningOperationTypesForDevice(unitID) : 0;
  };
  options.holdsSoftwareToInstall = &deviceHoldsSoftwareToInstall;
  mScheduler = CheckUpdatesScheduler::create(std::move(options));
  mUpdateEvents = std::make_shared<ClientProxyUpdateEvents>(mClientProxy, this);
  mScheduler->registerUpdatesDelegate(mUpdateEvents);
}

void ServiceAppDelegate::createUpdateDownloadManager() {
  UpdateDownloadManager::Options options = UpdateDownloadManager::optionsFor(mScheduler, mDeviceManager);
  options.isClientConnected = [this] { return mServer && mServer->isClientConnected(); };
  options.factory = std::make_shared<FirmwareBackgroundDownloads>(firmwareServicesFor(mScheduler));
  mDownloadManager = UpdateDownloadManager::create(std::move(options));
  mDownloadEvents = std::make_shared<AppDownloadEvents>(this);
  mDownloadManager->setDelegate(mDownloadEvents);
}

void ServiceAppDelegate::createServer() {
  mProgressDelegate = std::make_shared<ClientProxyProgress>(mClientProxy);
  mOperationService =
      std::make_shared<OperationService>(mProgressDelegate, &DeviceIO::sharedInstance(), mScheduler.get(), nullptr);
  mOperationService->setFirmwareServices(firmwareServicesFor(mScheduler));
  // The server owns the one garage catalogue; the installs take their items' digests from it.
  mGarageManager = GarageManager::create();
  DeviceFileServices fileServices;
  fileServices.garageItem = [garage = std::weak_ptr(mGarageManager)](const GarageUpdateKey& key) {
    const auto manager = garage.lock();
    return manager ? manager->item(key) : std::nullopt;
  };
  mOperationService->setDeviceFileServices(fileServices);
  mDeviceManager->setDeviceAttachedStarter([service = std::weak_ptr(mOperationService)](const XMLDevicePtr& device) {
    if (const auto operations = service.lock()) (void)operations->queueDeviceAttached(device);
  });

  // Who serves each area of the IPC calls; areas left out answer that the build has no such feature.
  ipc::ServiceAreas areas;
  areas.service = ipc::borrowed<ipc::ServiceCalls>(*this);
  auto devices = std::make_shared<DeviceCallsAdapter>(mDeviceManager, DeviceIO::sharedInstance(), mClientProxy);
  areas.device = devices;
  areas.operation = std::make_shared<OperationCallsAdapter>(mOperationService, mDeviceManager, mClientProxy);
  mUpdateCalls = std::make_shared<UpdateCallsAdapter>(
      mClientProxy, mScheduler,
      [manager = std::weak_ptr(mDeviceManager)](quint32 unit) -> XMLDevicePtr {
        const auto devices = manager.lock();
        return devices ? devices->getManagedDevice(unit) : nullptr;
      },
      mGarageManager);
  areas.update = mUpdateCalls;
  sync_wiring::Components syncComponents;
  syncComponents.operations = mOperationService;
  syncComponents.devices = mDeviceManager;
  if (mClientProxy) syncComponents.delegate = std::make_shared<SyncClientRelay>(mClientProxy);
  syncComponents.updateScheduler = mScheduler.get();
  syncComponents.animateStatusIcon = [this](bool animate) {
    if (!mStatusMenu) return;
    if (animate) mStatusMenu->startAnimateMenuBarIcon();
    else mStatusMenu->stopAnimateMenuBarIcon();
  };
  mSyncManager = sync_wiring::makeSyncManager(syncComponents);
  ReportingEnvironment::setUploadSettingsSource(sync_wiring::reportingSettingsOver(mSyncManager));
  areas.sync = mSyncManager;
  areas.applicationUpdate = mUpmender;
  DodozeNotificationCenter& center = notificationCenter();
  center.setDevices(devices);
  center.setKnownDevices(std::make_shared<KnownDeviceRecords>(mDeviceManager));
  center.setClient(mClientProxy);
  center.setSyncManager(mSyncManager);
  // The notification center lives as long as the program; the server only borrows it.
  areas.notification = ipc::borrowed<ipc::NotificationCalls>(center);
  service_backends::fill(areas, mClientProxy);
  areas.marine = MarineService::sharedInstance();
  areas.sdCard = std::make_shared<SdCardCallsAdapter>(mSdCardManager, mClientProxy);
  BrindleService::Options brindle;
  brindle.operations = mOperationService;
  brindle.devices = [manager = std::weak_ptr(mDeviceManager)](quint32 unit) -> XMLDevicePtr {
    const auto devices = manager.lock();
    return devices ? devices->getManagedDevice(unit) : nullptr;
  };
  brindle.workspace = mWorkspace;
  mBrindleService = BrindleService::create(std::move(brindle));
  areas.brindle = mBrindleService;

  // The updates' map records cross the connection as their shared base classes.
  registerServiceMapRecordClasses();
  IPCServer::Options serverOptions;
  serverOptions.socketPath = mOptions.socketPath;
  serverOptions.delegate = this;
  mServer = std::make_unique<IPCServer>(std::move(areas), mClientProxy, serverOptions);
}

// ---- The service's own calls and the server's questions

ServiceStatus ServiceAppDelegate::getServiceStatus() {
  MutableServiceStatus status;
  status.setIsLoadingDevices(mDeviceManager && mDeviceManager->isLoadingDevices());
  // A card job runs beside the operation queues: it too stops when the service quits.
  const bool cardJob = MarineService::sharedInstance()->cardJobRunning();
  status.setUpdateStatus((mOperationService && mOperationService->isRunning()) || cardJob ? 1 : 0);
  return status;
}

void ServiceAppDelegate::cancelAllOperations() {
  // Every operation of every queue: the operation service selects them with all 64 type bits.
  if (mOperationService) mOperationService->cancelAllOperations();
}

void ServiceAppDelegate::shutdownService() {
  cancelAllOperations();
  requestTermination();
}

void ServiceAppDelegate::clientRegistered() {
  if (mUpmender) mUpmender->checkForApplicationUpdate(false);
  // Background downloads stop while a program is connected; the scheduler checks every device.
  if (mDownloadManager) mDownloadManager->stop();
  if (mScheduler) mScheduler->clientConnected();
  if (mDeviceManager) mDeviceManager->serverInfo().refreshNicknames();
}

bool ServiceAppDelegate::showOtherVersionAlert(const QString& clientLocation) {
  const ServiceAlert alert{QStringLiteral("OtherVersionRunningHeader"), QStringLiteral("OtherVersionRunningMessage"),
                           clientLocation, QStringLiteral("OkButton"), QStringLiteral("ShowInFinder")};
  return prompter().ask(alert) == ServicePrompter::Answer::SecondButton;
}

void ServiceAppDelegate::revealInFileViewer(const QString& path) {
  // File viewers take a folder: the one that holds the program.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void ServiceAppDelegate::wireDelegates() {
  mDeviceEvents = std::make_unique<ClientProxyDeviceEvents>(mClientProxy);
  mDeviceManager->addDeviceManagerDelegate(mDeviceEvents.get());
  mSdCardManager->addDeviceManagerDelegate(mDeviceEvents.get());
  mPendingBackups = std::make_shared<PendingBackupRestorer>(DeviceIO::agentSource());
  mDeviceManager->addDeviceManagerDelegate(mPendingBackups.get());
  // The universal map helper frees a device it blocked once the device goes away.
  const auto universalMaps = UniversalMapHelper::sharedInstance();
  universalMaps->setDeviceLookup([manager = std::weak_ptr(mDeviceManager)](quint32 unit) -> XMLDevicePtr {
    const auto devices = manager.lock();
    return devices ? devices->getManagedDevice(unit) : nullptr;
  });
  mDeviceManager->addDeviceManagerDelegate(universalMaps.get());
  mServiceDelegation = std::make_unique<service_backends::ClientProxyDelegation>(mClientProxy);
  registerClientProxyWithPendingServices(mClientProxy);
  if (mBrindleService) {
    mDeviceManager->addDeviceManagerDelegate(mBrindleService.get());
    mBrindleService->addBrindleServiceDelegate(mClientProxy);
  }
}

int ServiceAppDelegate::run() {
  if (!applicationWillFinishLaunching()) return mLaunchFailed ? 1 : 0;
  applicationDidFinishLaunching();
  const int status = QCoreApplication::exec();
  shutdown();
  return status;
}

// ---- Menu actions

void ServiceAppDelegate::launchApplication() {
  if (mClientProxy) mClientProxy->openClient({}, true);
}

void ServiceAppDelegate::launchSettings() {
  if (mClientProxy) mClientProxy->openPreferences();
}

// ---- Quitting

void ServiceAppDelegate::terminate() {
  mShowWarningDuringShutdown = true;
  // The user answers before anything is cancelled: staying keeps every operation running.
  if (!applicationShouldTerminate()) return;
  cancelAllOperations();
  if (mClientProxy) mClientProxy->terminateClient();
  quitNow();
}

void ServiceAppDelegate::requestTermination() {
  if (applicationShouldTerminate()) quitNow();
}

bool ServiceAppDelegate::applicationShouldTerminate() {
  if (!mShowWarningDuringShutdown) return true;
  const bool operationsRun = getServiceStatus().updateStatus() == 1;
  ServiceAlert alert;
  if (operationsRun) {
    alert = {QString(), QStringLiteral("QuitConfirmMessage"), QString(), QStringLiteral("DontQuit"),
             QStringLiteral("Quit")};
  } else if (willStartAtLogin()) {
    alert = {QStringLiteral("RunInBackgroundTitle"), QStringLiteral("RunInBackgroundMsg"), QString(),
             QStringLiteral("RunInBackgroundButton"), QStringLiteral("Quit")};
  } else {
    return true;
  }
  if (prompter().ask(alert) == ServicePrompter::Answer::FirstButton) {
    DLOG_INFO("Quit cancelled by the user");
    return false;
  }
  mShowWarningDuringShutdown = false;
  return true;
}

void ServiceAppDelegate::quitNow() {
  if (mTerminating) return;
  mTerminating = true;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void ServiceAppDelegate::applicationWillTerminate() {
  if (!mClientProxy) return;
  mClientProxy->terminateClient();
  if (mDeviceManager && mDeviceEvents) mDeviceManager->removeDeviceManagerDelegate(mDeviceEvents.get());
  if (mDeviceManager && mPendingBackups) mDeviceManager->removeDeviceManagerDelegate(mPendingBackups.get());
  if (mDeviceManager) mDeviceManager->removeDeviceManagerDelegate(UniversalMapHelper::sharedInstance().get());
  mServiceDelegation.reset();
  MarineService::sharedInstance()->removeMarineServiceDelegate(mClientProxy.get());
  if (mBrindleService) {
    if (mDeviceManager) mDeviceManager->removeDeviceManagerDelegate(mBrindleService.get());
    mBrindleService->removeBrindleServiceDelegate();
  }
}

void ServiceAppDelegate::waitForBackgroundWork() {
  // Background work may wait for the main thread, so the main thread keeps serving it.
  QThreadPool* pool = QThreadPool::globalInstance();
  QElapsedTimer timer;
  timer.start();
  while (!platform::hb::waitForDone(*pool, 20)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (timer.elapsed() > mOptions.shutdownWaitMs) {
      DLOG_WARN("Background work is still running after {} ms; the service ends anyway", timer.elapsed());
      return;
    }
  }
  QCoreApplication::sendPostedEvents();
}

void ServiceAppDelegate::shutdown() {
  if (mShutDown) return;
  mShutDown = true;
  if (!mStarted && !mClientProxy) return;
  DLOG_INFO("Dodoze Ostrel Service is stopping");
  applicationWillTerminate();
  if (mStatusMenu) mStatusMenu->deactivate();
  if (mOperationService) mOperationService->setToolTipPresenter({});
  win::FlushRegistryStore();
  // No new requests: the IPC server goes first.
  mServer.reset();
  // The update checks and background downloads end before the components they use.
  if (mUpdateEvents) static_cast<ClientProxyUpdateEvents&>(*mUpdateEvents).detach();
  if (mDownloadEvents) static_cast<AppDownloadEvents&>(*mDownloadEvents).detach();
  mDownloadManager.reset();
  mScheduler.reset();
  // A search for ANT devices waits on the stick for a minute or more, a background search for an
  // hour: their waits end before the background work is waited for.
  if (mAntManager) mAntManager->stop();
  if (mOperationService) mOperationService->cancelAllOperations();
  waitForBackgroundWork();
  // The sync manager ends before the operation service it queues on.
  if (mSyncManager) {
    mSyncManager->stop();
    SyncManager::setSharedManager(nullptr);
    notificationCenter().setSyncManager(nullptr);
    mSyncManager.reset();
  }

  // Device detection: the volume watcher and the USB monitor end with the last owner of the
  // manager and of the workspace.
  notificationCenter().setDevices(nullptr);
  OperationEnvironment::setDeviceManager(nullptr);
  if (mDeviceManager) mDeviceManager->setDeviceAttachedStarter({});
  std::weak_ptr<DeviceManager> manager = mDeviceManager;
  mDeviceManager.reset();
  if (mSdCardManager) mSdCardManager->removeDeviceManagerDelegate(mDeviceEvents.get());
  DodozeSdCardManager::install(nullptr);
  mSdCardManager.reset();
  mDeviceEvents.reset();
  // The Brindle service queues on the operation service, whose firmware services hold the
  // scheduler: it goes with the operation service.
  mBrindleService.reset();
  mOperationService.reset();
  mProgressDelegate.reset();
  // The update calls hold the scheduler, and the scheduler the device manager: they go once the
  // operation service and the sync manager, which use the scheduler by pointer, are gone.
  mUpdateCalls.reset();
  waitForBackgroundWork();
  if (!manager.expired()) DLOG_WARN("The device manager is still in use at shutdown");
  Workspace::setShared(nullptr);
  if (mWorkspace) mWorkspace->stopWatching();
  mWorkspace.reset();
  // The ANT stick is closed (its threads joined) and its timer stopped while the main thread still
  // runs, also when a device's agent still holds the manager.
  if (mAntManager) mAntManager->closeStick();
  AntManager::setSharedInstance(nullptr);
  mAntManager.reset();

  // The network threads of the downloads and of the web requests end last.
  // Requests that end meanwhile may start follow-ups on the shared pool and those new
  // requests; the main thread serves nothing more, so a few rounds see such chains out.
  FileDownloadOperation::shutdownNetworking();
  for (int round = 0; round < 5; ++round) {
    platform::hb::waitForDone(*QThreadPool::globalInstance(), mOptions.shutdownWaitMs);
    if (webnet::shutdown(mOptions.shutdownWaitMs) && QThreadPool::globalInstance()->activeThreadCount() == 0) break;
  }

  mStatusMenu.reset();
  mClientProxy.reset();
  // Qt's own threads (bus connection, proxy look-up, host look-up pool) end with the
  // application object; threads that were just ended may still be listed while they exit.
  DLOG_DEBUG("Threads at the end of the shutdown: {}", otherThreadNames().join(QStringLiteral(", ")));
  DLOG_INFO("Dodoze Ostrel Service has stopped.");
}

bool ServiceAppDelegate::willStartAtLogin() const {
  return mOptions.willStartAtLogin ? mOptions.willStartAtLogin() : LoginItemHelper::willStartAtLogin();
}

bool ServiceAppDelegate::isClientRunning() const {
  return RunningApplicationUtil::isApplicationRunningWithBundleId(kVastelApplicationClientBundleId);
}

// ---- Self-update decisions

bool ServiceAppDelegate::canInstallApplicationUpdate(bool required, bool clientInitiated) {
  if (clientInitiated) return true;
  if (!isClientRunning()) return false;
  if (!required) return true;
  const auto progress = mUpmender ? mUpmender->applicationUpdateProgress() : std::nullopt;
  const QString version = progress ? progress->userInfo().version.value_or(QString()) : QString();
  std::weak_ptr<ClientProxy> proxy = mClientProxy;
  platform::dispatchMain([proxy, version] {
    if (auto client = proxy.lock()) client->requiredAppUpdateAvailable(version);
  });
  return false;
}

void ServiceAppDelegate::didStartApplicationUpdate() {
  mShowWarningDuringShutdown = false;
  if (isClientRunning() && mClientProxy) mClientProxy->terminateClient();
  quitNow();
}

// ---- Notifications about updates

QString ServiceAppDelegate::updatesMessageKey(const UpdateGroup& group, bool supportsGolfCourses) {
  const bool firmware = !group.recommendedFirmware().isEmpty();
  if (!group.safetyCameraUpdates().isEmpty() || !group.dlcUpdates().isEmpty())
    return QStringLiteral("UpdatesAvailableMessage");
  if (!group.mapUpdates().isEmpty() && !group.partialMaps()) {
    if (supportsGolfCourses)
      return firmware ? QStringLiteral("NewCoursesAndSoftwareAvailable") : QStringLiteral("NewCoursesAvailable");
    return firmware ? QStringLiteral("NewMapsAndSoftware") : QStringLiteral("NewMapsAvailable");
  }
  return firmware ? QStringLiteral("NewSoftwareAvailable") : QString();
}

void ServiceAppDelegate::updatesAvailable(const UpdateGroup& group) {
  if (group.mapUpdates().isEmpty() && group.recommendedFirmware().isEmpty()) return;
  if (mServer && mServer->isClientConnected()) return;
  const XMLDevicePtr device = mDeviceManager ? mDeviceManager->getManagedDevice(group.deviceId()) : nullptr;
  const auto capabilities = device ? device->capabilities() : std::nullopt;
  const QString key = updatesMessageKey(group, capabilities && capabilities->supportsFennickUpdates());
  if (key.isEmpty()) return;
  QString message = DodozeBundles::getClientLocalizedString(key);
  message.replace(QLatin1String("%@"), device ? device->model() : QString());
  notificationCenter().notifyWithTitle(DodozeBundles::getClientLocalizedString(QStringLiteral("UpdatesAvailableTitle")),
                                       message);
}

void ServiceAppDelegate::updateDownloadCompleteForDevice(quint32 unitID) {
  const XMLDevicePtr device = mDeviceManager ? mDeviceManager->getManagedDevice(unitID) : nullptr;
  QString message = DodozeBundles::getClientLocalizedString(QStringLiteral("UpdatesReadyMessage"));
  message.replace(QLatin1String("%@"), device ? device->model() : QString());
  notificationCenter().notifyWithTitle(DodozeBundles::getClientLocalizedString(QStringLiteral("UpdatesReadyTitle")),
                                       message);
}
