#include "client/UI/Notifications/NotificationViewController.h"

#include "client/UI/Notifications/NotificationAlertWindowController.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <array>

namespace {

constexpr double kViewChangeDelay = 0.25;
constexpr std::array<int, 4> kTypeOrder = {1, 2, 3, 0};

struct Look {
  const char* image;  // null: no image
  const QColor Colors::*fill;
  const char* imageNameKey;  // what a screen reader calls the image
};

std::optional<Look> lookOf(int displayType) {
  switch (displayType) {
    case kBannerDisplayError: return Look{"Ostrel_Hub_Icon_Error_White", &Colors::red, "BannerIconError"};
    case kBannerDisplayInformation:
      return Look{"Ostrel_Notification_Icon_Info", &Colors::lightBlue, "BannerIconInformation"};
    case kBannerDisplaySuccess: return Look{"Ostrel_Notification_Icon_Check", &Colors::green, "BannerIconSuccess"};
    case kBannerDisplayWarning: return Look{"Ostrel_Hub_Icon_Warning_White", &Colors::orange, "BannerIconWarning"};
    case kBannerDisplayAlert: return Look{nullptr, &Colors::lightBlue, nullptr};
    case kBannerDisplayShop: return Look{"Ostrel_Notification_Icon_Cart", &Colors::lightBlue, "BannerIconShop"};
    case kBannerDisplayPlain: return Look{nullptr, &Colors::lightBlue, nullptr};
    default: return std::nullopt;
  }
}

// The filled background of the bar: its palette's window colour, so that what is drawn on it
// can be read against it.
class BannerBox final : public QWidget {
 public:
  explicit BannerBox(NotificationViewController* bar) : QWidget(bar), mBar(bar) { setAutoFillBackground(true); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (mBar->bannerButton()) mBar->bannerButton()->setGeometry(rect());
  }

