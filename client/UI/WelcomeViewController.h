#pragma once
// The first-run welcome page above the device hub. While it is shown the banner bar's global
// banners are held back; "Get Started" goes back to the hub, or to the page that was asked for
// while it stood on top (the stack keeps it there).

#include "client/external/PageStackController/PageStackController.h"

#include <QWidget>
#include <functional>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;

class WelcomeViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  WelcomeViewController(NavigationController& navigation, BannerBar& notificationCenter, QWidget* parent = nullptr);

  QPushButton* getStartedButton() const { return mGetStartedButton; }
  QLabel* descriptionText() const { return mDescriptionText; }
  QLabel* welcomeImageView() const { return mWelcomeImageView; }

  void getStartedClicked();
  // Called once, the first time the page is on screen.
  void setShownHandler(std::function<void()> shown) { mShown = std::move(shown); }

  // The welcome picture, drawn for the program (a device with a route on a map).
  static QImage welcomeImage(const QSize& size);

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void()> mShown;
  NavigationController& mNavigation;
  BannerBar& mNotificationCenter;
  QLabel* mDescriptionText = nullptr;
  QPushButton* mGetStartedButton = nullptr;
  QLabel* mWelcomeImageView = nullptr;
};
