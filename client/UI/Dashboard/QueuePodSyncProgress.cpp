// The queue pod's consent check, fitness-service sync progress and downloadable-content progress.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Dashboard/DeviceConsentCheck.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/SyncSummary.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/sync/SyncRecords.h"
#include "platform/Log.h"

#include <QLabel>
#include <QProgressBar>

namespace {

constexpr quint64 kBarrierInstallOptions = 16;
constexpr qsizetype kMaxUnfollowedEnds = 256;

// The fitness-service true-up follows an upload: its failure is no failed sync.
bool isTrueUp(const DeviceOpProgress& progress) { return progress.token().operationType() == kOperationTypeTrueUp; }

// The operations heard from so far.
QList<DeviceOpProgress> heardFrom(const QHash<OperationToken, std::optional<DeviceOpProgress>>& progresses) {
  QList<DeviceOpProgress> heard;
  for (const std::optional<DeviceOpProgress>& progress : progresses)
    if (progress) heard << *progress;
  return heard;
}

}  // namespace

// ---- Consent

void QueuePodViewController::getConsentForDevice() {
  if (!mDevice) return;
  checkForRequiredConsents().then(this, [this](bool granted) {
    if (granted) checkForOtherConsents();
  });
}

namespace {

// The consent question for the device.
CheckConsentsRequest consentRequest(const ClientDevice& device, bool cache, QList<ConsentType> types) {
  CheckConsentsRequest request;
  request.capabilities = device.capabilities();
  request.unitId = device.unitID();
  request.supportsKinexa = device.isSupportedByKinexa();
  request.supportsDriveLogs = device.capabilities() && device.capabilities()->supportsDriveLogs(device);
  request.cache = cache;
  request.consentTypes = std::move(types);
  return request;
}

}  // namespace

QFuture<bool> QueuePodViewController::checkForRequiredConsents() {
  const auto request = consentRequest(*mDevice, false, {kConsentTypeKinexaPrivacy, kConsentTypeGolfPrivacy});
  return mConsentCheck->checkForConsents(request).then(this, [this](bool granted) {
    if (!granted) {
      DLOG_WARN("Required consents were not given or obtainable for device {}", unitID());
      // The user leaves the dashboard.
      if (mNavController) mNavController->popViewControllerAnimated(true);
    }
    return granted;
  });
}

QFuture<bool> QueuePodViewController::checkForOtherConsents() {
  const auto request = consentRequest(*mDevice, true, {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload});
  return mConsentCheck->checkForConsents(request).then(this, [this](bool granted) {
    state().setConsentStateGranted(granted);
    if (!granted) {
      DLOG_WARN("Appropriate consent was not given or obtainable for device {}", unitID());
      selectUpdatesTab();
    }
    configure();
    return granted;
  });
}

void QueuePodViewController::checkConsentsComplete(const CheckConsentsResponse& response,
                                                   const std::optional<Error>& error) {
  mConsentCheck->checkConsentsComplete(response, error);
}

// ---- Banners

void QueuePodViewController::dismissCurrentBanner() {
  if (mNotificationCenter && mCurrentBanner) mNotificationCenter->dismissNotification(mCurrentBanner);
}

void QueuePodViewController::postCurrentBanner(const char* key, int displayType) {
  postCurrentBannerText(text(key), displayType);
}

void QueuePodViewController::postCurrentBannerText(const QString& shown, int displayType) {
  postCurrentBanner(PageNotification::notificationForDevice(unitID(), shown, kQueuePodBannerType, displayType));
}

void QueuePodViewController::postCurrentBanner(PageNotificationPtr banner) {
  mCurrentBanner = std::move(banner);
  if (mNotificationCenter) mNotificationCenter->postNotification(mCurrentBanner);
}

void QueuePodViewController::postSyncSummary(const QList<DeviceOpProgress>& progresses) {
  const bool news = syncCarriesNews(progresses);
  const bool asked = std::exchange(mSyncAskedFor, false);
  // A sync with nothing to tell (the restarted device's own, right after the sync that installed
  // its software) leaves the result that told something while it is still shown, in the words of
  // what the device reports now; the bar keeps another page's banner that tells what happened to
  // the device (an install's) in its place too.
  if (!news && syncNewsShown()) return refreshSyncNews();
  postCurrentBanner(syncSummaryBanner(unitID(), progresses, mClient, kQueuePodBannerType, asked));
  mNewsBanner = news ? mCurrentBanner : nullptr;
  mNewsProgresses = news ? progresses : QList<DeviceOpProgress>();
}

