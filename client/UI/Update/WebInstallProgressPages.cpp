#include "client/UI/Update/WebInstallProgressPages.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/Interrogator/NoOptionsViewController.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/SmallWizardPages.h"
#include "client/UI/Update/WebInstallDestinationPages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/operation/OperationTypes.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBannerType = 3;
constexpr qint32 kNoOptionsFileExists = 2;

// Whether an operation of the run has still to decide what it does with the device. A content
// install decides where its content goes only once it has the device: one whose downloads ended
// while another operation had the device waits in phase 11 and may then still ask (barrier 16).
// An operation that has reported nothing yet does not count.
bool stillPreparing(const SimpleProgressAggregator& aggregator) {
  const auto progresses = aggregator.progresses();
  for (const auto& reported : progresses) {
    if (!reported) continue;
    if (reported->phase() == kPhasePreparing) return true;
    if (reported->phase() == kPhaseWaitingForResource && reported->token().operationType() == kOperationTypeInstallDlc)
      return true;
  }
  return false;
}

bool queueFollows(const std::shared_ptr<OperationQueueProxy>& queue, const OperationToken& token) {
  if (!queue) return false;
  for (const OperationToken& known : queue->allTokens())
    if (known.identifier() == token.identifier()) return true;
  return false;
}

// The page for a failure the user can act on, shown in the wizard; false for any other failure.
bool openFailurePage(const DeviceOpProgress& failed, QObject* wizardObject, BannerBar& banners,
                     const ClientDevicePtr& device, const QString& contentName, const UpdateRequest& request) {
  WizardDelegate* wizard = update_pages::wizardOf(wizardObject);
  if (!wizard) return false;
  QWidget* page = nullptr;
  switch (web_install::failureCode(failed)) {
    case kVastelDeviceSpaceError: {
      wizard->setStepsHidden(true);
      const auto manifest = request.manifest();
      const QString source = manifest && manifest->sourceURL() ? manifest->sourceURL()->toString() : QString();
      page = new NotEnoughSpaceViewController(device, &banners, wizard, contentName, source);
      break;
    }
    case kVastelNoInstallOptionError:
      wizard->setStepsHidden(true);
      page = new NoOptionsViewController(wizardHostForObject(wizardObject), &banners, kNoOptionsFileExists,
                                         ActiveItem::sharedInstance());
      break;
    case kVastelDiskFullError:
      page = new ComputerDiskFullViewController(
          wizard, &banners, update_pages::diskSpaceNeeded(update_pages::progressError(failed)), device);
      break;
    default: return false;
  }
  wizard->insertAndNavigateToPage(page);
  return true;
}

}  // namespace

namespace web_install {

qint64 failureCode(const DeviceOpProgress& progress) {
  const Error error = update_pages::progressError(progress);
  return error.domain() == QLatin1String(kVastelErrorDomain) ? error.code() : 0;
}

bool isFitnessSync(const OperationToken& token) {
  const quint64 type = token.operationType();
  return type == kOperationTypeSyncUpload || type == kOperationTypeTrueUp || type == kOperationTypeSyncDownload;
}

}  // namespace web_install

// ---- Prepare

PrepareWebInstallViewController::PrepareWebInstallViewController(
    ServiceClient& ipcClient, std::shared_ptr<OperationQueueProxy> queueProxy, WizardDelegate* delegate,
    BannerBar& notificationCenter, NavigationController& navController, UpdateRequest request, QString contentName,
    ClientDevicePtr device, QWidget* parent)
    : HomeLockedPage(parent),
      StepPageBase(delegate, std::move(queueProxy), ipcClient, notificationCenter, std::move(device)),
      mNavController(navController),
      mRequest(std::move(request)),
      mContentName(std::move(contentName)),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mProgressAggregator(
          std::make_unique<SimpleProgressAggregator>(mQueueProxy ? mQueueProxy->allTokens() : QList<OperationToken>())),
      mRules(this, "PrepareWebInstallViewController") {
  setObjectName(QStringLiteral("PrepareWebInstallViewController"));
  mViews = makeSpinnerPageViews(this);
}

PrepareWebInstallViewController::~PrepareWebInstallViewController() = default;

void PrepareWebInstallViewController::viewDidAppear(bool) {
  mListening.start();
  mViews.title->setText(stepTitle(delegate(), text("PreparingDevice")));
  mViews.text->setText(text("WaitAMoment"));
  if (mQueueProxy)
    for (const DeviceOpProgress& saved : ProgressPageRules::savedProgress(*mQueueProxy, mQueueProxy->allTokens())) {
      // A run that failed before the page came (its service lost meanwhile) ends here.
      if (saved.phase() == kPhaseFailed && !web_install::isFitnessSync(saved.token()))
        return updateStateChanged(saved, unitID());
      mProgressAggregator->updateProgress(saved);
    }
  QTimer::singleShot(UIConstants::scaledMilliseconds(kRecheckDelay), this,
                     &PrepareWebInstallViewController::recheckSavedProgress);
}

