#include "client/UI/Update/UpdateWizardViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Update/MapUpdateViewController.h"
#include "client/UI/Update/PrepareUpdateViewController.h"
#include "client/UI/Update/RestartViewController.h"
#include "client/UI/Update/SmallWizardPages.h"
#include "client/UI/Update/SoftwareUpdateViewController.h"
#include "client/UI/Update/UniversalMapProgressViewController.h"
#include "client/UI/Update/UpdateCompleteViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/PairContainer.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kResultBannerType = 3;
constexpr qint32 kBikeAccessorySegment = 16;

bool anyOfTypes(const QList<OperationToken>& tokens, std::initializer_list<quint64> types) {
  for (const auto& token : tokens)
    for (quint64 type : types)
      if (token.operationType() == type) return true;
  return false;
}

QList<OperationToken> orEmpty(const std::optional<QList<OperationToken>>& list) {
  return list.value_or(QList<OperationToken>{});
}

}  // namespace

StepWizard::StepWizard(NavigationController& mainNavigation, BannerBar& notificationCenter,
                       std::shared_ptr<OperationQueueProxy> queueProxy, ServiceClient& ipcClient,
                       ClientDevicePtr device, QWidget* parent)
    : QWidget(parent),
      mMainNavigation(mainNavigation),
      mNotificationCenter(notificationCenter),
      mQueueProxy(std::move(queueProxy)),
      mClient(ipcClient),
      mDevice(std::move(device)) {
  const wizard_frame::Frame frame = wizard_frame::layOutFrame(this);
  mRun.stepBar = frame.stepBar;
  mRun.content = frame.content;
  mRunCancel = wizard_frame::addRunCancel(this, QStringLiteral("CancelUpdate"), [this] { cancelRun(); });
}

void StepWizard::announceHomeButton() {
  wizard_frame::showRunCancel(mRunCancel, mFinished ? nullptr : mWizardNavigation.get());
  navBarWishChanged(NavBarPart::kHomeDisabled);
}

void StepWizard::cancelRun() {
  if (mFinished || mLeaveQuestion.isOpen()) return;
  // The wizard's question, as Home asks it; a yes cancels the run's operations.
  nav_bar_aware::shouldReturnHomeDisplayingAlert(this, [this](bool leave) {
    if (!leave || mFinished) return;
    mFinished = true;
    wizard_frame::showRunCancel(mRunCancel, nullptr);
    mMainNavigation.popToHome(true);
  });
}

void StepWizard::runEnded() {
  mFinished = true;
  // A question about leaving the run asks about a run that is over.
  mLeaveQuestion.end();
}

StepWizard::~StepWizard() { mRun.deleteUnshownPages(); }

void StepWizard::showSteps() {
  for (auto* d : mRun.descriptors) d->deleteLater();
  mRun.descriptors = wizard_frame::stepDescriptors(mRun.steps, this);
  if (mRun.indicator) mRun.indicator->deleteLater();
  mRun.indicator = new StepIndicatorViewController(mRun.descriptors);
  setAndPinSubview(mRun.stepBar, mRun.indicator);

  mWizardNavigation =
      std::make_unique<NavigationController>(QRect(0, 0, mRun.content->width(), mRun.content->height()));
  if (mRun.step < mRun.steps.size() && mRun.subStep < mRun.steps[mRun.step].pages.size())
    mWizardNavigation->setRootViewController(mRun.steps[mRun.step].pages[mRun.subStep], false);
  setAndPinSubview(mRun.content, mWizardNavigation->view());
  connect(mWizardNavigation.get(), &PageStackController::viewControllerToBeDisplayedChanged, this,
          [this] { announceHomeButton(); });
  announceHomeButton();
  mRun.indicator->begin();
  setStepsHidden(mRun.barHidden);
}

void StepWizard::pushNextStep(QWidget* page) {
  if (page) mWizardNavigation->pushViewController(page, true);
  announceHomeButton();
}

void StepWizard::navigateToNextStep() {
  if (mFinished) return;
  if (isFinalStep()) return finishRun();
  bool newStep = false;
  pushNextStep(mRun.advance(newStep));
  if (newStep) mRun.showStepOnBar();
}

