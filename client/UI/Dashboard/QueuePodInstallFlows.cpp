#include "client/UI/Dashboard/QueuePodInstallFlows.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/ActionPodViewController.h"
#include "client/UI/Dashboard/ClientDeviceConnection.h"
#include "client/UI/Dashboard/Updates/DetailsRow.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/OptionalMapsDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "core/DLC/DLCContent.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Log.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <any>

namespace {

constexpr int kConnectIndicatorDelayMs = 200;

// The window answers with its end code: anything but 0 is a yes (while `asker` lives).
void runWindow(QDialog* window, QObject* asker, std::function<void(bool)> then) {
  if (!window) return then(false);
  DialogRunner::shared().open(window, asker, [then = std::move(then)](int answer) { then(answer != 0); });
}

QStringList identifiersOf(const UpdateGroup::ObjectsByKey& objects) {
  QStringList keys;
  for (auto it = objects.cbegin(); it != objects.cend(); ++it) keys << it.key()->identifier();
  keys.sort();
  return keys;
}

}  // namespace

InstallingQueuePodViewController::InstallingQueuePodViewController(const QueuePodInputs& inputs, QWidget* parent)
    : QueuePodViewController(inputs, parent), mInputs(inputs) {
  installDefaultSteps();
}

ServiceClient& InstallingQueuePodViewController::client() const {
  return mInputs.ipcClient ? *mInputs.ipcClient : ServiceClient::shared();
}

void InstallingQueuePodViewController::installDefaultSteps() {
  mSteps.connectDevice = [this](quint32 unitId, std::function<void(bool)> then) {
    ensureDeviceConnected(client(), unitId, this, std::move(then));
  };
  mSteps.reconnectDevice = [this](quint32 unitId, std::function<void(bool)> then) {
    runWindow(doors::open<doors::ConnectDeviceWindow>(this, {.unitId = unitId, .reconnect = true}), this,
              std::move(then));
  };
  mSteps.ensureConnection = [this](quint32 unitId, std::function<void(bool)> block) {
    client_device_connection::ensureConnection(unitId, client(), std::move(block), this);
  };
  mSteps.askAppPermissions = [this](const AppItem& app, std::function<void(bool)> then) {
    runWindow(doors::open<doors::AppPermissionsWindow>(
                  this, {.appId = app.appId(), .appName = app.displayName(), .permissions = app.permissions()}),
              this, std::move(then));
  };
  mSteps.sendAppsToStore = [](quint32 unitId, const QList<AppItem>& apps,
                              std::function<void(bool, const std::optional<Error>&)> done) {
    performTypedRequest(
        std::make_shared<InstallAppsToZantrioDelegate>(unitId, apps),
        [done = std::move(done)](const std::optional<QVariantMap>& result, const std::optional<Error>& error) {
          done(result.has_value() && !error, error);
        });
  };
  mSteps.startDirectInstall = [this](quint32 unitId, const UpdateRequest& request) {
    OAuthUtil& oauth = mInputs.oauthUtil ? *mInputs.oauthUtil : OAuthUtil::sharedInstance();
    auto proxy = OperationQueueProxy::create(client(), oauth, unitId, updatableSdCardId());
    DLCOperationTracker& tracker = mInputs.dlcTracker ? *mInputs.dlcTracker : DLCOperationTracker::sharedInstance();
    tracker.updateDLCOperationforDevice(unitId, proxy, std::nullopt);
    proxy->startUpdates(request);
  };
}

void InstallingQueuePodViewController::connectionGuard(std::function<void()> passed, bool promptWhenDisconnected) {
  const ClientDevicePtr d = device();
  if (!d) return;
  const auto passedIf = [passed = std::move(passed)](bool yes) {
    if (yes) passed();
  };
  if (d->connected()) {
    IPCServiceProtocol* service = client().service();
    const bool canStart = service && service->canStartUniversalMapUpdateForDevice(d->unitID());
    if (!canStart) return mSteps.reconnectDevice(d->unitID(), passedIf);
    return passedIf(true);
  }
  if (!promptWhenDisconnected) return passedIf(true);
  mSteps.connectDevice(d->unitID(), passedIf);
}

