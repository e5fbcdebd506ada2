#include "client/UI/Dashboard/QueuePodViewController.h"

#include "client/Operations/UpdateItems.h"
#include "client/UI/BannerBar.h"
#include "client/UI/Colors.h"
#include "client/UI/Dashboard/DeviceConsentCheck.h"
#include "client/UI/Dashboard/RefreshSpinner.h"
#include "client/UI/UIConstants.h"
#include "client/UI/Update/DLCOperationTracker.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/DialogRunner.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"
#include "core/device/SoftwareVersion.h"
#include "core/oauth/OAuthUtil.h"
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

constexpr int kTitleHeight = 44;
constexpr qint32 kReasonKinexaSync = 12;
constexpr qint32 kReasonTransferRate = 16;
constexpr qint64 kBatteryLow = 4;
constexpr qint64 kBatteryCritical = 5;

QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }
QString format(const char* key, const QString& argument) {
  return UpdateUtilities::format(QString::fromLatin1(key), {argument});
}

Capabilities capabilitiesOf(const ClientDevicePtr& device) {
  return device && device->capabilities() ? *device->capabilities() : Capabilities();
}

class PodListener final : public IPCClientListener {
 public:
  explicit PodListener(QueuePodViewController* pod) : mPod(pod) {}
  void updateCheckStartedForDevice(quint32 unitID) override {
    if (mPod) mPod->updateCheckStartedForDevice(unitID);
  }
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override {
    if (mPod) mPod->updateCheckForDevice(unitID, error);
  }
  void deviceUpdated(const ClientDevice& device, qint32 reason) override {
    if (mPod) mPod->deviceUpdated(device, reason);
  }
  void updatesAvailable(const UpdateGroup& group) override {
    if (mPod) mPod->updatesAvailable(group);
  }
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override {
    if (mPod) mPod->dodozeSdCardUpdatesAvailable(response);
  }
  void syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) override {
    if (mPod) mPod->syncStarted(progresses, unitID);
  }
  void syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID) override {
    if (mPod) mPod->syncAmended(progresses, unitID);
  }
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override {
    if (mPod) mPod->updateProgress(progress, unitID);
  }
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override {
    if (mPod) mPod->updateStateChanged(progress, unitID);
  }
  void deviceDisconnected(const ClientDevice& device) override {
    if (mPod) mPod->deviceDisconnected(device);
  }
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error) override {
    if (mPod) mPod->checkConsentsComplete(response, error);
  }

 private:
  QPointer<QueuePodViewController> mPod;
};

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
  mListener = std::make_shared<PodListener>(this);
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
}

QueuePodViewController::~QueuePodViewController() {
  mClient.unregisterListener(mListener.get());
  observeHelper(false);
}

IPCServiceProtocol* QueuePodViewController::service() const { return mClient.service(); }

// ---- Views

QLabel* QueuePodViewController::boundLabel(QWidget* parent, void (QueuePodViewController::*signal)(const QString&),
                                           const QString& initial) {
  auto* label = new QLabel(initial, parent);
  label->setWordWrap(true);
  connect(this, signal, label, &QLabel::setText);
  return label;
}

QPushButton* QueuePodViewController::boundButton(QWidget* parent,
                                                 void (QueuePodViewController::*signal)(const QString&),
                                                 const QString& initial, void (QueuePodViewController::*action)()) {
  auto* button = new QPushButton(initial, parent);
  connect(this, signal, button, &QPushButton::setText);
  connect(button, &QPushButton::clicked, this, action);
  return button;
}

void QueuePodViewController::bindHidden(QWidget* widget, bool (QueuePodViewController::*flag)() const,
                                        void (QueuePodViewController::*signal)(bool)) {
  widget->setHidden((this->*flag)());
  connect(this, signal, widget, &QWidget::setHidden);
}