QWidget* StepWizard::runningRunBelow() const {
  const quint32 unit = mDevice ? mDevice->unitID() : (mQueueProxy ? mQueueProxy->unitID() : 0);
  QWidget* running = nullptr;
  for (QWidget* page : mMainNavigation.viewControllers()) {
    if (page == this) return running;
    auto* run = qobject_cast<StepWizard*>(page);
    if (!run || run->hasEnded()) continue;
    const quint32 runUnit = run->mDevice ? run->mDevice->unitID() : (run->mQueueProxy ? run->mQueueProxy->unitID() : 0);
    if (runUnit == unit) running = run;
  }
  return nullptr;
}

bool StepWizard::disableHomeButton() const { return wizard_frame::visiblePageDisablesHome(mWizardNavigation.get()); }

void StepWizard::viewWillDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), false, animated);
}

void StepWizard::viewDidDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), true, animated);
}

UpdateWizardViewController::UpdateWizardViewController(NavigationController& mainNavigation,
                                                       std::shared_ptr<OperationQueueProxy> queueProxy,
                                                       ServiceClient& ipcClient, BannerBar& notificationCenter,
                                                       UpdateRequest updateRequest, ClientDevicePtr device,
                                                       QWidget* parent)
    : StepWizard(mainNavigation, notificationCenter, std::move(queueProxy), ipcClient, std::move(device), parent),
      mUpdateRequest(std::move(updateRequest)) {
  setObjectName(QStringLiteral("UpdateWizardViewController"));
  if (!mDevice && mQueueProxy && mQueueProxy->device())
    mDevice = std::make_shared<const ClientDevice>(*mQueueProxy->device());
  setupSteps();
  showSteps();
}

UpdateWizardViewController::~UpdateWizardViewController() = default;

Capabilities UpdateWizardViewController::capabilities() const { return update_pages::capabilitiesOf(mDevice); }

QStringList UpdateWizardViewController::stepKeys() const {
  QStringList keys;
  for (const auto& step : mRun.steps) keys << step.stepKey;
  return keys;
}

bool UpdateWizardViewController::hasSoftwareOrDLCUpdates() const {
  return mQueueProxy && anyOfTypes(mQueueProxy->preMapTokens(), {kSoftware, kRequiredSoftware, kDownloadableContent});
}

bool UpdateWizardViewController::hasMapOrCourseUpdate() const {
  return mQueueProxy && anyOfTypes(mQueueProxy->mapTokens(), {kMap, kGolfCourses});
}

bool UpdateWizardViewController::hasRestartRequiredSoftwareUpdate() const {
  return mQueueProxy && mQueueProxy->softwareRequiresRestart() && mDevice && mDevice->canRestart();
}

bool UpdateWizardViewController::softwareTookWithoutItsService() const {
  if (!mQueueProxy || !mDevice || !hasRestartRequiredSoftwareUpdate()) return false;
  for (const OperationToken& token : mQueueProxy->allTokens()) {
    const std::optional<DeviceOpProgress> progress = mQueueProxy->progressForToken(token);
    if (progress && progress->phase() == kPhaseFailed && !OperationQueueProxy::isLostWithTheService(*progress))
      return false;
  }
  IPCServiceProtocol* service = mClient.service();
  const std::optional<ClientDevice> now = service ? service->getManagedDeviceWithID(mDevice->unitID()) : std::nullopt;
  return now && now->softwareVersion() != mDevice->softwareVersion();
}

template <typename Door>
QWidget* UpdateWizardViewController::stepPage(typename Door::Args args) {
  return wizard_frame::stepPage<Door>(std::move(args), this, mQueueProxy, mUpdateRequest,
                                      PageContext{&mMainNavigation, &mNotificationCenter});
}

namespace {

void handOnCompletionBlock(QWidget* page, const std::function<bool()>& block) {
  if (auto* prepare = qobject_cast<PrepareUpdateViewController*>(page)) prepare->setUpdateWizardCompletionBlock(block);
  if (auto* map = qobject_cast<MapUpdateViewController*>(page)) map->setUpdateWizardCompletionBlock(block);
  if (auto* universal = qobject_cast<UniversalMapProgressViewController*>(page))
    universal->setUpdateWizardCompletionBlock(block);
}

}  // namespace

