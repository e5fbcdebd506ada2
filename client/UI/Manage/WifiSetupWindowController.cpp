#include "client/UI/Manage/WifiSetupWindowController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/wifi/WifiUtilities.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The sheet's views, one at a time: as large as the view shown, so the sheet fits what it holds.
class ViewStack final : public QStackedWidget {
 public:
  using QStackedWidget::QStackedWidget;
  QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint(); }
  QSize minimumSizeHint() const override {
    return currentWidget() ? currentWidget()->minimumSizeHint() : QStackedWidget::minimumSizeHint();
  }
};

// A padlock of our own drawing, for the secured networks of the list.
QIcon lockIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour(90, 90, 90);
  painter.setPen(QPen(colour, 1.6));
  painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
  painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
  painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
  return QIcon(picture);
}

// An open network's place for the lock: empty, so that every name of the list starts at the same
// place.
QIcon noLockIcon() {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  return QIcon(picture);
}

QLabel* plainLabel(QWidget* parent, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (bold) {
    setBoldFont(label);
  }
  return label;
}

// The security types the sheet offers, with the values the device keeps for them.
struct SecurityChoice {
  const char* title;
  qint32 type;
};
constexpr SecurityChoice kSecurityChoices[] = {
    {"Open", kWifiSecurityOpen}, {"WPA", kWifiSecurityWPA}, {"WPA2", kWifiSecurityWPA2}};

QString securityName(qint32 type) {
  for (const SecurityChoice& choice : kSecurityChoices)
    if (choice.type == type) return QString::fromLatin1(choice.title);
  return QStringLiteral("WEP");
}

// How a scanned network's signal reads in its row: strong, good or weak (dBm), nothing unknown.
QString signalText(const std::optional<qint64>& dBm) {
  if (!dBm) return {};
  if (*dBm >= -55) return text("WifiSignalStrong");
  if (*dBm >= -70) return text("WifiSignalGood");
  return text("WifiSignalWeak");
}

bool byName(const AccessPointModelPtr& a, const AccessPointModelPtr& b) {
  return a->ssid().compare(b->ssid(), Qt::CaseInsensitive) < 0;
}

AccessPointModelPtr copyOf(const AccessPointModel& row) {
  auto copy = std::make_shared<AccessPointModel>(row.accessPoint(), row.isStored());
  return copy;
}

std::shared_ptr<IPCClientListener> listenerFor(WifiSetupWindowController* sheet) {
  auto listener = std::make_shared<FunctionListener>(sheet);
  listener->onUpdateStateChangedForDevice = [sheet](const DeviceOpProgress& progress, quint32 unitID) {
    sheet->updateStateChanged(progress, unitID);
  };
  listener->onDeviceDisconnected = [sheet](const ClientDevice& device) { sheet->deviceDisconnected(device.unitID()); };
  listener->onNewDeviceDisconnected = [sheet](const ClientDeviceInfo& device) {
    sheet->deviceDisconnected(device.unitID());
  };
  listener->onAntStickConnectionChanged = [sheet](bool connected) { sheet->antStickConnectionChanged(connected); };
  listener->onServiceConnectionLost = [sheet] { sheet->serviceConnectionLost(); };
  return listener;
}

}  // namespace

WifiSetupWindowController::WifiSetupWindowController(const ReadWifiSettingsResponse& response,
                                                     const std::optional<OAuthInfoWifi>& wifiOAuth, QWidget* parent)
    : WifiSetupWindowController(ServiceClient::shared(), response, wifiOAuth, ActiveItem::sharedInstance(),
                                PendingItem::sharedInstance(), parent) {}

WifiSetupWindowController::WifiSetupWindowController(ServiceClient& client, const ReadWifiSettingsResponse& response,
                                                     const std::optional<OAuthInfoWifi>& wifiOAuth,
                                                     ActiveItem& activeItem, PendingItem& pendingItem, QWidget* parent)
    : QDialog(parent), mClient(client), mSettingsResponse(response), mWifiOAuth(wifiOAuth), mListening(client) {
  setObjectName(QStringLiteral("WifiSetupWindowController"));
  mDevice = activeItem.device() ? activeItem.device() : pendingItem.device();
  IPCServiceProtocol* service = mClient.service();
  mAntStickConnected = service && service->antHostStatus() == 2;
  // Passwords stay masked until the user asks to see them.
  mPasswordVisible = false;
  mListening.listenWith(listenerFor(this));
  buildViews();
  loadAccessPoints();
}