void PrepareWebInstallViewController::recheckSavedProgress() {
  if (!mQueueProxy) return;
  for (const OperationToken& token : mQueueProxy->allTokens()) {
    if (mRules.pageComplete()) return;
    if (const auto saved = mQueueProxy->progressForToken(token)) updateStateChanged(*saved, unitID());
  }
}

void PrepareWebInstallViewController::viewWillDisappear(bool) { mListening.stop(); }

void PrepareWebInstallViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unit) {
  if (unit != unitID() || mRules.pageComplete() || !queueFollows(mQueueProxy, progress.token())) return;
  mProgressAggregator->updateProgress(progress);
  if (progress.phase() == kPhaseFailed && !web_install::isFitnessSync(progress.token())) {
    // Decided once: a later report of the failed run opens no second page.
    mRules.setPageComplete();
    if (openFailurePage(progress, mDelegateObject.data(), mNotificationCenter, mDevice, mContentName, mRequest)) return;
    DLOG_WARN("Preparing has failed exiting update wizard");
    if (WizardDelegate* wizard = delegate()) wizard->failWizard();
    return;
  }
  if (!stillPreparing(*mProgressAggregator) || progress.hasBarrier(kBarrierInstallOptionsRequested))
    continueToNextStep(progress);
}

void PrepareWebInstallViewController::continueToNextStep(const DeviceOpProgress& progress) {
  if (mRules.pageComplete()) return;
  mRules.setPageComplete();
  if (progress.hasBarrier(kBarrierInstallOptionsRequested)) {
    const std::optional<InstallDLCResponse>& response = progress.info().dlcPrerequisites;
    mPrerequisites = response ? response->prerequisites() : QList<Prerequisite>();
    return handlePrerequisitesWithProgress(progress);
  }
  if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
}

void PrepareWebInstallViewController::handlePrerequisitesWithProgress(const DeviceOpProgress& progress) {
  WizardDelegate* wizard = delegate();
  if (!wizard) return;
  const web_install::DestinationInputs inputs{mPrerequisites, progress,        mQueueProxy,     mRequest,
                                              mContentName,   mDelegateObject, &mNavController, &mNotificationCenter};
  const auto first = [this](qint32 type) -> std::optional<Prerequisite> {
    for (const Prerequisite& prerequisite : mPrerequisites)
      if (prerequisite.prerequisiteType() == type) return prerequisite;
    return std::nullopt;
  };
  if (first(Prerequisite::ConfirmSd)) {
    wizard->insertAndNavigateToPage(new WebInstallSDDetectedViewController(inputs, mClient, progress.token(), mDevice));
  } else if (first(Prerequisite::ConfirmInternal)) {
    if (mPrerequisites.size() > 1) {
      wizard->insertAndNavigateToPage(new WebInstallInterrogatorViewController(inputs, mClient, mDevice));
    } else {
      // The device's own memory is the only place: no question to ask.
      web_install::continueInstall(mClient, unitID(), progress.token(), false);
      wizard->navigateToNextStep();
    }
  } else {
    std::optional<Prerequisite> card = first(Prerequisite::InvalidSd);
    if (!card) card = first(Prerequisite::InsertSd);
    if (!card) card = first(Prerequisite::UnwritableSd);
    wizard->insertAndNavigateToPage(web_install::addSdCardPage(inputs, mClient, mDevice, card));
  }
}

void PrepareWebInstallViewController::serviceConnectionLost() {
  if (mRules.pageComplete() || !mQueueProxy) return;
  for (const OperationToken& token : mQueueProxy->allTokens())
    if (!web_install::isFitnessSync(token))
      return updateStateChanged(update_pages::endedWithTheService(token), unitID());
}

void PrepareWebInstallViewController::deviceDisconnected(const ClientDevice& device) {
  if (device.unitID() != unitID() || mRules.pageComplete()) return;
  mRules.verifyDeviceConnection(unitID(), mClient, [this] {
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
  });
}

// ---- Installing

InstallingWebContentViewController::InstallingWebContentViewController(
    WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy, ServiceClient& ipcClient,
    BannerBar& notificationCenter, UpdateRequest request, QString contentName, ClientDevicePtr device, QWidget* parent)
    : OperationProgressPage(parent),
      StepPageBase(delegate, std::move(queueProxy), ipcClient, notificationCenter, std::move(device)),
      mRequest(std::move(request)),
      mContentName(std::move(contentName)),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mRules(this, "InstallingWebContentViewController"),
      mHeldBanners(&notificationCenter) {
  setObjectName(QStringLiteral("InstallingWebContentViewController"));
  mViews = makeProgressPageViews(this);
  mViews.title->setText(stepTitle(delegate, text("WizardInstalling")));
}

InstallingWebContentViewController::~InstallingWebContentViewController() {
  mListening.stop();
  // The banner goes with the page, unless the bar went first (the window closing).
  if (mNotification && mHeldBanners) mHeldBanners->dismissNotification(mNotification);
}

void InstallingWebContentViewController::viewDidAppear(bool) {
  // The wizard makes its pages before it counts its steps and moves on to this one.
  mViews.title->setText(stepTitle(delegate(), text("WizardInstalling")));
  mRules.pageShown();
  verifyDeviceConnection([this] { followTheInstalls(); });
}