QWidget* UpdateWizardViewController::prepareVC(const QString& titleKey, const QList<OperationToken>& tokens) {
  QWidget* page = stepPage<doors::PrepareUpdateStep>({.tokens = tokens, .title = titleKey});
  handOnCompletionBlock(page, mCompletionBlock);
  return page;
}

QWidget* UpdateWizardViewController::mapVC(const QList<OperationToken>& tokens, int type) {
  QWidget* page = stepPage<doors::MapUpdateStep>({.tokens = tokens, .type = type});
  handOnCompletionBlock(page, mCompletionBlock);
  return page;
}

void UpdateWizardViewController::setUpdateWizardCompletionBlock(std::function<bool()> block) {
  mCompletionBlock = std::move(block);
  for (const auto& step : mRun.steps)
    for (const auto& page : step.pages) handOnCompletionBlock(page, mCompletionBlock);
}

QWidget* UpdateWizardViewController::restartVC(const OperationToken& token) {
  return new RestartViewController(this, mQueueProxy, token, mClient, mNotificationCenter, mMainNavigation,
                                   mUpdateRequest, mDevice);
}

QWidget* UpdateWizardViewController::softwareVC(const QList<OperationToken>& tokens) {
  return new SoftwareUpdateViewController(this, mQueueProxy, tokens, mClient, mNotificationCenter, mMainNavigation,
                                          mUpdateRequest, mDevice);
}

