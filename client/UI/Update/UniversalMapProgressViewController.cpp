#include "client/UI/Update/UniversalMapProgressViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/OptionalMapsDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QUuid>
#include <cmath>
#include <memory>

namespace {

constexpr int kBannerType = 3;

bool isFitnessSync(const OperationToken& token) {
  return token.operationType() == kOperationTypeSyncUpload || token.operationType() == kOperationTypeSyncDownload;
}

QList<UniversalMapUpdate> failedMapsOf(const DeviceOpProgress& progress) {
  return progress.info().failedMaps.value_or(QList<UniversalMapUpdate>());
}

}  // namespace

UniversalMapProgressViewController::UniversalMapProgressViewController(Mode mode, ServiceClient& ipcClient,
                                                                       BannerBar& notificationCenter,
                                                                       NavigationController* navController,
                                                                       ClientDevicePtr device,
                                                                       UsageTelemetry* telemetry)
    : mMode(mode),
      mClient(ipcClient),
      mNotificationCenter(notificationCenter),
      mNavController(navController),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()),
      mTelemetry(telemetry ? *telemetry : UsageTelemetry::shared()),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mRules(this, "UniversalMapProgressViewController") {
  setObjectName(QStringLiteral("UniversalMapProgressViewController"));
  mViews = makeProgressPageViews(this);
  mViews.percent->show();

  mTelemetryGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  mTelemetry.trackEvent(
      kTelemetryEvent,
      {{QStringLiteral("device"), QStringLiteral("%1 %2").arg(unitID()).arg(mDevice ? mDevice->model() : QString())},
       {QStringLiteral("update_id"), mTelemetryGuid}});
  if (mode != Mode::Wizard) mViews.title->setText(text("ApplyingChanges"));
  if (mode == Mode::MyMaps) {
    // The page has no way to stop the device's changes (nor does the service's operation): it
    // says so, beside the time they take.
    const QString name = !mDevice ? QString() : mDevice->name().isEmpty() ? mDevice->model() : mDevice->name();
    mViews.status->setWordWrap(true);
    mViews.status->setText(name.isEmpty() ? text("MapChangesCannotStop")
                                          : fillPlaceholders(text("MapChangesCannotStopKeepConnected"), {name}));
    mViews.status->show();
  }
}

UniversalMapProgressViewController::UniversalMapProgressViewController(
    WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy, QList<OperationToken> tokens,
    ServiceClient& ipcClient, BannerBar& notificationCenter, ClientDevicePtr device, UsageTelemetry* telemetry)
    : UniversalMapProgressViewController(Mode::Wizard, ipcClient, notificationCenter, nullptr,
                                         device ? std::move(device)
                                         : queueProxy && queueProxy->device()
                                             ? std::make_shared<const ClientDevice>(*queueProxy->device())
                                             : nullptr,
                                         telemetry) {
  mDelegateObject = dynamic_cast<QObject*>(delegate);
  mQueueProxy = std::move(queueProxy);
  mTokens = std::move(tokens);
  showStepTitle();
}

// The wizard makes its pages before it has counted its steps: the title is set again once the
// page shows.
void UniversalMapProgressViewController::showStepTitle() {
  WizardDelegate* wizard = delegate();
  mViews.title->setText(stepTitle(wizard, text("DownloadingMaps")));
}

UniversalMapProgressViewController::UniversalMapProgressViewController(
    UniversalMapUpdateRequest request, ServiceClient& ipcClient, BannerBar& notificationCenter,
    NavigationController& navController, ClientDevicePtr device, UsageTelemetry* telemetry)
    : UniversalMapProgressViewController(Mode::MyMaps, ipcClient, notificationCenter, &navController, std::move(device),
                                         telemetry) {
  mRequest = std::move(request);
}

UniversalMapProgressViewController::UniversalMapProgressViewController(
    UniversalMapInstallToComputerRequest request, ServiceClient& ipcClient, BannerBar& notificationCenter,
    NavigationController& navController, ClientDevicePtr device, UsageTelemetry* telemetry)
    : UniversalMapProgressViewController(Mode::ComputerInstall, ipcClient, notificationCenter, &navController,
                                         std::move(device), telemetry) {
  mComputerInstallRequest = std::move(request);
}