void InstallingQueuePodViewController::install() {
  DLOG_INFO("Install clicked");
  if (!updates()) return;
  // The group as it stood when the button was pressed.
  const UpdateGroup copy = *updates();
  connectionGuard([this, copy] {
    QPointer<InstallingQueuePodViewController> self(this);
    ensureConnectionWithCompletionBlock([self, copy](bool reachable) {
      if (!self) return;
      self->state().setConnecting(false);
      self->state().setConnectAnimating(false);
      if (reachable) self->installAppsAndUpdates(copy);
    });
  });
}

void InstallingQueuePodViewController::ensureConnectionWithCompletionBlock(std::function<void(bool)> block) {
  state().setConnecting(true);
  QPointer<InstallingQueuePodViewController> self(this);
  QTimer::singleShot(kConnectIndicatorDelayMs, this, [self] {
    if (self && self->state().connecting()) self->state().setConnectAnimating(true);
  });
  mSteps.ensureConnection(unitID(), std::move(block));
}

void InstallingQueuePodViewController::installAppsAndUpdates(const UpdateGroup& group) {
  QList<AppItem> offeredApps;
  const auto& offered = group.zantrioAppUpdates();
  for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
    if (it.value().metaType() != QMetaType::fromType<AppItem>()) continue;
    offeredApps << it.value().value<AppItem>();
  }
  const AskAppPermissions ask = [this](const AppItem& app, QObject*, std::function<void(bool)> then) {
    mSteps.askAppPermissions(app, std::move(then));
  };
  details_rows::allowedApps(offeredApps, this, ask,
                            [this, group](const QList<AppItem>& apps) { sendApps(group, apps); });
}

void InstallingQueuePodViewController::sendApps(const UpdateGroup& group, const QList<AppItem>& apps) {
  if (apps.isEmpty()) return continueInstallAll(group);

  QPointer<InstallingQueuePodViewController> self(this);
  mSteps.sendAppsToStore(unitID(), apps, [self, group](bool sent, const std::optional<Error>& error) {
    if (!self) return;
    if (sent) return self->continueInstallAll(group);
    QTimer::singleShot(0, self, [self, error] {
      if (!self) return;
      if (error) DLOG_WARN("InstallAppsToZantrio Failed (Error Code: {})", static_cast<long>(error->code()));
      DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerError"), {}, {QStringLiteral("OkButton")}}, self);
    });
  });
}

void InstallingQueuePodViewController::continueInstallAll(const UpdateGroup& group) {
  QPointer<InstallingQueuePodViewController> self(this);
  if (state().updateIsGolfSoftwareOnly()) {
    const UpdateRequest request = UpdateRequest::installAllRequestWithGolfSoftwareOnlyUpdateGroup(group);
    EulaAgent::sharedInstance().showEulaModalForUrls(eulaUrlsOfUpdates(request.allQueuedUpdates()), client(),
                                                     [self, request](bool cancelled) {
                                                       if (self && !cancelled) self->installUpdates(request);
                                                     });
    return;
  }
  if (!group.mapUpdates().isEmpty() || !group.universalMapUpdates().isEmpty() ||
      !group.recommendedFirmware().isEmpty() || !group.computerOnlyUpdates().isEmpty())
    return installMainCase(group);
  if (group.safetyCameraUpdates().isEmpty()) {
    mSteps.connectDevice(unitID(), [this](bool connected) {
      if (!connected) return;
      if (IPCServiceProtocol* service = client().service()) service->startKinexaSync(unitID(), true);
    });
    return;
  }
  installSafetyCameras(group);
}

void InstallingQueuePodViewController::installMainCase(const UpdateGroup& group) {
  const ClientDevicePtr d = device();
  IPCServiceProtocol* service = client().service();
  const bool optionalMaps = d && d->capabilities() && d->capabilities()->supportsOptionalMaps(*d);
  if (optionalMaps && !group.universalMapUpdates().isEmpty() && service &&
      !details_rows::universalMapsFit(*service, group, *d, mInputs.notificationCenter, this, [this] { manageMaps(); }))
    return;
  UpdateRequest request = UpdateRequest::installAllRequestWithUpdateGroup(group);
  const auto& software = group.recommendedFirmware();
  if (std::any_of(software.cbegin(), software.cend(), [](const FirmwareUpdate& f) { return f.requiresRestart(); }))
    request = UpdateRequest::installSoftwaresRequestWithUpdateGroup(group);
  QPointer<InstallingQueuePodViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(eulaUrlsOfUpdates(request.allQueuedUpdates()), client(),
                                                   [self, request](bool cancelled) {
                                                     if (self && !cancelled) self->installUpdates(request);
                                                   });
}