void UpdateWizardViewController::setupSteps() {
  using namespace update_pages;
  mRun.steps.clear();
  if (!mQueueProxy) return;
  const Capabilities caps = capabilities();
  const bool autoOem = caps.supportsAutoOemUpdates();
  const QString softwareTitle = autoOem ? QStringLiteral("SoftwareDownload") : QStringLiteral("WizardSoftware");
  const QString restartTitle = autoOem ? QStringLiteral("InstallInVehicle") : QStringLiteral("WizardRestart");
  const QString preparingSoftware =
      caps.isVozaruvoAOEM() ? QStringLiteral("PreparingMediaTitle") : QStringLiteral("PreparingSoftwareTitle");
  const QString preparing = QStringLiteral("WizardPreparing");
  const QList<OperationToken> preMap = mQueueProxy->preMapTokens();
  auto append = [this](const QString& title, const QString& key, QList<QPointer<QWidget>> pages) {
    mRun.steps.append(WizardStep{title, key, std::move(pages)});
  };

  // Software.
  const bool software = hasSoftwareOrDLCUpdates();
  const bool maps = hasMapOrCourseUpdate();
  bool softwareAdded = false;
  if (software && maps) {
    append(softwareTitle, QStringLiteral("Software"), {prepareVC(preparingSoftware, preMap), softwareVC(preMap)});
    softwareAdded = true;
  }
  if (hasRestartRequiredSoftwareUpdate()) {
    QWidget* restart = restartVC(mQueueProxy->requiredSoftwareToken().value_or(OperationToken()));
    if (!softwareAdded) append(softwareTitle, QStringLiteral("Software"), {softwareVC(preMap)});
    append(restartTitle, QStringLiteral("Restart"), {restart});
  } else if (software && !maps) {
    append(preparing, QStringLiteral("PrepareSoftware"), {prepareVC(preparingSoftware, preMap)});
    append(softwareTitle, QStringLiteral("Software"), {softwareVC(preMap)});
  }

  // Maps.
  const QList<OperationToken> mapTokens = mQueueProxy->mapTokens();
  if (!mapTokens.isEmpty()) {
    if (caps.supportsFennickUpdates()) {
      if (maps || !mQueueProxy->pendingGolfMapUpdates().isEmpty()) {
        append(preparing, QStringLiteral("Prepare"), {prepareVC(QStringLiteral("PreparingCourseUpdates"), mapTokens)});
        append(QStringLiteral("WizardCourses"), QStringLiteral("Maps"), {mapVC({}, 2)});
      }
    } else {
      const QList<OperationToken> uniqueMaps = orEmpty(mQueueProxy->getUniqueMapTokens());
      const QList<OperationToken> uniqueComputer = orEmpty(mQueueProxy->getUniqueComputerTokens());
      const std::vector<PairContainer> pairs =
          mQueueProxy->getPairedMapAndComputerTokens().value_or(std::vector<PairContainer>{});
      const int type = uniqueMaps.size() + uniqueComputer.size() + qsizetype(pairs.size()) > 1 ? 1 : 0;
      const QString prepareTitle = autoOem ? QStringLiteral("PreparingForMapUpdate") : QStringLiteral("PrepareMap");
      QList<QPointer<QWidget>> group;
      bool first = true;
      auto prepareStepOrGroup = [&](QWidget* prepare) {
        if (first) append(preparing, QStringLiteral("Prepare"), {prepare});
        else group.append(prepare);
        first = false;
      };
      for (const auto& token : uniqueMaps) {
        prepareStepOrGroup(prepareVC(prepareTitle, {token}));
        group.append(mapVC({token}, type));
      }
      for (const auto& pair : pairs) {
        const auto map = pair.firstObject().value<OperationToken>();
        const auto computer = pair.secondObject().value<OperationToken>();
        prepareStepOrGroup(prepareVC(prepareTitle, {map}));
        group.append(mapVC({map, computer}, type));
      }
      for (const auto& token : uniqueComputer) {
        if (first) {
          QWidget* page = mQueueProxy->isComputerOnly() ? static_cast<QWidget*>(new ComputerOnlyViewController(this))
                                                        : prepareVC(QStringLiteral("Initializing"), {token});
          append(preparing, QStringLiteral("ComputerOnly"), {page});
          first = false;
        }
        group.append(mapVC({token}, type));
      }
      // A maps group left empty would be a step without a page: the no-options page stands in.
      if (group.isEmpty()) group.append(stepPage<doors::NoOptionsStep>({.type = 2}));
      const QString mapsTitle = mUpdateRequest.isWebInstall() ? QStringLiteral("WizardInstalling")
                                : autoOem                     ? QStringLiteral("MapDownload")
                                                              : QStringLiteral("WizardMaps");
      append(mapsTitle, QStringLiteral("Maps"), group);
    }
  }

  // Universal maps.
  const QList<OperationToken> universal = mQueueProxy->universalMapTokens();
  if (!universal.isEmpty()) {
    QWidget* page = stepPage<doors::UniversalMapProgressStep>({.tokens = universal});
    handOnCompletionBlock(page, mCompletionBlock);
    append(QStringLiteral("WizardMaps"), QStringLiteral("UniveralMaps"), {page});
    if (mRun.steps.size() < 2) mRun.barHidden = true;
  }

  // Updatable SD-card maps.
  const QList<OperationToken> sdCard = mQueueProxy->sdCardMapTokens();
  if (!sdCard.isEmpty()) {
    QWidget* progress = stepPage<doors::UpdatableSdCardMapProgressStep>({.tokens = sdCard});
    append(preparing, QStringLiteral("Prepare"), {prepareVC(QStringLiteral("PreparingUpdates"), sdCard)});
    append(QStringLiteral("WizardMaps"), QStringLiteral("UpdatableSdCardMaps"), {progress});
  }

  // Completion, for devices that have install instructions.
  if (UpdateCompleteViewController::isDeviceSupported(mDevice.get()))
    append(QStringLiteral("Install"), QStringLiteral("UpdateComplete"),
           {new UpdateCompleteViewController(this, mDevice, &mNotificationCenter)});

  // A run with nothing to follow shows the no-options page rather than nothing.
  if (mRun.steps.isEmpty()) {
    append(QStringLiteral("WizardSoftware"), QStringLiteral("NoOptions"),
           {stepPage<doors::NoOptionsStep>({.type = 1})});
    mRun.barHidden = true;
  }
}

void UpdateWizardViewController::retrySetupSteps() {
  // The old stack (with the page asking for the retry) and the pages never shown go once the
  // caller has returned.
  QPointer<QWidget> oldView = mWizardNavigation ? mWizardNavigation->view() : nullptr;
  QList<QPointer<QWidget>> oldPages;
  for (const auto& step : mRun.steps) oldPages << step.pages;
  setupSteps();
  showSteps();
  if (oldView) oldView->deleteLater();
  for (const auto& page : oldPages)
    if (page && !page->parent()) page->deleteLater();
}

