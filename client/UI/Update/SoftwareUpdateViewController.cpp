#include "client/UI/Update/SoftwareUpdateViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int kBannerType = 3;

}  // namespace

SoftwareUpdateViewController::SoftwareUpdateViewController(
    WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy, QList<OperationToken> tokens,
    ServiceClient& ipcClient, BannerBar& notificationCenter, NavigationController& navigationController,
    UpdateRequest updateRequest, ClientDevicePtr device, UsageTelemetry* telemetry, QWidget* parent)
    : OperationProgressPage(parent),
      StepPageBase(delegate, std::move(queueProxy), ipcClient, notificationCenter, std::move(device)),
      mTokens(std::move(tokens)),
      mNavigationController(navigationController),
      mUpdateRequest(std::move(updateRequest)),
      mTelemetry(telemetry ? *telemetry : UsageTelemetry::shared()),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("SoftwareUpdateViewController"));
  mViews = makeProgressPageViews(this);
  mCancelButton = new QPushButton(text("CancelUpdate"), this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(mCancelButton, &QPushButton::clicked, this, &SoftwareUpdateViewController::cancelButtonClicked);
  // The run is under way: its title takes the focus, not Cancel Update.
  button_keys::markOperationCancel(mCancelButton, mViews.title);
  layout()->addWidget(mCancelButton);
  layout()->setAlignment(mCancelButton, Qt::AlignRight);
}

void SoftwareUpdateViewController::cancelButtonClicked() {
  if (mPageComplete || mLeaveQuestion.isOpen()) return;
  // Asked first, as the other wizards' Cancel and Home ask: Escape or one press too many never
  // ends the update under way.
  mLeaveQuestion = wizard_frame::confirmLeavingRun(this, [this](bool leave) {
    if (!leave || mPageComplete) return;
    mPageComplete = true;
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
  });
}

SoftwareUpdateViewController::~SoftwareUpdateViewController() = default;

bool SoftwareUpdateViewController::follows(const OperationToken& token) const { return mTokens.contains(token); }

bool SoftwareUpdateViewController::hasMapUpdate() const {
  if (!mQueueProxy) return false;
  for (const auto& token : mQueueProxy->mapTokens())
    if (token.operationType() == kOperationTypeDeviceMapUpdate) return true;
  return false;
}

void SoftwareUpdateViewController::afterMinimumDisplay(std::function<void(WizardDelegate&)> action) {
  // The page ends: a question about leaving it asks about a run that has moved on.
  mLeaveQuestion.end();
  QPointer<QObject> target = mDelegateObject;
  UIConstants::afterMinimum(this, mStartTime, UIConstants::kMinimumDisplayLong, [target, action = std::move(action)] {
    if (auto* wizard = qobject_cast<WizardDelegate*>(target.data())) action(*wizard);
  });
}

void SoftwareUpdateViewController::viewDidAppear(bool) {
  verifyDeviceConnection();
  mStartTime = UIConstants::now();
  mTelemetryGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  mTelemetry.trackEvent(
      kTelemetryEvent,
      {{QStringLiteral("device"), QStringLiteral("%1 %2").arg(unitID()).arg(mDevice ? mDevice->model() : QString())},
       {QStringLiteral("update_id"), mTelemetryGuid}});
  mListening.start();
  QList<DeviceOpProgress> known;
  for (const auto& token : mTokens) {
    const auto progress = mQueueProxy ? mQueueProxy->progressForToken(token) : std::nullopt;
    if (!progress) continue;
    progressUpdated(*progress, unitID());
    if (progress->hasBarrier(kRestartBarrier)) return;
    known << *progress;
  }
  if (mPageComplete) return;  // a failure replayed above has been dealt with
  mProgressAggregator = SimpleProgressAggregator::aggregatorWithTokens(mTokens, known);
  setTitle();
  if (mProgressAggregator->isComplete()) {
    // Done before the page came (a quick ANT install): the page says so while it stays.
    mPageComplete = true;
    mViews.bar->setValue(mViews.bar->maximum());
    mViews.percent->setText(UpdateUtilities::getFriendlyPercentComplete(100.0));
    mViews.percent->show();
    if (!mProgressAggregator->firstFailure()) afterMinimumDisplay([](WizardDelegate& d) { d.navigateToNextStep(); });
    return;
  }
  postBanner();
  // What the run is doing shows from the start, also when its operations moved on before the page
  // came and send no figures until their end.
  updateDisplay(known.isEmpty() ? 0.0 : known.last().currentTransferRate());
}

void SoftwareUpdateViewController::setTitle() {
  WizardDelegate* wizard = delegate();
  QString subtitle;
  if (capabilities().supportsAutoOemUpdates()) subtitle = text("DownloadingSoftware");
  else if (mTokens.size() > 1 || (mQueueProxy && mQueueProxy->numberOfRequiredSoftware() > 1))
    subtitle = text("SoftwareUpdateMultiple");
  else subtitle = text("SoftwareUpdateSingle");
  mViews.title->setText(stepTitle(wizard, subtitle));
}

void SoftwareUpdateViewController::postBanner() {
  const Capabilities caps = capabilities();
  if (caps.supportsAutoOemUpdates()) return;
  if (mDevice && mDevice->canRestart() && mQueueProxy && mQueueProxy->softwareRequiresRestart()) {
    mNotification = PageNotification::notificationForDevice(
        unitID(), fillText(QStringLiteral("RestartNotification"), {mDevice->model()}), kBannerType,
        kBannerDisplayWarning);
  } else if (mQueueProxy && !mQueueProxy->mapTokens().isEmpty() && (!caps.supportsFennickUpdates() || hasMapUpdate())) {
    mNotification = PageNotification::notificationForDevice(unitID(), text("MayNeedHelpNotification"), kBannerType,
                                                            kBannerDisplayInformation);
  }
  if (mNotification) mNotificationCenter.postNotification(mNotification);
}