WifiSetupWindowController::~WifiSetupWindowController() = default;

// ---- Views

void WifiSetupWindowController::buildViews() {
  setWindowTitle(text("WifiTitle"));
  setMinimumWidth(480);
  auto* layout = new QVBoxLayout(this);
  mStack = new ViewStack(this);
  mStack->setObjectName(QStringLiteral("containerView"));
  layout->addWidget(mStack);
  mListView = buildListView();
  mPasswordView = buildPasswordView();
  mManualView = buildManualView();
  mStack->addWidget(mListView);
  mStack->addWidget(mPasswordView);
  mStack->addWidget(mManualView);
  mPasswordError->hide();
  mManualSsidError->hide();
  mManualPasswordError->hide();
  setPasswordVisible(mPasswordVisible);
  showView(View::List);
}

QWidget* WifiSetupWindowController::buildListView() {
  auto* view = new QWidget(mStack);
  view->setObjectName(QStringLiteral("listView"));
  auto* layout = new QVBoxLayout(view);
  mTitleText = plainLabel(view, true);
  mTitleText->setObjectName(QStringLiteral("titleText"));
  mDescriptionText = plainLabel(view);
  mDescriptionText->setObjectName(QStringLiteral("descriptionText"));
  mCollectionView = new QListWidget(view);
  mCollectionView->setObjectName(QStringLiteral("collectionView"));
  mTitleText->setBuddy(mCollectionView);
  // A list takes no name from its label: it is named as what it offers.
  mCollectionView->setAccessibleName(text("WifiTitle"));
  mCollectionView->setMinimumHeight(180);
  mCancelButton = new QPushButton(text("Cancel"), view);
  mAddManuallyButton = new QPushButton(QStringLiteral("+ %1").arg(text("WifiAddManually")), view);
  layout->addWidget(mTitleText);
  layout->addWidget(mDescriptionText);
  layout->addWidget(mCollectionView, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mAddManuallyButton);
  buttons->addStretch();
  buttons->addWidget(mCancelButton);
  layout->addLayout(buttons);
  connect(mCancelButton, &QPushButton::clicked, this, &WifiSetupWindowController::cancel);
  connect(mAddManuallyButton, &QPushButton::clicked, this, &WifiSetupWindowController::addOrCreatePressed);
  connect(mCollectionView, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const int row = mCollectionView->row(item);
    if (row >= 0 && row < mAccessPoints.size()) add(mAccessPoints.at(row));
  });
  connect(mCollectionView, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = mCollectionView->row(item);
    if (row >= 0 && row < mAccessPoints.size()) add(mAccessPoints.at(row));
  });
  return view;
}

QWidget* WifiSetupWindowController::buildPasswordView() {
  auto* view = new QWidget(mStack);
  view->setObjectName(QStringLiteral("passwordView"));
  auto* layout = new QVBoxLayout(view);
  mPasswordTitle = plainLabel(view, true);
  mPasswordTitle->setText(text("WifiPasswordTitle"));
  mPasswordBody = plainLabel(view);
  mPasswordBody->setObjectName(QStringLiteral("passwordBody"));
  auto* passwordLabel = plainLabel(view);
  passwordLabel->setText(text("Password"));
  mPasswordInput = new QLineEdit(view);
  mPasswordInput->setObjectName(QStringLiteral("passwordInput"));
  passwordLabel->setBuddy(mPasswordInput);
  mPasswordError = new ErrorButton(view);
  mShowPasswordCheck = new QCheckBox(text("WifiShowPassword"), view);
  mPasswordNote = new QLabel(view);
  mPasswordNote->setWordWrap(true);
  mPasswordNote->setObjectName(QStringLiteral("passwordNote"));
  // The note only where the device cannot try the network itself.
  if (!mDevice || !mDevice->wifiVerificationSupported()) {
    mPasswordNote->setTextFormat(Qt::RichText);
    mPasswordNote->setText(
        QStringLiteral("<b>%1</b> %2").arg(text("Note").toHtmlEscaped(), text("WifiPasswordNote").toHtmlEscaped()));
  }
  mPasswordStatus = plainLabel(view);
  mPasswordStatus->setObjectName(QStringLiteral("passwordStatus"));
  mPasswordSaveButton = new QPushButton(text("Save"), view);
  mPasswordCancelButton = new QPushButton(text("Cancel"), view);
  // Return in the password field saves it.
  default_button::set(view, mPasswordSaveButton);
  layout->addWidget(mPasswordTitle);
  layout->addWidget(mPasswordBody);
  auto* row = new QHBoxLayout;
  row->addWidget(passwordLabel);
  row->addWidget(mPasswordInput, 1);
  row->addWidget(mPasswordError);
  layout->addLayout(row);
  layout->addWidget(mShowPasswordCheck);
  layout->addWidget(mPasswordNote);
  layout->addWidget(mPasswordStatus);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(mPasswordCancelButton);
  buttons->addWidget(mPasswordSaveButton);
  layout->addLayout(buttons);
  connect(mPasswordSaveButton, &QPushButton::clicked, this, &WifiSetupWindowController::passwordDone);
  connect(mPasswordCancelButton, &QPushButton::clicked, this, &WifiSetupWindowController::passwordCancel);
  connect(mShowPasswordCheck, &QCheckBox::toggled, this, &WifiSetupWindowController::setPasswordVisible);
  connect(mPasswordInput, &QLineEdit::textEdited, this, [this](const QString& value) {
    if (mEditAccessPoint) mEditAccessPoint->setPassword(value);
  });
  return view;
}