UniversalMapProgressViewController::~UniversalMapProgressViewController() = default;

WizardDelegate* UniversalMapProgressViewController::delegate() const {
  return update_pages::wizardOf(mDelegateObject.data());
}

quint32 UniversalMapProgressViewController::unitID() const {
  if (mDevice) return mDevice->unitID();
  if (mRequest) return mRequest->unitID();
  if (mComputerInstallRequest) return mComputerInstallRequest->unitID();
  return update_pages::unitIDOf(mDevice, mQueueProxy);
}

void UniversalMapProgressViewController::viewDidAppear(bool) {
  if (mMode == Mode::Wizard) showStepTitle();
  mRules.pageShown();
  mRules.verifyDeviceConnection(
      unitID(), mClient,
      [this] {
        mRules.setPageComplete();
        // Asked while the service was gone: the changes could not be applied, and the page says why.
        if (!mClient.service()) postBanner("MapUpdateEndedWithService", kBannerDisplayError);
        doCancel();
      },
      [this] { followTheOperation(); });
}

void UniversalMapProgressViewController::followTheOperation() {
  if (mRules.pageComplete()) return;
  mListening.start();
  if (mMode != Mode::Wizard) return startOperation();
  if (mTokens.isEmpty() || !mQueueProxy) return;
  const auto saved = mQueueProxy->progressForToken(mTokens.first());
  if (!saved) return;
  if (saved->phase() == kPhaseFailed) return stepFailed(*saved);
  if (saved->phase() == kPhaseSucceeded) {
    mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid}});
    // Done before the page came up: its minimum time on screen says so, not an empty bar.
    mCurrentProgress = 100.0;
    showProgressFigures(mViews, 100.0, 0.0, 0.0);
    return mRules.continueToNextPage([this] {
      if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
    });
  }
  // Where the operation stands, at once.
  refreshDisplay(*saved);
}

void UniversalMapProgressViewController::startOperation() {
  if (!mTokens.isEmpty()) return;
  IPCServiceProtocol* service = mClient.service();
  std::optional<OperationToken> token;
  mStarting = true;
  if (service && mRequest) token = service->startUniversalMapUpdate(*mRequest);
  if (service && mComputerInstallRequest) token = service->startUniversalMapComputerInstall(*mComputerInstallRequest);
  mStarting = false;
  const QList<DeviceOpProgress> held = std::exchange(mHeldProgress, {});
  if (!token) {
    DLOG_WARN("UniversalMap operation could not be started");
    postBanner(mClient.service() ? "InstallFailed" : "MapUpdateEndedWithService", kBannerDisplayError);
    mRules.setPageComplete();
    return doCancel();
  }
  mTokens = {*token};
  // What arrived before the token was known: only that operation's progress counts.
  for (const DeviceOpProgress& progress : held) progressUpdated(progress, unitID());
}

void UniversalMapProgressViewController::progressUpdated(const DeviceOpProgress& progress, quint32 unit) {
  if (mStarting) {
    if (unit == unitID()) mHeldProgress.append(progress);
    return;
  }
  if (mTokens.isEmpty() || !mRules.accepts(progress, unit, unitID(), {mTokens.first()})) return;
  if (isFitnessSync(progress.token())) return;
  switch (progress.phase()) {
    case kPhaseFailed: return stepFailed(progress);
    case kPhaseCanceled:
      // An operation that ended without finishing is no success.
      DLOG_INFO("UniversalMap operation {} was cancelled", progress.token().identifier().toStdString());
      mRules.setPageComplete();
      return doCancel();
    case kPhaseSucceeded:
      if (mMode == Mode::Wizard) {
        // The page's last moments on screen read done.
        mCurrentProgress = 100.0;
        showProgressFigures(mViews, 100.0, 0.0, 0.0);
        mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid},
                                                {QStringLiteral("update_finish"), QStringLiteral("True")}});
        return mRules.continueToNextPage([this] {
          if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
        });
      }
      if (mMode == Mode::ComputerInstall) {
        mTelemetry.trackEvent(kComputerInstallTelemetryEvent,
                              {{QStringLiteral("update_id"), mTelemetryGuid},
                               {QStringLiteral("update_finish"), QStringLiteral("True")},
                               {QStringLiteral("display_name"), mComputerInstallRequest->map().displayName()}});
      } else {
        mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid},
                                                {QStringLiteral("update_finish"), QStringLiteral("True")}});
      }
      mRules.setPageComplete();
      return doSuccess();
    default: QTimer::singleShot(0, this, [this, progress] { refreshDisplay(progress); });
  }
}