bool QueuePodViewController::syncNewsShown() const {
  return mNewsBanner && mNewsBanner == mCurrentBanner && mNotificationCenter &&
         mNotificationCenter->hasNotificationOfType(kQueuePodBannerType, unitID());
}

void QueuePodViewController::refreshSyncNews() {
  if (!syncNewsShown()) return;
  const QString now = syncSummary(mNewsProgresses, mClient, unitID());
  if (now == mNewsBanner->displayText()) return;
  dismissCurrentBanner();
  postCurrentBannerText(now, syncSetFilesAside(mNewsProgresses) ? kBannerDisplayWarning : kBannerDisplaySuccess);
  mNewsBanner = mCurrentBanner;
}

// ---- Sync

void QueuePodViewController::configure() {
  IPCServiceProtocol* s = service();
  mEndsDuringCall.emplace();
  QList<DeviceOpProgress> progresses =
      s && mDevice ? s->getCurrentSyncProgressesForDevice(unitID()) : QList<DeviceOpProgress>();
  // An operation whose end came while the call waited has ended, whatever the answer says.
  const QList<DeviceOpProgress> ends = std::exchange(mEndsDuringCall, std::nullopt).value_or(QList<DeviceOpProgress>());
  for (const DeviceOpProgress& end : ends) {
    for (DeviceOpProgress& progress : progresses)
      if (progress.token() == end.token()) progress = end;
  }
  state().setAreSyncsRunning(false);
  bool syncError = false;
  bool uploadResult = false;
  if (state().consentStateGranted()) {
    for (const DeviceOpProgress& progress : progresses) {
      if (!progress.isComplete()) {
        state().setAreSyncsRunning(true);
        break;
      }
      if (progress.phase() == kPhaseFailed) {
        (isTrueUp(progress) ? uploadResult : syncError) = true;
        break;
      }
    }
  }
  if (state().areSyncsRunning()) {
    syncStarted(progresses, unitID());
    return;
  }
  if (state().downloadRunning()) return;
  selectUpdatesTab();
  emit updateTableCellsRequested();
  if (!mForceShowNotification || !state().consentStateGranted()) return;
  mForceShowNotification = false;
  if (syncError) {
    postCurrentBanner("ErrorSyncing", kBannerDisplayError);
  } else if (!mNotificationCenter || !mNotificationCenter->hasNotificationOfType(kQueuePodBannerType, unitID())) {
    // The sync that ended while nobody watched is told as a followed one is.
    if (uploadResult) postCurrentBanner("UploadComplete", kBannerDisplaySuccess);
    else postCurrentBanner(syncSummaryBanner(unitID(), progresses, mClient, kQueuePodBannerType));
  }
}

void QueuePodViewController::showSyncTab(const char* labelKey) {
  mSyncingLabel->setText(text(labelKey));
  selectTab(QString::fromLatin1(kQueuePodTabSync));
  state().setAreSyncsRunning(true);
  // Busy until the first percentage arrives.
  mSyncProgress->setRange(0, 0);
}

std::optional<DeviceOpProgress> QueuePodViewController::takeUnfollowedEnd(const OperationToken& token) {
  const auto it = mUnfollowedEnds.constFind(token);
  if (it == mUnfollowedEnds.cend()) return std::nullopt;
  DeviceOpProgress end = *it;
  mUnfollowedEnds.erase(it);
  return end;
}

void QueuePodViewController::syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) {
  if (!mDevice || unitID != this->unitID()) return;
  // A result that told something stays through a sync that may tell nothing (postSyncSummary).
  if (!mNewsBanner || mNewsBanner != mCurrentBanner) dismissCurrentBanner();
  // The start is sent from the service's queue while the operations run: an end can reach the pod
  // before the start that still lists its operation as running. The end heard counts.
  QList<DeviceOpProgress> current = progresses;
  for (DeviceOpProgress& progress : current)
    if (const std::optional<DeviceOpProgress> end = takeUnfollowedEnd(progress.token())) progress = *end;
  mUnfollowedEnds.clear();
  mProgressAggregator = SimpleProgressAggregator::aggregatorWithInitialProgress(current);
  connect(mProgressAggregator.get(), &SimpleProgressAggregator::percentCompleteChanged, mSyncProgress,
          [bar = mSyncProgress](double percent) {
            bar->setRange(0, 100);
            bar->setValue(static_cast<int>(percent));
          });
  if (state().consentStateGranted()) showSyncTab("Syncing");
  // Every operation of it ended before the start reached the pod: no more news will come.
  if (!current.isEmpty() && mProgressAggregator->isComplete())
    updateSyncProgress(mProgressAggregator->firstFailure().value_or(current.constLast()));
}