QWidget* WifiSetupWindowController::buildManualView() {
  auto* view = new QWidget(mStack);
  view->setObjectName(QStringLiteral("manualAddView"));
  auto* layout = new QVBoxLayout(view);
  mManualTitle = plainLabel(view, true);
  mManualTitle->setText(text("WifiAddManualTitle"));
  auto* networkLabel = plainLabel(view);
  networkLabel->setText(text("WifiNetworkName"));
  mNetworkNameInput = new QLineEdit(view);
  mNetworkNameInput->setObjectName(QStringLiteral("networkNameInput"));
  networkLabel->setBuddy(mNetworkNameInput);
  mManualSsidError = new ErrorButton(view);
  auto* securityLabel = plainLabel(view);
  securityLabel->setText(text("WifiSecurity"));
  mSecurityTypesPopUp = new QComboBox(view);
  mSecurityTypesPopUp->setObjectName(QStringLiteral("securityTypesPopUp"));
  securityLabel->setBuddy(mSecurityTypesPopUp);
  for (const SecurityChoice& choice : kSecurityChoices)
    mSecurityTypesPopUp->addItem(QString::fromLatin1(choice.title), choice.type);
  mPasswordBox = new QWidget(view);
  mPasswordBox->setObjectName(QStringLiteral("passwordBox"));
  auto* box = new QVBoxLayout(mPasswordBox);
  box->setContentsMargins(0, 0, 0, 0);
  auto* manualPasswordLabel = plainLabel(mPasswordBox);
  manualPasswordLabel->setText(text("Password"));
  mManualPasswordInput = new QLineEdit(mPasswordBox);
  mManualPasswordInput->setObjectName(QStringLiteral("manualPasswordInput"));
  manualPasswordLabel->setBuddy(mManualPasswordInput);
  mManualPasswordError = new ErrorButton(mPasswordBox);
  mManualShowPasswordCheck = new QCheckBox(text("WifiShowPassword"), mPasswordBox);
  auto* passwordRow = new QHBoxLayout;
  passwordRow->addWidget(manualPasswordLabel);
  passwordRow->addWidget(mManualPasswordInput, 1);
  passwordRow->addWidget(mManualPasswordError);
  box->addLayout(passwordRow);
  box->addWidget(mManualShowPasswordCheck);
  mManualStatus = plainLabel(view);
  mManualStatus->setObjectName(QStringLiteral("manualStatus"));
  mManualSaveButton = new QPushButton(text("Save"), view);
  mManualSaveButton->setDefault(true);
  mManualCancelButton = new QPushButton(text("Cancel"), view);
  layout->addWidget(mManualTitle);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(networkLabel);
  nameRow->addWidget(mNetworkNameInput, 1);
  nameRow->addWidget(mManualSsidError);
  layout->addLayout(nameRow);
  auto* securityRow = new QHBoxLayout;
  securityRow->addWidget(securityLabel);
  securityRow->addWidget(mSecurityTypesPopUp, 1);
  layout->addLayout(securityRow);
  layout->addWidget(mPasswordBox);
  layout->addWidget(mManualStatus);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(mManualCancelButton);
  buttons->addWidget(mManualSaveButton);
  layout->addLayout(buttons);
  connect(mManualSaveButton, &QPushButton::clicked, this, &WifiSetupWindowController::manualAddDone);
  connect(mManualCancelButton, &QPushButton::clicked, this, &WifiSetupWindowController::manualAddCancel);
  connect(mManualShowPasswordCheck, &QCheckBox::toggled, this, &WifiSetupWindowController::setPasswordVisible);
  connect(mNetworkNameInput, &QLineEdit::textEdited, this, [this](const QString& value) {
    if (mEditAccessPoint) mEditAccessPoint->setSsid(value);
  });
  connect(mManualPasswordInput, &QLineEdit::textEdited, this, [this](const QString& value) {
    if (mEditAccessPoint) mEditAccessPoint->setPassword(value);
  });
  connect(mSecurityTypesPopUp, &QComboBox::activated, this, [this](int index) {
    if (!mEditAccessPoint || index < 0) return;
    mEditAccessPoint->setSecurityType(mSecurityTypesPopUp->itemData(index).toInt());
    securityTypeChanged();
  });
  return view;
}

