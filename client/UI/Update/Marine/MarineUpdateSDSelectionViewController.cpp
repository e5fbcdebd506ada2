#include "client/UI/Update/Marine/MarineUpdateSDSelectionViewController.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "DeviceLib/Detection/Workspace.h"
#include "client/IPC/FunctionListener.h"
#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace {

constexpr int kFirstButton = 0;
const QString kSubscriptionCacheFile = QStringLiteral("/Dodoze/Charts/manifest.db");

QString largestCard() {
  return fillPlaceholders(QStringLiteral("32 %@"), {localizedString(QStringLiteral("Gigabyte"))});
}

double cardSpaceTimeout() {
  const auto& defaults = platform::UserDefaults::standard();
  const QString key = client_settings::kMarineCardSpaceTimeoutKey;
  const double seconds = defaults.hasKey(key) ? defaults.doubleForKey(key) : 60.0;
  return seconds > 0 ? seconds : 60.0;
}

// The name of the program's own map card mounted at `path` ("City Navigator Europe SD"), or none:
// the card list says which card that is, a volume name such as "MAPCARD" does not.
QString mapCardName(IPCServiceProtocol* service, const QString& path) {
  if (!service) return {};
  const QString target = QFileInfo(path).canonicalFilePath();
  for (const DodozeUpdatableSdCard& card : service->getUpdatableSdCards()) {
    const QString mount = card.mountPath();
    if (!mount.isEmpty() && (mount == path || (!target.isEmpty() && QFileInfo(mount).canonicalFilePath() == target)))
      return card.displayName();
  }
  return {};
}

}  // namespace

MarineUpdateSDSelectionViewController::MarineUpdateSDSelectionViewController(
    Chart chart, QList<ChartImage> chartImages, QObject* wizard, NavigationController& navigation, BannerBar* banners,
    ServiceClient& client, ActiveItem& activeItem, std::shared_ptr<Workspace> workspace,
    std::shared_ptr<marine_pages::VolumeSpace> space, QWidget* parent)
    : MarineUpdateSDSelectionViewController(marine_pages::MarineJob::forChart(std::move(chart), std::move(chartImages)),
                                            wizard, navigation, banners, client, activeItem, std::move(workspace),
                                            std::move(space), parent) {}

MarineUpdateSDSelectionViewController::MarineUpdateSDSelectionViewController(
    DeviceSoftwareUpdateResponse updateResponse, QObject* wizard, NavigationController& navigation, BannerBar* banners,
    ServiceClient& client, ActiveItem& activeItem, std::shared_ptr<Workspace> workspace,
    std::shared_ptr<marine_pages::VolumeSpace> space, QWidget* parent)
    : MarineUpdateSDSelectionViewController(marine_pages::MarineJob::forSoftware(std::move(updateResponse)), wizard,
                                            navigation, banners, client, activeItem, std::move(workspace),
                                            std::move(space), parent) {}

MarineUpdateSDSelectionViewController::MarineUpdateSDSelectionViewController(
    ChartSubscription subscription, double downloadSize, quint64 hdSpaceNeeded, QObject* wizard,
    NavigationController& navigation, BannerBar* banners, ServiceClient& client, ActiveItem& activeItem,
    std::shared_ptr<Workspace> workspace, std::shared_ptr<marine_pages::VolumeSpace> space, QWidget* parent)
    : MarineUpdateSDSelectionViewController(
          marine_pages::MarineJob::forSubscription(std::move(subscription), downloadSize, hdSpaceNeeded), wizard,
          navigation, banners, client, activeItem, std::move(workspace), std::move(space), parent) {}

MarineUpdateSDSelectionViewController::MarineUpdateSDSelectionViewController(
    marine_pages::MarineJob job, QObject* wizard, NavigationController& navigation, BannerBar* banners,
    ServiceClient& client, ActiveItem& activeItem, std::shared_ptr<Workspace> workspace,
    std::shared_ptr<marine_pages::VolumeSpace> space, QWidget* parent)
    : QWidget(parent),
      mJob(std::move(job)),
      mWizard(wizard),
      mNavigation(navigation),
      mBanners(banners),
      mClient(client),
      mAccount(activeItem.account()),
      mWorkspace(std::move(workspace)),
      mSpace(std::move(space)),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies),
      mConnectionListening(client, std::make_shared<PageListener>(this)) {
  setup();
}