void QueuePodViewController::syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID) {
  if (!mDevice || unitID != this->unitID() || !mProgressAggregator) return;
  // An operation added already finished, or whose end came before this amendment, has no more
  // news to come: the sync's end is checked once they are all in.
  QList<DeviceOpProgress> ends;
  for (const DeviceOpProgress& progress : progresses) {
    if (mProgressAggregator->follows(progress.token())) continue;
    mProgressAggregator->addProgress(progress);
    if (const std::optional<DeviceOpProgress> end = takeUnfollowedEnd(progress.token())) ends << *end;
    else if (progress.isComplete()) ends << progress;
  }
  if (ends.isEmpty()) return;
  for (qsizetype i = 0; i + 1 < ends.size(); ++i) mProgressAggregator->updateProgress(ends.at(i));
  updateSyncProgress(ends.constLast());
}

void QueuePodViewController::updateProgress(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != this->unitID()) return;
  checkDLCStatus(false);
  if (state().downloadRunning()) {
    updateDownloadProgress(progress);
  } else if (mProgressAggregator) {
    mProgressAggregator->updateProgress(progress);
  }
}

void QueuePodViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != this->unitID()) return;
  if (mEndsDuringCall && progress.isComplete()) mEndsDuringCall->append(progress);
  checkDLCStatus(false);
  if (!state().downloadRunning()) return updateSyncProgress(progress);
  if (!progress.hasBarrier(kBarrierInstallOptions)) return updateDownloadProgress(progress);
  // The run waits for install options that nobody here can give: it ends.
  state().setDownloadRunning(false);
  if (const auto& proxy = mDlcOperationInfo->queueProxy()) proxy->cancelUpdates();
  postCurrentBanner("InstallFailedContent", kBannerDisplayError);
  returnToUpdatesTab();
}

void QueuePodViewController::updateSyncProgress(const DeviceOpProgress& progress) {
  if (!mProgressAggregator || !mProgressAggregator->updateProgress(progress)) {
    // Kept for a start or amendment still to come that lists it (bounded: a pod that never
    // syncs hears every other operation's end too).
    if (progress.isComplete()) {
      if (mUnfollowedEnds.size() >= kMaxUnfollowedEnds) mUnfollowedEnds.clear();
      mUnfollowedEnds.insert(progress.token(), progress);
    }
    return;
  }
  if (!state().consentStateGranted() && progress.phase() == kPhaseCopying) showSyncTab("Downloading");
  if (!mProgressAggregator->isComplete()) return;

  IPCServiceProtocol* s = service();
  if (s) s->removeAutoSyncBlackoutForDevice(unitID());
  const std::optional<DeviceOpProgress> failure = mProgressAggregator->firstFailure();
  if (!failure || isTrueUp(*failure)) {
    if (!state().consentStateGranted()) {
      state().setAreSyncsRunning(false);
      returnToUpdatesTab();
      return;
    }
    if (failure) postCurrentBanner("UploadComplete", kBannerDisplaySuccess);
    else postSyncSummary(heardFrom(mProgressAggregator->progresses()));
    if (s) s->refreshNickName(unitID());
  } else {
    const Error error = progress.info().error.value_or(Error());
    // The navigation bar reports the errors it knows itself.
    if (!nav_bar::handlesError(error.code())) postCurrentBanner("ErrorSyncing", kBannerDisplayError);
  }
  state().setAreSyncsRunning(false);
  returnToUpdatesTab();
}

void QueuePodViewController::returnToUpdatesTab() {
  selectUpdatesTab();
  emit updateTableCellsRequested();
  if (IPCServiceProtocol* s = service(); s && mDevice) {
    if (const auto group = s->updatesForDevice(unitID())) updatesAvailable(*group);
  }
  updateBatteryStatus(true);
}

void QueuePodViewController::syncButtonAction() {
  DLOG_INFO("Sync button clicked");
  startManualSync();
}

// ---- Downloadable content

void QueuePodViewController::confirmDeviceConnected(std::function<void(bool)> then) {
  ConnectDeviceWindowController::showModalForDevice(unitID(), mClient, this, [then = std::move(then)](int answer) {
    then(answer == ConnectDeviceWindowController::kConnected);
  });
}

