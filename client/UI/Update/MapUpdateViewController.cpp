#include "client/UI/Update/MapUpdateViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/SmallWizardPages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int kBannerType = 3;

QString displayNameOf(const QVariant& update) {
  if (update.metaType() == QMetaType::fromType<MapUpdate>()) return update.value<MapUpdate>().displayName();
  if (update.metaType() == QMetaType::fromType<ComputerMapUpdate>())
    return update.value<ComputerMapUpdate>().displayName();
  return {};
}

}  // namespace

MapUpdateViewController::MapUpdateViewController(WizardDelegate* delegate,
                                                 std::shared_ptr<OperationQueueProxy> queueProxy,
                                                 QList<OperationToken> tokens, ServiceClient& ipcClient,
                                                 BannerBar& notificationCenter, int type, ClientDevicePtr device,
                                                 UsageTelemetry* telemetry, QWidget* parent)
    : OperationProgressPage(parent),
      StepPageBase(delegate, std::move(queueProxy), ipcClient, notificationCenter, std::move(device)),
      mTokens(std::move(tokens)),
      mType(type),
      mTelemetry(telemetry ? *telemetry : UsageTelemetry::shared()),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("MapUpdateViewController"));
  mViews = makeProgressPageViews(this);
}

MapUpdateViewController::~MapUpdateViewController() = default;

std::optional<MapUpdate> MapUpdateViewController::getMapUpdate() const {
  if (!mQueueProxy) return std::nullopt;
  for (const auto& token : mTokens) {
    if (token.operationType() != kOperationTypeDeviceMapUpdate) continue;
    const QVariant update = mQueueProxy->updateForToken(token);
    if (update.metaType() == QMetaType::fromType<MapUpdate>()) return update.value<MapUpdate>();
    return std::nullopt;
  }
  return std::nullopt;
}

QVariant MapUpdateViewController::getComputerUpdate() const {
  if (!mQueueProxy) return {};
  for (const auto& token : mTokens)
    if (token.operationType() == kOperationTypeComputerMapUpdate) return mQueueProxy->updateForToken(token);
  return {};
}

void MapUpdateViewController::setTitle() {
  QString word;
  if (capabilities().supportsAutoOemUpdates()) {
    word = text("DownloadingMaps");
  } else if (mType == kOneOfSeveral) {
    const auto map = getMapUpdate();
    QString name = map ? map->displayName() : displayNameOf(getComputerUpdate());
    if (map && !mTokens.isEmpty() && mQueueProxy) {
      // The region the user chose, when the map offers smaller ones.
      const QString partNumber = mQueueProxy->getSelectedContentPartNumberForToken(mTokens.first());
      const MapContentPtr root = map->rootContent();
      if (!partNumber.isEmpty() && root) {
        for (const auto& region : root->smallerRegions()) {
          if (region && region->partNumber() == partNumber) {
            if (!region->displayName().isEmpty()) name = region->displayName();
            break;
          }
        }
      }
    }
    word = fillText(QStringLiteral("UpdatingFormat"), {name});
  } else if (mType == kGolfCourses) {
    word = text("UpdatingCourses");
  } else {
    word = text("UpdatingMaps");
  }
  WizardDelegate* wizard = delegate();
  mViews.title->setText(stepTitle(wizard, word));
}

