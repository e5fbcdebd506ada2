#include "client/UI/Dashboard/QueuePodViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/DeviceConsentCheck.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/SoftwareVersion.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qint32 kReasonKinexaSync = 12;
constexpr qint32 kReasonTransferRate = 16;
constexpr qint64 kBatteryLow = 4;
constexpr qint64 kBatteryCritical = 5;

QString format(const char* key, const QString& argument) { return fillText(QString::fromLatin1(key), {argument}); }

Capabilities capabilitiesOf(const ClientDevicePtr& device) {
  return device && device->capabilities() ? *device->capabilities() : Capabilities();
}

// The battery symbol of the pod, grey for a low and red for a critical battery.
QPixmap batteryIcon(const QString& name) {
  QPixmap pixmap(22, 12);
  pixmap.fill(Qt::transparent);
  if (name.isEmpty()) return pixmap;
  const QColor color = name.endsWith(QLatin1String("Red")) ? Colors::sharedInstance().buttonRed : QColor(128, 128, 128);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.4));
  p.drawRoundedRect(QRectF(1, 1, 17, 10), 2, 2);
  p.fillRect(QRectF(18.5, 4, 2.5, 4), color);
  p.fillRect(QRectF(3, 3, 4, 6), color);
  return pixmap;
}

}  // namespace

QueuePodViewController::QueuePodViewController(const QueuePodInputs& inputs, QWidget* parent)
    : QWidget(parent),
      mClient(inputs.ipcClient ? *inputs.ipcClient : ServiceClient::shared()),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mOAuth(inputs.oauthUtil ? *inputs.oauthUtil : OAuthUtil::sharedInstance()),
      mDlcTracker(inputs.dlcTracker ? *inputs.dlcTracker : DLCOperationTracker::sharedInstance()),
      mDevice(inputs.device),
      mUpdatableSdCardId(inputs.updatableSdCardId),
      mNavController(inputs.navController),
      mNotificationCenter(inputs.notificationCenter),
      mForceShowNotification(inputs.forceShowNotification) {
  setObjectName(QStringLiteral("QueuePodViewController"));
  if (inputs.updateCheckHelper) {
    mUpdateCheckHelper = inputs.updateCheckHelper;
  } else {
    mOwnHelper = std::make_unique<UpdateCheckHelper>();
    mUpdateCheckHelper = mOwnHelper.get();
  }
  mDlcOperationInfo = mDlcTracker.getDLCOperationInfoForDevice(unitID());
  mConsentCheck = std::make_unique<DeviceConsentCheck>(mClient);
  // Like every dashboard pod, the pod follows the active item's device: its copy after a
  // reconnection carries what changed on the device (a new software version, for one).
  QPointer<QueuePodViewController> self(this);
  mActiveDeviceObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kActiveDeviceSwitchedNotification), [self](const platform::Notification& n) {
        const auto device = n.object.toMap().value(QString::fromLatin1(kActiveDeviceKey)).value<ClientDevicePtr>();
        if (self && self->mDevice && device && device->unitID() == self->unitID()) self->setDevice(device);
      });
  mLastCheckTimer.setSingleShot(true);
  connect(&mLastCheckTimer, &QTimer::timeout, this, &QueuePodViewController::timerTick);
  buildViews();
  setUpTexts();
  if (mNotificationCenter) mNotificationCenter->followCurrentNotification(this, [this] { showUpToDateLine(); });
}

QueuePodViewController::~QueuePodViewController() {
  mListening.stop();
  observeHelper(false);
}

IPCServiceProtocol* QueuePodViewController::service() const { return mClient.service(); }

// ---- Page life

void QueuePodViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) viewWillAppear();
}

void QueuePodViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) viewWillDisappear();
}

void QueuePodViewController::viewWillAppear() {
  if (mListening.isListening()) return;
  mListening.start();
  observeHelper(true);

  mSoftwareVersionValueLabel->clear();
  checkDLCStatus(true);
  setWorldWideOptions(true);
  if (mUpdatableSdCardId.isEmpty()) setupDeviceWillAppear();
  checkForUpdates();
}

