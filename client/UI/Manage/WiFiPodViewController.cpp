#include "client/UI/Manage/WiFiPodViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WifiSetupWindowController.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/consent/ConsentRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The table's row height; how long "Saved" shows; how long a read or write shows at least.
constexpr int kRowHeight = 35;
constexpr double kSavedMarkerSeconds = 2.0;
constexpr double kMinimumDisplay = 0.5;

bool isSaved(const AccessPointModelPtr& row) { return !row->isLinkEntryModel() && !row->isUndoPoint(); }

}  // namespace

WiFiPodViewController::WiFiPodViewController(UtilitiesViewController* utilities, BannerBar* notificationCenter)
    : WiFiPodViewController(utilities, utilities ? utilities->client() : ServiceClient::shared(),
                            OAuthUtil::sharedInstance(), notificationCenter, std::nullopt, std::nullopt, false,
                            ActiveItem::sharedInstance(), PendingItem::sharedInstance()) {}

WiFiPodViewController::WiFiPodViewController(BannerBar* notificationCenter,
                                             const std::optional<ReadWifiSettingsResponse>& wifiResponse,
                                             const std::optional<OAuthInfoWifi>& wifiOAuth)
    : WiFiPodViewController(nullptr, ServiceClient::shared(), OAuthUtil::sharedInstance(), notificationCenter,
                            wifiResponse, wifiOAuth, true, ActiveItem::sharedInstance(),
                            PendingItem::sharedInstance()) {}

WiFiPodViewController::WiFiPodViewController(UtilitiesViewController* utilities, ServiceClient& client,
                                             OAuthUtil& oauthUtil, BannerBar* notificationCenter,
                                             const std::optional<ReadWifiSettingsResponse>& wifiResponse,
                                             const std::optional<OAuthInfoWifi>& wifiOAuth, bool inAddDeviceWizard,
                                             ActiveItem& activeItem, PendingItem& pendingItem, WifiClock clock,
                                             QWidget* parent)
    : UtilityPod(QStringLiteral("WiFiPodViewController"), parent),
      mUtilController(utilities),
      mClient(client),
      mOAuthUtil(oauthUtil),
      mNotificationCenter(notificationCenter),
      mInAddDeviceWizard(inAddDeviceWizard),
      mActiveItem(activeItem),
      mPendingItem(pendingItem),
      mClock(std::move(clock)),
      mListening(client) {
  mDevice = activeItem.device() ? activeItem.device() : pendingItem.device();
  if (!mDevice) {
    hide();
    return;
  }
  const std::optional<Capabilities>& capabilities = mDevice->capabilities();
  mShowWifiScaleLoadingState = capabilities && capabilities->isWifiScale() && capabilities->isAnt();
  mHasSavedAccessPoints = wifiResponse && !wifiResponse->storedAccessPoints().isEmpty();
  IPCServiceProtocol* service = mClient.service();
  if (service)
    if (const std::optional<ClientDevice> full = service->getFullDevice(mDevice->unitID()))
      mDevice = std::make_shared<const ClientDevice>(*full);
  QPointer<WiFiPodViewController> self(this);
  mKinexaObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kDodozeIdentifierPrefix) + QString::fromLatin1(kRegisterDeviceWithKinexaCompleteNotification),
      [self](const platform::Notification&) {
        if (self) self->kinexaSignInComplete();
      });

  // The view: header, body, golf note, then the list (or the spinner) and the two buttons.
  if (mInAddDeviceWizard) {
    QFont font = headerLabel()->font();
    font.setPointSizeF(22.0);
    headerLabel()->setFont(font);
  }
  const bool singleNetwork = (!wifiResponse && capabilities && capabilities->isWifiScale()) ||
                             (wifiResponse && wifiResponse->maxAccessPoints() == 1);
  headerLabel()->setText(text(singleNetwork ? "WifiNetworkWizardTitle" : "WifiWizardTitle"));
  mGolfNote = plainLabel(this);
  mGolfNote->setObjectName(QStringLiteral("golfNote"));
  mGolfNote->setText(text("KinexaGolfWarning"));
  mGolfNote->hide();
  content()->addWidget(mGolfNote);
  // The two pages share one place; only the one shown counts in the pod's height (a stacked
  // view would keep the higher page's height as an empty strip under the lower one).
  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  auto* containerLayout = new QVBoxLayout(mContainerView);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  containerLayout->setSpacing(0);
  mWifiView = new QWidget(mContainerView);
  mWifiView->setObjectName(QStringLiteral("wifiView"));
  auto* wifiLayout = new QVBoxLayout(mWifiView);
  wifiLayout->setContentsMargins(0, 0, 0, 0);
  mTableView = new QWidget(mWifiView);
  mTableView->setObjectName(QStringLiteral("tableView"));
  mTable = new QVBoxLayout(mTableView);
  mTable->setContentsMargins(0, 0, 0, 0);
  mTable->setSpacing(0);
  wifiLayout->addWidget(mTableView);
  auto* buttons = new QHBoxLayout;
  mGenericAddOrCreateButton = new QPushButton(mWifiView);
  mGenericAddOrCreateButton->setObjectName(QStringLiteral("genericAddOrCreateButton"));
  mSignInButton = new QPushButton(text("KinexaSignIn"), mWifiView);
  mSignInButton->setObjectName(QStringLiteral("signInButton"));
  mSignInButton->hide();
  buttons->addWidget(mGenericAddOrCreateButton);
  buttons->addWidget(mSignInButton);
  buttons->addStretch();
  wifiLayout->addLayout(buttons);
  // The rows keep their height; the room left stays below them.
  mTableView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  wifiLayout->addStretch(1);
  mLoadingView = new QWidget(mContainerView);
  mLoadingView->setObjectName(QStringLiteral("loadingView"));
  auto* loadingLayout = new QVBoxLayout(mLoadingView);
  mLoadingProgress = busySpinner(mLoadingView, "loadingProgress");
  mLoadingProgress->setMaximumWidth(160);
  // It holds the focus of a row that goes while the pod reads or writes the networks, so a
  // keyboard user stays in the pod (and hears what it does) until the rows come back.
  mLoadingProgress->setFocusPolicy(Qt::TabFocus);
  mLoadingProgress->setAccessibleName(text("LoadingTitle"));
  loadingLayout->addStretch();
  loadingLayout->addWidget(mLoadingProgress, 0, Qt::AlignCenter);
  loadingLayout->addStretch();
  containerLayout->addWidget(mWifiView);
  containerLayout->addWidget(mLoadingView);
  showPage(mWifiView);
  content()->addWidget(mContainerView);
  connect(mGenericAddOrCreateButton, &QPushButton::clicked, this, &WiFiPodViewController::addOrCreatePressed);
  connect(mSignInButton, &QPushButton::clicked, this, &WiFiPodViewController::signIn);
  setWifiBodyString(
      text(capabilities && capabilities->supportsKinexa() ? "WifiWizardBody" : "WifiWizardNoKinexaSupportBody"));

  mInitialWiFiResponse = wifiResponse;
  mWiFiOAuth = wifiOAuth;
  auto replies = std::make_shared<FunctionListener>(this);
  replies->onUpdateStateChangedForDevice = [this](const DeviceOpProgress& progress, quint32 unitID) {
    updateStateChanged(progress, unitID);
  };
  replies->onDeviceConnected = [this](const ClientDevice& device) { deviceConnected(device); };
  replies->onDeviceDisconnected = [this](const ClientDevice& device) { deviceDisconnected(device); };
  replies->onAntStickConnectionChanged = [this](bool connected) { antStickConnectionChanged(connected); };
  mListening.listenWith(replies);
  mListening.start();
  mAntStickConnected = service && service->antHostStatus() == 2;

  if (mDevice->connected()) {
    if (!mOAuthUtil.deviceHasKinexaAccount(mDevice->unitID()) && mDevice->isSupportedByKinexa()) {
      updateSSOStatus();
    } else if (mShowWifiScaleLoadingState && !mInAddDeviceWizard && !wifiResponse) {
      setWifiScaleLoadingState();
      readWifiSettingsForDevice();
    } else {
      setLoadingState();
    }
  } else {
    deviceDisconnected(*mDevice);
  }
}