void QueuePodViewController::buildViews() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 12);
  layout->setSpacing(6);
  setMinimumWidth(340);

  // The title row: the pod's name, the last check and the last sync, sync and refresh.
  mTitleRow = new QWidget(this);
  auto* titleLayout = new QHBoxLayout(mTitleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  auto* titleTexts = new QVBoxLayout;
  mYourQueueLabel = new QLabel(mTitleRow);
  QFont titleFont = mYourQueueLabel->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  mYourQueueLabel->setFont(titleFont);
  auto* lastCheck = boundLabel(mTitleRow, &QueuePodViewController::lastUpdateCheckLabelChanged, QString());
  lastCheck->setObjectName(QStringLiteral("lastUpdateCheckLabel"));
  auto* lastSync = new QLabel(mTitleRow);
  lastSync->setObjectName(QStringLiteral("lastKinexaSyncDate"));
  connect(this, &QueuePodViewController::lastKinexaSyncDateChanged, lastSync,
          [this, lastSync] { lastSync->setText(lastKinexaSyncDate()); });
  titleTexts->addWidget(mYourQueueLabel);
  titleTexts->addWidget(lastCheck);
  titleTexts->addWidget(lastSync);
  titleLayout->addLayout(titleTexts, 1);
  mSyncButton = new QPushButton(mTitleRow);
  connect(mSyncButton, &QPushButton::clicked, this, &QueuePodViewController::syncButtonAction);
  bindHidden(mSyncButton, &QueuePodViewController::syncButtonHidden, &QueuePodViewController::syncButtonHiddenChanged);
  titleLayout->addWidget(mSyncButton, 0, Qt::AlignTop);
  mTitleRow->setFixedHeight(kTitleHeight);
  mTitleHeight = kTitleHeight;
  layout->addWidget(mTitleRow);

  auto makeBattery = [this](QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    auto* label = new QLabel(row);
    mBatteryStatusIcons << icon;
    mBatteryStatusLabels << label;
    rowLayout->addWidget(icon);
    rowLayout->addWidget(label, 1);
    bindHidden(row, &QueuePodViewController::batteryStatusHidden, &QueuePodViewController::batteryStatusHiddenChanged);
    return row;
  };
  auto makeView = [this](const QString& name) {
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(6);
    mContentViews.insert(name, view);
    return view;
  };
  auto makeButtons = [this](QWidget* view, bool maps) {
    auto* row = new QHBoxLayout;
    auto* installButton = boundButton(view, &QueuePodViewController::installButtonTextChanged, QString(),
                                      &QueuePodViewController::install);
    installButton->setObjectName(QStringLiteral("installButton"));
    installButton->setDefault(true);
    row->addWidget(installButton);
    row->addWidget(boundButton(view, &QueuePodViewController::detailsButtonTextChanged, QString(),
                               &QueuePodViewController::viewDetails));
    if (maps) {
      auto* mapDetails = boundButton(view, &QueuePodViewController::mapDetailsButtonTextChanged, QString(),
                                     &QueuePodViewController::viewMapDetails);
      bindHidden(mapDetails, &QueuePodViewController::mapDetailsHidden,
                 &QueuePodViewController::mapDetailsHiddenChanged);
      row->addWidget(mapDetails);
    }
    row->addStretch(1);
    static_cast<QVBoxLayout*>(view->layout())->addLayout(row);
  };
  auto addTitle = [this](QWidget* view) {
    auto* title = boundLabel(view, &QueuePodViewController::updatesAvailableTitleChanged, QString());
    title->setObjectName(QStringLiteral("updatesAvailableTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    view->layout()->addWidget(title);
  };
  auto addInstallTime = [this](QWidget* view) {
    auto* time = boundLabel(view, &QueuePodViewController::installTimeTextChanged, QString());
    time->setObjectName(QStringLiteral("installTimeText"));
    bindHidden(time, &QueuePodViewController::installTimeHidden, &QueuePodViewController::installTimeHiddenChanged);
    view->layout()->addWidget(time);
  };
  // A flat link-like button bound to its text and hidden flag.
  auto addLinkButton = [this](QWidget* view, void (QueuePodViewController::*textSignal)(const QString&),
                              bool (QueuePodViewController::*hidden)() const,
                              void (QueuePodViewController::*hiddenSignal)(bool),
                              void (QueuePodViewController::*action)()) {
    auto* button = boundButton(view, textSignal, QString(), action);
    button->setFlat(true);
    bindHidden(button, hidden, hiddenSignal);
    view->layout()->addWidget(button);
    return button;
  };
  auto addWorldWideOptions = [=, this](QWidget* view) {
    mWorldWideOptionViews << addLinkButton(view, &QueuePodViewController::mapOptionsButtonTextChanged,
                                           &QueuePodViewController::worldWideChangeRegionHidden,
                                           &QueuePodViewController::worldWideChangeRegionHiddenChanged,
                                           &QueuePodViewController::viewWorldWideMapOptions);
  };
  auto addManageMaps = [=](QWidget* view) {
    addLinkButton(view, &QueuePodViewController::manageMapsButtonTextChanged,
                  &QueuePodViewController::manageMapsButtonHidden,
                  &QueuePodViewController::manageMapsButtonHiddenChanged, &QueuePodViewController::manageMaps);
  };

  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));

  // Nothing waiting (or a check running).
  QWidget* none = makeView(QStringLiteral("noUpdateAvailableView"));
  mUpToDateLabel = new QLabel(none);
  mUpToDateLabel->setWordWrap(true);
  none->layout()->addWidget(mUpToDateLabel);
  auto* versionRow = new QHBoxLayout;
  mSoftwareVersionLabel = new QLabel(none);
  mSoftwareVersionValueLabel = new QLabel(none);
  versionRow->addWidget(mSoftwareVersionLabel);
  versionRow->addWidget(mSoftwareVersionValueLabel, 1);
  static_cast<QVBoxLayout*>(none->layout())->addLayout(versionRow);
  connect(this, &QueuePodViewController::versionLableHiddenChanged, mSoftwareVersionLabel, &QWidget::setHidden);
  auto* refresh = new QPushButton(none);
  refresh->setObjectName(QStringLiteral("checkForUpdatesButton"));
  refresh->setText(text("CheckForUpdates"));
  connect(refresh, &QPushButton::clicked, this, [this, refresh] { checkForUpdatesButtonAction(refresh); });
  none->layout()->addWidget(refresh);
  addManageMaps(none);
  none->layout()->addWidget(makeBattery(none));

  // The last check failed: retry.
  QWidget* failure = makeView(QStringLiteral("refreshOnFailureView"));
  auto* failureRow = new QHBoxLayout;
  failureRow->addWidget(boundLabel(failure, &QueuePodViewController::refreshOnFailureTextChanged, QString()), 1);
  mRefreshOnFailureSpinner = new RefreshSpinner(failure);
  failureRow->addWidget(mRefreshOnFailureSpinner);
  mRefreshOnFailureButton = new QPushButton(failure);
  mRefreshOnFailureButton->setObjectName(QStringLiteral("refreshOnFailureButton"));
  mRefreshOnFailureButton->setText(text("Retry"));
  connect(mRefreshOnFailureButton, &QPushButton::clicked, this,
          [this] { checkForUpdatesButtonAction(mRefreshOnFailureButton); });
  failureRow->addWidget(mRefreshOnFailureButton);
  static_cast<QVBoxLayout*>(failure->layout())->addLayout(failureRow);

  // One map item, or only watch apps, fitness-service files or content; and two or more map
  // items. Both list the maps when updates and reinstalls wait together.
  auto makeMapsView = [&](const QString& name, const QString& mapListName) {
    QWidget* view = makeView(name);
    addTitle(view);
    auto* mapList = boundLabel(view, &QueuePodViewController::availableMapsTextChanged, QString());
    mapList->setObjectName(mapListName);
    mapList->hide();
    connect(this, &QueuePodViewController::availableMapsTextChanged, mapList,
            [mapList](const QString& maps) { mapList->setVisible(!maps.isEmpty()); });
    view->layout()->addWidget(mapList);
    addInstallTime(view);
    addWorldWideOptions(view);
    makeButtons(view, true);
    addManageMaps(view);
    view->layout()->addWidget(makeBattery(view));
  };
  makeMapsView(QStringLiteral("updatesAvailableView"), QStringLiteral("availableMapTextField"));
  makeMapsView(QStringLiteral("multiPromUpdatesAvailableView"), QStringLiteral("availableMapsTextField"));

  // Device software and no map update.
  QWidget* software = makeView(QStringLiteral("softwareUpdatesAvailableView"));
  addTitle(software);
  addInstallTime(software);
  makeButtons(software, false);
  software->layout()->addWidget(makeBattery(software));

  // ANT activity trackers install by syncing.
  QWidget* sync = makeView(QStringLiteral("syncUpdatesAvailableView"));
  addTitle(sync);
  mSyncToUpdateLabel = new QLabel(sync);
  mSyncToUpdateLabel->setWordWrap(true);
  sync->layout()->addWidget(mSyncToUpdateLabel);
  mSyncHelpButton = new QPushButton(sync);
  mSyncHelpButton->setFlat(true);
  connect(mSyncHelpButton, &QPushButton::clicked, this, [this] { syncHelp(mSyncHelpButton); });
  sync->layout()->addWidget(mSyncHelpButton);
  sync->layout()->addWidget(makeBattery(sync));

  for (const char* name :
       {"noUpdateAvailableView", "refreshOnFailureView", "updatesAvailableView", "multiPromUpdatesAvailableView",
        "softwareUpdatesAvailableView", "syncUpdatesAvailableView"}) {
    QWidget* view = mContentViews.value(QString::fromLatin1(name));
    static_cast<QVBoxLayout*>(view->layout())->addStretch(1);
    mContainerView->addWidget(view);
  }

  // The tabs.
  mTabs = new QStackedWidget(this);
  mTabs->setObjectName(QStringLiteral("tabs"));
  mTabs->addWidget(mContainerView);
  mTabPages.insert(QString::fromLatin1(kQueuePodTabUpdates), mContainerView);
  // The progress tabs: a label over a bar.
  auto addProgressTab = [this](const char* identifier, QLabel*& label, QProgressBar*& bar) {
    auto* tab = new QWidget;
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(tab);
    bar = new QProgressBar(tab);
    bar->setTextVisible(false);
    tabLayout->addWidget(label);
    tabLayout->addWidget(bar);
    tabLayout->addStretch(1);
    mTabs->addWidget(tab);
    mTabPages.insert(QString::fromLatin1(identifier), tab);
  };
  addProgressTab(kQueuePodTabSync, mSyncingLabel, mSyncProgress);
  addProgressTab(kQueuePodTabDownloading, mInstallingLabel, mDlcProgress);
  connect(this, &QueuePodViewController::dlcToolTipTextChanged, mInstallingLabel, &QWidget::setToolTip);
  layout->addWidget(mTabs, 1);

  // The sync help popover and the battery alert's accessory view.
  mPopover = new QFrame(this, Qt::Popup);
  mPopover->setFrameShape(QFrame::StyledPanel);
  auto* popoverLayout = new QVBoxLayout(mPopover);
  mHelpSyncText = new QLabel(mPopover);
  mHelpSyncText->setWordWrap(true);
  mHelpSyncText->setFixedWidth(260);
  popoverLayout->addWidget(mHelpSyncText);
  mLowBatteryView = new QWidget(this);
  mLowBatteryView->hide();
  auto* accessoryLayout = new QHBoxLayout(mLowBatteryView);
  accessoryLayout->setContentsMargins(0, 0, 0, 0);
  mLowBatteryButton = new QPushButton(mLowBatteryView);
  mLowBatteryButton->setFlat(true);
  connect(mLowBatteryButton, &QPushButton::clicked, this, &QueuePodViewController::launchLowBatteryUrl);
  accessoryLayout->addWidget(mLowBatteryButton);
  accessoryLayout->addStretch(1);
}