void QueuePodViewController::checkDLCStatus(bool mayPrompt) {
  const std::shared_ptr<OperationQueueProxy> proxy = mDlcOperationInfo ? mDlcOperationInfo->queueProxy() : nullptr;
  if (state().downloadRunning() || !proxy || proxy->allTokens().isEmpty() || proxy->wasCancelled()) return;
  dismissCurrentBanner();
  if (mDlcOperationInfo->isComplete()) {
    // Ended while nobody watched: its outcome is shown now, once.
    if (mDlcOperationInfo->hasFailures()) {
      onDLCError(*mDlcOperationInfo->firstFailure());
    } else {
      onDLCSuccess();
    }
    mDlcTracker.acknowledgeDLCOperationInfoForDevice(unitID());
    return;
  }
  if (!mayPrompt) return followDLC(proxy);
  confirmDeviceConnected([this, proxy](bool connected) {
    if (!connected) return proxy->cancelUpdates();
    followDLC(proxy);
  });
}

void QueuePodViewController::followDLC(const std::shared_ptr<OperationQueueProxy>& proxy) {
  if (state().downloadRunning() || proxy->wasCancelled()) return;
  const QList<OperationToken> tokens = proxy->allTokens();
  QList<DeviceOpProgress> known;
  for (const OperationToken& token : tokens) {
    if (const auto progress = proxy->progressForToken(token)) known << *progress;
  }
  mDlcProgressAggregator = SimpleProgressAggregator::aggregatorWithTokens(tokens, known);
  connect(mDlcProgressAggregator.get(), &SimpleProgressAggregator::percentCompleteChanged, mDlcProgress,
          [bar = mDlcProgress](double percent) { bar->setValue(static_cast<int>(percent)); });
  mDlcProgress->setValue(static_cast<int>(mDlcProgressAggregator->percentComplete()));
  selectTab(QString::fromLatin1(kQueuePodTabDownloading));
  state().setDownloadRunning(true);
}

void QueuePodViewController::updateDownloadProgress(const DeviceOpProgress& progress) {
  if (!mDlcProgressAggregator || !mDlcProgressAggregator->updateProgress(progress)) return;
  state().setDlcToolTipText(QStringLiteral("%1\n%2").arg(
      UpdateUtilities::getFriendlyPercentComplete(mDlcProgressAggregator->percentComplete()),
      UpdateUtilities::getFriendlyTransferRate(progress.currentTransferRate())));
  if (!mDlcProgressAggregator->isComplete()) return;
  if (const auto failure = mDlcProgressAggregator->firstFailure()) {
    onDLCError(*failure);
  } else {
    onDLCSuccess();
  }
  mDlcTracker.acknowledgeDLCOperationInfoForDevice(unitID());
  DLOG_INFO("QueuePodViewController - All downloads finished");
  state().setDownloadRunning(false);
  returnToUpdatesTab();
}

void QueuePodViewController::onDLCError(const DeviceOpProgress& failure) {
  DLOG_INFO("QueuePodViewController - Download operation {} failed", failure.token().identifier().toStdString());
  if (!mDlcOperationInfo->manifest()) {
    postCurrentBanner("InstallFailedContent", kBannerDisplayError);
    return;
  }
  if (!mDLCInstallCompletionBlock) return;
  const Error error = failure.info().error.value_or(Error());
  const DLCInstallCompletionBlock block = mDLCInstallCompletionBlock;
  QPointer<QueuePodViewController> self(this);
  block(error, [self](bool done) {
    if (self && done) self->mDLCInstallCompletionBlock = nullptr;
  });
}

void QueuePodViewController::onDLCSuccess() {
  postCurrentBanner(mDlcOperationInfo->manifest() ? "DownloadComplete" : "InstallationComplete", kBannerDisplaySuccess);
  mDLCInstallCompletionBlock = nullptr;
}

void QueuePodViewController::deviceDisconnected(const ClientDevice& device) {
  const std::shared_ptr<OperationQueueProxy> proxy = mDlcOperationInfo ? mDlcOperationInfo->queueProxy() : nullptr;
  if (!mDevice || device.unitID() != unitID() || !proxy || proxy->allTokens().isEmpty()) return;
  confirmDeviceConnected([proxy](bool connected) {
    if (!connected) proxy->cancelUpdates();
  });
}

void QueuePodViewController::openSourceSupportURL() {
  const auto& manifest = mDlcOperationInfo ? mDlcOperationInfo->manifest() : std::nullopt;
  if (manifest && manifest->supportURL()) openWebAddress(manifest->supportURL()->toString());
}