WiFiPodViewController::~WiFiPodViewController() {
  mListening.stop();
  // The banner goes with the pod, unless the bar went first (the window closing).
  if (mNotification && mNotificationCenter) mNotificationCenter->dismissNotification(mNotification);
  if (mDevice)
    if (IPCServiceProtocol* service = mClient.service()) service->disableAntPing();
}

ReadWifiSettingsResponse WiFiPodViewController::defaultResponse() {
  return ReadWifiSettingsResponse({}, {}, false, ReadWifiSettingsResponse::kDefaultMaxAccessPoints, 0, std::nullopt);
}

UtilitiesViewController* WiFiPodViewController::utilities() const {
  return qobject_cast<UtilitiesViewController*>(mUtilController.data());
}

void WiFiPodViewController::later(std::function<void()> block, double seconds) {
  QPointer<WiFiPodViewController> self(this);
  mClock.after(this, seconds, [self, block = std::move(block)] {
    if (self) block();
  });
}

void WiFiPodViewController::whenSavedAccessPointsChange(QObject* receiver, std::function<void()> changed) {
  connect(this, &WiFiPodViewController::hasSavedAccessPointsChanged, receiver,
          [changed = std::move(changed)](bool) { changed(); });
}

void WiFiPodViewController::setHasSavedAccessPoints(bool hasSaved) {
  if (mHasSavedAccessPoints == hasSaved) return;
  mHasSavedAccessPoints = hasSaved;
  emit hasSavedAccessPointsChanged(hasSaved);
}

QList<AccessPointModelPtr> WiFiPodViewController::savedAccessPoints() const {
  QList<AccessPointModelPtr> saved;
  for (const AccessPointModelPtr& row : accessPoints())
    if (isSaved(row)) saved << row;
  return saved;
}

