#include "client/UI/Update/RestartViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/FinalizingSoftwareViewController.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/SoftwareUpdateViewController.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBannerType = 3;
constexpr qint32 kBikeAccessorySegment = 16;

}  // namespace

RestartViewController::RestartViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                                             OperationToken token, ServiceClient& ipcClient,
                                             BannerBar& notificationCenter, NavigationController& navigationController,
                                             UpdateRequest updateRequest, ClientDevicePtr device, QWidget* parent)
    : HomeLockedPage(parent),
      StepPageBase(delegate, std::move(queueProxy), ipcClient, notificationCenter, std::move(device)),
      mToken(std::move(token)),
      mNavigationController(navigationController),
      mUpdateRequest(std::move(updateRequest)),
      mOriginalSoftwareVersion(mDevice ? mDevice->softwareVersion() : QString()),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("RestartViewController"));
  const Capabilities caps = capabilities();
  const QString model = mDevice ? mDevice->model() : QString();
  mTitleWord = caps.supportsAutoOemUpdates() ? text("InstallSoftwareInVehicle")
                                             : fillText(QStringLiteral("RestartTitle"), {model});
  if (mDevice && mDevice->supportsEjectAfterFirmwareTransfer()) mTitleWord = text("UpdatingSoftware");
  auto* layout = wizardPageLayout(this);
  mTitleField = new QLabel(this);
  mTitleField->setObjectName(QStringLiteral("titleField"));
  showTitle();
  mMessageField = new QLabel(text("RestartMessage"), this);
  mMessageField->setObjectName(QStringLiteral("messageField"));
  mMessageField->setWordWrap(true);
  mStepsField = new QLabel(this);
  mStepsField->setObjectName(QStringLiteral("stepsView"));
  mStepsField->setWordWrap(true);
  // Cancel is offered in every view: a device that never comes back must not hold the user.
  mCancelButton = new QPushButton(text("CancelUpdate"), this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(mCancelButton, &QPushButton::clicked, this, &RestartViewController::cancelButtonClicked);
  // The wait for the restart is running: the page's steps take the focus, not Cancel Update.
  button_keys::markOperationCancel(mCancelButton, mStepsField);
  layout->addWidget(mTitleField);
  layout->addWidget(mMessageField);
  layout->addWidget(mStepsField, 1);
  layout->addWidget(mCancelButton, 0, Qt::AlignRight);

  const qint32 segment = caps.marketSegment();
  if (segment == 2 || segment == 24) {
    showStepsView(StepsView::Automotive);
  } else if (caps.supportsAutoOemUpdates()) {
    showStepsView(StepsView::Aoem);
    mMessageField->hide();
  } else if (mDevice && mDevice->supportsEjectAfterFirmwareTransfer()) {
    showStepsView(StepsView::AutomaticRestart);
    mMessageField->hide();
    QPointer<RestartViewController> self(this);
    QTimer::singleShot(UIConstants::scaledMilliseconds(kAutomaticRestartTimeoutSeconds), this, [self] {
      if (self && self->mStepsView == StepsView::AutomaticRestart)
        self->showStepsView(StepsView::AutomaticRestartTimeout);
    });
  } else {
    showStepsView(StepsView::General);
  }
}

RestartViewController::~RestartViewController() = default;

