#include "client/UI/AddDevice/FirstSyncViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/SimpleProgressAggregator.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qint32 kTrunnelmoveSegment = kMarketSegmentTrunnelmove;

Capabilities capabilitiesOf(const ClientDevicePtr& device) {
  return device && device->capabilities() ? *device->capabilities() : Capabilities();
}

QLabel* wrapped(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = add_device::stepText(text, name, parent);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

// ---- Both pages

FirstSyncPage::FirstSyncPage(const char* name, AddDeviceData* data, ServiceClient& ipcClient, PendingItem& pendingItem,
                             QWidget* parent)
    : QWidget(parent),
      mDevice(pendingItem.device()),
      mIpcClient(ipcClient),
      mDeviceData(data),
      mPendingItem(pendingItem),
      mListening(ipcClient) {
  setObjectName(QString::fromLatin1(name));
}

FirstSyncPage::~FirstSyncPage() = default;

void FirstSyncPage::startListening() { mListening.start(); }

void FirstSyncPage::viewWillDisappear(bool) { mListening.stop(); }

WizardDelegate* FirstSyncPage::wizard() const { return update_pages::wizardOf(mDelegate); }

// ---- The first-sync page

FirstSyncViewController::FirstSyncViewController(AddDeviceData* data, ServiceClient& ipcClient,
                                                 PendingItem& pendingItem, QWidget* parent)
    : FirstSyncPage("FirstSyncViewController", data, ipcClient, pendingItem, parent) {
  setListener(std::make_shared<PageListener>(this));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  mMessageText = wrapped(localizedString(QStringLiteral("FirstSyncMessage")), "messageText", this);
  layout->addWidget(mMessageText);
  mProgress = busySpinner(this, "progress");
  mProgress->setFixedWidth(280);
  layout->addWidget(mProgress, 0, Qt::AlignHCenter);
  layout->addStretch(2);
}

FirstSyncViewController::~FirstSyncViewController() = default;

void FirstSyncViewController::viewWillAppear(bool) {
  if (mStarted) return;
  mStarted = true;
  mStartTime = UIConstants::now();
  startListening();
  IPCServiceProtocol* service = mIpcClient.service();
  if (!service || !mDevice) return;
  if (service->updatesForDevice(mDevice->unitID())) startSync();
  else service->checkUpdatesForDevice(mDevice->unitID());
}

void FirstSyncViewController::updatesAvailable(const UpdateGroup& group) {
  if (isOurs(group.deviceId()) && !mSyncRequested) startSync();
}

void FirstSyncViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>&) {
  // A failed check starts the sync too.
  if (isOurs(unitID) && !mSyncRequested) startSync();
}

void FirstSyncViewController::startSync() {
  mSyncRequested = true;
  IPCServiceProtocol* service = mIpcClient.service();
  const QVariantList tokens = service ? service->startKinexaSync(mDevice->unitID(), true, true) : QVariantList();
  if (tokens.isEmpty()) noSync();
}

void FirstSyncViewController::syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) {
  if (!isOurs(unitID)) return;
  mProgressAggregator = SimpleProgressAggregator::aggregatorWithInitialProgress(progresses);
}

void FirstSyncViewController::syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID) {
  if (!isOurs(unitID) || !mProgressAggregator) return;
  for (const DeviceOpProgress& progress : progresses) mProgressAggregator->addProgress(progress);
}

void FirstSyncViewController::updateProgress(const DeviceOpProgress& progress, quint32 unitID) {
  if (!isOurs(unitID) || mPageComplete || !mProgressAggregator) return;
  mProgressAggregator->updateProgress(progress);
}

void FirstSyncViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!isOurs(unitID) || mPageComplete || !mProgressAggregator) return;
  if (mProgressAggregator->updateProgress(progress) && mProgressAggregator->isComplete()) onSyncComplete();
}

void FirstSyncViewController::kinexaSyncFailedForDevice(quint32 unitID, const std::optional<Error>&) {
  // Once the sync has started its failure shows in the phases of its operations.
  if (isOurs(unitID) && !mProgressAggregator && !mPageComplete) noSync();
}

void FirstSyncViewController::afterMinimumTime(std::function<void()> work) {
  QPointer<FirstSyncViewController> self(this);
  QTimer::singleShot(UIConstants::dispatchDelay(mStartTime, kMinimumDisplaySeconds), this, [self, work] {
    if (self) work();
  });
}

void FirstSyncViewController::noSync() {
  if (mPageComplete) return;
  mPageComplete = true;
  DLOG_INFO("[FirstSyncViewController] Sync did not start any sync operations. Moving to next step...");
  afterMinimumTime([this] { moveOn(false); });
}