void QueuePodViewController::viewWillDisappear() {
  if (!mListening.isListening()) return;
  mLastCheckTimer.stop();
  if (mNotificationCenter) {
    if (mCurrentBanner) mNotificationCenter->dismissNotification(mCurrentBanner);
    if (mUpdateCheckErrorBanner) mNotificationCenter->dismissNotification(mUpdateCheckErrorBanner);
  }
  mListening.stop();
  observeHelper(false);
  // Consent answers arrive only while listening.
  mConsentCheck->abandonAll();
}

void QueuePodViewController::observeHelper(bool observe) {
  for (const auto& connection : std::as_const(mHelperConnections)) disconnect(connection);
  mHelperConnections.clear();
  if (!observe || !mUpdateCheckHelper) return;
  mHelperConnections << connect(mUpdateCheckHelper, &UpdateCheckHelper::formattedLastCheckTimeChanged, &mState,
                                &QueuePodState::setLastUpdateCheckLabel);
  mHelperConnections << connect(mUpdateCheckHelper, &UpdateCheckHelper::isCheckingForUpdatesChanged, this,
                                &QueuePodViewController::helperCheckingChanged);
}

void QueuePodViewController::helperCheckingChanged(bool checking) {
  state().setIsCheckingForUpdates(checking);
  // A check started from another pod of the dashboard shows here too.
  if (checking) updateCheckStartedForDevice(unitID());
}

void QueuePodViewController::setupDeviceWillAppear() {
  getConsentForDevice();
  IPCServiceProtocol* s = service();
  if (!s || !mDevice) return;
  const quint64 endsBefore = mCheckEndsHeard;
  const DeviceStatus status = s->statusOfDevice(unitID());
  // Callbacks are served while the call waits: a check whose end came meanwhile is over,
  // whatever the older status says, and its result is the stored one.
  const bool checkEndedMeanwhile = mCheckEndsHeard != endsBefore;
  switch (status.state()) {
    case 2:
    case 3:
      if (const auto group = s->updatesForDevice(unitID())) updatesAvailable(*group);
      break;
    case 0:
      if (checkEndedMeanwhile) {
        if (const auto group = s->updatesForDevice(unitID())) updatesAvailable(*group);
        break;
      }
      mUpdateCheckHelper->startCheckingForUpdates();
      selectUpdatesTab();
      break;
    case 1: updateCheckForDevice(unitID(), status.checkError()); break;
    default: break;
  }
}

// ---- Update checks

void QueuePodViewController::checkForUpdates() {
  if (state().isCheckingForUpdates()) return;
  state().setIsCheckingForUpdates(true);
  IPCServiceProtocol* s = service();
  if (mUpdatableSdCardId.isEmpty()) {
    mUpdateCheckHelper->startCheckingForUpdates();
    if (s && mDevice) s->checkUpdatesForDevice(unitID());
    getConsentForDevice();
  } else {
    DLOG_INFO("We are checking SD Card Updates here!");
    mUpdateCheckHelper->startCheckingForUpdates();
    if (s) s->checkUpdatesForDodozeSdCard(mUpdatableSdCardId, QString());
  }
}

void QueuePodViewController::checkForUpdatesButtonAction(QObject* sender) {
  DLOG_INFO("Check for updates clicked");
  checkForUpdates();
  if (sender && sender == mRefreshOnFailureButton) mRefreshOnFailureSpinner->startAnimation();
}

void QueuePodViewController::updateCheckStartedForDevice(quint32 unitID) {
  if (!mDevice || unitID != this->unitID()) return;
  mUpdateCheckStartTime = UIConstants::now();
  dismissUpdateCheckErrorBanner();
  setUpToDateText(text("CheckingForUpdates"), false);
  mUpdates.reset();
  if (currentContentViewName() != QLatin1String("refreshOnFailureView")) {
    state().setIsCheckingForUpdates(true);
    showContentView(QStringLiteral("noUpdateAvailableView"));
  }
  const QString tab = selectedTabIdentifier();
  if (tab == QLatin1String(kQueuePodTabSync) || tab == QLatin1String(kQueuePodTabDownloading)) return;
  selectUpdatesTab();
  emit updateTableCellsRequested();
}

void QueuePodViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>&) {
  if (!mDevice || unitID != this->unitID()) return;
  ++mCheckEndsHeard;
  QPointer<QueuePodViewController> pod(this);
  UIConstants::afterMinimum(this, mUpdateCheckStartTime, UIConstants::kMinimumDisplayLong, [pod] {
    if (pod && pod->isVisible() && pod->mListening.isListening()) pod->showUpdateCheckFailure();
  });
}

void QueuePodViewController::showUpdateCheckFailure() {
  mUpdateCheckHelper->updateTimeWithDate(mUpdates ? std::optional(mUpdates->firmwareCheckDate()) : std::nullopt);
  mUpdates.reset();
  setTitleHeight(0);
  mRefreshOnFailureSpinner->stopAnimation();
  showContentView(QStringLiteral("refreshOnFailureView"));
  updateGeometry();
  selectUpdatesTab();
  emit updateTableCellsRequested();
  if (mNotificationCenter) {
    mUpdateCheckErrorBanner = PageNotification::notificationForDevice(unitID(), text("ServerError"),
                                                                      kQueuePodBannerType, kBannerDisplayError);
    mNotificationCenter->postNotification(mUpdateCheckErrorBanner);
  }
  mUpdateCheckHelper->stopCheckingForUpdates();
}

void QueuePodViewController::dismissUpdateCheckErrorBanner() {
  if (mNotificationCenter && mUpdateCheckErrorBanner) mNotificationCenter->dismissNotification(mUpdateCheckErrorBanner);
  mUpdateCheckErrorBanner.reset();
}

void QueuePodViewController::deviceUpdated(const ClientDevice& device, qint32 reason) {
  if (!mDevice || device.unitID() != unitID()) return;
  if (reason == kReasonKinexaSync || reason == kReasonTransferRate)
    setDevice(std::make_shared<const ClientDevice>(device));
}

void QueuePodViewController::setDevice(ClientDevicePtr device) {
  mDevice = std::move(device);
  emit lastKinexaSyncDateChanged();
  if (!mSoftwareVersionValueLabel->text().isEmpty()) showSoftwareVersion();
}

QString QueuePodViewController::lastKinexaSyncDate() const {
  if (!mDevice || !mDevice->isSupportedByKinexa() || mDevice->lastKinexaSyncDate() == 0.0) return {};
  const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(mDevice->lastKinexaSyncDate() * 1000.0));
  return format("LastSync", date_utilities::formattedString(date));
}

void QueuePodViewController::startLastCheckTimer(const UpdateGroup& group) {
  mLastCheckTimer.stop();
  mTimerGroup = group;
  mLastCheckTimer.start(UIConstants::scaledMilliseconds(60.0));
}

void QueuePodViewController::timerTick() {
  emit lastKinexaSyncDateChanged();
  if (mTimerGroup) mUpdateCheckHelper->updateTimeWithDate(mTimerGroup->firmwareCheckDate());
}

// ---- An arrived update group

QVariant QueuePodViewController::findWorldWideMap() const {
  if (!mUpdates) return {};
  QVariant best;
  quint64 bestSize = 0;
  QVariantList candidates = update_items::valuesOf(mUpdates->mapUpdates());
  candidates << update_items::valuesOf(mUpdates->mapReinstalls());
  for (const auto& candidate : candidates) {
    if (candidate.metaType() != QMetaType::fromType<MapUpdate>()) continue;
    const auto root = candidate.value<MapUpdate>().rootContent();
    const quint64 size = root ? root->totalSizeOfContent() : 0;
    if (size > bestSize) {
      bestSize = size;
      best = candidate;
    }
  }
  return best;
}

