#include "client/UI/NavBar/NavBarViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/WebOrderDoors.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/Capabilities.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/Log.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr double kHideDelay = 0.25;

// A filled box (its palette's window colour, so that what is drawn on it can be read against
// it); with a hover colour it changes colour under the mouse.
class HoverBox final : public QWidget {
 public:
  HoverBox(QWidget* parent, QColor fill, QColor hover = {}) : QWidget(parent), mFill(fill), mHover(hover) {
    setAttribute(Qt::WA_Hover);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, fill);
    setPalette(palette);
  }
  void setHoverEnabled(bool enabled) {
    mHoverEnabled = enabled;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool hovered = mHoverEnabled && mHover.isValid() && underMouse();
    p.fillRect(rect(), hovered ? mHover : mFill);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QWidget::event(e);
  }

 private:
  QColor mFill;
  QColor mHover;
  bool mHoverEnabled = true;
};

QLabel* label(QWidget* parent, const char* name, const QColor& colour, double scale = 1.0, bool bold = false) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, colour);
  l->setPalette(palette);
  QFont font = l->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setBold(bold);
  l->setFont(font);
  return l;
}

QToolButton* imageButton(QWidget* parent, const char* name, const QString& family, const QSize& size) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setIconSize(size);
  const QStringList names = ostrel_images::family(family);
  QIcon icon;
  icon.addPixmap(ostrel_images::image(names.value(0), size), QIcon::Normal);
  icon.addPixmap(ostrel_images::image(names.value(1), size), QIcon::Active);
  icon.addPixmap(ostrel_images::image(names.value(2), size), QIcon::Disabled);
  button->setIcon(icon);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  return button;
}

}  // namespace

// ---- Construction

