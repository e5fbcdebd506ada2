#include "client/UI/AddDevice/DeviceDetectionViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/DDUnsupportedDeviceViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

double programSeconds() {
  const double scale = UIConstants::timeScale();
  return UIConstants::now() / (scale > 0 ? scale : 1.0);
}

QLabel* label(QWidget* parent, const char* name, bool wrap = true) {
  auto* field = new QLabel(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setWordWrap(wrap);
  return field;
}

}  // namespace

DeviceDetectionViewController::DeviceDetectionViewController(NavigationController& navController,
                                                             BannerBar& notificationVC, ServiceClient& ipcClient,
                                                             Options options, QWidget* parent)
    : QWidget(parent),
      mNavController(navController),
      mNotificationVC(notificationVC),
      mIpcClient(ipcClient),
      mOptions(options),
      mClock(programSeconds),
      mListening(mIpcClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("DeviceDetectionViewController"));
  mRefresh = new DelayedDispatch(this);
  mFoundViewDelay = new DelayedDispatch(this);
  mAntRetry = new QTimer(this);
  mAntRetry->setSingleShot(true);
  connect(mAntRetry, &QTimer::timeout, this, [this] { searchForAntDevices(); });

  DDViewProviderContext context;
  context.delegate = this;
  context.ipcClient = &mIpcClient;
  context.navController = &mNavController;
  context.notificationVC = &mNotificationVC;
  context.webInstallAgent = mOptions.webInstallAgent;
  mViewProviderContainer = std::make_unique<ViewProviderContainer>(view_provider_registry::makeProviders(
      context, DeviceSearchKind{mOptions.displayOnlyMarineDevices, mOptions.findAntDevices}));
  buildViews();
  setUpTexts();
}

DeviceDetectionViewController::~DeviceDetectionViewController() {
  // The providers go first: they hand nothing to a page that is being taken apart.
  mViewProviderContainer.reset();
}

// ---- Views