double QueuePodViewController::estimatedInstallTime(const UpdateGroup& group, double* softwareTime) const {
  IPCServiceProtocol* s = service();
  const double downloadRate = s ? s->historicalDownloadRate() : 0.0;
  const double installRate = mDevice ? mDevice->historicalTransferRate() : 0.0;
  const bool ant =
      mDevice && (mDevice->mountType() == kMountTypeDodozeModeANT || mDevice->mountType() == kMountTypeAntFS);
  const double softwareCap = ant ? kMaxEstimatedAntSoftwareTime : kMaxEstimatedNonAntSoftwareTime;
  auto estimate = [&](quint64 size, bool build) {
    return UpdateUtilities::calculateInstallTimeForSize(size, downloadRate, installRate, build);
  };

  double software = 0.0;
  for (const auto& firmware : group.recommendedFirmware())
    software += std::min(estimate(firmware.size(), false), softwareCap);
  double total = software;
  for (const auto& map : group.mapUpdates())
    if (map.metaType() == QMetaType::fromType<MapUpdate>())
      total += std::min(estimate(map.value<MapUpdate>().totalContentSize(), true), kMaxEstimatedMapTime);
  for (const auto& universal : group.universalMapUpdates())
    total += std::min(estimate(update_items::preferredOptionSize(universal), true), kMaxEstimatedMapTime);
  for (const auto& camera : group.safetyCameraUpdates())
    total += estimate(update_items::contentSize(camera, kUpdateTypeSafetyCamera), false);
  if (softwareTime) *softwareTime = software;
  return total;
}

QString QueuePodViewController::installTimeFor(double seconds) const {
  return format(capabilitiesOf(mDevice).isVozaruvoAOEM() ? "EstimatedDownloadTime" : "EstimatedInstallTime",
                UpdateUtilities::stringForTimeInterval(seconds, false));
}