 private:
  NotificationViewController* mBar;
};

// A flat button over the whole banner.
class CoverButton final : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

NotificationViewController::NotificationViewController(QWidget* parent) : SlideContainer(parent) {
  setObjectName(QStringLiteral("NotificationViewController"));
  const Colors& colors = Colors::sharedInstance();
  mBox = new BannerBox(this);
  mBox->setObjectName(QStringLiteral("box"));
  auto* layout = new QHBoxLayout(mBox);
  constexpr QMargins kBox{14, 0, 10, 0};
  layout->setContentsMargins(kBox);
  layout->setSpacing(10);
  mImageView = new QLabel(mBox);
  mImageView->setObjectName(QStringLiteral("imageView"));
  mImageView->setFixedSize(20, 20);
  mTextField = new QLabel(mBox);
  mTextField->setObjectName(QStringLiteral("textField"));
  mTextField->setWordWrap(true);
  mTextField->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  mTextField->setOpenExternalLinks(false);
  setFill(colors.lightBlue);
  setBoldFont(mTextField);
  mCloseButton = new QToolButton(mBox);
  mCloseButton->setObjectName(QStringLiteral("closeButton"));
  mCloseButton->setAutoRaise(true);
  mCloseButton->setIcon(QIcon(ostrel_images::image(QStringLiteral("Ostrel_Close_Normal"))));
  mCloseButton->setToolTip(localizedString(QStringLiteral("Close")));
  mCloseButton->setAccessibleName(localizedString(QStringLiteral("Close")));
  mCloseButton->setCursor(Qt::PointingHandCursor);
  layout->addWidget(mImageView);
  layout->addWidget(mTextField, 1);
  layout->addWidget(mCloseButton);
  mBannerButton = new CoverButton(mBox);
  mBannerButton->setObjectName(QStringLiteral("bannerButton"));
  mBannerButton->setCursor(Qt::PointingHandCursor);
  mBannerButton->hide();
  mCloseButton->raise();

  connect(mTextField, &QLabel::linkActivated, this, [this](const QString& link) {
    if (!textFieldOpenURL(link)) openWebAddress(link);
  });
  connect(mBannerButton, &QAbstractButton::clicked, this, &NotificationViewController::bannerClicked);
  connect(mCloseButton, &QToolButton::clicked, this, &NotificationViewController::close);
  connect(this, &NotificationViewController::dismissibleChanged, mCloseButton, &QWidget::setVisible);
  mCloseButton->setVisible(false);

  setContent(mBox);
  setContentHeight(mViewHeight);
  slideOut(false);
}

bool NotificationViewController::handOff(std::function<void(NotificationViewController&)> work) {
  if (platform::isMainThread()) return false;
  QPointer<NotificationViewController> self(this);
  platform::dispatchMain([self, work = std::move(work)] {
    if (self) work(*self);
  });
  return true;
}

NotificationViewController::TypeMap* NotificationViewController::scopeOf(const PageNotification& banner) {
  // While global banners are held back, one posted meanwhile waits with them.
  if (banner.isGlobal()) return mGlobalSuspended ? &mSuspendedNotifications : &mGlobalNotifications;
  if (banner.isCardBanner()) return &mUpdatableSdCardNotifications[banner.sdUniqueID()];
  return &mDeviceNotifications[banner.unitID()];
}

void NotificationViewController::postNotification(PageNotificationPtr banner) {
  if (!banner) return;
  if (handOff([banner](NotificationViewController& bar) { bar.postNotification(banner); })) return;
  TypeMap& scope = *scopeOf(*banner);
  const auto stored = scope.constFind(banner->type());
  if (stored != scope.constEnd()) {
    if (banner->isGlobal() && banner->priorityLevel() < (*stored)->priorityLevel()) return;
    // Nothing new to tell: the banner that tells what happened stays.
    if (banner->tellsNothingNew() && !(*stored)->tellsNothingNew()) {
      DLOG_INFO("The banner \"{}\" stays; \"{}\" has nothing new to tell", (*stored)->shownText(), banner->shownText());
      return;
    }
  }
  scope.insert(banner->type(), banner);
  updateCurrentNotification();
}

void NotificationViewController::dismissNotification(PageNotificationPtr banner) {
  if (!banner) return;
  if (handOff([banner](NotificationViewController& bar) { bar.dismissNotification(banner); })) return;
  TypeMap& scope = *scopeOf(*banner);
  const auto stored = scope.find(banner->type());
  if (stored != scope.end() && *stored == banner) scope.erase(stored);
  updateCurrentNotification();
}

void NotificationViewController::dismissGlobalNotificationOfType(int type) {
  if (handOff([type](NotificationViewController& bar) { bar.dismissGlobalNotificationOfType(type); })) return;
  mGlobalNotifications.remove(type);
  mSuspendedNotifications.remove(type);
  updateCurrentNotification();
}

void NotificationViewController::dismissAllGlobalNotifications() {
  if (handOff([](NotificationViewController& bar) { bar.dismissAllGlobalNotifications(); })) return;
  mGlobalNotifications.clear();
  mSuspendedNotifications.clear();
  updateCurrentNotification();
}

void NotificationViewController::dismissNotificationOfType(int type, quint32 unitID) {
  if (handOff([type, unitID](NotificationViewController& bar) { bar.dismissNotificationOfType(type, unitID); })) return;
  const auto scope = mDeviceNotifications.find(unitID);
  if (scope != mDeviceNotifications.end()) scope->remove(type);
  updateCurrentNotification();
}

bool NotificationViewController::hasNotificationOfType(int type, quint32 unitID) const {
  return mDeviceNotifications.value(unitID).contains(type);
}

void NotificationViewController::dismissAllNotificationsForDevice(quint32 unitID) {
  if (handOff([unitID](NotificationViewController& bar) { bar.dismissAllNotificationsForDevice(unitID); })) return;
  mDeviceNotifications.remove(unitID);
  updateCurrentNotification();
}

void NotificationViewController::dismissNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) {
  if (handOff([type, cardID](NotificationViewController& bar) {
        bar.dismissNotificationOfTypeForUpdatableSdCard(type, cardID);
      }))
    return;
  const auto scope = mUpdatableSdCardNotifications.find(cardID);
  if (scope != mUpdatableSdCardNotifications.end()) scope->remove(type);
  updateCurrentNotification();
}