QList<OperationToken> InstallingWebContentViewController::installTokens() const {
  QList<OperationToken> installs;
  if (mQueueProxy)
    for (const OperationToken& token : mQueueProxy->allTokens())
      if (token.operationType() == kOperationTypeInstallDlc) installs << token;
  return installs;
}

void InstallingWebContentViewController::followTheInstalls() {
  if (mRules.pageComplete()) return;
  mListening.start();
  const QList<OperationToken> installs = installTokens();
  mProgressAggregator = SimpleProgressAggregator::aggregatorWithTokens(
      installs, mQueueProxy ? ProgressPageRules::savedProgress(*mQueueProxy, installs) : QList<DeviceOpProgress>());
  if (!mProgressAggregator->isComplete()) {
    mNotification = PageNotification::notificationForDevice(unitID(), text("LastStepNotification"), kBannerType,
                                                            kBannerDisplayInformation);
    mNotificationCenter.postNotification(mNotification);
    return;
  }
  if (const auto failed = mProgressAggregator->firstFailure()) return stepFailed(*failed);
  // Done before the page came up: its minimum time on screen says so, not an empty bar.
  mCurrentProgress = kMaxProgress;
  showProgressFigures(mViews, kMaxProgress, 0.0, 0.0);
  continueToNextPage();
}

void InstallingWebContentViewController::progressUpdated(const DeviceOpProgress& progress, quint32 unit) {
  if (!mProgressAggregator || !mRules.accepts(progress, unit, unitID(), {}) ||
      !queueFollows(mQueueProxy, progress.token()))
    return;
  if (progress.phase() == kPhaseFailed && !web_install::isFitnessSync(progress.token())) return stepFailed(progress);
  mProgressAggregator->updateProgress(progress);
  if (mProgressAggregator->isComplete()) {
    DLOG_INFO("All updates finished");
    mCurrentProgress = kMaxProgress;
    showProgressFigures(mViews, kMaxProgress, 0.0, 0.0);
    return continueToNextPage();
  }
  mCurrentProgress = mProgressAggregator->percentComplete();
  bool copying = false, building = false;
  for (const auto& reported : mProgressAggregator->progresses()) {
    if (!reported) continue;
    copying = copying || reported->phase() == kPhaseCopying;
    building = building || reported->phase() == kPhaseBuilding;
  }
  mInPhaseCopying = mInPhaseCopying || copying;
  // Once content is copied, building is over for good.
  mInPhaseBuilding = !mInPhaseCopying && (mInPhaseBuilding || building);
  QTimer::singleShot(0, this, [this, progress] { refreshDisplay(progress); });
}

void InstallingWebContentViewController::refreshDisplay(const DeviceOpProgress& progress) {
  if (!mProgressAggregator) return;
  // Content installs report their rate in kilobytes per second, as the text takes it.
  showProgressFigures(mViews, mProgressAggregator->percentComplete(), progress.currentTransferRate(),
                      mProgressAggregator->timeRemaining());
  mViews.status->show();
  if (mInPhaseCopying) {
    mViews.status->setText(text("Installing"));
  } else if (mInPhaseBuilding) {
    mViews.status->setText(text("BuildingMaps"));
    verifyDeviceConnection();
    mViews.rate->hide();
    mViews.bar->setRange(0, 0);
  } else {
    mViews.status->setText(text("DownloadingFiles"));
  }
}

void InstallingWebContentViewController::stepFailed(const DeviceOpProgress& progress) {
  mRules.setPageComplete();
  if (openFailurePage(progress, mDelegateObject.data(), mNotificationCenter, mDevice, mContentName, mRequest)) return;
  DLOG_INFO("DLC install operation {} failed", progress.token().identifier().toStdString());
  if (WizardDelegate* wizard = delegate()) wizard->failWizard();
}

void InstallingWebContentViewController::continueToNextPage() {
  mRules.continueToNextPage([this] {
    if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
  });
}

void InstallingWebContentViewController::verifyDeviceConnection(std::function<void()> connected) {
  // The installs' end (the service gave up on the device) closes the window too: the page then
  // reads it.
  mRules.verifyDeviceConnection(
      unitID(), mClient,
      [this] {
        mRules.setPageComplete();
        if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
      },
      std::move(connected), installTokens());
}

void InstallingWebContentViewController::deviceDisconnected(const ClientDevice& device) {
  // While content is copied the device must not be asked for: the copy itself reports.
  if (device.unitID() == unitID() && !mInPhaseCopying && !mRules.pageComplete()) verifyDeviceConnection();
}

void InstallingWebContentViewController::serviceConnectionLost() {
  if (!mProgressAggregator) return;
  const auto followed = mProgressAggregator->progresses();
  if (!followed.isEmpty()) progressUpdated(update_pages::endedWithTheService(followed.keys().constFirst()), unitID());
}

void InstallingWebContentViewController::viewWillDisappear(bool) {
  mRules.setPageComplete();
  mListening.stop();
  if (mNotification) mNotificationCenter.dismissNotification(std::exchange(mNotification, nullptr));
}