void QueuePodViewController::updatesAvailable(const UpdateGroup& reported) {
  if (!mDevice || reported.deviceId() != unitID()) return;
  ++mCheckEndsHeard;
  if (state().areSyncsRunning() || state().downloadRunning()) return;
  const Capabilities capabilities = capabilitiesOf(mDevice);
  const bool golf = capabilities.supportsFennickUpdates();
  // A universal map install is read back from the device only once it is plugged in again (the
  // service holds every universal map update of it until then): what the check lists of those
  // maps is what the device had before, so it is not offered, and the pod says what to do.
  IPCServiceProtocol* checker = service();
  const bool awaitsReconnect =
      mDevice->connected() && checker &&
      !(reported.universalMapUpdates().isEmpty() && reported.universalMapReinstalls().isEmpty()) &&
      !checker->canStartUniversalMapUpdateForDevice(unitID());
  MutableUpdateGroup shown(reported);
  if (awaitsReconnect) {
    shown.setUniversalMapUpdates({});
    shown.setUniversalMapReinstalls({});
  }
  const UpdateGroup group = shown.copy();

  dismissUpdateCheckErrorBanner();
  mUpdates = group;
  setUpToDateText(
      text(capabilities.supportsAutoOemUpdates() || !group.mapsForSale().isEmpty() ? "UpToDateSoftware" : "UpToDate"),
      true);
  mUpdateCheckHelper->updateTimeWithDate(group.firmwareCheckDate());
  startLastCheckTimer(group);
  setTitleHeight(mTitleHeightVisibleConstraint);

  const qsizetype mapCount =
      group.mapUpdates().size() + group.computerOnlyUpdates().size() + group.universalMapUpdates().size();
  const qsizetype contentCount = group.dlcUpdates().size() + group.safetyCameraUpdates().size();
  const int kinds = int(mapCount > 0) + int(!group.recommendedFirmware().isEmpty()) +
                    int(!group.kinexaQueue().isEmpty()) + int(!group.zantrioAppUpdates().isEmpty()) +
                    int(!group.safetyCameraUpdates().isEmpty()) + int(!group.dlcUpdates().isEmpty());
  const qsizetype prominent = group.mapUpdates().size() + group.universalMapUpdates().size() +
                              group.universalMapReinstalls().size() + group.computerOnlyUpdates().size() +
                              group.mapReinstalls().size();
  const qsizetype softwareCount = group.recommendedFirmware().size();

  const bool nothing = mapCount == 0 && group.universalMapReinstalls().isEmpty() && group.mapReinstalls().isEmpty() &&
                       group.computerOnlyReinstalls().isEmpty() && softwareCount == 0 &&
                       group.kinexaQueue().isEmpty() && group.zantrioAppUpdates().isEmpty() && contentCount == 0;
  // The device's own report may have changed what a sync's result says of its software.
  refreshSyncNews();
  if (nothing) {
    DLOG_INFO("QueuePodViewController - containerView set and pin: noUpdateAvailableView");
    showContentView(QStringLiteral("noUpdateAvailableView"));
    // Software written to the device that the device does not report yet is not installed: it
    // installs when the device restarts (the service's update store decides).
    IPCServiceProtocol* s = service();
    if (s && s->hasUnappliedPrimaryFirmwareUpdate(unitID()))
      setUpToDateText(format("SoftwareInstallsOnRestart", mDevice->model()), false);
    else if (awaitsReconnect)
      setUpToDateText(format("ReconnectForMapUpdates", mDevice->name().isEmpty() ? mDevice->model() : mDevice->name()),
                      false);
    state().setUpdateIsGolfSoftwareOnly(false);
    finishUpdatesAvailable(group);
    return;
  }

  state().setMapDetailsHidden(group.universalMapReinstalls().isEmpty() && group.mapReinstalls().isEmpty() &&
                              group.computerOnlyReinstalls().isEmpty());

  const QString mapWord = text(golf ? "UpdateCourses" : "UpdateMap");
  if (!group.kinexaQueue().isEmpty() || !group.zantrioAppUpdates().isEmpty())
    state().setUpdatesAvailableTitle(text("ItemsReadyToInstall"));
  else if (contentCount > 0 || kinds >= 2) state().setUpdatesAvailableTitle(text("UpdatesAvailableHeader"));
  else if (softwareCount == 1) state().setUpdatesAvailableTitle(format("UpdateAvailable", text("Software")));
  else if (softwareCount >= 2) state().setUpdatesAvailableTitle(format("UpdatesAvailable", text("Software")));
  else if (mapCount >= 2 && !golf) state().setUpdatesAvailableTitle(format("UpdatesAvailable", mapWord));
  else state().setUpdatesAvailableTitle(format("UpdateAvailable", mapWord));

  state().setMapDetailsButtonText(text(golf ? "CourseDetails" : "MapDetails"));

  if ((!group.mapUpdates().isEmpty() && !group.mapReinstalls().isEmpty()) ||
      (!group.computerOnlyUpdates().isEmpty() && !group.computerOnlyReinstalls().isEmpty())) {
    QStringList lines;
    QVariantList listed = update_items::valuesOf(group.mapUpdates());
    listed << update_items::valuesOf(group.computerOnlyUpdates());
    for (const auto& value : listed) {
      QString name, version;
      if (value.metaType() == QMetaType::fromType<MapUpdate>()) {
        name = value.value<MapUpdate>().displayName();
        version = value.value<MapUpdate>().displayVersion();
      } else if (value.metaType() == QMetaType::fromType<ComputerMapUpdate>()) {
        name = value.value<ComputerMapUpdate>().displayName();
        version = value.value<ComputerMapUpdate>().displayVersion();
      }
      lines << QStringLiteral("%1 %2 %3").arg(text(golf ? "CoursesLabel" : "MapLabel"), name, version);
    }
    state().setAvailableMapsText(lines.join(QLatin1Char('\n')));
  } else {
    state().setAvailableMapsText(QString());
  }

  bool restarts = false;
  for (const auto& firmware : group.recommendedFirmware()) restarts = restarts || firmware.requiresRestart();
  state().setInstallButtonText(text(kinds <= 1 ? "Install" : restarts ? "UpdateSoftware" : "InstallAll"));

  double softwareTime = 0.0;
  const double total = estimatedInstallTime(group, &softwareTime);
  if (total > 0.0) {
    state().setInstallTimeText(installTimeFor(total));
    state().setInstallTimeHidden(false);
  } else {
    state().setInstallTimeHidden(true);
  }

  QString view;
  bool softwareView = false;
  if (capabilities.isAntActivityTracker()) {
    view = QStringLiteral("syncUpdatesAvailableView");
  } else if (softwareCount > 0 && group.mapUpdates().isEmpty() && group.universalMapUpdates().isEmpty() &&
             group.computerOnlyUpdates().isEmpty()) {
    view = QStringLiteral("softwareUpdatesAvailableView");
    softwareView = true;
  } else if (mapCount == 0 && contentCount == 0 && group.zantrioAppUpdates().isEmpty() &&
             group.kinexaQueue().isEmpty()) {
    view = QStringLiteral("noUpdateAvailableView");
  } else if (prominent >= 2) {
    view = QStringLiteral("multiPromUpdatesAvailableView");
  } else {
    view = QStringLiteral("updatesAvailableView");
  }
  DLOG_INFO("QueuePodViewController - containerView set and pin: {}", view);
  showContentView(view);
  // Recomputed for every group: golf-course software alone, with the maps left out.
  state().setUpdateIsGolfSoftwareOnly(softwareView && !group.rejectedMaps().isEmpty());
  if (softwareView) state().setInstallTimeText(installTimeFor(softwareTime));

  finishUpdatesAvailable(group);
}