MarineUpdateSDSelectionViewController::~MarineUpdateSDSelectionViewController() = default;

MarineUpdateSDSelectionViewController::Kind MarineUpdateSDSelectionViewController::kind() const { return mJob.kind(); }

WizardDelegate* MarineUpdateSDSelectionViewController::wizard() const {
  return mWizard ? qobject_cast<WizardDelegate*>(mWizard.data()) : nullptr;
}

void MarineUpdateSDSelectionViewController::setup() {
  if (!mWorkspace) mWorkspace = Workspace::shared();
  if (!mSpace) mSpace = marine_pages::VolumeSpace::system();
  mInstallProgress = DeviceOpProgress(OperationToken());

  switch (kind()) {
    case Kind::Software: {
      quint64 sum = 0;
      for (const DeviceSoftwareUpdate& update :
           mJob.updateResponse->deviceSoftwareUpdates().value_or(QList<DeviceSoftwareUpdate>()))
        sum += update.deliverable().sizeInBytes();
      // The card is formatted for the files and their copies: half as much again.
      const quint64 needed = quint64(std::llround(double(sum) * 1.5));
      mTotalDownloadSize = qint64(needed);
      mUpdateDownloadSize = needed;
      break;
    }
    case Kind::Subscription:
      mTotalDownloadSize = qint64(std::trunc(std::max(0.0, mJob.subscriptionDownloadSize)));
      mUpdateDownloadSize = quint64(mTotalDownloadSize);
      break;
    case Kind::Chart:
      for (const ChartImage& image : mJob.chartImages) {
        mTotalDownloadSize += qint64(image.contentDeliverable().sizeInBytes());
        for (const ChartAddition& addition : image.additions())
          if (addition.contentDeliverable()) mTotalDownloadSize += qint64(addition.contentDeliverable()->sizeInBytes());
      }
      break;
  }

  PageFrame frame(this, "MarineUpdateSDSelectionViewController", QString());
  frame.margins(margin_set::kMarineChoice);
  WizardDelegate* delegate = wizard();
  mTitleField =
      marine_pages::pageTitle(stepTitle(delegate, localizedString(QStringLiteral("InsertSDCard")), 1, 2), this);
  frame.column()->addWidget(mTitleField);
  frame.column()->addSpacing(8);
  mStepsField = frame.message(
      fillText(QStringLiteral("InsertSDCardSteps"),
               {UpdateUtilities::getFriendlyBase10UpdateSize(quint64(std::max<qint64>(0, mTotalDownloadSize))),
                largestCard()}),
      "stepsField");
  frame.column()->addSpacing(12);
  mSelection = new QComboBox(this);
  mSelection->setObjectName(QStringLiteral("sdSelection"));
  mStepsField->setBuddy(mSelection);
  // Named by what it asks, also once a card is chosen (its text is then the card's).
  mSelection->setAccessibleName(localizedString(QStringLiteral("SelectDrive")));
  mSelection->setMinimumWidth(260);
  auto* menuRow = new QHBoxLayout;
  menuRow->addWidget(mSelection);
  menuRow->addStretch();
  frame.column()->addLayout(menuRow);
  mErrorField = frame.message(QString(), "errorField", Qt::PlainText);
  mErrorField->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::asText(QColor(0xb0, 0x00, 0x20)).name()));
  mErrorField->hide();
  mSdLockedField = frame.message(localizedString(QStringLiteral("SDCardLockedStepsMac")), "sdLockedField");
  mSdLockedField->hide();
  frame.column()->addStretch();
  mValidatingField = new QLabel(localizedString(QStringLiteral("CheckingDrive")), this);
  mValidatingField->setObjectName(QStringLiteral("validatingField"));
  mValidatingField->hide();
  auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  mContinueButton = new QPushButton(localizedString(QStringLiteral("Continue")), this);
  mContinueButton->setEnabled(false);
  default_button::set(this, mContinueButton);
  frame.buttonRow()->addWidget(mValidatingField);
  frame.addButton(mContinueButton, "continueButton");
  frame.addCancelButton(cancelButton, nullptr);
  connect(mSelection, &QComboBox::activated, this, &MarineUpdateSDSelectionViewController::driveSelected);
  connect(mContinueButton, &QPushButton::clicked, this, &MarineUpdateSDSelectionViewController::continuePressed);
  connect(cancelButton, &QPushButton::clicked, this, &MarineUpdateSDSelectionViewController::cancelPressed);

  mSpaceTimer = new QTimer(this);
  mSpaceTimer->setSingleShot(true);
  connect(mSpaceTimer, &QTimer::timeout, this, &MarineUpdateSDSelectionViewController::spaceQuestionTimedOut);

  QPointer<MarineUpdateSDSelectionViewController> self(this);
  // Only this account's operations; the token decides which one is the page's.
  mReplies->onInstallChartProgress = [self](const DeviceOpProgress& progress, const QString& guid) {
    if (self && self->mAccount && guid == self->mAccount->customerGuid()) self->installProgressArrived(progress);
  };
  mReplies->onInstallChartsComplete = [self](const OperationToken& token,
                                             const std::optional<ChartInstallResponse>& response, const QString& guid,
                                             const std::optional<Error>& error) {
    if (self && self->mAccount && guid == self->mAccount->customerGuid())
      self->installCompleted(token, response, error);
  };
  mReplies->onGetChartSubscriptionUpdateOperationSdSpaceNeededFinished = [self](quint64 space,
                                                                                const std::optional<Error>& error) {
    if (self) self->spaceNeededArrived(space, error);
  };

  // The card list: the header, then every removable volume mounted now.
  mVolumes = {RemovableDriveModel::menuHeader()};
  addMountedCards();
  refreshMenu(QString());
}