NavBarViewController::NavBarViewController(ServiceClient& client, NavigationController& navigationController,
                                           BannerBar& notificationCenter, ActiveItem& activeItem,
                                           PendingItem& pendingItem, Peers peers, QWidget* parent)
    : SlideContainer(parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mNavigationController(navigationController),
      mBanners(notificationCenter),
      mActiveItem(activeItem),
      mPendingItem(pendingItem),
      mPeers(peers) {
  setObjectName(QStringLiteral("NavBarViewController"));
  const Colors& colors = Colors::sharedInstance();
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new HoverBox(content, colors.blue);
  bar->setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(bar);
  constexpr QMargins kBarEnd{0, 0, 16, 0};
  row->setContentsMargins(kBarEnd);
  row->setSpacing(14);

  auto* home = new HoverBox(bar, colors.darkBlue, colors.mediumBlue);
  home->setObjectName(QStringLiteral("homeBox"));
  home->setFixedSize(kBarHeight, kBarHeight);
  mHomeBox = home;
  auto* homeLayout = new QHBoxLayout(home);
  homeLayout->setContentsMargins(0, 0, 0, 0);
  mHomeButton = imageButton(home, "homeButton", QStringLiteral("Ostrel_Home_Normal"), QSize(26, 26));
  // The button shows only its picture: a screen reader names it whether or not it is enabled.
  mHomeButton->setAccessibleName(localizedString(QStringLiteral("DodozeOstrelHome")));
  homeLayout->addWidget(mHomeButton, 0, Qt::AlignCenter);
  row->addWidget(home);

  mDeviceBox = new QWidget(bar);
  mDeviceBox->setObjectName(QStringLiteral("deviceBox"));
  auto* deviceRow = new QHBoxLayout(mDeviceBox);
  deviceRow->setContentsMargins(margin_set::kLine);
  deviceRow->setSpacing(10);
  mDeviceImageView = new QLabel(mDeviceBox);
  mDeviceImageView->setObjectName(QStringLiteral("deviceImageView"));
  mDeviceImageView->setFixedSize(44, 44);
  mDeviceImageView->setAlignment(Qt::AlignCenter);
  auto* deviceText = new QVBoxLayout;
  deviceText->setSpacing(2);
  mDeviceNameField = label(mDeviceBox, "deviceNameField", Qt::white, 1.2, true);
  auto* connectionRow = new QHBoxLayout;
  connectionRow->setSpacing(5);
  mConnectionImage = new QLabel(mDeviceBox);
  mConnectionImage->setObjectName(QStringLiteral("connectionImage"));
  mConnectionImage->setFixedSize(10, 10);
  // White: the bar's blue leaves a light grey too faint.
  mConnectionStatus = label(mDeviceBox, "connectionStatus", Qt::white, 0.9);
  connectionRow->addWidget(mConnectionImage);
  connectionRow->addWidget(mConnectionStatus);
  connectionRow->addStretch(1);
  deviceText->addStretch(1);
  deviceText->addWidget(mDeviceNameField);
  deviceText->addLayout(connectionRow);
  deviceText->addStretch(1);
  deviceRow->addWidget(mDeviceImageView);
  deviceRow->addLayout(deviceText, 1);
  row->addWidget(mDeviceBox, 1);

  mVesselBox = new QWidget(bar);
  mVesselBox->setObjectName(QStringLiteral("vesselBox"));
  auto* vesselRow = new QHBoxLayout(mVesselBox);
  vesselRow->setContentsMargins(0, 0, 0, 0);
  vesselRow->setSpacing(10);
  mVesselNameField = label(mVesselBox, "vesselNameField", Qt::white, 1.2, true);
  mVesselNameField->setText(localizedString(QStringLiteral("Vessel")));
  mEmailField = label(mVesselBox, "emailField", Qt::white);
  mEmailVerticalSeparator = new QWidget(mVesselBox);
  mEmailVerticalSeparator->setObjectName(QStringLiteral("emailVerticalSeparator"));
  mEmailVerticalSeparator->setFixedSize(1, 18);
  mEmailVerticalSeparator->setAutoFillBackground(true);
  QPalette separator = mEmailVerticalSeparator->palette();
  separator.setColor(QPalette::Window, colors.grey);
  mEmailVerticalSeparator->setPalette(separator);
  // A link of the bar: white on its blue (grey would hardly stand out there), dark blue under the
  // pointer, dark grey while pressed.
  auto* signOut = new LinkButton(localizedString(QStringLiteral("Sign Out")), mVesselBox);
  signOut->setObjectName(QStringLiteral("signOutButton"));
  signOut->setTitleColor(Qt::white);
  signOut->setTitleHoverColor(colors.darkBlue);
  signOut->setTitlePressedColor(colors.darkGrey);
  signOut->setTitleDisabledColor(colors.grey);
  signOut->setIsDimming(false);
  mSignOutButton = signOut;
  vesselRow->addWidget(mVesselNameField);
  vesselRow->addStretch(1);
  vesselRow->addWidget(mEmailField);
  vesselRow->addWidget(mEmailVerticalSeparator);
  vesselRow->addWidget(mSignOutButton);
  row->addWidget(mVesselBox, 1);
  mVesselBox->hide();
  mEmailField->hide();
  mEmailVerticalSeparator->hide();
  mSignOutButton->hide();

  mDimBox = new QWidget(bar);
  mDimBox->setObjectName(QStringLiteral("dimBox"));
  mDimBox->setFixedSize(0, 0);
  mDimBox->hide();

  auto* backBar = new HoverBox(content, colors.background);
  backBar->setObjectName(QStringLiteral("backBarBox"));
  mBackBarBox = backBar;
  auto* backRow = new QHBoxLayout(backBar);
  backRow->setContentsMargins(margin_set::kSidesNarrow);
  mBackButton = new QToolButton(backBar);
  mBackButton->setObjectName(QStringLiteral("backButton"));
  mBackButton->setAutoRaise(true);
  mBackButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  mBackButton->setText(localizedString(QStringLiteral("Back")));
  mBackButton->setIcon(QIcon(ostrel_images::image(QStringLiteral("Ostrel_Back_Disabled"))));
  mBackButton->setCursor(Qt::PointingHandCursor);
  backRow->addWidget(mBackButton);
  backRow->addStretch(1);
  backBar->setFixedHeight(0);
  // Out of the tab chain while its bar is folded away.
  mBackButton->hide();

  column->addWidget(bar);
  column->addWidget(backBar);
  setContent(content);

  connect(this, &SlideContainer::focusedContentHidden, this, &NavBarViewController::focusShownPage);
  connect(mHomeButton, &QToolButton::clicked, this, &NavBarViewController::homeButtonPressed);
  connect(mBackButton, &QToolButton::clicked, this, &NavBarViewController::backButtonPressed);
  connect(mSignOutButton, &QPushButton::clicked, this, &NavBarViewController::signOutButtonPressed);
  setHomeButtonDisabled(false);
  // The desktop's keys for back (Alt+Left) and home (Alt+Home), anywhere in the window, doing
  // what the buttons do while they are shown and enabled. A page shown above the hub without a
  // back button of its own (a dashboard) goes back to the hub with the home button.
  const auto homeUsable = [this] {
    return mHomeButton->isEnabled() && mNavigationController.viewControllers().size() > 1;
  };
  auto* back = new QShortcut(QKeySequence::Back, this);
  back->setContext(Qt::WindowShortcut);
  connect(back, &QShortcut::activated, this, [this, homeUsable] {
    if (!mBackButton->isHidden() && mBackButton->isEnabled()) mBackButton->click();
    else if (homeUsable() && mNavigationController.viewControllers().size() == 2) homeButtonPressed();
  });
  auto* homeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Home), this);
  homeKey->setContext(Qt::WindowShortcut);
  connect(homeKey, &QShortcut::activated, this, [this, homeUsable] {
    if (homeUsable()) homeButtonPressed();
  });

  if (auto* service = mClient.service()) mIsAntStickConnected = service->antHostStatus() == 2;

  mListening.start();

  auto& center = platform::NotificationCenter::defaultCenter();
  QPointer<NavBarViewController> self(this);
  auto observe = [&](const char* name,
                     std::function<void(NavBarViewController&, const platform::Notification&)> handler) {
    mObservers.push_back(
        center.addObserver(QString::fromLatin1(name), [self, handler](const platform::Notification& n) {
          if (self) handler(*self, n);
        }));
  };
  observe(kActiveDeviceSwitchedNotification, [](NavBarViewController& bar, const auto&) { bar.updateDevice(); });
  observe(kPendingDeviceSwitchedNotification, [](NavBarViewController& bar, const auto&) { bar.updateDevice(); });
  observe(kActiveAccountSwitchedNotification, [](NavBarViewController& bar, const auto&) { bar.updateAccount(); });
  observe(kPendingAccountSwitchedNotification, [](NavBarViewController& bar, const auto&) { bar.updateAccount(); });
  observe(kActiveUpdatableSdCardSwitchedNotification,
          [](NavBarViewController& bar, const auto&) { bar.updateUpdatableSdCard(); });
  observe(kPagePoppedNotification, [](NavBarViewController& bar, const platform::Notification& n) {
    bar.unregisterNavBarAware(n.object.value<QObject*>());
  });
  observe(kNavBarNicknameNotification, [](NavBarViewController& bar, const platform::Notification& n) {
    const QString nickname = n.object.toString();
    if (!nickname.isEmpty()) bar.mDeviceNameField->setText(nickname);
  });
  observe(kNavigateToDeviceNotification,
          [](NavBarViewController& bar, const platform::Notification& n) { bar.navigateToDevice(n.object); });
  observe(kExternallyLaunchedUpdaterNotification,
          [](NavBarViewController& bar, const platform::Notification& n) { bar.navigateToDeviceSelection(n.object); });
  observe(kExternallyLaunchedOrderNotification,
          [](NavBarViewController& bar, const platform::Notification& n) { bar.navigateToOrderHandler(n.object); });
  observe(kNavigateToAccountNotification,
          [](NavBarViewController& bar, const platform::Notification& n) { bar.navigateToAccount(n.object); });
  observe(kFailedToSetDeviceAsPrimaryTrackerNotification,
          [](NavBarViewController& bar, const auto&) { bar.displayPrimaryTrackerWarning(); });

  connect(&mNavigationController, &PageStackController::viewControllerToBeDisplayedChanged, this, [this](QWidget*) {
    QPointer<NavBarViewController> bar(this);
    QTimer::singleShot(0, this, [bar] {
      if (bar) bar->viewControllerToBeDisplayedChanged(bar->mNavigationController.viewControllerToBeDisplayed());
    });
  });
  slideOut(false);
  // The page the stack shows already shapes the bar from the start.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    QWidget* page = self->mNavigationController.viewControllerToBeDisplayed();
    self->viewControllerToBeDisplayedChanged(page ? page : self->mNavigationController.topViewController());
  });
}

