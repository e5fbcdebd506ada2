#pragma once
// Shown after the bulk marine software was copied to an SD card: how to put it on the devices.
// Its close button returns to the dashboard with the "UpdatesComplete" banner.

#include "client/UI/Shared/NavBarAware.h"

#include <QWidget>

class BannerBar;
class NavigationController;
class QPushButton;

class MarineBulkSoftwareUpdateInstructionsViewController : public QWidget, public ShowsBackButton {
  Q_OBJECT

 public:
  MarineBulkSoftwareUpdateInstructionsViewController(NavigationController& navigation, BannerBar* banners,
                                                     QWidget* parent = nullptr);

  bool showBackButton() const override { return false; }
  QPushButton* closeButton() const { return mCloseButton; }
  void closeClicked();

 private:
  NavigationController& mNavigation;
  BannerBar* mBanners;
  QPushButton* mCloseButton = nullptr;
};