void RestartViewController::showStepsView(StepsView view) {
  mStepsView = view;
  const Capabilities caps = capabilities();
  const bool accessory = caps.marketSegment() == kBikeAccessorySegment;
  auto lines = [](std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* key : keys) out << text(key);
    return out.join(QLatin1Char('\n'));
  };
  const QString generalHint = QStringLiteral("<b>%1</b> <i>%2</i>").arg(text("HintLabel"), text("RestartStep2Hint"));
  QString steps;
  switch (view) {
    case StepsView::General:
      steps =
          lines({"RestartStep1Mac", "RestartStep2", "RestartStep3"}).toHtmlEscaped() + QStringLiteral("<br>") +
          (accessory ? QStringLiteral("<b>%1</b> <i>%2</i>").arg(text("Note"), text("RestartStep2Note")) : generalHint);
      break;
    case StepsView::Automotive:
      steps = lines({"RestartStep1", "RestartAutomotiveStep2", "RestartAutomotiveStep3"}).toHtmlEscaped();
      if (!accessory)
        steps += QStringLiteral("<br><b>%1</b> <i>%2</i>").arg(text("Hint"), text("RestartAutomotiveStep3Hint"));
      break;
    case StepsView::Aoem:
      steps = lines({"RestartAOEMStep1", "RestartAOEMStep2", "RestartAOEMStep3"}).toHtmlEscaped();
      break;
    case StepsView::AutomaticRestart:
      steps = lines({"DeviceWillReconnect", "RestartStep1Mac", "RestartStep2", "RestartStep3"}).toHtmlEscaped() +
              QStringLiteral("<br>") + generalHint;
      break;
    case StepsView::AutomaticRestartTimeout: steps = text("DeviceNotUpdating").toHtmlEscaped(); break;
  }
  mStepsField->setText(steps.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// The step of the wizard as it stands: the wizard makes its pages before it has counted its steps,
// so the title is written again when the page comes on screen.
void RestartViewController::showTitle() {
  WizardDelegate* wizard = delegate();
  mTitleField->setText(stepTitle(wizard, mTitleWord));
}

void RestartViewController::viewDidAppear(bool) {
  showTitle();
  mListening.start();
  // A device that ejects on its own may be gone before the page shows.
  if (IPCServiceProtocol* service = mClient.service()) {
    const auto device = service->getManagedDeviceWithID(unitID());
    if (device && !device->connected()) mDeviceWentAway = true;
  }
  // Made after the service was lost (the software page moved on just before): the wait for the
  // restart went with that service, and the device decides from here, as the new service sees it.
  if (mQueueProxy && mQueueProxy->endedWithTheService(mToken)) {
    serviceConnectionLost();
    return followTheDeviceAsTheServiceSeesIt();
  }
  if (const auto progress = mQueueProxy ? mQueueProxy->progressForToken(mToken) : std::nullopt)
    progressUpdated(*progress);
}

void RestartViewController::viewWillDisappear(bool) { mListening.stop(); }

void RestartViewController::cancelButtonClicked() {
  if (auto* wizard = delegate()) wizard->cancelWizard();
}

void RestartViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unit) {
  if (unit == unitID() && progress.token() == mToken) progressUpdated(progress);
}

void RestartViewController::progressUpdated(const DeviceOpProgress& progress) {
  if (mPageComplete || progress.hasBarrier(kRestartBarrier) || mServiceLost) return;
  WizardDelegate* wizard = delegate();
  if (!wizard || !mQueueProxy) return;
  const bool pending = progress.info().hasPendingSoftwareUpdates.value_or(false);
  mPageComplete = true;
  if (pending && !progress.isComplete()) {
    wizard->insertAndNavigateToPage(new SoftwareUpdateViewController(wizard, mQueueProxy, mQueueProxy->preMapTokens(),
                                                                     mClient, mNotificationCenter,
                                                                     mNavigationController, mUpdateRequest, mDevice));
  } else if (mQueueProxy->mapTokens().isEmpty()) {
    wizard->insertAndNavigateToPage(
        new FinalizingSoftwareViewController(wizard, mQueueProxy, mToken, mClient, mDevice));
  } else if (mUpdateRequest.manifest()) {
    wizard->navigateToNextStep();
  } else {
    checkAfterTheRestart();
  }
}

// The maps of the run go on in a new wizard, made from a new check of the device's updates.
void RestartViewController::checkAfterTheRestart() {
  mQueueProxy->cancelUpdates();
  mAwaitingCheck = true;
  if (auto* service = mClient.service()) service->checkUpdatesForDevice(unitID());
}

void RestartViewController::serviceConnectionLost() {
  if (mPageComplete) return;
  DLOG_WARN("RestartViewController: the service was lost while the device {} restarts; following the device", unitID());
  mServiceLost = true;
}

// The service that starts again finds the devices connected meanwhile: one that restarted while
// no service listened is already back.
void RestartViewController::serviceConnectionRestored() {
  if (mServiceLost) followTheDeviceAsTheServiceSeesIt();
}

void RestartViewController::devicesLoaded() {
  if (mServiceLost) followTheDeviceAsTheServiceSeesIt();
}

void RestartViewController::followTheDeviceAsTheServiceSeesIt() {
  if (mPageComplete) return;
  IPCServiceProtocol* service = mClient.service();
  const auto device = service ? service->getManagedDeviceWithID(unitID()) : std::nullopt;
  if (device && device->connected()) followTheDevice(*device);
}

void RestartViewController::followTheDevice(const ClientDevice& device) {
  if (mPageComplete || mOriginalSoftwareVersion.isEmpty() || device.softwareVersion() == mOriginalSoftwareVersion)
    return;
  DLOG_INFO("RestartViewController: the device {} came back with software {} after the service was lost", unitID(),
            device.softwareVersion().toStdString());
  moveOnAfterTheRestart();
}