void WifiSetupWindowController::showView(View view) {
  mShownView = view;
  mStack->setCurrentWidget(view == View::List ? mListView : view == View::Password ? mPasswordView : mManualView);
  // The window says what it asks for: choosing a network, its password, a new one or a change.
  setWindowTitle(view == View::List       ? text("WifiTitle")
                 : view == View::Password ? text("WifiPasswordTitle")
                 : mEditing               ? editTitle()
                                          : text("WifiAddManualTitle"));
  if (view != View::List) bindEditFields();
  setSavingStatus(mShowPasswordSavingStatus, mVerificationText);
}

void WifiSetupWindowController::fitView() {
  mStack->updateGeometry();
  layout()->invalidate();
  // Its wrapped texts (the note, the saving status) as high as they need at the sheet's width.
  QWidget* view = mStack->currentWidget();
  const QMargins margins = layout()->contentsMargins();
  const int inner = width() - margins.left() - margins.right();
  int height = view->sizeHint().height();
  if (view->hasHeightForWidth()) height = std::max(height, view->heightForWidth(inner));
  resize(width(), std::max(minimumHeight(), height + margins.top() + margins.bottom()));
}

// The entry fields show the edited network.
void WifiSetupWindowController::bindEditFields() {
  const QString ssid = mEditAccessPoint ? mEditAccessPoint->ssid() : QString();
  const QString password = mEditAccessPoint ? mEditAccessPoint->password() : QString();
  mNetworkNameInput->setText(ssid);
  mPasswordInput->setText(password);
  mManualPasswordInput->setText(password);
  const qint32 type = mEditAccessPoint ? mEditAccessPoint->securityType() : kWifiSecurityOpen;
  int index = mSecurityTypesPopUp->findData(type);
  if (index < 0) {
    // A type the sheet does not offer (a stored WEP network) stays what it is.
    mSecurityTypesPopUp->addItem(QStringLiteral("WEP"), type);
    index = mSecurityTypesPopUp->count() - 1;
  }
  mSecurityTypesPopUp->setCurrentIndex(index);
}

void WifiSetupWindowController::setPasswordVisible(bool visible) {
  mPasswordVisible = visible;
  const QLineEdit::EchoMode mode = visible ? QLineEdit::Normal : QLineEdit::Password;
  mPasswordInput->setEchoMode(mode);
  mManualPasswordInput->setEchoMode(mode);
  for (QCheckBox* check : {mShowPasswordCheck, mManualShowPasswordCheck}) {
    const QSignalBlocker block(check);
    check->setChecked(visible);
  }
}

void WifiSetupWindowController::setSavingStatus(bool shown, const QString& statusText) {
  mShowPasswordSavingStatus = shown;
  mVerificationText = statusText;
  for (QLabel* status : {mPasswordStatus, mManualStatus}) {
    status->setText(statusText);
    status->setVisible(shown);
  }
  fitView();
}

// ---- The list