void UpdateWizardViewController::finishRun() {
  runEnded();
  mRun.indicator->end();
  const quint32 unitID = mDevice ? mDevice->unitID() : (mQueueProxy ? mQueueProxy->unitID() : 0);
  const Capabilities caps = capabilities();
  const bool failedOrCancelled =
      !mQueueProxy || (mQueueProxy->hasFailures() && !softwareTookWithoutItsService()) || mQueueProxy->wasCancelled();
  QPointer<UpdateWizardViewController> self(this);
  if (!failedOrCancelled) {
    bool primary = false;
    for (const auto& update : mUpdateRequest.importantSoftware()) primary = primary || update.isPrimaryFirmware();
    QString text = QStringLiteral("UpdatesComplete");
    int display = kBannerDisplaySuccess;
    if (primary && !caps.isAoem()) {
      const bool accessory = caps.marketSegment() == kBikeAccessorySegment;
      text = accessory ? QStringLiteral("DownloadComplete") : QStringLiteral("CompleteUpdateBanner");
      display = accessory ? kBannerDisplaySuccess : kBannerDisplayInformation;
    }
    QString banner = localizedString(text);
    // The banner asks the user to disconnect the device so that it installs the software; a watch
    // reached over ANT is not connected by a cable: its software installs when it restarts. A
    // device that has restarted in the run and came back with another version has installed it
    // already: then the banner says what it now runs.
    const bool overAnt = mDevice && ConnectDeviceWindowController::isAntMount(mDevice->mountType());
    if (text == QLatin1String("CompleteUpdateBanner") && overAnt)
      banner = fillText(QStringLiteral("SoftwareInstallsOnRestart"), {mDevice->model()});
    if (text == QLatin1String("CompleteUpdateBanner") && hasRestartRequiredSoftwareUpdate()) {
      IPCServiceProtocol* service = mClient.service();
      const std::optional<ClientDevice> now = service ? service->getManagedDeviceWithID(unitID) : std::nullopt;
      if (now && mDevice && now->softwareVersion() != mDevice->softwareVersion()) {
        banner = fillText(QStringLiteral("UpdateCompleteNowRuns"), {now->model(), now->formattedSoftwareVersion()});
        display = kBannerDisplaySuccess;
      }
    }
    mNotificationCenter.postNotification(
        PageNotification::notificationForDevice(unitID, banner, kResultBannerType, display));
    // What the user does next is told over the wizard; the way back follows the answer.
    if (caps.supportsAutoOemUpdates()) {
      DialogRunner::shared().ask(
          AlertSpec{QStringLiteral("ReadyToInstall"), QStringLiteral("AoemCompleteInstallInstructionsMac"), {}}, this,
          [this, unitID](int) { leaveRun(unitID); });
      return;
    }
    if (text == QLatin1String("DownloadComplete")) {
      auto* message = new SingleOptionMessageViewController(
          localizedString(QStringLiteral("InstallingFirmware")),
          localizedString(QStringLiteral("CompleteVentrelUpdateBanner")), localizedString(QStringLiteral("OkButton")));
      DialogRunner::shared().open(new ModalWindowController(message, false, window()), this,
                                  [this, unitID](int) { leaveRun(unitID); });
      return;
    }
  }
  leaveRun(unitID);
}

void UpdateWizardViewController::leaveRun(quint32 unitID) {
  if (auto* service = mClient.service()) service->checkUpdatesForDevice(unitID);
  mMainNavigation.popToHome(true);
}

void UpdateWizardViewController::cancelWizard() {
  if (mFinished) return;
  runEnded();
  if (mQueueProxy) mQueueProxy->cancelUpdates();
  // A run of the device already going on below this one keeps its pages: only this run ends.
  if (QWidget* running = runningRunBelow()) {
    mMainNavigation.popToViewController(running, true);
    return;
  }
  mMainNavigation.popToHome(true);
}

void UpdateWizardViewController::shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) {
  // Nothing to ask about a run that is over.
  if (mFinished) return decided(true);
  mLeaveQuestion.end();
  mLeaveQuestion = wizard_frame::confirmLeavingRun(this, [this, decided = std::move(decided)](bool leave) {
    if (leave && mQueueProxy) mQueueProxy->cancelUpdates();
    decided(leave);
  });
}