void MarineUpdateSDSelectionViewController::addMountedCards() {
  if (!mWorkspace) return;
  for (const RemovableDriveModel& row : RemovableDriveModel::removableVolumes(*mWorkspace))
    checkAndAddVolume(row.volume());
}

void MarineUpdateSDSelectionViewController::serviceConnectionRestored() {
  if (mHandedOver) return;
  const QString selected = selectedVolume();
  addMountedCards();
  refreshMenu(selected);
}

void MarineUpdateSDSelectionViewController::refreshMenu(const QString& selected) {
  RemovableDriveModel::fillMenu(mSelection, mVolumes, selected);
}

QString MarineUpdateSDSelectionViewController::selectedVolume() const {
  const int index = selectedIndex();
  if (index <= 0 || index >= mVolumes.size()) return QString();
  return mVolumes.at(index).volume();
}

QString MarineUpdateSDSelectionViewController::volumeName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? path : name;
}

bool MarineUpdateSDSelectionViewController::isManagedDeviceVolume(const QString& path) const {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return false;
  const QString target = QFileInfo(path).canonicalFilePath();
  for (const ClientDevice& device : service->getDevices()) {
    const QString volume = device.internalVolume();
    if (!volume.isEmpty() && (volume == path || (!target.isEmpty() && QFileInfo(volume).canonicalFilePath() == target)))
      return true;
  }
  return false;
}

bool MarineUpdateSDSelectionViewController::isBlankCard(const QString& path) const {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return false;
  Error error;
  const bool blank = service->isBlankCardForMarineSoftware(path, &error);
  if (!error.domain().isEmpty()) DLOG_WARN("Volume {}: the service did not say whether it is blank: {}", path, error);
  return blank && error.domain().isEmpty();
}

