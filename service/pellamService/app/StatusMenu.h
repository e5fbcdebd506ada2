#pragma once
// The service's item in the desktop's status area (system tray) with its menu: open the
// user-interface program, open its preferences, quit. The icon animates while a device syncs
// and the tooltip tells what the service is doing. Without a system tray the item is kept but
// not shown, and the service runs on.
//
// Threads: the animation and tooltip entry points may be called from any thread; each change
// is carried out on the main thread.

#include "service/pellamService/operations/service/OperationService.h"  // ToolTipPresenter

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

class StatusMenu : public QObject, public ToolTipPresenter {
  Q_OBJECT

 public:
  static constexpr int kAnimationFrames = 12;
  static constexpr int kAnimationIntervalMs = 100;

  struct Actions {
    std::function<void()> launchApplication;
    std::function<void()> launchSettings;
    std::function<void()> terminate;
  };

  explicit StatusMenu(Actions actions, QObject* parent = nullptr);
  ~StatusMenu() override;

  // Starts reading the menu's texts and drawing the normal icon on other threads, so that a
  // status menu made later finds them ready (the program calls it first thing at start).
  static void prepareAhead();
  // Creates the item with its normal icon and menu, and shows it where a tray exists.
  void activateStatusMenu();
  // Hides the item and stops the animation (at shutdown).
  void deactivate();

  void startAnimateMenuBarIcon();
  void stopAnimateMenuBarIcon();
  void showToolTip(const QString& text) override;
  void hideToolTip();

  QMenu* menu() { return &mMenu; }
  QAction* launchApplicationAction() const { return mLaunchApplication; }
  QAction* launchSettingsAction() const { return mLaunchSettings; }
  QAction* quitAction() const { return mQuit; }
  bool isShownInTray() const { return mTrayIcon && mTrayIcon->isVisible(); }
  bool isAnimating() const { return mAnimationTimer.isActive(); }
  qint32 currentTrayFrame() const { return mCurrentTrayFrame; }
  // The name of the image the item shows ("status_icon_black", "status_icon_ani_<n>").
  const QString& currentImageName() const { return mImageName; }
  QString toolTip() const;

 private:
  void updateTrayImage();
  void setImage(const QString& name);

  Actions mActions;
  QMenu mMenu;
  QAction* mLaunchApplication = nullptr;
  QAction* mLaunchSettings = nullptr;
  QAction* mQuit = nullptr;
  std::unique_ptr<QSystemTrayIcon> mTrayIcon;
  QTimer mAnimationTimer;
  qint32 mCurrentTrayFrame = 0;
  QString mImageName;
  QString mToolTip;
};