void WifiSetupWindowController::loadAccessPoints() {
  mStoredAccessPoints.clear();
  QList<AccessPointModelPtr> rows;
  // The stored networks are on the device's page already: the chooser offers the others.
  for (const AccessPoint& stored : mSettingsResponse.storedAccessPoints())
    mStoredAccessPoints << std::make_shared<AccessPointModel>(stored, true);
  for (const AccessPoint& scanned : mSettingsResponse.scannedAccessPoints()) {
    const bool known =
        std::any_of(mStoredAccessPoints.begin(), mStoredAccessPoints.end(),
                    [&](const AccessPointModelPtr& s) { return s->accessPoint().isEquivalent(scanned); });
    if (!known) rows << std::make_shared<AccessPointModel>(scanned, false);
  }
  std::stable_sort(rows.begin(), rows.end(), byName);
  mAccessPoints = rows;
  mCollectionView->clear();
  for (const AccessPointModelPtr& row : mAccessPoints) {
    // A secured network carries the lock and its security type, an open one says so; both say
    // how strongly the device hears them where it tells.
    const bool secured = row->securityType() != kWifiSecurityOpen;
    QString about = securityName(row->securityType());
    if (const QString heard = signalText(row->accessPoint().signalStrength()); !heard.isEmpty())
      about += QStringLiteral(", ") + heard;
    auto* item = new QListWidgetItem(secured ? lockIcon() : noLockIcon(),
                                     QStringLiteral("%1  (%2)").arg(row->ssid(), about), mCollectionView);
    item->setToolTip(row->addToolTip());
  }
  mCollectionView->scrollToTop();
  if (!mAccessPoints.isEmpty()) {
    mTitleText->setText(text("WifiTitle"));
    mDescriptionText->setText(text("WifiBody"));
    mCollectionView->setFrameShape(QFrame::StyledPanel);
    mCollectionView->setMinimumHeight(180);
    mCollectionView->setMaximumHeight(QWIDGETSIZE_MAX);
    mCollectionView->show();
  } else {
    mTitleText->setText(text("WifiNoNetworksFound"));
    mDescriptionText->setText(text("WifiNoNetworksBody"));
    mCollectionView->setFrameShape(QFrame::NoFrame);
    mCollectionView->setMinimumHeight(0);
    mCollectionView->setMaximumHeight(0);
  }
}

bool WifiSetupWindowController::checkAccessPointCount() {
  const quint64 limit = mSettingsResponse.maxAccessPoints();
  if (quint64(mStoredAccessPoints.size()) < limit) return true;
  AlertSpec alert{QStringLiteral("Error"), QStringLiteral("WifiStorageLimitBody"), {QStringLiteral("OkButton")}};
  alert.informativeText = fillPlaceholders(text("WifiStorageLimitBody"), {QString::number(limit)});
  DialogRunner::shared().ask(alert, parentWidget());
  return false;
}

int WifiSetupWindowController::numberOfFavorites() const {
  return int(std::count_if(mAccessPoints.begin(), mAccessPoints.end(),
                           [](const AccessPointModelPtr& row) { return row->favorite(); }));
}

// ---- Opening and closing

bool WifiSetupWindowController::beginSheetForWindow(QWidget* window, std::function<void(int)> didEnd) {
  mManualTitle->setText(text("WifiAddManualTitle"));
  if (!checkAccessPointCount()) return false;
  showView(View::List);
  loadAccessPoints();
  beginSheet(window, std::move(didEnd));
  return true;
}

void WifiSetupWindowController::beginEditSheetForWindow(QWidget* window, const AccessPoint& accessPoint,
                                                        std::function<void(int)> didEnd) {
  mEditing = true;
  setPasswordVisible(false);
  mNetworkNameInput->setReadOnly(true);
  mEditAccessPoint = std::make_shared<AccessPointModel>(accessPoint, false);
  mOriginalEditPoint = std::make_shared<AccessPointModel>(accessPoint, false);
  showView(View::Manual);
  securityTypeChanged();
  beginSheet(window, std::move(didEnd));
}

void WifiSetupWindowController::beginSheet(QWidget* window, std::function<void(int)> didEnd) {
  mDidEnd = std::move(didEnd);
  mListening.start();
  QPointer<WifiSetupWindowController> self(this);
  DialogRunner::shared().beginSheet(this, window, [self](int code) {
    if (!self) return;
    if (self->mDidEnd) {
      auto ended = std::move(self->mDidEnd);
      self->mDidEnd = nullptr;
      ended(code);
    }
  });
}

void WifiSetupWindowController::closeSheet(int returnCode) {
  mSheetClosed = true;
  mListening.stop();
  mEditing = false;
  endDialog(this, returnCode);
}

void WifiSetupWindowController::cancel() { closeSheet(mSavedAccessPoint ? kReturnKeep : kReturnCancel); }

// Closing the window (Escape, the title bar) is the sheet's Cancel.
void WifiSetupWindowController::reject() {
  if (!mSheetClosed && mSavedAccessPoint) return closeSheet(kReturnKeep);
  QDialog::reject();
}

// ---- Entering a network

