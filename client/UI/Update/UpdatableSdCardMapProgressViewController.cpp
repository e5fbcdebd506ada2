#include "client/UI/Update/UpdatableSdCardMapProgressViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kBannerType = 3;

// The card's callbacks for the page, which is held weakly.
std::shared_ptr<IPCClientListener> listenerFor(UpdatableSdCardMapProgressViewController* page) {
  auto listener = std::make_shared<FunctionListener>(page);
  const auto progressed = [page](const DeviceOpProgress& progress, const QString& card) {
    if (!card.isEmpty()) page->progressUpdated(progress, card);
  };
  listener->onUpdateProgressForUpdatableSdCard = progressed;
  listener->onUpdateStateChangedForUpdatableSdCard = progressed;
  listener->onUpdatableSdCardDisconnected = [page](const DodozeUpdatableSdCard& card) {
    page->updatableSdCardDisconnected(card);
  };
  return listener;
}

QString activeCardId() {
  const UpdatableSdCardPtr card = ActiveItem::sharedInstance().updatableSdCard();
  return card ? card->uniqueCardId() : QString();
}

}  // namespace

UpdatableSdCardMapProgressViewController::UpdatableSdCardMapProgressViewController(
    WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy, QList<OperationToken> tokens,
    ServiceClient& ipcClient, BannerBar& notificationCenter, NavigationController& navController,
    std::optional<HubSdCard> card, UsageTelemetry* telemetry)
    : mDelegateObject(dynamic_cast<QObject*>(delegate)),
      mQueueProxy(std::move(queueProxy)),
      mTokens(std::move(tokens)),
      mClient(ipcClient),
      mNotificationCenter(notificationCenter),
      mNavController(&navController),
      mUniqueCardId(card ? card->uniqueCardId : activeCardId()),
      mTelemetry(telemetry ? *telemetry : UsageTelemetry::shared()),
      mListening(mClient, listenerFor(this)),
      mRules(this, "UpdatableSdCardMapProgressViewController") {
  setObjectName(QStringLiteral("UpdatableSdCardMapProgressViewController"));
  mViews = makeProgressPageViews(this);

  mTelemetryGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  mTelemetry.trackEvent(kTelemetryEvent, {{QStringLiteral("update_id"), mTelemetryGuid}});
  showStepTitle();
}

// The wizard makes its pages before it has counted its steps: the title is set again once the
// page shows.
void UpdatableSdCardMapProgressViewController::showStepTitle() {
  WizardDelegate* wizard = delegate();
  mViews.title->setText(stepTitle(wizard, text("DownloadingMaps")));
}

UpdatableSdCardMapProgressViewController::~UpdatableSdCardMapProgressViewController() = default;

WizardDelegate* UpdatableSdCardMapProgressViewController::delegate() const {
  return update_pages::wizardOf(mDelegateObject.data());
}

void UpdatableSdCardMapProgressViewController::viewDidAppear(bool) {
  showStepTitle();
  mRules.pageShown();
  mListening.start();
  if (mTokens.isEmpty() || !mQueueProxy) return;
  const auto saved = mQueueProxy->progressForToken(mTokens.first());
  if (!saved) return;
  if (saved->phase() == kPhaseFailed) return stepFailed();
  if (saved->phase() == kPhaseSucceeded) {
    // Done before the page came up: its minimum time on screen says so, not an empty bar.
    mCurrentProgress = 100.0;
    showProgressFigures(mViews, 100.0, 0.0, 0.0);
    return mRules.continueToNextPage([this] {
      if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
    });
  }
  // Where the card's update stands, at once.
  refreshDisplay(*saved);
}

void UpdatableSdCardMapProgressViewController::viewWillDisappear(bool) {
  // A hand-over still waiting out the minimum display time is dropped with the page.
  mRules.setPageComplete();
  mListening.stop();
}

bool UpdatableSdCardMapProgressViewController::allSucceeded(const DeviceOpProgress& progress) {
  mSucceeded.insert(progress.token().identifier());
  return std::all_of(mTokens.begin(), mTokens.end(),
                     [this](const OperationToken& token) { return mSucceeded.contains(token.identifier()); });
}