void QueuePodViewController::finishUpdatesAvailable(const UpdateGroup& group) {
  showSoftwareVersion();
  if (capabilitiesOf(mDevice).supportsWorldWideCoverage()) {
    const QVariant worldWide = findWorldWideMap();
    const auto key = update_items::updateKey(worldWide);
    setWorldWideOptions(!worldWide.isValid() || (key && group.mapReinstalls().contains(*key)));
  }
  finishGroup();
}

// The version the device reports, in the one form versions are shown: software counts as
// installed only once the device reports it, never because an install wrote it.
void QueuePodViewController::showSoftwareVersion() {
  QString version = mDevice ? mDevice->formattedSoftwareVersion() : QString();
  if (version.isEmpty()) version = QStringLiteral("0.0");
  mSoftwareVersionValueLabel->setText(version);
}

void QueuePodViewController::setUpToDateText(const QString& shown, bool upToDate) {
  mUpToDateLabel->setText(shown);
  mSaysUpToDate = upToDate;
  showUpToDateLine();
}

void QueuePodViewController::showUpToDateLine() {
  const PageNotificationPtr banner = mNotificationCenter ? mNotificationCenter->currentNotification() : nullptr;
  const bool installedNews = banner && banner->isDeviceBanner() && banner->unitID() == unitID() &&
                             banner->displayType() == kBannerDisplaySuccess &&
                             banner->displayText() == text("UpdatesComplete");
  mUpToDateLabel->setHidden(mSaysUpToDate && installedNews);
}

void QueuePodViewController::finishGroup() {
  updateGeometry();
  selectUpdatesTab();
  emit updateTableCellsRequested();
  mUpdateCheckHelper->stopCheckingForUpdates();
}

void QueuePodViewController::dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) {
  // Only the answer for the pod's own card.
  if (mUpdatableSdCardId.isEmpty() || response.uniqueCardId() != mUpdatableSdCardId) return;
  setUpToDateText(text("UpToDate"), true);
  state().setVersionLableHidden(true);
  mSoftwareVersionLabel->hide();
  mSoftwareVersionValueLabel->hide();
  mUpdateCheckHelper->updateTimeWithDate(std::nullopt);
  mLastCheckTimer.stop();
  setTitleHeight(mTitleHeightVisibleConstraint);
  showContentView(QStringLiteral("noUpdateAvailableView"));
  finishGroup();
}

// ---- Battery