void WifiSetupWindowController::add(const AccessPointModelPtr& row) {
  if (!row) return;
  // A copy: what the user types and cancels never reaches the list's row.
  mEditAccessPoint = copyOf(*row);
  if (mEditAccessPoint->isSecured()) {
    setSavingStatus(false);
    mSaveSettingsToken.reset();
    mPasswordBody->setText(text("WifiPasswordBody1") + mEditAccessPoint->ssid() + text("WifiPasswordBody2"));
    showView(View::Password);
    mPasswordInput->setFocus();
    return;
  }
  mPendingAccessPoint = mEditAccessPoint;
  closeSheet(kReturnKeep);
}

void WifiSetupWindowController::addOrCreatePressed() {
  mEditAccessPoint = std::make_shared<AccessPointModel>();
  showView(View::Manual);
  securityTypeChanged();
  mNetworkNameInput->setFocus();
}

void WifiSetupWindowController::securityTypeChanged() {
  mPasswordBox->setVisible(mEditAccessPoint && mEditAccessPoint->isSecured());
  fitView();
  if (!mEditing) return;
  mManualTitle->setText(editTitle());
  if (mShownView == View::Manual) setWindowTitle(editTitle());
}

// A secured network's change is its password; an open network has none to change.
QString WifiSetupWindowController::editTitle() const {
  return text(mEditAccessPoint && mEditAccessPoint->isSecured() ? "UpdatePassword" : "WifiEditNetworkTitle");
}

void WifiSetupWindowController::whenConnectedForSaving(std::function<void()> then) {
  if (!mDevice || !mEditAccessPoint) return;
  ConnectDeviceWindowController::showModalForDevice(
      mDevice->unitID(), mClient, this, [this, then = std::move(then)](int answer) {
        if (answer != ConnectDeviceWindowController::kCancelled && mEditAccessPoint && !mSheetClosed) then();
      });
}

bool WifiSetupWindowController::validatePassword(ErrorButton* error, bool openPopover) {
  QString message;
  if (WifiUtilities::isPasswordValid(mEditAccessPoint->password(), mEditAccessPoint->securityType(), &message)) {
    error->hide();
    return true;
  }
  error->setErrorText(message);
  error->show();
  if (openPopover) error->showPopover();
  return false;
}

void WifiSetupWindowController::passwordDone() {
  if (mSavedAccessPoint) return closeSheet(kReturnKeep);
  whenConnectedForSaving([this] {
    if (validatePassword(mPasswordError, true)) saveAndVerifyNetwork();
  });
}

void WifiSetupWindowController::manualAddDone() {
  if (mSavedAccessPoint) return closeSheet(kReturnKeep);
  whenConnectedForSaving([this] { checkAndSaveManualNetwork(); });
}

void WifiSetupWindowController::checkAndSaveManualNetwork() {
  QString message;
  if (WifiUtilities::isSsidValid(mEditAccessPoint->ssid(), &message)) {
    mManualSsidError->hide();
  } else {
    mManualSsidError->setErrorText(message);
    mManualSsidError->show();
    mManualSsidError->showPopover();
  }
  // One popover at a time: the name's first.
  const bool passwordValid = validatePassword(mManualPasswordError, mManualSsidError->isHidden());
  if (passwordValid && mManualSsidError->isHidden()) saveAndVerifyNetwork();
}

void WifiSetupWindowController::passwordCancel() {
  if (mSavedAccessPoint) return closeSheet(kReturnKeep);
  mPasswordError->hide();
  if (mFailedVerificationPoint) return revertFailedVerification();
  mEditAccessPoint.reset();
  showView(View::List);
}

void WifiSetupWindowController::manualAddCancel() {
  if (mSavedAccessPoint) return closeSheet(kReturnKeep);
  mManualSsidError->hide();
  mManualPasswordError->hide();
  if (mFailedVerificationPoint) return revertFailedVerification();
  if (mEditing) return closeSheet(kReturnCancel);
  mEditAccessPoint.reset();
  showView(View::List);
}

// ---- Saving and verifying