void FirstSyncViewController::moveOn(bool failed) {
  if (mDeviceData) mDeviceData->setFirstSyncFailed(failed);
  if (WizardDelegate* w = wizard()) w->navigateToNextStep();
}

void FirstSyncViewController::onSyncComplete() {
  mPageComplete = true;
  afterMinimumTime([this] {
    bool failed = false;
    const auto progresses = mProgressAggregator->progresses();
    for (auto it = progresses.begin(); it != progresses.end(); ++it) {
      if (it.key().operationType() == kOperationTypeSyncUpload) continue;
      if (it.value() && it.value()->phase() == kPhaseFailed) failed = true;
    }
    const Capabilities caps = capabilitiesOf(mDevice);
    if (failed && (caps.isAntActivityTracker() || caps.isTrunnelsmart())) {
      auto* failure = new FirstSyncFailureViewController(mDeviceData, mIpcClient, mPendingItem);
      failure->setDelegate(mDelegate);
      if (WizardDelegate* w = wizard()) w->insertAndNavigateToPage(failure);
      else delete failure;
      return;
    }
    moveOn(false);
  });
}

// ---- The failure page

FirstSyncFailureViewController::FirstSyncFailureViewController(AddDeviceData* data, ServiceClient& ipcClient,
                                                               PendingItem& pendingItem, QWidget* parent)
    : FirstSyncPage("FirstSyncFailureViewController", data, ipcClient, pendingItem, parent) {
  setListener(std::make_shared<PageListener>(this));
  const QString model = mDevice ? mDevice->model() : QString();
  const Capabilities caps = capabilitiesOf(mDevice);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  mTitleText = wrapped(localizedString(QStringLiteral("WizardFirstSyncErrorTitle")), "titleText", this);
  QFont big = mTitleText->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  mTitleText->setFont(big);
  QString message;
  if (isActivityTracker()) {
    const QString key = caps.isTrunnelfit()                           ? QStringLiteral("WizardFirstSyncErrorAlternate")
                        : caps.marketSegment() == kTrunnelmoveSegment ? QStringLiteral("WizardFirstSyncErrorCrown")
                                                                      : QString();
    if (!key.isEmpty()) message = fillText(key, {model});
  } else {
    message = fillText(QStringLiteral("WizardFirstSyncError"), {model});
  }
  mMessageText = wrapped(message, "messageText", this);
  layout->addWidget(mTitleText);
  layout->addWidget(mMessageText);
  layout->addStretch(2);
  mLeftButton = namedButton(QString(), "leftButton", this);
  mRightButton = namedButton<PrimaryButton>(QString(), "rightButton", this);
  addButtonRow(layout, {}, {mLeftButton, mRightButton});
  if (isActivityTracker()) {
    mLeftButton->hide();
    mRightButton->setText(localizedString(QStringLiteral("WizardSyncLater")));
  } else {
    mLeftButton->setText(localizedString(QStringLiteral("WizardSyncLater")));
    mRightButton->setText(localizedString(QStringLiteral("TryAgain")));
  }
  connect(mLeftButton, &QPushButton::clicked, this, [this] { leftButtonClicked(); });
  connect(mRightButton, &QPushButton::clicked, this, [this] { rightButtonClicked(); });
}

bool FirstSyncFailureViewController::isActivityTracker() const {
  return capabilitiesOf(mDevice).isAntActivityTracker();
}

void FirstSyncFailureViewController::viewWillAppear(bool) { startListening(); }

void FirstSyncFailureViewController::syncLater() {
  if (mDeviceData) mDeviceData->setFirstSyncFailed(true);
  if (WizardDelegate* w = wizard()) w->navigateToNextStep();
}

void FirstSyncFailureViewController::leftButtonClicked() { syncLater(); }

void FirstSyncFailureViewController::rightButtonClicked() {
  if (isActivityTracker()) return syncLater();
  if (!mDevice) return;
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mIpcClient, this, [this](int answer) {
    if (!answer || !mDevice) return;
    mWaitingForRetry = true;
    if (IPCServiceProtocol* service = mIpcClient.service()) service->startKinexaSync(mDevice->unitID(), true);
  });
}

void FirstSyncFailureViewController::syncStarted(const QList<DeviceOpProgress>&, quint32 unitID) {
  if (!mWaitingForRetry || !mDevice || mDevice->unitID() != unitID) return;
  mWaitingForRetry = false;
  auto* page = new FirstSyncViewController(mDeviceData, mIpcClient, mPendingItem);
  page->setDelegate(mDelegate);
  if (WizardDelegate* w = wizard()) w->insertAndNavigateToPage(page);
  else delete page;
}