bool WiFiPodViewController::supportsMusicManagement() const {
  return mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsMusicManagement(*mDevice);
}

// ---- States

void WiFiPodViewController::setLoadingState() {
  if (!mInitialWiFiResponse) {
    showLoadingView();
    readWifiSettingsForDevice();
    return;
  }
  mSettingsResponse = mInitialWiFiResponse;
  mInitialWiFiResponse.reset();
  setHasSavedAccessPoints(!mSettingsResponse->storedAccessPoints().isEmpty());
  updateSSOStatus();
}

void WiFiPodViewController::showPage(QWidget* page) {
  // The loading page keeps the height of what it stands in for.
  if (page == mLoadingView) mLoadingView->setMinimumHeight(mWifiView->sizeHint().height());
  const QWidget* focus = window()->focusWidget();
  if (page == mLoadingView) {
    const bool focusLeaves = focus && mWifiView->isVisible() && mWifiView->isAncestorOf(focus);
    mLoadingView->setVisible(true);
    if (focusLeaves) mLoadingProgress->setFocus(Qt::OtherFocusReason);
    mWifiView->setVisible(false);
  } else {
    // The rows to come take the focus back (reloadTable).
    if (focus == mLoadingProgress && mLoadingView->isVisible()) mLoadingHeldFocus = true;
    mWifiView->setVisible(true);
    mLoadingView->setVisible(false);
  }
  mContainerView->updateGeometry();
}

void WiFiPodViewController::showLoadingView() {
  hideWifiBody();
  showPage(mLoadingView);
  mState = State::Loading;
  updateGeometry();
  if (UtilitiesViewController* tab = utilities()) tab->updateTableCell(this);
}

void WiFiPodViewController::setWifiScaleLoadingState() {
  mGenericAddOrCreateButton->setText(text("WifiFindNetworks"));
  mGenericAddOrCreateButton->setEnabled(false);
  mGenericAddOrCreateButton->show();
  setWifiBodyString(text("WifiTembryBody"));
  mSignInButton->hide();
  showPage(mWifiView);
  mAccessPoints.reset();
  mState = State::ScaleSearch;
  reloadTable();
}

void WiFiPodViewController::setWifiBodyString(const QString& body) {
  bodyLabel()->setText(body);
  bodyLabel()->show();
  const std::optional<Capabilities>& capabilities = mDevice->capabilities();
  mGolfNote->setVisible(capabilities && capabilities->supportsFennickUpdates());
}

void WiFiPodViewController::hideWifiBody() {
  // The golf note stays where it shows.
  bodyLabel()->hide();
}

// ---- Reading

void WiFiPodViewController::readWifiSettingsForDevice() {
  if (mRunningOperationToken) return;
  DLOG_DEBUG("WiFiPodViewController - reading wifi settings");
  mOpTimeStamp = mClock.now();
  mRunningOperationToken = mStarts.start([this] { return wifi_operations::startRead(mClient, mDevice->unitID()); });
  if (!mRunningOperationToken) {
    DLOG_WARN("WiFiPodViewController - the service started no read for device {}", mDevice->unitID());
    handleErrorForOperationType(kOperationTypeWifiRead);
  } else if (const std::optional<DeviceOpProgress> end = mStarts.takeEnd(*mRunningOperationToken)) {
    updateStateChanged(*end, mDevice->unitID());
  }
}

void WiFiPodViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (unitID != mDevice->unitID() || !progress.isComplete() || mStarts.keep(progress)) return;
  if (!mRunningOperationToken || progress.token() != *mRunningOperationToken) return;
  const double elapsed = mClock.now() - mOpTimeStamp;
  if (elapsed < kMinimumDisplay) {
    later([this, progress, unitID] { updateStateChanged(progress, unitID); }, kMinimumDisplay - elapsed);
    return;
  }
  mRunningOperationToken.reset();
  const quint64 type = progress.token().operationType();
  if (progress.phase() == kPhaseFailed || progress.phase() == kPhaseCanceled) {
    if (type == kOperationTypeWifiWrite) return writeFailed();
    return handleErrorForOperationType(type);
  }
  if (type == kOperationTypeWifiRead) return readCompleted(progress);
  if (type == kOperationTypeWifiWrite) return writeCompleted(progress);
}

void WiFiPodViewController::readCompleted(const DeviceOpProgress& progress) {
  mGenericAddOrCreateButton->setEnabled(true);
  hideWifiBody();
  mAccessPoints = QList<AccessPointModelPtr>{};
  DLOG_INFO("Read wifi settings operation complete");
  const auto* response = progress.info().responseAs<ReadWifiSettingsResponse>();
  mSettingsResponse = response ? *response : defaultResponse();
  if (mShouldShowWifiSetupWindow) {
    mShouldShowWifiSetupWindow = false;
    showWifiSetupWindow();
  }
  later([this] { updateSSOStatus(); });
}