void WifiSetupWindowController::saveAndVerifyNetwork() {
  if (!mDevice || !mEditAccessPoint) return;
  if (mFailedVerificationPoint) {
    mStoredAccessPoints.removeAll(mFailedVerificationPoint);
    mFailedVerificationPoint.reset();
  }
  const QString ssid = mEditAccessPoint->ssid();
  mStoredAccessPoints.erase(std::remove_if(mStoredAccessPoints.begin(), mStoredAccessPoints.end(),
                                           [&](const AccessPointModelPtr& row) { return row->ssid() == ssid; }),
                            mStoredAccessPoints.end());
  mStoredAccessPoints << mEditAccessPoint;
  const auto& scanned = mSettingsResponse.scannedAccessPoints();
  const bool seen = std::any_of(scanned.begin(), scanned.end(), [&](const AccessPoint& p) { return p.ssid() == ssid; });
  mShouldValidate = mEditAccessPoint->isSecured() && mDevice->wifiVerificationSupported() && seen;
  const WriteWifiSettingsRequest request =
      wifi_operations::writeRequest(mDevice->unitID(), mStoredAccessPoints, mWifiOAuth, mShouldValidate);
  DLOG_INFO("WifiSetupWindowController - writing the networks {} (verify: {})",
            wifi_operations::ssidList(mStoredAccessPoints), mShouldValidate);
  mOpTimeStamp = mClock.now();
  setSavingStatus(true, text("Connecting"));
  startWrite(request);
}

void WifiSetupWindowController::revertFailedVerification() {
  if (!mDevice) return;
  DLOG_INFO("Canceling after verification. Revert-writing the networks back to device's previous state.");
  setSavingStatus(true, text("Connecting"));
  mShouldValidate = false;
  mStoredAccessPoints.removeAll(mFailedVerificationPoint);
  if (mEditing && mOriginalEditPoint) mStoredAccessPoints << mOriginalEditPoint;
  const WriteWifiSettingsRequest request =
      wifi_operations::writeRequest(mDevice->unitID(), mStoredAccessPoints, mWifiOAuth, false);
  mOpTimeStamp = mClock.now();
  startWrite(request);
}

void WifiSetupWindowController::startWrite(const WriteWifiSettingsRequest& request) {
  mSaveWritten = false;
  mFinalizingHeardWhileStarting.reset();
  mSaveSettingsToken = mStarts.start([&] { return wifi_operations::startWrite(mClient, request); });
  if (!mSaveSettingsToken) return writeRefused();
  mSaveWritten = mFinalizingHeardWhileStarting == mSaveSettingsToken;
  mFinalizingHeardWhileStarting.reset();
  if (const std::optional<DeviceOpProgress> end = mStarts.takeEnd(*mSaveSettingsToken))
    updateStateChanged(*end, mDevice->unitID());
}

// A write the service did not start has failed: the outcome comes at once.
void WifiSetupWindowController::writeRefused() {
  MutableDeviceOpProgress failed(OperationToken(QString(), kOperationTypeWifiWrite));
  failed.setPhase(kPhaseFailed);
  updateUIProgress(failed);
}

void WifiSetupWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  if (!progress.isComplete()) {
    // Finalizing: the networks are written; what is left is the check of the device's answer.
    // Heard while the start call still waits, it is matched once the token is known.
    if (progress.phase() != kPhaseFinalizing) return;
    if (mSaveSettingsToken && progress.token() == *mSaveSettingsToken) mSaveWritten = true;
    else if (mStarts.starting()) mFinalizingHeardWhileStarting = progress.token();
    return;
  }
  if (mStarts.keep(progress)) return;
  if (!mSaveSettingsToken || progress.token() != *mSaveSettingsToken) return;
  const double remaining = 0.5 - (mClock.now() - mOpTimeStamp);
  if (remaining > 0) {
    QPointer<WifiSetupWindowController> self(this);
    mClock.after(this, remaining, [self, progress] {
      if (self) self->updateUIProgress(progress);
    });
    return;
  }
  updateUIProgress(progress);
}

QString WifiSetupWindowController::unreachableText() const {
  // The ANT stick's text only for a device reached over ANT without a ready stick.
  const bool overAnt = mDevice && ConnectDeviceWindowController::isAntMount(mDevice->mountType());
  return text(!overAnt || mAntStickConnected ? "DeviceMissingReset" : "AntStickTryAgain");
}

void WifiSetupWindowController::failVerification(const QString& why) {
  setSavingStatus(true, why);
  mSaveSettingsToken.reset();
  mFailedVerificationPoint = mEditAccessPoint;
}