void MapUpdateViewController::viewDidAppear(bool) {
  if (mTelemetryGuid.isEmpty()) {
    mTelemetryGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    mTelemetry.trackEvent(
        kTelemetryEvent,
        {{QStringLiteral("device"), QStringLiteral("%1 %2").arg(unitID()).arg(mDevice ? mDevice->model() : QString())},
         {QStringLiteral("update_id"), mTelemetryGuid}});
  }
  setTitle();
  mFirstDisplayTime = UIConstants::now();
  if (mType != kRegionalSection) verifyDeviceConnection();
  if (mPageComplete || !mQueueProxy) return;

  // A device map the queue paired with its computer install: follow both.
  if (mTokens.size() == 1 && mTokens.first().operationType() == kOperationTypeDeviceMapUpdate) {
    const auto map = getMapUpdate();
    for (const auto& pair : mQueueProxy->getPairedMapAndComputerTokens().value_or(std::vector<PairContainer>{})) {
      const auto mapToken = pair.firstObject().value<OperationToken>();
      const QVariant update = mQueueProxy->updateForToken(mapToken);
      if (map && update.metaType() == QMetaType::fromType<MapUpdate>() &&
          update.value<MapUpdate>().updateKey() == map->updateKey()) {
        mTokens = {mapToken, pair.secondObject().value<OperationToken>()};
        break;
      }
    }
  }
  if (mType == kGolfCourses) {
    mTokens = mQueueProxy->mapTokens();
    if (mTokens.isEmpty()) return continueToNextPage();
  }

  mListening.start();
  QList<DeviceOpProgress> known;
  for (const auto& token : mTokens)
    if (const auto progress = mQueueProxy->progressForToken(token)) known << *progress;
  mProgressAggregator = SimpleProgressAggregator::aggregatorWithTokens(mTokens, known);
  if (mProgressAggregator->isComplete()) {
    if (const auto failure = mProgressAggregator->firstFailure()) return stepFailed(*failure);
    sendFinishedDetails(known);
    // Done before the page came up: its minimum time on screen says so, not an empty bar.
    mCurrentProgress = 100.0;
    showProgressFigures(mViews, 100.0, 0.0, 0.0);
    return continueToNextPage();
  }
  // What the queue saw before the page came up, at once.
  if (!known.isEmpty()) refreshDisplay(known.last().currentTransferRate());
  postBanner();
}

void MapUpdateViewController::postBanner() {
  if (capabilities().supportsAutoOemUpdates()) return;
  const char* key = "LastStepNotification";
  if (mType == kOneOfSeveral && mQueueProxy && !mTokens.isEmpty()) {
    const QList<OperationToken> maps = mQueueProxy->mapTokens();
    if (!maps.isEmpty() && maps.first() == mTokens.first()) key = "MayNeedHelpNotificationDualProm";
  }
  mNotification = PageNotification::notificationForDevice(unitID(), text(key), kBannerType, kBannerDisplayInformation);
  mNotificationCenter.postNotification(mNotification);
}

void MapUpdateViewController::sendFinishedDetails(const QList<DeviceOpProgress>& known) {
  // Operations that finished before the page showed: what each installed.
  for (const auto& progress : known) {
    if (progress.phase() != kPhaseSucceeded) continue;
    const QVariant update = mQueueProxy->updateForToken(progress.token());
    if (update.metaType() != QMetaType::fromType<MapUpdate>()) continue;
    const MapUpdate map = update.value<MapUpdate>();
    QString before;
    if (mDevice) {
      const QList<UpdateFile> files = mDevice->partToUpdateFiles().value(map.partNumber());
      if (!files.isEmpty())
        before = QStringLiteral("%1.%2").arg(files.first().versionMajor()).arg(files.first().versionMinor());
    }
    mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid},
                                            {QStringLiteral("display_name"), map.displayName()},
                                            {QStringLiteral("part_number"), map.partNumber()},
                                            {QStringLiteral("version_before"), before},
                                            {QStringLiteral("version_after"), map.displayVersion()}});
  }
}

void MapUpdateViewController::progressUpdated(const DeviceOpProgress& progress, quint32 unit) {
  if (unit != unitID() || !mTokens.contains(progress.token()) || mPageComplete || !mProgressAggregator) return;
  if (progress.phase() == kPhaseFailed) return stepFailed(progress);
  mProgressAggregator->updateProgress(progress);
  if (mProgressAggregator->isComplete()) {
    // The page's last moments on screen read done.
    mCurrentProgress = 100.0;
    showProgressFigures(mViews, 100.0, 0.0, 0.0);
    if (mHandOverScheduled) return;
    DLOG_INFO("All maps finished");
    mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid},
                                            {QStringLiteral("update_finish"), QStringLiteral("True")}});
    return continueToNextPage();
  }
  refreshDisplay(progress.currentTransferRate());
}

void MapUpdateViewController::followStage() {
  if (mInPhaseCopying) {
    mInPhaseBuilding = false;
  } else if ((mInPhaseCopying = mProgressAggregator->anyInPhase(kPhaseCopying))) {
    mInPhaseBuilding = false;
  } else if (!mInPhaseBuilding) {
    mInPhaseBuilding = mProgressAggregator->anyInPhase(kPhaseBuilding);
  }
}