// ---- The state decision and the list

void WiFiPodViewController::updateSSOStatus() {
  if (mSettingsResponse && mSettingsResponse->maxAccessPoints() == 1)
    headerLabel()->setText(text("WifiNetworkWizardTitle"));
  const bool needsCredentials = mSettingsResponse && mSettingsResponse->needsCredentials();
  // Outside the add-device wizard, a device linked to the account (as its Info tab shows) that
  // asks for credentials takes its own, which the service writes from the sign-in it keeps for
  // the device: no new sign-in.
  if (!mWiFiOAuth && !mInAddDeviceWizard && needsCredentials && mDevice->isSupportedByKinexa() &&
      mOAuthUtil.deviceHasKinexaAccount(mDevice->unitID()))
    mWiFiOAuth = OAuthInfoWifi();
  const bool signInNeeded =
      mDevice->isSupportedByKinexa() && ((!mWiFiOAuth && (mInAddDeviceWizard || needsCredentials)) ||
                                         !mOAuthUtil.deviceHasKinexaAccount(mDevice->unitID()));
  if (signInNeeded) {
    mGenericAddOrCreateButton->setText(text("KinexaCreateAccount"));
    setWifiBodyString(fillPlaceholders(text("WifiNoKinexaAccount"), {mDevice->model()}));
    mHasWifiCredentials = false;
    mSignInButton->show();
  } else {
    mSignInButton->hide();
    mHasWifiCredentials = true;
  }
  loadNetworks();
  if (signInNeeded) {
    // The state decision's body stays over what the empty list would show. A device already
    // linked to the account that the wizard asks to sign in is not told it has no account, nor
    // offered a new one.
    const bool linked = mOAuthUtil.deviceHasKinexaAccount(mDevice->unitID());
    mGenericAddOrCreateButton->setText(text("KinexaCreateAccount"));
    mGenericAddOrCreateButton->setVisible(!linked);
    setWifiBodyString(
        fillPlaceholders(text(linked ? "WifiLinkedDeviceNeedsSignIn" : "WifiNoKinexaAccount"), {mDevice->model()}));
    mState = State::SignInNeeded;
  }
}

void WiFiPodViewController::loadNetworks() {
  showPage(mWifiView);
  if (!mHasWifiCredentials || !mDevice->connected()) {
    mAccessPoints = QList<AccessPointModelPtr>{};
  } else {
    if (!mAccessPoints) mAccessPoints = QList<AccessPointModelPtr>{};
    QList<AccessPointModelPtr>& list = *mAccessPoints;
    if (list.isEmpty() && mSettingsResponse)
      for (const AccessPoint& stored : mSettingsResponse->storedAccessPoints())
        list << std::make_shared<AccessPointModel>(stored, true);
    if (mPendingDeleteAccessPoint) {
      if (!list.contains(mPendingDeleteAccessPoint)) list << mPendingDeleteAccessPoint;
      mPendingDeleteAccessPoint.reset();
    }
    if (mPendingNewAccessPoint) {
      mPendingNewAccessPoint->setIsUndoPoint(false);
      addSavedAccessPoint(mPendingNewAccessPoint);
      mPendingNewAccessPoint.reset();
    }
  }
  QList<AccessPointModelPtr>& list = *mAccessPoints;
  const qsizetype saved = std::count_if(list.begin(), list.end(), isSaved);
  setHasSavedAccessPoints(saved > 0);
  if (!list.isEmpty()) {
    hideWifiBody();
    mGenericAddOrCreateButton->hide();
    const bool hasLink = std::any_of(list.begin(), list.end(), [](const auto& row) { return row->isLinkEntryModel(); });
    const quint64 limit = mSettingsResponse ? mSettingsResponse->maxAccessPoints() : 0;
    if (!hasLink && quint64(saved) < limit) list << std::make_shared<AccessPointLinkModel>();
    mState = State::List;
  } else {
    mGenericAddOrCreateButton->setText(text("WifiFindNetworks"));
    setWifiBodyString(text(mDevice->isSupportedByKinexa() ? "WifiWizardBody" : "WifiWizardNoKinexaSupportBody"));
    mGenericAddOrCreateButton->show();
    mState = mDevice->connected() ? State::NoNetworks : State::NotConnected;
  }
  // Ordinary rows by name, case-insensitively; the link row last.
  std::stable_sort(list.begin(), list.end(), [](const AccessPointModelPtr& a, const AccessPointModelPtr& b) {
    if (a->isLinkEntryModel() != b->isLinkEntryModel()) return !a->isLinkEntryModel();
    return a->ssid().compare(b->ssid(), Qt::CaseInsensitive) < 0;
  });
  reloadTable();
}