void MarineUpdateSDSelectionViewController::checkAndAddVolume(const QString& path) {
  DLOG_INFO("Volume mounted: {}", path);
  if (!mWorkspace || !RemovableDriveModel::isRemovableMountRoot(*mWorkspace, path)) return;
  // A device's volume is never a card to write to: one the program manages, or any that holds a
  // device description (a device not added yet, or one the program cannot add).
  if (isManagedDeviceVolume(path) || holdsDeviceDescription(path)) {
    DLOG_INFO("Volume {} is a device's, not a card", path);
    return;
  }
  // The software erases the whole card: the service, which also refuses to erase any other,
  // tells a blank card from one of the program's own cards or one that holds the maker's content.
  if (kind() == Kind::Software && !isBlankCard(path)) {
    DLOG_INFO("Volume {} is no blank memory card", path);
    return;
  }
  QString name = volumeName(path);
  if (const QString card = mapCardName(mClient.service(), path); !card.isEmpty())
    name = fillText(QStringLiteral("MapCardDriveName"), {name, card});
  if (kind() == Kind::Subscription)
    name += QLatin1Char(' ') + localizedString(subscriptionCacheExists(path) ? QStringLiteral("SubscriptionFound")
                                                                             : QStringLiteral("SubscriptionNotFound"));
  const RemovableDriveModel row(path, name);
  if (!mVolumes.contains(row)) mVolumes.append(row);
}

bool MarineUpdateSDSelectionViewController::subscriptionCacheExists(const QString& path) const {
  return QFileInfo::exists(path + kSubscriptionCacheFile);
}

void MarineUpdateSDSelectionViewController::volumeMounted(const QString& path) {
  const QString selected = selectedVolume();
  checkAndAddVolume(path);
  refreshMenu(selected);
}

void MarineUpdateSDSelectionViewController::volumeUnmounted(const QString& path) {
  DLOG_WARN("Volume unmounted {}", path);
  QString selected = selectedVolume();
  if (path == selected) {
    mContinueButton->setEnabled(false);
    selected.clear();
    // A question about the card that went asks about nothing.
    mCardQuestion.end();
  }
  mVolumes.removeIf([&](const RemovableDriveModel& row) { return !row.isMenuHeader() && row.volume() == path; });
  mDriveSpaceNeeded.remove(path);
  refreshMenu(selected);
}

void MarineUpdateSDSelectionViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mListening.start();
  mConnectionListening.start();
  if (!mWorkspace || mVolumeObservers.mounted.isActive()) return;
  mVolumeObservers = RemovableDriveModel::observeVolumes(
      *mWorkspace, this, [this](const QString& path) { volumeMounted(path); },
      [this](const QString& path) { volumeUnmounted(path); });
  mWorkspace->startWatching();
}

void MarineUpdateSDSelectionViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mListening.stop();
  mConnectionListening.stop();
  mVolumeObservers.remove();
}

int MarineUpdateSDSelectionViewController::selectedIndex() const {
  return mSelection ? mSelection->currentIndex() : -1;
}
bool MarineUpdateSDSelectionViewController::continueEnabled() const { return mContinueButton->isEnabled(); }
bool MarineUpdateSDSelectionViewController::selectionEnabled() const { return mSelection->isEnabled(); }
QString MarineUpdateSDSelectionViewController::errorText() const {
  return mShowErrorInfo ? mErrorField->text() : QString();
}
QString MarineUpdateSDSelectionViewController::titleText() const { return mTitleField->text(); }
QString MarineUpdateSDSelectionViewController::stepsText() const { return mStepsField->text(); }

void MarineUpdateSDSelectionViewController::showError(const QString& text, bool locked) {
  mShowErrorInfo = !text.isEmpty();
  mIsSdLocked = locked;
  mErrorField->setText(text);
  mErrorField->setVisible(mShowErrorInfo);
  mSdLockedField->setVisible(locked);
}