NavBarViewController::~NavBarViewController() {
  mListening.stop();
  mObservers.clear();
  for (const QPointer<QObject>& page : std::as_const(mShapingPages))
    if (auto* announcer = dynamic_cast<AnnouncesNavBarWishes*>(page.data())) announcer->stopFollowingNavBarWishes(this);
}

QWidget* NavBarViewController::part(const char* objectName) const {
  return findChild<QWidget*>(QString::fromLatin1(objectName));
}

bool NavBarViewController::isExpanded() const { return !mDimBox->isHidden(); }

// ---- Showing and hiding

void NavBarViewController::collapse(bool animated) {
  mDimBox->hide();
  slideOut(animated);
}

void NavBarViewController::expand(bool animated) {
  mDimBox->show();
  slideIn(animated);
}

void NavBarViewController::setNavBarHidden(bool hidden) {
  QPointer<NavBarViewController> self(this);
  QTimer::singleShot(UIConstants::scaledMilliseconds(kHideDelay), this, [self, hidden] {
    if (!self) return;
    if (hidden) self->collapse(true);
    else self->expand(true);
  });
}

void NavBarViewController::setBackButtonVisible(bool visible) {
  const bool focusGoes = !visible && mBackButton->isVisible() && window()->focusWidget() == mBackButton;
  mBackBarBox->setFixedHeight(visible ? kBackBarHeight : 0);
  mBackButton->setVisible(visible);
  relayout();
  if (focusGoes) focusShownPage();
}