void InstallingQueuePodViewController::installSafetyCameras(const UpdateGroup& group) {
  mSteps.connectDevice(unitID(), [this, group](bool connected) {
    if (connected) agreeAndInstallSafetyCameras(group);
  });
}

void InstallingQueuePodViewController::agreeAndInstallSafetyCameras(const UpdateGroup& group) {
  const QVariantList cameras = update_items::valuesOf(group.safetyCameraUpdates());
  QPointer<InstallingQueuePodViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(
      eulaUrlsOfUpdates(cameras), client(), [self, cameras](bool cancelled) {
        if (!self) return;
        if (cancelled) {
          DLOG_INFO("QueuePodViewController: EULA not accepted for safety camera updates");
          return;
        }
        self->mSteps.startDirectInstall(self->unitID(), UpdateRequest::updateRequestWithOptionalUpdates(cameras));
        self->selectTab(QString::fromLatin1(kQueuePodTabDownloading));
      });
}

void InstallingQueuePodViewController::installUpdates(const UpdateRequest& request) {
  if (!mInputs.navController) return;
  details_rows::pushUpdateIntro(*mInputs.navController, mInputs.notificationCenter, unitID(), request,
                                state().updateIsGolfSoftwareOnly());
}

template <typename Door>
void InstallingQueuePodViewController::pushPage(const typename Door::Args& arguments) {
  if (!mInputs.navController) return;
  QWidget* page = doors::open<Door>(PageContext{mInputs.navController, mInputs.notificationCenter}, arguments);
  mInputs.navController->pushViewController(page, true);
}

template <typename Args>
Args InstallingQueuePodViewController::groupArguments(const UpdateGroup& group) const {
  Args arguments;
  arguments.updateGroup = group;
  arguments.unitId = group.deviceId();
  arguments.updateKeys = identifiersOf(group.mapUpdates());
  arguments.isGolfSoftwareUpdateOnly = state().updateIsGolfSoftwareOnly();
  return arguments;
}

void InstallingQueuePodViewController::manageMaps() {
  DLOG_INFO("Manage Maps clicked");
  connectionGuard([this] { pushPage<doors::MyMapsPage>({.unitId = unitID()}); });
}

void InstallingQueuePodViewController::viewDetails() {
  DLOG_INFO("View details clicked");
  if (!updates()) return;
  connectionGuard(
      [this] {
        if (updates()) pushPage<doors::ViewDetailsPage>(groupArguments<doors::ViewDetailsPage::Args>(*updates()));
      },
      false);
}

void InstallingQueuePodViewController::viewMapDetails() {
  DLOG_INFO("View Map Details clicked");
  if (!updates()) return;
  connectionGuard([this] {
    if (!updates()) return;
    auto arguments = groupArguments<doors::MapDetailsPage::Args>(*updates());
    const ClientDevicePtr d = device();
    arguments.supportsFennickUpdates = d && d->capabilities() && d->capabilities()->supportsFennickUpdates();
    pushPage<doors::MapDetailsPage>(arguments);
  });
}

void InstallingQueuePodViewController::viewWorldWideMapOptions() {
  if (!updates() || !mInputs.navController || !mInputs.notificationCenter) return;
  const QVariant map = findWorldWideMap();
  MapOptionsOffer offer;
  if (map.metaType() == QMetaType::fromType<MapUpdate>()) offer.mapUpdate = map.value<MapUpdate>();
  else if (map.metaType() == QMetaType::fromType<ComputerMapUpdate>())
    offer.computerUpdate = map.value<ComputerMapUpdate>();
  else return;
  mInputs.navController->pushViewController(
      new MapOptionsViewController(client(), *mInputs.navController, *mInputs.notificationCenter,
                                   ActiveItem::sharedInstance(), offer, *updates()),
      true);
}

void InstallingQueuePodViewController::startManualSync() {
  forgetSyncNews();
  QPointer<InstallingQueuePodViewController> self(this);
  ensureConnectionWithCompletionBlock([self](bool reachable) {
    if (!self) return;
    self->state().setConnecting(false);
    self->state().setConnectAnimating(false);
    if (!reachable) return;
    if (IPCServiceProtocol* service = self->client().service()) service->startKinexaSync(self->unitID(), true);
  });
}