void MarineUpdateSDSelectionViewController::driveSelected(int index) {
  if (index < 0 || index >= mVolumes.size()) return;
  if (mSelection->currentIndex() != index) mSelection->setCurrentIndex(index);
  const RemovableDriveModel& row = mVolumes.at(index);
  mContinueButton->setEnabled(!row.isMenuHeader());
  showError(QString(), false);
  if (row.isMenuHeader()) return;
  const QString path = row.volume();
  switch (kind()) {
    case Kind::Software:
      // Choosing only chooses (the arrow keys go through the cards): the card is erased only
      // after Continue and the erase question.
      if (!ensureEnoughSpace(path)) {
        showNotEnoughSpaceAlert();
        mContinueButton->setEnabled(false);
      }
      return;
    case Kind::Subscription: {
      mContinueButton->setEnabled(false);
      mSelection->setEnabled(false);
      const auto figures = mSpace->figures(path);
      const auto cached = mDriveSpaceNeeded.constFind(path);
      if (figures && cached != mDriveSpaceNeeded.constEnd() && cached->freeSpace == figures->freeBytes) {
        mUpdateDownloadSize = cached->spaceNeeded;
        ensureEnoughSubscriptionSpace();
        return;
      }
      IPCServiceProtocol* service = mClient.service();
      if (!service || !mAccount) {
        showError(localizedString(QStringLiteral("MarineCardSpaceCheckFailed")), false);
        mSelection->setEnabled(true);
        return;
      }
      mIsValidating = true;
      mValidatingField->setVisible(true);
      mAskedVolume = path;
      service->getChartSubscriptionUpdateOperationSdSpaceNeeded(path, *mJob.subscription, mAccount->customerGuid());
      mSpaceTimer->start(UIConstants::scaledMilliseconds(cardSpaceTimeout()));
      return;
    }
    case Kind::Chart: return;
  }
}

void MarineUpdateSDSelectionViewController::spaceNeededArrived(quint64 spaceNeeded, const std::optional<Error>& error) {
  // Only the answer to this page's own question, while it waits for it.
  if (!mIsValidating || kind() != Kind::Subscription) return;
  mSpaceTimer->stop();
  mIsValidating = false;
  mValidatingField->setVisible(false);
  if (error) {
    DLOG_WARN("The room a subscription update needs on {} is not known: {}", mAskedVolume, error->code());
    showError(localizedString(QStringLiteral("MarineCardSpaceCheckFailed")), false);
    mSelection->setEnabled(true);
    return;
  }
  const QString path = selectedVolume();
  if (path.isEmpty()) {
    mSelection->setEnabled(true);
    return;
  }
  if (const auto figures = mSpace->figures(path))
    mDriveSpaceNeeded.insert(path, SpaceFigure{spaceNeeded, figures->freeBytes});
  mUpdateDownloadSize = spaceNeeded;
  ensureEnoughSubscriptionSpace();
}

void MarineUpdateSDSelectionViewController::spaceQuestionTimedOut() {
  if (!mIsValidating) return;
  DLOG_WARN("No answer on the room a subscription update needs on {}", mAskedVolume);
  mIsValidating = false;
  mValidatingField->setVisible(false);
  showError(localizedString(QStringLiteral("MarineCardSpaceCheckFailed")), false);
  mSelection->setEnabled(true);
}

bool MarineUpdateSDSelectionViewController::ensureEnoughSpace(const QString& path) const {
  const auto figures = mSpace->figures(path);
  if (!figures) {
    DLOG_ERROR("Unable to get volume attributes for removable drive: {} - {}", path, QStringLiteral("statvfs failed"));
    return false;
  }
  switch (kind()) {
    case Kind::Software: return figures->totalBytes > mUpdateDownloadSize;
    case Kind::Subscription: return figures->freeBytes > mUpdateDownloadSize;
    case Kind::Chart: return false;
  }
  return false;
}

bool MarineUpdateSDSelectionViewController::ensureEnoughHdSpace() const {
  const auto figures = mSpace->figures(marine_pages::chartDownloadFolder());
  if (!figures) {
    DLOG_ERROR("Unable to get volume attributes for hard drive - {}", marine_pages::chartDownloadFolder());
    return false;
  }
  return figures->freeBytes > mJob.hdSpaceNeeded;
}

void MarineUpdateSDSelectionViewController::ensureEnoughSubscriptionSpace() {
  if (!ensureEnoughHdSpace()) {
    displayComputerSpaceError();
  } else if (ensureEnoughSpace(selectedVolume())) {
    mContinueButton->setEnabled(true);
  } else {
    showNotEnoughSpaceAlert();
    mContinueButton->setEnabled(false);
  }
  mSelection->setEnabled(true);
}

