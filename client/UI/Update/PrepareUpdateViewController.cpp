#include "client/UI/Update/PrepareUpdateViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/map/MapInstallRequests.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBannerType = 3;
// The kinds of the no-options page.
constexpr int kNoOptionsContent = 0;
constexpr int kNoOptionsSoftware = 1;

bool ofType(const OperationToken& token, quint64 type) { return token.operationType() == type; }

QList<Prerequisite> prerequisitesOf(const DeviceOpProgress& progress) {
  return progress.info().mapPrerequisites.value_or(QList<Prerequisite>());
}

double progressTimeout() {
  const auto& defaults = platform::UserDefaults::standard();
  const QString key = client_settings::kPrepareProgressTimeoutKey;
  return defaults.hasKey(key) ? defaults.doubleForKey(key) : PrepareUpdateViewController::kDefaultProgressTimeout;
}

}  // namespace

PrepareUpdateViewController::PrepareUpdateViewController(WizardDelegate* delegate,
                                                         std::shared_ptr<OperationQueueProxy> queueProxy, QString title,
                                                         QList<OperationToken> tokens, ServiceClient& ipcClient,
                                                         BannerBar& notificationCenter,
                                                         NavigationController& navigationController,
                                                         UpdateRequest updateRequest, ClientDevicePtr device,
                                                         bool forUpdatableSdCard, QWidget* parent)
    : HomeLockedPage(parent),
      StepPageBase(delegate, std::move(queueProxy), ipcClient, notificationCenter, std::move(device)),
      mTitle(std::move(title)),
      mTokens(std::move(tokens)),
      mNavigationController(navigationController),
      mUpdateRequest(std::move(updateRequest)),
      mForUpdatableSdCard(forUpdatableSdCard),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mProgressAggregator(std::make_unique<SimpleProgressAggregator>(mTokens)) {
  setObjectName(QStringLiteral("PrepareUpdateViewController"));
  mViews = makeSpinnerPageViews(this);
}

PrepareUpdateViewController::~PrepareUpdateViewController() = default;

QList<OperationToken> PrepareUpdateViewController::tokensOfType(quint64 mask) const {
  QList<OperationToken> out;
  for (const auto& token : mTokens)
    if ((token.operationType() & ~mask) == 0) out << token;
  return out;
}

void PrepareUpdateViewController::viewDidAppear(bool) {
  WizardDelegate* wizard = delegate();
  if (mForUpdatableSdCard) {
    if (wizard) wizard->navigateToNextStep();
    return;
  }
  mViews.title->setText(stepTitle(wizard, localizedString(mTitle)));
  mViews.text->setText(localizedString(capabilities().supportsAutoOemUpdates() ? QStringLiteral("ReadingMemoryCard")
                                                                               : QStringLiteral("WaitAMoment")));
  mWaitedSeconds = 0.0;
  processRunningOperations();
}

void PrepareUpdateViewController::viewWillDisappear(bool) { mListening.stop(); }

void PrepareUpdateViewController::processRunningOperations() {
  QTimer::singleShot(UIConstants::scaledMilliseconds(kPollInterval), this,
                     &PrepareUpdateViewController::pollRunningOperations);
}

void PrepareUpdateViewController::pollRunningOperations() {
  if (mPageComplete || !mQueueProxy) return;
  for (const auto& token : mTokens) {
    const auto progress = mQueueProxy->progressForToken(token);
    if (!progress) {
      // The service said nothing of this operation yet: look again, within the time limit.
      mWaitedSeconds += kPollInterval;
      if (mWaitedSeconds >= progressTimeout())
        return failRun("Preparing has had no progress in time, exiting update wizard",
                       localizedString(QStringLiteral("InstallNoProgress")));
      processRunningOperations();
      return;
    }
    mProgressAggregator->updateProgress(*progress);
  }
  if (!mTokens.isEmpty() && ofType(mTokens.first(), kOperationTypePrepareGolf)) {
    // The golf-course preparation hands over to the course maps it starts.
    mTokens = mQueueProxy->mapTokens();
    if (mTokens.isEmpty()) {
      mPageComplete = true;
      if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
      return;
    }
    QList<DeviceOpProgress> known;
    for (const auto& token : mTokens)
      if (const auto progress = mQueueProxy->progressForToken(token)) known << *progress;
    mProgressAggregator = SimpleProgressAggregator::aggregatorWithTokens(mTokens, known);
  }
  mListening.start();
  for (const auto& token : QList<OperationToken>(mTokens)) {
    if (mPageComplete) break;
    if (const auto progress = mQueueProxy->progressForToken(token)) updateStateChanged(*progress, unitID());
  }
}

void PrepareUpdateViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unit) {
  if (unit != unitID() || mPageComplete || !mTokens.contains(progress.token())) return;
  mProgressAggregator->updateProgress(progress);
  if (progress.phase() == kPhaseFailed) return handleFailure(progress);
  if (!mProgressAggregator->noneInPhase(kPhasePreparing) && !progress.hasBarrier(kInputBarrier)) return;
  if (progress.info().requiredSoftwareStatus == kStatusPendingGolfMaps) return sendPendingGolfCourses(progress);
  continueToNextStep(progress);
}