void NavBarViewController::focusShownPage() {
  // A keyboard user on a button of the bar that went (Back on the page that left, the bar
  // folded away at the hub) goes on in the page shown, at its first control, as after a Tab.
  QWidget* page = mNavigationController.visibleViewController();
  if (page && !focusFirstControlIn(page)) page->setFocus(Qt::OtherFocusReason);
}

void NavBarViewController::setHomeButtonDisabled(bool disabled) {
  mHomeButton->setEnabled(!disabled);
  mHomeButton->setToolTip(disabled ? QString() : localizedString(QStringLiteral("DodozeOstrelHome")));
  static_cast<HoverBox*>(mHomeBox)->setHoverEnabled(!disabled);
  mSignOutButton->setEnabled(!disabled);
}

// ---- The page about to be displayed

void NavBarViewController::viewControllerToBeDisplayedChanged(QWidget* page) {
  if (mDisplayedPage == page) return;
  unregisterNavBarAware(mDisplayedPage);
  mDisplayedPage = page;
  setupNavBarAware(page);
  if (PageStackController::pageName(page) == QLatin1String("DashboardViewController")) {
    QPointer<NavBarViewController> self(this);
    QTimer::singleShot(UIConstants::scaledMilliseconds(UIConstants::kMinimumDisplayShort), this, [self] {
      if (self) self->verifyCredentials();
    });
  }
}

namespace {
using Apply = void (NavBarViewController::*)(bool);
struct ShapedPart {
  NavBarPart part;
  Apply apply;
};
const ShapedPart kShapedParts[] = {{NavBarPart::kHidden, &NavBarViewController::setNavBarHidden},
                                   {NavBarPart::kBackButton, &NavBarViewController::setBackButtonVisible},
                                   {NavBarPart::kHomeDisabled, &NavBarViewController::setHomeButtonDisabled}};
}  // namespace

void NavBarViewController::setupNavBarAware(QObject* page) {
  if (!page) return;
  // The entry marks the page shaping the bar, even when its wishes never change.
  mShapingPages.insert(page, page);
  for (const ShapedPart& part : kShapedParts) {
    if (!nav_bar_aware::wish(page, part.part)) (this->*part.apply)(false);
    else applyWish(page, part.part);
  }
  if (auto* announcer = dynamic_cast<AnnouncesNavBarWishes*>(page)) {
    const QPointer<NavBarViewController> self(this);
    announcer->followNavBarWishes(this, [self, page](NavBarPart part) {
      if (self && nav_bar_aware::wish(page, part)) self->applyWish(page, part);
    });
  }
}

void NavBarViewController::applyWish(QObject* page, NavBarPart part) {
  // Applied on a later turn of the main queue, with the page's wish at that time.
  QPointer<NavBarViewController> self(this);
  QPointer<QObject> watched(page);
  QTimer::singleShot(0, this, [self, watched, part] {
    if (!self || !watched || !self->mShapingPages.contains(watched.data())) return;
    const std::optional<bool> wish = nav_bar_aware::wish(watched, part);
    if (!wish) return;
    for (const ShapedPart& shaped : kShapedParts)
      if (shaped.part == part) ((*self).*shaped.apply)(*wish);
  });
}