void UpdatableSdCardMapProgressViewController::progressUpdated(const DeviceOpProgress& progress,
                                                               const QString& uniqueCardId) {
  // Every operation of the page's card counts; a page without a card follows none.
  if (mUniqueCardId.isEmpty() || uniqueCardId != mUniqueCardId || mRules.pageComplete()) return;
  switch (progress.phase()) {
    case kPhaseFailed: return stepFailed();
    case kPhaseSucceeded:
      // The banner says the updates are installed only once each of the page's operations is.
      if (allSucceeded(progress)) doSuccess();
      return;
    default: QTimer::singleShot(0, this, [this, progress] { refreshDisplay(progress); });
  }
}

void UpdatableSdCardMapProgressViewController::refreshDisplay(const DeviceOpProgress& progress) {
  // The service reports the card's progress as a fraction of 1.
  mCurrentProgress = progress.percentComplete() * 100.0;
  emit currentProgressChanged(mCurrentProgress);
  // The operations report bytes per second; the text wants kilobytes.
  showProgressFigures(mViews, mCurrentProgress, progress.currentTransferRate() / 1024.0, progress.timeRemaining());
}

void UpdatableSdCardMapProgressViewController::stepFailed() {
  if (mCompletionBlock) {
    if (mCompletionBlock()) return;
  } else {
    mNotificationCenter.postNotification(PageNotification::notificationForUpdatableSdCard(
        mUniqueCardId, text("InstallFailed"), kBannerType, kBannerDisplayError));
  }
  mRules.setPageComplete();
  doCancel();
}

void UpdatableSdCardMapProgressViewController::doCancel() {
  if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
}

void UpdatableSdCardMapProgressViewController::doSuccess(bool cardGone) {
  DLOG_INFO("UpdatableSdCardMapProgressViewController: the card's map update succeeded");
  mRules.setPageComplete();
  if (cardGone) {
    mNotificationCenter.postNotification(
        PageNotification::notificationWithDisplayText(text("UpdatesComplete"), kBannerType, kBannerDisplaySuccess));
    if (mNavController) mNavController->popToRootViewControllerAnimated(true);
    return;
  }
  mNotificationCenter.postNotification(PageNotification::notificationForUpdatableSdCard(
      mUniqueCardId, text("UpdatesComplete"), kBannerType, kBannerDisplaySuccess));
  if (mNavController) mNavController->popToHome(true);
}

UpdatableSdCardMapProgressViewController::Standing UpdatableSdCardMapProgressViewController::standing() const {
  if (mTokens.isEmpty() || !mQueueProxy) return Standing::Running;
  bool all = true;
  for (const OperationToken& token : mTokens) {
    const auto saved = mQueueProxy->progressForToken(token);
    const qint32 phase = saved ? saved->phase() : kPhaseNotStarted;
    if (phase == kPhaseFailed) return Standing::Failed;
    all = all && (phase == kPhaseSucceeded || mSucceeded.contains(token.identifier()));
  }
  return all ? Standing::Succeeded : Standing::Running;
}

void UpdatableSdCardMapProgressViewController::updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) {
  if (card.uniqueCardId() != mUniqueCardId || mRules.pageComplete()) return;
  // The card left after the service had reported how the update ended: that stands.
  switch (standing()) {
    case Standing::Succeeded: return doSuccess(true);
    case Standing::Failed: return stepFailed();
    case Standing::Running: break;
  }
  mRules.setPageComplete();
  QPointer<NavigationController> nav = mNavController;
  QWidget* over = window();
  doCancel();
  auto* message =
      new SingleOptionMessageViewController(text("SdCardConnectionLost"), text("SdCardConnectionLostBody"), text("OK"));
  auto* told = new ModalWindowController(message, false, over);
  centerInWindow(told, over);
  // The page is gone by now: the window belongs to the window the page stood in.
  DialogRunner::shared().open(told, over, [nav](int) {
    if (nav) nav->popToRootViewControllerAnimated(true);
  });
}
