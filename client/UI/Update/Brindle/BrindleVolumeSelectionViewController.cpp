#include "client/UI/Update/Brindle/BrindleVolumeSelectionViewController.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/PageListener.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/services/brindle/BrindleRecords.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qint32 kExternalMediaUsbDrive = 4;
constexpr quint64 kBarrierInstallOptions = 16;

QList<Prerequisite> prerequisitesOf(const DeviceOpProgress& progress) {
  return progress.info().mapPrerequisites.value_or(QList<Prerequisite>());
}

}  // namespace

BrindleVolumeSelectionViewController::BrindleVolumeSelectionViewController(
    ServiceClient& client, ActiveItem& activeItem, Prerequisite prerequisite, OperationToken token,
    std::shared_ptr<WizardHost> wizard, std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QWidget(parent),
      mClient(client),
      mDevice(activeItem.device()),
      mPrerequisite(std::move(prerequisite)),
      mToken(std::move(token)),
      mWizard(wizard ? std::move(wizard) : wizardHostForObject(nullptr)),
      mWorkspace(std::move(workspace)),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("BrindleVolumeSelectionViewController"));
  mSender = [this](quint32 unitID, const OperationToken& t, const QString& volume) {
    // The regional-map service takes the unit, the operation and the volume's mount path.
    if (IPCServiceProtocol* service = mClient.service())
      service->continueBrindleMapUpdate(BrindleContinueInstallRequest(unitID, t, volume));
  };
  const bool usb = deviceIsUsb();
  const QString minText =
      UpdateUtilities::getFriendlyBase10UpdateSize(std::max(mPrerequisite.freeSpace(), mPrerequisite.minSize()));
  const QString maxText = UpdateUtilities::getFriendlyBase10UpdateSize(mPrerequisite.maxSize());

  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(
      stepTitle(*mWizard, localizedString(usb ? QStringLiteral("InsertUSBDrive") : QStringLiteral("InsertSDCard"))),
      this);
  title->setObjectName(QStringLiteral("titleField"));
  auto* steps = new QLabel(
      fillText(usb ? QStringLiteral("InsertUSBDriveSteps") : QStringLiteral("InsertSDCardSteps"), {minText, maxText}),
      this);
  steps->setObjectName(QStringLiteral("stepsField"));
  steps->setWordWrap(true);
  mErrorField = new QLabel(this);
  mErrorField->setObjectName(QStringLiteral("errorField"));
  mErrorField->setWordWrap(true);
  mErrorField->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::asText(QColor(0xb0, 0x00, 0x20)).name()));
  mSdLockedField = new QLabel(localizedString(QStringLiteral("SDCardLockedStepsMac")), this);
  mSdLockedField->setObjectName(QStringLiteral("sdLockedField"));
  mSdLockedField->setWordWrap(true);
  mSelection = new QComboBox(this);
  mSelection->setObjectName(QStringLiteral("sdSelection"));
  steps->setBuddy(mSelection);
  mValidatingField = new QLabel(localizedString(QStringLiteral("CheckingDrive")), this);
  mValidatingField->setObjectName(QStringLiteral("validatingField"));
  auto* cancel = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  mContinueButton = new QPushButton(localizedString(QStringLiteral("Continue")), this);
  mContinueButton->setObjectName(QStringLiteral("continueButton"));
  mContinueButton->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(mValidatingField);
  buttons->addWidget(mContinueButton);
  layout->addWidget(title);
  layout->addWidget(steps);
  layout->addWidget(mSelection);
  layout->addWidget(mErrorField);
  layout->addWidget(mSdLockedField);
  layout->addStretch();
  layout->addLayout(buttons);
  connect(mSelection, &QComboBox::activated, this, &BrindleVolumeSelectionViewController::driveSelected);
  connect(mContinueButton, &QPushButton::clicked, this, &BrindleVolumeSelectionViewController::continuePressed);
  connect(cancel, &QPushButton::clicked, this, &BrindleVolumeSelectionViewController::cancelPressed);

  reloadVolumes();
  updateWithPrerequisite(mPrerequisite);
}

BrindleVolumeSelectionViewController::~BrindleVolumeSelectionViewController() = default;

bool BrindleVolumeSelectionViewController::deviceIsUsb() const {
  return mDevice && mDevice->externalMediaType() == kExternalMediaUsbDrive;
}

void BrindleVolumeSelectionViewController::reloadVolumes() {
  const QString selected = selectedIndex() > 0 ? mVolumes.at(selectedIndex()).volume() : QString();
  mVolumes = {RemovableDriveModel::menuHeader()};
  if (mWorkspace) mVolumes += RemovableDriveModel::removableVolumes(*mWorkspace);
  if (RemovableDriveModel::fillMenu(mSelection, mVolumes, selected) == 0) mContinueButton->setEnabled(false);
}

void BrindleVolumeSelectionViewController::volumeMounted(const QString& path) {
  DLOG_INFO("Volume mounted: {}", path);
  reloadVolumes();
}