// The networks are on the device and it gave no verdict on this one: the network is kept, as the
// status line says. Nothing is left to change; either button closes the sheet with it saved.
void WifiSetupWindowController::keepUnverified() {
  setSavingStatus(true, text("WifiVerificationNoAnswer"));
  mSaveSettingsToken.reset();
  mSavedAccessPoint = mEditAccessPoint;
  for (QLineEdit* input : {mPasswordInput, mManualPasswordInput, mNetworkNameInput}) input->setReadOnly(true);
  mSecurityTypesPopUp->setEnabled(false);
  for (QPushButton* button : {mPasswordCancelButton, mManualCancelButton}) button->hide();
  for (QPushButton* button : {mPasswordSaveButton, mManualSaveButton}) button->setText(text("OkButton"));
}

void WifiSetupWindowController::showIncorrectPassword() {
  setSavingStatus(false);
  const QString incorrect = text("IncorrectPassword");
  for (ErrorButton* error : {mPasswordError, mManualPasswordError}) {
    error->setErrorText(incorrect);
    error->show();
    error->showPopover();
  }
}

void WifiSetupWindowController::updateUIProgress(const DeviceOpProgress& progress) {
  if (mSheetClosed) return;
  if (mFailedVerificationPoint) {
    // The end of a revert, whatever its outcome.
    if (mEditing) return closeSheet(kReturnCancel);
    mEditAccessPoint.reset();
    mFailedVerificationPoint.reset();
    mSaveSettingsToken.reset();
    setSavingStatus(false);
    showView(View::List);
    return;
  }
  if (progress.phase() == kPhaseFailed || progress.phase() == kPhaseCanceled) {
    if (!mShouldValidate) {
      mSaveFailed = true;
      return closeSheet(kReturnCancel);
    }
    // Written, but the device's answer could not be read: the network is saved, whether the
    // device connected to it is not known; the device was reached.
    if (mSaveWritten) return keepUnverified();
    return failVerification(unreachableText());
  }
  if (progress.token().operationType() != kOperationTypeWifiWrite) return;
  DLOG_INFO("WifiSetupWindowController - Write wifi settings operation complete");
  if (!mShouldValidate) {
    mSavedAccessPoint = mEditAccessPoint;
    return closeSheet(kReturnKeep);
  }
  const auto* response = progress.info().responseAs<ReadWifiSettingsResponse>();
  if (!response) {
    DLOG_INFO("Wifi verification didn't produce a response.");
    // The network was written; only the device's answer on whether it connected is missing.
    return keepUnverified();
  }
  ReadWifiSettingsResponse report = *response;
  if (report.scannedAccessPoints().isEmpty()) report.updateScannedAccessPoints(mSettingsResponse.scannedAccessPoints());
  mVerificationResponse = report;
  const QString ssid = mEditAccessPoint->ssid();
  const QList<AccessPoint>& stored = report.storedAccessPoints();
  auto decided = std::find_if(stored.rbegin(), stored.rend(), [&](const AccessPoint& p) { return p.ssid() == ssid; });
  const qint32 status = decided == stored.rend() ? kWifiStatusUnknown : decided->status();
  if (status == kWifiStatusConnectionSuccess) {
    mSavedAccessPoint = mEditAccessPoint;
    return closeSheet(kReturnKeep);
  }
  if (status == kWifiStatusNotFound) {
    setSavingStatus(true, text("ConnectionTimeout"));
  } else if (status == kWifiStatusInvalidCredentials) {
    showIncorrectPassword();
  } else {
    // A status the device does not define, or none for this network: not verified, as when the
    // device was not reached; the user saves again or cancels, which writes the list back.
    DLOG_INFO("network response returned unknown validation status");
    setSavingStatus(true, text("DeviceMissingReset"));
  }
  mFailedVerificationPoint = mEditAccessPoint;
  mSaveSettingsToken.reset();
}

// ---- Device events

void WifiSetupWindowController::serviceConnectionLost() {
  // The write went with the service: whether the device has the network is not known. The sheet
  // says so and stays, with Save to write again and Cancel to write the list back, both through
  // the service that starts again.
  if (mSheetClosed || !mSaveSettingsToken) return;
  DLOG_WARN("WifiSetupWindowController - the service stopped while the networks were written");
  failVerification(text("WifiEndedWithTheService"));
}

void WifiSetupWindowController::deviceDisconnected(quint32 unitID) {
  if (mSheetClosed || !mDevice || unitID != mDevice->unitID()) return;
  alertDeviceDisconnected();
  cancel();
}

void WifiSetupWindowController::alertDeviceDisconnected() {
  DialogRunner::shared().ask(
      AlertSpec{
          QStringLiteral("ConnectDevice"), QStringLiteral("ConnectToManageNetworks"), {QStringLiteral("OkButton")}},
      parentWidget());
}