bool NotificationViewController::hasNotificationOfTypeForUpdatableSdCard(int type, const QString& cardID) const {
  return mUpdatableSdCardNotifications.value(cardID).contains(type);
}

void NotificationViewController::dismissAllNotificationsForUpdatableSdCardID(const QString& cardID) {
  if (handOff([cardID](NotificationViewController& bar) { bar.dismissAllNotificationsForUpdatableSdCardID(cardID); }))
    return;
  mUpdatableSdCardNotifications.remove(cardID);
  updateCurrentNotification();
}

void NotificationViewController::setFilterUnitID(quint32 unitID) {
  if (handOff([unitID](NotificationViewController& bar) { bar.setFilterUnitID(unitID); })) return;
  if (mFilterUnitID == unitID) return;
  if (mFilterUnitID) mDeviceNotifications.remove(*mFilterUnitID);
  mFilterUnitID = unitID;
  updateCurrentNotification();
}

void NotificationViewController::clearFilterUnitID() {
  if (handOff([](NotificationViewController& bar) { bar.clearFilterUnitID(); })) return;
  if (!mFilterUnitID) return;
  mDeviceNotifications.remove(*mFilterUnitID);
  mFilterUnitID.reset();
  updateCurrentNotification();
}

void NotificationViewController::setFilterUpdatableSdCardID(const QString& cardID) {
  if (handOff([cardID](NotificationViewController& bar) { bar.setFilterUpdatableSdCardID(cardID); })) return;
  if (mFilteredUniqueID == cardID) return;
  if (mFilteredUniqueID) mUpdatableSdCardNotifications.remove(*mFilteredUniqueID);
  mFilteredUniqueID = cardID;
  updateCurrentNotification();
}

void NotificationViewController::clearFilterUpdatableSdCardID() {
  if (handOff([](NotificationViewController& bar) { bar.clearFilterUpdatableSdCardID(); })) return;
  if (!mFilteredUniqueID) return;
  mUpdatableSdCardNotifications.remove(*mFilteredUniqueID);
  mFilteredUniqueID.reset();
  updateCurrentNotification();
}

void NotificationViewController::suspendGlobalNotifications() {
  if (handOff([](NotificationViewController& bar) { bar.suspendGlobalNotifications(); })) return;
  if (mGlobalSuspended) return;
  mGlobalSuspended = true;
  mSuspendedNotifications = std::exchange(mGlobalNotifications, {});
  updateCurrentNotification();
}

void NotificationViewController::awakenSuspendedGlobalNotifications() {
  if (handOff([](NotificationViewController& bar) { bar.awakenSuspendedGlobalNotifications(); })) return;
  if (!mGlobalSuspended) return;
  mGlobalSuspended = false;
  mGlobalNotifications = std::exchange(mSuspendedNotifications, {});
  updateCurrentNotification();
}

void NotificationViewController::updateCurrentNotification() {
  const TypeMap device = mFilterUnitID ? mDeviceNotifications.value(*mFilterUnitID) : TypeMap();
  for (int type : kTypeOrder) {
    if (auto global = mGlobalNotifications.value(type)) return setCurrentNotification(global);
    if (auto banner = device.value(type)) return setCurrentNotification(banner);
  }
  const TypeMap card = mFilteredUniqueID ? mUpdatableSdCardNotifications.value(*mFilteredUniqueID) : TypeMap();
  for (int type : kTypeOrder)
    if (auto banner = card.value(type)) return setCurrentNotification(banner);
  setCurrentNotification(nullptr);
}

void NotificationViewController::followCurrentNotification(QObject* receiver, std::function<void()> changed) {
  if (receiver && changed) connect(this, &NotificationViewController::currentNotificationChanged, receiver, changed);
}

void NotificationViewController::setCurrentNotification(PageNotificationPtr banner) {
  if (banner == mCurrentNotification) return;
  mCurrentNotification = banner;
  emit currentNotificationChanged();
  QPointer<NotificationViewController> self(this);
  QTimer::singleShot(UIConstants::scaledMilliseconds(kViewChangeDelay), this, [self, banner] {
    if (self) self->updateView(banner);
  });
}