void BrindleVolumeSelectionViewController::volumeUnmounted(const QString& path) {
  DLOG_WARN("Volume unmounted {}", path);
  reloadVolumes();
}

void BrindleVolumeSelectionViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mListening.start();
  if (!mWorkspace) return;
  mVolumeObservers = RemovableDriveModel::observeVolumes(
      *mWorkspace, this, [this](const QString& path) { volumeMounted(path); },
      [this](const QString& path) { volumeUnmounted(path); });
  mWorkspace->startWatching();
  reloadVolumes();
}

void BrindleVolumeSelectionViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mListening.stop();
  mVolumeObservers.remove();
}

int BrindleVolumeSelectionViewController::selectedIndex() const { return mSelection ? mSelection->currentIndex() : -1; }

QString BrindleVolumeSelectionViewController::errorText() const { return mErrorField->text(); }

bool BrindleVolumeSelectionViewController::continueEnabled() const { return mContinueButton->isEnabled(); }

void BrindleVolumeSelectionViewController::driveSelected(int index) {
  if (index < 0 || index >= mVolumes.size()) return;
  mSelection->setCurrentIndex(index);
  mContinueButton->setEnabled(!mVolumes.at(index).isMenuHeader());
  mShowErrorInfo = false;
  mIsSdLocked = false;
  mErrorField->setVisible(false);
  mSdLockedField->setVisible(false);
}

void BrindleVolumeSelectionViewController::continuePressed() {
  const int index = selectedIndex();
  if (index <= 0 || index >= mVolumes.size() || mIsValidating) return;
  const QString volume = mVolumes.at(index).volume();
  // The path goes to the service only while it is still a removable mount root.
  if (!mWorkspace || !RemovableDriveModel::isRemovableMountRoot(*mWorkspace, volume)) {
    DLOG_WARN("Volume {} is no longer a removable volume", volume);
    reloadVolumes();
    return;
  }
  mIsValidating = true;
  mShowErrorInfo = false;
  mIsSdLocked = false;
  mErrorField->setVisible(false);
  mSdLockedField->setVisible(false);
  mValidatingField->setVisible(true);
  mContinueButton->setEnabled(false);
  mValidationStart = UIConstants::now();
  mSender(mDevice ? mDevice->unitID() : 0, mToken, volume);
}

void BrindleVolumeSelectionViewController::cancelPressed() { mWizard->cancelWizard(); }

void BrindleVolumeSelectionViewController::updateWithPrerequisite(const Prerequisite& prerequisite) {
  const bool usb = deviceIsUsb();
  mSelection->setCurrentIndex(0);
  mContinueButton->setEnabled(false);
  QString text;
  switch (prerequisite.prerequisiteType()) {
    case Prerequisite::SdTooSmall:
      text = localizedString(usb ? QStringLiteral("USBDriveTooSmall") : QStringLiteral("SDCardTooSmall"));
      mIsSdLocked = false;
      break;
    case Prerequisite::UnwritableSd:
      text = localizedString(usb ? QStringLiteral("USBDriveUnwritable") : QStringLiteral("SDCardLocked"));
      mIsSdLocked = !usb;
      break;
    default:
      text = fillText(usb ? QStringLiteral("USBDriveTooLarge") : QStringLiteral("SDCardTooLarge"),
                      {UpdateUtilities::getFriendlyBase10UpdateSize(prerequisite.maxSize())});
      mIsSdLocked = false;
      break;
  }
  mErrorField->setText(text);
  mShowErrorInfo = true;
  mErrorField->setVisible(true);
  mSdLockedField->setVisible(mIsSdLocked);
  mValidatingField->setVisible(mIsValidating);
}

void BrindleVolumeSelectionViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  QPointer<BrindleVolumeSelectionViewController> page = this;
  QMetaObject::invokeMethod(
      this,
      [page, progress, unitID] {
        if (page) page->progressArrived(progress, unitID);
      },
      Qt::QueuedConnection);
}

void BrindleVolumeSelectionViewController::progressArrived(const DeviceOpProgress& progress, quint32) {
  if (progress.token() != mToken) return;
  if (progress.phase() != kPhasePreparing) {
    mWizard->navigateToNextStep();
    return;
  }
  if (!progress.hasBarrier(kBarrierInstallOptions)) return;
  for (const Prerequisite& p : prerequisitesOf(progress)) {
    const qint32 type = p.prerequisiteType();
    if (type != Prerequisite::SdTooSmall && type != Prerequisite::SdTooLarge && type != Prerequisite::UnwritableSd)
      continue;
    QPointer<BrindleVolumeSelectionViewController> self(this);
    UIConstants::afterMinimum(this, mValidationStart, UIConstants::kMinimumDisplayShort, [self, p] {
      if (!self || !self->window()->isVisible()) return;
      self->mIsValidating = false;
      self->updateWithPrerequisite(p);
    });
  }
}