void PrepareUpdateViewController::sendPendingGolfCourses(const DeviceOpProgress& progress) {
  DLOG_INFO(
      "ProgressRequiredSoftwareStatus set to RequiredSwConfirmGolfMapUpdate, sending ContinueRequiredSoftwareRequest");
  // The courses are map updates: the service finds each by its map key.
  QList<MapUpdateKey> keys;
  for (const QVariant& update : mQueueProxy->pendingGolfMapUpdates())
    if (const auto key = update_items::updateKey(update); key && key->as<MapUpdateKey>())
      keys << *key->as<MapUpdateKey>();
  if (IPCServiceProtocol* service = mClient.service())
    service->continueRequiredSoftware(ContinueRequiredSoftwareRequest::pendingGolfMapRequest(progress.token(), keys),
                                      unitID());
}

void PrepareUpdateViewController::continueToNextStep(const DeviceOpProgress& progress) {
  if (mPageComplete) return;
  mPageComplete = true;
  WizardDelegate* wizard = delegate();
  if (!progress.hasBarrier(kInputBarrier)) {
    if (!ofType(progress.token(), kOperationTypePrepareGolf)) {
      if (wizard) wizard->navigateToNextStep();
    } else if (progress.phase() == kPhaseSucceeded) {
      DLOG_INFO("Prepare Golf operation completed successfully, starting Golf map updates.");
      for (const QVariant& update : mQueueProxy->pendingGolfMapUpdates()) mQueueProxy->addUpdate(update);
      if (wizard) wizard->navigateToNextStep();
    } else {
      DLOG_WARN("Prepare Golf operation failed or was canceled, canceling wizard.");
      if (wizard) wizard->cancelWizard();
    }
    return;
  }
  DLOG_INFO("Update {} needs user input", progress.token().identifier().toStdString());
  routeInputRequest(progress);
}

InstallPageInputs PrepareUpdateViewController::inputsFor(const DeviceOpProgress& progress,
                                                         const QList<Prerequisite>& prerequisites) const {
  InstallPageInputs inputs;
  inputs.prerequisites = prerequisites;
  inputs.unitID = unitID();
  inputs.token = progress.token();
  if (const QVariant update = mQueueProxy->updateForToken(progress.token());
      update.metaType() == QMetaType::fromType<MapUpdate>())
    inputs.update = update.value<MapUpdate>();
  inputs.takeRun(mUpdateRequest);
  inputs.progressDisplayName = progress.displayName();
  inputs.wizardObject = mDelegateObject.data();
  inputs.queueProxy = mQueueProxy;
  return inputs;
}

template <typename Door>
QWidget* PrepareUpdateViewController::page(typename Door::Args args) {
  const PageContext context{&mNavigationController, &mNotificationCenter};
  if constexpr (std::is_same_v<typename Door::Args, InstallPageInputs>) return doors::open<Door>(context, args);
  else return update_pages::wizardPage<Door>(delegate(), context, std::move(args));
}

void PrepareUpdateViewController::show(QWidget* next) {
  if (WizardDelegate* wizard = delegate()) wizard->insertAndNavigateToPage(next);
  else delete next;
}

void PrepareUpdateViewController::routeInputRequest(const DeviceOpProgress& progress) {
  const quint64 status = progress.info().requiredSoftwareStatus.value_or(0);
  const OperationToken& token = progress.token();
  const QList<Prerequisite> prerequisites = prerequisitesOf(progress);
  if (status == kStatusDeleteActivities) {
    Error error;
    const bool signedIn =
        mQueueProxy && mQueueProxy->oauthUtil().retrieveInfoForKey(QString::number(unitID()), &error).has_value();
    if (signedIn) {
      show(page<doors::ConfirmDeleteActivitiesStep>({.queueProxy = mQueueProxy, .token = token}));
    } else {
      if (WizardDelegate* wizard = delegate()) wizard->setStepsHidden(true);
      show(page<doors::NoOptionsStep>({.type = kNoOptionsSoftware}));
    }
  } else if (ofType(token, kOperationTypeBrindleMapUpdate)) {
    for (const Prerequisite& prerequisite : prerequisites) {
      const qint32 type = prerequisite.prerequisiteType();
      if (type == Prerequisite::SdTooSmall || type == Prerequisite::SdTooLarge || type == Prerequisite::UnwritableSd) {
        InstallPageInputs inputs = inputsFor(progress, {prerequisite});
        inputs.prerequisite = prerequisite;
        show(page<doors::BrindleVolumeSelectionPage>(inputs));
        return;
      }
    }
    show(page<doors::NoOptionsStep>({.type = kNoOptionsContent}));
  } else if (ofType(token, kOperationTypeDeviceMapUpdate)) {
    if (QWidget* next = mapUpdatePage(progress)) show(next);
  } else if (ofType(token, kOperationTypePrepareGolf) || status == kStatusChooseGolfCourses) {
    InstallPageInputs inputs = inputsFor(progress, prerequisites);
    inputs.installOptions = installOptionsOf(progress);
    show(page<doors::ChooseGolfCoursePage>(inputs));
  } else {
    DLOG_ERROR("No way to handle user input for update {}", token.identifier().toStdString());
    mNotificationCenter.postNotification(PageNotification::notificationForDevice(
        unitID(), localizedString(QStringLiteral("InstallFailed")), kBannerType, kBannerDisplayError));
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
  }
}