void NavBarViewController::unregisterNavBarAware(QObject* page) {
  if (!page) return;
  const QPointer<QObject> shaping = mShapingPages.take(page);
  if (auto* announcer = dynamic_cast<AnnouncesNavBarWishes*>(shaping.data()))
    announcer->stopFollowingNavBarWishes(this);
}

// ---- Home, back and sign-out

void NavBarViewController::homeButtonPressed() { goHomeAnimated(true); }

void NavBarViewController::goHomeAnimated(bool animated, std::function<void(bool)> done) {
  // The page shown decides, and may ask the user first: the bar goes on once it has, while both
  // live (a page that goes meanwhile takes its question with it).
  QWidget* visible = mNavigationController.visibleViewController();
  const QPointer<NavBarViewController> self(this);
  const QPointer<QWidget> page(visible);
  nav_bar_aware::shouldLeavePage(visible, [self, page, animated, done](bool leave) {
    if (!self) return;
    if (!leave) {
      if (done) done(false);
      return;
    }
    nav_bar_aware::shouldReturnHomeDisplayingAlert(page, [self, animated, done](bool home) {
      if (!self) return;
      if (home) {
        if (self->mPeers.webInstallAgent) self->mPeers.webInstallAgent->exitFlow();
        self->mNavigationController.popToRootViewControllerAnimated(animated);
        self->mBanners.clearFilterUnitID();
      }
      if (done) done(home);
    });
  });
}

void NavBarViewController::backButtonPressed() {
  QWidget* visible = mNavigationController.visibleViewController();
  const QPointer<NavBarViewController> self(this);
  const QPointer<QWidget> page(visible);
  nav_bar_aware::shouldLeavePage(visible, [self, page](bool leave) {
    // Still the page shown: the user's word was about leaving it.
    if (!self || !leave || !page || self->mNavigationController.visibleViewController() != page) return;
    self->unregisterNavBarAware(page);
    self->mNavigationController.popViewControllerAnimated(true);
  });
}

void NavBarViewController::signOutButtonPressed() {
  if (const AccountPtr account = mActiveItem.account()) {
    Error error;
    OAuthUtil::sharedInstance().deleteInfoForKey(account->customerGuid(), &error);
  }
  mNavigationController.popToRootViewControllerAnimated(true);
}

// ---- Following the active and pending item

void NavBarViewController::updateDevice() {
  ClientDevicePtr device = mActiveItem.device() ? mActiveItem.device() : mPendingItem.device();
  const bool hadDevice = bool(mDevice);
  mDevice = device;
  if (hadDevice != bool(device)) setNavBarHidden(!device);
  QPointer<NavBarViewController> self(this);
  QTimer::singleShot(0, this, [self, device] {
    if (!self) return;
    if (device) {
      self->updateNavBarInfo();
      self->mBanners.setFilterUnitID(device->unitID());
      self->checkDeviceStatus();
    } else {
      self->mBanners.clearFilterUnitID();
    }
  });
}

void NavBarViewController::updateAccount() {
  AccountPtr account = mActiveItem.account() ? mActiveItem.account() : mPendingItem.account();
  const bool hadAccount = bool(mAccount);
  mAccount = account;
  if (hadAccount != bool(account)) setNavBarHidden(!account);
  if (account) updateNavBarInfo();
}

void NavBarViewController::updateUpdatableSdCard() {
  UpdatableSdCardPtr card = mActiveItem.updatableSdCard();
  const bool hadCard = bool(mCard);
  mCard = card;
  if (hadCard != bool(card)) setNavBarHidden(!card);
  QPointer<NavBarViewController> self(this);
  QTimer::singleShot(0, this, [self, card] {
    if (!self) return;
    if (card) {
      self->updateNavBarInfo();
      self->mBanners.setFilterUpdatableSdCardID(card->uniqueCardId());
    } else {
      self->mBanners.clearFilterUpdatableSdCardID();
    }
  });
}

// ---- What the bar shows