void WiFiPodViewController::reloadTable() {
  // The focus on a row (the Add Network that opened the set-up window) goes to the new row.
  const FocusPlace focus = focusPlaceAmong(mCells);
  // The focus the loading page held goes back to the rows: after a delete or an undo to the row's
  // other button, else to the pod's first control.
  const bool loadingHeld = mWifiView->isVisible() && std::exchange(mLoadingHeldFocus, false);
  std::optional<std::pair<QString, QString>> after;
  if (mWifiView->isVisible()) after = std::exchange(mFocusAfterWrite, std::nullopt);
  for (QWidget* cell : mCells) {
    // Hidden at once: a row on its way out keeps no focus (Qt would hand it to a control far away).
    cell->hide();
    cell->deleteLater();
  }
  mCells.clear();
  const QList<AccessPointModelPtr> rows = accessPoints();
  for (int i = 0; i < rows.size(); ++i) {
    QWidget* cell = makeCell(rows.at(i), i);
    mTable->addWidget(cell);
    mCells << cell;
  }
  mTableView->setVisible(!rows.isEmpty());
  // The rows come where the pod is in the order of Tab, not after every pod made before them.
  placePartInFocusChain(mTableView);
  giveFocusBack(focus, mCells);
  if (loadingHeld && !(after && focusRowButton(after->first, after->second))) focusFirstControlIn(mWifiView);
  // The pages' new height reaches the pod's layout, which keeps the heights it last read.
  mTableView->updateGeometry();
  mWifiView->updateGeometry();
  mContainerView->updateGeometry();
  updateGeometry();
  if (UtilitiesViewController* tab = utilities()) tab->updateTableCell(this);
}