void MapUpdateViewController::refreshDisplay(double kilobytesPerSecond) {
  mCurrentProgress = mProgressAggregator->percentComplete();
  followStage();
  const double percent = mCurrentProgress;
  showProgressFigures(mViews, percent, kilobytesPerSecond, mProgressAggregator->timeRemaining());
  mViews.status->show();
  if (mInPhaseCopying) {
    mViews.status->setText(text("Installing"));
  } else if (mInPhaseBuilding) {
    mViews.status->setText(text("BuildingMaps"));
    mViews.bar->setRange(0, 0);
    verifyDeviceConnection();
    mViews.rate->hide();
  } else {
    mViews.status->setText(text("DownloadingFiles"));
    if (percent >= 100.0) {
      // Everything is downloaded and the next stage has not begun.
      mViews.bar->setRange(0, 0);
      mViews.time->hide();
      mViews.rate->hide();
    }
  }
}

void MapUpdateViewController::stepFailed(const DeviceOpProgress& progress) {
  WizardDelegate* wizard = delegate();
  if (mCompletionBlock) {
    if (mCompletionBlock()) return;
  } else {
    const Error error = update_pages::progressError(progress);
    if (progress.phase() == kPhaseFailed && error.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError)) {
      DLOG_INFO("Map operation {} failed due to a ComputerDiskFullError", progress.token().identifier().toStdString());
      if (wizard)
        wizard->insertAndNavigateToPage(new ComputerDiskFullViewController(
            wizard, &mNotificationCenter, update_pages::diskSpaceNeeded(error), mDevice));
      return;
    }
    DLOG_INFO("Map operation {} failed", progress.token().identifier().toStdString());
    // A service that stopped under the update is the reason the page gives.
    const bool serviceStopped = error.domain() == QLatin1String(kIPCCallErrorDomain);
    mNotificationCenter.postNotification(PageNotification::notificationForDevice(
        unitID(), serviceStopped ? text("MapUpdateEndedWithService") : update_pages::installFailedText(progress),
        kBannerType, kBannerDisplayError));
  }
  mPageComplete = true;
  if (wizard) wizard->cancelWizard();
}

void MapUpdateViewController::continueToNextPage() {
  if (mPageComplete) return;
  mHandOverScheduled = true;
  const int wait = UIConstants::dispatchDelayLong(mFirstDisplayTime);
  if (wait > 0) {
    DLOG_INFO("MapUpdateViewController: pausing until min display time has been reached");
    QTimer::singleShot(wait, this, &MapUpdateViewController::continueToNextPage);
    return;
  }
  DLOG_INFO("MapUpdateViewController: continuing to next page");
  mPageComplete = true;
  if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
}

void MapUpdateViewController::verifyDeviceConnection() {
  // Computer installs only need no device; a page without tokens yet (golf courses) does.
  bool computerOnly = !mTokens.isEmpty();
  for (const auto& token : mTokens)
    computerOnly = computerOnly && token.operationType() == kOperationTypeComputerMapUpdate;
  if (computerOnly || mConnectDeviceWindow.isOpen()) return;
  mConnectDeviceWindow = update_pages::waitForDevice(this, unitID(), mClient, mTokens, [this] {
    if (mPageComplete) return;
    mPageComplete = true;
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
  });
}

void MapUpdateViewController::deviceDisconnected(const ClientDevice& device) {
  // Once the maps are done the run needs the device no more (a car's card goes to the car as the
  // run's end tells the user).
  if (mPageComplete || mHandOverScheduled) return;
  if (device.unitID() == unitID() && !mInPhaseCopying) verifyDeviceConnection();
}

void MapUpdateViewController::serviceConnectionLost() {
  if (!mTokens.isEmpty()) progressUpdated(update_pages::endedWithTheService(mTokens.first()), unitID());
}

void MapUpdateViewController::viewWillDisappear(bool) {
  mPageComplete = true;
  mListening.stop();
  if (mNotification) mNotificationCenter.dismissNotification(mNotification);
}
