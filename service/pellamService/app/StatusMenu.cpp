#include "service/pellamService/app/StatusMenu.h"

#include "core/util/DodozeBundles.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/app/TrayIcons.h"

namespace {
const QString kNormalIcon = QStringLiteral("status_icon_black");
const QString kHighlightedIcon = QStringLiteral("status_icon_white");
}  // namespace

StatusMenu::StatusMenu(Actions actions, QObject* parent) : QObject(parent), mActions(std::move(actions)) {
  mLaunchApplication =
      mMenu.addAction(DodozeBundles::getClientLocalizedString(QStringLiteral("StatusMenuOpenApplication")));
  mLaunchSettings = mMenu.addAction(DodozeBundles::getClientLocalizedString(QStringLiteral("StatusMenuPreferences")));
  mMenu.addSeparator();
  mQuit = mMenu.addAction(DodozeBundles::getClientLocalizedString(QStringLiteral("StatusMenuQuit")));
  connect(mLaunchApplication, &QAction::triggered, this, [this] {
    if (mActions.launchApplication) mActions.launchApplication();
  });
  connect(mLaunchSettings, &QAction::triggered, this, [this] {
    if (mActions.launchSettings) mActions.launchSettings();
  });
  connect(mQuit, &QAction::triggered, this, [this] {
    if (mActions.terminate) mActions.terminate();
  });
  mAnimationTimer.setInterval(kAnimationIntervalMs);
  connect(&mAnimationTimer, &QTimer::timeout, this, &StatusMenu::updateTrayImage);
}

StatusMenu::~StatusMenu() { deactivate(); }

void StatusMenu::prepareAhead() {
  DodozeBundles::readClientStringsAhead();
  TrayIcons::drawAhead(kNormalIcon);
}

void StatusMenu::activateStatusMenu() {
  if (!mTrayIcon) {
    mTrayIcon = std::make_unique<QSystemTrayIcon>();
    mTrayIcon->setContextMenu(&mMenu);
    // A click on the item opens its menu too, as the menu-bar item does.
    connect(mTrayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger && mTrayIcon) mMenu.popup(mTrayIcon->geometry().bottomLeft());
    });
    // While the menu is open the item shows its highlighted picture.
    connect(&mMenu, &QMenu::aboutToShow, this, [this] {
      if (mTrayIcon && !isAnimating()) mTrayIcon->setIcon(TrayIcons::named(kHighlightedIcon));
    });
    connect(&mMenu, &QMenu::aboutToHide, this, [this] {
      if (mTrayIcon) mTrayIcon->setIcon(TrayIcons::named(mImageName));
    });
  }
  setImage(kNormalIcon);
  mTrayIcon->setToolTip(mToolTip);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    DLOG_WARN("No system tray is available: the service runs on without its status item");
    return;
  }
  mTrayIcon->show();
}

void StatusMenu::deactivate() {
  mAnimationTimer.stop();
  if (mTrayIcon) mTrayIcon->hide();
}

void StatusMenu::startAnimateMenuBarIcon() {
  QPointer<StatusMenu> self(this);
  platform::dispatchMain([self] {
    if (!self || self->mAnimationTimer.isActive()) return;
    self->mCurrentTrayFrame = 1;
    self->mAnimationTimer.start();
  });
}

void StatusMenu::stopAnimateMenuBarIcon() {
  QPointer<StatusMenu> self(this);
  platform::dispatchMain([self] {
    if (!self) return;
    self->mAnimationTimer.stop();
    self->setImage(kNormalIcon);
  });
}

void StatusMenu::updateTrayImage() {
  setImage(TrayIcons::animationFrameName(mCurrentTrayFrame));
  mCurrentTrayFrame = (mCurrentTrayFrame + 1) % kAnimationFrames;
}

void StatusMenu::showToolTip(const QString& text) {
  QPointer<StatusMenu> self(this);
  platform::dispatchMain([self, text] {
    if (!self) return;
    self->mToolTip = text;
    if (self->mTrayIcon) self->mTrayIcon->setToolTip(text);
  });
}

void StatusMenu::hideToolTip() { showToolTip(QString()); }

QString StatusMenu::toolTip() const { return mToolTip; }

void StatusMenu::setImage(const QString& name) {
  mImageName = name;
  if (mTrayIcon) mTrayIcon->setIcon(TrayIcons::named(name));
}
