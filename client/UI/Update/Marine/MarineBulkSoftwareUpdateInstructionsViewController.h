#pragma once
// Shown after the bulk marine software was copied to an SD card: how to put it on the devices.
// Its close button returns to the dashboard with the "UpdatesComplete" banner.

#include <QWidget>

class BannerBar;
class NavigationController;
class QPushButton;

class MarineBulkSoftwareUpdateInstructionsViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool showBackButton READ showBackButton NOTIFY showBackButtonChanged)

 public:
  MarineBulkSoftwareUpdateInstructionsViewController(NavigationController& navigation, BannerBar* banners,
                                                     QWidget* parent = nullptr);

  bool showBackButton() const { return false; }
  QPushButton* closeButton() const { return mCloseButton; }
  void closeClicked();

 signals:
  void showBackButtonChanged();

 private:
  NavigationController& mNavigation;
  BannerBar* mBanners;
  QPushButton* mCloseButton = nullptr;
};