void UniversalMapProgressViewController::refreshDisplay(const DeviceOpProgress& progress) {
  const double percent = progress.percentComplete() * 100.0;
  mCurrentProgress = std::isnan(percent) ? 100.0 : std::min(percent, 100.0);
  // The operations report bytes per second; the text wants kilobytes.
  showProgressFigures(mViews, mCurrentProgress, progress.currentTransferRate() / 1024.0, progress.timeRemaining());
  if (mCurrentProgress >= 100.0) {
    mViews.bar->setRange(0, 0);
    mViews.time->hide();
    mViews.rate->hide();
  }
}

void UniversalMapProgressViewController::postBanner(const char* key, int displayType) {
  postBannerText(text(key), displayType);
}

void UniversalMapProgressViewController::postBannerText(const QString& words, int displayType) {
  mNotificationCenter.postNotification(
      PageNotification::notificationForDevice(unitID(), words, kBannerType, displayType));
}

void UniversalMapProgressViewController::stepFailed(const DeviceOpProgress& progress) {
  bool banner = true;
  if (mCompletionBlock) {
    if (mCompletionBlock()) return;
    banner = false;
  }
  if (banner) {
    DLOG_INFO("UniversalMap operation {} failed", progress.token().identifier().toStdString());
    // Why, where the service said (the device stayed away), or that the service stopped under it.
    const bool serviceStopped = update_pages::progressError(progress).domain() == QLatin1String(kIPCCallErrorDomain);
    postBannerText(serviceStopped ? text("MapUpdateEndedWithService") : update_pages::installFailedText(progress),
                   kBannerDisplayError);
  }
  mRules.setPageComplete();
  const QList<UniversalMapUpdate> failed = failedMapsOf(progress);
  if (!failed.isEmpty() && mMode == Mode::MyMaps)
    return onOperationException(failed, update_pages::failureReason(progress));
  doCancel();
}

void UniversalMapProgressViewController::onOperationException(const QList<UniversalMapUpdate>& failedMaps,
                                                              const QString& reason) {
  if (!mNavController) return doCancel();
  QDialog* errorWindow =
      doors::open<doors::MapTransferErrorWindow>(window(), {.failedMaps = failedMaps,
                                                            .device = mDevice,
                                                            .notificationCenter = &mNotificationCenter,
                                                            .navigation = mNavController});
  const auto failed = [this, reason] {
    DLOG_INFO("UniversalMap MyMapsFlow operation failed");
    postBannerText(
        reason.isEmpty() ? text("MapChangesFailed") : fillText(QStringLiteral("MapChangesFailedBecause"), {reason}),
        kBannerDisplayError);
    if (mNavController) mNavController->popToHome(true);
  };
  if (!errorWindow) return failed();
  DialogRunner::shared().open(errorWindow, this, [failed](int code) {
    if (code != 1) failed();
  });
}

void UniversalMapProgressViewController::doCancel() {
  if (mMode == Mode::Wizard) {
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
    return;
  }
  if (mNavController) mNavController->popToHome(true);
}

void UniversalMapProgressViewController::doSuccess() {
  DLOG_INFO("UniversalMap MyMapsFlow operation succeeded");
  postBanner("MapChangesCompleted", kBannerDisplaySuccess);
  if (mNavController) mNavController->popToHome(true);
}

void UniversalMapProgressViewController::serviceConnectionLost() {
  if (!mTokens.isEmpty()) progressUpdated(update_pages::endedWithTheService(mTokens.first()), unitID());
}

void UniversalMapProgressViewController::viewWillDisappear(bool) {
  mRules.setPageComplete();
  mListening.stop();
}