void NavBarViewController::updateNavBarInfo() {
  QPointer<NavBarViewController> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    NavBarViewController& bar = *self;
    if (const AccountPtr account = bar.mAccount) {
      bar.mDeviceBox->hide();
      bar.mVesselBox->show();
      const QString vessel = account->vesselName().value_or(QString());
      bar.mVesselNameField->setText(vessel.isEmpty() ? localizedString(QStringLiteral("Vessel")) : vessel);
      const bool hasEmail = !account->email().isEmpty();
      bar.mEmailField->setText(account->email());
      bar.mEmailField->setVisible(hasEmail);
      bar.mEmailVerticalSeparator->setVisible(hasEmail);
      bar.mSignOutButton->setVisible(hasEmail);
      return;
    }
    if (bar.mCard) {
      bar.mDeviceBox->show();
      bar.mVesselBox->hide();
      bar.mDeviceImageView->setPixmap(ostrel_images::image(QStringLiteral("Ostrel_Icon_SD_Card"), QSize(40, 40)));
      bar.mDeviceNameField->setText(bar.mCard->displayName());
      bar.mDeviceImageView->setAccessibleName(bar.mCard->displayName());
      bar.setConnectStatusDisplay(true, false);
      return;
    }
    const ClientDevicePtr device = bar.mDevice;
    if (!device) {
      bar.mDeviceImageView->clear();
      bar.mDeviceNameField->clear();
      bar.mConnectionStatus->clear();
      bar.mConnectionImage->clear();
      return;
    }
    bar.mDeviceBox->show();
    bar.mVesselBox->hide();
    const QPixmap picture =
        add_device_images::devicePicture(device->imagePath(), QSize(44, 44), bar.mDeviceImageView->devicePixelRatioF());
    if (picture.isNull()) bar.mDeviceImageView->clear();
    else bar.mDeviceImageView->setPixmap(picture);
    bar.mDeviceNameField->setText(device->name().isEmpty() ? device->model() : device->name());
    bar.mDeviceImageView->setAccessibleName(bar.mDeviceNameField->text());
    const bool ant = Capabilities(0, false, device->mountType()).isAnt();
    bar.setConnectStatusDisplay(ant ? bar.mIsAntStickConnected : device->connected(), ant);
  });
}

void NavBarViewController::setConnectStatusDisplay(bool connected, bool isAnt) {
  const char* key = isAnt ? (connected ? "AntStickConnected" : "AntStickDisconnected")
                          : (connected ? "UsbConnected" : "UsbDisconnected");
  mConnectionStatus->setText(localizedString(QString::fromLatin1(key)));
  mConnectionImage->setPixmap(ostrel_images::image(connected ? QStringLiteral("Ostrel_Connected_Green_Circle")
                                                             : QStringLiteral("Ostrel_Disconnected_Gray_Circle")));
}

// ---- Device callbacks

void NavBarViewController::deviceConnected(const ClientDevice& device) {
  // A device the service knows now is new no more.
  if (const auto banner = mNotificationsForDevices.take(device.unitID())) mBanners.dismissNotification(banner);
  if (isCurrent(device.unitID())) {
    mDevice = std::make_shared<const ClientDevice>(device);
    verifyCredentials();
  }
  updateNavBarInfo();
}

void NavBarViewController::deviceDisconnected(const ClientDevice& device) {
  if (isCurrent(device.unitID())) mDevice = std::make_shared<const ClientDevice>(device);
  updateNavBarInfo();
}

void NavBarViewController::updatableSdCardConnected(const DodozeUpdatableSdCard& card) {
  if (mCard && mCard->uniqueCardId() == card.uniqueCardId()) setConnectStatusDisplay(true, false);
}

void NavBarViewController::updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) {
  if (mCard && mCard->uniqueCardId() == card.uniqueCardId()) setConnectStatusDisplay(false, false);
}

void NavBarViewController::deviceUpdated(const ClientDevice& device) {
  if (!isCurrent(device.unitID())) return;
  mDevice = std::make_shared<const ClientDevice>(device);
  updateNavBarInfo();
}

void NavBarViewController::antStickConnectionChanged(bool connected) {
  mIsAntStickConnected = connected;
  updateNavBarInfo();
}

void NavBarViewController::newDeviceConnected(const ClientDeviceInfo& device) {
  const bool ant = Capabilities(0, false, device.mountType()).isAnt();
  if (isCurrent(device.unitID())) setConnectStatusDisplay(ant ? mIsAntStickConnected : true, ant);
  if (!mHomeButton->isEnabled() || !isExpanded() || mNotificationsForDevices.contains(device.unitID())) return;
  QPointer<NavBarViewController> self(this);
  auto openSearch = [self] {
    if (!self) return;
    self->mActiveItem.reset();
    QWidget* search = doors::open<doors::DeviceSearchPage>(PageContext{&self->mNavigationController, &self->mBanners},
                                                           {.findAntDevices = true});
    self->mNavigationController.resetToRootAndPushViewController(search, true);
  };
  auto banner =
      PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("NewDeviceFoundBannerText")), 2,
                                                    kBannerDisplayInformation, QString(), std::move(openSearch));
  DLOG_INFO("Navigation Bar - new device {} found", device.unitID());
  mNotificationsForDevices.insert(device.unitID(), banner);
  mBanners.postNotification(banner);
}