// The software took: the run ends as it does once the restart's operation has finished, or its
// maps follow from a new check (the service that took their operations has none of them).
void RestartViewController::moveOnAfterTheRestart() {
  WizardDelegate* wizard = delegate();
  if (!wizard || !mQueueProxy) return;
  mPageComplete = true;
  if (mQueueProxy->mapTokens().isEmpty()) wizard->navigateToNextStep();
  else checkAfterTheRestart();
}

QList<AnyUpdateKey> RestartViewController::keysToRemove(const UpdateGroup& group, const UpdateRequest& request) {
  QList<AnyUpdateKey> remove;
  const QVariantList queued = request.allQueuedUpdates();
  for (const AnyUpdateKey& key : group.allKeys()) {
    bool chosen = false;
    for (const QVariant& update : queued) {
      const auto queuedKey = update_items::updateKey(update);
      if (queuedKey && *queuedKey == key) {
        chosen = true;
        break;
      }
    }
    if (!chosen) remove << key;
  }
  return remove;
}

void RestartViewController::updatesAvailable(const UpdateGroup& group) {
  if (group.deviceId() != unitID() || !mAwaitingCheck) return;
  mAwaitingCheck = false;
  MutableUpdateGroup filtered(group);
  filtered.removeUpdatesForKeys(keysToRemove(group, mUpdateRequest));
  WizardDelegate* wizard = delegate();
  if (wizard && !mUpdateRequest.universalMaps().isEmpty() && !wizard->isFinalStep()) wizard->navigateToNextStep();
  IPCServiceProtocol* service = mClient.service();
  const auto device = service ? service->getManagedDeviceWithID(unitID()) : std::nullopt;
  if (mUpdateRequest.maps().isEmpty() || !device || device->softwareVersion() == mOriginalSoftwareVersion) return;
  auto queue = OperationQueueProxy::create(mClient, mQueueProxy->oauthUtil(), unitID());
  const UpdateRequest request = UpdateRequest::installAllRequestWithUpdateGroup(filtered.copy());
  queue->startUpdates(request);
  mNavigationController.pushViewController(
      new UpdateWizardViewController(mNavigationController, queue, mClient, mNotificationCenter, request,
                                     std::make_shared<const ClientDevice>(*device)),
      true);
}

void RestartViewController::updateCheckForDevice(quint32 unit, const std::optional<Error>& error) {
  if (unit != unitID()) return;
  if (error) DLOG_ERROR("RestartViewController: {}", error->localizedDescription().toStdString());
  DLOG_WARN("RestartViewController: No updates are available when checking in middle of wizard. Cancelling wizard.");
  if (auto* wizard = delegate()) wizard->cancelWizard();
}

void RestartViewController::deviceConnected(const ClientDevice& device) {
  if (device.unitID() != unitID()) return;
  if (mServiceLost) followTheDevice(device);
  if (device.softwareVersion() != mOriginalSoftwareVersion) return;
  if (device.capabilities() && device.capabilities()->supportsAutoOemUpdates()) showUpdateError();
  else if (mDeviceWentAway && !mOriginalSoftwareVersion.isEmpty()) endNotApplied();
}

// Back with the software it had: the device did not take the update. The user is told so and the
// run ends; the dashboard shows the version the device reports and offers the update again.
void RestartViewController::endNotApplied() {
  if (mPageComplete) return;
  mPageComplete = true;
  DLOG_WARN("RestartViewController: the device came back with its old software {}; the update was not applied.",
            mOriginalSoftwareVersion.toStdString());
  const QString model = mDevice ? mDevice->model() : QString();
  mNotification = PageNotification::notificationForDevice(
      unitID(), fillText(QStringLiteral("RestartNotApplied"), {model}), kBannerType, kBannerDisplayError);
  mNotificationCenter.postNotification(mNotification);
  if (auto* wizard = delegate()) wizard->cancelWizard();
}

void RestartViewController::showUpdateError() {
  showStepsView(StepsView::Aoem);
  mNotification = PageNotification::notificationForDevice(unitID(), text("RestartAOEMNotificationError"), kBannerType,
                                                          kBannerDisplayError);
  mNotificationCenter.postNotification(mNotification);
}

void RestartViewController::deviceDisconnected(const ClientDevice& device) {
  if (device.unitID() != unitID()) return;
  mDeviceWentAway = true;
  if (mNotification) mNotificationCenter.dismissNotification(mNotification);
}