void QueuePodViewController::setUpTexts() {
  const Capabilities capabilities = capabilitiesOf(mDevice);
  mSyncingLabel->setText(text("Syncing"));
  mYourQueueLabel->setText(text("QueuePodTitle"));
  mSoftwareVersionLabel->setText(text("Version"));
  mSyncHelpButton->setText(text("HowToSync"));
  mSyncToUpdateLabel->setText(text("SyncToInstall"));
  mInstallingLabel->setText(text("Installing"));
  setLastUpdateCheckLabel(mUpdateCheckHelper->formattedLastCheckTime());

  const bool kinexa = mDevice && mDevice->isSupportedByKinexa();
  setDeviceHasKinexaAccount(mDevice && mOAuth.deviceHasKinexaAccount(mDevice->unitID()));
  mSyncButton->setText(text("SyncButton"));
  setSyncButtonHidden(!(kinexa && deviceHasKinexaAccount() && !capabilities.isAntActivityTracker()));

  setManageMapsButtonText(text("TabMaps"));
  setManageMapsButtonHidden(
      !(mDevice && capabilities.supportsOptionalMaps(*mDevice) && !capabilities.isAntActivityTracker()));
  setMapDetailsHidden(false);

  if (!kinexa) setTitleHeight(0);
  mTitleHeightVisibleConstraint = mTitleHeight;

  const bool golf = capabilities.supportsFennickUpdates();
  setMapVersionLabelText(text(golf ? "CoursesLabel" : "MapLabel"));
  setMapOptionsButtonText(text(golf ? "CoursesOptions" : "MapOptions"));
  setDetailsButtonText(text("ViewDetails"));

  const QString model = mDevice ? mDevice->model() : QString();
  mHelpSyncText->setText(format(
      capabilities.marketSegment() == kMarketSegmentTrunnelmove ? "HowToSyncBodyCrown" : "HowToSyncBody", model));
  setRefreshOnFailureText(text("RefreshToCheckForUpdates"));

  for (auto* label : std::as_const(mBatteryStatusLabels)) label->setText(text("BatteryLow"));
  mLowBatteryButton->setText(text("LearnHow"));
  updateBatteryStatus(false);
  emit lastKinexaSyncDateChanged();
}