void MarineUpdateSDSelectionViewController::showNotEnoughSpaceAlert() {
  AlertSpec alert{
      QStringLiteral("SDErrorTooSmallHeader"), QStringLiteral("SDTooSmallMessage"), {QStringLiteral("OkButton")}};
  alert.informativeText =
      fillText(QStringLiteral("SDTooSmallMessage"),
               {volumeName(selectedVolume()), UpdateUtilities::getFriendlyBase10UpdateSize(mUpdateDownloadSize)});
  DialogRunner::shared().ask(alert, this);
}

void MarineUpdateSDSelectionViewController::displayComputerSpaceError() {
  mIsComputerOutOfSpace = true;
  const quint64 size =
      kind() == Kind::Subscription ? mJob.hdSpaceNeeded : quint64(std::max<qint64>(0, mTotalDownloadSize));
  mTitleField->setText(localizedString(QStringLiteral("InterrogatorNotEnoughSpaceOnComputerHeader")));
  mStepsField->setText(
      fillText(QStringLiteral("MarineNotEnoughComputerSpace"), {UpdateUtilities::getFriendlyBase10UpdateSize(size)}));
  marine_pages::postBanner(mBanners, QStringLiteral("ErrorDownloadingChart"), kBannerDisplayError);
  mContinueButton->setText(localizedString(QStringLiteral("OkButton")));
  mContinueButton->setEnabled(true);
}

void MarineUpdateSDSelectionViewController::continuePressed() {
  if (mIsComputerOutOfSpace) {
    if (WizardDelegate* w = wizard()) w->failWizard();
    return;
  }
  const QString path = selectedVolume();
  // Only a path that is still a removable volume's mount root goes to the service.
  if (path.isEmpty() || !mWorkspace || !RemovableDriveModel::isRemovableMountRoot(*mWorkspace, path)) {
    DLOG_WARN("Volume {} is no longer a removable volume", path);
    volumeUnmounted(path);
    return;
  }
  switch (kind()) {
    case Kind::Software: {
      AlertSpec erase{QStringLiteral("ReformatTitle"),
                      QStringLiteral("ReformatBody"),
                      {QStringLiteral("EraseCard"), QStringLiteral("Cancel")}};
      erase.informativeText = fillText(QStringLiteral("ReformatBody"), {volumeName(path)});
      erase.destroysData = true;
      // Declined: the card stays chosen and untouched.
      mCardQuestion = DialogRunner::shared().ask(erase, this, [this](int answer) {
        if (answer != kFirstButton) return;
        DLOG_INFO("User accepted reformat/deletion warning");
        startSoftwareUpdate();
      });
      return;
    }
    case Kind::Subscription:
      if (!subscriptionCacheExists(path)) {
        AlertSpec alert{
            QStringLiteral("DownloadChartHeader"), QString(), {QStringLiteral("Continue"), QStringLiteral("Cancel")}};
        alert.informativeText =
            fillText(QStringLiteral("DownloadSubscriptionMessage1"), {volumeName(selectedVolume())}) +
            QStringLiteral("\n\n") + localizedString(QStringLiteral("DownloadSubscriptionMessage2"));
        mCardQuestion = DialogRunner::shared().ask(alert, this, [this](int answer) {
          if (answer == kFirstButton) startSubscriptionUpdate();
        });
        return;
      }
      return startSubscriptionUpdate();
    case Kind::Chart:
      mIsValidating = true;
      mValidatingField->setVisible(true);
      showError(QString(), false);
      return startChartInstall(false);
  }
}

void MarineUpdateSDSelectionViewController::cancelPressed() {
  if (WizardDelegate* w = wizard()) w->cancelWizard();
}