bool WiFiPodViewController::focusRowButton(const QString& ssid, const QString& button) {
  for (QWidget* cell : std::as_const(mCells)) {
    const auto* name = cell->findChild<QLabel*>(QStringLiteral("ssid"));
    if (!name || name->text() != ssid) continue;
    if (auto* target = cell->findChild<QPushButton*>(button); target && target->isEnabled()) {
      target->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return false;
}

QWidget* WiFiPodViewController::makeCell(const AccessPointModelPtr& row, int index) {
  auto* cell = new QWidget(mTableView);
  cell->setObjectName(QString::fromLatin1(row->isUndoPoint() ? "UndoCell" : "MainCell"));
  cell->setFixedHeight(kRowHeight);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(margin_set::kSidesNarrow);
  if (row->isLinkEntryModel()) {
    // The row that adds a network is one button, its text and all.
    auto* add = new QPushButton(QStringLiteral("+ %1").arg(row->ssid()), cell);
    add->setObjectName(QStringLiteral("addNetworkButton"));
    add->setToolTip(row->addToolTip());
    layout->addWidget(add);
    layout->addStretch(1);
    connect(add, &QPushButton::clicked, this, &WiFiPodViewController::addOrCreatePressed);
    return cell;
  }
  auto* name = new QLabel(cell);
  name->setTextFormat(Qt::PlainText);
  name->setObjectName(QStringLiteral("ssid"));
  name->setText(row->ssid());
  layout->addWidget(name, 1);
  if (row->isUndoPoint()) {
    name->setStyleSheet(QStringLiteral("color: rgb(140, 140, 140);"));
    auto* deleted = new QLabel(row->deletedText(), cell);
    deleted->setTextFormat(Qt::PlainText);
    auto* undo = new QPushButton(row->undoText(), cell);
    undo->setObjectName(QStringLiteral("undoButton"));
    undo->setAccessibleName(actionOn(row->undoText(), row->ssid()));
    layout->addWidget(deleted);
    layout->addWidget(undo);
    connect(undo, &QPushButton::clicked, this, [this, index] { undoPressed(index); });
    return cell;
  }
  auto* status = new QLabel(row->statusField(), cell);
  status->setObjectName(QStringLiteral("statusField"));
  status->setStyleSheet(QStringLiteral("color: rgb(46, 139, 87);"));
  status->setVisible(row->isNewlySaved());
  connect(row.get(), &AccessPointModel::isNewlySavedChanged, status,
          [status, weak = std::weak_ptr<AccessPointModel>(row)] {
            if (auto r = weak.lock()) status->setVisible(r->isNewlySaved());
          });
  auto* edit = new QPushButton(row->editToolTip(), cell);
  edit->setObjectName(QStringLiteral("editButton"));
  edit->setToolTip(row->editToolTip());
  auto* remove = new QPushButton(row->deleteToolTip(), cell);
  remove->setObjectName(QStringLiteral("deleteButton"));
  remove->setToolTip(row->deleteToolTip());
  // Every network's row has both: a screen reader reads which network each acts on.
  edit->setAccessibleName(actionOn(row->editToolTip(), row->ssid()));
  remove->setAccessibleName(actionOn(row->deleteToolTip(), row->ssid()));
  layout->addWidget(status);
  layout->addWidget(edit);
  layout->addWidget(remove);
  connect(edit, &QPushButton::clicked, this, [this, index] { editPressed(index); });
  connect(remove, &QPushButton::clicked, this, [this, index] { deletePressed(index); });
  return cell;
}

QWidget* WiFiPodViewController::cellForRow(int row) const {
  return row >= 0 && row < mCells.size() ? mCells.at(row) : nullptr;
}

int WiFiPodViewController::heightOfRow(int row) const {
  return row >= 0 && row < int(accessPoints().size()) ? kRowHeight : 1;
}

AccessPointModelPtr WiFiPodViewController::rowAt(int row) const {
  const QList<AccessPointModelPtr> rows = accessPoints();
  return row >= 0 && row < rows.size() ? rows.at(row) : nullptr;
}

// ---- Device events

void WiFiPodViewController::deviceConnected(const ClientDevice& device) {
  if (device.unitID() != mDevice->unitID()) return;
  mDevice = std::make_shared<const ClientDevice>(device);
  mAccessPoints = QList<AccessPointModelPtr>{};
  // A device that takes no fitness account reads again too; one that needs the sign-in shows it.
  if (mOAuthUtil.deviceHasKinexaAccount(device.unitID()) || !device.isSupportedByKinexa()) {
    hideWifiBody();
    later([this] {
      mGenericAddOrCreateButton->setEnabled(true);
      setLoadingState();
    });
  } else {
    later([this] {
      mGenericAddOrCreateButton->setEnabled(true);
      updateSSOStatus();
    });
  }
}

void WiFiPodViewController::deviceDisconnected(const ClientDevice& device) {
  if (device.unitID() != mDevice->unitID()) return;
  const auto record = std::make_shared<const ClientDevice>(device);
  later([this, record] {
    mGenericAddOrCreateButton->setText(text("WifiFindNetworks"));
    mDevice = record;
    mGenericAddOrCreateButton->setEnabled(false);
    mGenericAddOrCreateButton->show();
    mSignInButton->hide();
    resetAccessPointListing();
    loadNetworks();
    setWifiBodyString(text("WifiNotConnectedError"));
    mState = State::NotConnected;
  });
}

void WiFiPodViewController::kinexaSignInComplete() { updateSSOStatus(); }

// ---- Changes

void WiFiPodViewController::addOrCreatePressed() {
  whenCanCommunicate([=, this] {
    if (!mHasWifiCredentials) return popupSSO(true);
    if (!mSettingsResponse) {
      mShouldShowWifiSetupWindow = true;
      readWifiSettingsForDevice();
      return;
    }
    showWifiSetupWindow();
  });
}

WifiSetupWindowController* WiFiPodViewController::makeSetupWindow() {
  // The sheet starts from what the list shows stored: a network saved since the last read is
  // stored, is not offered again and stays in the sheet's writes. A list not built yet (the sheet
  // opened right after a read) leaves the read's networks. The networks keep the order the device
  // keeps them in (the list shows them by name); those saved since come after them.
  const ReadWifiSettingsResponse read = mSettingsResponse.value_or(defaultResponse());
  QList<AccessPoint> listed;
  for (const AccessPointModelPtr& row : savedAccessPoints()) listed << row->accessPoint();
  QList<AccessPoint> stored;
  if (listed.isEmpty()) {
    stored = read.storedAccessPoints();
  } else {
    for (const AccessPoint& kept : read.storedAccessPoints()) {
      const auto same = std::find_if(listed.begin(), listed.end(),
                                     [&](const AccessPoint& shown) { return shown.ssid() == kept.ssid(); });
      if (same == listed.end()) continue;
      stored << *same;
      listed.erase(same);
    }
    stored << listed;
  }
  const ReadWifiSettingsResponse current(stored, read.scannedAccessPoints(), read.needsCredentials(),
                                         read.maxAccessPoints(), read.maxFavorites(), read.pendingOAuthInfo());
  auto* sheet = new WifiSetupWindowController(mClient, current, mWiFiOAuth, mActiveItem, mPendingItem, window());
  sheet->setClock(mClock);
  mSetupWindow = sheet;
  return sheet;
}

void WiFiPodViewController::showWifiSetupWindow() {
  if (mSetupWindow) return;
  WifiSetupWindowController* sheet = makeSetupWindow();
  QPointer<WiFiPodViewController> self(this);
  const bool opened = sheet->beginSheetForWindow(window(), [self, sheet](int code) {
    sheet->deleteLater();
    if (self) self->sheetEnded(code, false, nullptr);
  });
  if (!opened) sheet->deleteLater();
}

void WiFiPodViewController::editPressed(int index) {
  whenCanCommunicate([=, this] {
    const AccessPointModelPtr row = rowAt(index);
    if (!row || row->isLinkEntryModel()) return;
    DLOG_INFO("WiFiPodViewController - edit pressed: {}", row->ssid());
    if (mSetupWindow) return;
    WifiSetupWindowController* sheet = makeSetupWindow();
    QPointer<WiFiPodViewController> self(this);
    sheet->beginEditSheetForWindow(window(), row->accessPoint(), [self, sheet, row](int code) {
      sheet->deleteLater();
      if (self) self->sheetEnded(code, true, row);
    });
  });
}

void WiFiPodViewController::sheetEnded(int code, bool editing, const AccessPointModelPtr& editedRow) {
  WifiSetupWindowController* sheet = mSetupWindow;
  mSetupWindow.clear();
  if (!sheet) return;
  if (code != WifiSetupWindowController::kReturnKeep) {
    if (sheet->saveFailed()) handleErrorForOperationType(kOperationTypeWifiWrite);
    return;
  }
  if (const AccessPointModelPtr pending = sheet->pendingAccessPoint()) {
    showLoadingView();
    mPendingNewAccessPoint = pending;
    QList<AccessPointModelPtr> saved = savedAccessPoints();
    mAccessPoints = saved;
    if (editing) saved.removeAll(editedRow);
    saved << pending;
    // Credentials go with an added network only.
    writeList(saved, !editing);
    return;
  }
  if (const AccessPointModelPtr written = sheet->savedAccessPoint()) {
    mPendingNewAccessPoint = written;
    if (sheet->verificationResponse()) {
      mAccessPoints = QList<AccessPointModelPtr>{};
      mSettingsResponse = sheet->verificationResponse();
    } else {
      mAccessPoints = savedAccessPoints();
    }
    updateSSOStatus();
  }
}

void WiFiPodViewController::deletePressed(int index) {
  whenCanCommunicate([=, this] {
    const AccessPointModelPtr row = rowAt(index);
    if (!row || !isSaved(row)) return;
    DLOG_INFO("WiFiPodViewController - delete pressed: {}", row->ssid());
    // A keyboard user goes on at the row's Undo once it is there.
    if (focusIsIn(cellForRow(index))) mFocusAfterWrite.emplace(row->ssid(), QStringLiteral("undoButton"));
    showLoadingView();
    row->setIsUndoPoint(true);
    mPendingDeleteAccessPoint = row;
    writeList(savedAccessPoints(), false);
  });
}

void WiFiPodViewController::undoPressed(int index) {
  whenCanCommunicate([=, this] {
    const AccessPointModelPtr row = rowAt(index);
    if (!row || !row->isUndoPoint()) return;
    DLOG_INFO("WiFiPodViewController - undo pressed: {}", row->ssid());
    if (focusIsIn(cellForRow(index))) mFocusAfterWrite.emplace(row->ssid(), QStringLiteral("deleteButton"));
    showLoadingView();
    mPendingNewAccessPoint = row;
    QList<AccessPointModelPtr> list = savedAccessPoints();
    list << row;
    writeList(list, false);
  });
}

void WiFiPodViewController::writeList(QList<AccessPointModelPtr> list, bool withCredentials) {
  const WriteWifiSettingsRequest request =
      wifi_operations::writeRequest(mDevice->unitID(), list, withCredentials ? mWiFiOAuth : std::nullopt, false);
  DLOG_INFO("WiFiPodViewController - writing the networks {}", wifi_operations::ssidList(list));
  mOpTimeStamp = mClock.now();
  mRunningOperationToken = mStarts.start([&] { return wifi_operations::startWrite(mClient, request); });
  if (!mRunningOperationToken) return writeFailed();
  if (const std::optional<DeviceOpProgress> end = mStarts.takeEnd(*mRunningOperationToken))
    updateStateChanged(*end, mDevice->unitID());
}

void WiFiPodViewController::writeCompleted(const DeviceOpProgress&) {
  DLOG_INFO("Write wifi settings operation complete");
  later([this] { setLoadingState(); });
  sendWifiStatusToKinexa();
}

void WiFiPodViewController::writeFailed() {
  resetAccessPointListing();
  mPendingNewAccessPoint.reset();
  handleErrorForOperationType(kOperationTypeWifiWrite);
}

void WiFiPodViewController::addSavedAccessPoint(const AccessPointModelPtr& row) {
  QList<AccessPointModelPtr>& list = *mAccessPoints;
  const auto same = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r->ssid() == row->ssid(); });
  if (same != list.end()) list.erase(same);
  list << row;
  row->setIsNewlySaved(true);
  const AccessPoint saved = row->accessPoint();
  later(
      [this, saved] {
        for (const AccessPointModelPtr& r : accessPoints())
          if (r->accessPoint().isEquivalent(saved)) {
            r->setIsNewlySaved(false);
            return;
          }
      },
      kSavedMarkerSeconds);
}