void QueuePodViewController::setTitleHeight(int height) {
  mTitleHeight = height;
  mTitleRow->setFixedHeight(height);
  mTitleRow->setVisible(height > 0);
}

void QueuePodViewController::setWorldWideOptions(bool hidden) {
  setWorldWideChangeRegionHidden(hidden);
  mWorldWideOptionsTop = hidden ? 0 : 8;
  mWorldWideOptionsHeight = hidden ? 0 : 12;
  for (auto* view : std::as_const(mWorldWideOptionViews)) view->setContentsMargins(0, mWorldWideOptionsTop, 0, 0);
}

QString QueuePodViewController::selectedTabIdentifier() const { return mTabPages.key(mTabs->currentWidget()); }

void QueuePodViewController::selectTab(const QString& identifier) {
  if (QWidget* page = mTabPages.value(identifier)) mTabs->setCurrentWidget(page);
}

void QueuePodViewController::selectUpdatesTab() { selectTab(QString::fromLatin1(kQueuePodTabUpdates)); }

QString QueuePodViewController::currentContentViewName() const {
  return mContentViews.key(mContainerView->currentWidget());
}

void QueuePodViewController::showContentView(const QString& name) {
  QWidget* view = mContentViews.value(name);
  if (!view || mContainerView->currentWidget() == view) return;
  mContainerView->setCurrentWidget(view);
}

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
  if (mListening) return;
  mListening = true;
  mClient.registerListener(mListener);
  observeHelper(true);

  mSoftwareVersionValueLabel->clear();
  checkDLCStatus(true);
  setWorldWideOptions(true);
  if (mUpdatableSdCardId.isEmpty()) setupDeviceWillAppear();
  checkForUpdates();
}