void MarineUpdateSDSelectionViewController::startChartInstall(bool allowSupMapOverwrite) {
  IPCServiceProtocol* service = mClient.service();
  const QString path = selectedVolume();
  if (!service || !mAccount || !mJob.chart || path.isEmpty()) return failWithBanner();
  mSdValidationStartTime = UIConstants::now();
  ChartInstallRequest request;
  request.setAccount(*mAccount);
  request.setChart(*mJob.chart);
  request.setChartImages(mJob.chartImages);
  request.setInstallPath(path);
  // A supplementary map already on the card is replaced only after the user said so.
  request.setAllowSupMapOverwrite(allowSupMapOverwrite);
  mToken = service->startMarineInstall(request);
  if (!mToken) failWithBanner();
}

void MarineUpdateSDSelectionViewController::startSoftwareUpdate() {
  IPCServiceProtocol* service = mClient.service();
  handOver(service ? service->startBulkMarineSoftwareUpdate(selectedVolume()) : std::nullopt);
}

void MarineUpdateSDSelectionViewController::startSubscriptionUpdate() {
  IPCServiceProtocol* service = mClient.service();
  handOver(service && mAccount
               ? service->startChartSubscriptionUpdate(selectedVolume(), *mJob.subscription, mAccount->customerGuid())
               : std::nullopt);
}

void MarineUpdateSDSelectionViewController::handOver(const std::optional<OperationToken>& token) {
  if (!token) return failWithBanner();
  mToken = token;
  mInstallProgress = DeviceOpProgress(*token);
  mHandedOver = true;
  if (WizardDelegate* w = wizard()) w->navigateToNextStep();
}

void MarineUpdateSDSelectionViewController::failWithBanner() {
  mIsValidating = false;
  mValidatingField->setVisible(false);
  marine_pages::postBanner(mBanners, QStringLiteral("ErrorDownloadingChart"), kBannerDisplayError);
  if (WizardDelegate* w = wizard()) w->failWizard();
}

void MarineUpdateSDSelectionViewController::installProgressArrived(const DeviceOpProgress& progress) {
  if (mHandedOver || !mToken || progress.token() != *mToken || progress.isComplete()) return;
  if (progress.phase() == kPhaseNotStarted || progress.phase() == kPhasePreparing) return;
  mHandedOver = true;
  mInstallProgress = progress;
  mIsValidating = false;
  mValidatingField->setVisible(false);
  if (WizardDelegate* w = wizard()) w->navigateToNextStep();
}

void MarineUpdateSDSelectionViewController::installCompleted(const OperationToken& token,
                                                             const std::optional<ChartInstallResponse>& response,
                                                             const std::optional<Error>& error) {
  if (mHandedOver || !mToken || token != *mToken || response || !error) return;
  QPointer<MarineUpdateSDSelectionViewController> self(this);
  QTimer::singleShot(UIConstants::dispatchDelayShort(mSdValidationStartTime), this, [self, error] {
    if (self && self->isVisible()) self->chartInstallFailed(error);
  });
}

void MarineUpdateSDSelectionViewController::chartInstallFailed(const std::optional<Error>& error) {
  mIsValidating = false;
  mValidatingField->setVisible(false);
  switch (error->code()) {
    case kSdLocked: showError(localizedString(QStringLiteral("SDCardLocked")), true); return;
    case kSdTooLarge: showError(fillText(QStringLiteral("SDCardTooLarge"), {largestCard()}), false); return;
    case kComputerFull: displayComputerSpaceError(); return;
    case kSdTooSmall: showError(localizedString(QStringLiteral("SDCardTooSmall")), false); return;
    case kSupMapOnCard: {
      AlertSpec replace{QStringLiteral("MarineReplaceSupMapTitle"),
                        QStringLiteral("MarineReplaceSupMapBody"),
                        {QStringLiteral("MarineReplaceSupMapConfirm"), QStringLiteral("Cancel")}};
      replace.destroysData = true;
      mCardQuestion = DialogRunner::shared().ask(replace, this, [this](int answer) {
        if (answer != kFirstButton) return;
        mIsValidating = true;
        mValidatingField->setVisible(true);
        startChartInstall(true);
      });
      return;
    }
    default: failWithBanner(); return;
  }
}