QWidget* PrepareUpdateViewController::mapUpdatePage(const DeviceOpProgress& progress) {
  const QList<Prerequisite> prerequisites = prerequisitesOf(progress);
  if (progress.phase() == kPhaseFailed) return page<doors::NoOptionsStep>({.type = kNoOptionsContent});
  bool smallerRegion = false, sdConfirmation = false, sdProblem = false, oemCardError = false,
       internalConfirmed = false;
  std::optional<Prerequisite> language, sdPrerequisite;
  const bool oemSegment = capabilities().marketSegment() == kOemCardSegment;
  for (const Prerequisite& prerequisite : prerequisites) {
    switch (prerequisite.prerequisiteType()) {
      case Prerequisite::SmallerRegion: smallerRegion = true; break;
      case Prerequisite::RemoveFiles: language = prerequisite; break;
      case Prerequisite::ConfirmSd:
        sdConfirmation = true;
        sdPrerequisite = prerequisite;
        break;
      case Prerequisite::InsertSd:
      case Prerequisite::UnwritableSd:
      case Prerequisite::InvalidSd:
        if (oemSegment) {
          oemCardError = true;
        } else {
          sdProblem = true;
          sdPrerequisite = prerequisite;
        }
        break;
      case Prerequisite::ConfirmInternal: internalConfirmed = true; break;
      default: break;
    }
  }
  const auto withOne = [&](const Prerequisite& one) {
    InstallPageInputs inputs = inputsFor(progress, prerequisites);
    inputs.prerequisite = one;
    return inputs;
  };
  if (sdConfirmation) return page<doors::SDCardDetectedPage>(inputsFor(progress, prerequisites));
  if (internalConfirmed && !sdProblem) {
    ContinueMapUpdateRequest request;
    request.setUnitID(unitID());
    request.setToken(progress.token());
    if (IPCServiceProtocol* service = mClient.service()) service->continueMapUpdate(request);
    if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
    return nullptr;
  }
  if (oemCardError) return page<doors::AutoOemSDSpaceErrorPage>(inputsFor(progress, prerequisites));
  if (language) {
    InstallPageInputs inputs = withOne(*language);
    // The language page answers for the page's first operation.
    inputs.token = mTokens.value(0, progress.token());
    return page<doors::ChooseLanguagePage>(inputs);
  }
  if (sdProblem && !internalConfirmed && !smallerRegion) return page<doors::AddSDCardPage>(withOne(*sdPrerequisite));
  if (smallerRegion && !sdProblem) return page<doors::ChooseRegionPage>(inputsFor(progress, prerequisites));
  return page<doors::InterrogatorPage>(inputsFor(progress, prerequisites));
}

void PrepareUpdateViewController::handleFailure(const DeviceOpProgress& progress) {
  const Error error = update_pages::progressError(progress);
  WizardDelegate* wizard = delegate();
  if (error.is(QLatin1String(kVastelErrorDomain), kVastelDeviceSpaceError)) {
    if (wizard) wizard->setStepsHidden(true);
    show(page<doors::NoOptionsStep>({.type = kNoOptionsSoftware}));
  } else if (error.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError)) {
    show(page<doors::ComputerDiskFullStep>({.totalUpdateSize = update_pages::diskSpaceNeeded(error)}));
  } else if (mCompletionBlock) {
    if (mCompletionBlock()) return;
    mPageComplete = true;
    if (wizard) wizard->cancelWizard();
  } else {
    failRun("Preparing has failed exiting update wizard", update_pages::installFailedText(progress));
  }
}

void PrepareUpdateViewController::failRun(const char* logText, const QString& bannerText) {
  DLOG_WARN("{}", logText);
  mNotificationCenter.postNotification(
      PageNotification::notificationForDevice(unitID(), bannerText, kBannerType, kBannerDisplayError));
  mPageComplete = true;
  if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
}

void PrepareUpdateViewController::verifyDeviceConnection() {
  if (mConnectDeviceWindow.isOpen()) return;
  mConnectDeviceWindow = update_pages::waitForDevice(this, unitID(), mClient, mTokens, [this] {
    if (mPageComplete) return;
    mPageComplete = true;
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
  });
}

void PrepareUpdateViewController::serviceConnectionLost() {
  if (!mPageComplete && !mTokens.isEmpty()) handleFailure(update_pages::endedWithTheService(mTokens.first()));
}

void PrepareUpdateViewController::deviceDisconnected(const ClientDevice& device) {
  if (device.unitID() == unitID() && !mPageComplete) verifyDeviceConnection();
}