void WiFiPodViewController::resetAccessPointListing() {
  if (mPendingDeleteAccessPoint) mPendingDeleteAccessPoint->setIsUndoPoint(false);
  mPendingDeleteAccessPoint.reset();
}

// ---- Reaching the device and the fitness service

void WiFiPodViewController::whenCanCommunicate(std::function<void()> then) {
  if (mRunningOperationToken) return;
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mClient, this,
                                                    [this, then = std::move(then)](int answer) {
                                                      if (answer != ConnectDeviceWindowController::kCancelled) {
                                                        if (!mRunningOperationToken) then();
                                                        return;
                                                      }
                                                      if (mShowWifiScaleLoadingState && !mAntStickConnected) {
                                                        setWifiScaleLoadingState();
                                                        readWifiSettingsForDevice();
                                                      }
                                                    });
}

void WiFiPodViewController::signIn() { popupSSO(false); }

void WiFiPodViewController::popupSSO(bool createAccountPage) {
  doors::SignInArgs arguments{.state = createAccountPage ? 6 : 4, .showKinexaLegalTerms = true};
  // No list when the pod holds no networks: the sign-in then keeps what the device stores.
  QList<AccessPoint> networks;
  for (const AccessPointModelPtr& row : savedAccessPoints()) networks << row->accessPoint();
  if (!networks.isEmpty()) arguments.accessPoints = networks;
  QDialog* sheet = doors::open<doors::KinexaSignInWindow>(window(), arguments);
  if (!sheet) return;
  const quint32 unit = mDevice->unitID();
  // What the keychain held before: a cancelled sign-in puts it back.
  const std::optional<OAuthInfo> previous = mOAuthUtil.retrieveInfoForDevice(unit, nullptr);
  QPointer<WiFiPodViewController> self(this);
  OAuthUtil& oauthUtil = mOAuthUtil;
  safeBeginSheet(sheet, this, [self, unit, previous, &oauthUtil](QDialog* ended, int code) {
    ended->deleteLater();
    if (code == 0) {
      if (previous) oauthUtil.storeInfo(*previous, unit, nullptr);
      else oauthUtil.deleteInfoForDevice(unit, nullptr);
      return;
    }
    if (code != 1 || !self) return;
    const auto* signedIn = dynamic_cast<const KinexaSignInSheet*>(ended);
    if (!signedIn) return self->updateSSOStatus();
    const KinexaSignInResults& results = signedIn->results();
    if (results.dodozeAccount)
      if (IPCServiceProtocol* service = self->mClient.service())
        service->setDeviceRegistrationEmail(results.dodozeAccount->email(), unit);
    self->mWiFiOAuth = results.oauthInfoWifi;
    if (results.wifiResponse) {
      self->mInitialWiFiResponse = results.wifiResponse;
      self->setLoadingState();
    } else {
      self->updateSSOStatus();
    }
  });
}

