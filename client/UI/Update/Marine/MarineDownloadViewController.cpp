#include "client/UI/Update/Marine/MarineDownloadViewController.h"

#include "DeviceLib/DeviceErrors.h"
#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

MarineDownloadViewController::MarineDownloadViewController(QObject* wizard, const DeviceOpProgress& progress,
                                                           BannerBar* banners, ServiceClient& client,
                                                           ActiveItem& activeItem, QWidget* parent)
    : HomeLockedPage(parent),
      mWizard(wizard),
      mToken(progress.token()),
      mBanners(banners),
      mClient(client),
      mAccount(activeItem.account()),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies),
      mAggregator(SimpleProgressAggregator::aggregatorWithInitialProgress({progress})) {
  setObjectName(QStringLiteral("MarineDownloadViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kMarineChoice);
  WizardDelegate* delegate = this->wizard();
  mTitleField =
      marine_pages::pageTitle(stepTitle(delegate, localizedString(QStringLiteral("Downloading")), 2, 2), this);
  mStatusField = new QLabel(localizedString(QStringLiteral("CopyingFiles")), this);
  mStatusField->setObjectName(QStringLiteral("statusField"));
  mProgress = busySpinner(this, "progress");
  mPercentComplete = new QLabel(this);
  mPercentComplete->setObjectName(QStringLiteral("percentComplete"));
  mRate = new QLabel(this);
  mRate->setObjectName(QStringLiteral("rate"));
  mTimeField = new QLabel(this);
  mTimeField->setObjectName(QStringLiteral("timeField"));
  for (QLabel* hidden : {mTimeField, mPercentComplete, mRate}) hidden->hide();
  layout->addWidget(mTitleField);
  layout->addSpacing(16);
  layout->addWidget(mStatusField);
  layout->addWidget(mProgress);
  layout->addWidget(mPercentComplete);
  layout->addWidget(mRate);
  layout->addWidget(mTimeField);
  layout->addStretch();

  QPointer<MarineDownloadViewController> self(this);
  mReplies->onInstallChartProgress = [self](const DeviceOpProgress& p, const QString& guid) {
    // The service names no customer in the reports of its card jobs (software, subscriptions):
    // those count by the job's token alone; a report naming a customer must name this account's.
    if (!self) return;
    if (guid.isEmpty() || (self->mAccount && guid == self->mAccount->customerGuid())) self->installChartProgress(p);
  };
  mReplies->onInstallChartsComplete = [self](const OperationToken& token, const std::optional<ChartInstallResponse>& r,
                                             const QString& guid, const std::optional<Error>& error) {
    if (self) self->installChartsComplete(token, r.has_value(), guid, error);
  };
  mReplies->onServiceConnectionLost = [self] {
    if (self) self->serviceConnectionLost();
  };
}

MarineDownloadViewController::~MarineDownloadViewController() = default;

WizardDelegate* MarineDownloadViewController::wizard() const {
  return mWizard ? qobject_cast<WizardDelegate*>(mWizard.data()) : nullptr;
}

void MarineDownloadViewController::viewWillAppear(bool) {
  // The wizard makes the page before it moves on to its step.
  mTitleField->setText(stepTitle(wizard(), localizedString(QStringLiteral("Downloading")), 2, 2));
  mPageNotification = PageNotification::notificationWithDisplayText(
      localizedString(QStringLiteral("ChartDownloadDontRemoveCard")), marine_pages::kMarineBannerType,
      kBannerDisplayInformation, marine_pages::kCardJobBannerPriority);
  if (mBanners) mBanners->postNotification(mPageNotification);
  mListening.start();
}

void MarineDownloadViewController::viewWillDisappear(bool) {
  // A job that ended let its banner go already; the bar keeps the word of its end.
  if (!mEnded && mBanners && mPageNotification) mBanners->dismissNotification(mPageNotification);
  mListening.stop();
}

void MarineDownloadViewController::jobEnded() {
  mEnded = true;
  // The job's own banner gives way to the word of its end, whatever that banner's rank.
  if (mBanners && mPageNotification) mBanners->dismissNotification(mPageNotification);
}

void MarineDownloadViewController::fail(const std::optional<Error>& error) {
  jobEnded();
  if (WizardDelegate* w = wizard()) w->failWizard();
  MutableDeviceOpProgress failed(mToken);
  failed.setPhase(kPhaseFailed);
  if (error) failed.setInfo(ProgressInfo{.error = *error});
  marine_pages::postCardJobBanner(mBanners, failureText(failed), kBannerDisplayError);
}

QString MarineDownloadViewController::failureText(const DeviceOpProgress& failed) {
  // The service ends a card job whose card left under it, even one that came back: the card's words.
  if (update_pages::progressError(failed).is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected))
    return localizedString(QStringLiteral("SdCardConnectionLostBody"));
  return update_pages::installFailedText(failed);
}

void MarineDownloadViewController::serviceConnectionLost() {
  // The job went with the service, and the service that starts again knows nothing of it.
  if (!mEnded) fail(ipc::connectionLostError());
}

void MarineDownloadViewController::installChartProgress(const DeviceOpProgress& progress) {
  if (mEnded || progress.token() != mToken) return;
  const quint64 type = mToken.operationType();
  if (type == kOperationTypeMarineBulkSoftwareUpdate || type == kOperationTypeChartSubscriptionUpdate) {
    if (progress.phase() == kPhaseFailed) return fail(update_pages::progressError(progress));
    if (progress.phase() == kPhaseSucceeded) {
      jobEnded();
      if (WizardDelegate* w = wizard()) w->completeWizard();
    }
  }
  if (progress.phase() == kPhaseFailed) return;
  mAggregator->updateProgress(progress);
  mCurrentProgress = mAggregator->percentComplete();
  mProgress->setRange(0, 1000);
  mProgress->setValue(int(mCurrentProgress * 10));
  QPointer<MarineDownloadViewController> self(this);
  const double rate = progress.currentTransferRate();
  QMetaObject::invokeMethod(
      this,
      [self, rate] {
        if (self) self->refreshTexts(rate);
      },
      Qt::QueuedConnection);
}

void MarineDownloadViewController::refreshTexts(double transferRate) {
  const ProgressPageViews views{mTitleField, mProgress, mPercentComplete, mRate, mStatusField, mTimeField};
  const double remaining = mAggregator->timeRemaining();
  showProgressFigures(views, mAggregator->percentComplete(), transferRate, remaining);
  // Before anything has moved the job is getting ready: the busy animation.
  if (remaining <= 0 && mAggregator->percentComplete() <= 0) mProgress->setRange(0, 0);
}

void MarineDownloadViewController::installChartsComplete(const OperationToken& token, bool succeeded,
                                                         const QString& customerGuid,
                                                         const std::optional<Error>& error) {
  // Only the end of this page's own install, for its account.
  if (mEnded || !mAccount || customerGuid != mAccount->customerGuid() || token != mToken) return;
  if (!succeeded) {
    DLOG_INFO("Chart install {} failed", mToken.identifier());
    return fail(error);
  }
  jobEnded();
  if (WizardDelegate* w = wizard()) w->navigateToNextStep();
}

QString MarineDownloadViewController::timeText() const {
  return mTimeField->isVisibleTo(this) ? mTimeField->text() : QString();
}
bool MarineDownloadViewController::timeShown() const { return mTimeField->isVisibleTo(this); }