void NavBarViewController::newDeviceDisconnected(const ClientDeviceInfo& device) {
  if (isCurrent(device.unitID())) {
    const bool ant = Capabilities(0, false, device.mountType()).isAnt();
    setConnectStatusDisplay(ant ? mIsAntStickConnected : false, ant);
  }
  if (const auto banner = mNotificationsForDevices.take(device.unitID())) mBanners.dismissNotification(banner);
}

// ---- Navigation requests

void NavBarViewController::navigateToDevice(const QVariant& request) {
  const QVariantMap map = request.toMap();
  const quint32 unitID = map.value(QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey)).toUInt();
  const bool sync = map.value(QString::fromLatin1(kNavigateToDeviceNotificationSyncKey)).toBool();
  const bool force = map.value(QString::fromLatin1(kNavigateToDeviceNotificationForceKey)).toBool();
  auto* service = mClient.service();
  const std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unitID) : std::nullopt;
  if (mPeers.webInstallAgent && mPeers.webInstallAgent->isHandlingUpdates()) return;
  if (!force && (!mHomeButton->isEnabled() ||
                 nav_bar_aware::implementsShouldReturnHome(mNavigationController.visibleViewController()))) {
    DLOG_INFO("Navigation Bar - cannot navigate to dashboard for {}. Home button is disabled or install in progress",
              unitID);
    // Told only of a device the user has, by its name, and not while its own run shows: the user
    // is on its page already.
    if (!device || isCurrent(unitID)) return;
    AlertSpec alert{QStringLiteral("SyncErrorTitle"), QString(), {QStringLiteral("OK")}};
    // Named as the user named it: several devices may be of one model.
    const QString name = device->name().isEmpty() ? device->model() : device->name();
    alert.informativeText = fillText(QStringLiteral("SyncErrorBusy"), {name});
    DialogRunner::shared().ask(alert, this);
    return;
  }
  if (!device) {
    DLOG_INFO("Navigation Bar - device {} is not managed", unitID);
    return;
  }
  if (mPeers.deviceHub) mPeers.deviceHub->navigateToDevice(*device);
  if (sync) startSync(unitID);
}

void NavBarViewController::navigateToAccount(const QVariant& request) {
  const QVariantMap map = request.toMap();
  if (!mPeers.deviceHub) return;
  mPeers.deviceHub->navigateToAccount(
      map.value(QString::fromLatin1(kNavigateToAccountNotificationAccountKey)).toString(),
      map.value(QString::fromLatin1(kMarineDeviceRegistrationStatusKey)).toUInt());
}

void NavBarViewController::navigateToOrderHandler(const QVariant& purchaseInfo) {
  mNavigationController.popToRootViewControllerAnimated(false);
  QPointer<NavBarViewController> self(this);
  QTimer::singleShot(0, this, [self, purchaseInfo] {
    if (!self) return;
    QWidget* page =
        doors::open<doors::SelectDevicePage>(PageContext{&self->mNavigationController, &self->mBanners},
                                             {.purchaseInfo = WebPurchaseInfo::fromMap(purchaseInfo.toMap())});
    self->mNavigationController.pushViewController(page, true);
  });
}

void NavBarViewController::navigateToDeviceSelection(const QVariant& manifest) {
  if (!mPeers.webInstallAgent) return;
  if (mPeers.webInstallAgent->isHandlingUpdates()) {
    DLOG_INFO("Navigation Bar - WebInstallAgent is already handling updates");
    return;
  }
  mPeers.webInstallAgent->checkForUpdatesWithManifestURL(manifest.toUrl());
}

void NavBarViewController::startSync(quint32 unitID) {
  if (auto* service = mClient.service()) service->startKinexaSync(unitID, true);
}

bool NavBarViewController::visiblePageIs(const char* pageName) const {
  return PageStackController::pageName(mNavigationController.visibleViewController()) == QLatin1String(pageName);
}

bool NavBarViewController::displayedPageIsDashboard() const {
  return PageStackController::pageName(mNavigationController.viewControllerToBeDisplayed()) ==
         QLatin1String("DashboardViewController");
}