void WiFiPodViewController::sendWifiStatusToKinexa() {
  if (mHasSentWifiStatus || mSendingWifiStatus || !hasAccessPoints()) return;
  const quint32 unit = mDevice->unitID();
  const std::optional<OAuthInfo> oauth = mOAuthUtil.retrieveInfoForDevice(unit, nullptr);
  if (!oauth) {
    DLOG_ERROR("WiFiPodViewController: oauth is nil, aborting kinexa wifi status call");
    return;
  }
  mSendingWifiStatus = true;
  QPointer<WiFiPodViewController> self(this);
  ServerRequest::create(std::make_shared<SetDeviceWifiStatusDelegate>(unit, true, *oauth))
      ->performAsyncRequestWithBlock([self, unit](const auto&, const std::optional<Error>& error) {
        if (!self) return;
        self->mSendingWifiStatus = false;
        if (error) {
          DLOG_ERROR("WiFiPodViewController: Error setting Kinexa wifi status for device {}: {}", unit,
                     error->localizedDescription());
          return;
        }
        DLOG_INFO("WiFiPodViewController: Set Kinexa wifi status for device {}", unit);
        self->mHasSentWifiStatus = true;
      });
}

void WiFiPodViewController::handleErrorForOperationType(quint64 operationType) {
  if (mShowWifiScaleLoadingState) {
    if (operationType == kOperationTypeWifiWrite) {
      later([this] {
        setWifiScaleLoadingState();
        readWifiSettingsForDevice();
      });
      return;
    }
    later([this] {
      setWifiScaleLoadingState();
      bool otherAntDevice = false;
      if (IPCServiceProtocol* service = mClient.service())
        for (const ClientDevice& other : service->getDevices())
          if (other.unitID() != mDevice->unitID() && (other.mountType() == 3 || other.mountType() == 2))
            otherAntDevice = true;
      const double delay = otherAntDevice ? kScaleRetryDelayWithAntDevices : kScaleRetryDelay;
      DLOG_DEBUG("WiFiPodViewController - Ant beacon signal search failed. Retrying after {} sec.", int(delay));
      later([this] { readWifiSettingsForDevice(); }, delay);
    });
    return;
  }
  // A read saved nothing: it says what failed, not that changes were lost.
  const char* key = operationType == kOperationTypeWifiRead ? "WifiReadFailed"
                    : supportsMusicManagement()             ? "ErrorSavingChangesFreeUpSpace"
                                                            : "ErrorSavingChanges";
  mNotification = PageNotification::notificationForDevice(mDevice->unitID(), text(key), 3, kBannerDisplayError);
  if (mNotificationCenter) mNotificationCenter->postNotification(mNotification);
  mSettingsResponse = defaultResponse();
  later([this] { updateSSOStatus(); });
}