void DeviceDetectionViewController::buildViews() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPageOverButtons);
  mTitleText = label(this, "titleText");
  QFont big = mTitleText->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  mTitleText->setFont(big);
  mSubtitleField = label(this, "subtitleField");
  layout->addWidget(mTitleText);
  layout->addWidget(mSubtitleField);

  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  mAttachView = new QWidget(mContainerView);
  mAttachView->setObjectName(QStringLiteral("attachView"));
  auto* attach = new QVBoxLayout(mAttachView);
  mHintImage = label(mAttachView, "hintImage", false);
  mHintImage->setAlignment(Qt::AlignCenter);
  attach->addStretch(1);
  attach->addWidget(mHintImage);
  auto* waiting = new QHBoxLayout;
  waiting->addStretch(1);
  auto* spinner = busySpinner(mAttachView, "searchSpinner");
  spinner->setFixedWidth(120);
  waiting->addWidget(spinner);
  mSearchText = label(mAttachView, "searchText", false);
  waiting->addWidget(mSearchText);
  waiting->addStretch(1);
  attach->addLayout(waiting);
  attach->addStretch(1);

  mDeviceFoundView = new QWidget(mContainerView);
  mDeviceFoundView->setObjectName(QStringLiteral("deviceFoundView"));
  auto* found = new QVBoxLayout(mDeviceFoundView);
  mFoundTitle = label(mDeviceFoundView, "foundTitle");
  setBoldFont(mFoundTitle);
  found->addWidget(mFoundTitle);
  mDevicesNoScrollView = plainScrollArea(mDeviceFoundView, "devicesNoScrollView");
  // Tab goes to the rows' buttons, never to the area around them.
  mDevicesNoScrollView->setFocusPolicy(Qt::NoFocus);
  mDevicesTableView = new QWidget;
  mDevicesTableView->setObjectName(QStringLiteral("devicesTableView"));
  mDevicesTableView->setAutoFillBackground(true);
  QPalette background = mDevicesTableView->palette();
  background.setColor(QPalette::Window, Colors::sharedInstance().controlBackground);
  mDevicesTableView->setPalette(background);
  mTableLayout = new QVBoxLayout(mDevicesTableView);
  constexpr QMargins kDeviceTable{8, 4, 8, 4};
  mTableLayout->setContentsMargins(kDeviceTable);
  mTableLayout->setSpacing(0);
  mTableLayout->addStretch(1);
  mDevicesNoScrollView->setWidget(mDevicesTableView);
  mDevicesNoScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll bar's handle darker than its track, so it reads which part of the list shows.
  const Colors& colours = Colors::sharedInstance();
  mDevicesNoScrollView->verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: %1; width: 12px; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 32px;"
                     " margin: 2px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(colours.lightGrey.name(), colours.mediumGrey.name()));
  mDevicesNoScrollView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The list takes the room the window gives it; its scroll bar shows the rows that do not fit.
  found->addWidget(mDevicesNoScrollView, 1);
  auto* again = new QHBoxLayout;
  mNotTheRightDeviceText = label(mDeviceFoundView, "notTheRightDeviceText", false);
  mSearchAgainButton = new QPushButton(mDeviceFoundView);
  mSearchAgainButton->setObjectName(QStringLiteral("searchAgainButton"));
  connect(mSearchAgainButton, &QPushButton::clicked, this, [this] { searchAgainPressed(); });
  again->addWidget(mNotTheRightDeviceText);
  again->addWidget(mSearchAgainButton);
  again->addStretch(1);
  found->addLayout(again);
  mContainerView->addWidget(mAttachView);
  mContainerView->addWidget(mDeviceFoundView);
  layout->addWidget(mContainerView, 1);

  auto* bottom = new QHBoxLayout;
  mMarineHintTextField = label(this, "marineHintTextField", false);
  mSignInButton = LinkButton::linkButtonWithTitle(
      QString(), [this] { signInButtonPressed(); }, this);
  mSignInButton->setObjectName(QStringLiteral("signInButton"));
  mSignInButton->setIsExternal(false);
  mHelpButton = LinkButton::linkButtonWithTitle(
      QString(), [this] { helpButtonPressed(); }, this);
  mHelpButton->setObjectName(QStringLiteral("helpButton"));
  mHelpButton->setIsExternal(false);
  mCancelButton = new QPushButton(this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  connect(mCancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  bottom->addWidget(mMarineHintTextField);
  bottom->addWidget(mSignInButton);
  bottom->addSpacing(16);
  bottom->addWidget(mHelpButton);
  bottom->addStretch(1);
  bottom->addWidget(mCancelButton);
  layout->addLayout(bottom);
  // The marine sign-in needs the store-account sign-in sheet.
  const bool signIn = mOptions.showMarineSignIn && doors::isAvailable<doors::StoreSignInWindow>();
  mMarineHintTextField->setVisible(signIn);
  mSignInButton->setVisible(signIn);
}

void DeviceDetectionViewController::setUpTexts() {
  mSearchText->setText(localizedString(QStringLiteral("WaitingToPlugIn")));
  mSubtitleField->setText(localizedString(QStringLiteral("PlugInSdCardPrepared")));
  mMarineHintTextField->setText(localizedString(QStringLiteral("HaveMarineCharts")));
  mSignInButton->setText(localizedString(QStringLiteral("SignIn")));
  mCancelButton->setText(localizedString(QStringLiteral("Cancel")));
  mHelpButton->setText(localizedString(QStringLiteral("MenuItemHelp")));
  mFoundTitle->setText(localizedString(QStringLiteral("DevicesFound")));
  mNotTheRightDeviceText->setText(localizedString(QStringLiteral("NotTheRightDevice")));
  mSearchAgainButton->setText(localizedString(QStringLiteral("SearchAgain")));
  if (mOptions.displayOnlyMarineDevices) {
    mTitleText->setText(localizedString(QStringLiteral("PlugInSdCard")));
    mHintImage->setPixmap(add_device_images::image(QStringLiteral("Ostrel_Plug_Prompt_SD")));
  } else {
    mTitleText->setText(localizedString(QStringLiteral("PlugInDeviceOrAntStick")));
    mHintImage->setPixmap(add_device_images::image(QStringLiteral("Ostrel_Plug_Prompt_SD_Ant_plug")));
  }
  // The marine page's subtitle stands apart from its title; the general page's follows it closely.
  mSubtitleField->setContentsMargins(0, mOptions.displayOnlyMarineDevices ? 12 : 0, 0, 0);
}

bool DeviceDetectionViewController::showsDeviceFoundView() const {
  return mContainerView->currentWidget() == mDeviceFoundView;
}

int DeviceDetectionViewController::antRetryInterval() const {
  return mAntRetry->isActive() ? mAntRetry->interval() : -1;
}

// ---- Page life

void DeviceDetectionViewController::viewWillAppear(bool) { mListening.start(); }

void DeviceDetectionViewController::viewDidAppear(bool) {
  loadAttachView();
  // The page holds the focus until the first device's row comes (its Add Device takes it), rather
  // than leaving it on the marine sign-in below the search, where Qt moved it from the page that
  // went.
  const QWidget* focus = QApplication::focusWidget();
  if (!focus || !mDevicesTableView->isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
  focusFirstRowIfHeld();
}

void DeviceDetectionViewController::viewWillDisappear(bool) {
  mViewIsVisible = false;
  mRefresh->cancel();
  mListening.stop();
  setRemount(false);
}

void DeviceDetectionViewController::setRemount(bool remount) {
  if (IPCServiceProtocol* service = mIpcClient.service()) service->setRemountDodozeModeToMassStorage(remount);
}

// ---- The search

void DeviceDetectionViewController::loadAttachView() {
  mContainerView->setCurrentWidget(mAttachView);
  mSearching = true;
  mViewIsVisible = true;
  mSearchStartTime = now();
  searchForConnnectedDevices();
  if (!mOptions.displayOnlyMarineDevices) setRemount(true);
  if (mOptions.findAntDevices) searchForAntDevices();
  searchForQmvCards();
  detectUnsupportedDevices();
}

void DeviceDetectionViewController::searchForConnnectedDevices() {
  if (!mViewIsVisible || !mSearching) return;
  if (elapsed() > kSearchPeriod && mDetectedItems.isEmpty()) {
    DLOG_INFO("DeviceDetectionViewController: search timeout exceeded, displaying search help");
    QWidget* failure = nullptr;
    if (mOptions.displayOnlyMarineDevices)
      failure = new NoMarineDeviceFoundViewController(mNavController, mNotificationVC);
    else
      failure =
          new NoDevicesFoundViewController(mNavController, mIpcClient, mNotificationVC, true, mOptions.webInstallAgent);
    mNavController.pushViewController(failure, true);
    return;
  }
  if (!mDetectedItems.isEmpty()) loadDeviceFoundView();
  if (IPCServiceProtocol* service = mIpcClient.service()) service->refreshDevices(true);
  mRefresh->startWithDelay(kRefreshInterval, [this] { searchForConnnectedDevices(); });
  updateConstraintsAndDisplayDevice();
}

void DeviceDetectionViewController::searchForAntDevices() {
  if (elapsed() > kSearchPeriod) {
    DLOG_INFO("DeviceDetectionViewController: search timeout exceeded, skipping ANT search");
    return;
  }
  DLOG_INFO("DeviceDetectionViewController: starting ANT device search");
  // The service reads the devices to skip by their unit ids.
  QVariantList skip;
  for (const ClientDeviceInfo& device : mAntExclusions) skip << QVariant(device.unitID());
  if (IPCServiceProtocol* service = mIpcClient.service()) service->findNewAntDevice(skip);
}

void DeviceDetectionViewController::searchForQmvCards() { mViewProviderContainer->searchStarted(); }

void DeviceDetectionViewController::detectUnsupportedDevices() {
  IPCServiceProtocol* service = mIpcClient.service();
  if (!service) return;
  const std::optional<QSet<DetectedItemId>> blacklist = mViewProviderContainer->getItemBlacklist();
  bool added = false;
  for (const UnsupportedDevice& device : service->getAttachedUnsupportedDevices()) {
    const DetectedItemId id = itemIdOf(device);
    if (hasRowFor(id) || (blacklist && blacklist->contains(id))) continue;
    appendRow(new DDUnsupportedDeviceViewController(device));
    added = true;
  }
  if (added) updateConstraintsAndDisplayDevice();
}

void DeviceDetectionViewController::loadDeviceFoundView() {
  if (!mSearching || mDetectedItems.isEmpty()) return;
  mContainerView->setCurrentWidget(mDeviceFoundView);
  // The rows show now: the first takes the focus the page held for it.
  focusFirstRowIfHeld();
}

void DeviceDetectionViewController::updateConstraintsAndDisplayDevice() {
  int height = 0;
  for (int row = 0; row < numberOfRowsInTableView(); ++row) height += int(heightOfRow(row));
  mTableHeight = std::min(height, kMaximumTableHeight);
  // At least the first row always shows; a taller window shows more of them, up to all.
  const QMargins margins = mTableLayout->contentsMargins();
  const int firstRow = numberOfRowsInTableView() > 0 ? int(heightOfRow(0)) : 0;
  mDevicesNoScrollView->setMinimumHeight(std::min(firstRow, mTableHeight) + margins.top() + margins.bottom());
  reloadTable();
  if (mContainerView->currentWidget() == mAttachView) {
    mFoundViewDelay->cancel();
    const double wait = kMinimumAttachViewTime - elapsed();
    mFoundViewDelay->startWithDelay(wait, [this] { loadDeviceFoundView(); });
  }
}

// ---- The list

QWidget* DeviceDetectionViewController::viewForRow(int row) const {
  if (row < 0 || row >= mDetectedItems.size()) return nullptr;
  return mDetectedItems.at(row);
}

double DeviceDetectionViewController::heightOfRow(int row) const {
  const QWidget* view = viewForRow(row);
  if (!view) return 1.0;
  const int fitting = view->sizeHint().height();
  return fitting > 0 ? fitting : 1.0;
}

bool DeviceDetectionViewController::hasRowFor(DetectedItemId itemId) const {
  for (const auto& row : mDetectedItems)
    if (row && row->itemId() == itemId) return true;
  return false;
}

void DeviceDetectionViewController::appendRow(DetectedItemViewController* row) {
  row->setParent(mDevicesTableView);
  mDetectedItems.append(row);
}

void DeviceDetectionViewController::removeRowAt(qsizetype index) {
  QPointer<DetectedItemViewController> row = mDetectedItems.takeAt(index);
  if (row) {
    mTableLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
}

void DeviceDetectionViewController::reloadTable() {
  while (mTableLayout->count() > 0) delete mTableLayout->takeAt(0);
  for (const auto& row : mDetectedItems) {
    if (!row) continue;
    mTableLayout->addWidget(row);
    row->show();
  }
  mTableLayout->addStretch(1);
  mDevicesTableView->adjustSize();
  // The rows, made as devices come, are the page's first controls in the order of Tab; the first
  // one takes the focus the page held for them.
  placePartInFocusChain(mDevicesTableView, mSearchAgainButton);
  focusFirstRowIfHeld();
}

void DeviceDetectionViewController::focusFirstRowIfHeld() {
  if (QApplication::focusWidget() != this) return;
  for (QWidget* w = mDevicesTableView->nextInFocusChain(); w && w != mDevicesTableView; w = w->nextInFocusChain())
    if (mDevicesTableView->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
}

void DeviceDetectionViewController::clearList() {
  while (!mDetectedItems.isEmpty()) removeRowAt(mDetectedItems.size() - 1);
}

void DeviceDetectionViewController::connectedDevicesChanged(DetectedItemViewController* view,
                                                            std::optional<DetectedItemId> removedItemId) {
  if (!mSearching) {
    // A device reported before the search began (its details arriving while the page comes
    // up): its provider would never offer it again, so the page would not show it at all.
    if (view) {
      const DetectedItemId id = view->itemId();
      delete view;
      mViewProviderContainer->forgetItem(id);
    }
    return;
  }
  if (view) {
    view->setAddingItemToOstrel(!mDetectedItems.isEmpty() && mDetectedItems.first() &&
                                mDetectedItems.first()->addingItemToOstrel());
    appendRow(view);
  }
  if (removedItemId) {
    for (qsizetype i = mDetectedItems.size() - 1; i >= 0; --i) {
      if (mDetectedItems.at(i) && mDetectedItems.at(i)->itemId() == *removedItemId) {
        removeRowAt(i);
        break;
      }
    }
  }
  if (showsDeviceFoundView() && mDetectedItems.isEmpty()) loadAttachView();
  else updateConstraintsAndDisplayDevice();
}

void DeviceDetectionViewController::progressChanged(bool adding) {
  QPointer<DeviceDetectionViewController> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, adding] {
        if (!self) return;
        for (const auto& row : self->mDetectedItems)
          if (row) row->setAddingItemToOstrel(adding);
      },
      Qt::QueuedConnection);
}

// ---- Service callbacks

void DeviceDetectionViewController::antStickConnectionChanged(bool connected) {
  if (!connected) return;
  DLOG_INFO("DeviceDetectionViewController: ANT stick connected");
  if (mOptions.findAntDevices) searchForAntDevices();
}

void DeviceDetectionViewController::antDeviceSearchComplete(bool found, const std::optional<Error>& error) {
  if (!mOptions.findAntDevices || !mSearching) return;
  DLOG_INFO("DeviceDetectionViewController: ANT search complete");
  if (found) return;
  DLOG_INFO("DeviceDetectionViewController: No ANT device found, restarting ANT search");
  mAntRetry->start(error ? UIConstants::scaledMilliseconds(kAntRetryAfterError) : 0);
}

void DeviceDetectionViewController::newDeviceUpdated(const ClientDeviceInfo& device, qint32) {
  if (device.capabilities().value_or(Capabilities()).isAnt()) mAntExclusions.insert(device.unitID(), device);
}

void DeviceDetectionViewController::deviceDetailsFailed(const ClientDeviceInfo& device,
                                                        const std::optional<Error>& error) {
  if (!mSearching) return;
  mAntExclusions.remove(device.unitID());
  if (hasRowFor(device.unitID())) return;
  appendRow(new DDUnsupportedDeviceViewController(device, error));
  updateConstraintsAndDisplayDevice();
}

// ---- Actions

void DeviceDetectionViewController::cancel() { add_device::leaveFlow(mNavController, mOptions.webInstallAgent); }

void DeviceDetectionViewController::helpButtonPressed() {
  mNavController.pushViewController(
      new NoDevicesFoundViewController(mNavController, mIpcClient, mNotificationVC, false, mOptions.webInstallAgent),
      true);
}

// The list starts over: the devices still plugged in are announced again by the search's first
// refresh and come back, together with any the user plugged in meanwhile. Hiding them for the
// rest of the page would leave a user whose device is plugged in with nothing to add. The new
// list shows from its first row, wherever the user had scrolled the old one to.
void DeviceDetectionViewController::searchAgainPressed() {
  clearList();
  mDevicesNoScrollView->verticalScrollBar()->setValue(0);
  mViewProviderContainer->resetUnmanagedItems();
  loadAttachView();
}

void DeviceDetectionViewController::signInButtonPressed() {
  mSearching = false;
  setRemount(false);
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(
      window(), {.ssoState = kMarineSignInState, .ticketCount = kMarineSignInTickets});
  QPointer<DeviceDetectionViewController> self(this);
  auto restart = [self] {
    if (self) self->searchAgainPressed();
  };
  if (!sheet) return restart();
  safeBeginSheet(sheet, this, [self, restart](QDialog* ended, int code) {
    const std::optional<ITServicesData> signIn = storeSignInOf(ended);
    ended->deleteLater();
    if (!self) return;
    const QString customerId = signIn ? store_sign_in::customerGuid(*signIn) : QString();
    if (code != 1 || customerId.isEmpty()) return restart();
    self->mAccount = Account(customerId, signIn->email());
    self->mWaitingForAccount = true;
    if (IPCServiceProtocol* service = self->mIpcClient.service())
      service->getAccount(GetAccountRequest{customerId, true});
  });
}

void DeviceDetectionViewController::getAccountComplete(const std::optional<GetAccountResponse>& response) {
  if (!mViewIsVisible || !mWaitingForAccount || !mAccount) return;
  mWaitingForAccount = false;
  // The answer names the account's e-mail address: only its customer GUID goes to the log.
  DLOG_INFO("DeviceDetectionViewController - GetAccountResponse: {}",
            response ? response->account.customerGuid() : QStringLiteral("(none)"));
  if (response) {
    DLOG_INFO("DeviceDetectionViewController - Account already exists in Ostrel");
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kNavigateToAccountNotification),
        QVariantMap{{QString::fromLatin1(kNavigateToAccountNotificationAccountKey), mAccount->customerGuid()}});
    return;
  }
  DLOG_INFO("DeviceDetectionViewController - New account, navigate to Add Vessel wizard");
  PendingItem::sharedInstance().setAccount(std::make_shared<const Account>(*mAccount));
  if (QWidget* wizard = doors::open<AddVesselWizardPage>(PageContext{&mNavController, &mNotificationVC}))
    mNavController.pushViewController(wizard, true);
}