void QueuePodViewController::viewWillDisappear() {
  if (!mListening) return;
  mListening = false;
  mLastCheckTimer.stop();
  if (mNotificationCenter) {
    if (mCurrentBanner) mNotificationCenter->dismissNotification(mCurrentBanner);
    if (mUpdateCheckErrorBanner) mNotificationCenter->dismissNotification(mUpdateCheckErrorBanner);
  }
  mClient.unregisterListener(mListener.get());
  observeHelper(false);
  // Consent answers arrive only while listening.
  mConsentCheck->abandonAll();
}

void QueuePodViewController::observeHelper(bool observe) {
  for (const auto& connection : std::as_const(mHelperConnections)) disconnect(connection);
  mHelperConnections.clear();
  if (!observe || !mUpdateCheckHelper) return;
  mHelperConnections << connect(mUpdateCheckHelper, &UpdateCheckHelper::formattedLastCheckTimeChanged, this,
                                &QueuePodViewController::setLastUpdateCheckLabel);
  mHelperConnections << connect(mUpdateCheckHelper, &UpdateCheckHelper::isCheckingForUpdatesChanged, this,
                                &QueuePodViewController::helperCheckingChanged);
}

void QueuePodViewController::helperCheckingChanged(bool checking) {
  setIsCheckingForUpdates(checking);
  // A check started from another pod of the dashboard shows here too.
  if (checking) updateCheckStartedForDevice(unitID());
}

void QueuePodViewController::setupDeviceWillAppear() {
  getConsentForDevice();
  IPCServiceProtocol* s = service();
  if (!s || !mDevice) return;
  const DeviceStatus status = s->statusOfDevice(unitID());
  switch (status.state()) {
    case 2:
    case 3:
      if (const auto group = s->updatesForDevice(unitID())) updatesAvailable(*group);
      break;
    case 0:
      mUpdateCheckHelper->startCheckingForUpdates();
      selectUpdatesTab();
      break;
    case 1: updateCheckForDevice(unitID(), status.checkError()); break;
    default: break;
  }
}