void NotificationViewController::updateView(PageNotificationPtr given) {
  if (given && given->displayType() == kBannerDisplayAlert) {
    QPointer<NotificationViewController> self(this);
    QTimer::singleShot(UIConstants::scaledMilliseconds(kViewChangeDelay), this, [self, given] {
      if (self) self->showAlert(given);
    });
    return;
  }
  const PageNotificationPtr banner = mCurrentNotification;
  if (!banner) {
    mDisplayedNotification = nullptr;
    slideOut(true);
    return;
  }
  // A banner of display type 4 is shown as a window, never in the bar.
  if (banner->displayType() == kBannerDisplayAlert) return;
  mDisplayedNotification = banner;
  if (const auto look = lookOf(banner->displayType())) {
    mImageName = look->image ? QString::fromLatin1(look->image) : QString();
    mImageView->setPixmap(ostrel_images::image(mImageName));
    mImageView->setVisible(!mImageName.isEmpty());
    mImageView->setAccessibleName(look->imageNameKey ? localizedString(QString::fromLatin1(look->imageNameKey))
                                                     : QString());
    setFill(Colors::sharedInstance().*(look->fill));
  } else {
    DLOG_ERROR("Unhandled notification type");
  }
  const QString text = banner->shownText();
  if (!banner->actionTitle().isEmpty()) {
    mBannerButton->hide();
    mTextField->setTextFormat(Qt::RichText);
    mTextField->setText(QStringLiteral("%1 <a href=\"%2\" style=\"color:%3\">%4</a>")
                            .arg(text.toHtmlEscaped(), QLatin1String(kCustomUrl), Colors::inkOn(mFill).name(),
                                 banner->actionTitle().toHtmlEscaped()));
    mTextField->setToolTip(QString());
  } else {
    mBannerButton->setVisible(bool(banner->action()));
    // The button over the whole banner does what the banner says: a screen reader reads its text.
    mBannerButton->setAccessibleName(text);
    mTextField->setTextFormat(Qt::PlainText);
    mTextField->setText(text);
    mTextField->setToolTip(text);
  }
  if (mDismissible != banner->dismissible()) {
    mDismissible = banner->dismissible();
    emit dismissibleChanged(mDismissible);
  }
  slideIn(true);
}

void NotificationViewController::setFill(const QColor& fill) {
  mFill = fill;
  // The text takes whichever of the palette's text and background colours stands out more on the
  // fill (white on the light blue, green and orange hardly stands out).
  QPalette box = mBox->palette();
  box.setColor(QPalette::Window, fill);
  mBox->setPalette(box);
  QPalette text = mTextField->palette();
  text.setColor(QPalette::WindowText, Colors::inkOn(fill));
  text.setColor(QPalette::Link, Colors::inkOn(fill));
  mTextField->setPalette(text);
}

void NotificationViewController::showAlert(PageNotificationPtr banner) {
  DLOG_INFO("Showing alert notification");
  auto* alert = new NotificationAlertWindowController(banner, window());
  centerInWindow(alert, window());
  DialogRunner::shared().open(alert, this, [this, banner](int) { dismissNotification(banner); });
}

void NotificationViewController::collapse() {
  if (handOff([](NotificationViewController& bar) { bar.collapse(); })) return;
  slideOut(false);
}

void NotificationViewController::close() {
  if (mCurrentNotification) dismissNotification(mCurrentNotification);
}

void NotificationViewController::bannerClicked() {
  if (mCurrentNotification && mCurrentNotification->action()) mCurrentNotification->action()();
  if (mCurrentNotification && mCurrentNotification->closeOnClick()) close();
}

bool NotificationViewController::textFieldOpenURL(const QString& link) {
  if (QUrl(link).path() != QLatin1String(kCustomUrl)) return false;
  if (mCurrentNotification && mCurrentNotification->action()) mCurrentNotification->action()();
  return true;
}