void SoftwareUpdateViewController::progressUpdated(const DeviceOpProgress& progress, quint32 unit) {
  if (unit != unitID() || !follows(progress.token()) || mPageComplete) return;
  if (progress.phase() == kPhaseFailed) return handleFailure(progress);
  if (!mProgressAggregator) {
    // Replayed on appearance before the aggregator exists: only the restart rule acts.
    if (progress.hasBarrier(kRestartBarrier)) handleRequiresRestart(progress);
    return;
  }
  mProgressAggregator->updateProgress(progress);
  if (mProgressAggregator->isComplete()) {
    DLOG_INFO("All software finished");
    mPageComplete = true;
    mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid},
                                            {QStringLiteral("update_finish"), QStringLiteral("True")}});
    afterMinimumDisplay([](WizardDelegate& d) { d.navigateToNextStep(); });
  } else if (progress.hasBarrier(kRestartBarrier)) {
    handleRequiresRestart(progress);
  } else {
    updateDisplay(progress.currentTransferRate());
  }
}

void SoftwareUpdateViewController::updateDisplay(double currentTransferRate) {
  const double percent = mProgressAggregator->percentComplete();
  mToolTipText = QStringLiteral("%1\n%2").arg(UpdateUtilities::getFriendlyPercentComplete(percent),
                                              UpdateUtilities::getFriendlyTransferRate(currentTransferRate));
  mCurrentProgress = percent;
  mViews.bar->setValue(int(percent * 10));
  mViews.bar->setToolTip(mToolTipText);
  // The figures the tooltip holds stay in sight too, as on the other progress pages.
  mViews.percent->setText(UpdateUtilities::getFriendlyPercentComplete(percent));
  mViews.percent->show();
  const bool moving = currentTransferRate > 0.0;
  mViews.rate->setText(moving ? UpdateUtilities::getFriendlyTransferRate(currentTransferRate) : QString());
  mViews.rate->setVisible(moving);
  showTimeRemaining(mViews.time, mProgressAggregator->timeRemaining());
  const char* status = mProgressAggregator->anyInPhase(kPhaseCopying)  ? "Installing"
                       : mProgressAggregator->anyInPhase(kPhaseBackup) ? "BackingUp"
                                                                       : "DownloadingFiles";
  mViews.status->setText(text(status));
  mViews.status->show();
}

void SoftwareUpdateViewController::handleRequiresRestart(const DeviceOpProgress& progress) {
  if (mRestartHandled) return;
  mRestartHandled = true;
  DLOG_INFO("Software operation requires restart.");
  mPageComplete = true;
  if (mQueueProxy && mQueueProxy->softwareRequiresRestart()) {
    afterMinimumDisplay([](WizardDelegate& d) { d.navigateToNextStep(); });
    return;
  }
  QPointer<QWidget> restart = update_pages::wizardPage<doors::RestartStep>(
      delegate(), {&mNavigationController, &mNotificationCenter},
      {.queueProxy = mQueueProxy, .updateRequest = mUpdateRequest, .token = progress.token()});
  afterMinimumDisplay([restart](WizardDelegate& d) {
    if (restart) d.insertAndNavigateToPage(restart);
  });
}

void SoftwareUpdateViewController::handleFailure(const DeviceOpProgress& progress) {
  mLeaveQuestion.end();
  DLOG_INFO("Software operation {} failed", progress.token().identifier().toStdString());
  mNotificationCenter.postNotification(PageNotification::notificationForDevice(
      unitID(), update_pages::installFailedText(progress), kBannerType, kBannerDisplayError));
  const Error error = update_pages::progressError(progress);
  WizardDelegate* wizard = delegate();
  const PageContext context{&mNavigationController, &mNotificationCenter};
  if (error.is(QLatin1String(kVastelErrorDomain), kVastelDeviceSpaceError)) {
    if (!wizard) return;
    wizard->setStepsHidden(true);
    wizard->insertAndNavigateToPage(update_pages::wizardPage<doors::NoOptionsStep>(delegate(), context, {.type = 1}));
  } else if (error.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError)) {
    if (!wizard) return;
    wizard->insertAndNavigateToPage(update_pages::wizardPage<doors::ComputerDiskFullStep>(
        delegate(), context, {.totalUpdateSize = update_pages::diskSpaceNeeded(error)}));
  } else {
    mPageComplete = true;
    afterMinimumDisplay([](WizardDelegate& d) { d.cancelWizard(); });
  }
}

void SoftwareUpdateViewController::verifyDeviceConnection() {
  if (mConnectDeviceWindow.isOpen()) return;
  mConnectDeviceWindow = ConnectDeviceWindowController::showModalForDevice(unitID(), mClient, this, [this](int answer) {
    if (answer != ConnectDeviceWindowController::kConnected)
      afterMinimumDisplay([](WizardDelegate& d) { d.cancelWizard(); });
  });
}

void SoftwareUpdateViewController::deviceDisconnected(const ClientDevice& device) {
  if (device.unitID() != unitID() || mPageComplete) return;
  if (mProgressAggregator && mProgressAggregator->anyInPhase(kPhaseCopying)) return;
  verifyDeviceConnection();
}

void SoftwareUpdateViewController::serviceConnectionLost() {
  if (!mTokens.isEmpty()) progressUpdated(update_pages::endedWithTheService(mTokens.first()), unitID());
}

void SoftwareUpdateViewController::viewWillDisappear(bool) {
  mPageComplete = true;
  mLeaveQuestion.end();
  mListening.stop();
  if (mNotification) mNotificationCenter.dismissNotification(mNotification);
}
