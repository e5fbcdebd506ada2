#pragma once
// The first-run welcome page above the device hub. While it is shown the banner bar's global
// banners are held back; "Get Started" goes back to the hub.

#include "client/external/PageStackController/PageStackController.h"

#include <QWidget>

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

  // The welcome picture, drawn for the program (a device with a route on a map).
  static QImage welcomeImage(const QSize& size);

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  NavigationController& mNavigation;
  BannerBar& mNotificationCenter;
  QLabel* mDescriptionText = nullptr;
  QPushButton* mGetStartedButton = nullptr;
  QLabel* mWelcomeImageView = nullptr;
};
