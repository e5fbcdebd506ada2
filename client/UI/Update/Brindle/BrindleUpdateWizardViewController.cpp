#include "client/UI/Update/Brindle/BrindleUpdateWizardViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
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
    : StepWizard(mainNavigation, notificationCenter, std::move(queueProxy), ipcClient, activeItem.device(), parent),
      mRequest(std::move(request)) {
  setObjectName(QStringLiteral("BrindleUpdateWizardViewController"));
  setupSteps();
  showSteps();
}

BrindleUpdateWizardViewController::~BrindleUpdateWizardViewController() = default;

QList<OperationToken> BrindleUpdateWizardViewController::brindleMapTokens() const {
  QList<OperationToken> tokens;
  if (!mQueueProxy) return tokens;
  for (const OperationToken& token : mQueueProxy->allTokens())
    if (token.operationType() == kBrindleMap) tokens << token;
  return tokens;
}

template <typename Door>
QWidget* BrindleUpdateWizardViewController::stepPage(typename Door::Args args) {
  return wizard_frame::stepPage<Door>(std::move(args), this, mQueueProxy, mRequest,
                                      PageContext{&mMainNavigation, &mNotificationCenter});
}

QWidget* BrindleUpdateWizardViewController::prepareVC(const QString& titleKey, const QList<OperationToken>& tokens) {
  return stepPage<doors::PrepareUpdateStep>({.tokens = tokens, .title = titleKey});
}

void BrindleUpdateWizardViewController::setupSteps() {
  using namespace update_pages;
  const bool autoOem = mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsAutoOemUpdates();
  const QString prepareTitle = autoOem ? QStringLiteral("PreparingForMapUpdate") : QStringLiteral("PrepareMap");
  const QList<OperationToken> tokens = brindleMapTokens();
  if (tokens.isEmpty()) {
    DLOG_WARN("BrindleUpdateWizardViewController - the run has no regional map operations");
    mRun.steps.append(WizardStep{QStringLiteral("WizardMaps"),
                                 QStringLiteral("BrindleStepNoOptions"),
                                 {stepPage<doors::NoOptionsStep>({.type = kNoContentOption})}});
    mRun.barHidden = true;
    return;
  }
  QList<QPointer<QWidget>> mapGroup;
  for (const OperationToken& token : tokens) {
    QWidget* prepare = prepareVC(prepareTitle, {token});
    QWidget* map = stepPage<doors::MapUpdateStep>({.tokens = QList<OperationToken>{token}, .type = kMapPageType});
    if (mRun.steps.isEmpty())
      mRun.steps.append(
          WizardStep{QStringLiteral("WizardPreparing"), QStringLiteral("BrindleStepPreparing"), {prepare}});
    else mapGroup.append(prepare);
    mapGroup.append(map);
  }
  mRun.steps.append(WizardStep{autoOem ? QStringLiteral("Downloading") : QStringLiteral("WizardMaps"),
                               QStringLiteral("BrindleStepMap"), mapGroup});
}

void BrindleUpdateWizardViewController::finishRun() {
  runEnded();
  mRun.indicator->end();
  const quint32 unitID = mDevice ? mDevice->unitID() : (mQueueProxy ? mQueueProxy->unitID() : 0);
  const bool installed =
      mQueueProxy && hasRegionalOperations() && !mQueueProxy->hasFailures() && !mQueueProxy->wasCancelled();
  if (IPCServiceProtocol* service = mClient.service()) service->checkUpdatesForDevice(unitID);
  mMainNavigation.popToHome(true);
  if (!installed) return;
  mNotificationCenter.postNotification(PageNotification::notificationForDevice(
      unitID, localizedString(QStringLiteral("UpdatesComplete")), kResultBannerType, kBannerDisplaySuccess));
  // The wizard is gone from here on: what the user does next is told over the page it returned to.
  DialogRunner::shared().ask(
      AlertSpec{QStringLiteral("ReadyToInstall"), QStringLiteral("AoemCompleteInstallInstructionsMac"), {}},
      mMainNavigation.view());
}

void BrindleUpdateWizardViewController::exitWizard() {
  runEnded();
  mMainNavigation.popToHome(true);
}

void BrindleUpdateWizardViewController::cancelWizard() {
  if (mFinished) return;
  // Nothing runs when the run had no regional operations: leave without asking.
  if (!hasRegionalOperations()) {
    if (mQueueProxy) mQueueProxy->cancelUpdates();
    return exitWizard();
  }
  shouldReturnHomeDisplayingAlert([this](bool leave) {
    if (!leave || mFinished) return;
    if (mQueueProxy) mQueueProxy->cancelUpdates();
    exitWizard();
  });
}

bool BrindleUpdateWizardViewController::mayReturnHome() {
  return mFinished || !mQueueProxy || mQueueProxy->hasFailures() || !hasRegionalOperations();
}

void BrindleUpdateWizardViewController::shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) {
  if (mayReturnHome()) return decided(true);
  mLeaveQuestion.end();
  mLeaveQuestion = wizard_frame::confirmLeavingRun(this, [this, decided = std::move(decided)](bool leave) {
    if (leave && mQueueProxy) mQueueProxy->cancelUpdates();
    decided(leave);
  });
}
