#include "client/UI/Update/Brindle/BrindleUpdateWizardViewController.h"

#include "client/UI/BannerBar.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/NavigationController.h"
#include "client/UI/Notifications/PageNotification.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Update/UpdatePageArguments.h"
#include "client/UI/Update/WizardFrame.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

namespace {

constexpr int kResultBannerType = 3;
constexpr int kNoContentOption = 0;  // the no-options page's type for content

}  // namespace

BrindleUpdateWizardViewController::BrindleUpdateWizardViewController(NavigationController& mainNavigation,
                                                                     BannerBar& notificationCenter,
                                                                     std::shared_ptr<OperationQueueProxy> queueProxy,
                                                                     UpdateRequest request, ServiceClient& ipcClient,
                                                                     ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mMainNavigation(mainNavigation),
      mNotificationCenter(notificationCenter),
      mQueueProxy(std::move(queueProxy)),
      mRequest(std::move(request)),
      mClient(ipcClient),
      mDevice(activeItem.device()) {
  setObjectName(QStringLiteral("BrindleUpdateWizardViewController"));
  const wizard_frame::Frame frame = wizard_frame::layOutFrame(this);
  mRun.stepBar = frame.stepBar;
  mRun.content = frame.content;
  setupSteps();

  mRun.descriptors = wizard_frame::stepDescriptors(mRun.steps, this);
  mRun.indicator = new StepIndicatorViewController(mRun.descriptors);
  setAndPinSubview(mRun.stepBar, mRun.indicator);
  mWizardNavigation = std::make_unique<NavigationController>(QRect(QPoint(0, 0), mRun.content->size()));
  mWizardNavigation->setRootViewController(mRun.steps[mRun.step].pages.value(mRun.subStep), false);
  setAndPinSubview(mRun.content, mWizardNavigation->view());
  connect(mWizardNavigation.get(), &PageStackController::viewControllerToBeDisplayedChanged, this,
          [this] { announceHomeButton(); });
  announceHomeButton();
  mRun.indicator->begin();
  setStepsHidden(mRun.barHidden);
}

BrindleUpdateWizardViewController::~BrindleUpdateWizardViewController() { mRun.deleteUnshownPages(); }

QList<OperationToken> BrindleUpdateWizardViewController::brindleMapTokens() const {
  QList<OperationToken> tokens;
  if (!mQueueProxy) return tokens;
  for (const OperationToken& token : mQueueProxy->allTokens())
    if (token.operationType() == kBrindleMap) tokens << token;
  return tokens;
}

QWidget* BrindleUpdateWizardViewController::pageNamed(const QString& name, QVariantMap arguments) {
  return wizard_frame::pageNamed(name, std::move(arguments), this, mQueueProxy, mRequest,
                                 PageContext{&mMainNavigation, &mNotificationCenter});
}

QWidget* BrindleUpdateWizardViewController::prepareVC(const QString& titleKey, const QList<OperationToken>& tokens) {
  using namespace update_pages;
  return pageNamed(QStringLiteral("PrepareUpdateViewController"),
                   {{key(kTitle), titleKey}, {key(kTokens), tokensValue(tokens)}});
}

void BrindleUpdateWizardViewController::setupSteps() {
  using namespace update_pages;
  const bool autoOem = mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsAutoOemUpdates();
  const QString prepareTitle = autoOem ? QStringLiteral("PreparingForMapUpdate") : QStringLiteral("PrepareMap");
  const QList<OperationToken> tokens = brindleMapTokens();
  if (tokens.isEmpty()) {
    DLOG_WARN("BrindleUpdateWizardViewController - the run has no regional map operations");
    mRun.steps.append(
        WizardStep{QStringLiteral("WizardMaps"),
                   QStringLiteral("BrindleStepNoOptions"),
                   {pageNamed(QStringLiteral("NoOptionsViewController"), {{key(kType), kNoContentOption}})}});
    mRun.barHidden = true;
    return;
  }
  QList<QPointer<QWidget>> mapGroup;
  for (const OperationToken& token : tokens) {
    QWidget* prepare = prepareVC(prepareTitle, {token});
    QWidget* map = pageNamed(QStringLiteral("MapUpdateViewController"),
                             {{key(kTokens), tokensValue({token})}, {key(kType), kMapPageType}});
    if (mRun.steps.isEmpty())
      mRun.steps.append(
          WizardStep{QStringLiteral("WizardPreparing"), QStringLiteral("BrindleStepPreparing"), {prepare}});
    else mapGroup.append(prepare);
    mapGroup.append(map);
  }
  mRun.steps.append(WizardStep{autoOem ? QStringLiteral("Downloading") : QStringLiteral("WizardMaps"),
                               QStringLiteral("BrindleStepMap"), mapGroup});
}

void BrindleUpdateWizardViewController::setStepsHidden(bool hidden) { mRun.setBarHidden(this, hidden); }

bool BrindleUpdateWizardViewController::isFinalStep() const { return mRun.isFinal(); }

void BrindleUpdateWizardViewController::pushNextStep(QWidget* page) {
  if (page) mWizardNavigation->pushViewController(page, true);
  announceHomeButton();
}

void BrindleUpdateWizardViewController::navigateToNextStep() {
  if (mFinished) return;
  if (isFinalStep()) return finishRun();
  bool newStep = false;
  pushNextStep(mRun.advance(newStep));
  if (newStep) mRun.showStepOnBar();
}

void BrindleUpdateWizardViewController::finishRun() {
  mFinished = true;
  mRun.indicator->end();
  const quint32 unitID = mDevice ? mDevice->unitID() : (mQueueProxy ? mQueueProxy->unitID() : 0);
  mMainNavigation.popToKindOfViewController(DashboardViewController::staticMetaObject, true);
  if (mQueueProxy && hasRegionalOperations() && !mQueueProxy->hasFailures() && !mQueueProxy->wasCancelled()) {
    mNotificationCenter.postNotification(PageNotification::notificationForDevice(
        unitID, localizedString(QStringLiteral("UpdatesComplete")), kResultBannerType, kBannerDisplaySuccess));
    DialogRunner::shared().runAlert(
        AlertSpec{QStringLiteral("ReadyToInstall"), QStringLiteral("AoemCompleteInstallInstructionsMac"), {}}, this);
  }
  if (IPCServiceProtocol* service = mClient.service()) service->checkUpdatesForDevice(unitID);
}

void BrindleUpdateWizardViewController::exitWizard() {
  mFinished = true;
  mMainNavigation.popToKindOfViewController(DashboardViewController::staticMetaObject, true);
}

void BrindleUpdateWizardViewController::insertAndNavigateToPage(QWidget* page) { pushNextStep(page); }

void BrindleUpdateWizardViewController::cancelWizard() {
  if (mFinished) return;
  // Nothing runs when the run had no regional operations: leave without asking.
  if (hasRegionalOperations() && !shouldReturnHomeDisplayingAlert(true)) return;
  if (mQueueProxy) mQueueProxy->cancelUpdates();
  exitWizard();
}

bool BrindleUpdateWizardViewController::shouldReturnHomeDisplayingAlert(bool) {
  if (!mQueueProxy || mQueueProxy->hasFailures() || !hasRegionalOperations()) return true;
  if (!wizard_frame::confirmLeavingRun(this)) return false;
  mQueueProxy->cancelUpdates();
  return true;
}

bool BrindleUpdateWizardViewController::disableHomeButton() const {
  return wizard_frame::visiblePageDisablesHome(mWizardNavigation.get());
}

void BrindleUpdateWizardViewController::announceHomeButton() { emit disableHomeButtonChanged(disableHomeButton()); }

void BrindleUpdateWizardViewController::viewWillDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), false, animated);
}

void BrindleUpdateWizardViewController::viewDidDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), true, animated);
}