void QueuePodViewController::updateBatteryStatus(bool mayAlert) {
  IPCServiceProtocol* s = service();
  const qint64 status = mDevice ? mDevice->batteryStatus() : 0;
  if (status == kBatteryLow || status == kBatteryCritical) {
    mBatteryIconName =
        QString::fromLatin1(status == kBatteryLow ? "Ostrel_Icon_Low_Battery_Gray" : "Ostrel_Icon_Low_Battery_Red");
    for (auto* icon : std::as_const(mBatteryStatusIcons)) icon->setPixmap(batteryIcon(mBatteryIconName));
    state().setBatteryStatusHidden(false);
    if (mayAlert && (status == kBatteryCritical || !mDevice->hasSeenLowBatteryAlert())) {
      displayLowBatteryAlert();
      if (s) s->setHasSeenLowBatteryAlert(true, unitID());
    }
  } else {
    state().setBatteryStatusHidden(true);
    if (s && mDevice) s->setHasSeenLowBatteryAlert(false, unitID());
  }
  // The sync help and the battery warning share their place.
  mSyncHelpButton->setHidden(!state().batteryStatusHidden());
  mSyncToUpdateLabel->setHidden(!state().batteryStatusHidden());
}

void QueuePodViewController::displayLowBatteryAlert() {
  DLOG_INFO("QueuePodVC: showing low battery alert");
  const Capabilities capabilities = capabilitiesOf(mDevice);
  const QString model = mDevice ? mDevice->model() : QString();
  QString message, informative;
  if (capabilities.isTrunnelfit()) {
    message = text("ReplaceYourBatteries");
    informative = format("ReplaceBatteryMessage", model);
  } else if (capabilities.marketSegment() == kMarketSegmentTrunnelmove) {
    message = text("ReplaceYourBattery");
    informative = format("ReplaceBatteryMessageOwnersManual", model);
    mLowBatteryButton->setText(text("ManualsOwnersManual"));
  } else {
    message = text("BatteryLow");
  }

  auto* alert = new QDialog(window());
  alert->setObjectName(QStringLiteral("LowBatteryAlert"));
  alert->setWindowTitle(message);
  auto* layout = new QVBoxLayout(alert);
  auto* messageLabel = new QLabel(message, alert);
  messageLabel->setObjectName(QStringLiteral("message"));
  setBoldFont(messageLabel);
  auto* informativeLabel = new QLabel(informative, alert);
  informativeLabel->setObjectName(QStringLiteral("informative"));
  informativeLabel->setWordWrap(true);
  layout->addWidget(messageLabel);
  layout->addWidget(informativeLabel);
  // The accessory view goes into the alert while it is open and comes back afterwards.
  mLowBatteryView->setParent(alert);
  mLowBatteryView->show();
  layout->addWidget(mLowBatteryView);
  auto* buttons = new QDialogButtonBox(alert);
  buttons->addButton(text("OkButton"), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, alert, [alert] { endDialog(alert, QDialog::Accepted); });
  layout->addWidget(buttons);
  DialogRunner::shared().open(alert, this, [this, layout](int) {
    layout->removeWidget(mLowBatteryView);
    mLowBatteryView->hide();
    mLowBatteryView->setParent(this);
  });
}

void QueuePodViewController::launchLowBatteryUrl() {
  const Capabilities capabilities = capabilitiesOf(mDevice);
  auto& defaults = platform::UserDefaults::standard();
  if (capabilities.isTrunnelfit()) {
    openWebAddress(defaults.stringForKey(client_settings::kLowBatteryVideoURLKey));
  } else if (capabilities.marketSegment() == kMarketSegmentTrunnelmove) {
    for (const auto& manual : mDevice->manuals()) {
      if (manual.url().contains(QLatin1String("trunnelmove.htm"))) {
        openWebAddress(manual.url());
        return;
      }
    }
    openWebAddress(defaults.stringForKey(client_settings::kLowBatteryHelpURLKey));
  }
}

void QueuePodViewController::syncHelp(QWidget* sender) {
  DLOG_INFO("SyncHelp clicked");
  if (!sender) return;
  mPopover->adjustSize();
  mPopover->move(sender->mapToGlobal(QPoint(0, sender->height())));
  mPopover->show();
}

// ---- Actions and callbacks of the install flows, sync and content progress

void QueuePodViewController::install() {}
void QueuePodViewController::manageMaps() {}
void QueuePodViewController::viewDetails() {}
void QueuePodViewController::viewMapDetails() {}
void QueuePodViewController::viewWorldWideMapOptions() {}
void QueuePodViewController::startManualSync() {}