// ---- Update checks

void QueuePodViewController::checkForUpdates() {
  if (isCheckingForUpdates()) return;
  setIsCheckingForUpdates(true);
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
  mUpToDateLabel->setText(text("CheckingForUpdates"));
  mUpdates.reset();
  if (currentContentViewName() != QLatin1String("refreshOnFailureView")) {
    setIsCheckingForUpdates(true);
    showContentView(QStringLiteral("noUpdateAvailableView"));
  }
  const QString tab = selectedTabIdentifier();
  if (tab == QLatin1String(kQueuePodTabSync) || tab == QLatin1String(kQueuePodTabDownloading)) return;
  selectUpdatesTab();
  emit updateTableCellsRequested();
}

void QueuePodViewController::updateCheckForDevice(quint32 unitID, const std::optional<Error>&) {
  if (!mDevice || unitID != this->unitID()) return;
  QPointer<QueuePodViewController> pod(this);
  QTimer::singleShot(UIConstants::dispatchDelayLong(mUpdateCheckStartTime), this, [pod] {
    if (pod && pod->isVisible() && pod->mListening) pod->showUpdateCheckFailure();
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

void QueuePodViewController::updatesAvailable(const UpdateGroup& group) {
  if (!mDevice || group.deviceId() != unitID() || areSyncsRunning() || downloadRunning()) return;
  const Capabilities capabilities = capabilitiesOf(mDevice);
  const bool golf = capabilities.supportsFennickUpdates();

  dismissUpdateCheckErrorBanner();
  mUpdates = group;
  mUpToDateLabel->setText(
      text(capabilities.supportsAutoOemUpdates() || !group.mapsForSale().isEmpty() ? "UpToDateSoftware" : "UpToDate"));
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
  if (nothing) {
    DLOG_INFO("QueuePodViewController - containerView set and pin: noUpdateAvailableView");
    showContentView(QStringLiteral("noUpdateAvailableView"));
    setUpdateIsGolfSoftwareOnly(false);
    finishUpdatesAvailable(group);
    return;
  }

  setMapDetailsHidden(group.universalMapReinstalls().isEmpty() && group.mapReinstalls().isEmpty() &&
                      group.computerOnlyReinstalls().isEmpty());

  const QString mapWord = text(golf ? "UpdateCourses" : "UpdateMap");
  if (!group.kinexaQueue().isEmpty() || !group.zantrioAppUpdates().isEmpty())
    setUpdatesAvailableTitle(text("ItemsReadyToInstall"));
  else if (contentCount > 0 || kinds >= 2) setUpdatesAvailableTitle(text("UpdatesAvailableHeader"));
  else if (softwareCount == 1) setUpdatesAvailableTitle(format("UpdateAvailable", text("Software")));
  else if (softwareCount >= 2) setUpdatesAvailableTitle(format("UpdatesAvailable", text("Software")));
  else if (mapCount >= 2 && !golf) setUpdatesAvailableTitle(format("UpdatesAvailable", mapWord));
  else setUpdatesAvailableTitle(format("UpdateAvailable", mapWord));

  setMapDetailsButtonText(text(golf ? "CourseDetails" : "MapDetails"));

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
    setAvailableMapsText(lines.join(QLatin1Char('\n')));
  } else {
    setAvailableMapsText(QString());
  }

  bool restarts = false;
  for (const auto& firmware : group.recommendedFirmware()) restarts = restarts || firmware.requiresRestart();
  setInstallButtonText(text(kinds <= 1 ? "Install" : restarts ? "UpdateSoftware" : "InstallAll"));

  double softwareTime = 0.0;
  const double total = estimatedInstallTime(group, &softwareTime);
  if (total > 0.0) {
    setInstallTimeText(installTimeFor(total));
    setInstallTimeHidden(false);
  } else {
    setInstallTimeHidden(true);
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
  setUpdateIsGolfSoftwareOnly(softwareView && !group.rejectedMaps().isEmpty());
  if (softwareView) setInstallTimeText(installTimeFor(softwareTime));

  finishUpdatesAvailable(group);
}

void QueuePodViewController::finishUpdatesAvailable(const UpdateGroup& group) {
  showSoftwareVersion(group);
  if (capabilitiesOf(mDevice).supportsWorldWideCoverage()) {
    const QVariant worldWide = findWorldWideMap();
    const auto key = update_items::updateKey(worldWide);
    setWorldWideOptions(!worldWide.isValid() || (key && group.mapReinstalls().contains(*key)));
  }
  finishGroup();
}

void QueuePodViewController::showSoftwareVersion(const UpdateGroup& group) {
  const QString partNumber = mDevice ? mDevice->softwarePartNumber() : QString();
  QString version;
  bool matched = false;
  QList<FirmwareUpdateKey> keys = group.softwareReinstalls().keys();
  std::sort(keys.begin(), keys.end(),
            [](const FirmwareUpdateKey& a, const FirmwareUpdateKey& b) { return a.identifier() < b.identifier(); });
  for (const auto& key : keys) {
    if (!key.partNumber().isEmpty() && key.partNumber() == partNumber) {
      matched = true;
      version = software_version::display(key.versionString());
      break;
    }
  }
  if (!matched || version.isEmpty()) {
    version = mDevice ? mDevice->formattedSoftwareVersion() : QString();
    if (version.isEmpty()) version = QStringLiteral("0.0");
  }
  mSoftwareVersionValueLabel->setText(version);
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
  mUpToDateLabel->setText(text("UpToDate"));
  setVersionLableHidden(true);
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
    setBatteryStatusHidden(false);
    if (mayAlert && (status == kBatteryCritical || !mDevice->hasSeenLowBatteryAlert())) {
      displayLowBatteryAlert();
      if (s) s->setHasSeenLowBatteryAlert(true, unitID());
    }
  } else {
    setBatteryStatusHidden(true);
    if (s && mDevice) s->setHasSeenLowBatteryAlert(false, unitID());
  }
  // The sync help and the battery warning share their place.
  mSyncHelpButton->setHidden(!batteryStatusHidden());
  mSyncToUpdateLabel->setHidden(!batteryStatusHidden());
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

  QDialog alert(window());
  alert.setObjectName(QStringLiteral("LowBatteryAlert"));
  alert.setWindowTitle(message);
  auto* layout = new QVBoxLayout(&alert);
  auto* messageLabel = new QLabel(message, &alert);
  messageLabel->setObjectName(QStringLiteral("message"));
  QFont bold = messageLabel->font();
  bold.setBold(true);
  messageLabel->setFont(bold);
  auto* informativeLabel = new QLabel(informative, &alert);
  informativeLabel->setObjectName(QStringLiteral("informative"));
  informativeLabel->setWordWrap(true);
  layout->addWidget(messageLabel);
  layout->addWidget(informativeLabel);
  // The accessory view goes into the alert for its run and comes back afterwards.
  mLowBatteryView->setParent(&alert);
  mLowBatteryView->show();
  layout->addWidget(mLowBatteryView);
  auto* buttons = new QDialogButtonBox(&alert);
  buttons->addButton(text("OkButton"), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
  layout->addWidget(buttons);
  DialogRunner::shared().runModal(alert);
  layout->removeWidget(mLowBatteryView);
  mLowBatteryView->hide();
  mLowBatteryView->setParent(this);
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

// ---- Bound texts and flags

void QueuePodViewController::setLastUpdateCheckLabel(const QString& value) {
  if (value == m_lastUpdateCheckLabel) return;
  m_lastUpdateCheckLabel = value;
  emit lastUpdateCheckLabelChanged(value);
}

void QueuePodViewController::setUpdatesAvailableTitle(const QString& value) {
  if (value == m_updatesAvailableTitle) return;
  m_updatesAvailableTitle = value;
  emit updatesAvailableTitleChanged(value);
}

void QueuePodViewController::setInstallButtonText(const QString& value) {
  if (value == m_installButtonText) return;
  m_installButtonText = value;
  emit installButtonTextChanged(value);
}

void QueuePodViewController::setManageMapsButtonText(const QString& value) {
  if (value == m_manageMapsButtonText) return;
  m_manageMapsButtonText = value;
  emit manageMapsButtonTextChanged(value);
}

void QueuePodViewController::setMapOptionsButtonText(const QString& value) {
  if (value == m_mapOptionsButtonText) return;
  m_mapOptionsButtonText = value;
  emit mapOptionsButtonTextChanged(value);
}

void QueuePodViewController::setDetailsButtonText(const QString& value) {
  if (value == m_detailsButtonText) return;
  m_detailsButtonText = value;
  emit detailsButtonTextChanged(value);
}

void QueuePodViewController::setMapDetailsButtonText(const QString& value) {
  if (value == m_mapDetailsButtonText) return;
  m_mapDetailsButtonText = value;
  emit mapDetailsButtonTextChanged(value);
}

void QueuePodViewController::setMapVersionLabelText(const QString& value) {
  if (value == m_mapVersionLabelText) return;
  m_mapVersionLabelText = value;
  emit mapVersionLabelTextChanged(value);
}

void QueuePodViewController::setInstallTimeText(const QString& value) {
  if (value == m_installTimeText) return;
  m_installTimeText = value;
  emit installTimeTextChanged(value);
}

void QueuePodViewController::setAvailableMapsText(const QString& value) {
  if (value == m_availableMapsText) return;
  m_availableMapsText = value;
  emit availableMapsTextChanged(value);
}

void QueuePodViewController::setDlcToolTipText(const QString& value) {
  if (value == m_dlcToolTipText) return;
  m_dlcToolTipText = value;
  emit dlcToolTipTextChanged(value);
}

void QueuePodViewController::setRefreshOnFailureText(const QString& value) {
  if (value == m_refreshOnFailureText) return;
  m_refreshOnFailureText = value;
  emit refreshOnFailureTextChanged(value);
}

void QueuePodViewController::setInstallTimeHidden(bool value) {
  if (value == m_installTimeHidden) return;
  m_installTimeHidden = value;
  emit installTimeHiddenChanged(value);
}

void QueuePodViewController::setSyncButtonHidden(bool value) {
  if (value == m_syncButtonHidden) return;
  m_syncButtonHidden = value;
  emit syncButtonHiddenChanged(value);
}

void QueuePodViewController::setManageMapsButtonHidden(bool value) {
  if (value == m_manageMapsButtonHidden) return;
  m_manageMapsButtonHidden = value;
  emit manageMapsButtonHiddenChanged(value);
}

void QueuePodViewController::setBatteryStatusHidden(bool value) {
  if (value == m_batteryStatusHidden) return;
  m_batteryStatusHidden = value;
  emit batteryStatusHiddenChanged(value);
}

void QueuePodViewController::setWorldWideChangeRegionHidden(bool value) {
  if (value == m_worldWideChangeRegionHidden) return;
  m_worldWideChangeRegionHidden = value;
  emit worldWideChangeRegionHiddenChanged(value);
}

void QueuePodViewController::setMapDetailsHidden(bool value) {
  if (value == m_mapDetailsHidden) return;
  m_mapDetailsHidden = value;
  emit mapDetailsHiddenChanged(value);
}

void QueuePodViewController::setVersionLableHidden(bool value) {
  if (value == m_versionLableHidden) return;
  m_versionLableHidden = value;
  emit versionLableHiddenChanged(value);
}

void QueuePodViewController::setIsCheckingForUpdates(bool value) {
  if (value == m_isCheckingForUpdates) return;
  m_isCheckingForUpdates = value;
  emit isCheckingForUpdatesChanged(value);
}

void QueuePodViewController::setAreSyncsRunning(bool value) {
  if (value == m_areSyncsRunning) return;
  m_areSyncsRunning = value;
  emit areSyncsRunningChanged(value);
}

void QueuePodViewController::setDownloadRunning(bool value) {
  if (value == m_downloadRunning) return;
  m_downloadRunning = value;
  emit downloadRunningChanged(value);
}

void QueuePodViewController::setConsentStateGranted(bool value) {
  if (value == m_consentStateGranted) return;
  m_consentStateGranted = value;
  emit consentStateGrantedChanged(value);
}

void QueuePodViewController::setDeviceHasKinexaAccount(bool value) {
  if (value == m_deviceHasKinexaAccount) return;
  m_deviceHasKinexaAccount = value;
  emit deviceHasKinexaAccountChanged(value);
}

void QueuePodViewController::setUpdateIsGolfSoftwareOnly(bool value) {
  if (value == m_updateIsGolfSoftwareOnly) return;
  m_updateIsGolfSoftwareOnly = value;
  emit updateIsGolfSoftwareOnlyChanged(value);
}

void QueuePodViewController::setConnecting(bool value) {
  if (value == m_connecting) return;
  m_connecting = value;
  emit connectingChanged(value);
}

void QueuePodViewController::setConnectAnimating(bool value) {
  if (value == m_connectAnimating) return;
  m_connectAnimating = value;
  emit connectAnimatingChanged(value);
}
